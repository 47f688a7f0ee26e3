// The cursor bar's moves. Each move takes the bar away, changes the cell and
// index, and shows it again; at the grid's edges the page turns.
#include "listview/cursor.hpp"

#include "catalogue/entry.hpp"
#include "listview/list_screen.hpp"

namespace listview {

namespace {

constexpr int last_grid_row = first_list_row + grid_rows - 1;  // 22

std::int16_t& index() { return catalogue::state.cursor_index; }
int last_row() { return catalogue::state.last_list_row; }

void toggle_bar() { invert_cursor_bar(cursor_col, cursor_row, bar_width); }

void move_bar(int column, int row) {
    toggle_bar();
    cursor_col = static_cast<std::int16_t>(column);
    cursor_row = static_cast<std::int16_t>(row);
    toggle_bar();
}

void show_page(std::int16_t count, int first, int cursor_index, int column, int row) {
    page_first = static_cast<std::int16_t>(first);
    index() = static_cast<std::int16_t>(cursor_index);
    cursor_col = static_cast<std::int16_t>(column);
    cursor_row = static_cast<std::int16_t>(row);
    draw_list_page(count);
    draw_tag_marks(count);
    toggle_bar();
}

bool has_next_page(std::int16_t count) { return page_first + page_size < count; }

// The next page, cursor on its first entry.
void turn_forward(std::int16_t count) {
    const int first = page_first + page_size;
    show_page(count, first, first, first_name_column, first_list_row);
}

// The previous page (always full), cursor on its last entry.
void turn_back(std::int16_t count) {
    show_page(count, page_first - page_size, page_first - 1, last_group_column, last_grid_row);
}

}  // namespace

void cursor_down(std::int16_t count) {
    if (cursor_col == last_group_column && cursor_row == last_grid_row && has_next_page(count)) {
        turn_forward(count);
        return;
    }
    const bool left_of_last = cursor_col < page_last_col;
    if ((left_of_last && cursor_row < last_row()) || (cursor_col == page_last_col && cursor_row < page_last_row)) {
        ++index();
        move_bar(cursor_col, cursor_row + 1);
    } else if (left_of_last && cursor_row == last_row()) {
        ++index();
        move_bar(cursor_col + group_width, first_list_row);
    }
}

void cursor_up(std::int16_t count) {
    if (cursor_col == first_name_column && cursor_row == first_list_row && page_first > 0) {
        turn_back(count);
        return;
    }
    if (cursor_row == first_list_row) {
        if (cursor_col == first_name_column) return;
        --index();
        move_bar(cursor_col - group_width, last_row());
    } else {
        --index();
        move_bar(cursor_col, cursor_row - 1);
    }
}

void cursor_right(std::int16_t count) {
    if (cursor_col == last_group_column && has_next_page(count)) {
        turn_forward(count);
        return;
    }
    const int right = cursor_col + group_width;
    if (right < page_last_col || (right == page_last_col && cursor_row <= page_last_row)) {
        index() = static_cast<std::int16_t>(index() + grid_rows);
        move_bar(right, cursor_row);
    }
}

void cursor_left(std::int16_t count) {
    if (cursor_col == first_name_column && page_first > 0) {
        turn_back(count);
        return;
    }
    if (cursor_col == first_name_column) return;
    index() = static_cast<std::int16_t>(index() - grid_rows);
    move_bar(cursor_col - group_width, cursor_row);
}

void next_page(std::int16_t count) {
    if (has_next_page(count)) turn_forward(count);
}

void previous_page(std::int16_t count) {
    if (page_first > 0) {
        const int first = page_first - page_size;
        show_page(count, first, first, first_name_column, first_list_row);
    }
}

void cursor_to_page_start() {
    toggle_bar();
    cursor_col = first_name_column;
    cursor_row = first_list_row;
    index() = page_first;
    toggle_bar();
}

void cursor_to_page_end() {
    toggle_bar();
    cursor_col = page_last_col;
    cursor_row = page_last_row;
    index() = static_cast<std::int16_t>(page_first + page_last_col / group_width * grid_rows + page_last_row - first_list_row);
    toggle_bar();
}

}  // namespace listview
