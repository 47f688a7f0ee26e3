#include <gtest/gtest.h>

#include <string>

#include "catalogue/entry.hpp"
#include "list_fixture.hpp"
#include "listview/cursor.hpp"
#include "listview/list_screen.hpp"
#include "state/program_state.hpp"

namespace {

using list_fixture::fill_catalogue;
using list_fixture::ListMachine;

struct Move {
    int count;
    int start;            // cursor index to start from (placed as after a read)
    std::string keys;     // d u r l: the arrows; n p: next / previous page; < >: first / last of the page
    int index, page, col, row;
};

std::string describe(const Move& m) { return std::to_string(m.count) + " from " + std::to_string(m.start) + " '" + m.keys + "'"; }

void apply(char key, std::int16_t count) {
    switch (key) {
    case 'd': listview::cursor_down(count); break;
    case 'u': listview::cursor_up(count); break;
    case 'r': listview::cursor_right(count); break;
    case 'l': listview::cursor_left(count); break;
    case 'n': listview::next_page(count); break;
    case 'p': listview::previous_page(count); break;
    case '<': listview::cursor_to_page_start(); break;
    case '>': listview::cursor_to_page_end(); break;
    }
}

// After each run of moves the screen must be what a fresh drawing of the
// page with one bar at the cursor gives: the old bar gone, the page right.
void check_moves(const Move* begin, const Move* end) {
    for (const Move* c = begin; c != end; ++c) {
        ListMachine lm;
        fill_catalogue(c->count);
        for (int i = 0; i < c->count; i += 7) state::program.catalogue.entries[static_cast<std::size_t>(i)].tag = '1';
        const auto count = static_cast<std::int16_t>(c->count);
        state::program.core.levels[0].saved_index = static_cast<std::int16_t>(c->start);
        listview::draw_main_screen();
        listview::draw_key_bar();
        listview::place_cursor(count);
        listview::draw_list_page(count);
        listview::draw_tag_marks(count);
        listview::invert_cursor_bar(state::program.view.cursor_col, state::program.view.cursor_row, state::program.view.bar_width);

        for (char key : c->keys) apply(key, count);

        EXPECT_EQ(state::program.catalogue.cursor_index, c->index) << describe(*c);
        EXPECT_EQ(state::program.view.page_first, c->page) << describe(*c);
        EXPECT_EQ(state::program.view.cursor_col, c->col) << describe(*c);
        EXPECT_EQ(state::program.view.cursor_row, c->row) << describe(*c);

        const auto after = lm.vram();
        listview::draw_list_page(count);
        listview::draw_tag_marks(count);
        listview::invert_cursor_bar(state::program.view.cursor_col, state::program.view.cursor_row, state::program.view.bar_width);
        EXPECT_TRUE(after == lm.vram()) << describe(*c) << ": the screen is not one fresh page with one bar";
    }
}

TEST(Cursor, DetailListMovesWithinItsRows) {
    const Move cases[] = {
        {5, 0, "dddddddd", 4, 0, 4, 8},
        {5, 2, "uuu", 0, 0, 4, 4},
        {5, 2, "rl", 2, 0, 4, 6},
        {5, 2, "np", 2, 0, 4, 6},
        {20, 0, std::string(25, 'd'), 19, 0, 4, 23},
        {20, 19, "u", 18, 0, 4, 22},
        {7, 3, ">", 6, 0, 4, 10},
        {7, 3, "<", 0, 0, 4, 4},
        {1, 0, "durl<>", 0, 0, 4, 4},
    };
    check_moves(std::begin(cases), std::end(cases));
}

TEST(Cursor, GridMovesBetweenColumnGroups) {
    const Move cases[] = {
        {21, 18, "d", 19, 0, 20, 4},       // off the bottom of a group: the next group's top
        {21, 19, "u", 18, 0, 4, 22},       // off the top: the previous group's bottom
        {21, 20, "d", 20, 0, 20, 5},       // the last member
        {21, 0, "u", 0, 0, 4, 4},
        {40, 5, "r", 24, 0, 20, 9},
        {40, 5, "rr", 24, 0, 20, 9},
        {40, 1, "rr", 39, 0, 36, 5},
        {40, 24, "l", 5, 0, 4, 9},
        {40, 5, "l", 5, 0, 4, 9},
        // The right neighbour holds rows 4-10 only.
        {45, 27, "r", 27, 0, 20, 12},
        {45, 25, "r", 44, 0, 36, 10},
        {45, 26, "r", 26, 0, 20, 11},
        {95, 94, "d", 94, 0, 68, 22},      // a full single page: nowhere to go
        {95, 94, "r", 94, 0, 68, 22},
        {45, 30, ">", 44, 0, 36, 10},
        {45, 30, "<", 0, 0, 4, 4},
        {45, 30, "><", 0, 0, 4, 4},
    };
    check_moves(std::begin(cases), std::end(cases));
}

TEST(Cursor, PagesTurnAtTheGridsEdges) {
    const Move cases[] = {
        {96, 94, "d", 95, 95, 4, 4},
        {96, 95, "u", 94, 0, 68, 22},
        {96, 95, "l", 94, 0, 68, 22},
        {96, 95, "d", 95, 95, 4, 4},       // the second page's only member
        {96, 95, "r", 95, 95, 4, 4},
        {200, 100, "l", 94, 0, 68, 22},    // from column 4 of page 2: entry 94 at (68, 22)
        {200, 80, "r", 95, 95, 4, 4},      // the fifth group, any row: the next page
        {200, 94, "dd", 96, 95, 4, 5},
        {200, 190, "uu", 188, 95, 68, 21},
        {191, 190, "u", 189, 95, 68, 22},
        {191, 189, "d", 190, 190, 4, 4},
        {200, 94, "dul", 94 - 19, 0, 52, 22},
    };
    check_moves(std::begin(cases), std::end(cases));
}

TEST(Cursor, PageKeysAndPageEnds) {
    const Move cases[] = {
        {200, 10, "n", 95, 95, 4, 4},
        {200, 10, "nn", 190, 190, 4, 4},
        {200, 10, "nnn", 190, 190, 4, 4},   // the last page: nothing
        {200, 10, "nnp", 95, 95, 4, 4},
        {200, 120, "p", 0, 0, 4, 4},
        {200, 10, "p", 10, 0, 4, 14},       // the first page: nothing
        {200, 120, ">", 189, 95, 68, 22},
        {200, 10, "nn>", 199, 190, 4, 13},
        {200, 10, "nn><", 190, 190, 4, 4},
    };
    check_moves(std::begin(cases), std::end(cases));
}

}  // namespace
