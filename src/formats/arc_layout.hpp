#pragma once
// The ARC member header; numbers are little-endian. The data follows it.
//
//   0     1        2                      15       19     21     23    25      29
//   +-----+--------+----------------------+--------+------+------+-----+-------+
//   | 1Ah | method | name (13, NUL-ended) | packed | date | time | CRC | orig. |
//   +-----+--------+----------------------+--------+------+------+-----+-------+
//
// Method 1, the oldest stored form, has no original size (it is the packed
// size); method 0 ends the archive after the marker.
#include <cstddef>
#include <cstdint>

namespace formats::arc {

inline constexpr std::uint8_t marker = 0x1A;
inline constexpr std::size_t marker_at = 0;
inline constexpr std::size_t method_at = 1;
inline constexpr std::size_t name_at = 2;
inline constexpr std::size_t name_size = 13;
inline constexpr std::size_t packed_size_at = 15;
inline constexpr std::size_t date_at = 19;
inline constexpr std::size_t time_at = 21;
inline constexpr std::size_t crc_at = 23;
inline constexpr std::size_t original_size_at = 25;

inline constexpr std::uint8_t method_end = 0;
inline constexpr std::uint8_t method_old_stored = 1;
inline constexpr std::size_t header_size = 29;
inline constexpr std::size_t old_stored_header_size = 25;
constexpr std::size_t header_size_of(std::uint8_t method)
{
    return method == method_old_stored ? old_stored_header_size : header_size;
}

}  // namespace formats::arc
