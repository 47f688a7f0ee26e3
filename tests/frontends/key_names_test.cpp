/*
 * Checks the lookups that turn a written key name, a character or a key identity into a keystroke
 * of character code, scan code and shift flags. A table of accepted names and a list of refused
 * words pin down the lookup by name. A sweep over printable ASCII and a few direct calls do the
 * same for the overloads that take a character or a named key with modifiers. The tests share only
 * the constant table, so their order does not matter.
 */
#include "frontends/key_names.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

using frontends::key_stroke_for_name;

// character is 0 where the key gives no ASCII code, as with the arrows, and scan alone then tells
// the keys apart. shift adds up flag bits, 0x02 for Shift, 0x04 for Ctrl and 0x08 for Alt, so
// Ctrl+Shift is 0x06 and Alt+Ctrl is 0x0C.
struct KeyCase {
    std::string name;
    int character;
    int scan;
    int shift;
};

// What the keyboard BIOS returns for each key, US layout, function 00h.
const KeyCase key_cases[] = {
    {"Esc", 0x1B, 0x01, 0},        {"Enter", 0x0D, 0x1C, 0},      {"Tab", 0x09, 0x0F, 0},
    {"Space", 0x20, 0x39, 0},      {"BS", 0x08, 0x0E, 0},         {"Ins", 0x00, 0x52, 0},
    {"Del", 0x00, 0x53, 0},        {"Home", 0x00, 0x47, 0},       {"End", 0x00, 0x4F, 0},
    {"PgUp", 0x00, 0x49, 0},       {"PgDn", 0x00, 0x51, 0},       {"Up", 0x00, 0x48, 0},
    {"Down", 0x00, 0x50, 0},       {"Left", 0x00, 0x4B, 0},       {"Right", 0x00, 0x4D, 0},
    {"F1", 0x00, 0x3B, 0},         {"F5", 0x00, 0x3F, 0},         {"F10", 0x00, 0x44, 0},
    {"esc", 0x1B, 0x01, 0},        {"PGDN", 0x00, 0x51, 0},
    {"a", 0x61, 0x1E, 0},          {"A", 0x41, 0x1E, 0x02},       {"z", 0x7A, 0x2C, 0},
    {"1", 0x31, 0x02, 0},          {"0", 0x30, 0x0B, 0},          {"/", 0x2F, 0x35, 0},
    {".", 0x2E, 0x34, 0},          {"?", 0x3F, 0x35, 0x02},       {"!", 0x21, 0x02, 0x02},
    {"\\", 0x5C, 0x2B, 0},         {"|", 0x7C, 0x2B, 0x02},       {"~", 0x7E, 0x29, 0x02},
    {"\"", 0x22, 0x28, 0x02},      {"+", 0x2B, 0x0D, 0x02},       {"$", 0x24, 0x05, 0x02},
    {"Ctrl+E", 0x05, 0x12, 0x04},  {"Ctrl+e", 0x05, 0x12, 0x04},  {"ctrl+x", 0x18, 0x2D, 0x04},
    {"Ctrl+H", 0x08, 0x23, 0x04},  {"Ctrl+C", 0x03, 0x2E, 0x04},  {"Ctrl+Z", 0x1A, 0x2C, 0x04},
    {"Ctrl+[", 0x1B, 0x1A, 0x04},  {"Ctrl+\\", 0x1C, 0x2B, 0x04}, {"Ctrl+-", 0x1F, 0x0C, 0x04},
    {"Ctrl+2", 0x00, 0x03, 0x04},  {"Ctrl+6", 0x1E, 0x07, 0x04},
    {"Alt+X", 0x00, 0x2D, 0x08},   {"Alt+x", 0x00, 0x2D, 0x08},   {"Alt+1", 0x00, 0x78, 0x08},
    {"Alt+0", 0x00, 0x81, 0x08},   {"Alt+=", 0x00, 0x83, 0x08},
    {"Shift+Down", 0x00, 0x50, 0x02},   {"Shift+Enter", 0x0D, 0x1C, 0x02},
    {"Shift+Tab", 0x00, 0x0F, 0x02},    {"Shift+a", 0x41, 0x1E, 0x02},
    {"Shift+1", 0x21, 0x02, 0x02},      {"Shift++", 0x2B, 0x0D, 0x02},
    {"Ctrl+Home", 0x00, 0x77, 0x04},    {"Ctrl+End", 0x00, 0x75, 0x04},
    {"Ctrl+Left", 0x00, 0x73, 0x04},    {"Ctrl+Right", 0x00, 0x74, 0x04},
    {"Ctrl+PgUp", 0x00, 0x84, 0x04},    {"Ctrl+PgDn", 0x00, 0x76, 0x04},
    {"Ctrl+Enter", 0x0A, 0x1C, 0x04},   {"Ctrl+BS", 0x7F, 0x0E, 0x04},
    {"Shift+F1", 0x00, 0x54, 0x02},     {"Shift+F10", 0x00, 0x5D, 0x02},
    {"Ctrl+F1", 0x00, 0x5E, 0x04},      {"Alt+F1", 0x00, 0x68, 0x08},   {"Alt+F10", 0x00, 0x71, 0x08},
    {"Ctrl+Space", 0x20, 0x39, 0x04},
    // Several modifiers: Alt wins over Ctrl, Ctrl over Shift; the flags keep all.
    {"Ctrl+Shift+Home", 0x00, 0x77, 0x06}, {"Shift+Ctrl+E", 0x05, 0x12, 0x06},
    {"Alt+Ctrl+X", 0x00, 0x2D, 0x0C},      {"Ctrl+Shift+F2", 0x00, 0x5F, 0x06},
};

// Key and modifier names ignore case, but a single letter does not: "A" brings Shift and "a" does
// not. Under Ctrl the letter's case stops mattering: Ctrl+E and Ctrl+e both give 0x05, which is
// 0x45 & 0x1F, with the flags at 0x04 alone.
TEST(KeyNames, NamesGiveTheBiosKeystroke) {
    for (const KeyCase& c : key_cases) {
        SCOPED_TRACE(c.name);
        const auto key = key_stroke_for_name(c.name);
        // Stops the test here, since the lines below dereference the optional.
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->character, c.character);
        EXPECT_EQ(key->scan, c.scan);
        EXPECT_EQ(key->shift, c.shift);
    }
}

// The refused words include a modifier with nothing after it, a key written before its modifier,
// two characters in a row and a character outside ASCII. The plus sign as a key is not itself the
// trouble: Shift++ is accepted in the table, while Ctrl++ gives no keystroke.
TEST(KeyNames, WordsThatAreNoKey) {
    // Not names at all, and combinations for which function 00h gives nothing.
    for (const std::string name : {"", "Foo", "F11", "F0", "Ctrl", "Ctrl+", "Shift", "Shift+", "Ctrl+Foo",
                                   "Enter+Ctrl", "aa", "\xc3\xa9", "Ctrl+Up", "Ctrl+Down", "Alt+Enter",
                                   "Alt+Esc", "Ctrl+Tab", "Ctrl+1", "Ctrl++", "Alt+;", "Ctrl+Ins"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(key_stroke_for_name(name).has_value());
    }
}

TEST(KeyNames, EveryPrintableCharacterHasItsOwnKeyState) {
    // Each character is typed by exactly one key and Shift state, and the two
    // characters of one key differ only by Shift.
    std::map<std::pair<int, int>, char> typed_by;
    // Runs from space to tilde, both included, which makes 95 characters.
    for (int ch = 0x20; ch <= 0x7E; ++ch) {
        SCOPED_TRACE(ch);
        const auto key = frontends::key_stroke(static_cast<char>(ch));
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->character, ch);
        EXPECT_NE(key->scan, 0);
        // A shifted character carries the left Shift bit and no other flag.
        EXPECT_TRUE(key->shift == 0 || key->shift == machine::shift_bits::left_shift);
        // The map is keyed by scan code and shift, so a second character with the same pair is not
        // inserted and fresh is false; it then points at the earlier character for the message.
        // 'a' at (0x1E, 0) and 'A' at (0x1E, 2) do not collide.
        const auto [it, fresh] = typed_by.emplace(std::pair{int{key->scan}, int{key->shift}}, static_cast<char>(ch));
        EXPECT_TRUE(fresh) << "shares its key with '" << it->second << "'";
    }
}

TEST(KeyNames, LookupByKeyIdentity) {
    using frontends::Modifiers;
    using frontends::NamedKey;
    // Shifted function keys count up from 0x54 for F1, so F3 is 0x54 + 2 = 0x56.
    const auto shifted_f3 = frontends::key_stroke(NamedKey::f3, Modifiers{.shift = true});
    ASSERT_TRUE(shifted_f3);
    EXPECT_EQ(shifted_f3->scan, 0x56);
    // The capital D adds no Shift flag once Ctrl is held: the code is 0x44 & 0x1F = 0x04 and the
    // flags are ctrl alone.
    const auto ctrl_d = frontends::key_stroke('D', Modifiers{.ctrl = true});
    ASSERT_TRUE(ctrl_d);
    EXPECT_EQ(ctrl_d->character, 0x04);
    EXPECT_EQ(ctrl_d->scan, 0x20);
    EXPECT_EQ(ctrl_d->shift, machine::shift_bits::ctrl);
    EXPECT_EQ(frontends::named_key("pgup"), NamedKey::page_up);
    // Alt with an arrow has to come back empty, not fall back to the plain arrow's keystroke.
    EXPECT_FALSE(frontends::key_stroke(NamedKey::up, Modifiers{.alt = true}));
}

}  // namespace
