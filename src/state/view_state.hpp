#pragma once
// The view of the list screen; cursor_index and last_list_row live in the
// catalogue.
#include <cstdint>

namespace state {

struct ViewState {
    std::int16_t page_first = 0;     // first entry of the page: 0, or a multiple of 95
    std::int16_t cursor_row = 4;     // cell where the cursor bar starts
    std::int16_t cursor_col = 4;     // 4, 20, 36, 52 or 68
    std::int16_t bar_width = 74;     // 74 in the detail layout, 12 in the grid
    std::int16_t page_last_col = 4;  // cell of the last entry drawn on the page
    std::int16_t page_last_row = 4;
};

}  // namespace state
