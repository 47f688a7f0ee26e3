/*
 * Checks the DOS console device by writing Shift-JIS text and escape sequences to it, then looking
 * at video memory, the decoded screen and the cursor. Helpers compute where a cell lies in video
 * memory and fetch the expected glyph from the machine's own font, so drawing is compared byte by
 * byte. The fixture shows and clears the page before each test. Within a test the cursor, reverse
 * video and half-received sequences carry over from one write to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "machine/display/font_driver.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/display/sjis.hpp"
#include "machine/dos/console_device.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/machine.hpp"
#include "machine/pc/video.hpp"

using namespace machine;

namespace {

using Cell = std::array<std::uint8_t, 16>;

std::size_t cell_offset(int col, int row, int scan) {
    return static_cast<std::size_t>((row - 1) * 0x140 + (col - 1) + 0x2000 * (scan % 4) + 0x50 * (scan / 4));
}

Cell cell_at(Machine& m, int col, int row) {
    Cell c;
    for (int j = 0; j < 16; ++j) c[j] = m.video_memory()[cell_offset(col, row, j)];
    return c;
}

// Reverse video flips the background along with the glyph, so all 16 bytes change. `~` works on
// int, hence the cast back to a byte.
Cell inverted(Cell c) {
    for (auto& b : c) b = static_cast<std::uint8_t>(~b);
    return c;
}

std::string sjis(std::string_view utf8) { return utf8_to_cp932(utf8).value(); }

// Collects the text meant for the host terminal. It piles up over several writes, so a test clears
// `host` before it looks at a new stretch.
class RecordingFrontEnd : public FrontEnd {
public:
    void wait_for_input(Machine&, bool) override { throw ScriptExhausted{}; }
    void host_text(std::string_view utf8) override { host += utf8; }
    std::string host;
};

class ConsoleDeviceTest : public ::testing::Test {
protected:
    Machine m;
    MachineScope scope{m};
    ConsoleDevice& con = m.console();

    void SetUp() override {
        Regs r;
        r.ax = 0x0074;
        m.int86(0x10, r);  // the page shown and cleared
    }

    Cell single(std::uint8_t b) {
        Cell c;
        const auto table = m.font().single_byte_font();
        // The table holds 16 bytes for each character in code order, one per scan line, so `A`
        // (65) starts at byte 1040.
        std::copy_n(table.begin() + 16 * b, 16, c.begin());
        return c;
    }
    // A double-byte pattern stores two bytes for each scan line: the even ones form the left cell,
    // the odd ones the right.
    std::pair<Cell, Cell> wide(std::uint16_t code) {
        const auto p = m.font().pattern(code);
        Cell left, right;
        for (int j = 0; j < 16; ++j) left[j] = p[2 * j], right[j] = p[2 * j + 1];
        return {left, right};
    }
    // Tests for zero bytes, not for a missing glyph, so a space drawn in reverse is not blank.
    bool blank(int col, int row) {
        const Cell c = cell_at(m, col, row);
        return std::all_of(c.begin(), c.end(), [](std::uint8_t b) { return b == 0; });
    }
    std::string screen_line(int row) { return decode_screen(m).line(row); }
};

TEST_F(ConsoleDeviceTest, DrawsShiftJisTextWithTheFontAtTheCursor) {
    ASSERT_TRUE(m.font().fonts_available());
    con.write("\x1b[3;5HA\x8A\xBF\xB1\\");  // A, 漢, half-width ｱ, backslash
    EXPECT_EQ(cell_at(m, 5, 3), single('A'));
    const auto [left, right] = wide(0x8ABF);
    EXPECT_EQ(cell_at(m, 6, 3), left);
    EXPECT_EQ(cell_at(m, 7, 3), right);
    Cell kana, backslash;
    // Half-width kana and the backslash are looked up as double-byte codes; B1h becomes 849Fh +
    // B1h = 8550h. They fill one cell, so only the left byte of each pair is compared.
    const auto pk = m.font().pattern(0x849F + 0xB1), pb = m.font().pattern(FontDriver::backslash_code);
    for (int j = 0; j < 16; ++j) kana[j] = pk[2 * j], backslash[j] = pb[2 * j];
    EXPECT_EQ(cell_at(m, 8, 3), kana);
    EXPECT_EQ(cell_at(m, 9, 3), backslash);
    EXPECT_EQ(con.row(), 3);
    EXPECT_EQ(con.column(), 10);
    EXPECT_TRUE(blank(4, 3));
    EXPECT_TRUE(blank(10, 3));
}

TEST_F(ConsoleDeviceTest, JapaneseTextReadsBackFromTheScreen) {
    con.write("\x1b[2;1H" + sjis("圧縮ファイルの解凍 C:\\WORK\\") + "\r\n" + sjis("どれかキーを押して下さい..."));
    // The decoded line is UTF-8 and padded to the page width. Cutting it to the byte length of the
    // expected text, not its character count, leaves the padding out.
    EXPECT_EQ(screen_line(2).substr(0, std::string_view("圧縮ファイルの解凍 C:\\WORK\\").size()), "圧縮ファイルの解凍 C:\\WORK\\");
    EXPECT_EQ(screen_line(3).substr(0, std::string_view("どれかキーを押して下さい...").size()), "どれかキーを押して下さい...");
}

TEST_F(ConsoleDeviceTest, ReverseAndNormal) {
    // Covers three ways of ending reverse video: `0m`, `m` without a number, and `27m`.
    con.write("\x1b[7mR\x1b[0mN\x1b[7mS\x1b[mT\x1b[7m\x1b[27mU");
    EXPECT_EQ(cell_at(m, 1, 1), inverted(single('R')));
    EXPECT_EQ(cell_at(m, 2, 1), single('N'));
    EXPECT_EQ(cell_at(m, 3, 1), inverted(single('S')));
    EXPECT_EQ(cell_at(m, 4, 1), single('T'));
    EXPECT_EQ(cell_at(m, 5, 1), single('U'));

    // The critical-error box's title line, as that handler writes it.
    con.write("\x1b[11;36H\x1b[7m" + sjis(" エラー  ") + "< B: > \x1b[0m");
    // The text starts at column 36 with a blank. Three double-byte characters fill columns 37 to
    // 42, two blanks follow, and `< ` takes 45 and 46, which puts `B` at 47.
    const ScreenText screen = decode_screen(m);
    EXPECT_EQ(screen.at(36, 11).text, " ");
    EXPECT_TRUE(screen.at(36, 11).reverse);
    EXPECT_EQ(screen.at(37, 11).text, "エ");
    EXPECT_TRUE(screen.at(37, 11).reverse);
    EXPECT_EQ(screen.at(47, 11).text, "B");
    EXPECT_FALSE(con.reverse());
}

struct CursorCase {
    const char* what;
    std::string input;
    int row, column;
};

// A character in column 80 leaves the cursor there with the wrap pending; only the next character
// moves to a new row, so a CR LF in between gives one new line, not two. A move without a number
// counts as one: from 10;10, up 2, right 3, down and left end at 9;12.
TEST_F(ConsoleDeviceTest, CursorMovesAsTheControlsSay) {
    const std::vector<CursorCase> cases = {
        {"home", "\x1b[5;5Hx\x1b[H", 1, 1},
        {"position", "\x1b[10;20H", 10, 20},
        {"row only", "\x1b[7H", 7, 1},
        {"position with f", "\x1b[4;9f", 4, 9},
        {"clamped to the page", "\x1b[99;99H", 25, 80},
        {"zero counts as one", "\x1b[0;0H", 1, 1},
        {"text advances", "\x1b[2;3Habc", 2, 6},
        {"carriage return", "\x1b[2;3Habc\r", 2, 1},
        {"line feed keeps the column", "\x1b[2;3Habc\n", 3, 6},
        {"back space", "\x1b[2;3Habc\b", 2, 5},
        {"back space at the left edge", "\x1b[2;1H\b", 2, 1},
        {"tab to the next stop", "\x1b[1;3H\t", 1, 9},
        {"double-byte takes two cells", "\x1b[1;1H\x88\x9F", 1, 3},
        {"last cell keeps the cursor on its row", "\x1b[1;79Hab", 1, 80},
        {"the next character wraps", "\x1b[1;79Habc", 2, 2},
        {"CR LF after the last cell makes one line", "\x1b[1;79Hab\r\n", 2, 1},
        {"double-byte that does not fit wraps whole", "\x1b[3;80H\x88\x9F", 4, 3},
        {"relative moves", "\x1b[10;10H\x1b[2A\x1b[3C\x1b[B\x1b[D", 9, 12},
        {"save and restore", "\x1b[6;7H\x1b[s\x1b[20;1H\x1b[u", 6, 7},
        {"clear screen homes", "\x1b[9;9H\x1b[2J", 1, 1},
        {"unknown escapes are swallowed", "\x1b[1;1H\x1b[>5h\x1b[12;1X", 1, 1},
    };
    for (const CursorCase& c : cases) {
        // Brings the cursor home and empties the page, so a case does not depend on where the one
        // before it stopped.
        con.write("\x1b[2J");
        con.write(c.input);
        EXPECT_EQ(con.row(), c.row) << c.what;
        EXPECT_EQ(con.column(), c.column) << c.what;
        EXPECT_EQ(m.video().cursor_row(), c.row - 1) << c.what << ": the BIOS cursor is the console's";
    }
}

// `a` and `b` take columns 78 and 79, which leaves one cell. That cell stays blank and both halves
// go to the start of row 2.
TEST_F(ConsoleDeviceTest, WrapsAtColumnEightyAndNeverSplitsADoubleByteCharacter) {
    con.write("\x1b[1;78H" "ab" "\x88\x9F");  // 亜 does not fit at 80
    const auto [left, right] = wide(0x889F);
    EXPECT_EQ(cell_at(m, 79, 1), single('b'));
    EXPECT_TRUE(blank(80, 1));
    EXPECT_EQ(cell_at(m, 1, 2), left);
    EXPECT_EQ(cell_at(m, 2, 2), right);
}

// The `x` in column 80 leaves a wrap pending. Once the BIOS call has moved the cursor, that wrap
// belongs to a position no longer in use; kept, it would push `y` away from row 5.
TEST_F(ConsoleDeviceTest, BiosCursorMovedElsewhereDropsAPendingWrap) {
    con.write("\x1b[1;80Hx");
    Regs r;
    r.set_ah(0x02);
    r.dx = 0x0400;  // row 5, column 1
    m.int86(0x10, r);
    con.write("y");
    EXPECT_EQ(cell_at(m, 1, 5), single('y'));
    EXPECT_TRUE(blank(1, 2));
}

TEST_F(ConsoleDeviceTest, LineFeedAtTheBottomRowScrollsThePageUp) {
    con.write("\x1b[1;1Hfirst\x1b[2;1Hsecond\x1b[25;1Hlast");
    con.write("\r\n");
    EXPECT_EQ(con.row(), 25);
    EXPECT_EQ(con.column(), 1);
    EXPECT_EQ(screen_line(1).substr(0, 6), "second");
    EXPECT_EQ(screen_line(24).substr(0, 4), "last");
    EXPECT_EQ(screen_line(25), std::string(80, ' '));
    // Writing past the last cell of the bottom row scrolls too.
    con.write("\x1b[25;1H" + std::string(80, 'z') + "!");
    EXPECT_EQ(screen_line(24), std::string(80, 'z'));
    EXPECT_EQ(screen_line(25).substr(0, 2), "! ");
}

TEST_F(ConsoleDeviceTest, ErasingAndClearing) {
    // Both erasures include the cursor's own cell: from column 3, `K` leaves `ab`, while `1K`
    // removes `abc` and leaves `d` as the first letter.
    con.write("\x1b[3;1Habcdef\x1b[3;3H\x1b[K");
    EXPECT_EQ(screen_line(3).substr(0, 4), "ab  ");
    con.write("\x1b[4;1Habcdef\x1b[4;3H\x1b[1K");
    EXPECT_EQ(screen_line(4).substr(0, 4), "   d");
    con.write("\x1b[7mreversed\x1b[0m\x1b[2J");
    const auto vram = m.video_memory();
    EXPECT_TRUE(std::all_of(vram.begin(), vram.end(), [](std::uint8_t b) { return b == 0; }));
}

// A lead byte or an unfinished escape sequence has to be remembered between calls, or every
// character here would be drawn wrongly.
TEST_F(ConsoleDeviceTest, CharactersAndSequencesMaySpanWrites) {
    // DOS function 02h hands over one byte at a time.
    for (char c : std::string("\x1b[6;2H\x8A\xBF\x1b[7mX")) con.write(std::string_view(&c, 1));
    const auto [left, right] = wide(0x8ABF);
    EXPECT_EQ(cell_at(m, 2, 6), left);
    EXPECT_EQ(cell_at(m, 3, 6), right);
    EXPECT_EQ(cell_at(m, 4, 6), inverted(single('X')));
}

TEST_F(ConsoleDeviceTest, HostTerminalGetsTheSameTextAsUtf8WhileAHostProgramHasIt) {
    RecordingFrontEnd fe;
    m.set_front_end(&fe);
    con.write("before");
    EXPECT_EQ(fe.host, "") << "the page is what the terminal shows";

    // From now on text goes to video memory and to the front end at once. Control sequences pass
    // through as they are, and a lead byte is held back until its second byte arrives, so the
    // front end gets whole characters only.
    con.set_host_terminal(true);
    con.write("\x1b[1;1H" + sjis("漢字") + "\r\n");
    con.write("\x8A");  // a double-byte character split across writes
    con.write("\xBF\x1b[7mx\x1b[0m\x07");
    EXPECT_EQ(fe.host, "\x1b[1;1H漢字\r\n漢\x1b[7mx\x1b[0m\x07");
    EXPECT_EQ(cell_at(m, 1, 2), wide(0x8ABF).first) << "video memory is written as well";

    // After the host program the terminal still shows its text until the
    // program sets its page up again.
    con.set_host_terminal(false);
    m.video().require_setup();
    fe.host.clear();
    con.write(sjis("どれかキーを押して下さい..."));
    EXPECT_EQ(fe.host, "どれかキーを押して下さい...");
    // Setting the mode fulfils the outstanding setup, and from then on text goes to the page
    // alone.
    Regs r;
    r.ax = 0x0074;
    m.int86(0x10, r);
    fe.host.clear();
    con.write("page");
    EXPECT_EQ(fe.host, "");
    m.set_front_end(nullptr);
}

}  // namespace
