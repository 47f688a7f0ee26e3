#pragma once
// The catalogue of the open archive: one fixed-width text record per member,
// already formatted for the list, and the list's place in it.
#include <array>
#include <cstdint>
#include <string>

namespace state {

inline constexpr int max_entries = 512;
inline constexpr int name_length = 12;

struct ArchiveEntry {
    char name[14];         // last path component, upper case, at most 12 bytes, NUL-terminated
    char size_text[9];     // uncompressed size (format_size)
    char packed_text[9];   // compressed size (format_size)
    char date_text[11];    // YYYY-MM-DD
    char time_text[9];     // HH:MM:SS
    char attr_text[4];     // LZH attribute letters, or the method name's first four letters
    char method_text[5];   // LZH method id, or the rest of the method name; not terminated
    char crc_text[8];      // upper-case hex, most significant first; 4 digits for 16-bit CRCs
    char tag;              // '0' or '1'
    std::int32_t header_pos;  // offset of the member's header when it has a directory, else -1
    // The member's stored path whole, case kept: what the archivers are
    // given, since `name` may be cut or changed and so name another member.
    // ZIP and ARC: the stored bytes; LZH: directory and name joined with "\".
    std::string whole_name;
};

struct Catalogue {
    std::array<ArchiveEntry, max_entries> entries{};
    std::uint32_t archive_size = 0;
    std::int16_t tagged_count = 0;
    std::int16_t cursor_index = 0;
    std::int16_t last_list_row = 23;
    std::int16_t sort_order = 5;
    // False when the reader stopped at max_entries with members left over:
    // a wildcard would then also reach members nobody could choose.
    bool all_listed = true;
};

}  // namespace state
