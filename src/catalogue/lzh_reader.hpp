#pragma once
// Listing an LZH archive, plain or appended to an MZ program, from its
// level 0, 1 and 2 member headers.
#include <cstdint>
#include <span>

#include "catalogue/byte_source.hpp"
#include "catalogue/entry.hpp"
#include "catalogue/local_time.hpp"
#include "catalogue/reader_contract.hpp"

namespace catalogue {

// Offset of the first member header (the byte before "-lh?-" / "-lz?-"
// less one), searched from the end of a program image (a Windows program's
// last section, a DOS program's image) or from 0; -1 when there is none.
std::int64_t find_lzh_start(ByteSource& source);
// The same through a cursor, which is left anywhere.
std::int64_t find_lzh_start(ByteCursor& cursor);

// Walks the member headers into entries (at most entries.size()); level-2
// time stamps are shown in zone.
WalkResult walk_lzh(ByteSource& source, std::span<ArchiveEntry> entries, const TimeZone& zone);

// Fills the catalogue from the LZH archive at path: the count, -1 when it
// does not open, 0 after a format error (message 0).
std::int16_t read_lzh_catalogue(const char* path);

}  // namespace catalogue
