#pragma once
// How wide a character is on a terminal: East Asian Wide and Fullwidth take
// two columns, everything else one. Ambiguous characters are one column here,
// but some terminals draw them two wide, so whoever places them must know.
#include <cstddef>
#include <string>
#include <string_view>

namespace machine {

// Decodes the UTF-8 character at text[at] and moves at past it. A malformed
// or truncated sequence yields U+FFFD and moves one byte.
char32_t next_utf8(std::string_view text, std::size_t& at);
// Appends c in UTF-8; nothing for a value beyond U+10FFFF.
void append_utf8(char32_t c, std::string& out);

bool is_east_asian_wide(char32_t c);       // Wide or Fullwidth
bool is_east_asian_ambiguous(char32_t c);  // Ambiguous

// Columns of a UTF-8 text when Wide and Fullwidth count two and all others one.
int text_columns(std::string_view utf8);
// True when the text holds a character of ambiguous width.
bool has_ambiguous_width(std::string_view utf8);

}  // namespace machine
