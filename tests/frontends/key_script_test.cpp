/*
 * Checks how the text of a key script is split into words, each with a kind, a place and either
 * keystrokes or a tick count, and how a bad script is refused with a ScriptError. strokes turns a
 * word into plain number lists that can be compared and printed, and error_of turns the exception
 * into its message. Good scripts are checked through the first helper and bad ones through the
 * second.
 */
#include "frontends/key_script.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using frontends::KeyScript;
using frontends::parse_key_script;
using frontends::ScriptError;
using frontends::ScriptPosition;
using frontends::ScriptWord;
using Kind = ScriptWord::Kind;

// The bytes a text word types, one entry per keystroke (character code, scan code, shift).
std::vector<std::vector<int>> strokes(const ScriptWord& w) {
    // Flattening loses which bytes belong to one character, so the text test also checks
    // characters.size().
    std::vector<std::vector<int>> out;
    for (const auto& character : w.characters)
        for (const auto& k : character) out.push_back({k.character, k.scan, k.shift});
    return out;
}

// An empty result means that the script was accepted, so the caller asserts a non-empty message
// before looking into it.
std::string error_of(std::string_view script) {
    try {
        parse_key_script(script);
    } catch (const ScriptError& e) {
        return e.what();
    }
    return "";
}

TEST(KeyScript, WordsKindsAndPositions) {
    const KeyScript s = parse_key_script("Esc  \"ab\"\n\t snap wait:18\r\nShift Ctrl+E  WAIT:0 Snap");
    // Must stop on another count, because the loop indexes both eight-entry tables up to s.size().
    ASSERT_EQ(s.size(), 8u);
    const Kind kinds[] = {Kind::key, Kind::text, Kind::snap, Kind::wait, Kind::shift, Kind::key, Kind::wait, Kind::snap};
    const ScriptPosition at[] = {{1, 1}, {1, 6}, {2, 3}, {2, 8}, {3, 1}, {3, 7}, {3, 15}, {3, 22}};
    for (std::size_t i = 0; i < s.size(); ++i) {
        SCOPED_TRACE(s[i].spelling);
        EXPECT_EQ(s[i].kind, kinds[i]);
        EXPECT_EQ(s[i].at, at[i]);
    }
    EXPECT_EQ(strokes(s[0]), (std::vector<std::vector<int>>{{0x1B, 0x01, 0}}));
    EXPECT_EQ(strokes(s[5]), (std::vector<std::vector<int>>{{0x05, 0x12, 0x04}}));
    EXPECT_EQ(s[3].ticks, 18u);
    EXPECT_EQ(s[6].ticks, 0u);
    EXPECT_TRUE(parse_key_script("").empty());
    EXPECT_TRUE(parse_key_script(" \n\t \r\n").empty());
}

TEST(KeyScript, TextIsTypedAsKeys) {
    struct Case {
        std::string script;
        std::vector<std::vector<int>> keys;
        // Counts characters and not keystrokes: two kanji give four entries in keys but 2 here.
        std::size_t characters;
    };
    const Case cases[] = {
        // Blanks inside quotes are typed; capitals and symbols bring Shift.
        {"\"a B\"", {{0x61, 0x1E, 0}, {0x20, 0x39, 0}, {0x42, 0x30, 2}}, 3},
        // A doubled quote types one quote; a backslash is itself.
        {"\"x\"\"\\\"", {{0x78, 0x2D, 0}, {0x22, 0x28, 2}, {0x5C, 0x2B, 0}}, 3},
        {"\"\"", {}, 0},
        // Japanese arrives as Shift-JIS bytes with scan code 0, a character's bytes together.
        {"\"\xe6\x97\xa5\xe6\x9c\xac\"", {{0x93, 0, 0}, {0xFA, 0, 0}, {0x96, 0, 0}, {0x7B, 0, 0}}, 2},
        {"\"a\xe3\x81\x82\"", {{0x61, 0x1E, 0}, {0x82, 0, 0}, {0xA0, 0, 0}}, 2},
        // Half-width katakana is one byte.
        {"\"\xef\xbd\xb1\"", {{0xB1, 0, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const KeyScript s = parse_key_script(c.script);
        // Even an empty pair of quotes makes one word, of kind text and with no characters.
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].kind, Kind::text);
        EXPECT_EQ(strokes(s[0]), c.keys);
        EXPECT_EQ(s[0].characters.size(), c.characters);
    }
}

TEST(KeyScript, BadWordsAreNamedWithTheirPlace) {
    struct Case {
        std::string script;
        // Each part has to occur somewhere in the message; the rest of the wording is free.
        std::vector<std::string> in_message;
    };
    // An unclosed quote is reported where it opens, column 3 in the third case, and a line break
    // inside quotes counts as unclosed. In the second case the quotes and kanji fill columns 1 to
    // 4 and the blank column 5, so Bar is at 6. The tick count 99999999999 does not fit in 32 bits
    // and is refused, not cut down.
    const Case cases[] = {
        {"Esc\n  Foo Enter", {"Foo", "line 2, column 3"}},
        // Columns count characters, not bytes.
        {"\"\xe6\x97\xa5\xe6\x9c\xac\" Bar", {"Bar", "line 1, column 6"}},
        {"a \"abc", {"\"abc", "line 1, column 3", "closing quote"}},
        {"\"ab\ncd\"", {"closing quote"}},
        {"\"abc\"x", {"\"abc\"x", "blank"}},
        {"wait:", {"wait:", "ticks"}},
        {"wait:x", {"wait:x"}},
        {"wait:-1", {"wait:-1"}},
        {"wait:99999999999", {"wait:99999999999"}},
        {"Ctrl+Up", {"Ctrl+Up", "no key"}},
        {"snapshot", {"snapshot"}},
        {"\"a\tb\"", {"control character"}},
        {"\"\xf0\x9f\x98\x80\"", {"Shift-JIS", "\xf0\x9f\x98\x80"}},
        {"\"\xff\"", {"Shift-JIS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string message = error_of(c.script);
        ASSERT_FALSE(message.empty());
        for (const std::string& part : c.in_message) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
}

}  // namespace
