#pragma once
// src/listview: the main screen: the member list, its cursor, the dialog boxes and the help window.
// It draws through console/ and reads state/ and catalogue/.
//
// The main list screen: frame, title bar, counters, the member list in its
// two layouts (one member per row with every field for a short archive, a
// grid of names for a long one), tag marks and the cursor bar.
#include <array>
#include <cstdint>
#include <span>

#include "catalogue/entry.hpp"

namespace listview {

// Up to this many members the list shows one member per row with its fields;
// more go into a grid of 5 column groups of 19 rows, 95 names a page.
inline constexpr int detail_limit = 20;
inline constexpr int grid_rows = 19;
inline constexpr int grid_groups = 5;
inline constexpr int page_size = grid_rows * grid_groups;
inline constexpr int group_width = 16;
inline constexpr int first_list_row = 4;
inline constexpr int first_name_column = 4;
inline constexpr int last_group_column = first_name_column + group_width * (grid_groups - 1);  // 68
inline constexpr int detail_bar_width = 74;
inline constexpr int grid_bar_width = 12;
// The grid's status row, a reverse bar under the list.
inline constexpr int status_row = 23;

// The tag mark: an arrow pointing right over two cells, 16 rows of two
// bytes, left byte first.
extern const std::array<std::uint8_t, 32> TagArrow;

// The start-up screen: graphics mode, frame, title bar, counter labels.
void draw_main_screen();

// The function-key bar for the archive kind, the header path of the nesting
// levels, a blank list and the wait box; every reader calls it before it
// opens the archive.
void draw_key_bar();

// Blanks the rectangle and frames it as open_window does, saving nothing.
void draw_frame(int left, int top, int right, int bottom);

// After a (re)read: the layout for count members and the cursor, from the
// saved view of the current depth when that still fits. Draws nothing.
void place_cursor(std::int16_t count);

// The counters and the current page of names (and details). count >= 1.
// Installs the interrupt hooks when they are not.
void draw_list_page(std::int16_t count);

// The tag mark or a blank in front of every entry of the current page.
void draw_tag_marks(std::int16_t count);
// The arrow at (column, row) and (column + 1, row).
void draw_tag_mark(std::int16_t column, std::int16_t row);

// Inverts width cells from (column, row); a second call at the same place
// takes the bar away. The bar leaves scan line 0 alone on the first list
// row and scan line 15 on the last, so that it never merges with the bars
// above and below the list.
void invert_cursor_bar(std::int16_t column, std::int16_t row, std::int16_t width);

// The tagged count, right-aligned in columns 40-42 of row 3, in reverse.
void draw_tagged_count();
// In the grid layout (count above 20) the fields of the member under the
// cursor on row 23, in reverse; nothing for a detail list.
void draw_status_row(std::int16_t count);

// Lower-cases a NUL-terminated Shift-JIS text in place when name_case is
// '2', upper-cases it otherwise. Callers pass a copy.
void apply_name_case(char* text);

// The 8.3 list form of an entry's name, exactly 12 cells, in the letter case
// name_case selects; a double-byte character that would be cut by the
// twelfth cell becomes a blank.
void layout_list_name(const catalogue::ArchiveEntry& entry, std::span<char, 14> out);

}  // namespace listview
