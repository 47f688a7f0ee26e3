#pragma once
// Geometry of the 640x400 one-bit page as 80 x 25 cells of 8 x 16 pixels, and
// the attribute codes of put_text.
#include <array>
#include <cstdint>

namespace console {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
inline constexpr int cell_scan_lines = 16;
inline constexpr std::uint32_t bytes_per_pixel_row = 0x50;
inline constexpr std::uint32_t bank_size = 0x2000;

// Byte offset of scan line 0 of column 1 of each text row 1-25: a row is
// 16 pixel rows, that is 4 pixel rows in each of the four banks.
inline constexpr std::array<std::uint16_t, screen_rows> RowOffset = [] {
    std::array<std::uint16_t, screen_rows> t{};
    for (int r = 0; r < screen_rows; ++r) t[r] = static_cast<std::uint16_t>(r * 4 * bytes_per_pixel_row);
    return t;
}();

// Offset of scan line j (0-15) within a cell: bank j mod 4, pixel row j div 4 of that bank.
inline constexpr std::array<std::uint16_t, cell_scan_lines> ScanOffset = [] {
    std::array<std::uint16_t, cell_scan_lines> t{};
    for (int j = 0; j < cell_scan_lines; ++j)
        t[j] = static_cast<std::uint16_t>(bank_size * (j % 4) + bytes_per_pixel_row * (j / 4));
    return t;
}();

// The byte of scan line `scan` of cell (column, row), both 1-based. Nothing
// is clipped: column 81 is column 1 of the next pixel row of the same bank.
constexpr std::uint32_t cell_offset(int column, int row, int scan) {
    const std::int32_t row_part = (row >= 1 && row <= screen_rows)
                                      ? RowOffset[row - 1]
                                      : (row - 1) * 4 * static_cast<std::int32_t>(bytes_per_pixel_row);
    return static_cast<std::uint32_t>(row_part + (column - 1) + ScanOffset[scan]);
}

// The fourth argument of put_text. Every other value draws like ATTR_NORMAL.
inline constexpr std::uint8_t ATTR_NORMAL = 0;
inline constexpr std::uint8_t ATTR_CURSOR = 4;   // scan lines 11-15 inverted
inline constexpr std::uint8_t ATTR_REVERSE = 7;  // the whole cell inverted

// The first scan line that ATTR_CURSOR inverts.
inline constexpr int cursor_first_scan_line = 11;

}  // namespace console
