#pragma once
// The start of a DOS program image, as far as needed to find an archive
// appended to one (a self-extracting archive):
//
//   0      2                 4               6           0x3C          0x40
//   +------+-----------------+---------------+----  ...  +-------------+
//   | "MZ" | last-page bytes | pages in file | ...       | PE header at|
//   +------+-----------------+---------------+----  ...  +-------------+
//
// The DOS image ends at (pages - 1) * 512 + last-page bytes, or pages * 512
// when the last page is full (a count of 0).
//
// A Windows program keeps only a small DOS stub there; its own image is
// described by the PE header that the word at 0x3C points to:
//
//   0            4         6          8       20                 22                24
//   +------------+---------+----------+-- .. -+------------------+-----------------+----------
//   | "PE" 00 00 | machine | sections |       | optional hdr size | characteristics | optional
//   +------------+---------+----------+-- .. -+------------------+-----------------+----------
//
// and the section table right after the optional header, one 40-byte entry
// per section:
//
//   0      8              12                16              20            24
//   +------+--------------+-----------------+---------------+-------------+----
//   | name | virtual size | virtual address | raw data size | raw data at | ...
//   +------+--------------+-----------------+---------------+-------------+----
//
// Its image ends where the section whose raw data lies furthest ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/byte_order.hpp"

namespace formats::mz {

constexpr bool has_signature(std::span<const std::uint8_t> b) { return b.size() >= 2 && b[0] == 'M' && b[1] == 'Z'; }

inline constexpr std::size_t last_page_bytes_at = 2;
inline constexpr std::size_t pages_at = 4;
inline constexpr std::size_t header_size = 6;  // what the end of the DOS image is computed from
inline constexpr std::size_t page_size = 512;
inline constexpr std::size_t pe_header_offset_at = 0x3C;
inline constexpr std::size_t dos_header_size = 0x40;  // up to and with the PE header's offset

// Where the DOS program image ends; 0 for a count of no pages.
constexpr std::uint32_t image_end(std::uint16_t last_page_bytes, std::uint16_t pages)
{
    if (pages == 0)
        return 0;
    return last_page_bytes == 0 ? pages * std::uint32_t{page_size} : (pages - 1u) * std::uint32_t{page_size} + last_page_bytes;
}

namespace pe {
inline constexpr std::uint8_t signature[4] = {'P', 'E', 0, 0};
inline constexpr std::size_t section_count_at = 6;
inline constexpr std::size_t optional_header_size_at = 20;
inline constexpr std::size_t header_size = 24;  // the signature and the file header
namespace section {
inline constexpr std::size_t raw_size_at = 16;
inline constexpr std::size_t raw_at = 20;
inline constexpr std::size_t size = 40;
}  // namespace section

constexpr bool has_signature(std::span<const std::uint8_t> b)
{
    return b.size() >= 4 && std::equal(std::begin(signature), std::end(signature), b.begin());
}

// The end of the furthest section's raw data in a section table (whole
// entries only); 0 when no section holds any.
constexpr std::uint64_t sections_end(std::span<const std::uint8_t> table)
{
    std::uint64_t end = 0;
    for (std::size_t at = 0; at + section::size <= table.size(); at += section::size) {
        const std::uint32_t raw_size = le32(table, at + section::raw_size_at);
        if (raw_size != 0)
            end = std::max(end, std::uint64_t{le32(table, at + section::raw_at)} + raw_size);
    }
    return end;
}
}  // namespace pe

// Where the program image of a file ends, so where an archive appended to
// it may begin: past the furthest section of a Windows program, past the
// DOS image of any other MZ file; 0 for a file that is no program. `read`
// is called as read(offset, std::span<std::uint8_t>) and returns how many
// bytes it copied.
template <typename ReadAt>
std::uint64_t program_end(ReadAt&& read)
{
    std::uint8_t dos[dos_header_size] = {};
    const std::size_t got = read(std::uint64_t{0}, std::span<std::uint8_t>(dos));
    const std::span<const std::uint8_t> head(dos, got);
    if (!has_signature(head))
        return 0;
    const std::uint64_t dos_end = image_end(le16(dos, last_page_bytes_at), le16(dos, pages_at));
    if (got < dos_header_size)
        return dos_end;
    const std::uint64_t pe_at = le32(dos, pe_header_offset_at);
    std::uint8_t header[pe::header_size] = {};
    if (read(pe_at, std::span<std::uint8_t>(header)) != pe::header_size || !pe::has_signature(header))
        return dos_end;
    std::vector<std::uint8_t> table(std::size_t{le16(header, pe::section_count_at)} * pe::section::size);
    const std::uint64_t table_at = pe_at + pe::header_size + le16(header, pe::optional_header_size_at);
    table.resize(read(table_at, std::span<std::uint8_t>(table)));
    const std::uint64_t end = pe::sections_end(table);
    return end != 0 ? end : dos_end;
}

}  // namespace formats::mz
