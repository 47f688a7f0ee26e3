#pragma once
// CP932 as the C library's converter has it, made into tables at build time
// (tools/generators/cp932_table.cpp): the characters of its bytes, and its
// bytes for each character of the Basic Multilingual Plane.
#include <cstddef>
#include <cstdint>

namespace machine::cp932_table {

// The character of each byte 80h-FFh alone; 0 where it is not one.
extern const std::uint16_t single_byte[128];
// For each byte 80h-FFh, its row in double_byte; -1 where no character
// begins with it.
extern const std::int8_t lead_index[128];
// Each row: the characters of its trail bytes from first_trail on; 0 where
// the pair is not one.
extern const std::uint8_t first_trail;
extern const std::uint8_t trail_count;
extern const std::uint16_t double_byte[];
// Characters 80h-FFFFh that have a CP932 form, ascending, and that form: one
// byte below 100h, else the lead byte high.
extern const std::uint16_t back_from[];
extern const std::uint16_t back_to[];
extern const std::size_t back_count;

}  // namespace machine::cp932_table
