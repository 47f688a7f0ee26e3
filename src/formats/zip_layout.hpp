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
// Data descriptor, after the data when flag bit 3 is set (the signature may
// be missing); the sizes take 8 bytes each when the local header holds a
// zip64 extra field:
//
//   0          4     8        12      16
//   +----------+-----+--------+-------+
//   | PK 07 08 | CRC | packed | orig. |
//   +----------+-----+--------+-------+
//
// The extra field is a chain of blocks, each an id, the size of its data
// and the data. The zip64 block (id 1) holds 8-byte values for the fields
// of its header that read 0xFFFFFFFF, in this order, each only when that
// field is so marked (a local header holds both sizes when it holds one):
//
//   0    2      4       12       20         28
//   +----+------+-------+--------+----------+------+
//   | id | size | orig. | packed | local at | disk |
//   +----+------+-------+--------+----------+------+
//
// A zip64 archive puts its own end record and a locator of that record in
// front of the end of central directory record:
//
//   0          4      12     14     16     20         24     32      40         48       56
//   +----------+------+------+------+------+----------+------+-------+----------+--------+
//   | PK 06 06 | size | made | need | disk | dir disk | here | total | dir size | dir at |
//   +----------+------+------+------+------+----------+------+-------+----------+--------+
//
//   0          4                8          16      20
//   +----------+----------------+----------+-------+
//   | PK 06 07 | disk of record | record at| disks |
//   +----------+----------------+----------+-------+
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "formats/byte_order.hpp"

namespace formats::zip {

// "PK" and two type bytes begin every record.
inline constexpr std::size_t type_at = 2;
inline constexpr std::uint8_t local_type[2] = {3, 4};
inline constexpr std::uint8_t central_type[2] = {1, 2};
inline constexpr std::uint8_t end_type[2] = {5, 6};
inline constexpr std::uint8_t descriptor_type[2] = {7, 8};
inline constexpr std::uint8_t zip64_end_type[2] = {6, 6};
inline constexpr std::uint8_t zip64_locator_type[2] = {6, 7};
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
inline constexpr std::size_t zip64_unsigned_size = 20;  // with 8-byte sizes
inline constexpr std::size_t zip64_signed_size = 24;
}  // namespace descriptor

namespace extra {
inline constexpr std::size_t id_at = 0;
inline constexpr std::size_t data_size_at = 2;
inline constexpr std::size_t header_size = 4;
inline constexpr std::uint16_t zip64_id = 0x0001;
inline constexpr std::size_t zip64_value_size = 8;
}  // namespace extra

namespace zip64_end {
inline constexpr std::size_t entries_at = 32;
inline constexpr std::size_t directory_size_at = 40;
inline constexpr std::size_t directory_offset_at = 48;
inline constexpr std::size_t size = 56;  // without extensible data
}  // namespace zip64_end

namespace zip64_locator {
inline constexpr std::size_t end_offset_at = 8;
inline constexpr std::size_t size = 20;
}  // namespace zip64_locator

// The data of the first block of `id` in an extra field; nothing when there
// is none or the field is cut inside it.
constexpr std::optional<std::span<const std::uint8_t>> find_extra(std::span<const std::uint8_t> field, std::uint16_t id)
{
    for (std::size_t at = 0; at + extra::header_size <= field.size();) {
        const std::size_t length = le16(field, at + extra::data_size_at);
        if (at + extra::header_size + length > field.size())
            break;
        if (le16(field, at + extra::id_at) == id)
            return field.subspan(at + extra::header_size, length);
        at += extra::header_size + length;
    }
    return std::nullopt;
}

// The host system byte of "version made by".
namespace host {
inline constexpr std::uint8_t dos = 0;
inline constexpr std::uint8_t unix = 3;
inline constexpr std::uint8_t macos = 19;
}  // namespace host

// ZIP64 and spanned archives mark the fields they move elsewhere.
inline constexpr std::uint32_t size_in_zip64 = 0xFFFFFFFF;

}  // namespace formats::zip
