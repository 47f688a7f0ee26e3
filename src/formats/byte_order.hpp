#pragma once
// src/formats: the archive formats as bytes (header layouts with named offsets, byte order, Shift-JIS
// byte classes, how ZIP names are read), below the program and the machine; it uses the standard library only.
//
// Byte order: reading and writing the formats' little-endian numbers.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace formats {

constexpr std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

constexpr std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

constexpr std::uint64_t le64(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint64_t>(le32(b, at)) | (static_cast<std::uint64_t>(le32(b, at + 4)) << 32);
}

constexpr void put_le16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr void put_le32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v)
{
    put_le16(b, at, static_cast<std::uint16_t>(v));
    put_le16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

inline void append_le16(std::vector<std::uint8_t>& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void append_le32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    append_le16(b, static_cast<std::uint16_t>(v));
    append_le16(b, static_cast<std::uint16_t>(v >> 16));
}

inline void append_le64(std::vector<std::uint8_t>& b, std::uint64_t v)
{
    append_le32(b, static_cast<std::uint32_t>(v));
    append_le32(b, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace formats
