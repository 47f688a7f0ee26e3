#pragma once
// The promises every header reader keeps, whatever the bytes: a count within
// the entries given, every text of a stored entry terminated in its field,
// and a header position inside the archive.
#include <cstdint>
#include <span>
#include <vector>

#include "catalogue/byte_source.hpp"
#include "catalogue/entry.hpp"
#include "catalogue/reader_contract.hpp"
#include "fuzz_support.hpp"

namespace fuzz {

inline void check_entry(const catalogue::ArchiveEntry& e, std::uint64_t archive_size) {
    FUZZ_CHECK(std::strlen(e.name) <= static_cast<std::size_t>(catalogue::name_length));
    FUZZ_CHECK(terminated(e.size_text));
    FUZZ_CHECK(terminated(e.packed_text));
    FUZZ_CHECK(terminated(e.date_text));
    FUZZ_CHECK(terminated(e.time_text));
    FUZZ_CHECK(e.tag == '0' || e.tag == '1');
    FUZZ_CHECK(e.header_pos == -1 || (e.header_pos >= 0 && static_cast<std::uint64_t>(e.header_pos) < archive_size));
}

// Walks the bytes with room for every entry, then with room for one, which
// must list the first of them again.
template <typename Walk>
void check_walk(const std::uint8_t* data, std::size_t size, Walk walk) {
    catalogue::MemorySource source({data, size});
    std::vector<catalogue::ArchiveEntry> entries(catalogue::max_entries);
    const catalogue::WalkResult all = walk(source, std::span(entries));
    FUZZ_CHECK(all.count >= 0 && all.count <= catalogue::max_entries);
    for (int i = 0; i < all.count; ++i) check_entry(entries[static_cast<std::size_t>(i)], size);

    std::vector<catalogue::ArchiveEntry> one(1);
    const catalogue::WalkResult first = walk(source, std::span(one));
    FUZZ_CHECK(first.count >= 0 && first.count <= 1);
    if (all.count > 0) {
        FUZZ_CHECK(first.count == 1);
        FUZZ_CHECK(std::strcmp(one[0].name, entries[0].name) == 0);
    }
}

}  // namespace fuzz
