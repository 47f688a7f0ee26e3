/*
 * Checks that glyph tables kept in a cache folder give the same patterns, texts and single-byte
 * font as the font files themselves. Each test calls look, which builds a whole Machine from a
 * font folder and a cache folder and copies out a sample, so successive calls share state through
 * files on disk. The tests compare samples from a first run, a repeat run, a replaced font and a
 * cache path that cannot hold files.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/display/font_driver.hpp"
#include "machine/display/glyph_registry.hpp"
#include "machine/pc/machine.hpp"
#include "support/host_dir.hpp"

using namespace machine;
using testing_support::HostDir;

namespace {

namespace fs = std::filesystem;
const fs::path system_fonts = "/usr/share/fonts/X11/misc";

// What a driver hands out for a few codes of each kind, and the text the
// registry reads back for each pattern.
struct Seen {
    std::vector<std::array<std::uint8_t, 32>> patterns;
    std::vector<std::string> texts;
    std::vector<std::uint8_t> single;
};

Seen look(const FontConfig& font) {
    MachineConfig config;
    config.font = font;
    Machine m(config);
    MachineScope scope{m};
    Seen seen;
    // Kanji, a JIS row with no glyphs, half-width katakana, the backslash.
    for (const std::uint16_t code : std::array<std::uint16_t, 7>{0x889F, 0x93FA, 0x8140, 0x849F, 0x85A0, 0x8550, FontDriver::backslash_code}) {
        const auto p = m.font().pattern(code);
        seen.patterns.push_back(p);
        const bool halfwidth = code == 0x8550 || code == FontDriver::backslash_code;
        std::array<std::uint8_t, 16> left{};
        // A pattern holds two bytes per scan line, left then right, so a half-width glyph is the
        // even bytes. The registry is asked with 16 bytes for one cell and with all 32 for a pair.
        for (int row = 0; row < 16; ++row) left[row] = p[2 * row];
        const auto text = halfwidth ? m.glyphs().find(left) : m.glyphs().find(p);
        // Copied into a string because the machine and its registry are gone once look returns. A
        // pattern without a text becomes "-".
        seen.texts.push_back(text ? std::string(*text) : "-");
    }
    const auto single = m.font().single_byte_font();
    seen.single.assign(single.begin(), single.end());
    EXPECT_TRUE(m.font().fonts_available());
    return seen;
}

std::size_t tables_in(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".bin";
    return n;
}

}  // namespace

TEST(GlyphTable, MadeOnceThenMappedGivingWhatTheFontsGive) {
    HostDir cache;
    const Seen from_fonts = look({system_fonts.string(), ""});
    const Seen making = look({system_fonts.string(), cache.str()});
    // Must hold before the next line, which dereferences the first entry of the folder.
    ASSERT_EQ(tables_in(cache.path()), 1u);
    const auto made = fs::directory_iterator(cache.path())->path();
    const auto made_at = fs::last_write_time(made);
    const Seen mapped = look({system_fonts.string(), cache.str()});
    EXPECT_EQ(fs::last_write_time(made), made_at);  // mapped, not made again
    for (const Seen* s : {&making, &mapped}) {
        EXPECT_EQ(s->patterns, from_fonts.patterns);
        EXPECT_EQ(s->texts, from_fonts.texts);
        EXPECT_EQ(s->single, from_fonts.single);
    }
    EXPECT_EQ(from_fonts.texts[0], "\xE4\xBA\x9C");  // 亜
    EXPECT_EQ(from_fonts.texts.back(), "\\");
}

TEST(GlyphTable, AChangedFontMakesTheTableAnew) {
    HostDir fonts, cache;
    for (const char* name : {"shnmk16.pcf.gz", "shnm8x16r.pcf.gz", "shnm8x16a.pcf.gz"})
        fs::copy_file(system_fonts / name, fonts.path() / name);
    const Seen before = look({fonts.str(), cache.str()});
    // The backslash font replaced by the one whose 5Ch is the Yen sign.
    fs::remove(fonts.path() / "shnm8x16a.pcf.gz");
    fs::copy_file(system_fonts / "shnm8x16r.pcf.gz", fonts.path() / "shnm8x16a.pcf.gz");
    const Seen after = look({fonts.str(), cache.str()});
    EXPECT_NE(after.patterns.back(), before.patterns.back());
    std::array<std::uint8_t, 32> yen{};
    // The single-byte font has 16 bytes per code, so 5Ch starts at byte 92 * 16 = 1472. Its rows
    // go to the even bytes; the odd ones, the right half, stay zero.
    for (int row = 0; row < 16; ++row) yen[2 * row] = after.single[0x5C * 16 + row];
    EXPECT_EQ(after.patterns.back(), yen);
    EXPECT_EQ(after.patterns[0], before.patterns[0]);
}

TEST(GlyphTable, AFolderThatCannotBeWrittenStillGivesTheGlyphs) {
    HostDir cache;
    // A regular file stands where the folder should be, so nothing can be created beneath it,
    // whatever the user's permissions.
    cache.write("file", "not a folder");
    const Seen from_fonts = look({system_fonts.string(), ""});
    const Seen unwritable = look({system_fonts.string(), (cache.path() / "file").string()});
    EXPECT_EQ(unwritable.patterns, from_fonts.patterns);
    EXPECT_EQ(unwritable.texts, from_fonts.texts);
}
