#pragma once
// Shift-JIS as DOS and the font driver see it: byte classes, the arithmetic
// between Shift-JIS and JIS X 0208 codes, and CP932 text to and from UTF-8
// for the host's names and the terminal. All are pure functions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/sjis_bytes.hpp"

namespace machine {

// 81h-9Fh, E0h-FCh.
constexpr bool is_sjis_lead(std::uint8_t b) { return formats::sjis::is_lead(b); }
// 40h-7Eh, 80h-FCh.
constexpr bool is_sjis_trail(std::uint8_t b) { return formats::sjis::is_trail(b); }
// A1h-DFh: half-width punctuation and katakana.
constexpr bool is_halfwidth_kana(std::uint8_t b) { return formats::sjis::is_halfwidth(b); }

// A double-byte Shift-JIS code (lead byte high) to its JIS X 0208 code (row
// byte high, both bytes 21h-7Eh). Empty when the code is not well formed or
// lies beyond JIS X 0208 (lead bytes F0h-FCh, the user-defined area).
std::optional<std::uint16_t> sjis_to_jis(std::uint16_t sjis);
// The reverse; empty unless both bytes are 21h-7Eh.
std::optional<std::uint16_t> jis_to_sjis(std::uint16_t jis);

// CP932 to UTF-8; empty when the text holds a byte sequence CP932 does not define.
std::optional<std::string> cp932_to_utf8(std::string_view cp932);
// The same, with each undefined byte replaced.
std::string cp932_to_utf8_lossy(std::string_view cp932, std::string_view replacement = "\xEF\xBF\xBD");

// UTF-8 to CP932; empty when a character has no CP932 form or the UTF-8 is malformed.
std::optional<std::string> utf8_to_cp932(std::string_view utf8);
// The same, with one replacement byte for each character that has no CP932
// form and for each malformed byte.
std::string utf8_to_cp932_lossy(std::string_view utf8, char replacement);

}  // namespace machine
