/*
 * Draws text views into screen cells and formats numbers. put_field splits a field into text and
 * padding and draws both through put_view, which hands the explicit length to console::put_text.
 */
#include "listview/cell_text.hpp"

#include <algorithm>

#include "catalogue/entry.hpp"
#include "console/screen.hpp"

namespace listview {

void put_view(int column, int row, std::string_view text, std::uint8_t attribute, char font_mode) {
    if (text.empty()) return;
    console::put_text(column, row, text.data(), attribute, static_cast<int>(text.size()), font_mode);
}

void put_field(int column, int row, std::string_view text, int width, std::uint8_t attribute, bool right_aligned,
               char font_mode) {
    static constexpr char blanks[] = "                                                                                ";
    const int length = static_cast<int>(text.size());
    // Never negative, and never more than the blanks at hand: "123" in a width of 8 gives 5, a
    // text wider than its field gives 0.
    const int pad = std::clamp(width - length, 0, static_cast<int>(sizeof blanks - 1));
    if (right_aligned) {
        put_view(column, row, std::string_view(blanks, static_cast<std::size_t>(pad)), attribute, font_mode);
        put_view(column + pad, row, text, attribute, font_mode);
    } else {
        put_view(column, row, text, attribute, font_mode);
        put_view(column + length, row, std::string_view(blanks, static_cast<std::size_t>(pad)), attribute, font_mode);
    }
}

// The view points into out, so it is good only while that buffer lives and is not reused.
std::string_view decimal_text(std::uint32_t value, char (&out)[11]) {
    return {out, static_cast<std::size_t>(catalogue::put_decimal(value, out))};
}

}  // namespace listview
