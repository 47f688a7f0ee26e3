/*
 * Plays key scripts into the yes/no box, the error box and the help window over a drawn list of 30
 * members, and checks the result handed back, the look of the open box and the screen left behind.
 * A "snap" word keeps the screen while the box waits, since the call returns only after the box
 * has closed. Video memory copied before the call must match it afterwards, down to the pixel. The
 * wait box reads no key here and stays on the screen. Each case builds its ListMachine first,
 * because its constructor resets the program state that the list is then written into.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/keyboard_input.hpp"
#include "list_fixture.hpp"
#include "listview/dialogs.hpp"
#include "listview/help_window.hpp"
#include "listview/list_screen.hpp"
#include "machine/display/sjis.hpp"
#include "state/program_state.hpp"

namespace {

using list_fixture::cells;
using list_fixture::fill_catalogue;
using list_fixture::ListMachine;
using list_fixture::ScriptFrontEnd;

// Dereferenced without a check, so the text passed in must have a CP932 form.
std::string sjis(std::string_view utf8) { return *machine::utf8_to_cp932(utf8); }

// A list screen to put the boxes over.
void draw_list() {
    fill_catalogue(30);
    listview::draw_main_screen();
    listview::draw_key_bar();
    // Sets the page, the cursor cell and the bar width but draws nothing, so it has to run before
    // the page and the bar, which use those values.
    listview::place_cursor(30);
    listview::draw_list_page(30);
    listview::invert_cursor_bar(state::program.view.cursor_col, state::program.view.cursor_row, state::program.view.bar_width);
}

TEST(Dialogs, AskYesNoAnswersByKey) {
    // The box opens on Yes and each arrow flips the choice whichever way it points: Left from Yes
    // gives No, and Right twice is back at Yes. Ctrl+S and Ctrl+D flip it as well. Esc, N and Y
    // answer at once whatever button is selected, so "Right y" is still yes.
    const struct {
        const char* keys;
        int answer;
    } cases[] = {
        {"Enter", listview::answer_yes},
        {"Esc", listview::answer_no},
        {"Right Enter", listview::answer_no},
        {"Right Right Enter", listview::answer_yes},
        {"Left Enter", listview::answer_no},
        {"Left Right Enter", listview::answer_yes},
        {"Ctrl+D Enter", listview::answer_no},
        {"Ctrl+S Enter", listview::answer_no},
        {"d s Enter", listview::answer_yes},      // without Ctrl they do nothing
        {"Right d s Enter", listview::answer_no},
        {"Right Esc", listview::answer_no},
        {"Esc Enter", listview::answer_no},       // Esc answers at once
        {"n", listview::answer_no},
        {"N", listview::answer_no},
        {"Ctrl+N", listview::answer_no},
        {"y", listview::answer_yes},
        {"Right y", listview::answer_yes},
        {"Ctrl+Y", listview::answer_yes},
        {"a Space Tab Up Down Enter", listview::answer_yes},
    };
    for (const auto& c : cases) {
        ListMachine lm;
        draw_list();
        ScriptFrontEnd keys(c.keys);
        lm.use(keys);
        const auto before = lm.vram();
        const std::string message = sjis("ファイルを削除しますか?");
        const std::string title = sjis("削除");
        EXPECT_EQ(listview::ask_yes_no(message.c_str(), title.c_str()), c.answer) << c.keys;
        EXPECT_TRUE(lm.vram() == before) << c.keys << ": the screen under the box comes back";
        // Both directions are tested: "Esc Enter" must leave Enter unread, while the other scripts
        // must be used up. A box that wanted one key more would run the script dry and end in
        // ScriptExhausted.
        EXPECT_EQ(c.keys == std::string("Esc Enter"), !keys.finished()) << c.keys << ": the key that answers is the last one read";
    }
}

TEST(Dialogs, AskYesNoShowsTheSelectedButtonInReverse) {
    ListMachine lm;
    draw_list();
    // Gives three screens: 0 as the box opens, 1 after Right, 2 after Left.
    ScriptFrontEnd keys("snap Right snap Left snap Enter");
    lm.use(keys);
    const std::string message = sjis("      ZARVO を終了しますか?     ");
    const std::string title = sjis("         ＺＡＲＶＯの終了        ");
    listview::ask_yes_no(message.c_str(), title.c_str());
    ASSERT_EQ(keys.screens.size(), 3u);

    const auto& first = keys.screens[0];
    EXPECT_EQ(cells(first, 10, 23, 55), "         ＺＡＲＶＯの終了        ");
    EXPECT_TRUE(first.at(32, 10).reverse);
    EXPECT_EQ(cells(first, 12, 24, 55), "      ZARVO を終了しますか?     ");
    EXPECT_FALSE(first.at(30, 12).reverse);
    EXPECT_EQ(cells(first, 14, 31, 36), "Y:はい");
    EXPECT_EQ(cells(first, 14, 42, 49), "N:いいえ");
    const struct {
        std::size_t snap;
        bool yes_reverse;
    } states[] = {{0, true}, {1, false}, {2, true}};
    for (const auto& st : states) {
        const auto& s = keys.screens[st.snap];
        // The loops take the buttons' exact widths: "Y:はい" is 2 + 4 cells, 31 to 36, and "N:いいえ"
        // is 2 + 6 cells, 42 to 49.
        for (int col = 31; col <= 36; ++col) EXPECT_EQ(s.at(col, 14).reverse, st.yes_reverse) << st.snap << " Yes " << col;
        for (int col = 42; col <= 49; ++col) EXPECT_EQ(s.at(col, 14).reverse, !st.yes_reverse) << st.snap << " No " << col;
        EXPECT_EQ(cells(s, 14, 31, 36), "Y:はい") << st.snap;
        EXPECT_EQ(cells(s, 14, 42, 49), "N:いいえ") << st.snap;
        EXPECT_FALSE(s.at(37, 14).reverse) << "between the buttons";
    }
}

TEST(Dialogs, ErrorBoxShowsItsMessageAndWaitsForAKey) {
    // The position in this table is the number given to show_error, so the order matters.
    const char* messages[] = {
        "　　ＬＺＨファイルではありません.　　",
        "　  ＡＲＣファイルではありません.　　",
        "　　ＺＩＰファイルではありません.　　",
        "指定したドライブは接続されていません.",
        "  ﾃﾞｨﾚｸﾄﾘ･ﾂﾘｰの検索が中断されました. ",
        "      ファイルが見つかりません.      ",
    };
    for (int number = 0; number < 6; ++number) {
        ListMachine lm;
        draw_list();
        ScriptFrontEnd keys("snap x");
        lm.use(keys);
        const auto before = lm.vram();
        listview::show_error(number);
        ASSERT_EQ(keys.screens.size(), 1u);
        EXPECT_TRUE(keys.finished()) << "one key closes it";
        const auto& s = keys.screens[0];
        // The reader takes a full-width blank for two blanks.
        std::string expected = messages[number];
        for (std::size_t at; (at = expected.find("　")) != std::string::npos;) expected.replace(at, 3, "  ");
        // A CP932 byte takes one cell: two for a full-width character, one for half-width kana.
        // The first message has 37 bytes, so it fills columns 23 to 59 and column 60 must be
        // blank.
        const int cells_wide = static_cast<int>(sjis(messages[number]).size());
        EXPECT_EQ(cells(s, 13, 23, 23 + cells_wide - 1), expected) << number;
        EXPECT_EQ(s.at(23 + cells_wide, 13).text, " ") << number;
        EXPECT_FALSE(s.at(23, 13).reverse);
        EXPECT_EQ(cells(s, 11, 38, 43), "エラー");
        EXPECT_TRUE(s.at(38, 11).reverse);
        EXPECT_EQ(cells(s, 15, 28, 54), "どれかキーを押して下さい...");
        EXPECT_TRUE(lm.vram() == before) << number << ": the screen under the box comes back";
    }
}

TEST(Dialogs, WaitBoxStaysUntilOverwritten) {
    ListMachine lm;
    draw_list();
    // No key script is attached: the call draws the box and returns.
    listview::show_wait();
    const auto s = lm.screen();
    EXPECT_EQ(cells(s, 12, 28, 53), "┌───────────┐");
    EXPECT_EQ(cells(s, 13, 28, 53), "│しばらくお待ち下さい..│");
    EXPECT_EQ(cells(s, 14, 28, 53), "└───────────┘");
    for (int row = 12; row <= 14; ++row) EXPECT_TRUE(s.at(30, row).reverse) << row;
    // Row 13 is the tenth list row, hence entry 9, in a column group that ends left of the box.
    EXPECT_EQ(cells(s, 13, 4, 15), "F009    .TXT") << "nothing around it is touched";
}

TEST(Dialogs, HelpWindowHandsTheClosingKeyOn) {
    const char* lines[] = {
        "F1 ,H     : ﾍﾙﾌﾟ画面の表示",        "F3 ,R ,X  : 圧縮ﾌｧｲﾙの実行",   "F6 ,V     : 圧縮ﾌｧｲﾙの表示",
        "F7 ,E     : 圧縮ﾌｧｲﾙの編集",        "F8 ,D     : 圧縮ﾌｧｲﾙの削除",   "F9        : 自己解凍ﾌｧｲﾙの作成",
        "F10,U     : 圧縮ﾌｧｲﾙの解凍",        "Esc       : ZARVOの終了",       "Q         : ZARVOの強制終了",
        "Back      : 親ﾌｧｲﾙに戻る",          "Tab,Space : ｶﾚﾝﾄ･ﾌｧｲﾙの選択",  "Home      : 全ﾌｧｲﾙの選択/解除",
        "< , >     : ｶﾚﾝﾄ頁の先頭/最後に移動", "Ctrl+Home : 反転選択",          "S         : ﾌｧｲﾙ名のｿｰﾄ",
    };
    // The key that closes the window is reported to the caller with its scan code and shift state.
    // Esc is the exception: it comes back with character and scan code both 0, so it only closes
    // the window.
    const struct {
        const char* keys;
        std::uint8_t scan;
        std::uint8_t shift;
    } cases[] = {
        {"snap Down", 0x50, 0},
        {"snap q", 0x10, 0},
        {"snap Esc", 0, 0},
        {"snap Ctrl+Home", 0x77, console::shift::ctrl},
        {"snap Shift+Enter", 0x1C, console::shift::left_shift},
        {"snap Shift wait:3 F1", 0x3B, 0},   // a Shift held alone does not close it
    };
    for (const auto& c : cases) {
        ListMachine lm;
        draw_list();
        ScriptFrontEnd keys(c.keys);
        lm.use(keys);
        const auto before = lm.vram();
        // Started at 0xFF, which no case expects, so that an output show_help fails to write is
        // noticed.
        std::uint8_t character = 0xFF, scan = 0xFF, shift = 0xFF;
        listview::show_help(character, scan, shift);
        EXPECT_EQ(scan, c.scan) << c.keys;
        // Only the low four bits, the held Shift, Ctrl and Alt keys, are compared.
        EXPECT_EQ(shift & 0x0F, c.shift) << c.keys;
        if (c.scan == 0) {
            EXPECT_EQ(character, 0) << c.keys;
        }
        EXPECT_TRUE(keys.finished()) << c.keys;
        EXPECT_TRUE(lm.vram() == before) << c.keys << ": the screen comes back";

        ASSERT_EQ(keys.screens.size(), 1u);
        const auto& s = keys.screens[0];
        EXPECT_EQ(cells(s, 5, 34, 47), "コマンドの説明");
        EXPECT_TRUE(s.at(34, 5).reverse);
        for (int i = 0; i < 15; ++i) {
            const std::string expected = lines[i];
            const std::string seen = cells(s, 7 + i, 24, 59);
            // The help lines differ in length and the window pads them, so only the leading bytes
            // are compared.
            EXPECT_EQ(seen.substr(0, expected.size()), expected) << "row " << 7 + i;
            EXPECT_FALSE(s.at(24, 7 + i).reverse);
        }
    }
}

}  // namespace
