#pragma once
// Listing a ZIP archive by walking its local file headers from the start.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/byte_source.hpp"
#include "catalogue/entry.hpp"
#include "catalogue/reader_contract.hpp"

namespace catalogue {

// What the central directory says about one member, for local headers whose
// sizes follow the data instead.
struct CentralRecord {
    std::int64_t local_pos;  // where the member's local header really lies
    std::uint8_t crc[4];
    std::uint64_t packed;
    std::uint64_t size;
    std::uint8_t made_on;  // host system of "version made by"
};

// The central directory's records, with their local-header offsets moved by
// however much data stands in front of the archive; empty when there is no
// end-of-directory record.
std::vector<CentralRecord> read_central_directory(ByteSource& source);

// Whether the stored name of the member whose local header lies at
// local_pos is UTF-8 (flags: that header's general-purpose flags).
bool zip_name_is_utf8_at(ByteSource& source, std::int64_t local_pos, std::uint16_t flags, std::string_view name);

// A member name as the catalogue shows it, before the path is cut: a name
// flagged as UTF-8 is converted to Shift-JIS ("_" for what has no form).
std::string zip_member_name(std::string_view stored, bool utf8);

WalkResult walk_zip(ByteSource& source, std::span<ArchiveEntry> entries);

// Fills the catalogue from the ZIP archive at path: the count, -1 when it
// does not open, 0 after a format error (message 2).
std::int16_t read_zip_catalogue(const char* path);

}  // namespace catalogue
