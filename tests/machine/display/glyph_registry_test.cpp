#include "machine/display/glyph_registry.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string_view>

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

}  // namespace
