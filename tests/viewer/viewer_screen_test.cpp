// The viewer's frame, short files, the help window, the clock and the file
// that cannot be read.
#include <algorithm>
#include <tuple>

#include "viewer/line_store.hpp"
#include "viewer_fixture.hpp"

namespace {

using viewer_fixture::ViewerTest;
using viewer_fixture::sjis;

// The tests write a small file, play a key script through view() and compare the decoded screen by
// row and column, both counted from 1: row 1 has the title and counter, rows 2-24 the text, row 25
// the key bar. Each snap adds a screen to snaps() in script order, so the indexes follow the snap
// words. view() gives true when the viewer returned by itself and false when it wanted a key after
// the last word.
class ViewerScreen : public ViewerTest {};

TEST_F(ViewerScreen, FiveLinesShowWithFrameTitleCounterAndKeyBar) {
    start_machine();
    const std::string path = file("five.txt", "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n");
    // Six lines are fewer than the 23 text rows, so the keys between the two snaps have nowhere to
    // move. J gets no number: a prompt left open would show in the second screen.
    ASSERT_TRUE(view(path, "", "snap PgDn J Ctrl+Down Down End snap Esc"));
    ASSERT_EQ(snaps().size(), 2u);
    for (const auto& s : snaps()) {
        EXPECT_EQ(cells(s, 1, 3, 34), " 圧縮ファイルの表示  [FIVE.TXT] ");
        EXPECT_EQ(cells(s, 1, 64, 65), " 8");
        // Five lines and the empty one after the last line break.
        EXPECT_EQ(counter(s), "     1/    6 ");
        EXPECT_EQ(row(s, 2), "one");
        EXPECT_EQ(row(s, 6), "five");
        // Row 7 is the empty sixth line; the rows below it have no line at all.
        for (int r = 7; r <= 24; ++r) EXPECT_EQ(row(s, r), "") << r;
        EXPECT_EQ(cells(s, 25, 17, 78), " Esc:終了  PgUp:前頁  PgDn:次頁  Home:先頭  End:最後  F1:ﾍﾙﾌﾟ ");
        // The bar starts on column 17 with a space, so "Esc" is on columns 18-20 and its colon on
        // 21.
        EXPECT_TRUE(s.at(18, 25).reverse && s.at(20, 25).reverse) << "key names reversed";
        EXPECT_FALSE(s.at(21, 25).reverse);
        EXPECT_TRUE(viewer_fixture::ViewerTest::underlined_rows(s).empty());
    }
    EXPECT_EQ(snaps()[0].to_text(), snaps()[1].to_text()) << "paging, jump and the underline do nothing on one page";
}

TEST_F(ViewerScreen, FileNameIsCutFromThePathAndTakesTheNameCase) {
    struct Case {
        char name_case;
        std::string host_name;
        std::string dos_path;
        std::string title;
    };
    // Both cases open the same host file. The second path has no backslash, so the name must be
    // cut after the drive's colon.
    const std::vector<Case> cases = {
        {'1', "mixed.txt", "C:\\Mixed.Txt", "[MIXED.TXT] "},
        {'2', "mixed.txt", "C:MIXED.TXT", "[mixed.txt] "},
    };
    for (const Case& c : cases) {
        start_machine();
        file(c.host_name, "x\r\n");
        state::program.settings.name_case = c.name_case;
        ASSERT_TRUE(view(c.dos_path, "", "Esc"));
        // The bracket opens on column 24, after a space, nine double-width characters and two
        // spaces from column 3. The screen is read after the viewer has returned, so its title
        // must still be there.
        EXPECT_EQ(cells(screen(), 1, 24, 36).substr(0, c.title.size()), c.title) << c.dos_path;
    }
}

TEST_F(ViewerScreen, OnePageExactlyFitsAndShowsItsLastLine) {
    start_machine();
    // 23 lines, the last without a line break: lines 0-22.
    std::string text = numbered_lines(22) + "L00023";
    const std::string path = file("page.txt", text);
    ASSERT_TRUE(view(path, "", "PgDn Down End snap Esc"));
    const auto& s = snaps().at(0);
    EXPECT_EQ(row(s, 2), "L00001");
    EXPECT_EQ(row(s, 24), "L00023");
    EXPECT_EQ(counter(s), "     1/   23 ");
}

TEST_F(ViewerScreen, AFileThatCannotBeOpenedDrawsNothing) {
    start_machine();
    const auto before = std::vector<std::uint8_t>(m().video_memory().begin(), m().video_memory().end());
    // With an empty script the first wait for a key would throw and make view() false, so true
    // also shows that the viewer never waited.
    ASSERT_TRUE(view("C:\\MISSING.TXT", "", ""));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), m().video_memory().begin()));
    EXPECT_EQ(m().far_heap().used(), 0u);
}

TEST_F(ViewerScreen, ARunEndingWhileTheViewerWaitsGivesItsMemoryBack) {
    start_machine();
    const std::string path = file("long.txt", numbered_lines(100));
    // The script runs out inside the viewer's wait, and the exception leaves through the viewer's
    // own calls; the memory must be released on that way out too.
    EXPECT_FALSE(view(path, "", "PgDn"));
    EXPECT_EQ(m().far_heap().used(), 0u);
}

TEST_F(ViewerScreen, HelpWindowClosesOnEscOrPassesItsKeyOn) {
    start_machine();
    const std::string path = file("long.txt", numbered_lines(100));
    ASSERT_TRUE(view(path, "", "F1 snap Esc snap F1 PgDn snap Esc"));
    ASSERT_EQ(snaps().size(), 3u);
    EXPECT_EQ(cells(snaps()[0], 5, 34, 47), "コマンドの説明");
    EXPECT_EQ(trimmed(cells(snaps()[0], 7, 9, 44)), "PgUp        : 前頁へジャンプします｡");
    EXPECT_EQ(trimmed(cells(snaps()[0], 19, 9, 74)), "Space       : 前回の検索文字列を前回検索した方向に再検索します。");
    // Line n is on row n + 1. Row 7 held help text in the first snap, so L00006 there shows that
    // the text under the window came back.
    EXPECT_EQ(row(snaps()[1], 7), "L00006") << "Esc only closes the window";
    EXPECT_EQ(counter(snaps()[1]), "     1/  101 ");
    EXPECT_EQ(row(snaps()[2], 2), "L00024") << "PgDn closes the window and pages down";
    EXPECT_EQ(counter(snaps()[2]), "    24/  101 ");
}

std::tm at(int year, int month, int day, int hour, int minute, int second) {
    // The fields not set below stay zero. std::tm counts years from 1900 and months from 0, so
    // March 1995 is stored as 95 and 2.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST_F(ViewerScreen, ClockRunsOnRowOneInHookModesTwoAndThree) {
    for (char mode : {'0', '1', '2', '3'}) {
        start_machine({.ems_pages = 0, .far_heap = 400 * 1024, .clock = at(1995, 3, 7, 9, 5, 2)});
        // This has to follow start_machine, which resets the console state.
        state::program.console.hook_mode = mode;
        const std::string path = file("five.txt", "one\r\n");
        // At the PC timer's 18.2 ticks a second, one tick leaves the clock at second 02, and
        // twenty, about 1.1 seconds, bring it to 03.
        ASSERT_TRUE(view(path, "", "wait:1 snap wait:19 snap Esc"));
        const bool clock = mode == '2' || mode == '3';
        const std::string shown = cells(snaps()[0], 1, 40, 59);
        if (clock) {
            EXPECT_EQ(shown, "1995-03-07  09:05:02") << mode;
            EXPECT_EQ(cells(snaps()[1], 1, 40, 59), "1995-03-07  09:05:03") << mode;
        } else {
            EXPECT_EQ(shown.find("1995"), std::string::npos) << mode;
        }
        // Four bytes are the space and one character of three bytes in UTF-8.
        EXPECT_EQ(cells(snaps()[0], 1, 3, 20).substr(0, 4), " 圧") << "the title stays beside the clock";
        EXPECT_NE(m().vectors().get(0x1B), (machine::FarPtr{machine::seg::program, 0x0010})) << "hooks removed";
    }
}

}  // namespace

namespace {

// These tests look at how bytes become lines and cells: wrapping, control codes, the dump and the
// mark at a line's end.
class ViewerText : public viewer_fixture::ViewerTest {};

TEST_F(ViewerText, DoubleByteCharactersControlsAndKatakanaOnScreen) {
    start_machine();
    // The string is one letter shorter than its name says, and so is the next: 78 + 2 columns fill
    // a row of 80 exactly, while 79 + 2 would need 81.
    const std::string a79 = std::string(78, 'a');
    const std::string a80 = std::string(79, 'b');
    const std::string text = a79 + sjis("漢") + "\r\n" + a80 + sjis("字") + "c\r\n" + sjis("ｱｲｳ") + "\x01\r\n\x1A";
    const std::string path = file("sjis.txt", text);
    ASSERT_TRUE(view(path, "", "snap Esc"));
    const auto& s = snaps().at(0);
    EXPECT_EQ(row(s, 2), a79 + "漢") << "a double-byte character on columns 79-80";
    EXPECT_EQ(s.at(79, 2).cells, 2);
    EXPECT_EQ(row(s, 3), "") << "the full line's break ends an empty one";
    EXPECT_EQ(row(s, 4), a80) << "one that would start on column 80 moves down whole";
    EXPECT_EQ(row(s, 5), "字c");
    EXPECT_EQ(row(s, 6), "ｱｲｳ^A");
    EXPECT_EQ(row(s, 7), "[EOF]");
    for (int c = 1; c <= 5; ++c) EXPECT_TRUE(s.at(c, 7).reverse) << c;
    EXPECT_FALSE(s.at(6, 7).reverse);
    // The six lines are the full row, the empty one, the 79 letters, the character moved down with
    // its c, the katakana and [EOF].
    EXPECT_EQ(counter(s), "     1/    6 ");
}

TEST_F(ViewerText, BinaryFileInDumpMode) {
    start_machine();
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    const std::string path = file("all.bin", bytes);
    ASSERT_TRUE(view(path, "", "Tab snap Tab snap Esc"));
    const auto& dump = snaps().at(0);
    // Sixteen bytes go on a row, so row r starts at offset (r - 2) * 16: row 4 at 20h, row 9 at
    // 70h, row 17 at F0h.
    EXPECT_EQ(row(dump, 2), "00000000  00 01 02 03 04 05 06 07-08 09 0A 0B 0C 0D 0E 0F  | ................ |");
    EXPECT_EQ(row(dump, 4), "00000020  20 21 22 23 24 25 26 27-28 29 2A 2B 2C 2D 2E 2F  |  !\"#$%&'()*+,-./ |");
    // 7Eh is drawn as it is (its glyph is the font's); 7Fh is a dot.
    const std::string row9 = row(dump, 9);
    EXPECT_EQ(row9.substr(0, 75), "00000070  70 71 72 73 74 75 76 77-78 79 7A 7B 7C 7D 7E 7F  | pqrstuvwxyz{|}");
    EXPECT_EQ(row9.substr(row9.size() - 3), ". |");
    EXPECT_EQ(row(dump, 17).substr(0, 57), "000000F0  F0 F1 F2 F3 F4 F5 F6 F7-F8 F9 FA FB FC FD FE FF");
    EXPECT_EQ(counter(dump), "     1/   16 ");
    // Back in text mode: control pairs, the whole file from the top.
    EXPECT_EQ(row(snaps().at(1), 2).substr(0, 12), "^@^A^B^C^D^E");
}

TEST_F(ViewerText, LineEndMarkByFontMode) {
    for (auto [eol, font, line] : std::vector<std::tuple<char, char, std::string>>{
             {'2', '1', "a\x19"}, {'2', '3', "a\x1F"}, {'2', '0', "a\x1F"}, {'1', '1', "a"}}) {
        start_machine();
        // start_machine keeps the settings, so both are set in every round; otherwise the values
        // of the case before would carry over.
        state::program.settings.eol_mark = eol;
        state::program.settings.font_mode = font;
        const std::string path = file("eol.txt", "a\r\nb");
        std::string first, last;
        ASSERT_TRUE(view(path, "", "snap Esc", [&] {
            // The texts are copied out here because the store is given back before view() returns.
            first = std::string(viewer::line_store().line_text(0));
            last = std::string(viewer::line_store().line_text(1));
        }));
        EXPECT_EQ(first, line) << eol << font;
        EXPECT_EQ(last, "b") << "the last line has no break";
    }
}

}  // namespace
