// The cursor bar's moves. Each move takes the bar away, changes the cell and
// index, and shows it again; at the grid's edges the page turns.
#include "listview/cursor.hpp"

#include "catalogue/entry.hpp"
#include "listview/list_screen.hpp"
#include "state/program_state.hpp"

namespace listview {

using state::program;

namespace {

// The list's view in the program state.
state::ViewState& view = program.view;

constexpr int last_grid_row = first_list_row + grid_rows - 1;  // 22

// Counts entries over the whole list, not within the page: on a page's first cell it equals
// view.page_first.
std::int16_t& index() { return program.catalogue.cursor_index; }
// The row after which the cursor goes on to the next column; the page's last column ends at
// view.page_last_row instead.
int last_row() { return program.catalogue.last_list_row; }

// Inverting the same cells twice restores them, so one function both shows and removes the bar. It
// works on the current cell, so a move needs one call before the position changes and one after.
void toggle_bar() { invert_cursor_bar(view.cursor_col, view.cursor_row, view.bar_width); }

// Expects the bar to be showing at the old cell, and leaves the index to the caller.
void move_bar(int column, int row) {
    toggle_bar();
    view.cursor_col = static_cast<std::int16_t>(column);
    view.cursor_row = static_cast<std::int16_t>(row);
    toggle_bar();
}

// Position and index are set before the page is drawn, and the bar is inverted last so that it
// lies over the finished entries and tag marks.
void show_page(std::int16_t count, int first, int cursor_index, int column, int row) {
    view.page_first = static_cast<std::int16_t>(first);
    index() = static_cast<std::int16_t>(cursor_index);
    view.cursor_col = static_cast<std::int16_t>(column);
    view.cursor_row = static_cast<std::int16_t>(row);
    draw_list_page(count);
    draw_tag_marks(count);
    toggle_bar();
}

// With 95 entries to a page, a list of 95 has no page after the first, and one of 96 has.
bool has_next_page(std::int16_t count) { return view.page_first + page_size < count; }

// The next page, cursor on its first entry.
void turn_forward(std::int16_t count) {
    const int first = view.page_first + page_size;
    show_page(count, first, first, first_name_column, first_list_row);
}

// The previous page (always full), cursor on its last entry.
void turn_back(std::int16_t count) {
    // From page_first 95 the new page starts at 0 and the cursor stands on entry 94, the last cell
    // of the grid.
    show_page(count, view.page_first - page_size, view.page_first - 1, last_group_column, last_grid_row);
}

}  // namespace

// Entries run down a column, then on to the next. The page turn is tested first, then a step
// within the column, then the jump to the head of the next column. On the last entry of the list
// no case applies and nothing moves.
void cursor_down(std::int16_t count) {
    if (view.cursor_col == last_group_column && view.cursor_row == last_grid_row && has_next_page(count)) {
        turn_forward(count);
        return;
    }
    const bool left_of_last = view.cursor_col < view.page_last_col;
    const bool on_last_column = view.cursor_col == view.page_last_col;
    if ((left_of_last && view.cursor_row < last_row()) || (on_last_column && view.cursor_row < view.page_last_row)) {
        ++index();
        move_bar(view.cursor_col, view.cursor_row + 1);
    } else if (left_of_last && view.cursor_row == last_row()) {
        ++index();
        move_bar(view.cursor_col + group_width, first_list_row);
    }
}

void cursor_up(std::int16_t count) {
    if (view.cursor_col == first_name_column && view.cursor_row == first_list_row && view.page_first > 0) {
        turn_back(count);
        return;
    }
    if (view.cursor_row == first_list_row) {
        // page_first is 0 here, as the page turn was handled above, so this is the first entry of
        // the list.
        if (view.cursor_col == first_name_column) return;
        --index();
        move_bar(view.cursor_col - group_width, last_row());
    } else {
        --index();
        move_bar(view.cursor_col, view.cursor_row - 1);
    }
}

// In the last column any row turns the page, and the cursor goes to the new page's first entry
// instead of keeping its row.
void cursor_right(std::int16_t count) {
    if (view.cursor_col == last_group_column && has_next_page(count)) {
        turn_forward(count);
        return;
    }
    const int right = view.cursor_col + group_width;
    // The page's last column may be filled only down to page_last_row; from a row below that there
    // is no entry to the right, so the cursor stays.
    if (right < view.page_last_col || (right == view.page_last_col && view.cursor_row <= view.page_last_row)) {
        index() = static_cast<std::int16_t>(index() + grid_rows);
        move_bar(right, view.cursor_row);
    }
}

void cursor_left(std::int16_t count) {
    if (view.cursor_col == first_name_column && view.page_first > 0) {
        turn_back(count);
        return;
    }
    if (view.cursor_col == first_name_column) return;
    // Neighbouring columns in the same row lie grid_rows entries apart.
    index() = static_cast<std::int16_t>(index() - grid_rows);
    move_bar(view.cursor_col - group_width, view.cursor_row);
}

void next_page(std::int16_t count) {
    if (has_next_page(count)) turn_forward(count);
}

void previous_page(std::int16_t count) {
    if (view.page_first > 0) {
        const int first = view.page_first - page_size;
        show_page(count, first, first, first_name_column, first_list_row);
    }
}

void cursor_to_page_start() {
    toggle_bar();
    view.cursor_col = first_name_column;
    view.cursor_row = first_list_row;
    index() = view.page_first;
    toggle_bar();
}

void cursor_to_page_end() {
    toggle_bar();
    view.cursor_col = view.page_last_col;
    view.cursor_row = view.page_last_row;
    // The division turns the screen column into the number of entry columns to its left, each
    // holding grid_rows entries. With two such columns and a last row three below the first, the
    // index is page_first + 2 * grid_rows + 3.
    index() = static_cast<std::int16_t>(view.page_first + view.page_last_col / group_width * grid_rows +
                                        view.page_last_row - first_list_row);
    toggle_bar();
}

}  // namespace listview
