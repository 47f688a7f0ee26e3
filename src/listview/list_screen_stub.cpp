// Stand-in until the list screen is built: draws nothing.
#include "listview/list_screen.hpp"

namespace listview {

std::int16_t page_first = 0;
std::int16_t cursor_row = 4;
std::int16_t cursor_col = 4;
std::int16_t bar_width = 0;

void draw_main_screen() {}
void draw_key_bar() {}
void place_cursor(std::int16_t) {}
void draw_list_page(std::int16_t) {}
void invert_cursor_bar(std::int16_t, std::int16_t, std::int16_t) {}

}  // namespace listview
