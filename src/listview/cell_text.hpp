#pragma once
// Small drawing helpers of the list screen: texts that are views rather than
// terminated strings, fields padded or right-aligned to their cells, numbers.
#include <cstdint>
#include <string_view>

namespace listview {

// Draws the bytes of text in a font mode; nothing for an empty text
// (put_text would take a zero length as "up to the terminator").
void put_view(int column, int row, std::string_view text, std::uint8_t attribute, char font_mode);

// text in a field of width cells from column: left-aligned, or right-aligned
// to end at column + width - 1; the cells the text leaves are blanks in the
// same attribute. A text longer than the field is drawn whole.
void put_field(int column, int row, std::string_view text, int width, std::uint8_t attribute, bool right_aligned,
               char font_mode);

// Decimal digits of value, NUL-terminated, into out; returns the view of them.
std::string_view decimal_text(std::uint32_t value, char (&out)[11]);

}  // namespace listview
