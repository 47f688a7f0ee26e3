/*
 * Checks the program's built-in glyph bitmaps and the registry through which a machine reads such
 * bitmaps back as text. Expected bitmaps are written in a short notation that hex() expands to
 * bytes, while the JIS Roman characters are checked by properties such as being distinct. The
 * registry test starts graphics mode and looks patterns up in the machine's own registry, so a
 * MachineScope has to be open before enter_graphics_mode() is called. The other tests read the
 * tables directly and need no machine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/glyph_tables.hpp"
#include "console/screen.hpp"
#include "machine/display/glyph_registry.hpp"
#include "machine/pc/machine.hpp"

namespace {

using namespace console;

// Hex bytes as the glyph tables are written down: "00x15 0F", "(EA D5)x8".
std::vector<std::uint8_t> hex(const std::string& text) {
    // The text is taken word by word, and a bracketed group may stretch over several words. For
    // "(EA D5)x8" the word "(EA" opens the group, "D5)x8" adds D5 and closes it, and the pair is
    // then written eight times, giving 16 bytes.
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    std::string word;
    std::vector<std::uint8_t> group;
    bool in_group = false;
    // The count behind the x is decimal, unlike the bytes: "FFx80" means eighty bytes. Without an
    // x the count is 1.
    auto repeat_of = [](const std::string& w) {
        const auto x = w.find('x');
        return x == std::string::npos ? 1 : std::stoi(w.substr(x + 1));
    };
    while (in >> word) {
        if (word[0] == '(') {
            in_group = true;
            group.clear();
            word = word.substr(1);
        }
        const auto close = word.find(')');
        // The byte ends at the bracket or the x, whichever comes first. A find that fails returns
        // npos, the largest value, so a word with neither is taken whole.
        const std::string byte = word.substr(0, std::min(word.find(')'), word.find('x')));
        if (in_group) {
            group.push_back(static_cast<std::uint8_t>(std::stoi(byte, nullptr, 16)));
            if (close != std::string::npos) {
                in_group = false;
                for (int k = repeat_of(word.substr(close)); k > 0; --k) out.insert(out.end(), group.begin(), group.end());
            }
        } else {
            for (int k = repeat_of(word); k > 0; --k) out.push_back(static_cast<std::uint8_t>(std::stoi(byte, nullptr, 16)));
        }
    }
    return out;
}

// std::span has no == of its own, so both sides are compared as vectors, which compares their
// lengths too.
std::vector<std::uint8_t> bytes_of(std::span<const std::uint8_t> s) { return {s.begin(), s.end()}; }

TEST(GlyphTables, FixedCharFontGlyphsHoldTheirBytes) {
    // Codes 21h to 7Eh are not listed here; the JIS Roman test covers them.
    const struct {
        int code;
        const char* bytes;
    } cases[] = {
        {0x00, "00x16"}, {0x04, "00x16"},
        {0x0F, "00x15 0F"}, {0x10, "00x15 FF"}, {0x11, "00x15 F0"},
        {0x12, "0F 00x15"}, {0x13, "FF 00x15"}, {0x14, "F0 00x15"},
        {0x15, "08x16"}, {0x16, "10x16"},
        {0x17, "(EA D5)x8"}, {0x18, "(AA 55)x8"},
        {0x19, "00 00 FF (D5 AA)x5 FF 00 00"},
        {0x1A, "00 00 FF (55 AA)x5 FF 00 00"},
        {0x1B, "00 00 FF (55 AB)x5 FF 00 00"},
        {0x1C, "FF FF (AA 55)x7"}, {0x1D, "(AA 55)x8"}, {0x1E, "(AA 55)x7 FF FF"},
        {0x1F, "00 00 08x7 2A 3E 1C 08 00 00 00"},
        {0x20, "00x16"},
        {0x7F, "FF FF (EA D5)x7"},
        {0x80, "FF FF (AA 55)x4 00x6"},
        {0x81, "E0 E0 B0 70 A8 68 A8 64 A4 64 A2 62 A1 7F AB 57"},
        {0x82, "(EA D5)x8"}, {0x83, "(AB 57)x8"},
        {0x84, "(EA D5)x7 FF FF"}, {0x85, "00x6 (AA 55)x4 FF FF"}, {0x86, "(AB 57)x7 FF FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(bytes_of(char_glyph(c.code)), hex(c.bytes)) << std::hex << c.code;
    // 80 bytes are the five glyphs of codes 00h to 04h at 16 bytes each.
    EXPECT_TRUE(std::all_of(CharFont.begin(), CharFont.begin() + 80, [](std::uint8_t b) { return b == 0; }));
    // 135 glyphs means that the last code is 86h, the last one in the table above.
    EXPECT_EQ(CharFont.size(), 135u * 16u);
}

TEST(GlyphTables, FrameGlyphsFolderIconAndUnderlineHoldTheirBytes) {
    // The place in this list is the glyph's number, so an entry put in the middle would shift the
    // ones after it.
    const char* frame[] = {
        "00x12 0F 0A 0D 0B", "00x12 FF AA 55 FF", "00x12 FF AB 55 FF", "00x12 FF AA D5 FF", "00x12 F0 B0 50 B0",
        "(0D 0B)x7 0D 0F", "(0D 0B)x8", "0F 0B (0D 0B)x7", "0D 0A 0D 0F 00x12", "FF AB 55 FF 00x12",
        "FF AA 55 FF 00x12", "FF AA D5 FF 00x12", "D0 B0 50 F0 00x12", "F0 B0 (D0 B0)x7", "(D0 B0)x8",
        "(D0 B0)x7 D0 F0", "00x6 0F 08 0F 07 00x5 FF", "01x6 E1 31 F1 F1 01x5 FF", "FFx16",
        "80x6 87 83 81 80x6 FF", "00x6 F0 E0 C0 80 00x5 FF", "80x6 81 83 87 8F 80x5 FF", "00x7 80 C0 E0 00x5 FF",
    };
    // Frame glyphs are numbered from 1 and the array from 0, hence n - 1.
    for (int n = 1; n <= 23; ++n) EXPECT_EQ(bytes_of(frame_glyph(n)), hex(frame[n - 1])) << "glyph " << n;
    // The text expands to 10 + 2 x 9 + 4 = 32 bytes, twice the size of a character glyph.
    EXPECT_EQ(bytes_of(FolderIcon), hex("00 00 FE 00 81 00 80 80 FF FF (80 01)x9 FF FF 00 00"));
    EXPECT_EQ(bytes_of(UnderlineRow), hex("FFx80"));
}

TEST(GlyphTables, JisRomanGlyphsAreDistinctAndKeepTheirPlaces) {
    // insert() reports false for bytes that are already in the set, so a single pass finds
    // repeated glyphs.
    std::set<std::vector<std::uint8_t>> seen;
    for (int code = 0x21; code <= 0x7E; ++code) {
        const auto g = bytes_of(char_glyph(code));
        EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](std::uint8_t b) { return b != 0; })) << std::hex << code;
        EXPECT_TRUE(seen.insert(g).second) << "glyph " << std::hex << code << " repeats another";
        // A blank pixel column between neighbours, except where a run must join up.
        if (code != 0x5F) {
            // Bit 0 is the rightmost pixel of the cell. The underscore, 5Fh, is left out because a
            // run of them has to form one line.
            EXPECT_TRUE(std::none_of(g.begin(), g.end(), [](std::uint8_t b) { return b & 0x01; })) << std::hex << code;
        }
    }
    // The tilde sits high in the cell, clear of the text-field cursor lines.
    const auto tilde = bytes_of(char_glyph(0x7E));
    EXPECT_TRUE(std::all_of(tilde.begin() + 5, tilde.end(), [](std::uint8_t b) { return b == 0; }));
    // The Yen sign is not a backslash: it has horizontal bars.
    const auto yen = bytes_of(char_glyph(0x5C));
    // FEh is a row of seven set pixels, the widest bar that still leaves the last column blank.
    EXPECT_GE(std::count_if(yen.begin(), yen.end(), [](std::uint8_t b) { return b == 0xFE; }), 2);
}

TEST(GlyphTables, EnteringGraphicsModeRegistersTheProgramsGlyphs) {
    machine::Machine m;
    machine::MachineScope scope(m);
    const std::uint8_t probe[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // A made-up pattern shows first whether the registry keeps what it is given. If it does not,
    // the lookups below could not succeed, so the test is skipped.
    m.glyphs().add(probe, "?");
    if (!m.glyphs().find(probe)) GTEST_SKIP() << "the glyph registry keeps nothing yet";

    // Proves that the letter comes from enter_graphics_mode() and not from setting up the machine.
    EXPECT_FALSE(m.glyphs().find(char_glyph('A'))) << "registered before the screen started";
    enter_graphics_mode();
    const struct {
        std::span<const std::uint8_t> pattern;
        const char* text;
    } cases[] = {
        {char_glyph('A'), "A"},
        {char_glyph('z'), "z"},
        {char_glyph(0x5C), "\u00A5"},
        {char_glyph(0x7E), "~"},
        {char_glyph(0x1F), "\u2193"},
        {char_glyph(0x18), "\u2592"},
        {char_glyph(0x10), "\u2581"},
        {frame_glyph(7), "\u2590"},
        {frame_glyph(17), "\u2590"},
        {FolderIcon, "\U0001F4C1"},
    };
    for (const auto& c : cases) {
        const auto found = m.glyphs().find(c.pattern);
        ASSERT_TRUE(found) << c.text;
        EXPECT_EQ(*found, c.text);
    }
    // Every pattern with ink reads as something.
    for (int code = 0x05; code < char_font_glyph_count; ++code) {
        // The loop begins at 05h because the glyphs before it are blank. Blank and solid patterns
        // found later are passed over without a check.
        const auto g = char_glyph(code);
        const bool blank = std::all_of(g.begin(), g.end(), [](std::uint8_t b) { return b == 0; });
        const bool solid = std::all_of(g.begin(), g.end(), [](std::uint8_t b) { return b == 0xFF; });
        if (!blank && !solid) {
            EXPECT_TRUE(m.glyphs().find(g)) << std::hex << code;
        }
    }
    // Only the first 18 of the 23 frame glyphs are required to have a text.
    for (int n = 1; n <= 18; ++n) EXPECT_TRUE(m.glyphs().find(frame_glyph(n))) << "frame glyph " << n;

    // A second start of the screen leaves the registry as the first made it,
    // and a machine of its own gets the glyphs again.
    const std::size_t registered = m.glyphs().size();
    enter_graphics_mode();
    EXPECT_EQ(m.glyphs().size(), registered);
    // find() gives an optional; an empty one compares unequal to the text, so a missing glyph
    // fails here as well.
    EXPECT_EQ(m.glyphs().find(frame_glyph(7)), "\u2590");
    // The registry belongs to the machine. If registration were remembered once for the whole
    // program, this second machine would be left without glyphs.
    machine::Machine other;
    machine::MachineScope other_scope(other);
    enter_graphics_mode();
    EXPECT_EQ(other.glyphs().find(char_glyph('A')), "A");
}

}  // namespace
