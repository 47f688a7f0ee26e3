// The cursor bar's moves. Each move takes the bar away, changes the cell and
// index, and shows it again; at the grid's edges the page turns.
#include "listview/cursor.hpp"

#include "catalogue/entry.hpp"
#include "listview/list_screen.hpp"
#include "state/program_state.hpp"

namespace listview {

using state::program;

namespace {

constexpr int last_grid_row = first_list_row + grid_rows - 1;  // 22

std::int16_t& index() { return program.catalogue.cursor_index; }
int last_row() { return program.catalogue.last_list_row; }

void toggle_bar() { invert_cursor_bar(program.view.cursor_col, program.view.cursor_row, program.view.bar_width); }

void move_bar(int column, int row) {
    toggle_bar();
    program.view.cursor_col = static_cast<std::int16_t>(column);
    program.view.cursor_row = static_cast<std::int16_t>(row);
    toggle_bar();
}

void show_page(std::int16_t count, int first, int cursor_index, int column, int row) {
    program.view.page_first = static_cast<std::int16_t>(first);
    index() = static_cast<std::int16_t>(cursor_index);
    program.view.cursor_col = static_cast<std::int16_t>(column);
    program.view.cursor_row = static_cast<std::int16_t>(row);
    draw_list_page(count);
    draw_tag_marks(count);
    toggle_bar();
}

bool has_next_page(std::int16_t count) { return program.view.page_first + page_size < count; }

// The next page, cursor on its first entry.
void turn_forward(std::int16_t count) {
    const int first = program.view.page_first + page_size;
    show_page(count, first, first, first_name_column, first_list_row);
}

// The previous page (always full), cursor on its last entry.
void turn_back(std::int16_t count) {
    show_page(count, program.view.page_first - page_size, program.view.page_first - 1, last_group_column, last_grid_row);
}

}  // namespace

void cursor_down(std::int16_t count) {
    if (program.view.cursor_col == last_group_column && program.view.cursor_row == last_grid_row && has_next_page(count)) {
        turn_forward(count);
        return;
    }
    const bool left_of_last = program.view.cursor_col < program.view.page_last_col;
    if ((left_of_last && program.view.cursor_row < last_row()) || (program.view.cursor_col == program.view.page_last_col && program.view.cursor_row < program.view.page_last_row)) {
        ++index();
        move_bar(program.view.cursor_col, program.view.cursor_row + 1);
    } else if (left_of_last && program.view.cursor_row == last_row()) {
        ++index();
        move_bar(program.view.cursor_col + group_width, first_list_row);
    }
}

void cursor_up(std::int16_t count) {
    if (program.view.cursor_col == first_name_column && program.view.cursor_row == first_list_row && program.view.page_first > 0) {
        turn_back(count);
        return;
    }
    if (program.view.cursor_row == first_list_row) {
        if (program.view.cursor_col == first_name_column) return;
        --index();
        move_bar(program.view.cursor_col - group_width, last_row());
    } else {
        --index();
        move_bar(program.view.cursor_col, program.view.cursor_row - 1);
    }
}

void cursor_right(std::int16_t count) {
    if (program.view.cursor_col == last_group_column && has_next_page(count)) {
        turn_forward(count);
        return;
    }
    const int right = program.view.cursor_col + group_width;
    if (right < program.view.page_last_col || (right == program.view.page_last_col && program.view.cursor_row <= program.view.page_last_row)) {
        index() = static_cast<std::int16_t>(index() + grid_rows);
        move_bar(right, program.view.cursor_row);
    }
}

void cursor_left(std::int16_t count) {
    if (program.view.cursor_col == first_name_column && program.view.page_first > 0) {
        turn_back(count);
        return;
    }
    if (program.view.cursor_col == first_name_column) return;
    index() = static_cast<std::int16_t>(index() - grid_rows);
    move_bar(program.view.cursor_col - group_width, program.view.cursor_row);
}

void next_page(std::int16_t count) {
    if (has_next_page(count)) turn_forward(count);
}

void previous_page(std::int16_t count) {
    if (program.view.page_first > 0) {
        const int first = program.view.page_first - page_size;
        show_page(count, first, first, first_name_column, first_list_row);
    }
}

void cursor_to_page_start() {
    toggle_bar();
    program.view.cursor_col = first_name_column;
    program.view.cursor_row = first_list_row;
    index() = program.view.page_first;
    toggle_bar();
}

void cursor_to_page_end() {
    toggle_bar();
    program.view.cursor_col = program.view.page_last_col;
    program.view.cursor_row = program.view.page_last_row;
    index() = static_cast<std::int16_t>(program.view.page_first + program.view.page_last_col / group_width * grid_rows + program.view.page_last_row - first_list_row);
    toggle_bar();
}

}  // namespace listview
