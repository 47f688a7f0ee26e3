#pragma once
// The ZIP records: local file header, central directory header, end of
// central directory record and data descriptor. Offsets count from each
// record's first byte; numbers are little-endian.
//
// Local file header, then the name, the extra field and the data
// (nlen, xlen, clen: the lengths of name, extra field and comment):
//
//   0          4      6       8        10     12     14    18       22      26     28     30
//   +----------+------+-------+--------+------+------+-----+--------+-------+------+------+-----
//   | PK 03 04 | need | flags | method | time | date | CRC | packed | orig. | nlen | xlen | name
//   +----------+------+-------+--------+------+------+-----+--------+-------+------+------+-----
//
// Central directory header, then the name, the extra field and the comment
// (host: the system "version made by" names):
//
//   0          4      5      6      8       10       12     14     16    20       24      28
//   +----------+------+------+------+-------+--------+------+------+-----+--------+-------+----
//   | PK 01 02 | made | host | need | flags | method | time | date | CRC | packed | orig. | ...
//   +----------+------+------+------+-------+--------+------+------+-----+--------+-------+----
//   28     30     32     34     36         38         42         46
//   +------+------+------+------+----------+----------+----------+-----
//   | nlen | xlen | clen | disk | internal | external | local at | name
//   +------+------+------+------+----------+----------+----------+-----
//
// End of central directory record, then the archive comment:
//
//   0          4      6          8      10      12         16       20     22
//   +----------+------+----------+------+-------+----------+--------+------+--------
//   | PK 05 06 | disk | dir disk | here | total | dir size | dir at | clen | comment
//   +----------+------+----------+------+-------+----------+--------+------+--------
//
// Data descriptor, after the data when flag bit 3 is set (the signature may be missing):
//
//   0          4     8        12      16
//   +----------+-----+--------+-------+
//   | PK 07 08 | CRC | packed | orig. |
//   +----------+-----+--------+-------+
#include <cstddef>
#include <cstdint>
#include <span>

namespace formats::zip {

// "PK" and two type bytes begin every record.
inline constexpr std::size_t type_at = 2;
inline constexpr std::uint8_t local_type[2] = {3, 4};
inline constexpr std::uint8_t central_type[2] = {1, 2};
inline constexpr std::uint8_t end_type[2] = {5, 6};
inline constexpr std::uint8_t descriptor_type[2] = {7, 8};
// The signatures read as one little-endian word.
inline constexpr std::uint32_t local_signature = 0x04034b50;
inline constexpr std::uint32_t central_signature = 0x02014b50;
inline constexpr std::uint32_t end_signature = 0x06054b50;

constexpr bool is_signed(std::span<const std::uint8_t> b) { return b.size() >= 2 && b[0] == 'P' && b[1] == 'K'; }
constexpr bool is_record(std::span<const std::uint8_t> b, const std::uint8_t (&type)[2])
{
    return b.size() >= 4 && is_signed(b) && b[type_at] == type[0] && b[type_at + 1] == type[1];
}

// General-purpose flags.
inline constexpr std::uint16_t flag_encrypted = 0x0001;
inline constexpr std::uint16_t flag_descriptor = 0x0008;  // sizes and CRC follow the data
inline constexpr std::uint16_t flag_utf8 = 0x0800;        // the name is UTF-8

namespace local {
inline constexpr std::size_t version_needed_at = 4;
inline constexpr std::size_t flags_at = 6;
inline constexpr std::size_t method_at = 8;
inline constexpr std::size_t time_at = 10;
inline constexpr std::size_t date_at = 12;
inline constexpr std::size_t crc_at = 14;
inline constexpr std::size_t packed_size_at = 18;
inline constexpr std::size_t original_size_at = 22;
inline constexpr std::size_t name_length_at = 26;
inline constexpr std::size_t extra_length_at = 28;
inline constexpr std::size_t size = 30;
}  // namespace local

namespace central {
inline constexpr std::size_t version_made_at = 4;
inline constexpr std::size_t host_at = 5;  // the system "version made by" names
inline constexpr std::size_t version_needed_at = 6;
inline constexpr std::size_t flags_at = 8;
inline constexpr std::size_t method_at = 10;
inline constexpr std::size_t time_at = 12;
inline constexpr std::size_t date_at = 14;
inline constexpr std::size_t crc_at = 16;
inline constexpr std::size_t packed_size_at = 20;
inline constexpr std::size_t original_size_at = 24;
inline constexpr std::size_t name_length_at = 28;
inline constexpr std::size_t extra_length_at = 30;
inline constexpr std::size_t comment_length_at = 32;
inline constexpr std::size_t disk_at = 34;
inline constexpr std::size_t internal_attributes_at = 36;
inline constexpr std::size_t external_attributes_at = 38;
inline constexpr std::size_t local_offset_at = 42;
inline constexpr std::size_t size = 46;
}  // namespace central

namespace end {
inline constexpr std::size_t disk_at = 4;
inline constexpr std::size_t directory_disk_at = 6;
inline constexpr std::size_t entries_here_at = 8;
inline constexpr std::size_t entries_at = 10;
inline constexpr std::size_t directory_size_at = 12;
inline constexpr std::size_t directory_offset_at = 16;
inline constexpr std::size_t comment_length_at = 20;
inline constexpr std::size_t size = 22;
inline constexpr std::size_t max_comment = 0xFFFF;
}  // namespace end

namespace descriptor {
inline constexpr std::size_t unsigned_size = 12;  // CRC, packed and original size
inline constexpr std::size_t signed_size = 16;
}  // namespace descriptor

// The host system byte of "version made by".
namespace host {
inline constexpr std::uint8_t dos = 0;
inline constexpr std::uint8_t unix = 3;
inline constexpr std::uint8_t macos = 19;
}  // namespace host

// ZIP64 and spanned archives mark the fields they move elsewhere.
inline constexpr std::uint32_t size_in_zip64 = 0xFFFFFFFF;

}  // namespace formats::zip
