/*
 * Drives console::edit_line with scripted keystrokes on an emulated machine and checks the text
 * buffer, the decoded screen, the cursor and the result code. Most cases go through the fixture's
 * edit helper, which queues the keys, runs the editor until it returns or the keys run out, and
 * then reads the screen back. Running out of keys raises an exception, and that is how a field is
 * observed while still open. The console code works on the global state::program, so the tests put
 * back the parts they depend on.
 */
#include "console/text_field.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "frontends/key_script.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/display/sjis.hpp"
#include "machine/dos/residents.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"
#include "machine/pc/video.hpp"
#include "state/program_state.hpp"

namespace {

using machine::KeyStroke;

// The result is dereferenced unchecked, so the text must be convertible. A kana such as あ shrinks
// from three UTF-8 bytes to two here, which is why field widths and cursor positions in the tests
// count converted bytes.
std::string sjis(const std::string& utf8) { return *machine::utf8_to_cp932(utf8); }

// The keystrokes a key script types.
std::vector<KeyStroke> keys(const std::string& script) {
    // The parsed script is nested as words, characters and strokes, and one character may need
    // several strokes. Flattening keeps the typing order.
    std::vector<KeyStroke> out;
    for (const auto& word : frontends::parse_key_script(script))
        for (const auto& character : word.characters)
            for (const KeyStroke& k : character) out.push_back(k);
    return out;
}

// A keypad key with NumLock on: its digit (or point) with the cursor key's scan code.
KeyStroke keypad(char character, std::uint8_t scan) { return {static_cast<std::uint8_t>(character), scan, 0}; }

// What one run of the editor left behind. Either returned or open_text is filled, depending on
// whether the field closed; the screen members are filled in both cases.
struct FieldView {
    int result = -1;        // -1: the keys ran out with the field still open
    std::string returned;   // the buffer up to its terminator, once closed
    std::string open_text;  // the buffer's first width bytes while open
    std::string cells;      // the field's cells as the screen shows them (UTF-8)
    int cursor = -1;        // field cell holding the cursor, -1 for none
    int cursor_cells = 0;
    bool insert_cursor = false;  // the cursor form (scan lines 11-15) rather than reverse
};

class TextFieldTest : public ::testing::Test {
protected:
    static constexpr int column = 10;
    static constexpr int row = 12;

    // scope_ is set up before the body runs, so the console calls, which take no machine argument,
    // already have m_ to work on. The settings and input method kind are global and would
    // otherwise carry over from an earlier test.
    TextFieldTest() : scope_(m_) {
        state::program.settings = state::Settings{};
        state::program.console.input_method_kind = console::InputMethodKind::none;
        console::enter_graphics_mode();
    }
    ~TextFieldTest() override { state::program.settings = state::Settings{}; }

    // Initial is CP932 text and, with its terminator, must fit in width + 8 bytes. Start 0 puts
    // the cursor after the text, or on the first cell if the text fills the field; -1 always means
    // the first cell.
    FieldView edit(const std::string& initial, int width, int start, char style, const std::vector<KeyStroke>& strokes) {
        // One test calls this many times on the same machine, so left-over keys, text and frames
        // must go before the next run.
        m_.keyboard().flush();
        for (int r = 1; r <= 25; ++r) console::clear_cells(1, r, 80);
        for (const KeyStroke& k : strokes) m_.keyboard().push(k);
        // The '#' filler makes it visible if the editor fails to blank the rest of the field:
        // "abc" in a width of 10 must come back with seven spaces, not with filler.
        std::vector<char> buffer(static_cast<std::size_t>(width) + 8, '#');
        std::memcpy(buffer.data(), initial.c_str(), initial.size() + 1);
        FieldView view;
        try {
            // If the keys run out, the exception leaves before the assignment, so result keeps its
            // -1.
            view.result = console::edit_line(column, row, width, start, buffer, style);
            view.returned = buffer.data();
        } catch (const machine::ScriptExhausted&) {
            // An open field is padded with spaces to its full width, so the copy goes by count and
            // not by terminator.
            view.open_text.assign(buffer.data(), static_cast<std::size_t>(width));
        }
        const machine::ScreenText screen = machine::decode_screen(m_);
        for (int c = 0; c < width; ++c) {
            const machine::ScreenCell& cell = screen.at(column + c, row);
            // A pair gives its text once, at its first column, and the column with a count of 0
            // adds nothing. For "aあb" the counts are 1, 2, 0, 1.
            if (cell.cells != 0) view.cells += std::string(cell.text);
            // Only the first marked column counts, so a cursor covering both halves of a pair is
            // reported at the pair's first cell.
            if (view.cursor < 0 && (cell.cursor || cell.reverse)) {
                view.cursor = c;
                view.cursor_cells = cell.cells;
                view.insert_cursor = cell.cursor;
            }
        }
        return view;
    }

    // m_ must be declared before scope_, which is built from it and, being destroyed first, never
    // outlives it.
    machine::Machine m_;
    machine::MachineScope scope_;
};

// Each case is typed twice: once left open (buffer, cells and cursor as the
// user sees them) and once closed with Enter (the text handed back).
TEST_F(TextFieldTest, EditingKeysChangeBufferCursorAndScreen) {
    // Styles '1' and '3' start in insert mode, '2' in overwrite mode. Widths and cursor cells
    // count bytes, so "abcあ" fills a width of 5. Inserting "x" in front of it pushes out the
    // pair's second byte; the first byte left on the last cell is blanked as well, giving "xabc ".
    const struct {
        const char* name;
        const char* initial;  // UTF-8
        int width;
        int start;
        char style;
        const char* script;
        const char* open_text;  // UTF-8, all width bytes while open
        int cursor;
        int cursor_cells;
        const char* returned;  // UTF-8, after Enter
    } cases[] = {
        {"typing appends", "", 10, 0, '1', "\"abc\"", "abc       ", 3, 1, "abc"},
        {"start -1 puts the cursor on the first cell", "abc", 10, -1, '1', "\"x\"", "xabc      ", 1, 1, "xabc"},
        {"a full text starts on the first cell", "abcde", 5, 0, '2', "\"x\"", "xbcde", 1, 1, "xbcde"},
        {"insert moves the rest right", "abc", 10, 0, '1', "Left Left \"x\"", "axbc      ", 2, 1, "axbc"},
        {"overwrite replaces", "abc", 10, 0, '2', "Left Left \"x\"", "axc       ", 2, 1, "axc"},
        {"Ins toggles insert off", "abc", 10, 0, '1', "Shift+Left Ins \"x\"", "xbc       ", 1, 1, "xbc"},
        {"Ctrl+V toggles overwrite off", "abc", 10, 0, '2', "Shift+Left Ctrl+V \"x\"", "xabc      ", 1, 1, "xabc"},
        {"Home clears the field", "abc", 10, 0, '1', "Home \"x\"", "x         ", 1, 1, "x"},
        {"Shift+Left goes to the first cell", "abc", 10, 0, '1', "Shift+Left", "abc       ", 0, 1, "abc"},
        {"Ctrl+Left goes to the first cell", "abc", 10, 0, '1', "Ctrl+Left \"x\"", "xabc      ", 1, 1, "xabc"},
        {"Ctrl+Right goes after the text", "abc", 10, -1, '1', "Ctrl+Right \"x\"", "abcx      ", 4, 1, "abcx"},
        {"Shift+Right in a full field goes onto the last character", "abcde", 5, -1, '2', "Shift+Right", "abcde", 4, 1,
         "abcde"},
        {"Ctrl+Right in a full field lands on a last pair", "abcあ", 5, -1, '2', "Ctrl+Right", "abcあ", 3, 2, "abcあ"},
        {"a single byte on the last cell of a full field replaces it and stays", "abcde", 5, -1, '2', "Ctrl+Right \"x\"",
         "abcdx", 4, 1, "abcdx"},
        {"insert in a full field drops the last byte", "abcde", 5, -1, '1', "\"x\"", "xabcd", 1, 1, "xabcd"},
        {"insert in a full field drops the half of a pair it would cut", "abcあ", 5, -1, '1', "\"x\"", "xabc ", 1, 1,
         "xabc"},
        {"a single byte over a pair's first byte blanks its second", "あい", 10, -1, '2', "\"x\"", "x い      ", 1, 1,
         "x い"},
        {"Left and Right step over pairs", "aあb", 10, 0, '1', "Left Left", "aあb      ", 1, 2, "aあb"},
        {"Right steps over a pair", "aあb", 10, -1, '1', "Right Right", "aあb      ", 3, 1, "aあb"},
        {"Ctrl+S and Ctrl+D move like Left and Right", "aあb", 10, 0, '1', "Ctrl+S Ctrl+S Ctrl+D", "aあb      ", 3, 1,
         "aあb"},
        {"Right stops after the text", "ab", 10, -1, '1', "Right Right Right Right", "ab        ", 2, 1, "ab"},
        {"Right in a full field stays on the last character", "abcde", 5, -1, '1', "Ctrl+Right Right", "abcde", 4, 1,
         "abcde"},
        {"Left on the first cell does nothing", "ab", 10, -1, '1', "Left", "ab        ", 0, 1, "ab"},
        {"typing a pair in insert mode", "ab", 10, -1, '1', "Right \"あ\"", "aあb      ", 3, 1, "aあb"},
        {"typing a pair in overwrite mode at the end", "ab", 10, 0, '2', "\"あ\"", "abあ      ", 4, 1, "abあ"},
        {"a pair typed on the last cell is dropped", "abcd", 5, 0, '2', "\"あ\"", "abcd ", 4, 1, "abcd"},
        {"a pair typed on the last cell in insert mode blanks that cell", "abcde", 5, -1, '1', "Ctrl+Right \"あ\"",
         "abcd ", 4, 1, "abcd"},
        {"a pair on the last two cells leaves the cursor on it", "abcde", 5, -1, '2', "Right Right Right \"あ\"",
         "abcあ", 3, 2, "abcあ"},
        {"a pair cutting the next pair blanks its second half", "aあb", 10, -1, '2', "\"い\"", "い b      ", 2, 1,
         "い b"},
        {"a pair over the third- and second-last bytes of a full field ends the text before the last byte", "abcあ", 5,
         -1, '2', "Right Right \"い\"", "abい ", 4, 1, "abい"},
        {"a pair over the text's last byte makes both halves part of the text", "ab", 10, 0, '2', "Left \"あ\"",
         "aあ       ", 3, 1, "aあ"},
        {"Backspace at the end removes the last character", "abc", 10, 0, '1', "BS", "ab        ", 2, 1, "ab"},
        {"Backspace removes a pair whole", "aあ", 10, 0, '1', "BS", "a         ", 1, 1, "a"},
        {"Backspace inside deletes before the cursor", "abc", 10, 0, '1', "Left BS", "ac        ", 1, 1, "ac"},
        {"Ctrl+H inside deletes a pair before the cursor", "aあb", 10, 0, '1', "Left Ctrl+H", "ab        ", 1, 1, "ab"},
        {"Backspace on the last character of a full field keeps the cursor", "abc", 3, -1, '2', "Ctrl+Right BS",
         "ab ", 2, 1, "ab"},
        {"Backspace on the first cell does nothing", "abc", 10, -1, '1', "BS", "abc       ", 0, 1, "abc"},
        {"Del removes the character under the cursor", "abc", 10, -1, '1', "Del", "bc        ", 0, 1, "bc"},
        {"Ctrl+G removes a pair under the cursor", "あbc", 10, -1, '1', "Ctrl+G", "bc        ", 0, 1, "bc"},
        {"Del after the text does nothing", "abc", 10, 0, '1', "Del", "abc       ", 3, 1, "abc"},
        {"Del on the last cell of a full field blanks it", "abc", 3, -1, '1', "Ctrl+Right Del", "ab ", 2, 1, "ab"},
        {"control characters are ignored", "ab", 10, 0, '1', "Tab Ctrl+A", "ab        ", 2, 1, "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldView open = edit(sjis(c.initial), c.width, c.start, c.style, keys(c.script));
        EXPECT_EQ(open.result, -1);
        EXPECT_EQ(open.open_text, sjis(c.open_text));
        EXPECT_EQ(open.cursor, c.cursor);
        EXPECT_EQ(open.cursor_cells, c.cursor_cells);
        // The decoded screen is UTF-8 already, so it is compared with the table's text
        // unconverted, padding included.
        std::string shown = c.open_text;
        EXPECT_EQ(open.cells, shown) << "the screen shows the buffer";
        // The inequality works as an exclusive or: the starting mode is flipped if the script has
        // a toggle key. Style '1' with Ins gives true != true, so overwrite is expected. It tests
        // for presence, not number, so a script may hold just one toggle.
        EXPECT_EQ(open.insert_cursor, (c.style == '1' || c.style == '3') != (std::strstr(c.script, "Ins") != nullptr ||
                                                                             std::strstr(c.script, "Ctrl+V") != nullptr));

        // The second run starts again from the initial text, with Enter added to close the field.
        // The padding is then cut off: "abc       " is handed back as "abc".
        const FieldView closed = edit(sjis(c.initial), c.width, c.start, c.style, keys(std::string(c.script) + " Enter"));
        EXPECT_EQ(closed.result, console::field_enter);
        EXPECT_EQ(closed.returned, sjis(c.returned));
        EXPECT_EQ(closed.cursor, -1) << "the cursor is erased when the field closes";
    }
}

TEST_F(TextFieldTest, ClosingKeysGiveTheirResults) {
    // Esc hands back an empty text, while the other closing keys keep what was typed. The keypad
    // digits share scan codes with cursor keys, 8 with Up and 1 with End, so the editor must go by
    // the character or the field would close early.
    const struct {
        std::vector<KeyStroke> strokes;
        int result;
        const char* returned;
    } cases[] = {
        {keys("\"ab\" Enter"), console::field_enter, "ab"},
        {keys("\"ab\" Ctrl+M"), console::field_enter, "ab"},
        {keys("\"ab\" Up"), console::field_up, "ab"},
        {keys("\"ab\" Down"), console::field_down, "ab"},
        {keys("\"ab\" End"), console::field_end, "ab"},
        {keys("\"ab\" Esc"), console::field_esc, ""},
        // Keypad keys with NumLock on type their digits and the point.
        {{keypad('7', 0x47), keypad('8', 0x48), keypad('2', 0x50), keypad('1', 0x4F), keypad('4', 0x4B),
          keypad('6', 0x4D), keypad('0', 0x52), keypad('.', 0x53), keypad('1', 0x4F)},
         -1, "7821460.1"},
    };
    for (const auto& c : cases) {
        std::vector<KeyStroke> strokes = c.strokes;
        // Here -1 is not an expected result but marks strokes without a closing key. Enter is
        // added to a copy, since the table is const.
        if (c.result == -1) {
            strokes.push_back({0x0D, 0x1C, 0});
            const FieldView v = edit("", 12, 0, '1', strokes);
            EXPECT_EQ(v.result, console::field_enter);
            EXPECT_EQ(v.returned, c.returned);
            continue;
        }
        const FieldView v = edit("", 12, 0, '1', strokes);
        EXPECT_EQ(v.result, c.result);
        EXPECT_EQ(v.returned, c.returned);
    }
}

TEST_F(TextFieldTest, FramedStylesDrawAThinFrameAroundTheField) {
    auto cell_blank = [&](int col, int r) {
        const auto vram = m_.video_memory();
        for (int scan = 0; scan < 16; ++scan) {
            const int y = (r - 1) * 16 + scan;
            if (vram[0x2000u * (y % 4) + 0x50u * (y / 4) + (col - 1)] != 0) return false;
        }
        return true;
    };
    const int width = 6;
    // With column 10 and width 6 the frame occupies columns 9 to 16 on rows 11 to 13. The list
    // samples its corners, sides and edges.
    const int around[][2] = {{column - 1, row},     {column - 1, row - 1}, {column, row - 1},
                             {column + width - 1, row - 1}, {column + width, row - 1}, {column - 1, row + 1},
                             {column + 2, row + 1}, {column + width, row + 1}, {column + width, row}};
    for (const char style : {'1', '2', '3', '4', '0'}) {
        SCOPED_TRACE(style);
        // The cells are examined after Enter, so the frame has to outlast the field. Each call
        // clears the screen first, so a frame from the previous style cannot be mistaken for this
        // one.
        edit("", width, 0, style, keys("Enter"));
        const bool framed = style == '1' || style == '2';
        for (const auto& at : around) EXPECT_EQ(cell_blank(at[0], at[1]), !framed) << at[0] << "," << at[1];
        EXPECT_TRUE(cell_blank(column + width + 1, row)) << "nothing beyond the frame";
    }
}

// This calls edit_line directly because the edit helper would clear the two rows being watched.
// The field lies on row 1 itself, so its text must vanish when the row is put back.
TEST_F(TextFieldTest, RowsOneAndTwentyFiveArePutBack) {
    console::put_text(1, 1, "top row stays", console::ATTR_NORMAL);
    console::put_text(1, 25, "bottom row stays", console::ATTR_REVERSE);
    const auto before = machine::decode_screen(m_);
    m_.keyboard().flush();
    for (const KeyStroke& k : keys("\"xyz\" Enter")) m_.keyboard().push(k);
    char buffer[20] = "";
    EXPECT_EQ(console::edit_line(20, 1, 10, 0, buffer, '3'), console::field_enter);
    EXPECT_STREQ(buffer, "xyz");
    const auto after = machine::decode_screen(m_);
    EXPECT_EQ(after.line(1), before.line(1)) << "a field drawn on row 1 is gone with the saved row";
    EXPECT_EQ(after.line(25), before.line(25));
    EXPECT_EQ(m_.video().cursor_row(), 0);
    EXPECT_EQ(m_.video().cursor_col(), 0);
    // An empty far heap after the call shows that nothing taken for the saved rows is still held.
    EXPECT_EQ(m_.far_heap().used(), 0u) << "both saved rows were freed";
}

// The "person" presses one key per wait and notes whether the input method
// was on when the program waited.
class KeysWithProbe : public machine::FrontEnd {
public:
    std::deque<KeyStroke> keys;
    std::vector<bool> input_method_on;
    void wait_for_input(machine::Machine& m, bool) override {
        // Throwing before anything is noted keeps input_method_on at one entry for each key
        // delivered.
        if (keys.empty()) throw machine::ScriptExhausted{};
        // The state is read before the key is pushed, while the program is still waiting.
        input_method_on.push_back(m.residents().input_method_on(machine::InputMethod::atok));
        m.keyboard().push(keys.front());
        keys.pop_front();
    }
};

TEST(TextFieldInputMethod, IsOnWhileTheFieldWaitsAndOffAfter) {
    machine::MachineConfig cfg;
    // The resident is part of the configuration, so it has to be set before the machine is built;
    // detect_input_method can then find it once the scope is in place.
    cfg.residents.atok = true;
    machine::Machine m(cfg);
    machine::MachineScope scope(m);
    console::enter_graphics_mode();
    console::detect_input_method();
    KeysWithProbe person;
    for (const KeyStroke& k : keys("a b Esc")) person.keys.push_back(k);
    m.set_front_end(&person);
    char buffer[11] = "";
    EXPECT_EQ(console::edit_line(5, 5, 10, 0, buffer, '1'), console::field_esc);
    EXPECT_STREQ(buffer, "");
    // Three keys mean three waits, including the one that Esc ends.
    EXPECT_EQ(person.input_method_on, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(m.residents().input_method_on(machine::InputMethod::atok));
    EXPECT_EQ(state::program.console.input_method_state, '0');
    // Detection changed the global program state, which outlives this test and its machine, so the
    // kind is set back for whatever runs next.
    state::program.console.input_method_kind = console::InputMethodKind::none;
}

}  // namespace
