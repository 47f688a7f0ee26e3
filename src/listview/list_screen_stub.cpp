// Stand-in until the list screen is built: draws nothing.
#include "listview/cursor.hpp"
#include "listview/help_window.hpp"
#include "listview/list_screen.hpp"

namespace listview {

std::int16_t page_first = 0;
// Row 4 and column 4 equal first_list_row and first_name_column, the list's first cell.
std::int16_t cursor_row = 4;
std::int16_t cursor_col = 4;
std::int16_t bar_width = 0;
std::int16_t page_last_col = 4;
std::int16_t page_last_row = 4;
// The extern declaration in list_screen.hpp gives this const array external linkage; all 32 bytes
// are zero.
const std::array<std::uint8_t, 32> TagArrow{};

void draw_main_screen() {}
void draw_key_bar() {}
void draw_frame(int, int, int, int) {}
void place_cursor(std::int16_t) {}
void draw_list_page(std::int16_t) {}
void draw_tag_marks(std::int16_t) {}
void draw_tag_mark(std::int16_t, std::int16_t) {}
void invert_cursor_bar(std::int16_t, std::int16_t, std::int16_t) {}
void draw_tagged_count() {}
void draw_status_row(std::int16_t) {}
void apply_name_case(char*) {}
// Only the terminator is written, so the name reads as empty; the other 13 bytes keep their
// contents.
void layout_list_name(const catalogue::ArchiveEntry&, std::span<char, 14> out) { out[0] = '\0'; }
void cursor_down(std::int16_t) {}
void cursor_up(std::int16_t) {}
void cursor_right(std::int16_t) {}
void cursor_left(std::int16_t) {}
void next_page(std::int16_t) {}
void previous_page(std::int16_t) {}
void cursor_to_page_start() {}
void cursor_to_page_end() {}
// Returns without waiting for a key; both codes 0 is how Esc comes out of the help.
void show_help(std::uint8_t& character, std::uint8_t& scan_code, std::uint8_t& shift) { character = scan_code = shift = 0; }

}  // namespace listview
