/*
 * Tests the critical error box mostly by calling its handler directly with an error code and a
 * device word, and once through interrupt 24h as DOS would. A scripted user supplies the keys and
 * keeps a copy of the screen at each wait, which is the only moment the box can be seen, since it
 * is gone when the handler returns. The answers are checked together with the state the handler
 * leaves: the covered screen and the keyboard hooks come back after retry or ignore, while abort
 * hands the console back for good.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/critical_error.hpp"
#include "console/interrupt_hooks.hpp"
#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/dos/residents.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"
#include "machine/pc/video.hpp"
#include "state/program_state.hpp"

using namespace machine;
using namespace console;

namespace {

// The person at the keyboard: each time the program waits, the screen is
// read as they see it and the next key is pressed.
class Person : public FrontEnd {
public:
    std::deque<KeyStroke> keys;
    std::vector<ScreenText> seen;
    void wait_for_input(Machine& m, bool) override {
        // An unexpected further wait ends the test with an exception instead of hanging it.
        if (keys.empty()) throw ScriptExhausted{};
        // Recorded before the key is pushed, so entry n shows the effect of the keys before it and
        // not of its own.
        seen.push_back(decode_screen(m));
        m.keyboard().push(keys.front());
        keys.pop_front();
    }
};

constexpr KeyStroke key_r{'r', 0x13, 0}, key_a{'a', 0x1E, 0}, key_x{'x', 0x2D, 0}, key_d{'d', 0x20, 0};
constexpr KeyStroke esc{0x1B, 0x01, 0}, enter{'\r', 0x1C, 0}, right{0, 0x4D, 0}, left{0, 0x4B, 0};
// Ctrl+D and plain D share scan code 20h and differ in character and shift state, which lets a
// test tell moving from an ordinary letter.
constexpr KeyStroke ctrl_d{0x04, 0x20, shift_bits::ctrl}, ctrl_s{0x13, 0x1F, shift_bits::ctrl};

class CriticalError : public ::testing::Test {
protected:
    // The scope comes first because the console calls in the body name no machine and work on the
    // current one.
    CriticalError() : scope(m) {
        m.set_front_end(&person);
        enter_graphics_mode();
        // Something on the screen for the box to cover.
        for (int row = 8; row <= 19; ++row) put_text(15, row, "0123456789ABCDEFGHIJ0123456789abcdefghij0123456789", ATTR_NORMAL);
        // The program state is global and outlives each test, so the console fields are set to
        // known values here.
        state::program.console.hook_mode = '0';
        state::program.console.input_method_kind = InputMethodKind::none;
        state::program.console.ime_row_saved = '0';
    }
    ~CriticalError() override {
        // A test that stops at a failed assertion may leave the hooks in; they have to go while
        // the machine still exists.
        if (hooks_installed()) remove_hooks();
    }

    // Returns a copy, because a view of the video memory would change along with it and a
    // comparison of before and after would always succeed.
    std::vector<std::uint8_t> page() {
        auto v = m.video_memory();
        return {v.begin(), v.end()};
    }

    Machine m;
    // Declared after the machine so that it is destroyed first.
    MachineScope scope;
    Person person;
};

// Both columns are included: 21 to 59 is 39 cells.
std::string cells_text(const ScreenText& s, int row, int first, int last) {
    std::string out;
    for (int c = first; c <= last; ++c) out += std::string(s.at(c, row).text);
    return out;
}

}  // namespace

// The drive is the low byte of the second argument, with 0 for A:. Codes 7 and 12 share one
// message, and 13 has none but still gets a box with its title and buttons.
TEST_F(CriticalError, BoxNamesTheDriveAndTheError) {
    struct Case {
        int code;
        int drive;
        const char* title;    // from column 36 of row 11
        const char* message;  // trimmed, row 13; empty: no message line
    };
    const Case cases[] = {
        {2, 1, " エラー  < B: > ", "装置の準備ができていません."},
        {0, 0, " エラー  < A: > ", "書込み禁止になっています."},
        {7, 2, " エラー  < C: > ", "ディスクが扱えません."},
        {12, 2, " エラー  < C: > ", "ディスクが扱えません."},
        {11, 3, " エラー  < D: > ", "読み込みができません."},
        {13, 2, " エラー  < C: > ", ""},
    };
    for (const Case& c : cases) {
        person.seen.clear();
        person.keys = {key_r};
        critical_error_handler(c.code, static_cast<std::uint16_t>(0x1A00 | c.drive));
        ASSERT_FALSE(person.seen.empty());
        const ScreenText& s = person.seen.front();
        const std::string title_row = s.line(11);
        EXPECT_NE(title_row.find(c.title), std::string::npos) << c.code << ": " << title_row;
        EXPECT_TRUE(s.at(36, 11).reverse) << "the title is drawn reversed";
        // Columns 21 to 59 are the inside of the box, without the frame at 20 and 60.
        const std::string message_row = cells_text(s, 13, 21, 59);
        if (*c.message) {
            EXPECT_NE(message_row.find(c.message), std::string::npos) << c.code << ": " << message_row;
        } else {
            EXPECT_EQ(message_row, std::string(39, ' ')) << "code " << c.code << " has no message line";
        }
        // The buttons, R highlighted.
        EXPECT_NE(s.line(15).find("R:再試行"), std::string::npos);
        EXPECT_NE(s.line(15).find("A:中止"), std::string::npos);
        // R's label is tested at column 31 and A's at 44. R is highlighted when the box opens, so
        // Enter alone means retry.
        EXPECT_TRUE(s.at(31, 15).reverse);
        EXPECT_FALSE(s.at(44, 15).reverse);
        // Nothing of the box outside columns 20-60, rows 10-17.
        EXPECT_EQ(s.line(9).substr(14, 50), "0123456789ABCDEFGHIJ0123456789abcdefghij0123456789");
        // Column 15 is index 14 of the line. Cutting by bytes works because these rows hold
        // nothing but ASCII.
        EXPECT_EQ(s.line(18).substr(14, 50), "0123456789ABCDEFGHIJ0123456789abcdefghij0123456789");
        EXPECT_EQ(cells_text(s, 12, 15, 19), "01234");
        // The pattern starts at column 15, so column 61 is its index 46, the digit 6.
        EXPECT_EQ(cells_text(s, 12, 61, 64), "6789");
    }
}

TEST_F(CriticalError, MessageTextsAreTheSystemsOwn) {
    EXPECT_EQ(critical_messages[2], "\x91\x95\x92u\x82\xCC\x8F\x80\x94\xF5\x82\xAA\x82\xC5\x82\xAB\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1.");
    EXPECT_EQ(critical_messages[12], critical_messages[7]);
    // A dollar sign ends a string for the DOS print function; the texts are kept without it.
    for (const auto& text : critical_messages) EXPECT_EQ(text.find('$'), std::string_view::npos);
}

// With two buttons the highlight wraps, so Left and Right each reach A in one step and R in two.
// Letters answer at once wherever the highlight is, as "A after moving" shows.
TEST_F(CriticalError, KeysChooseTheAnswerAndTheScreenComesBack) {
    struct Case {
        const char* what;
        std::vector<KeyStroke> keys;
        int answer;
    };
    const Case cases[] = {
        {"R", {key_r}, critical_retry},
        {"A", {key_a}, critical_ignore},
        {"Esc", {esc}, critical_ignore},
        {"Enter on R", {enter}, critical_retry},
        {"Right, Enter", {right, enter}, critical_ignore},
        {"Right twice, Enter", {right, right, enter}, critical_retry},
        {"Left, Enter", {left, enter}, critical_ignore},
        {"Left twice, Enter", {left, left, enter}, critical_retry},
        {"Ctrl+D, Enter", {ctrl_d, enter}, critical_ignore},
        {"Ctrl+S, Enter", {ctrl_s, enter}, critical_ignore},
        {"D without Ctrl, Enter", {key_d, enter}, critical_retry},
        {"A after moving", {right, right, key_a}, critical_ignore},
    };
    for (const Case& c : cases) {
        state::program.console.hook_mode = '1';
        install_hooks();
        // Taken after the hooks are in and before the box is drawn, so the box is the only thing
        // that could make the pages differ.
        const auto before = page();
        person.keys.assign(c.keys.begin(), c.keys.end());
        EXPECT_EQ(critical_error_handler(2, 0x0001), c.answer) << c.what;
        // No key is left over, so the box was answered by the last key of the case and not by an
        // earlier one.
        EXPECT_TRUE(person.keys.empty()) << c.what;
        EXPECT_TRUE(page() == before) << c.what << ": the box is gone";
        // The hooks must be in place again for the program that carries on after the answer.
        EXPECT_TRUE(hooks_installed()) << c.what;
        remove_hooks();
    }
}

// Four keys give four screens: R at the start, A after Right, R after Left, and A again after the
// second Left wraps round. Enter is then answered on A, and exactly one button is reversed each
// time.
TEST_F(CriticalError, MovingRewritesTheHighlight) {
    person.keys = {right, left, left, enter};
    critical_error_handler(2, 0);
    ASSERT_EQ(person.seen.size(), 4u);
    const bool r_reverse[] = {true, false, true, false};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(person.seen[i].at(31, 15).reverse, r_reverse[i]) << i;
        EXPECT_EQ(person.seen[i].at(44, 15).reverse, !r_reverse[i]) << i;
        EXPECT_NE(person.seen[i].line(15).find("A:中止"), std::string::npos) << i;
    }
}

// Builds its own machine because the resident ATOK input method has to be configured before the
// machine exists.
TEST(CriticalErrorEnd, XHandsTheConsoleBackAndAnswersAbort) {
    MachineConfig cfg;
    cfg.residents.atok = true;
    Machine m(cfg);
    MachineScope scope(m);
    Person person;
    m.set_front_end(&person);
    enter_graphics_mode();
    hide_cursor();
    put_text(1, 1, "HELLO", ATTR_NORMAL);
    detect_input_method();
    // Switched off beforehand so that the check for it being on again shows the handler restoring
    // it.
    input_method_off();
    state::program.console.hook_mode = '3';
    install_hooks();
    // Remembers the keyboard vector while hooked; afterwards it must differ, which shows that the
    // interrupt itself was released and not only the flag cleared.
    const FarPtr our_16h = m.vectors().get(0x16);

    person.keys = {key_x};
    EXPECT_EQ(critical_error_handler(2, 0x0002), critical_abort);
    EXPECT_FALSE(hooks_installed());
    EXPECT_NE(m.vectors().get(0x16), our_16h);
    EXPECT_TRUE(m.residents().input_method_on(InputMethod::atok));
    EXPECT_TRUE(m.video().cursor_visible());
    const ScreenText s = decode_screen(m);
    // Unlike retry and ignore, abort does not bring the covered text back: HELLO is gone and all
    // 25 rows are blank.
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.line(row), std::string(80, ' ')) << row;
}

TEST(CriticalErrorEnd, DosReachesTheHandlerThroughInt24) {
    Machine m;
    MachineScope scope(m);
    Person person;
    m.set_front_end(&person);
    enter_graphics_mode();
    install_critical_error_handler();
    struct Case {
        KeyStroke key;
        std::uint8_t answer;
    };
    for (const Case c : {Case{key_r, 1}, Case{key_a, 0}}) {
        person.keys = {c.key};
        Regs r;
        // The registers are laid out as DOS does for interrupt 24h: AL is the drive, 1 for B:, and
        // the low byte of DI is the error code. The answer comes back in AL, 1 for retry and 0 for
        // ignore.
        r.ax = 0x1A01;
        r.di = 0x0002;
        m.int86(0x24, r);
        EXPECT_EQ(r.al(), c.answer);
        ASSERT_FALSE(person.seen.empty());
        // The recorded screens pile up over both rounds, so the latest one is looked at.
        EXPECT_NE(person.seen.back().line(11).find("< B: >"), std::string::npos);
    }
}
