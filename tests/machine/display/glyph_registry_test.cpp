#include "machine/display/glyph_registry.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using machine::GlyphRegistry;

// A glyph named by its Shift-JIS code reads as that code's character; one
// whose code has no character counts as never added, so that a later entry
// of the same pattern is what it reads as, whichever is asked first.
TEST(GlyphRegistry, ACodesTextIsItsCharacterAndACodeWithoutOneGivesWay) {
    struct Case {
        const char* what;
        std::uint16_t code;
        std::optional<std::string_view> reads;
    };
    const Case cases[] = {
        {"a kanji", 0x889F, "\xe4\xba\x9c"},  // 亜
        {"a box piece", 0x849F, "\xe2\x94\x80"},  // ─
        {"no character there", 0x8540, "later"},
    };
    for (const Case& c : cases) {
        for (const bool match_first : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (match_first ? ", matched first" : ", found first"));
            GlyphRegistry glyphs;
            std::array<std::uint8_t, 32> pattern{};
            pattern[3] = 0x18;
            glyphs.add_sjis(pattern, c.code);
            glyphs.add(pattern, "later");
            if (match_first) {
                const machine::GlyphMatch* m = glyphs.match(pattern);
                ASSERT_NE(m, nullptr);
                EXPECT_EQ(m->text, *c.reads);
            }
            EXPECT_EQ(glyphs.find(pattern), c.reads);
            EXPECT_EQ(glyphs.size(), 1u);
        }
    }
}

// Far more patterns than the registry starts with room for, of both sizes,
// each registered twice: every one reads as its first text, and a pattern
// whose code turned out to have no character takes the next text given.
TEST(GlyphRegistry, ManyPatternsKeepTheirFirstTextsAsTheRegistryGrows) {
    GlyphRegistry glyphs;
    auto pattern = [](int n, std::size_t size) {
        std::vector<std::uint8_t> p(size);
        p[0] = static_cast<std::uint8_t>(n);
        p[1] = static_cast<std::uint8_t>(n >> 8);
        p[size - 1] = 0x5A;  // never blank nor solid
        return p;
    };
    constexpr int count = 3000;
    for (int round = 0; round < 2; ++round)
        for (int n = 0; n < count; ++n)
            for (const std::size_t size : {16u, 32u})
                glyphs.add(pattern(n, size), (round == 0 ? "a" : "b") + std::to_string(n) + "/" + std::to_string(size));
    for (int n = 0; n < count; n += 7)
        for (const std::size_t size : {16u, 32u}) {
            const std::string first = "a" + std::to_string(n) + "/" + std::to_string(size);
            EXPECT_EQ(glyphs.find(pattern(n, size)), first);
            const machine::GlyphMatch* m = glyphs.match(pattern(n, size));
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->text, first);
        }
    EXPECT_EQ(glyphs.size(), std::size_t{2 * count});

    const auto lone = pattern(count, 32);
    glyphs.add_sjis(lone, 0x8540);  // no character
    EXPECT_EQ(glyphs.find(lone), std::nullopt);
    glyphs.add(lone, "after");
    EXPECT_EQ(glyphs.find(lone), "after");
    EXPECT_EQ(glyphs.size(), std::size_t{2 * count + 1});
}

// Texts of every length read back whole, whether they share storage with
// others or are longer than the registry keeps together; one-cell glyphs
// and frame overlays alike.
TEST(GlyphRegistry, TextsOfAnyLengthReadBackWhole) {
    GlyphRegistry glyphs;
    const std::size_t lengths[] = {0, 1, 700, 1023, 1024, 1025, 5000, 3};
    std::vector<std::string> texts;
    for (std::size_t n = 0; n < std::size(lengths); ++n) {
        std::string text(lengths[n], static_cast<char>('a' + n));
        if (!text.empty()) text.back() = '!';
        texts.push_back(text);
        std::array<std::uint8_t, 16> pattern{};
        pattern[0] = static_cast<std::uint8_t>(n + 1);
        glyphs.add(pattern, text);
        std::array<std::uint8_t, 16> overlay{};
        overlay[15] = static_cast<std::uint8_t>(n + 1);
        glyphs.add_overlay(overlay, text);
    }
    for (std::size_t n = 0; n < std::size(lengths); ++n) {
        SCOPED_TRACE(lengths[n]);
        std::array<std::uint8_t, 16> pattern{};
        pattern[0] = static_cast<std::uint8_t>(n + 1);
        EXPECT_EQ(glyphs.find(pattern), texts[n]);
        const machine::GlyphMatch* m = glyphs.match(pattern);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->text, texts[n]);
        std::array<std::uint8_t, 16> overlay{};
        overlay[15] = static_cast<std::uint8_t>(n + 1);
        const machine::GlyphMatch* o = glyphs.match_overlay(overlay);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->text, texts[n]);
    }
}

}  // namespace
