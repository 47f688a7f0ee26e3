/*
 * Checks drawing on an emulated machine's graphics page: single-byte and double-byte text, box and
 * frame glyphs, saved regions, windows, scrolls, and the BIOS calls for mode and cursor. Each
 * fixture test owns a machine, makes it the current one, draws through the console functions and
 * compares video memory with bytes worked out separately from the pixel layout. Where the driver's
 * glyph bytes or calls matter, a fake driver is put on INT 60h before drawing; it supplies
 * patterns and logs requests. The program settings are global, so the fixture resets them around
 * each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/glyph_tables.hpp"
#include "console/screen.hpp"
#include "console/sjis_text.hpp"
#include "machine/dos/console_device.hpp"
#include "machine/pc/machine.hpp"
#include "machine/pc/video.hpp"
#include "state/program_state.hpp"
#include "support/missing_package.hpp"

namespace {

using namespace console;
using Cell = std::array<std::uint8_t, 16>;

// Where scan line `scan` of a cell lies, worked out from the pixel layout of
// the page (pixel row y in bank y mod 4, 50h bytes per pixel row).
std::size_t page_offset(int column, int row, int scan) {
    const int y = (row - 1) * 16 + scan;
    // The arithmetic is unsigned, so a sum below zero wraps to a huge offset. Callers keep column
    // and row at 1 or above; positions before the page go through cell_offset and a signed cast
    // instead.
    return 0x2000u * (y % 4) + 0x50u * (y / 4) + (column - 1);
}

// Copies into a std::array because that type compares by value, which EXPECT_EQ needs; std::span
// has no operator==.
Cell glyph_of(std::span<const std::uint8_t, 16> g) {
    Cell c{};
    std::copy(g.begin(), g.end(), c.begin());
    return c;
}

Cell filled(std::uint8_t b) {
    Cell c{};
    c.fill(b);
    return c;
}

Cell inverted(Cell c) {
    // The complement is computed as an int, so the cast back to eight bits matters: ~41h is
    // negative as an int and becomes BEh as a byte.
    for (auto& b : c) b = static_cast<std::uint8_t>(~b);
    return c;
}

// A stand-in font driver on INT 60h whose patterns the tests choose, so the
// exact bytes of double-byte and half-width drawing can be checked without
// the real fonts. It records every code asked for and whether interrupts
// were off at that moment.
class FakeFontDriver {
public:
    // Both buffers live in this segment: the 20h pattern bytes at offset 0000h and the 1000h font
    // bytes at offset 0100h, so writing a pattern never reaches the single-byte font.
    static constexpr std::uint16_t seg = 0x7000;

    // The handler captures this object and the vector is not put back on destruction, so the
    // driver must outlive every INT 60h call made on its machine.
    explicit FakeFontDriver(machine::Machine& m) : m_(m) {
        pattern_ = m.memory().map({seg, 0x0000}, 32);
        // 256 glyphs of 16 scan lines make 4096 bytes. Glyph 41h starts at 410h in this span and
        // holds sixteen bytes of 41h, which is why tests can expect filled('A') for a driver-drawn
        // A.
        font_ = m.memory().map({seg, 0x0100}, 4096);
        // Single-byte glyph k: every scan line holds k, an unmistakable source.
        for (std::size_t k = 0; k < 256; ++k)
            for (std::size_t j = 0; j < 16; ++j) font_[16 * k + j] = static_cast<std::uint8_t>(k);
        const machine::FarPtr entry = m.vectors().add_code(machine::seg::program, [this](machine::Regs& r) { call(r); });
        m.vectors().set(0x60, entry);
    }

    // Replaces the default pattern of one code. Drawing keeps glyphs it was already given, so a
    // pattern has to be set before its code is first drawn.
    void set(std::uint16_t code, std::array<std::uint8_t, 32> pattern) { patterns_[code] = pattern; }
    // Codes without a pattern of their own get rows of (code >> 8, code & FFh).
    static std::array<std::uint8_t, 32> default_pattern(std::uint16_t code) {
        // Each 16-pixel row is two bytes, the left half at 2j and the right half at 2j + 1. Code
        // 8ABFh gives 8Ah, BFh sixteen times, so both halves of a drawn cell pair name the code
        // they came from.
        std::array<std::uint8_t, 32> p{};
        for (int j = 0; j < 16; ++j) {
            p[2 * j] = static_cast<std::uint8_t>(code >> 8);
            p[2 * j + 1] = static_cast<std::uint8_t>(code);
        }
        return p;
    }

    bool answers = true;  // false: hands back a null pointer, as no driver would
    // Holds only answered AH=03h requests. interrupts_on gets an entry for every INT 60h call,
    // answered or not and including the request for the single-byte font, so its size is the true
    // number of calls.
    std::vector<std::uint16_t> codes;
    std::vector<bool> interrupts_on;

private:
    // Plays two driver functions: AH=03h takes a code in DX and returns its pattern at ES:SI, and
    // AH=10h returns the single-byte font at ES:BX. Other functions are logged and leave the
    // registers alone.
    void call(machine::Regs& r) {
        interrupts_on.push_back(m_.interrupts_enabled());
        // This comes after the interrupt state is logged and before the code is. An unanswered
        // request therefore shows in interrupts_on but not in codes, and the caller gets its
        // registers back as it set them.
        if (!answers) return;
        if (r.ah() == 0x03) {
            codes.push_back(r.dx);
            auto it = patterns_.find(r.dx);
            const auto p = it != patterns_.end() ? it->second : default_pattern(r.dx);
            // Every pattern goes through the same 32 bytes, so the next request overwrites it.
            // Code that wants to keep a glyph must copy it before asking again.
            std::copy(p.begin(), p.end(), pattern_.begin());
            r.es = seg;
            r.si = 0x0000;
        } else if (r.ah() == 0x10) {
            r.es = seg;
            r.bx = 0x0100;
        }
    }

    machine::Machine& m_;
    std::span<std::uint8_t> pattern_;
    std::span<std::uint8_t> font_;
    std::map<std::uint16_t, std::array<std::uint8_t, 32>> patterns_;
};

// The driver's pattern for a code through INT 60h, or all zero when it has none.
std::array<std::uint8_t, 32> font_driver_pattern(machine::Machine& m, std::uint16_t code) {
    // Asks the way drawing code would, with AH=03h and the code in DX, but goes straight to the
    // vector. The result is therefore independent of any glyphs the console has kept.
    machine::Regs r;
    r.ax = 0x0300;
    r.dx = code;
    m.int86(0x60, r);
    std::array<std::uint8_t, 32> p{};
    // A null ES:SI counts as no answer and leaves the pattern all zero. A view shorter than 32
    // bytes is treated the same way below, so no partial pattern is ever returned.
    if (machine::FarPtr{r.es, r.si} == machine::FarPtr{}) return p;
    auto bytes = m.memory().view({r.es, r.si}, 32);
    if (bytes.size() == 32) std::copy(bytes.begin(), bytes.end(), p.begin());
    return p;
}

bool font_driver_has_kanji(machine::Machine& m) {
    // One common kanji stands for the whole set: if all 32 bytes of its pattern are zero, the
    // driver is taken to have no kanji font.
    const auto p = font_driver_pattern(m, 0x93FA);  // 日
    return std::any_of(p.begin(), p.end(), [](std::uint8_t b) { return b != 0; });
}

// Gives each test a new machine that the console functions draw on, and cell-level access to its
// page. The console calls take no machine argument; scope_ is what directs them to m_.
class ScreenTest : public ::testing::Test {
protected:
    // The settings outlive the fixture object, so they are reset both before and after. Otherwise
    // a font mode set by one test would change what the next one draws.
    ScreenTest() : scope_(m_) { state::program.settings = state::Settings{}; }
    ~ScreenTest() override { state::program.settings = state::Settings{}; }

    std::span<std::uint8_t> vram() { return m_.video_memory(); }
    // Reads the 16 bytes of a cell from the four banks in scan line order. The position must lie
    // on the page, since the offset is not checked.
    Cell cell(int column, int row) {
        Cell c{};
        for (int j = 0; j < 16; ++j) c[j] = vram()[page_offset(column, row, j)];
        return c;
    }
    void set_cell(int column, int row, const Cell& c) {
        for (int j = 0; j < 16; ++j) vram()[page_offset(column, row, j)] = c[j];
    }
    // Every byte of the page different from its neighbours, so a byte moved,
    // lost or written twice shows.
    void fill_page_with_noise() {
        // The seed is fixed, so every call produces the same page. Tests that fill twice and
        // compare two ways of drawing depend on that.
        std::uint32_t x = 12345;
        for (auto& b : vram()) {
            x = x * 1103515245u + 12345u;
            // The upper bits are used because the low bits of a generator modulo a power of two
            // repeat after short cycles; bit 0 would merely alternate.
            b = static_cast<std::uint8_t>(x >> 16);
        }
    }
    // Returns a copy, so a page taken before drawing stays as it was while video memory changes.
    std::vector<std::uint8_t> page() { return {vram().begin(), vram().end()}; }
    // Bytes that differ between two pages.
    static std::vector<std::size_t> differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) out.push_back(i);
        return out;
    }

    // m_ has to be declared before scope_: members are built in this order and destroyed in
    // reverse, so the scope never refers to a machine that does not exist yet or any more.
    machine::Machine m_;
    machine::MachineScope scope_;
};

// --- geometry ---------------------------------------------------------------

TEST(ScreenLayout, OffsetTablesHoldThePageLayout) {
    const std::array<std::uint16_t, 16> scan = {0x0000, 0x2000, 0x4000, 0x6000, 0x0050, 0x2050, 0x4050, 0x6050,
                                                0x00A0, 0x20A0, 0x40A0, 0x60A0, 0x00F0, 0x20F0, 0x40F0, 0x60F0};
    for (int j = 0; j < 16; ++j) EXPECT_EQ(ScanOffset[j], scan[j]) << "scan line " << j;
    // A text row is 16 pixel rows over four banks, so it advances each bank by 4 * 50h = 140h. Row
    // 25 starts at 24 * 140h = 1E00h.
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(RowOffset[r - 1], (r - 1) * 0x140) << "row " << r;
    EXPECT_EQ(RowOffset[24], 0x1E00);
    for (int r : {1, 13, 25})
        for (int c : {1, 40, 80})
            for (int j = 0; j < 16; ++j) EXPECT_EQ(cell_offset(c, r, j), page_offset(c, r, j));
}

// --- put_text ---------------------------------------------------------------

TEST_F(ScreenTest, PutTextDrawsCharFontGlyphsIntoTheirCells) {
    state::program.settings.font_mode = '2';
    fill_page_with_noise();
    // The four neighbours are read before drawing, so a glyph that is too wide or lands in the
    // wrong bank shows up as a change in one of them.
    const Cell before_left = cell(2, 5), before_right = cell(7, 5), above = cell(3, 4), below = cell(3, 6);
    put_text(3, 5, "Ab\\~", ATTR_NORMAL);
    EXPECT_EQ(cell(3, 5), glyph_of(char_glyph('A')));
    EXPECT_EQ(cell(4, 5), glyph_of(char_glyph('b')));
    EXPECT_EQ(cell(5, 5), glyph_of(char_glyph(0x5C)));
    EXPECT_EQ(cell(6, 5), glyph_of(char_glyph(0x7E)));
    EXPECT_EQ(cell(2, 5), before_left);
    EXPECT_EQ(cell(7, 5), before_right);
    EXPECT_EQ(cell(3, 4), above);
    EXPECT_EQ(cell(3, 6), below);
}

TEST_F(ScreenTest, PutTextPastColumn80LandsInTheNextPixelRowOfTheSameBank) {
    state::program.settings.font_mode = '2';
    put_text(80, 3, "AB", ATTR_NORMAL);
    const Cell b = glyph_of(char_glyph('B'));
    for (int j = 0; j < 16; ++j) {
        const int y = 2 * 16 + j;
        // Column 81 would be 50h bytes after column 1, which is the next pixel row in the same
        // bank and therefore four scan lines further down on the screen.
        const std::size_t next_row_same_bank = 0x2000u * (y % 4) + 0x50u * (y / 4 + 1);
        EXPECT_EQ(vram()[next_row_same_bank], b[j]) << "scan line " << j;
    }
    // Scan lines 0-11 of the spill are scan lines 4-15 of column 1 of the same row.
    for (int j = 4; j < 16; ++j) EXPECT_EQ(cell(1, 3)[j], b[j - 4]);
}

TEST_F(ScreenTest, AttributesInvertAllOrTheCursorLinesAndOtherValuesDrawPlain) {
    state::program.settings.font_mode = '2';
    const Cell a = glyph_of(char_glyph('A'));
    Cell cursor = a;
    for (int j = 11; j < 16; ++j) cursor[j] = static_cast<std::uint8_t>(~cursor[j]);
    const struct {
        std::uint8_t attribute;
        Cell expected;
    } cases[] = {{0, a}, {1, a}, {2, a}, {3, a}, {4, cursor}, {5, a}, {6, a}, {7, inverted(a)}, {8, a}, {0x47, a}, {0xFF, a}};
    for (const auto& c : cases) {
        fill_page_with_noise();
        put_text(10, 10, "A", c.attribute);
        EXPECT_EQ(cell(10, 10), c.expected) << "attribute " << int(c.attribute);
    }
}

TEST_F(ScreenTest, BytesWithoutAGlyphDrawABlankCell) {
    state::program.settings.font_mode = '2';
    for (int byte : {0x00, 0x01, 0x0A, 0x18, 0x7F, 0x80, 0xA0, 0xFD, 0xFE, 0xFF}) {
        // The noise makes a skipped cell visible: the blank has to be written over what was there.
        fill_page_with_noise();
        const char text[] = {'x', static_cast<char>(byte), 'y', '\0'};
        // The explicit length of 3 is needed for byte 00h, which would otherwise end the text
        // after the x. With a length given, a zero byte takes a cell like the others.
        put_text(20, 7, text, ATTR_NORMAL, 3);
        EXPECT_EQ(cell(21, 7), Cell{}) << "byte " << byte;
        EXPECT_EQ(cell(22, 7), glyph_of(char_glyph('y'))) << "byte " << byte << " took one cell";
        put_text(20, 7, text, ATTR_REVERSE, 3);
        // A blank cell still takes the attribute, so its sixteen zero bytes become FFh under
        // reverse.
        EXPECT_EQ(cell(21, 7), filled(0xFF)) << "byte " << byte;
    }
    // 19h-1Fh are glyphs of their own: the hatched bar and the down arrow.
    put_text(1, 1, "\x19\x1F", ATTR_NORMAL);
    EXPECT_EQ(cell(1, 1), glyph_of(char_glyph(0x19)));
    EXPECT_EQ(cell(2, 1), glyph_of(char_glyph(0x1F)));
}

TEST_F(ScreenTest, LengthLimitsTheBytesButNeverSplitsACharacter) {
    state::program.settings.font_mode = '2';
    FakeFontDriver font(m_);
    // 5Ah in all sixteen lines matches neither the letters nor the driver's 88h and A0h halves, so
    // a cell that still holds it was not drawn.
    const Cell untouched = filled(0x5A);
    const struct {
        const char* text;
        int length;
        int cells_drawn;
    } cases[] = {
        {"ABCD", 0, 4},
        {"ABCD", 2, 2},
        {"ABCD", 4, 4},
        {"A\x88\xA0" "B", 2, 3},  // the lead byte is the last counted one
        {"A\x88\xA0" "B", 3, 3},
        {"\x88\xA0\x88\xA0", 1, 2},
    };
    for (const auto& c : cases) {
        for (int col = 1; col <= 8; ++col) set_cell(col, 2, untouched);
        put_text(1, 2, c.text, ATTR_NORMAL, c.length);
        for (int col = 1; col <= 8; ++col)
            EXPECT_EQ(cell(col, 2) != untouched, col <= c.cells_drawn) << c.text << " length " << c.length << " column " << col;
    }
}

TEST_F(ScreenTest, ALeadByteBeforeTheTerminatorDrawsTwoCellsWithSecondByteZero) {
    state::program.settings.font_mode = '2';
    FakeFontDriver font(m_);
    put_text(1, 1, "A\x88", ATTR_NORMAL);
    // The A comes from the program's own font under mode '2', so the single request is the one for
    // the lead byte, with the terminator as its low byte.
    ASSERT_EQ(font.codes.size(), 1u);
    EXPECT_EQ(font.codes[0], 0x8800);
    const auto p = FakeFontDriver::default_pattern(0x8800);
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(cell(2, 1)[j], p[2 * j]);
        EXPECT_EQ(cell(3, 1)[j], p[2 * j + 1]);
    }
}

TEST_F(ScreenTest, DoubleByteCharactersTakeBothBytesOfEachRowAndTheAttribute) {
    state::program.settings.font_mode = '2';
    FakeFontDriver font(m_);
    std::array<std::uint8_t, 32> p{};
    for (int j = 0; j < 16; ++j) {
        // Left bytes rise from 10h and right bytes fall from E0h, so no value occurs twice.
        // Swapped halves or shifted rows cannot go unnoticed.
        p[2 * j] = static_cast<std::uint8_t>(0x10 + j);
        p[2 * j + 1] = static_cast<std::uint8_t>(0xE0 - j);
    }
    font.set(0x8ABF, p);
    for (std::uint8_t attribute : {ATTR_NORMAL, ATTR_CURSOR, ATTR_REVERSE}) {
        fill_page_with_noise();
        put_text(40, 12, "\x8A\xBF" "A", attribute);
        // The glyph may be kept from an earlier pass without a new request. The last logged code
        // is still this one, because the A never reaches the driver in this mode.
        EXPECT_EQ(font.codes.back(), 0x8ABF);
        for (int j = 0; j < 16; ++j) {
            const bool inv = attribute == ATTR_REVERSE || (attribute == ATTR_CURSOR && j >= 11);
            const auto left = static_cast<std::uint8_t>(inv ? ~p[2 * j] : p[2 * j]);
            const auto right = static_cast<std::uint8_t>(inv ? ~p[2 * j + 1] : p[2 * j + 1]);
            EXPECT_EQ(cell(40, 12)[j], left) << "attribute " << int(attribute) << " scan " << j;
            EXPECT_EQ(cell(41, 12)[j], right) << "attribute " << int(attribute) << " scan " << j;
        }
        // The character after the pair must start two columns on and get the same attribute, which
        // shows that both the position and the inversion carry over from a double-byte character.
        Cell a = glyph_of(char_glyph('A'));
        for (int j = 0; j < 16; ++j)
            if (attribute == ATTR_REVERSE || (attribute == ATTR_CURSOR && j >= 11)) a[j] = static_cast<std::uint8_t>(~a[j]);
        EXPECT_EQ(cell(42, 12), a) << "the next character, attribute " << int(attribute);
    }
}

TEST_F(ScreenTest, HalfWidthKatakanaUseTheLeftByteOfTheirDriverPattern) {
    state::program.settings.font_mode = '2';
    FakeFontDriver font(m_);
    put_text(5, 5, "\xA1\xB1\xDF", ATTR_NORMAL);
    ASSERT_EQ(font.codes.size(), 3u);
    // The codes run in step with the bytes from A1h = 8540h: B1h is 10h further and gives 8550h,
    // DFh is 3Eh further and gives 857Eh.
    EXPECT_EQ(font.codes[0], 0x8540);
    EXPECT_EQ(font.codes[1], 0x8550);
    EXPECT_EQ(font.codes[2], 0x857E);
    // The default pattern's left byte is 85h in every row, its right byte the low byte.
    EXPECT_EQ(cell(5, 5), filled(0x85));
    EXPECT_EQ(cell(6, 5), filled(0x85));
    EXPECT_EQ(cell(7, 5), filled(0x85));
}

TEST_F(ScreenTest, FontModeThreeEmboldensDriverGlyphsAcrossTheByteBoundaryOnly) {
    FakeFontDriver font(m_);
    std::array<std::uint8_t, 32> kanji{};
    // Row 0: the bit leaving the left byte enters the right one. Row 1: the
    // bit leaving the right byte is lost. Row 2: a mixed row.
    kanji[0] = 0x01, kanji[1] = 0x00;
    kanji[2] = 0x00, kanji[3] = 0x01;
    kanji[4] = 0x92, kanji[5] = 0x49;
    font.set(0x93FA, kanji);
    std::array<std::uint8_t, 32> kana{};
    // A half-width glyph is emboldened as eight bits: 81h | 40h = C1h, and 40h | 20h = 60h in the
    // next row. If the right byte FFh took part, the mode '1' and '2' results would show it as
    // well.
    kana[0] = 0x81, kana[1] = 0xFF;  // the right byte is not part of a half-width glyph
    kana[2] = 0x40;
    font.set(0x8550, kana);

    const struct {
        char mode;
        std::uint8_t k0l, k0r, k1l, k1r, k2l, k2r, h0, h1;
    } cases[] = {
        {'3', 0x01, 0x80, 0x00, 0x01, 0xDB, 0x6D, 0xC1, 0x60},
        {'1', 0x01, 0x00, 0x00, 0x01, 0x92, 0x49, 0x81, 0x40},
        {'2', 0x01, 0x00, 0x00, 0x01, 0x92, 0x49, 0x81, 0x40},
    };
    for (const auto& c : cases) {
        state::program.settings.font_mode = c.mode;
        put_text(1, 1, "\x93\xFA\xB1" "A", ATTR_NORMAL);
        EXPECT_EQ(cell(1, 1)[0], c.k0l) << c.mode;
        EXPECT_EQ(cell(2, 1)[0], c.k0r) << c.mode;
        EXPECT_EQ(cell(1, 1)[1], c.k1l) << c.mode;
        EXPECT_EQ(cell(2, 1)[1], c.k1r) << c.mode;
        EXPECT_EQ(cell(1, 1)[2], c.k2l) << c.mode;
        EXPECT_EQ(cell(2, 1)[2], c.k2r) << c.mode;
        EXPECT_EQ(cell(3, 1)[0], c.h0) << c.mode;
        EXPECT_EQ(cell(3, 1)[1], c.h1) << c.mode;
        // Single-byte characters are never bold.
        if (c.mode == '1') EXPECT_EQ(cell(4, 1), filled('A')) << "the driver's single-byte font";
        else EXPECT_EQ(cell(4, 1), glyph_of(char_glyph('A'))) << c.mode;
    }
}

TEST_F(ScreenTest, FontModeChoosesTheSourceOfSingleByteGlyphsAndTheBackslash) {
    FakeFontDriver font(m_);
    std::array<std::uint8_t, 32> backslash{};
    // Only the C0h-CFh bytes may reach the page. The 33h in every right half would reveal a
    // backslash drawn two cells wide or from the wrong side.
    for (int j = 0; j < 16; ++j) backslash[2 * j] = static_cast<std::uint8_t>(0xC0 | j), backslash[2 * j + 1] = 0x33;
    font.set(0x80DA, backslash);
    Cell backslash_left{};
    for (int j = 0; j < 16; ++j) backslash_left[j] = static_cast<std::uint8_t>(0xC0 | j);

    state::program.settings.font_mode = '1';
    put_text(1, 1, "z\\", ATTR_NORMAL);
    EXPECT_EQ(cell(1, 1), filled('z'));
    EXPECT_EQ(cell(2, 1), backslash_left);
    // Under mode '1' the backslash is not taken from the driver's single-byte font; it is
    // requested as double-byte code 80DAh and its left half is used.
    EXPECT_EQ(std::count(font.codes.begin(), font.codes.end(), 0x80DA), 1);

    for (char mode : {'3', '0', '2', 'x'}) {
        // Clears the requests of the pass before, so an empty list means that neither character of
        // this mode asked for a pattern.
        font.codes.clear();
        state::program.settings.font_mode = mode;
        put_text(1, 1, "z\\", ATTR_NORMAL);
        EXPECT_EQ(cell(1, 1), glyph_of(char_glyph('z'))) << mode;
        EXPECT_EQ(cell(2, 1), glyph_of(char_glyph(0x5C))) << mode << ": the Yen sign of the program's font";
        EXPECT_TRUE(font.codes.empty()) << mode;
    }
}

TEST_F(ScreenTest, AFontModeGivenByTheCallerStandsInForTheSetting) {
    FakeFontDriver font(m_);
    std::array<std::uint8_t, 32> kanji{};
    kanji[0] = 0x01, kanji[2] = 0x92, kanji[3] = 0x49;
    font.set(0x93FA, kanji);
    font.set(0x80DA, kanji);
    // These characters tell all three modes apart: '3' makes the kanji bold, '1' takes z and the
    // backslash from the driver, and '2' does neither.
    const char* text = "\x93\xFA" "z\\";
    const char modes[] = {'1', '3', '2'};
    for (char given : modes) {
        state::program.settings.font_mode = given;
        // Row 1 is drawn with the mode as the setting and serves as the reference. Row 2 then
        // passes the mode as an argument while the setting runs through all three values.
        put_text(1, 1, text, ATTR_NORMAL);
        for (char setting : modes) {
            state::program.settings.font_mode = setting;
            // The length argument comes before the mode, so 0 is passed to draw the whole text.
            put_text(1, 2, text, ATTR_NORMAL, 0, given);
            for (int col = 1; col <= 4; ++col)
                EXPECT_EQ(cell(col, 2), cell(col, 1)) << "given " << given << ", setting " << setting << ", column " << col;
        }
        // The inner loop leaves the setting at its last value, modes[2]; a call that stored its
        // argument would have changed it.
        EXPECT_EQ(state::program.settings.font_mode, modes[2]) << "the setting is left alone";
    }
}

TEST_F(ScreenTest, PutTextAsksTheFontDriverWithInterruptsOffAndTurnsThemOnAgain) {
    FakeFontDriver font(m_);
    state::program.settings.font_mode = '1';
    put_text(1, 1, "\x8A\xBF\xB1\\a", ATTR_NORMAL);
    // Four characters cause four calls: one fetches the whole single-byte font, and the kanji, the
    // katakana and the backslash fetch one pattern each.
    ASSERT_EQ(font.interrupts_on.size(), 4u) << "single-byte font, kanji, katakana, backslash";
    for (bool on : font.interrupts_on) EXPECT_FALSE(on);
    EXPECT_TRUE(m_.interrupts_enabled());
}

TEST_F(ScreenTest, DriverGlyphsAreKeptForTheDriverThatGaveThemAndNoLonger) {
    state::program.settings.font_mode = '1';
    // Must be read before the fake driver is constructed, since its constructor replaces the
    // vector. It is needed at the end to put the machine's own driver back.
    const machine::FarPtr own_driver = m_.vectors().get(0x60);
    FakeFontDriver font(m_);
    font.answers = false;
    // Causes two calls, for the font and the kanji, and neither reaches codes. An empty answer
    // must not be kept, or the next draw would show blanks.
    put_text(1, 1, "\x8A\xBF", ATTR_NORMAL);
    // What was not given is asked for again; what was given is asked for once.
    font.answers = true;
    put_text(1, 1, "\x8A\xBF\xB1" "a", ATTR_NORMAL);
    // The second draw uses another attribute and still makes no request, so glyphs are kept as
    // delivered and inverted only while drawing.
    put_text(1, 2, "\x8A\xBF\xB1" "a", ATTR_REVERSE);
    EXPECT_EQ(font.codes, (std::vector<std::uint16_t>{0x8ABF, 0x8550}));
    EXPECT_EQ(font.interrupts_on.size(), 5u) << "font and kanji unanswered, then font, kanji and katakana";
    const auto kanji = FakeFontDriver::default_pattern(0x8ABF);
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(cell(1, 2)[j], static_cast<std::uint8_t>(~kanji[2 * j])) << j;
        EXPECT_EQ(cell(2, 2)[j], static_cast<std::uint8_t>(~kanji[2 * j + 1])) << j;
    }
    EXPECT_EQ(cell(3, 2), inverted(filled(0x85)));
    EXPECT_EQ(cell(4, 2), inverted(filled('a')));

    {
        // Another machine with a driver at the same address: its own glyphs.
        machine::Machine other;
        machine::MachineScope scope(other);
        FakeFontDriver other_font(other);
        // Equal addresses are the point of this block: if they differed, telling the drivers apart
        // by address would be enough. Here the glyphs kept for one machine must not appear on
        // another.
        ASSERT_EQ(other.vectors().get(0x60), m_.vectors().get(0x60));
        std::array<std::uint8_t, 32> pattern{};
        pattern.fill(0x3C);
        other_font.set(0x8ABF, pattern);
        put_text(1, 1, "\x8A\xBF" "a", ATTR_NORMAL);
        EXPECT_EQ(other_font.codes, (std::vector<std::uint16_t>{0x8ABF}));
        // One call for the single-byte font and one for the kanji: nothing kept from the first
        // machine was used.
        EXPECT_EQ(other_font.interrupts_on.size(), 2u);
        for (int j = 0; j < 16; ++j) EXPECT_EQ(other.video_memory()[page_offset(2, 1, j)], 0x3C) << j;
    }

    // The machine's own driver back behind INT 60h: its glyphs, not the fake's.
    m_.vectors().set(0x60, own_driver);
    put_text(1, 3, "\x8A\xBF" "a", ATTR_NORMAL);
    const auto own = font_driver_pattern(m_, 0x8ABF);
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(cell(1, 3)[j], own[2 * j]) << j;
        EXPECT_EQ(cell(2, 3)[j], own[2 * j + 1]) << j;
    }
    EXPECT_NE(cell(3, 3), filled('a')) << "the single-byte font of the machine's driver";
}

// Far more codes than are kept, drawn in one order and then the other: each
// cell shows its own code's pattern whichever codes were kept in between,
// and a code drawn twice in a row is asked for once.
TEST_F(ScreenTest, KeptDriverGlyphsStayEachCodesOwnAsManyCodesComeAndGo) {
    state::program.settings.font_mode = '1';
    FakeFontDriver font(m_);
    std::vector<std::uint16_t> codes;
    // Ten lead bytes with 188 trail bytes each (40h-FCh without 7Fh) make 1880 codes, well above
    // the 1024 the assertion asks for.
    for (unsigned lead = 0x89; lead <= 0x92; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F) codes.push_back(static_cast<std::uint16_t>(lead << 8 | trail));
    ASSERT_GT(codes.size(), 4 * 256u);
    for (const bool backwards : {false, true}) {
        // The list is reversed once, in the second pass, so the codes drawn most recently come
        // first and may still be kept while the later ones have to be fetched again.
        if (backwards) std::reverse(codes.begin(), codes.end());
        for (const std::uint16_t code : codes) {
            const char text[] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), 0};
            const std::size_t asked = font.codes.size();
            put_text(1, 1, text, ATTR_NORMAL);
            put_text(1, 2, text, ATTR_NORMAL);
            // At most one new request for two draws. The first may find the glyph kept from
            // before; the second must never ask. The contents are checked either way, as a kept
            // glyph could belong to another code.
            ASSERT_LE(font.codes.size(), asked + 1) << std::hex << code;
            const auto want = FakeFontDriver::default_pattern(code);
            for (int row = 1; row <= 2; ++row)
                for (int j = 0; j < 16; ++j) {
                    ASSERT_EQ(cell(1, row)[j], want[2 * j]) << std::hex << code << " row " << row;
                    ASSERT_EQ(cell(2, row)[j], want[2 * j + 1]) << std::hex << code << " row " << row;
                }
        }
    }
}

// A text drawn in one call draws what its characters drawn one call each
// do: single-byte characters (mapped bytes, the backslash), double-byte and
// half-width ones between them, in every attribute and font mode, also
// where the text leaves the page.
TEST_F(ScreenTest, ATextDrawsAsItsCharactersDrawnOneByOne) {
    FakeFontDriver font(m_);
    // The text is longer than a row, so it passes column 80 at every starting place. Its later
    // characters then overwrite scan lines of earlier cells, which makes the left-to-right order
    // part of the result.
    const std::string text =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 abcdefgh\\ijklmnop\x7F\x18\x19\x80\xA0\xFDqrstuvw"
        "xyz0123\x8A\xBF" "4567890ab\xB1" "cdefghijklmno\\\\pqrstuvwxyz";
    const struct {
        int column, row;
    } places[] = {{1, 1}, {3, 12}, {40, 25}, {5, 26}};
    for (const char mode : {'1', '2', '3'})
        for (const std::uint8_t attribute : {ATTR_NORMAL, ATTR_REVERSE, ATTR_CURSOR})
            for (const auto& at : places) {
                fill_page_with_noise();
                put_text(at.column, at.row, text.c_str(), attribute, static_cast<int>(text.size()), mode);
                const auto whole = page();
                // Brings back exactly the page the first drawing started from, so the two results
                // can be compared byte for byte, including bytes neither drawing touched.
                fill_page_with_noise();
                int column = at.column;
                for (std::size_t i = 0; i < text.size();) {
                    // A double-byte character is passed as two bytes and moves on by two columns.
                    // Cutting it in half would give its trail byte a cell of its own.
                    const int n = console::is_lead_byte(static_cast<std::uint8_t>(text[i])) ? 2 : 1;
                    put_text(column, at.row, text.c_str() + i, attribute, n, mode);
                    column += n;
                    i += static_cast<std::size_t>(n);
                }
                ASSERT_EQ(whole, page()) << "mode " << mode << " attribute " << int{attribute} << " at " << at.column
                                         << "," << at.row;
            }
}

// A run of one double-byte character (the bars of full-width blanks) asks
// the driver once when it answers and at every character when it does not;
// a katakana or backslash in between asks for patterns of their own.
TEST_F(ScreenTest, ARunOfOneDoubleByteCharacterAsksTheDriverOnceUnlessItGaveNone) {
    state::program.settings.font_mode = '1';
    const struct {
        const char* text;
        bool answers;
        std::vector<std::uint16_t> asked;
    } cases[] = {
        {"\x8A\xBF\x8A\xBF\x8A\xBF", true, {0x8ABF}},
        {"\x8A\xBF\x8A\xBF\x8A\xBF", false, {}},
        {"\x8A\xBF\x8A\xBF\xB1\x8A\xBF\\\x8A\xBF", true, {0x8ABF, 0x8550, 0x80DA}},
    };
    for (const auto& c : cases) {
        // A new machine per case, because glyphs kept from an earlier case would hide requests.
        machine::Machine fresh;
        machine::MachineScope scope(fresh);
        FakeFontDriver font(fresh);
        font.answers = c.answers;
        put_text(1, 1, c.text, ATTR_REVERSE);
        EXPECT_EQ(font.codes, c.asked) << c.text;
        // Unanswered, every character and the single-byte font ask once each.
        if (!c.answers) {
            // Three kanji requests plus one for the single-byte font.
            EXPECT_EQ(font.interrupts_on.size(), 4u) << c.text;
        }
        // Without an answer the pattern counts as all zero, so under reverse the cells are
        // expected to be FFh.
        const auto kanji = c.answers ? FakeFontDriver::default_pattern(0x8ABF) : std::array<std::uint8_t, 32>{};
        int column = 1;
        for (const char* p = c.text; *p != '\0'; ++p, ++column) {
            if (static_cast<std::uint8_t>(*p) != 0x8A) continue;
            // Steps onto the trail byte; the loop header then steps past it. column is raised the
            // same way, so a kanji advances it by two and a katakana or backslash by one.
            ++p;
            for (int j = 0; j < 16; ++j) {
                ASSERT_EQ(fresh.video_memory()[page_offset(column, 1, j)], static_cast<std::uint8_t>(~kanji[2 * j])) << column;
                ASSERT_EQ(fresh.video_memory()[page_offset(column + 1, 1, j)], static_cast<std::uint8_t>(~kanji[2 * j + 1])) << column;
            }
            ++column;
        }
    }
}

TEST_F(ScreenTest, NoAnswerFromTheFontDriverDrawsBlankCells) {
    FakeFontDriver font(m_);
    font.answers = false;
    fill_page_with_noise();
    state::program.settings.font_mode = '1';
    put_text(1, 1, "\x8A\xBF\xB1\\a", ATTR_NORMAL);
    // Five cells for four characters, as the kanji takes two. Noise was there before, so the
    // blanks are really written.
    for (int col = 1; col <= 5; ++col) EXPECT_EQ(cell(col, 1), Cell{}) << "column " << col;
    put_text(1, 2, "\x8A\xBF", ATTR_REVERSE);
    EXPECT_EQ(cell(1, 2), filled(0xFF));
    EXPECT_EQ(cell(2, 2), filled(0xFF));
}

// --- cell primitives --------------------------------------------------------

TEST_F(ScreenTest, CellsPartlyOffThePageDrawOnlyTheirScanLinesOnIt) {
    // Row 26 loses its last scan line past the page's end; row 0 and column 0
    // begin before it, some scan lines landing in the banks above.
    const struct {
        int column, row;
    } cells[] = {{1, 26}, {80, 26}, {1, 0}, {0, 1}};
    const Cell a = glyph_of(char_glyph('A'));
    const Cell frame = glyph_of(frame_glyph(7));  // an overlay: its zero bytes keep the page
    state::program.settings.font_mode = '2';
    for (const auto& c : cells) {
        const struct {
            const char* what;
            std::function<void()> draw;
            // Gives the byte a scan line should hold from the byte before it, so replacing,
            // inverting, ORing and overlaying are all checked by the same loop.
            std::function<std::uint8_t(int scan, std::uint8_t before)> expected;
        } cases[] = {
            {"put_text", [&] { put_text(c.column, c.row, "A", ATTR_REVERSE); }, [&](int j, std::uint8_t) { return static_cast<std::uint8_t>(~a[j]); }},
            {"clear_cells", [&] { clear_cells(c.column, c.row, 1); }, [](int, std::uint8_t) { return std::uint8_t{0}; }},
            {"inverse run", [&] { put_box_glyph(c.column, c.row, 1, 0x63); }, [](int, std::uint8_t b) { return static_cast<std::uint8_t>(~b); }},
            {"thin line", [&] { put_box_glyph(c.column, c.row, 1, 0x0F); }, [](int j, std::uint8_t b) { return j == 0 ? std::uint8_t{0xFF} : b; }},
            {"frame glyph", [&] { draw_glyph(c.column, c.row, 1, 7); }, [&](int j, std::uint8_t b) { return frame[j] ? frame[j] : b; }},
        };
        for (const auto& k : cases) {
            fill_page_with_noise();
            std::vector<std::uint8_t> expected = page();
            int on_page = 0;
            for (int j = 0; j < 16; ++j) {
                // The signed cast turns offsets before the page into negative numbers, so one
                // range check handles both ends.
                const auto at = static_cast<std::int32_t>(cell_offset(c.column, c.row, j));
                if (at < 0 || at >= static_cast<std::int32_t>(expected.size())) continue;
                expected[static_cast<std::size_t>(at)] = k.expected(j, expected[static_cast<std::size_t>(at)]);
                ++on_page;
            }
            // Makes sure each position is really partial: at least one scan line on the page and
            // at least one off it.
            ASSERT_GT(on_page, 0);
            ASSERT_LT(on_page, 16);
            k.draw();
            // Compares the whole page, so a scan line that should have been dropped but was
            // written somewhere else is found too.
            EXPECT_EQ(differences(expected, page()), std::vector<std::size_t>{}) << k.what << " at " << c.column << "/" << c.row;
        }
    }
}

TEST_F(ScreenTest, ClearCellsBlanksExactlyTheRun) {
    // A5h is never zero, so every cleared byte counts as a difference: 7 cells of 16 lines give
    // exactly 112.
    std::fill(vram().begin(), vram().end(), 0xA5);
    const auto before = page();
    clear_cells(10, 4, 7);
    for (int col = 10; col <= 16; ++col) EXPECT_EQ(cell(col, 4), Cell{}) << col;
    EXPECT_EQ(differences(before, page()).size(), 7u * 16u);
    clear_cells(1, 25, 80);
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(cell(col, 25), Cell{}) << col;
}

TEST_F(ScreenTest, DrawGlyphOverlaysFrameGlyphsAndReplacesWithTitleGlyphs) {
    const Cell background = filled(0x5A);
    for (int glyph = 1; glyph <= 23; ++glyph) {
        for (int col = 1; col <= 5; ++col) set_cell(col, 9, background);
        draw_glyph(2, 9, 3, glyph);
        const Cell g = glyph_of(frame_glyph(glyph));
        Cell expected{};
        // Glyphs 1-16 let the background through wherever a scan line is zero; from 17 on, zero
        // lines are written as well.
        for (int j = 0; j < 16; ++j) expected[j] = (glyph <= 16 && g[j] == 0) ? background[j] : g[j];
        for (int col = 2; col <= 4; ++col) EXPECT_EQ(cell(col, 9), expected) << "glyph " << glyph << " column " << col;
        EXPECT_EQ(cell(1, 9), background);
        EXPECT_EQ(cell(5, 9), background);
    }
}

// Runs of frame pieces and box lines of every length around a machine
// word's eight cells, over a background: each cell of the run gets the
// glyph, the cells beside it keep theirs. On row 26 the scan line past the
// page's end is lost and nothing else changes.
TEST_F(ScreenTest, GlyphRunsOfAnyLengthDrawEveryCellOfTheRunAndNoOther) {
    constexpr std::uint8_t background = 0x5A;
    // How a glyph meets the page: replaces writes every line, overlays_blank_lines skips zero
    // lines, and ors merges the bits with what is there.
    enum class Ink { replaces, overlays_blank_lines, ors };
    const struct {
        const char* what;
        bool box;
        int glyph;  // draw_glyph's number, or put_box_glyph's code
        Ink ink;
        Cell pattern;
    } kinds[] = {
        {"frame piece", false, 2, Ink::overlays_blank_lines, glyph_of(frame_glyph(2))},
        {"title bar", false, 19, Ink::replaces, glyph_of(frame_glyph(19))},
        {"thin line", true, 0x0C, Ink::ors, glyph_of(char_glyph(0x10))},
        {"hatched bar", true, 0x16, Ink::replaces, glyph_of(char_glyph(0x1A))},
    };
    auto on_page = [&](int col, int row, int j) { return page_offset(col, row, j) < vram().size(); };
    for (const auto& k : kinds)
        for (const int row : {9, 26})
            for (const int count : {1, 2, 7, 8, 9, 16, 17, 70}) {
                const int left = 3;
                for (int col = 1; col <= 80; ++col)
                    for (int j = 0; j < 16; ++j)
                        if (on_page(col, row, j)) vram()[page_offset(col, row, j)] = background;
                // Taken after the row is filled. The rest of the page still holds what earlier
                // cases left, so it can only be judged against this copy.
                const auto before = page();
                if (k.box)
                    put_box_glyph(left, row, count, static_cast<std::uint8_t>(k.glyph));
                else
                    draw_glyph(left, row, count, k.glyph);
                std::size_t changed = 0;
                for (int col = 1; col <= 80; ++col)
                    for (int j = 0; j < 16; ++j) {
                        if (!on_page(col, row, j)) continue;
                        std::uint8_t want = background;
                        if (col >= left && col < left + count) {
                            const std::uint8_t g = k.pattern[j];
                            want = k.ink == Ink::replaces                 ? g
                                   : k.ink == Ink::ors                    ? static_cast<std::uint8_t>(background | g)
                                   : g == 0                               ? background
                                                                          : g;
                        }
                        const std::uint8_t got = vram()[page_offset(col, row, j)];
                        // Counts changed bytes within the row. A glyph byte that happens to equal
                        // the background is not counted here, nor would it be by differences().
                        changed += got != background;
                        ASSERT_EQ(got, want) << k.what << " row " << row << " count " << count << " column " << col
                                             << " line " << j;
                    }
                // Equal totals mean that no byte outside the 80 columns of this row was changed.
                EXPECT_EQ(differences(before, page()).size(), changed) << k.what << " row " << row << " count " << count;
            }
}

TEST_F(ScreenTest, InverseRunInvertsExactlyCountCellsAndUndoesItself) {
    for (int count : {1, 2, 3, 7, 80}) {
        fill_page_with_noise();
        const auto before = page();
        put_box_glyph(1, 14, count, 0x63);
        const auto diff = differences(before, page());
        // Inverting changes every byte whatever its value, so 16 differences per cell is exact
        // even on noise.
        EXPECT_EQ(diff.size(), static_cast<std::size_t>(count) * 16) << "count " << count;
        for (std::size_t at : diff) EXPECT_EQ(page()[at], static_cast<std::uint8_t>(~before[at]));
        // Inverting twice gives back the original, so the same call both draws and removes a
        // highlight without a saved copy.
        put_box_glyph(1, 14, count, 0x63);
        EXPECT_EQ(page(), before) << "count " << count;
    }
}

TEST_F(ScreenTest, ThinLinesCombineAndOtherBoxGlyphsReplace) {
    fill_page_with_noise();
    // Starts from blank cells, since thin lines are ORed and noise would stay visible between
    // them.
    clear_cells(30, 8, 2);
    put_box_glyph(30, 8, 2, 0x0C);  // full line at the bottom
    put_box_glyph(30, 8, 2, 0x0F);  // full line at the top
    Cell both{};
    both[0] = 0xFF;
    both[15] = 0xFF;
    EXPECT_EQ(cell(30, 8), both);
    EXPECT_EQ(cell(31, 8), both);
    // The vertical lines are whole glyphs: they replace the cell.
    put_box_glyph(31, 8, 1, 0x11);
    EXPECT_EQ(cell(31, 8), glyph_of(char_glyph(0x15)));
    // Half lines at the bottom, left and right, meet in the middle.
    clear_cells(33, 8, 1);
    put_box_glyph(33, 8, 1, 0x0B);
    put_box_glyph(33, 8, 1, 0x0D);
    EXPECT_EQ(cell(33, 8)[15], 0xFF);
    // A thin line is ORed over whatever the cell holds.
    set_cell(34, 8, filled(0x81));
    put_box_glyph(34, 8, 1, 0x10);
    // The background bits 80h and 01h survive in F1h, and the next scan line stays 81h because the
    // line is one pixel high.
    EXPECT_EQ(cell(34, 8)[0], 0xF1);
    EXPECT_EQ(cell(34, 8)[1], 0x81);

    put_box_glyph(30, 8, 1, 0x16);  // hatched bar, middle
    EXPECT_EQ(cell(30, 8), glyph_of(char_glyph(0x1A)));
    put_box_glyph(31, 8, 1, 0x7B);  // thick frame corner
    EXPECT_EQ(cell(31, 8), glyph_of(char_glyph(0x7F)));
}

TEST_F(ScreenTest, UnderlineRunWritesOnlyTheBottomScanLine) {
    fill_page_with_noise();
    const auto before = page();
    put_box_glyph(5, 20, 12, 0x4D);
    const auto diff = differences(before, page());
    // Noise bytes that were FFh already do not appear among the differences, so their number is
    // not checked. The loop below settles which bytes should be underlined.
    for (std::size_t at : diff) EXPECT_EQ(page()[at], 0xFF);
    // The run covers columns 5-16; 4 and 17 are included to catch a run that starts early or ends
    // late.
    for (int col = 4; col <= 17; ++col)
        for (int j = 0; j < 16; ++j) {
            const std::size_t at = page_offset(col, 20, j);
            const bool underlined = col >= 5 && col <= 16 && j == 15;
            EXPECT_EQ(page()[at], underlined ? 0xFF : before[at]) << col << "/" << j;
        }
}

TEST_F(ScreenTest, FolderIconCoversTwoCells) {
    fill_page_with_noise();
    // Columns 79 and 80 of row 25 are the last place where the two-cell icon fits on the page. Its
    // bytes alternate left and right like a double-byte glyph.
    draw_folder_icon(79, 25);
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(cell(79, 25)[j], FolderIcon[2 * j]);
        EXPECT_EQ(cell(80, 25)[j], FolderIcon[2 * j + 1]);
    }
}

// --- saved regions and windows ---------------------------------------------

TEST_F(ScreenTest, SaveRegionKeepsRowsScanLinesAndColumnsInOrder) {
    for (int row = 3; row <= 4; ++row)
        for (int col = 7; col <= 9; ++col) {
            Cell c{};
            for (int j = 0; j < 16; ++j) c[j] = static_cast<std::uint8_t>(row * 100 + col * 10 + j);
            set_cell(col, row, c);
        }
    ScreenSave save = save_region(7, 3, 9, 4);
    ASSERT_EQ(save.size(), 3u * 16u * 2u);
    // The block is taken from the machine's far heap and is exactly as large as the saved bytes,
    // with nothing added for position or size. The caller has to remember the rectangle.
    EXPECT_EQ(m_.far_heap().used(), save.size());
    std::size_t i = 0;
    for (int row = 3; row <= 4; ++row)
        for (int j = 0; j < 16; ++j)
            for (int col = 7; col <= 9; ++col, ++i) EXPECT_EQ(save.bytes()[i], static_cast<std::uint8_t>(row * 100 + col * 10 + j));
    ScreenSave whole = save_region(1, 1, 80, 25);
    EXPECT_EQ(whole.size(), 32000u);
    EXPECT_EQ(region_size(1, 1, 80, 25), 32000u);
}

TEST_F(ScreenTest, RestoreRegionPutsBackEveryByteFreesTheBlockAndHomesTheCursor) {
    fill_page_with_noise();
    const auto before = page();
    ScreenSave save = save_region(20, 5, 60, 18);
    // 41 cells per row is the width of columns 20-60, so the whole saved rectangle is changed
    // before it is restored.
    for (int row = 5; row <= 18; ++row) put_box_glyph(20, row, 41, 0x63);
    machine::Regs r;
    r.ax = 0x0200;
    // Function 02h of INT 10h takes the row in DH and the column in DL, so the cursor goes to row
    // 12, column 34. Without this, finding it at 0,0 afterwards would prove nothing.
    r.dx = 0x0C22;
    m_.int86(0x10, r);
    // The save is moved in: restoring consumes it, and the far heap is empty afterwards.
    restore_region(20, 5, 60, 18, std::move(save));
    EXPECT_EQ(page(), before);
    EXPECT_EQ(m_.far_heap().used(), 0u);
    EXPECT_EQ(m_.video().cursor_row(), 0);
    EXPECT_EQ(m_.video().cursor_col(), 0);
}

TEST_F(ScreenTest, CallersBufferSaveAndRestoreMatchTheHeapForms) {
    fill_page_with_noise();
    const auto before = page();
    // 10 columns * 16 scan lines * 4 rows = 640 bytes. The buffer must match the rectangle, as it
    // carries no size of its region.
    std::array<std::uint8_t, 10 * 16 * 4> buffer{};
    save_region_into(30, 10, 39, 13, buffer);
    EXPECT_EQ(m_.far_heap().used(), 0u);
    ScreenSave heap_save = save_region(30, 10, 39, 13);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), heap_save.bytes().begin(), heap_save.bytes().end()));
    for (int row = 10; row <= 13; ++row) clear_cells(30, row, 10);
    machine::Regs r;
    r.ax = 0x0200;
    r.dx = 0x0505;
    m_.int86(0x10, r);
    // Needs the same corners as the save. Unlike restore_region it leaves the storage with the
    // caller, but it homes the cursor in the same way.
    restore_region_from(30, 10, 39, 13, buffer);
    EXPECT_EQ(page(), before);
    EXPECT_EQ(m_.video().cursor_row(), 0);
    EXPECT_EQ(m_.video().cursor_col(), 0);
}

TEST_F(ScreenTest, OpenWindowThenRestoringTheOuterRectangleLeavesThePageAsBefore) {
    fill_page_with_noise();
    const auto before = page();
    // The corners name the inside of the window. The frame lies one cell further out on each side,
    // so the saved area is 12,2 to 77,22.
    ScreenSave save = open_window(13, 3, 76, 21);
    EXPECT_EQ(save.size(), region_size(12, 2, 77, 22));
    const auto drawn = page();
    for (std::size_t at : differences(before, drawn)) {
        // Nothing outside the outer rectangle was touched.
        const std::size_t bank_offset = at % 0x2000;
        // Reverses page_offset: 4552h is bank 2 with 552h in it, so y = 2 + 4 * 17 = 70, which is
        // column 3 of row 5. Bytes past the last pixel row of a bank come out as row 26 and fail
        // the check.
        const int y = static_cast<int>((at / 0x2000) + 4 * (bank_offset / 0x50));
        const int col = static_cast<int>(bank_offset % 0x50) + 1;
        const int row = y / 16 + 1;
        EXPECT_TRUE(col >= 12 && col <= 77 && row >= 2 && row <= 22) << "column " << col << " row " << row;
    }
    // Takes the outer rectangle and not the corners given to open_window; the saved bytes only fit
    // that one.
    restore_region(12, 2, 77, 22, std::move(save));
    EXPECT_EQ(page(), before);
    EXPECT_EQ(m_.far_heap().used(), 0u);
}

TEST_F(ScreenTest, OpenWindowPlacesFrameAndTitleBarGlyphs) {
    // On a blank page every frame glyph shows as it is.
    ScreenSave save = open_window(11, 6, 20, 9);
    const struct {
        int column, row, glyph;
    } cases[] = {
        {10, 5, 1}, {11, 5, 2}, {12, 5, 3}, {13, 5, 2}, {18, 5, 2}, {19, 5, 4}, {20, 5, 2}, {21, 5, 5},
        {10, 6, 6}, {21, 6, 16}, {10, 7, 7}, {21, 7, 15}, {10, 8, 7}, {21, 8, 15}, {10, 9, 8}, {21, 9, 14},
        {10, 10, 9}, {11, 10, 11}, {12, 10, 10}, {13, 10, 11}, {18, 10, 11}, {19, 10, 12}, {20, 10, 11}, {21, 10, 13},
        {11, 6, 17}, {12, 6, 18}, {13, 6, 19}, {16, 6, 19}, {17, 6, 20}, {18, 6, 21}, {19, 6, 22}, {20, 6, 23},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cell(c.column, c.row), glyph_of(frame_glyph(c.glyph))) << c.column << "," << c.row << " glyph " << c.glyph;
    for (int row = 7; row <= 9; ++row)
        for (int col = 11; col <= 20; ++col) EXPECT_EQ(cell(col, row), Cell{}) << col << "," << row;

    // The narrowest window: no middle run on the frame rows, no solid fill.
    ScreenSave narrow = open_window(41, 15, 46, 16);
    EXPECT_EQ(cell(41, 15), glyph_of(frame_glyph(17)));
    EXPECT_EQ(cell(42, 15), glyph_of(frame_glyph(18)));
    EXPECT_EQ(cell(43, 15), glyph_of(frame_glyph(20)));
    EXPECT_EQ(cell(46, 15), glyph_of(frame_glyph(23)));
    EXPECT_EQ(cell(42, 14), glyph_of(frame_glyph(3)));
    EXPECT_EQ(cell(43, 14), glyph_of(frame_glyph(2)));
    EXPECT_EQ(cell(44, 14), glyph_of(frame_glyph(2)));
    EXPECT_EQ(cell(45, 14), glyph_of(frame_glyph(4)));
}

TEST_F(ScreenTest, OpenHatchedFrameDrawsTheThickFrameAndRestores) {
    fill_page_with_noise();
    const auto before = page();
    ScreenSave save = open_hatched_frame(5, 5, 12, 9);
    // Here the given corners are the outer edge, unlike open_window: the frame is drawn inside
    // them, and the same rectangle is used to restore.
    EXPECT_EQ(save.size(), region_size(5, 5, 12, 9));
    const struct {
        int column, row, glyph;
    } cases[] = {{5, 5, 0x7F}, {6, 5, 0x80}, {11, 5, 0x80}, {12, 5, 0x81}, {5, 6, 0x82}, {5, 8, 0x82},
                 {12, 6, 0x83}, {12, 8, 0x83}, {5, 9, 0x84}, {6, 9, 0x85}, {11, 9, 0x85}, {12, 9, 0x86}};
    for (const auto& c : cases) EXPECT_EQ(cell(c.column, c.row), glyph_of(char_glyph(c.glyph))) << c.column << "," << c.row;
    for (int row = 6; row <= 8; ++row)
        for (int col = 6; col <= 11; ++col) EXPECT_EQ(cell(col, row), Cell{});
    restore_region(5, 5, 12, 9, std::move(save));
    EXPECT_EQ(page(), before);
}

TEST_F(ScreenTest, OutOfMemoryClearsTheScreenPrintsTheMessageAndEnds) {
    // What the console shows for the expected bytes, on a machine of its own.
    machine::Machine reference;
    {
        machine::MachineScope on(reference);
        reference.console().write("\x1B[2J");
        reference.console().write("\x83\x81\x83\x82\x83\x8A\x95\x73\x91\xAB\x82\xC5\x82\xB7.\n");  // メモリ不足です.
    }
    // Hidden first, so that the visible cursor checked later must come from the way the program
    // ends.
    hide_cursor();
    fill_page_with_noise();
    // The window with its frame needs 13 * 16 * 6 = 1248 bytes, so 100 is certain to be too few.
    m_.far_heap().set_capacity(100);
    try {
        open_window(10, 5, 20, 8);
        ADD_FAILURE() << "no block, yet the program went on";
    } catch (const machine::ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_TRUE(m_.video().cursor_visible());
    EXPECT_EQ(m_.far_heap().used(), 0u);
    const std::vector<std::uint8_t> expected(reference.video_memory().begin(), reference.video_memory().end());
    // Without kanji patterns the message may leave the page blank, so its visibility is only
    // demanded when the driver has them.
    if (font_driver_has_kanji(reference)) {
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](std::uint8_t b) { return b != 0; })) << "the message shows";
    }
    auto diff = differences(page(), expected);
    // Only the 8000 bytes of each bank that show count; the rest is never drawn.
    std::erase_if(diff, [](std::size_t at) { return at % 0x2000 >= 0x1F40; });
    EXPECT_TRUE(diff.empty()) << diff.size() << " bytes differ, the first at " << std::hex << (diff.empty() ? 0 : diff[0]);
    EXPECT_EQ(m_.console().row(), reference.console().row());
    EXPECT_EQ(m_.console().column(), reference.console().column());
}

// --- scrolling --------------------------------------------------------------

TEST_F(ScreenTest, ScrollsMoveWholeCellRowsAndLeaveTheVacatedRow) {
    using Scroll = void (*)(int, int, int, int);
    const struct {
        const char* name;
        Scroll scroll;
        int by;
    } cases[] = {{"up one", scroll_up_one, -1}, {"down one", scroll_down_one, 1}, {"up two", scroll_up_two, -2}, {"down two", scroll_down_two, 2}};
    for (const auto& c : cases) {
        fill_page_with_noise();
        const auto before = page();
        auto old_cell = [&](int col, int row) {
            Cell out{};
            for (int j = 0; j < 16; ++j) out[j] = before[page_offset(col, row, j)];
            return out;
        };
        c.scroll(5, 8, 70, 21);
        for (int row = 1; row <= 25; ++row)
            for (int col : {4, 5, 37, 70, 71}) {
                // The row whose content should arrive here. Scrolling up by one gives from = row +
                // 1, so row 7 receives row 8 although it lies above the given region, and row 21
                // is left as it was.
                const int from = row - c.by;
                // Only rows 8-21 are sources, but the targets extend past the region by the scroll
                // distance. Scrolling down by two writes rows 10-23, so callers need that much
                // room beside the region.
                const bool moved = col >= 5 && col <= 70 && from >= 8 && from <= 21;
                EXPECT_EQ(cell(col, row), moved ? old_cell(col, from) : old_cell(col, row)) << c.name << " column " << col << " row " << row;
            }
    }
}

TEST_F(ScreenTest, ScrollUpOneOverRowsEightToTwentyOne) {
    fill_page_with_noise();
    const Cell row8 = cell(1, 8), row21 = cell(1, 21), row22 = cell(1, 22);
    scroll_up_one(1, 8, 80, 21);
    EXPECT_EQ(cell(1, 7), row8);
    EXPECT_EQ(cell(1, 20), row21);
    // After the move, the same line is on rows 20 and 21. Clearing or redrawing row 21 is up to
    // the caller.
    EXPECT_EQ(cell(1, 21), row21) << "the vacated row keeps its old content";
    EXPECT_EQ(cell(1, 22), row22);
}

// --- mode, cursor and driver calls ------------------------------------------

TEST_F(ScreenTest, ModeAndCursorCallsReachTheVideoBios) {
    fill_page_with_noise();
    const unsigned sets = m_.video().mode_sets();
    enter_graphics_mode();
    EXPECT_EQ(m_.video().mode(), 0x74);
    // Setting the mode also clears the page, which the next check sees because noise was there
    // before.
    EXPECT_EQ(m_.video().mode_sets(), sets + 1);
    EXPECT_TRUE(std::all_of(vram().begin(), vram().end(), [](std::uint8_t b) { return b == 0; }));
    hide_cursor();
    // The cursor is hidden by a start line greater than its end line; showing it again sets the
    // end line back to 0Fh.
    EXPECT_EQ(m_.video().cursor_start(), 0x0F);
    EXPECT_EQ(m_.video().cursor_end(), 0x00);
    EXPECT_FALSE(m_.video().cursor_visible());
    show_cursor();
    EXPECT_EQ(m_.video().cursor_end(), 0x0F);
    EXPECT_TRUE(m_.video().cursor_visible());
    hide_cursor();
    video_bios_82();
    EXPECT_TRUE(m_.video().cursor_visible());

    EXPECT_EQ(display_needs_setup(), 0);
    m_.video().require_setup();
    // The display reports that it needs setup until the graphics mode is entered again.
    EXPECT_NE(display_needs_setup(), 0);
    enter_graphics_mode();
    EXPECT_EQ(display_needs_setup(), 0);
}

TEST_F(ScreenTest, DisplayDriverCallIsFunctionZeroCOfTheFontDriver) {
    std::vector<std::uint16_t> ax;
    // Read before the spy is installed; reading it afterwards would make the spy call itself
    // without end.
    const machine::FarPtr driver = m_.vectors().get(0x60);
    const machine::FarPtr spy = m_.vectors().add_code(machine::seg::program, [&](machine::Regs& r) {
        ax.push_back(r.ax);
        // Passes the call on, so the driver still does its work and can change the registers the
        // caller sees.
        m_.call_far(driver, r);
    });
    m_.vectors().set(0x60, spy);
    display_driver_0c();
    ASSERT_EQ(ax.size(), 1u);
    EXPECT_EQ(ax[0], 0x0C00);
}

// --- with the machine's own fonts -------------------------------------------

class ScreenFontTest : public ScreenTest {
protected:
    std::array<std::uint8_t, 32> driver_pattern(std::uint16_t code) { return font_driver_pattern(m_, code); }
    void SetUp() override {
        // Skips instead of failing, because these tests compare real kanji and need a font that
        // has them. It runs after the fixture's constructor, so m_ is ready to be asked.
        if (!font_driver_has_kanji(m_)) ZARVO_SKIP_FOR_MISSING_PACKAGE("the font driver has no kanji patterns (xfonts-shinonome)");
    }
};

TEST_F(ScreenFontTest, KanjiComeFromTheFontDriverAndAreBoldUnderModeThree) {
    const auto p = driver_pattern(0x8ABF);  // 漢
    for (char mode : {'1', '3'}) {
        state::program.settings.font_mode = mode;
        put_text(1, 1, "\x8A\xBF", ATTR_NORMAL);
        for (int j = 0; j < 16; ++j) {
            // The two bytes are joined so that the bold shift carries a pixel from the left cell
            // into the right: a row of 0100h becomes 0180h.
            auto w = static_cast<std::uint16_t>(p[2 * j] << 8 | p[2 * j + 1]);
            if (mode == '3') w = static_cast<std::uint16_t>(w | w >> 1);
            EXPECT_EQ(cell(1, 1)[j], w >> 8) << mode << " scan " << j;
            EXPECT_EQ(cell(2, 1)[j], w & 0xFF) << mode << " scan " << j;
        }
    }
    state::program.settings.font_mode = '1';
    put_text(3, 1, "A", ATTR_NORMAL);
    put_text(4, 1, "\\", ATTR_NORMAL);
    const auto backslash = driver_pattern(0x80DA);
    // Compares the left half only, the part that a one-cell backslash shows of its double-byte
    // pattern.
    for (int j = 0; j < 16; ++j) EXPECT_EQ(cell(4, 1)[j], backslash[2 * j]);
    EXPECT_NE(cell(3, 1), Cell{}) << "the driver's own A";
}

}  // namespace
