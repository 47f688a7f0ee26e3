/*
 * Checks how a key's usage number and the modifiers held become a BIOS keystroke. One test sends a
 * table of keys through window_key and compares the stroke, or its absence, and whether the key
 * counts as typed text. The other checks the flag byte built from the held keys and which usages
 * count as modifiers. Both work on plain values, so no window or display is needed.
 */
#include "frontends/window_keys.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using frontends::HeldKeys;
using frontends::window_key;

// The stroke a row expects. A character of 0 means the key has no character code, so the scan code
// alone tells F1 (3Bh) from Ins (52h).
struct Expect {
    int character;
    int scan;
    int flags;
};
// For keys that must give no stroke at all, which differs from a stroke whose character is 0.
constexpr std::optional<Expect> dropped = std::nullopt;

// The values fill HeldKeys by position, so this order must match its members: swapped bools would
// still compile and test the wrong modifier.
HeldKeys with(bool left_shift, bool right_shift, bool ctrl, bool alt, bool num_lock = false) {
    return HeldKeys{left_shift, right_shift, ctrl, alt, num_lock};
}

// Keys by their place on the keyboard, as the BIOS of a US keyboard gives
// them, with the flags of the modifiers held, the two Shift keys apart.
TEST(WindowKeys, KeysByPlaceWithTheHeldModifiers) {
    const HeldKeys none{};
    struct Case {
        const char* what;
        int usage;
        HeldKeys held;
        std::optional<Expect> stroke;
        // True in the rows whose stroke is a printable character; Ctrl+e has a character too, 05h,
        // but is a control code and so false.
        bool types_text;
    };
    // Modifiers can change more than the flags: Ctrl turns Enter's 0Dh into 0Ah, and Num Lock
    // turns usage 96 from Up's scan 48h into '8' with scan 09h.
    const Case cases[] = {
        {"a", 4, none, Expect{'a', 0x1E, 0}, true},
        {"left Shift+a", 4, with(true, false, false, false), Expect{'A', 0x1E, 0x02}, true},
        {"right Shift+a", 4, with(false, true, false, false), Expect{'A', 0x1E, 0x01}, true},
        {"Ctrl+e", 8, with(false, false, true, false), Expect{0x05, 0x12, 0x04}, false},
        {"Alt+x", 27, with(false, false, false, true), Expect{0x00, 0x2D, 0x08}, false},
        {"Shift+1", 30, with(true, false, false, false), Expect{'!', 0x02, 0x02}, true},
        {"0", 39, none, Expect{'0', 0x0B, 0}, true},
        {"Enter", 40, none, Expect{0x0D, 0x1C, 0}, false},
        {"Shift+Enter", 40, with(false, true, false, false), Expect{0x0D, 0x1C, 0x01}, false},
        {"Ctrl+Enter", 40, with(false, false, true, false), Expect{0x0A, 0x1C, 0x04}, false},
        {"keypad Enter", 88, none, Expect{0x0D, 0x1C, 0}, false},
        {"Esc", 41, none, Expect{0x1B, 0x01, 0}, false},
        {"BS", 42, none, Expect{0x08, 0x0E, 0}, false},
        {"Shift+Tab", 43, with(true, false, false, false), Expect{0x00, 0x0F, 0x02}, false},
        {"Space", 44, none, Expect{' ', 0x39, 0}, true},
        {"backslash", 49, none, Expect{'\\', 0x2B, 0}, true},
        {"slash", 56, with(true, false, false, false), Expect{'?', 0x35, 0x02}, true},
        {"F1", 58, none, Expect{0, 0x3B, 0}, false},
        {"Shift+F10", 67, with(true, false, false, false), Expect{0, 0x5D, 0x02}, false},
        {"Alt+F3", 60, with(false, false, false, true), Expect{0, 0x6A, 0x08}, false},
        {"F11", 68, none, dropped, false},
        {"Ins", 73, none, Expect{0, 0x52, 0}, false},
        {"PgDn", 78, none, Expect{0, 0x51, 0}, false},
        {"Ctrl+PgUp", 75, with(false, false, true, false), Expect{0, 0x84, 0x04}, false},
        {"Up", 82, none, Expect{0, 0x48, 0}, false},
        {"Ctrl+Up", 82, with(false, false, true, false), dropped, false},
        {"keypad 8 without Num Lock", 96, none, Expect{0, 0x48, 0}, false},
        {"keypad 8 with Num Lock", 96, with(false, false, false, false, true), Expect{'8', 0x09, 0}, true},
        {"keypad point with Num Lock", 99, with(false, false, false, false, true), Expect{'.', 0x34, 0}, true},
        {"keypad plus", 87, none, Expect{'+', 0x0D, 0}, true},
        {"left Shift alone", 225, with(true, false, false, false), dropped, false},
        {"Caps Lock", 57, none, dropped, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const frontends::WindowKey key = window_key(c.usage, c.held);
        // Checked before the stroke, so dropped keys are covered too.
        EXPECT_EQ(key.types_text, c.types_text);
        // A mismatch ends the test here, which keeps the reads below from touching an empty
        // stroke.
        ASSERT_EQ(key.stroke.has_value(), c.stroke.has_value());
        if (!c.stroke) continue;
        EXPECT_EQ(key.stroke->character, c.stroke->character);
        EXPECT_EQ(key.stroke->scan, c.stroke->scan);
        EXPECT_EQ(key.stroke->shift, c.stroke->flags);
    }
}

// Alt and left Shift together are the input method's call-up: 0Ah in the
// low nibble, which right Shift or Ctrl spoils.
TEST(WindowKeys, ShiftFlagsOfTheHeldKeys) {
    // Alt gives 08h and left Shift 02h, together 0Ah; right Shift adds 01h in the next line.
    EXPECT_EQ(frontends::shift_flags(with(true, false, false, true)), 0x0A);
    EXPECT_EQ(frontends::shift_flags(with(true, true, false, true)), 0x0B);
    EXPECT_EQ(frontends::shift_flags(with(false, false, true, false)), 0x04);
    EXPECT_EQ(frontends::shift_flags(HeldKeys{}), 0x00);
    EXPECT_TRUE(frontends::is_modifier_usage(225));
    EXPECT_TRUE(frontends::is_modifier_usage(230));
    // Caps Lock gives no stroke in the table above, yet it is not a modifier here.
    EXPECT_FALSE(frontends::is_modifier_usage(57));
}

}  // namespace
