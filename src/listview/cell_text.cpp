#include "listview/cell_text.hpp"

#include <algorithm>

#include "console/screen.hpp"

namespace listview {

void put_view(int column, int row, std::string_view text, std::uint8_t attribute) {
    if (text.empty()) return;
    console::put_text(column, row, text.data(), attribute, static_cast<int>(text.size()));
}

void put_field(int column, int row, std::string_view text, int width, std::uint8_t attribute, bool right_aligned) {
    static constexpr char blanks[] = "                                                                                ";
    const int length = static_cast<int>(text.size());
    const int pad = std::clamp(width - length, 0, static_cast<int>(sizeof blanks - 1));
    if (right_aligned) {
        put_view(column, row, std::string_view(blanks, static_cast<std::size_t>(pad)), attribute);
        put_view(column + pad, row, text, attribute);
    } else {
        put_view(column, row, text, attribute);
        put_view(column + length, row, std::string_view(blanks, static_cast<std::size_t>(pad)), attribute);
    }
}

std::string_view decimal_text(std::uint32_t value, char (&out)[11]) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    out[n] = '\0';
    return {out, static_cast<std::size_t>(n)};
}

}  // namespace listview
