#include <gtest/gtest.h>

#include <string>

#include "console/glyph_tables.hpp"
#include "console/screen.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace {

// What the program draws reads back as what was written: typed characters
// whose patterns could be taken for the program's own line pieces among them.
TEST(TextReadBack, SingleByteCharactersReadAsThemselves) {
    machine::Machine m;
    machine::MachineScope scope(m);
    console::register_glyphs();
    const struct {
        char font_mode;
        std::string written, read;
    } cases[] = {
        {state::font_from_driver, "a|b~c\\d KI~T4S49.LOG", "a|b~c\\d KI~T4S49.LOG"},
        {state::font_bold, "a|b~c d KI~T4S49.LOG", "a|b~c d KI~T4S49.LOG"},
    };
    int row = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.font_mode) + " " + c.written);
        console::put_text(1, row, c.written.c_str(), 0, 0, c.font_mode);
        const machine::ScreenText text = machine::decode_screen(m);
        std::string line = text.line(row);
        line.resize(c.read.size());
        EXPECT_EQ(line, c.read);
        ++row;
    }
}

// A member stored with a directory is drawn in the bold face: its kanji and
// its half-width katakana (single-byte characters) read back bold.
TEST(TextReadBack, BoldFormsReadAsBold) {
    machine::Machine m;
    machine::MachineScope scope(m);
    console::register_glyphs();
    // ｱｲｳ漢 in Shift-JIS.
    const std::string text = "\xB1\xB2\xB3\x8A\xBF";
    console::put_text(1, 5, text.c_str(), 0, 0, state::font_bold);
    console::put_text(1, 6, text.c_str(), 0, 0, state::font_from_driver);
    const machine::ScreenText screen = machine::decode_screen(m);
    for (int column = 1; column <= 4; column += column < 3 ? 1 : 1) {
        SCOPED_TRACE(column);
        EXPECT_TRUE(screen.at(column, 5).bold) << screen.line(5);
        EXPECT_FALSE(screen.at(column, 6).bold) << screen.line(6);
    }
    EXPECT_EQ(screen.line(5).substr(0, 12), screen.line(6).substr(0, 12));
}

}  // namespace
