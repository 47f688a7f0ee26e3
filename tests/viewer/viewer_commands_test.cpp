// The viewer's commands: keys given while the file loads, paging and
// scrolling, the jump field, searches, the underline and reloads.
#include <cstring>
#include <string>
#include <vector>

#include "viewer_fixture.hpp"

namespace {

using viewer_fixture::ViewerTest;
using viewer_fixture::sjis;

class ViewerCommands : public ViewerTest {
protected:
    // Lines L00001 ... L<count>, the last without a line break.
    std::string hundred() { return file("hundred.txt", numbered_lines(99) + "L00100"); }
};

TEST_F(ViewerCommands, EndAndSearchPressedWhileLoadingRunWhenLoadingEnds) {
    start_machine({.ems_pages = 64, .far_heap = 400 * 1024, .clock = {}});
    const std::string path = file("big.txt", numbered_lines(32001));
    // PgUp comes while End waits and is ignored; H replaces the waiting End.
    ASSERT_TRUE(view(path, "End PgUp", "snap Esc"));
    const auto& s = snaps().at(0);
    EXPECT_EQ(row(s, 24), "L32000") << "the store holds 32,000 lines";
    EXPECT_EQ(row(s, 2), "L31978");
    EXPECT_EQ(counter(s), " 31978/32000 ");

    ASSERT_TRUE(view(path, "F", "\"L3199\" snap Enter snap Esc"));
    ASSERT_EQ(snaps().size(), 2u);
    EXPECT_EQ(cells(snaps()[0], 15, 31, 49), "文字列の前方 ↓ 検索") << "the prompt comes while loading";
    EXPECT_EQ(row(snaps()[0], 24), "L00023") << "over the first page";
    // The first hit, L31990, near the end: the last page, the hit on its row.
    const auto& found = snaps()[1];
    EXPECT_EQ(row(found, 24), "L32000");
    EXPECT_EQ(row(found, 14), "L31990");
    EXPECT_TRUE(row_reversed(found, 14));
    EXPECT_EQ(std::string(state::program.viewer.kept_search), "L3199") << "the search text is kept for the next call";

    // H replaces the waiting End and searches back from the top for the kept text.
    ASSERT_TRUE(view(path, "End H", "snap Esc"));
    EXPECT_EQ(cells(snaps()[0], 24, 1, 43), "指定された検索文字列は見つかりませんでした.");
    EXPECT_EQ(row(snaps()[0], 2), "L00001");
}

TEST_F(ViewerCommands, PageDownWaitsForLinesWhileLoading) {
    start_machine();
    const std::string long_file = file("long.txt", numbered_lines(100));
    ASSERT_TRUE(view(long_file, "PgDn", "snap Esc"));
    EXPECT_EQ(row(snaps()[0], 2), "L00024");
    EXPECT_EQ(counter(snaps()[0]), "    24/  101 ");

    // The file ends before 55 lines lie beyond the view: the key is dropped.
    const std::string short_file = file("short.txt", numbered_lines(40));
    ASSERT_TRUE(view(short_file, "PgDn", "snap PgDn snap Esc"));
    EXPECT_EQ(row(snaps()[0], 2), "L00001");
    EXPECT_EQ(row(snaps()[1], 2), "L00019") << "once loaded, the last page";
    EXPECT_EQ(row(snaps()[1], 24), "");
}

TEST_F(ViewerCommands, PagingAndScrollingKeys) {
    struct Case {
        const char* keys;
        int top;  // the line number on row 2
    };
    const std::vector<Case> cases = {
        {"PgDn", 24},        {"Right Right", 47},   {"Ctrl+C", 24},        {"PgDn PgDn PgDn PgDn", 78},
        {"End PgDn", 78},    {"End PgUp", 55},      {"PgDn PgUp", 1},      {"Right Left Left", 1},
        {"End Ctrl+R", 55},  {"End Home", 1},       {"End Ctrl+Z", 1},     {"Down", 2},
        {"Shift+Down", 3},   {"Ctrl+X Ctrl+X", 3},  {"End Up", 77},        {"End Shift+Up", 76},
        {"End Ctrl+E", 77},  {"Up", 1},             {"End Down", 78},      {"PgDn PgDn PgDn Down Down", 72},
        {"Down Shift+Up", 1},
    };
    for (const Case& c : cases) {
        start_machine();
        const std::string path = hundred();
        ASSERT_TRUE(view(path, "", std::string(c.keys) + " snap Esc")) << c.keys;
        const auto& s = snaps().at(0);
        EXPECT_EQ(row(s, 2), line_label(c.top)) << c.keys;
        EXPECT_EQ(row(s, 24), line_label(c.top + 22)) << c.keys;
        EXPECT_EQ(counter(s), " " + std::string(c.top < 10 ? "    " : "   ") + std::to_string(c.top) + "/  100 ") << c.keys;
    }
}

TEST_F(ViewerCommands, JumpFieldValues) {
    struct Case {
        const char* keys;
        int top;
    };
    // The underline on row 6 makes row 6 the current row.
    const std::vector<Case> cases = {
        {"J \"*\" Enter", 78},          {"End J Enter", 1},           {"J \"+5\" Enter", 6},
        {"J \"12\" Enter", 8},          {"J \"50\" Enter J \"-3\" Enter", 43},
        {"J \"  7x\" Enter", 3},        {"J \"99999\" Enter", 78},    {"J \"3\" Enter", 1},
        {"J \"90\" Enter", 78},         {"J \"0\" Enter Esc", 1},     {"J Up Down End Esc", 1},
    };
    for (const Case& c : cases) {
        start_machine();
        std::strcpy(state::program.settings.underline_setting, "05");
        const std::string path = hundred();
        ASSERT_TRUE(view(path, "", std::string(c.keys) + " snap Esc")) << c.keys;
        EXPECT_EQ(row(snaps().at(0), 2), line_label(c.top)) << c.keys;
        EXPECT_EQ(viewer_fixture::ViewerTest::underlined_rows(snaps().at(0)), std::vector<int>{6}) << c.keys;
    }

    // A text whose value is 0 asks again, with the field emptied.
    start_machine();
    const std::string path = hundred();
    ASSERT_TRUE(view(path, "", "J \"ab\" Enter snap \"0\" Enter snap \"7\" Enter snap Esc"));
    ASSERT_EQ(snaps().size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cells(snaps()[i], 19, 5, 18), "指定行ジャンプ") << i;
        EXPECT_EQ(trimmed(cells(snaps()[i], 21, 11, 15)), "") << i;
    }
    EXPECT_EQ(row(snaps()[2], 2), "L00003");
    EXPECT_EQ(row(snaps()[2], 19), "L00020") << "the window is gone";
}

TEST_F(ViewerCommands, SearchStepsOnFromItsHitAndDoesNotWrap) {
    start_machine();
    const std::string path = hundred();
    // L0005 is in L00050 ... L00059 only.
    ASSERT_TRUE(view(path, "",
                     "F \"L0005\" Enter snap L snap Space snap H snap "
                     "J \"59\" Enter L snap L snap Home snap "
                     "B Enter snap Esc Esc"));
    ASSERT_EQ(snaps().size(), 8u);
    const int hits[] = {50, 51, 52, 51};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(row(snaps()[i], 13), line_label(hits[i])) << i;
        EXPECT_TRUE(row_reversed(snaps()[i], 13)) << i;
        EXPECT_FALSE(row_reversed(snaps()[i], 12)) << i;
        EXPECT_EQ(counter(snaps()[i]), "    " + std::to_string(hits[i] - 11) + "/  100 ") << i;
    }
    // After the jump the search starts at the view, on L00059 itself.
    EXPECT_EQ(row(snaps()[4], 2), "L00048");
    EXPECT_EQ(row(snaps()[4], 13), "L00059");
    EXPECT_TRUE(row_reversed(snaps()[4], 13));
    // Nothing after it, and no wrapping round: the message, and the view stays.
    EXPECT_EQ(cells(snaps()[5], 24, 1, 43), "指定された検索文字列は見つかりませんでした.");
    EXPECT_EQ(row(snaps()[5], 2), "L00048");
    // The key that took the message away is carried out.
    EXPECT_EQ(row(snaps()[6], 2), "L00001");
    EXPECT_EQ(row(snaps()[6], 24), "L00023");
    // B from the top finds nothing before it.
    EXPECT_EQ(cells(snaps()[7], 24, 1, 43), "指定された検索文字列は見つかりませんでした.");
}

TEST_F(ViewerCommands, SearchOnOnePageMarksTheHitAndMatchesWholeCharacters) {
    start_machine();
    // 「ア」 is 83 41: "A" (41h) inside it is no match; "A" after it is.
    const std::string path = file("page.txt", sjis("xア\r\nyアA\r\nzz\r\nzz\r\n"));
    ASSERT_TRUE(view(path, "", "F \"A\" Enter snap F BS \"zz\" Enter snap F Esc L snap Esc"));
    ASSERT_EQ(snaps().size(), 3u);
    EXPECT_TRUE(row_reversed(snaps()[0], 3));
    EXPECT_FALSE(row_reversed(snaps()[0], 2));
    EXPECT_EQ(counter(snaps()[0]), "     1/    5 ");
    EXPECT_TRUE(row_reversed(snaps()[1], 4));
    // Esc at the prompt leaves the last search text: L looks for "zz" after the hit.
    EXPECT_TRUE(row_reversed(snaps()[2], 5));
    EXPECT_FALSE(row_reversed(snaps()[2], 4));
}

TEST_F(ViewerCommands, UnderlineMovesWithCtrlUpAndDownAndSurvivesScrolling) {
    start_machine();
    const std::string path = hundred();
    ASSERT_TRUE(view(path, "",
                     "Ctrl+Down snap Ctrl+Down snap Ctrl+Up Ctrl+Up snap Ctrl+Up snap Ctrl+Down snap "
                     "Ctrl+Down Ctrl+Down Down snap Esc"));
    ASSERT_EQ(snaps().size(), 6u);
    const std::vector<std::vector<int>> rows = {{2}, {3}, {}, {23}, {}, {3}};
    const char* current[] = {"    1", "    2", "    1", "   22", "    1", "    3"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(viewer_fixture::ViewerTest::underlined_rows(snaps()[i]), rows[i]) << i;
        EXPECT_EQ(cells(snaps()[i], 1, 67, 71), current[i]) << i;
    }
    // After one line down the underline is on the line now on row 3, and the
    // old underlined line, moved to row 2, was redrawn without it.
    EXPECT_EQ(row(snaps()[5], 3), "L00003");

    // On one page the keys are taken and nothing is drawn.
    start_machine();
    const std::string page = file("five.txt", "a\r\nb\r\n");
    ASSERT_TRUE(view(page, "", "Ctrl+Down snap Esc"));
    EXPECT_TRUE(viewer_fixture::ViewerTest::underlined_rows(snaps()[0]).empty());
}

TEST_F(ViewerCommands, UnderlineSettingGivesTheStartRow) {
    for (auto [setting, rows] : std::vector<std::pair<const char*, std::vector<int>>>{
             {"00", {}}, {"1", {2}}, {"05", {6}}, {"22", {23}}, {"23", {}}}) {
        start_machine();
        std::strcpy(state::program.settings.underline_setting, setting);
        const std::string path = hundred();
        ASSERT_TRUE(view(path, "", "snap Esc"));
        EXPECT_EQ(viewer_fixture::ViewerTest::underlined_rows(snaps()[0]), rows) << setting;
    }
}

TEST_F(ViewerCommands, TabWidthKeysAndTabReloadFromTheTop) {
    start_machine();
    std::strcpy(state::program.settings.underline_setting, "03");
    std::string text;
    for (int i = 0; i < 60; ++i) text += "a\tb\r\n";
    const std::string path = file("tabs.txt", text);
    ASSERT_TRUE(view(path, "", "snap End Ctrl+Down 4 snap 4 snap 8 snap Tab snap Tab snap Esc"));
    ASSERT_EQ(snaps().size(), 6u);
    EXPECT_EQ(row(snaps()[0], 2), "a       b");
    EXPECT_EQ(cells(snaps()[0], 1, 64, 65), " 8");
    // The reload starts at the top with the underline on its configured row.
    EXPECT_EQ(row(snaps()[1], 2), "a   b");
    EXPECT_EQ(cells(snaps()[1], 1, 64, 65), " 4");
    EXPECT_EQ(counter(snaps()[1]), "     3/   61 ") << "line 3 is on the underlined row";
    EXPECT_EQ(viewer_fixture::ViewerTest::underlined_rows(snaps()[1]), std::vector<int>{4});
    EXPECT_EQ(snaps()[2].to_text(), snaps()[1].to_text()) << "4 again does nothing";
    EXPECT_EQ(row(snaps()[3], 2), "a       b");
    EXPECT_EQ(row(snaps()[4], 2), "00000000  61 09 62 0D 0A 61 09 62-0D 0A 61 09 62 0D 0A 61  | a.b..a.b..a.b..a |");
    EXPECT_EQ(counter(snaps()[4]), "     1/   19 ") << "19 dump lines fit on one page";
    EXPECT_EQ(row(snaps()[5], 2), "a       b");

    // A switch while loading starts the loading again.
    start_machine();
    const std::string big = file("big.txt", numbered_lines(3000, "L%d\t."));
    ASSERT_TRUE(view(big, "PgDn 4", "snap Esc"));
    EXPECT_EQ(row(snaps()[0], 2), "L1  .");
    EXPECT_EQ(counter(snaps()[0]), "     3/ 3001 ");
}

}  // namespace
