#pragma once
// The main list screen.
#include <cstdint>

namespace listview {

// The view of the list: first entry of the page, cursor cell and the width
// of the cursor bar.
extern std::int16_t page_first;
extern std::int16_t cursor_row;
extern std::int16_t cursor_col;
extern std::int16_t bar_width;

// Frame, title bar and counters of the main screen.
void draw_main_screen();

// The function-key bar for the archive kind, the header path and the wait
// box; every reader calls it before it opens the archive.
void draw_key_bar();

// Brings back the saved view of the current depth when it still fits count.
void place_cursor(std::int16_t count);

void draw_list_page(std::int16_t count);

void invert_cursor_bar(std::int16_t column, std::int16_t row, std::int16_t width);

}  // namespace listview
