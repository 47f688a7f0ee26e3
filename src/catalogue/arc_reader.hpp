#pragma once
// Listing an ARC archive from its member headers.
#include <cstdint>
#include <span>

#include "catalogue/byte_source.hpp"
#include "catalogue/entry.hpp"
#include "catalogue/reader_contract.hpp"

namespace catalogue {

WalkResult walk_arc(ByteSource& source, std::span<ArchiveEntry> entries);

// Fills the catalogue from the ARC archive at path: the count, -1 when it
// does not open, 0 after a format error (message 1).
std::int16_t read_arc_catalogue(const char* path);

}  // namespace catalogue
