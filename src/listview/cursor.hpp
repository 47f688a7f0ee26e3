#pragma once
// Moving the cursor bar over the list; each operation removes and shows the
// bar itself and turns the page at the grid's edges.
#include <cstdint>

namespace listview {

// One step; count is the number of members. Nothing moves where there is no
// entry to move to.
void cursor_down(std::int16_t count);
void cursor_up(std::int16_t count);
void cursor_right(std::int16_t count);
void cursor_left(std::int16_t count);

// The page keys: a page of 95 on or back, cursor on its first entry; nothing
// on the last (first) page.
void next_page(std::int16_t count);
void previous_page(std::int16_t count);

// The cursor to the first or the last entry of the current page.
void cursor_to_page_start();
void cursor_to_page_end();

}  // namespace listview
