/*
 * Checks what the list screen's drawing functions leave in video memory and in the view state.
 * Text and attributes are read through the screen decoder; lines, tag marks and the cursor bar are
 * compared byte by byte. Input goes in through state::program, which ListMachine resets, so each
 * case builds the machine, fills the catalogue, then draws. The expected numbers follow two
 * layouts: up to 20 members get one detail row each from row 4 down, and from 21 on the names
 * stand in a grid of five column groups, 16 columns apart, with 19 rows each, 95 to a page.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue/entry.hpp"
#include "console/screen.hpp"
#include "console/screen_layout.hpp"
#include "list_fixture.hpp"
#include "listview/list_screen.hpp"
#include "machine/display/glyph_registry.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/display/sjis.hpp"
#include "machine/pc/machine.hpp"
#include "machine/pc/video.hpp"
#include "state/program_state.hpp"

namespace {

using list_fixture::cells;
using list_fixture::fill_catalogue;
using list_fixture::ListMachine;
using list_fixture::Vram;

// The whole start-up drawing of a list, as the loading step does it.
void draw_everything(std::int16_t count) {
    // The main screen comes first because it ends by drawing the wait box in the list area.
    // place_cursor draws nothing but sets the page start that draw_list_page reads.
    listview::draw_main_screen();
    listview::draw_key_bar();
    listview::place_cursor(count);
    listview::draw_list_page(count);
}

// A page read back with the line along the top of a row (the function-key
// bar's) taken out of its reverse cells: scan line 0 of every cell set.
machine::ScreenText reverse_without_top_line(machine::Machine& m, Vram page, int row) {
    // page is a copy, so the caller's snapshot keeps its own bytes. A set scan line is what a
    // reverse cell shows where its glyph has no pixels, which lets the decoder match the glyph.
    for (int column = 1; column <= 80; ++column) page[console::cell_offset(column, row, 0)] = 0xFF;
    return machine::decode_screen(page, m.glyphs());
}

// Column and row count from 1, scan from 0 to 15. One byte holds the eight pixels of one column,
// so a full-width character or a tag mark takes two columns.
std::uint8_t byte_at(const Vram& v, int column, int row, int scan) { return v[console::cell_offset(column, row, scan)]; }

TEST(ListScreen, MainScreenAndKeyBarByToolFamily) {
    // The tool family decides two fields of the key bar. Only 'L' offers F9; for the others its
    // nine cells are blanks drawn in reverse, so they merge with the bar.
    const struct {
        char kind;
        const char* self_extract;  // columns 53-61
        const char* tool;          // columns 74-78
    } cases[] = {
        {'L', " F9:自解 ", "LHA  "},
        {'Z', "         ", "PKZIP"},
        {'A', "         ", "PKARC"},
        {'P', "         ", "PKPAK"},
    };
    for (const auto& c : cases) {
        ListMachine lm;
        fill_catalogue(3, c.kind);
        std::strcpy(state::program.core.levels[0].path, "C:\\WORK\\SAMPLE.LZH");
        listview::draw_main_screen();
        listview::draw_key_bar();
        EXPECT_EQ(lm.m().video().mode(), 0x74);

        // The line along the top of the bar hides scan line 0 of each label,
        // so the labels are compared below it with the texts drawn afresh.
        const Vram drawn = lm.vram();
        const struct {
            int column;
            std::string text;
            std::uint8_t attribute;
        } labels[] = {
            {3, " F1:ﾍﾙﾌﾟ ", console::ATTR_NORMAL},   {13, " F3:実行 ", console::ATTR_NORMAL},
            {23, " F6:表示 ", console::ATTR_NORMAL},  {33, " F7:編集 ", console::ATTR_NORMAL},
            {43, " F8:削除 ", console::ATTR_NORMAL},  {63, " F10:解凍 ", console::ATTR_NORMAL},
            {53, c.self_extract, c.kind == 'L' ? console::ATTR_NORMAL : console::ATTR_REVERSE},
            {74, c.tool, console::ATTR_REVERSE},
        };
        for (const auto& label : labels) {
            const std::string bytes = *machine::utf8_to_cp932(label.text);
            // Draws over the same cells of the live screen, which is why the bar was copied to
            // drawn beforehand. The checks on lm.screen() further down stay away from row 24 for
            // the same reason.
            console::put_text(label.column, 24, bytes.c_str(), label.attribute);
            const Vram reference = lm.vram();
            // One CP932 byte is one column, so the byte count of a label is also its width: "
            // F1:ﾍﾙﾌﾟ " has 9 bytes and covers columns 3 to 11.
            for (int col = label.column; col < label.column + static_cast<int>(bytes.size()); ++col)
                for (int scan = 1; scan < 16; ++scan)
                    EXPECT_EQ(byte_at(drawn, col, 24, scan), byte_at(reference, col, 24, scan))
                        << c.kind << " " << label.text << " column " << col << " scan " << scan;
        }
        const auto reverse = reverse_without_top_line(lm.m(), drawn, 24);
        EXPECT_EQ(cells(reverse, 24, 74, 78), c.tool) << c.kind;
        EXPECT_TRUE(reverse.at(74, 24).reverse);
        // The line along the top of row 24 lies over all its 78 cells.
        for (int col = 2; col <= 79; ++col) EXPECT_EQ(byte_at(drawn, col, 24, 0), 0xFF) << c.kind << col;

        const auto s = lm.screen();
        EXPECT_EQ(cells(s, 3, 4, 15), "圧縮ﾌｧｲﾙ数 :");
        EXPECT_EQ(cells(s, 3, 21, 24), "ﾌｧｲﾙ");
        EXPECT_EQ(cells(s, 3, 28, 38), "ﾀｸﾞﾌｧｲﾙ数 :");
        EXPECT_EQ(cells(s, 3, 44, 47), "ﾌｧｲﾙ");
        EXPECT_EQ(cells(s, 3, 51, 64), "圧縮ﾌｧｲﾙｻｲｽﾞ :");
        EXPECT_EQ(cells(s, 3, 75, 78), "ﾊﾞｲﾄ");
        for (int col = 2; col <= 79; ++col) EXPECT_TRUE(s.at(col, 3).reverse) << col;
        EXPECT_EQ(cells(s, 2, 64, 74), "ZARVO V2.13");
        EXPECT_TRUE(s.at(64, 2).reverse);
        // The path, over the line along the bottom of row 2.
        EXPECT_EQ(cells(s, 2, 5, 14), "SAMPLE.LZH");
        // The decoder reports the line under the text as an underline.
        EXPECT_TRUE(s.at(5, 2).underline);
        // The wait box, the last thing drawn.
        EXPECT_EQ(cells(s, 13, 28, 53), "│しばらくお待ち下さい..│");
        // Rows 1 and 25 and columns 1 and 80 are the frame.
        EXPECT_EQ(s.at(1, 1).text, "▗");
        // The frame runs through the inner half of the outermost cells, so the decoder sees a
        // quarter block in the corners and a half block on the sides, each facing the middle of
        // the screen.
        EXPECT_EQ(s.at(80, 25).text, "▘");
        EXPECT_EQ(s.at(1, 10).text, "▐");
        EXPECT_EQ(s.at(80, 10).text, "▌");
    }
}

TEST(ListScreen, MainScreenTakesCtrlCAway) {
    ListMachine lm;
    listview::draw_main_screen();
    machine::Regs r;
    // Interrupt 0x23 is the one DOS raises for Ctrl+C. The call succeeds only if draw_main_screen
    // has put a handler there.
    EXPECT_TRUE(lm.m().vectors().call(lm.m().vectors().get(0x23), r)) << "Ctrl+C lands in a handler of the program";
}

TEST(ListScreen, FrameIsTheWindowFrameWithoutTheSave) {
    ListMachine framed, windowed;
    {
        // Both machines are alive at once and the drawing functions take no machine argument, so
        // an inner scope selects which one is drawn on.
        machine::MachineScope scope(framed.m());
        listview::draw_frame(10, 5, 40, 12);
    }
    console::ScreenSave save;
    {
        machine::MachineScope scope(windowed.m());
        save = console::open_window(10, 5, 40, 12);
    }
    EXPECT_EQ(framed.vram(), windowed.vram());
    EXPECT_TRUE(save);
    machine::MachineScope scope(windowed.m());
    // The save was made on this machine and is let go while it is in scope. The comparison is
    // already done, so a change to the screen at this point cannot affect it.
    save = console::ScreenSave{};
}

TEST(ListScreen, HeaderPathOfTheNestingLevels) {
    // The header shows the file name of each nesting level, without drive and directory, joined by
    // "/". It has 57 cells, columns 5 to 61, and a longer text loses its beginning. Five names of
    // 12 bytes and four slashes make 64, so 7 bytes go and "ARCHIVE1.LZH" shrinks to "1.LZH". With
    // 58 bytes one would do, but it is the first half of 圧, so both its bytes go and 56 remain.
    const struct {
        std::vector<std::string> paths;
        char name_case;
        std::string shown;
    } cases[] = {
        {{"C:\\WORK\\A.LZH"}, '1', "A.LZH"},
        {{"C:\\WORK\\A.LZH", "T:\\$ZARVO$\\0\\B.LZH"}, '1', "A.LZH/B.LZH"},
        {{"C:\\WORK\\A.LZH", "T:\\$ZARVO$\\0\\B.LZH"}, '2', "a.lzh/b.lzh"},
        {{"A:X.ARC"}, '1', "X.ARC"},
        {{"NAME.ZIP"}, '1', "NAME.ZIP"},
        // 表 ends in the byte of "\", which is no separator there.
        {{"C:\\DIR\\\x95\x5C.LZH"}, '1', "表.LZH"},
        // 64 bytes: the first 7 go.
        {{"C:\\W\\ARCHIVE1.LZH", "T:\\$ZARVO$\\0\\ARCHIVE2.LZH", "T:\\$ZARVO$\\1\\ARCHIVE3.LZH",
          "T:\\$ZARVO$\\2\\ARCHIVE4.LZH", "T:\\$ZARVO$\\3\\ARCHIVE5.LZH"},
         '1', "1.LZH/ARCHIVE2.LZH/ARCHIVE3.LZH/ARCHIVE4.LZH/ARCHIVE5.LZH"},
        // 58 bytes whose cut would halve 圧: the whole character goes.
        {{"C:\\\x88\xB3" + std::string(56, 'A')}, '1', std::string(56, 'A')},
    };
    for (const auto& c : cases) {
        ListMachine lm;
        fill_catalogue(1);
        state::program.settings.name_case = c.name_case;
        // level is the index of the innermost archive, so a single path means level 0.
        state::program.core.level = static_cast<std::int16_t>(c.paths.size() - 1);
        for (std::size_t i = 0; i < c.paths.size(); ++i) std::strcpy(state::program.core.levels[i].path, c.paths[i].c_str());
        listview::draw_main_screen();
        // Something long there before, to see the old path go.
        std::strcpy(state::program.core.levels[0].path, std::string(70, 'Z').c_str());
        // 70 bytes are more than the field holds, so it is filled to the end; a letter surviving
        // the next drawing would turn up in shown.
        listview::draw_key_bar();
        std::strcpy(state::program.core.levels[0].path, c.paths[0].c_str());
        listview::draw_key_bar();

        const auto s = lm.screen();
        std::string shown = cells(s, 2, 5, 61);
        // Blank cells carry the line glyph.
        while (shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "▁") == 0) shown.resize(shown.size() - 3);
        EXPECT_EQ(shown, c.shown) << c.paths.back();
        // Lower case is applied to what is drawn, not to the stored path.
        EXPECT_STREQ(state::program.core.levels[0].path, c.paths[0].c_str()) << "the paths keep their case";
    }
}

TEST(ListScreen, DetailRowsByToolFamily) {
    // Entry 2 stands in row 4 + 2 = 6 and, by fill_entry, has the sizes 1002 and 502. The families
    // differ only in the tail: 'Z' shows all eight characters of crc_text right after the method,
    // the others just the first four, and 'L' also puts blanks around the method.
    const struct {
        char kind;
        const char* row;  // columns 4-77 of entry 2's row
    } cases[] = {
        {'L', "F002    .TXT       1002       502  1995-04-01  12:34:56  --w-  -lh5-  ABCD"},
        {'Z', "F002    .TXT       1002       502  1995-04-01  12:34:56  --w--lh5-ABCD0000"},
        {'A', "F002    .TXT       1002       502  1995-04-01  12:34:56  --w--lh5-    ABCD"},
        {'P', "F002    .TXT       1002       502  1995-04-01  12:34:56  --w--lh5-    ABCD"},
    };
    for (const auto& c : cases) {
        ListMachine lm;
        fill_catalogue(5, c.kind);
        draw_everything(5);
        const auto s = lm.screen();
        EXPECT_EQ(cells(s, 6, 4, 77), c.row) << c.kind;
        EXPECT_FALSE(s.at(4, 6).reverse);
        EXPECT_EQ(cells(s, 3, 17, 19), "  5");
        EXPECT_EQ(cells(s, 3, 66, 73), "  123456");
        // 74 cells reach from column 4 to 77, the whole detail row.
        EXPECT_EQ(state::program.view.bar_width, 74);
        EXPECT_EQ(state::program.view.page_last_col, 4);
        // Five members from row 4 on end in row 8.
        EXPECT_EQ(state::program.view.page_last_row, 8);
        EXPECT_EQ(cells(s, 9, 2, 79), std::string(78, ' ')) << "nothing below the last member";
    }
}

TEST(ListScreen, LayoutBySizeTwentyAndTwentyOne) {
    {
        ListMachine lm;
        fill_catalogue(20);
        draw_everything(20);
        const auto s = lm.screen();
        EXPECT_EQ(cells(s, 23, 4, 15), "F019    .TXT");
        EXPECT_EQ(cells(s, 23, 19, 26), "    1019");
        // With 20 members row 23 still belongs to the list, so it must not be drawn as the status
        // bar.
        EXPECT_FALSE(s.at(30, 23).reverse);
        EXPECT_EQ(state::program.view.bar_width, 74);
        EXPECT_EQ(state::program.view.page_last_row, 23);
    }
    {
        ListMachine lm;
        fill_catalogue(21);
        draw_everything(21);
        const auto s = lm.screen();
        EXPECT_EQ(cells(s, 22, 4, 15), "F018    .TXT");
        // The first group ends with entry 18 in row 22, so entry 19 opens the next group at column
        // 4 + 16 = 20, row 4.
        EXPECT_EQ(cells(s, 4, 20, 31), "F019    .TXT");
        EXPECT_EQ(cells(s, 5, 20, 31), "F020    .TXT");
        EXPECT_EQ(cells(s, 6, 20, 31), std::string(12, ' '));
        EXPECT_EQ(cells(s, 4, 32, 77), std::string(46, ' ')) << "no details in the grid";
        for (int col = 2; col <= 79; ++col) EXPECT_TRUE(s.at(col, 23).reverse) << "row 23 is a bar, column " << col;
        EXPECT_EQ(state::program.view.bar_width, 12);
        EXPECT_EQ(state::program.view.page_last_col, 20);
        EXPECT_EQ(state::program.view.page_last_row, 5);
    }
}

TEST(ListScreen, GridPagesAndTheirLastCell) {
    // With n as the index less page_first, a name stands at column 4 + 16 * (n / 19), row 4 + n %
    // 19. Entry 75 gives 3 remainder 18, thus (52, 22); entry 99 on the page from 95 has n = 4,
    // thus (4, 8). The last cell is that of the last member on the page, or (68, 22) when the page
    // is full.
    const struct {
        int count;
        int page_first;
        int last_col, last_row;
        int probe_col, probe_row;
        const char* probe;  // the name in that cell
    } cases[] = {
        {95, 0, 68, 22, 68, 22, "F094    .TXT"},
        {76, 0, 52, 22, 68, 4, "F076    .TXT"},  // entry 76 exists only from 77 members on
        {77, 0, 68, 4, 68, 4, "F076    .TXT"},
        {100, 0, 68, 22, 52, 22, "F075    .TXT"},
        {100, 95, 4, 8, 4, 8, "F099    .TXT"},
        {300, 285, 4, 18, 4, 4, "F285    .TXT"},
    };
    for (const auto& c : cases) {
        ListMachine lm;
        fill_catalogue(c.count);
        listview::draw_main_screen();
        // Set by hand in place of place_cursor, which would work out the page from the saved
        // index.
        state::program.view.page_first = static_cast<std::int16_t>(c.page_first);
        listview::draw_list_page(static_cast<std::int16_t>(c.count));
        EXPECT_EQ(state::program.view.page_last_col, c.last_col) << c.count << "/" << c.page_first;
        EXPECT_EQ(state::program.view.page_last_row, c.last_row) << c.count << "/" << c.page_first;
        const std::string seen = cells(lm.screen(), c.probe_row, c.probe_col, c.probe_col + 11);
        if (c.count == 76)
            EXPECT_EQ(seen, std::string(12, ' '));
        else
            EXPECT_EQ(seen, c.probe) << c.count << "/" << c.page_first;
    }
}

TEST(ListScreen, MembersWithADirectoryUseTheOtherFace) {
    // One count for each layout: 5 members give detail rows, 30 the grid.
    for (const int count : {5, 30}) {
        ListMachine lm;
        fill_catalogue(count);
        // Two members alike but for the stored directory.
        state::program.catalogue.entries[1] = state::program.catalogue.entries[0];
        // fill_entry leaves header_pos at -1 for a member without a directory; any face change in
        // row 5 hangs on this field.
        state::program.catalogue.entries[1].header_pos = 77;
        state::program.settings.font_mode = '1';
        listview::draw_main_screen();
        listview::draw_list_page(static_cast<std::int16_t>(count));
        // The face is switched through the program-wide setting, so without putting it back the
        // following rows would come out in the wrong one.
        EXPECT_EQ(state::program.settings.font_mode, '1') << "given back after the row";
        const Vram v = lm.vram();
        auto differs = [&](int first, int last) {
            for (int col = first; col <= last; ++col)
                for (int scan = 0; scan < 16; ++scan)
                    if (byte_at(v, col, 4, scan) != byte_at(v, col, 5, scan)) return true;
            return false;
        };
        EXPECT_TRUE(differs(4, 15)) << count << ": the name";
        if (count <= 20) {
            EXPECT_TRUE(differs(19, 26)) << "the whole detail row";
        }
        const auto s = lm.screen();
        EXPECT_EQ(cells(s, 5, 4, 15), "F000    .TXT") << "still readable";
    }
}

TEST(ListScreen, NamesAndTheirLetterCase) {
    // A shown name is 12 cells: the base padded to eight, then the dot and three more, so "A.B"
    // becomes "A", seven blanks, ".B" and two blanks. The first dot splits the name, and "A.B.C"
    // keeps "B.C" as its extension. A name with no dot, or with one only at the front, is not
    // split but just padded. Setting '1' shows capitals, '2' small letters, and both bytes of a
    // two-byte character are left alone.
    const struct {
        const char* stored;
        char name_case;
        const char* shown;
    } cases[] = {
        {"README.TXT", '1', "README  .TXT"},
        {"README.TXT", '2', "readme  .txt"},
        {"A.B", '1', "A       .B  "},
        {"NOEXT", '1', "NOEXT       "},
        {".PROFILE", '1', ".PROFILE    "},
        {"MAKEFILE.", '1', "MAKEFILE.   "},
        // ア's second byte is the code of "A": the character stays as it is.
        {"\x83\x41.TXT", '2', "ア      .txt"},
        {"readme.txt", '1', "README  .TXT"},
        // A base of more than eight: its ninth character gives way to the dot.
        {"ABCDEFGHIJ.X", '1', "ABCDEFGH.X  "},
        {"ABCDEFGHIJKL", '2', "abcdefghijkl"},
        {"A.B.C", '1', "A       .B.C"},
        {"A.LONG", '1', "A       .LON"},
        // The bytes on either side of the letters keep their case.
        {"@[`{.Az", '1', "@[`{    .AZ "},
        {"@[`{.Az", '2', "@[`{    .az "},
    };
    for (const auto& c : cases) {
        ListMachine lm;
        fill_catalogue(3);
        state::program.settings.name_case = c.name_case;
        catalogue::set_entry_name(state::program.catalogue.entries[1], c.stored);
        char out[14];
        // Called directly for the length alone, which must be 12 even for short names; the text
        // itself is checked on the screen below.
        listview::layout_list_name(state::program.catalogue.entries[1], out);
        EXPECT_EQ(std::strlen(out), 12u) << c.stored;
        draw_everything(3);
        EXPECT_EQ(cells(lm.screen(), 5, 4, 15), c.shown) << c.stored;
        EXPECT_STREQ(state::program.catalogue.entries[1].name, c.stored) << "the catalogue keeps its name";
    }
}

TEST(ListScreen, TagMarksArePixelsBesideTheirNames) {
    // The arrow, row by row, leftmost pixel in the top bit.
    const std::uint16_t arrow[16] = {0x0000, 0x0000, 0x0080, 0x00C0, 0x00E0, 0x0FF0, 0x0FF8, 0x0FFC,
                                     0x0FFC, 0x0FF8, 0x0FF0, 0x00E0, 0x00C0, 0x0080, 0x0000, 0x0000};
    ListMachine lm;
    fill_catalogue(100);
    state::program.catalogue.entries[0].tag = '1';   // first column group, row 4
    state::program.catalogue.entries[94].tag = '1';  // fifth group, row 22
    state::program.catalogue.entries[95].tag = '1';  // the next page
    listview::draw_main_screen();
    listview::draw_list_page(100);
    // Something in every mark cell first: the blanks must clear it.
    for (int col : {2, 18, 34, 50, 66})
        for (int row = 4; row <= 22; ++row) listview::draw_tag_mark(static_cast<std::int16_t>(col), static_cast<std::int16_t>(row));
    // Goes over the whole page and both draws and clears: an untagged member's cell is blanked,
    // not skipped. Entry 95 is tagged but not on this page, so only two marks may remain.
    listview::draw_tag_marks(100);

    const Vram v = lm.vram();
    auto mark_at = [&](int col, int row) {
        for (int scan = 0; scan < 16; ++scan) {
            const std::uint16_t seen = static_cast<std::uint16_t>(byte_at(v, col, row, scan) << 8 | byte_at(v, col + 1, row, scan));
            if (seen != arrow[scan]) return false;
        }
        return true;
    };
    auto blank_at = [&](int col, int row) {
        for (int scan = 0; scan < 16; ++scan)
            if (byte_at(v, col, row, scan) != 0 || byte_at(v, col + 1, row, scan) != 0) return false;
        return true;
    };
    EXPECT_TRUE(mark_at(2, 4));
    EXPECT_TRUE(mark_at(66, 22));
    for (int col : {2, 18, 34, 50, 66})
        for (int row = 4; row <= 22; ++row)
            if (!(col == 2 && row == 4) && !(col == 66 && row == 22)) {
                EXPECT_TRUE(blank_at(col, row)) << col << "," << row;
            }
    EXPECT_EQ(lm.screen().at(2, 4).text, "▶") << "the reader knows the arrow";

    state::program.view.page_first = 95;
    listview::draw_list_page(100);
    listview::draw_tag_marks(100);
    const Vram page2 = lm.vram();
    // Only the right half of the mark, column 3, is looked at, hence the low byte of the arrow.
    // The page starts at entry 95, so that one is in row 4, entry 96 in row 5, the last, 99, in
    // row 8, and row 9 is empty.
    for (int scan = 0; scan < 16; ++scan) EXPECT_EQ(byte_at(page2, 3, 4, scan), arrow[scan] & 0xFF);
    for (int scan = 0; scan < 16; ++scan) EXPECT_EQ(byte_at(page2, 3, 5, scan), 0) << "entry 96 is untagged";
    for (int scan = 0; scan < 16; ++scan) EXPECT_EQ(byte_at(page2, 3, 9, scan), 0) << "below the last entry";
}

TEST(ListScreen, CursorBarSparesTheEdgeLinesOfTheList) {
    const struct {
        int count;
        int row;
        bool scan0, scan15;
    } cases[] = {
        {20, 4, false, true}, {20, 12, true, true}, {20, 23, true, false},
        {30, 4, false, true}, {30, 21, true, true}, {30, 22, true, false},
    };
    for (const auto& c : cases) {
        ListMachine lm;
        fill_catalogue(c.count);
        draw_everything(static_cast<std::int16_t>(c.count));
        const Vram before = lm.vram();
        listview::invert_cursor_bar(4, static_cast<std::int16_t>(c.row), state::program.view.bar_width);
        const Vram shown = lm.vram();
        const int width = c.count <= 20 ? 74 : 12;
        for (int col = 1; col <= 80; ++col)
            for (int scan = 0; scan < 16; ++scan) {
                const bool in_bar = col >= 4 && col < 4 + width;
                const bool line_inverted = scan == 0 ? c.scan0 : scan == 15 ? c.scan15 : true;
                const std::uint8_t was = byte_at(before, col, c.row, scan);
                const std::uint8_t expected = in_bar && line_inverted ? static_cast<std::uint8_t>(~was) : was;
                // An ASSERT, so that a wrong bar stops at its first byte and does not report up to
                // 80 * 16 of them.
                ASSERT_EQ(byte_at(shown, col, c.row, scan), expected) << c.count << " row " << c.row << " col " << col << " scan " << scan;
            }
        // Inverting twice restores the pixels, provided both calls get the same cell and width and
        // leave out the same edge lines.
        listview::invert_cursor_bar(4, static_cast<std::int16_t>(c.row), state::program.view.bar_width);
        EXPECT_EQ(lm.vram(), before) << "a second call takes the bar away";
    }
}

TEST(ListScreen, PlaceCursorAfterARead) {
    // Only the saved index counts: it is held to the last member, and page and cell are worked out
    // afresh from it. Index 120 lies on the page from 95 with 25 places to go, one group and 6
    // rows, so (20, 10). Index 200 of 150 members becomes 149, 54 places into that page, two
    // groups and 16 rows, so (36, 20), although the saved page was 190.
    const struct {
        int count;
        int saved_index, saved_page, saved_row, saved_col;
        int index, page, col, row, width;
    } cases[] = {
        {20, 7, 0, 11, 4, 7, 0, 4, 11, 74},
        {20, 25, 0, 4, 4, 19, 0, 4, 23, 74},     // beyond the end: the last member
        {191, 120, 95, 10, 20, 120, 95, 20, 10, 12},
        {191, 300, 190, 4, 4, 190, 190, 4, 4, 12},  // the last member, on its own page
        {150, 200, 190, 4, 4, 149, 95, 36, 20, 12},
        {21, 0, 0, 4, 4, 0, 0, 4, 4, 12},
        // Saved while the list had 20 members: the cell follows the index.
        {21, 19, 0, 23, 4, 19, 0, 20, 4, 12},
    };
    for (const auto& c : cases) {
        ListMachine lm;
        fill_catalogue(c.count);
        // A level other than 0, to show that the record of the current level is the one read.
        state::program.core.level = 2;
        auto& saved = state::program.core.levels[2];
        saved.saved_index = static_cast<std::int16_t>(c.saved_index);
        saved.saved_page = static_cast<std::int16_t>(c.saved_page);
        saved.saved_row = static_cast<std::int16_t>(c.saved_row);
        saved.saved_col = static_cast<std::int16_t>(c.saved_col);
        const Vram before = lm.vram();
        listview::place_cursor(static_cast<std::int16_t>(c.count));
        EXPECT_EQ(state::program.catalogue.cursor_index, c.index) << c.count << "/" << c.saved_index;
        EXPECT_EQ(state::program.view.page_first, c.page) << c.count << "/" << c.saved_index;
        EXPECT_EQ(state::program.view.cursor_col, c.col) << c.count << "/" << c.saved_index;
        EXPECT_EQ(state::program.view.cursor_row, c.row) << c.count << "/" << c.saved_index;
        EXPECT_EQ(state::program.view.bar_width, c.width) << c.count << "/" << c.saved_index;
        EXPECT_EQ(lm.vram(), before) << "nothing drawn";
    }
}

TEST(ListScreen, StatusRowShowsTheCurrentMember) {
    // The grid has room for names only, so row 23 carries the details of the member at the cursor,
    // in the columns of a detail row. Here the name is not padded before its dot, and the letter
    // case setting changes the name alone.
    const struct {
        char kind;
        char name_case;
        const char* row;  // columns 4-77
    } cases[] = {
        {'L', '1', "F020.TXT           1020       520  1995-04-01  12:34:56  --w-  -lh5-  ABCD"},
        {'L', '2', "f020.txt           1020       520  1995-04-01  12:34:56  --w-  -lh5-  ABCD"},
        {'Z', '1', "F020.TXT           1020       520  1995-04-01  12:34:56  --w--lh5-ABCD0000"},
        {'A', '1', "F020.TXT           1020       520  1995-04-01  12:34:56  --w--lh5-    ABCD"},
    };
    for (const auto& c : cases) {
        ListMachine lm;
        fill_catalogue(25, c.kind);
        state::program.settings.name_case = c.name_case;
        draw_everything(25);
        // A longer member first, to see its leftovers go.
        catalogue::set_entry_name(state::program.catalogue.entries[3], "LONGNAME.DOC");
        // Eight digits fill the size field completely, so the four of 1020 must wipe the rest.
        catalogue::format_size(12345678, std::span<char, 9>(state::program.catalogue.entries[3].size_text, 9));
        state::program.catalogue.cursor_index = 3;
        listview::draw_status_row(25);
        state::program.catalogue.cursor_index = 20;
        listview::draw_status_row(25);
        const auto s = lm.screen();
        EXPECT_EQ(cells(s, 23, 4, 77), c.row) << c.kind << c.name_case;
        for (int col = 2; col <= 79; ++col) EXPECT_TRUE(s.at(col, 23).reverse) << c.kind << " column " << col;
        EXPECT_STREQ(state::program.catalogue.entries[20].name, "F020.TXT");
    }
    ListMachine lm;
    fill_catalogue(20);
    draw_everything(20);
    const Vram before = lm.vram();
    state::program.catalogue.cursor_index = 19;
    listview::draw_status_row(20);
    EXPECT_EQ(lm.vram(), before) << "a detail list has no status row";
}

TEST(ListScreen, CountersRightAligned) {
    ListMachine lm;
    fill_catalogue(512);
    listview::draw_main_screen();
    listview::draw_list_page(512);
    state::program.catalogue.tagged_count = 123;
    listview::draw_tagged_count();
    EXPECT_EQ(cells(lm.screen(), 3, 40, 42), "123");
    state::program.catalogue.archive_size = 7;
    // The member counter follows the argument, not the 512 entries in the catalogue. 512, 123 and
    // 123456 were on the screen before, so the shorter values 9, 4 and 7 prove that each field is
    // padded with blanks over its old digits.
    listview::draw_list_page(9);
    state::program.catalogue.tagged_count = 4;
    listview::draw_tagged_count();
    const auto s = lm.screen();
    EXPECT_EQ(cells(s, 3, 17, 19), "  9");
    EXPECT_EQ(cells(s, 3, 66, 73), "       7");
    EXPECT_EQ(cells(s, 3, 40, 42), "  4");
    for (int col : {17, 40, 41, 66}) EXPECT_TRUE(s.at(col, 3).reverse) << col;
    EXPECT_EQ(cells(s, 3, 28, 38), "ﾀｸﾞﾌｧｲﾙ数 :") << "the labels stay";
}

}  // namespace
