#pragma once
// The start of a DOS program image, as far as needed to find an archive
// appended to one (a self-extracting archive):
//
//   0      2                 4               6
//   +------+-----------------+---------------+----
//   | "MZ" | last-page bytes | pages in file | ...
//   +------+-----------------+---------------+----
//
// The image ends at (pages - 1) * 512 + last-page bytes, or pages * 512
// when the last page is full (a count of 0).
#include <cstddef>
#include <cstdint>
#include <span>

namespace formats::mz {

constexpr bool has_signature(std::span<const std::uint8_t> b) { return b.size() >= 2 && b[0] == 'M' && b[1] == 'Z'; }

inline constexpr std::size_t last_page_bytes_at = 2;
inline constexpr std::size_t pages_at = 4;
inline constexpr std::size_t header_size = 6;  // what the end of the image is computed from
inline constexpr std::size_t page_size = 512;

// Where the program image ends; 0 for a count of no pages.
constexpr std::uint32_t image_end(std::uint16_t last_page_bytes, std::uint16_t pages)
{
    if (pages == 0)
        return 0;
    return last_page_bytes == 0 ? pages * std::uint32_t{page_size} : (pages - 1u) * std::uint32_t{page_size} + last_page_bytes;
}

}  // namespace formats::mz
