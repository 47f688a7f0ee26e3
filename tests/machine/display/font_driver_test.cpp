/*
 * Checks the glyphs the font driver hands out and that the machine's glyph registry can turn them
 * back into text. Double-byte codes give 32-byte patterns through pattern(), single-byte codes lie
 * in one table of 16-byte glyphs, and interrupt 60h offers both at addresses in machine memory.
 * Most tests share a fixture that builds a machine, fetch a glyph, check its pixels and then look
 * it up in the registry. The last test builds its own machines, with a font directory that does
 * not exist.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "machine/display/font_driver.hpp"
#include "machine/display/glyph_registry.hpp"
#include "machine/pc/machine.hpp"

using namespace machine;

namespace {

using Pattern = std::array<std::uint8_t, 32>;

// An empty span counts as blank too, so a size has to be checked separately where it matters.
bool blank(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// A pattern stores each row as a left and a right byte, so row 3 is p[6] and p[7]; this keeps the
// even-indexed ones.
std::array<std::uint8_t, 16> left_bytes(const Pattern& p) {
    std::array<std::uint8_t, 16> out;
    for (int row = 0; row < 16; ++row) out[row] = p[2 * row];
    return out;
}

bool right_bytes_blank(const Pattern& p) {
    for (int row = 0; row < 16; ++row)
        if (p[2 * row + 1] != 0) return false;
    return true;
}

// Leftmost set pixel of a one-byte row, or -1.
int leftmost(std::uint8_t row) {
    // Bit 7 is the leftmost pixel: for 0x18 the first hit is at x = 3.
    for (int x = 0; x < 8; ++x)
        if (row & (0x80 >> x)) return x;
    return -1;
}

// Members are built in this order: the scope needs the finished machine, and font refers to the
// driver inside it. Each test gets a new fixture, and with it a new machine.
class FontDriverTest : public ::testing::Test {
protected:
    Machine m;
    MachineScope scope{m};
    FontDriver& font = m.font();
};

}  // namespace

TEST_F(FontDriverTest, KanjiPatternsAreDrawnAndRegisteredWithTheirText) {
    struct Case {
        std::uint16_t code;
        const char* text;
    };
    const Case cases[] = {{0x889F, "亜"}, {0x82A0, "あ"}, {0x8341, "ア"}, {0x93FA, "日"}, {0x8160, "～"}, {0xEAA4, "熙"}};
    for (const Case& c : cases) {
        const Pattern p = font.pattern(c.code);
        EXPECT_FALSE(blank(p)) << std::hex << c.code;
        EXPECT_EQ(m.glyphs().find(p), std::optional<std::string_view>(c.text)) << std::hex << c.code;
        // find gives only the text, while match also tells the style, so the emboldened pattern
        // must lead back to the same character and be marked bold.
        const GlyphMatch* bold = m.glyphs().match(embolden_double(p));
        ASSERT_NE(bold, nullptr) << std::hex << c.code;
        EXPECT_EQ(bold->text, c.text);
        EXPECT_EQ(bold->style, GlyphStyle::bold);
    }
    EXPECT_NE(font.pattern(0x889F), font.pattern(0x88A0));
}

TEST_F(FontDriverTest, GlyphsSitOnTheCellsBaseline) {
    // The box-drawing horizontal line runs through the middle of its cell pair.
    const Pattern line = font.pattern(0x849F);
    // Each row must be wholly set or wholly clear, and only row 7 set, so a glyph shifted up or
    // down by even one row fails.
    for (int row = 0; row < 16; ++row) {
        const bool full = line[2 * row] == 0xFF && line[2 * row + 1] == 0xFF;
        const bool empty = line[2 * row] == 0 && line[2 * row + 1] == 0;
        EXPECT_TRUE(full || empty) << row;
        EXPECT_EQ(full, row == 7) << row;
    }
    EXPECT_EQ(m.glyphs().find(line), std::optional<std::string_view>("─"));
}

TEST_F(FontDriverTest, BackslashCodeGivesADescendingDiagonalInTheLeftByte) {
    const Pattern p = font.pattern(FontDriver::backslash_code);
    EXPECT_TRUE(right_bytes_blank(p));
    const auto glyph = left_bytes(p);
    // Starting at -1 lets the first inked row pass whatever its column.
    int last = -1, rows_with_ink = 0;
    for (std::uint8_t row : glyph) {
        const int x = leftmost(row);
        if (x < 0) continue;
        ++rows_with_ink;
        EXPECT_GE(x, last) << "a backslash leans right going down";
        last = x;
    }
    EXPECT_GE(rows_with_ink, 10);
    // last now holds the column of the lowest inked row. A vertical stroke at the left edge would
    // pass the loop but fail here.
    EXPECT_GE(last, 5);
    EXPECT_EQ(m.glyphs().find(glyph), std::optional<std::string_view>("\\"));
    // Not the Yen sign of the single-byte font.
    const auto yen = font.single_byte_font().subspan(0x5C * 16, 16);
    EXPECT_FALSE(std::equal(glyph.begin(), glyph.end(), yen.begin()));
}

TEST_F(FontDriverTest, HalfwidthCodesGiveTheSingleByteKatakanaInTheLeftByte) {
    const auto table = font.single_byte_font();
    for (std::uint16_t code = FontDriver::halfwidth_first; code <= FontDriver::halfwidth_last; ++code) {
        // Maps the double-byte code to its place in the single-byte table: 0x8540 - 0x849F = 0xA1,
        // whose text is U+FF61.
        const unsigned byte = code - 0x849F;
        const Pattern p = font.pattern(code);
        const auto glyph = left_bytes(p);
        EXPECT_TRUE(right_bytes_blank(p)) << std::hex << code;
        EXPECT_FALSE(blank(glyph)) << std::hex << code;
        EXPECT_TRUE(std::equal(glyph.begin(), glyph.end(), table.begin() + byte * 16)) << std::hex << code;

        const char32_t expected = U'\uFF61' + (byte - 0xA1);
        const auto text = m.glyphs().find(glyph);
        ASSERT_TRUE(text) << std::hex << code;
        ASSERT_EQ(text->size(), 3u);
        // Joins the payload bits of a three-byte UTF-8 sequence: EF BD B1 gives 0xF000 + 0xF40 +
        // 0x31 = U+FF71. The masks also drop the sign bits that a signed char would carry along.
        const char32_t decoded = (char32_t(text->at(0)) & 0x0F) << 12 | (char32_t(text->at(1)) & 0x3F) << 6 | (char32_t(text->at(2)) & 0x3F);
        EXPECT_EQ(decoded, expected) << std::hex << code;
        const GlyphMatch* bold = m.glyphs().match(embolden_single(glyph));
        ASSERT_NE(bold, nullptr);
        EXPECT_EQ(bold->style, GlyphStyle::bold);
        EXPECT_EQ(bold->text, *text);
    }
}

TEST_F(FontDriverTest, SingleByteFontIsJisRoman) {
    const auto table = font.single_byte_font();
    ASSERT_EQ(table.size(), 256u * 16);
    EXPECT_TRUE(blank(table.subspan(0x20 * 16, 16)));
    struct Case {
        unsigned code;
        const char* text;
    };
    for (const Case& c : {Case{'A', "A"}, Case{'z', "z"}, Case{'0', "0"}, Case{0x5C, "¥"}, Case{0x7E, "~"}, Case{0xB1, "ｱ"}}) {
        const auto glyph = table.subspan(c.code * 16, 16);
        EXPECT_FALSE(blank(glyph)) << c.text;
        EXPECT_EQ(m.glyphs().find(glyph), std::optional<std::string_view>(c.text)) << c.text;
    }
    // The overline keeps to the top of the cell.
    const auto overline = table.subspan(0x7E * 16, 16);
    // Some ink must lie in rows 0 to 3 and none from row 6 down; rows 4 and 5 may hold either.
    EXPECT_FALSE(blank(overline.first(4)));
    EXPECT_TRUE(blank(overline.subspan(6)));
}

TEST_F(FontDriverTest, CodesWithoutAGlyphAreBlank) {
    const std::size_t registered = m.glyphs().size();
    // 0xEAA5 directly follows 0xEAA4, which has a glyph, so the end of the kanji is tested right
    // at its edge.
    for (std::uint16_t code : {0x0000, 0x0041, 0x8240, 0x853F, 0x857F, 0x8580, 0x81FF, 0xA0A0, 0xEAA5, 0xF040, 0xFCFC, 0xFFFF}) {
        EXPECT_TRUE(blank(font.pattern(code))) << std::hex << code;
    }
    EXPECT_EQ(m.glyphs().size(), registered) << "blank patterns are not registered";
}

TEST_F(FontDriverTest, Int60AnswersWithAddressesInMachineMemory) {
    Regs r;
    r.ax = 0x0300;
    r.dx = 0x93FA;
    m.int86(0x60, r);
    const Pattern expected = font.pattern(0x93FA);
    const auto at_es_si = m.memory().view({r.es, r.si}, 32);
    // std::equal below takes its length from expected alone, so a shorter view would be read past
    // its end.
    ASSERT_EQ(at_es_si.size(), 32u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), at_es_si.begin()));

    r.dx = FontDriver::backslash_code;
    m.int86(0x60, r);
    const Pattern backslash = font.pattern(FontDriver::backslash_code);
    EXPECT_TRUE(std::equal(backslash.begin(), backslash.end(), m.memory().view({r.es, r.si}, 32).begin()));

    Regs f;
    f.ax = 0x1000;
    m.int86(0x60, f);
    const auto at_es_bx = m.memory().view({f.es, f.bx}, 256 * 16);
    ASSERT_EQ(at_es_bx.size(), 256u * 16);
    const auto table = font.single_byte_font();
    EXPECT_TRUE(std::equal(table.begin(), table.end(), at_es_bx.begin()));
    // Two blank tables would also compare equal, so one letter is checked for ink.
    EXPECT_FALSE(blank(at_es_bx.subspan('A' * 16, 16)));

    // BX and ES hold marker values so that an address written back by this call would show; both
    // must come through unchanged.
    Regs c;
    c.ax = 0x0C00;
    c.bx = 0x1234;
    c.es = 0x5678;
    m.int86(0x60, c);
    EXPECT_EQ(c.bx, 0x1234);
    EXPECT_EQ(c.es, 0x5678);
    EXPECT_TRUE(blank(m.video_memory())) << "the driver's buffers lie outside the graphics page";
}

TEST(FontDriverMissing, AMissingFontDirectoryGivesBlankGlyphsAndOneMessage) {
    MachineConfig cfg;
    cfg.font.directory = "/nonexistent/font-driver-test";
    ::testing::internal::CaptureStderr();
    // Built after the capture starts, so a message printed during construction is caught as well.
    Machine m(cfg);
    MachineScope scope(m);
    FontDriver& font = m.font();
    EXPECT_TRUE(blank(font.pattern(0x889F)));
    EXPECT_TRUE(blank(font.pattern(0x8540)));
    EXPECT_TRUE(blank(font.pattern(FontDriver::backslash_code)));
    EXPECT_TRUE(blank(font.single_byte_font()));
    Regs r;
    r.ax = 0x0300;
    r.dx = 0x889F;
    m.int86(0x60, r);
    // The interrupt must still answer with an address where a whole pattern can be read, even
    // without fonts.
    EXPECT_EQ(m.memory().view({r.es, r.si}, 32).size(), 32u);
    EXPECT_FALSE(font.fonts_available());
    // A second machine with the same missing directory must not repeat the message.
    Machine again(cfg);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(cfg.font.directory), std::string::npos) << err;
    // First and last occurrence coincide only if the path appears once. Both would be npos if it
    // were absent, which is why the check above comes first.
    EXPECT_EQ(err.find(cfg.font.directory), err.rfind(cfg.font.directory)) << "said once: " << err;
}
