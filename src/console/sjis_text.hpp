#pragma once
// Shift-JIS byte classes under the names the screens use, and the few
// string helpers they need.
#include <cstdint>
#include <span>

#include "formats/sjis_bytes.hpp"

namespace console {

using formats::sjis::ByteClass;
using formats::sjis::byte_class;
constexpr bool is_lead_byte(std::uint8_t b) { return formats::sjis::is_lead(b); }
// Half-width katakana and punctuation, A1h-DFh.
constexpr bool is_halfwidth(std::uint8_t b) { return formats::sjis::is_halfwidth(b); }
constexpr bool may_be_trail_byte(std::uint8_t b) { return formats::sjis::is_trail(b); }

// Upper- (lower-) cases the ASCII letters of a NUL-terminated string in
// place; the two bytes of a double-byte character are left alone. Returns s.
char* sjis_upper(char* s);
char* sjis_lower(char* s);

// The 8.3 display form of a directory entry name: "README.TXT" becomes
// "README  .TXT"; names without a dot and "." / ".." are copied as they are.
// Lower-cased unless case_flag is the name_case setting's upper-case value.
void format_entry_name(std::span<char, 14> out, const char* name, char case_flag);

}  // namespace console
