/*
 * Draws known glyphs into the machine's video memory and checks that decode_screen reads back the
 * right text, cell widths and attributes. put_sjis takes patterns from the font driver and
 * draw_cell writes them scan line by scan line, so a test goes from Shift-JIS bytes to pixels and
 * back to UTF-8. Tests draw first and decode afterwards, and decode again after further drawing.
 * The GlyphRegistry tests work without a machine and pin down the matching rules: first text wins,
 * size matters, and the last scan line can be left out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "machine/display/font_driver.hpp"
#include "machine/display/glyph_registry.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/display/sjis.hpp"
#include "machine/display/text_width.hpp"
#include "machine/pc/machine.hpp"

using namespace machine;

namespace {

// How draw_cell alters a glyph: cursor inverts the lower scan lines, reverse inverts the whole
// cell.
enum class Attr { normal, cursor, reverse };

using Cell = std::array<std::uint8_t, 16>;

std::size_t cell_offset(int col, int row, int scan) {
    return static_cast<std::size_t>((row - 1) * 0x140 + (col - 1) + 0x2000 * (scan % 4) + 0x50 * (scan / 4));
}

void draw_cell(std::span<std::uint8_t> vram, int col, int row, std::span<const std::uint8_t> glyph, Attr attr = Attr::normal) {
    for (int j = 0; j < 16; ++j) {
        const bool invert = attr == Attr::reverse || (attr == Attr::cursor && j >= 11);
        // ~ works on an int, so the cast is needed to bring the result back to one byte. The old
        // contents of the cell are overwritten, not combined.
        vram[cell_offset(col, row, j)] = static_cast<std::uint8_t>(invert ? ~glyph[j] : glyph[j]);
    }
}

// Draws Shift-JIS text as the program does: double-byte and half-width
// characters from the font driver (emboldened when asked), the rest from its
// single-byte font.
void put_sjis(Machine& m, int col, int row, std::string_view text, Attr attr = Attr::normal, bool bold = false) {
    FontDriver& font = m.font();
    auto vram = m.video_memory();
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (is_sjis_lead(b)) {
            // A lead byte must be followed by its trail byte, as there is no length check here.
            // Callers also keep the text within column 80: a byte at column 81 would land on
            // another scan line of the same row.
            const auto code = static_cast<std::uint16_t>(b << 8 | static_cast<std::uint8_t>(text[i + 1]));
            auto p = font.pattern(code);
            // Emboldened before the split, since a pixel at the edge of the left half spreads into
            // the right half.
            if (bold) p = embolden_double(p);
            Cell left, right;
            for (int j = 0; j < 16; ++j) left[j] = p[2 * j], right[j] = p[2 * j + 1];
            draw_cell(vram, col, row, left, attr);
            draw_cell(vram, col + 1, row, right, attr);
            col += 2;
            i += 2;
            continue;
        }
        Cell glyph;
        if (is_halfwidth_kana(b)) {
            // The driver keeps half-width kana under double-byte codes: bytes A1h to DFh map to
            // 8540h to 857Eh. For example B1h gives 849Fh + B1h = 8550h. The glyph is in the left
            // half of the pattern.
            const auto p = font.pattern(static_cast<std::uint16_t>(0x849F + b));
            for (int j = 0; j < 16; ++j) glyph[j] = p[2 * j];
            if (bold) glyph = embolden_single(glyph);
        } else {
            const auto table = font.single_byte_font();
            // Bold is ignored on this path, and the attributes test relies on that for its ASCII
            // letters.
            std::copy_n(table.begin() + b * 16, 16, glyph.begin());
        }
        draw_cell(vram, col, row, glyph, attr);
        ++col;
        ++i;
    }
}

// Throws, and so fails the test, if the text has a character that CP932 lacks.
std::string sjis(std::string_view utf8) { return utf8_to_cp932(utf8).value(); }

std::string padded(std::string_view utf8) {
    std::string s(utf8);
    // Pads by display columns and not bytes: "漢" is three bytes of UTF-8 but leaves 78 spaces to
    // add. The text must not be wider than 80 columns, or the count would wrap to a huge number.
    s.append(static_cast<std::size_t>(80 - text_columns(utf8)), ' ');
    return s;
}

class ScreenDecoderTest : public ::testing::Test {
protected:
    // The order of the members matters: the scope and the span are both made from m, so m has to
    // be constructed first, and it is destroyed last.
    Machine m;
    MachineScope scope{m};
    std::span<std::uint8_t> vram = m.video_memory();

    // Decodes the whole screen anew at each call, so it shows whatever has been drawn up to then.
    std::string line(int row) { return decode_screen(m).line(row); }
};

}  // namespace

TEST_F(ScreenDecoderTest, EmptyPageIsTwentyFiveBlankLines) {
    const std::string text = decode_screen(m).to_text();
    std::string expected;
    for (int r = 0; r < 25; ++r) expected += std::string(80, ' ') + "\n";
    EXPECT_EQ(text, expected);
}

TEST_F(ScreenDecoderTest, ReadsBackTextDrawnFromTheFonts) {
    struct Case {
        const char* utf8;
        int col;
        const char* expected;  // the decoded row
    };
    const Case cases[] = {
        {"日本語のファイル", 1, "日本語のファイル"},
        {"ｱｰｶｲﾌﾞ", 1, "ｱｰｶｲﾌﾞ"},
        {"ABC漢字xyz", 3, "  ABC漢字xyz"},
        {"C:\\TMP\\~1", 1, "C:¥TMP¥~1"},  // the single-byte font is JIS-Roman
        {"全角ＡＢＣ半角ﾊﾝｶｸ abc", 1, "全角ＡＢＣ半角ﾊﾝｶｸ abc"},
    };
    int row = 1;
    for (const Case& c : cases) {
        // Earlier rows stay on the screen, so each case is also decoded with the previous ones
        // above it.
        put_sjis(m, c.col, row, sjis(c.utf8));
        EXPECT_EQ(line(row), padded(c.expected)) << c.utf8;
        ++row;
    }
}

TEST_F(ScreenDecoderTest, BackslashFromTheDriverReadsAsBackslash) {
    const auto p = m.font().pattern(FontDriver::backslash_code);
    Cell glyph;
    // Drawn by hand because put_sjis takes 5Ch from the single-byte font, where it is the Yen
    // sign. The pattern from the driver must read as a real backslash instead.
    for (int j = 0; j < 16; ++j) glyph[j] = p[2 * j];
    put_sjis(m, 1, 4, "C:");
    draw_cell(vram, 3, 4, glyph);
    put_sjis(m, 4, 4, "DOS");
    EXPECT_EQ(line(4), padded("C:\\DOS"));
}

TEST_F(ScreenDecoderTest, NarrowDoubleByteCharactersAreFollowedByASpace) {
    // Box drawing, a circle, a cross and Greek are not East Asian Wide.
    put_sjis(m, 1, 10, sjis("a─○×αb漢"));
    const ScreenText screen = decode_screen(m);
    // Each of the four symbols fills two cells but counts as one text column, so a space makes up
    // the difference. The cells are a at 1, the symbols at 2, 4, 6 and 8, b at 10 and the kanji at
    // 11 and 12.
    EXPECT_EQ(screen.line(10), padded("a─ ○ × α b漢"));
    EXPECT_EQ(text_columns(screen.line(10)), 80);
    EXPECT_EQ(screen.at(2, 10).cells, 2);
    EXPECT_EQ(screen.at(2, 10).columns, 1);
    EXPECT_TRUE(screen.at(2, 10).ambiguous);
    // The right half of a pair is kept as a cell of its own with a count of 0 and no text, so
    // columns can still be used as indexes.
    EXPECT_EQ(screen.at(3, 10).cells, 0);
    EXPECT_TRUE(screen.at(3, 10).text.empty());
    EXPECT_EQ(screen.at(11, 10).text, "漢");
    EXPECT_EQ(screen.at(11, 10).cells, 2);
    EXPECT_EQ(screen.at(11, 10).columns, 2);
    EXPECT_FALSE(screen.at(11, 10).ambiguous);
    EXPECT_EQ(screen.at(1, 10).cells, 1);
}

TEST_F(ScreenDecoderTest, AttributesAreReadFromTheDrawing) {
    struct Case {
        const char* utf8;
        Attr attr;
        bool bold;
        bool reverse, cursor, underline;
    };
    const Case cases[] = {
        {"反転ﾃｷｽﾄ R", Attr::reverse, false, true, false, false},
        {"入力ｶｰｿﾙ C", Attr::cursor, false, false, true, true},
        {"太字ﾌﾄｼﾞ", Attr::normal, true, false, false, false},
        {"太字反転ﾌﾄｼﾞ", Attr::reverse, true, true, false, false},
    };
    int row = 1;
    for (const Case& c : cases) {
        const std::string text = sjis(c.utf8);
        put_sjis(m, 5, row, text, c.attr, c.bold);
        const ScreenText screen = decode_screen(m);
        EXPECT_EQ(screen.line(row), padded(std::string("    ") + c.utf8)) << c.utf8;
        // A Shift-JIS byte takes exactly one cell, so the byte index and the column advance
        // together. Both jump an extra step after a lead byte, which keeps a trail byte from being
        // taken for a character.
        for (std::size_t i = 0, col = 5; i < text.size(); ++i, ++col) {
            const ScreenCell& cell = screen.at(static_cast<int>(col), row);
            const auto byte = static_cast<std::uint8_t>(text[i]);
            const bool single_byte = byte < 0x80;
            if (is_sjis_lead(byte)) {
                EXPECT_EQ(screen.at(static_cast<int>(col + 1), row).cells, 0);
                ++i, ++col;
            }
            EXPECT_EQ(cell.reverse, c.reverse) << c.utf8 << " col " << col;
            EXPECT_EQ(cell.cursor, c.cursor) << c.utf8 << " col " << col;
            EXPECT_EQ(cell.underline, c.underline) << c.utf8 << " col " << col;
            // Single-byte glyphs are never emboldened.
            EXPECT_EQ(cell.bold, c.bold && !single_byte) << c.utf8 << " col " << col;
            EXPECT_TRUE(cell.recognised) << c.utf8 << " col " << col;
        }
        // The blank just left of the text must not pick up its attribute.
        EXPECT_FALSE(screen.at(4, row).reverse);
        ++row;
    }
}

TEST_F(ScreenDecoderTest, UnderlineRunOverTextKeepsTheText) {
    const std::string text = sjis("下線ABCｱｲ");
    put_sjis(m, 1, 12, text);
    // The line runs across all 80 columns, past the nine cells of text, so that underlined blanks
    // are covered as well.
    for (int col = 1; col <= 80; ++col) vram[cell_offset(col, 12, 15)] = 0xFF;
    const ScreenText screen = decode_screen(m);
    EXPECT_EQ(screen.line(12), padded("下線ABCｱｲ"));
    for (int col = 1; col <= static_cast<int>(text.size()); ++col) {
        EXPECT_TRUE(screen.at(col, 12).underline) << col;
        EXPECT_FALSE(screen.at(col, 12).reverse) << col;
    }
    EXPECT_TRUE(screen.at(40, 12).underline) << "an underlined blank";
    EXPECT_EQ(screen.at(40, 12).text, " ");
}

TEST_F(ScreenDecoderTest, UnknownPatternsBecomeTheNearestBlock) {
    struct Case {
        Cell glyph;
        const char* block;
    };
    // Together the two bytes set the four quarters of the cell: the high four bits are the left
    // half and the low four the right. rows(0xF0, 0x0F) lights the upper left and lower right,
    // hence "▚".
    auto rows = [](std::uint8_t top, std::uint8_t bottom) {
        Cell c;
        for (int j = 0; j < 16; ++j) c[j] = j < 8 ? top : bottom;
        return c;
    };
    // Gives dither patterns that differ in how many pixels are lit: AAh/55h lights four of eight
    // in each row, 88h/22h two and EEh/BBh six.
    auto alternating = [](std::uint8_t a, std::uint8_t b) {
        Cell c;
        for (int j = 0; j < 16; ++j) c[j] = j % 2 ? b : a;
        return c;
    };
    Cell nearly_full;
    nearly_full.fill(0xFF);
    // One pixel is cleared because a completely solid cell would read as a reversed space and not
    // as a full block.
    nearly_full[3] = 0xFE;
    const Case cases[] = {
        {rows(0xFF, 0x00), "▀"}, {rows(0x00, 0xFF), "▄"}, {rows(0xF0, 0xF0), "▌"}, {rows(0x0F, 0x0F), "▐"},
        {rows(0xF0, 0x00), "▘"}, {rows(0x0F, 0x00), "▝"}, {rows(0x00, 0xF0), "▖"}, {rows(0x00, 0x0F), "▗"},
        {rows(0xF0, 0x0F), "▚"}, {rows(0xFF, 0xF0), "▛"}, {rows(0x0F, 0xFF), "▟"}, {nearly_full, "█"},
        {alternating(0xAA, 0x55), "▒"}, {alternating(0x88, 0x22), "░"}, {alternating(0xEE, 0xBB), "▓"},
        {rows(0x80, 0x00), " "},  // a thin stroke is nearest to nothing
    };
    std::string expected;
    int col = 1;
    for (const Case& c : cases) {
        draw_cell(vram, col, 20, c.glyph);
        expected += c.block;
        expected += ' ';  // a blank cell between, so no two cells read as a pair
        col += 2;
    }
    const ScreenText screen = decode_screen(m);
    EXPECT_EQ(screen.line(20), padded(expected));
    EXPECT_FALSE(screen.at(1, 20).recognised);
    EXPECT_TRUE(screen.at(2, 20).recognised);
}

TEST_F(ScreenDecoderTest, BlankCellsAndSolidCellsAreSpaces) {
    // A solid cell looks the same as an inverted blank, so it reads as a space in reverse. Two
    // side by side stay two single cells and do not become a pair.
    Cell solid;
    solid.fill(0xFF);
    draw_cell(vram, 1, 1, solid);
    draw_cell(vram, 2, 1, solid);
    draw_cell(vram, 4, 1, solid);
    const ScreenText screen = decode_screen(m);
    EXPECT_EQ(screen.line(1), std::string(80, ' '));
    for (int col : {1, 2, 4}) {
        EXPECT_TRUE(screen.at(col, 1).reverse) << col;
        EXPECT_EQ(screen.at(col, 1).cells, 1) << col;
    }
    EXPECT_FALSE(screen.at(3, 1).reverse);
}

TEST_F(ScreenDecoderTest, ProgramGlyphsAreReadWithTheirStandIns) {
    Cell arrow = {0, 0, 8, 8, 8, 8, 8, 8, 8, 0x2A, 0x3E, 0x1C, 8, 0, 0, 0};
    std::array<std::uint8_t, 32> folder = {0x00, 0x00, 0xFE, 0x00, 0x81, 0x00, 0x80, 0x80, 0xFF, 0xFF};
    // Fills rows 5 to 13 with the two side edges of the folder; bytes 28 and 29 are row 14, its
    // bottom edge. Row 15 stays empty.
    for (int j = 5; j < 14; ++j) folder[2 * j] = 0x80, folder[2 * j + 1] = 0x01;
    folder[28] = folder[29] = 0xFF;
    // The size of the pattern decides how it is matched: 16 bytes for one cell, 32 for two cells
    // side by side.
    m.glyphs().add(arrow, "↓");
    m.glyphs().add(folder, "📁");
    draw_cell(vram, 1, 3, arrow);
    Cell left, right;
    for (int j = 0; j < 16; ++j) left[j] = folder[2 * j], right[j] = folder[2 * j + 1];
    draw_cell(vram, 2, 3, left);
    draw_cell(vram, 3, 3, right);
    draw_cell(vram, 5, 3, arrow, Attr::reverse);
    EXPECT_EQ(line(3), padded("↓📁 ↓"));
    EXPECT_TRUE(decode_screen(m).at(5, 3).reverse);
}

TEST_F(ScreenDecoderTest, AWideTextRegisteredForOneCellCannotBreakTheLine) {
    Cell odd = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    m.glyphs().add(odd, "漢");
    // Eighty cells of a two-column character would make a line of 160 columns. The registered text
    // is therefore not used for a single cell, and the cell counts as unrecognised.
    for (int col = 1; col <= 80; ++col) draw_cell(vram, col, 7, odd);
    const ScreenText screen = decode_screen(m);
    EXPECT_EQ(text_columns(screen.line(7)), 80);
    EXPECT_FALSE(screen.at(1, 7).recognised);
}

TEST_F(ScreenDecoderTest, EveryLineOfAMixedScreenIsEightyColumns) {
    const std::string pieces[] = {sjis("漢字"), sjis("─"), "A", sjis("ｶﾅ"), sjis("○"), "xyz", sjis("Ω"), sjis("■"), " "};
    for (int row = 1; row <= 25; ++row) {
        int col = 1;
        for (int k = row;; ++k) {
            // 7 and 9 share no factor, so nine successive values of k pick all nine pieces.
            // Neighbouring rows start at different ones: row 1 with piece 7, row 2 with piece 5.
            const std::string& piece = pieces[static_cast<std::size_t>(k * 7 % 9)];
            int width = 0;
            for (std::size_t i = 0; i < piece.size(); i += is_sjis_lead(static_cast<std::uint8_t>(piece[i])) ? 2 : 1)
                width += is_sjis_lead(static_cast<std::uint8_t>(piece[i])) ? 2 : 1;
            // col is the next free column, so a piece that ends in column 80 gives exactly 81 and
            // still fits.
            if (col + width > 81) break;
            put_sjis(m, col, row, piece, k % 3 == 0 ? Attr::reverse : Attr::normal, k % 4 == 0);
            col += width;
        }
    }
    const ScreenText screen = decode_screen(m);
    const std::string text = screen.to_text();
    std::size_t start = 0;
    int lines = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
        EXPECT_EQ(text_columns(std::string_view(text).substr(start, end - start)), 80) << "line " << lines + 1;
    EXPECT_EQ(lines, 25);
    // Covers the right halves of pairs and the blanks too, not just the cells where a character
    // starts.
    for (const ScreenCell& cell : screen.cells) EXPECT_TRUE(cell.recognised);
}

TEST(GlyphRegistry, FirstTextWinsAndBlankPatternsAreIgnored) {
    GlyphRegistry r;
    Cell a = {0, 0x18, 0x24, 0x42, 0x7E, 0x42, 0x42};
    r.add(a, "A");
    // The same pattern in another style is still a duplicate: neither the text nor the style of
    // the first entry changes.
    r.add(a, "B", GlyphStyle::bold);
    const GlyphMatch* m = r.match(a);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->text, "A");
    EXPECT_EQ(m->style, GlyphStyle::plain);

    Cell empty{}, solid;
    solid.fill(0xFF);
    // Blank and solid patterns would clash with spaces and reversed spaces, and 20 bytes is
    // neither one cell nor two. None of the three is stored, so the size stays 1.
    r.add(empty, "?");
    r.add(solid, "#");
    std::array<std::uint8_t, 20> odd_size{1};
    r.add(odd_size, "x");
    EXPECT_FALSE(r.find(empty));
    EXPECT_FALSE(r.find(solid));
    EXPECT_FALSE(r.find(odd_size));
    EXPECT_EQ(r.size(), 1u);

    // The same bytes as one cell and as half of a pair are different glyphs.
    std::array<std::uint8_t, 32> pair{};
    std::copy(a.begin(), a.end(), pair.begin());
    EXPECT_FALSE(r.find(pair));
    r.add(pair, "Ａ");
    EXPECT_EQ(r.find(pair), std::optional<std::string_view>("Ａ"));
    EXPECT_EQ(r.find(a), std::optional<std::string_view>("A"));
}

TEST(GlyphRegistry, UnderlinedFormIgnoresTheLastScanLineOnly) {
    GlyphRegistry r;
    Cell g = {0x10, 0x28, 0x44, 0x82, 0xFE, 0x82, 0x82, 0, 0, 0, 0, 0, 0, 0, 0, 0x81};
    r.add(g, "g");
    // Row 15 is part of the registered glyph (81h), so overwriting it with a line makes the plain
    // match fail. Leaving out that row finds the glyph again, but a difference in row 14 still
    // counts.
    Cell underlined = g;
    underlined[15] = 0xFF;
    EXPECT_EQ(r.match(underlined), nullptr);
    ASSERT_NE(r.match_above_underline(underlined), nullptr);
    EXPECT_EQ(r.match_above_underline(underlined)->text, "g");
    Cell changed = underlined;
    changed[14] = 0x01;
    EXPECT_EQ(r.match_above_underline(changed), nullptr);
}

TEST(GlyphRegistry, EmboldeningCarriesTheBitAcrossTheBytes) {
    std::array<std::uint8_t, 32> p{};
    p[0] = 0x81;  // row 0: pixels 0 and 7 of the left byte
    p[1] = 0x01;  // and pixel 15
    p[30] = 0x00, p[31] = 0x80;
    // Each lit pixel also lights the one to its right. In row 0, 81h becomes 81h | 40h = C1h, and
    // its last pixel carries into the right byte: 01h | 80h = 81h. Nothing carries on into row 1,
    // so bold[2] stays 0.
    const auto bold = embolden_double(p);
    EXPECT_EQ(bold[0], 0xC1);
    EXPECT_EQ(bold[1], 0x81) << "pixel 7 spreads into the right byte; pixel 15 falls off the edge";
    EXPECT_EQ(bold[31], 0xC0);
    EXPECT_EQ(bold[2], 0);
    Cell s{};
    s[0] = 0x81;
    EXPECT_EQ(embolden_single(s)[0], 0xC1) << "a half-width row keeps to its byte";
}

TEST_F(ScreenDecoderTest, ListCursorBarWithAnEdgeLineLeftAloneReadsAsReverse) {
    // The list's bar inverts scan lines 1-14, and 0 and 15 except on the
    // first and the last list row.
    const struct {
        bool keep_first, keep_last;
    } forms[] = {{true, false}, {false, true}, {true, true}};
    int row = 4;
    for (const auto& f : forms) {
        const std::string text = sjis("日本語 ｶﾅ AB");
        put_sjis(m, 3, row, text, Attr::reverse);
        draw_cell(vram, 2, row, Cell{}, Attr::reverse);
        for (int col = 2; col <= 14; ++col) {
            // Inverting the scan line a second time restores its normal form, as if the bar had
            // left that line alone.
            if (f.keep_first) vram[cell_offset(col, row, 0)] = static_cast<std::uint8_t>(~vram[cell_offset(col, row, 0)]);
            if (f.keep_last) vram[cell_offset(col, row, 15)] = static_cast<std::uint8_t>(~vram[cell_offset(col, row, 15)]);
        }
        const ScreenText screen = decode_screen(m);
        EXPECT_EQ(screen.line(row), padded("  日本語 ｶﾅ AB")) << row;
        for (int col = 2; col <= 14; ++col) {
            // The right half of a double-byte character has no text of its own, so the attributes
            // are checked on its left half.
            if (screen.at(col, row).cells == 0) continue;
            EXPECT_TRUE(screen.at(col, row).reverse) << "row " << row << " col " << col;
            EXPECT_TRUE(screen.at(col, row).recognised) << "row " << row << " col " << col;
        }
        ++row;
    }
}

TEST_F(ScreenDecoderTest, TextUnderALineAlongTheTopOfTheRowKeepsItsText) {
    const std::string text = sjis("F1:ﾍﾙﾌﾟ 実行");
    put_sjis(m, 3, 24, text);
    for (int col = 3; col < 3 + static_cast<int>(text.size()); ++col) vram[cell_offset(col, 24, 0)] |= 0xFF;
    // Where there is no text, the line itself is what a person sees.
    EXPECT_EQ(line(24), padded("  F1:ﾍﾙﾌﾟ‾実行"));
}

TEST_F(ScreenDecoderTest, AFramePieceDrawnOverTextReadsAsTheFrame) {
    // Like the window frame's top edge: only its last four scan lines are written.
    Cell edge{};
    edge[12] = 0xFF, edge[13] = 0xAA, edge[14] = 0x55, edge[15] = 0xFF;
    m.glyphs().add_overlay(edge, "▂");
    put_sjis(m, 1, 3, sjis("AB"));
    for (int col = 1; col <= 2; ++col)
        for (int j = 12; j < 16; ++j) vram[cell_offset(col, 3, j)] = edge[static_cast<std::size_t>(j)];
    EXPECT_EQ(line(3), padded("▂▂"));
    put_sjis(m, 1, 4, sjis("AB"));
    EXPECT_EQ(line(4), padded("AB")) << "text with no frame over it stays text";
}
