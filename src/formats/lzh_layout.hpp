#pragma once
// The LZH member header of levels 0, 1 and 2 and its extended headers.
// Offsets count from the header's first byte; numbers are little-endian.
//
// Levels 0 and 1 (n = name length):
//
//   0      1     2         7        11      15     17     19     20      21  22         22+n  24+n
//   +------+-----+---------+--------+-------+------+------+------+-------+---+----------+-----+
//   | size | sum | "-lh5-" | packed | orig. | time | date | attr | level | n | name (n) | CRC |
//   +------+-----+---------+--------+-------+------+------+------+-------+---+----------+-----+
//
//   size: the header's bytes after these two (22 + n at level 0); sum: their
//   byte sum. Level 1 goes on with the OS id at 24+n and the size of the
//   first extended header at 25+n (both counted in size); its packed size
//   counts the extended headers that lie past them.
//
// Level 2:
//
//   0       2         7        11      15              19     20      21    23   24          26
//   +-------+---------+--------+-------+---------------+------+-------+-----+----+-----------+---------
//   | total | "-lh5-" | packed | orig. | time (s 1970) | attr | level | CRC | OS | next size | extended
//   +-------+---------+--------+-------+---------------+------+-------+-----+----+-----------+---------
//
//   total: the whole header, extended headers included.
//
// An extended header, chained from the size before it; a size of 0 ends the chain:
//
//   0      1                 1+data
//   +------+-----------------+-----------+
//   | type | data (size - 3) | next size |
//   +------+-----------------+-----------+
//
// The end of an archive is a single 0 where the next header would start. A
// level-2 total may have a low byte of 0 too (a header of 256 bytes), so a
// fixed part whose level is 2 and whose total is not 0 is a header.
//
// The 0x42 extended header holds the sizes of a member of 4 GiB or more,
// which replace the 32-bit ones of the fixed part:
//
//   0           8          16
//   +-----------+----------+
//   | packed    | orig.    |   (64 bits each)
//   +-----------+----------+
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/byte_order.hpp"

namespace formats::lzh {

// Common to every level: what is read before the level is known.
inline constexpr std::size_t size_at = 0;  // one byte at levels 0 and 1, a word at level 2
inline constexpr std::size_t checksum_at = 1;
inline constexpr std::size_t method_at = 2;
inline constexpr std::size_t method_length = 5;
inline constexpr std::size_t packed_size_at = 7;
inline constexpr std::size_t original_size_at = 11;
inline constexpr std::size_t dos_time_at = 15;  // levels 0 and 1
inline constexpr std::size_t dos_date_at = 17;
inline constexpr std::size_t stamp_at = 15;  // level 2: seconds since 1970
inline constexpr std::size_t attributes_at = 19;
inline constexpr std::size_t level_at = 20;
inline constexpr std::size_t common_size = 22;

// Levels 0 and 1.
inline constexpr std::size_t name_length_at = 21;
inline constexpr std::size_t name_at = 22;
// The size byte leaves out itself and the checksum.
inline constexpr std::size_t size_field_overhead = 2;
constexpr std::size_t name_crc_at(std::size_t name_length) { return name_at + name_length; }
constexpr std::size_t level1_os_at(std::size_t name_length) { return name_crc_at(name_length) + 2; }
constexpr std::size_t level1_next_size_at(std::size_t name_length) { return level1_os_at(name_length) + 1; }
// A level-1 header up to the end of its first extended header's size.
constexpr std::size_t level1_base_size(std::size_t name_length) { return level1_next_size_at(name_length) + 2; }

// Level 2.
inline constexpr std::size_t level2_crc_at = 21;
inline constexpr std::size_t level2_os_at = 23;
inline constexpr std::size_t level2_next_size_at = 24;
inline constexpr std::size_t level2_base_size = 26;

// Extended headers.
inline constexpr std::size_t ext_type_at = 0;  // from the byte after the size
inline constexpr std::size_t ext_overhead = 3;  // the type and the next size around the data
inline constexpr std::uint8_t ext_header_crc = 0x00;
inline constexpr std::uint8_t ext_file_name = 0x01;
inline constexpr std::uint8_t ext_directory = 0x02;
inline constexpr std::uint8_t ext_attributes = 0x40;
inline constexpr std::uint8_t ext_sizes_64 = 0x42;
inline constexpr std::size_t ext_sizes_packed_at = 0;  // within the data
inline constexpr std::size_t ext_sizes_original_at = 8;
inline constexpr std::size_t ext_sizes_length = 16;
// Closes each part of a directory extended header.
inline constexpr std::uint8_t directory_separator = 0xFF;

inline constexpr std::uint8_t end_mark = 0;
inline constexpr std::uint8_t max_level = 2;

// Whether the bytes read where a header would start (its fixed part, or
// fewer at the end of the file) are the end mark.
constexpr bool is_end_mark(std::span<const std::uint8_t> fixed)
{
    if (fixed.empty() || fixed[size_at] != end_mark)
        return false;
    return fixed.size() < common_size || fixed[level_at] != 2 || le16(fixed, size_at) == 0;
}

}  // namespace formats::lzh
