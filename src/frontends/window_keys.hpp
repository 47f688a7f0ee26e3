#pragma once
// The keys of a window's keyboard as the PC's keyboard BIOS gives them. Keys
// are named by their USB usage on the keyboard page (the numbering SDL's
// scan codes follow), so the table is the PC's US layout by position, and
// the held modifier keys are read from the window's key state.
#include <cstdint>
#include <optional>

#include "machine/pc/keyboard.hpp"

namespace frontends {

// The modifier keys down, as the window's key state tells.
struct HeldKeys {
    bool left_shift = false;
    bool right_shift = false;
    bool ctrl = false;
    bool alt = false;
    bool num_lock = false;
};

// The BIOS shift-flag byte of the held keys (the two Shift keys apart).
std::uint8_t shift_flags(HeldKeys held);

struct WindowKey {
    // What the BIOS queues for the key, with the flags of the held keys;
    // empty for a modifier, a lock or a combination the BIOS drops.
    std::optional<machine::KeyStroke> stroke;
    // The key types a character, which the desktop's text input delivers
    // instead while it is on.
    bool types_text = false;
};

WindowKey window_key(int usage, HeldKeys held);

// The usages of the modifier keys, whose going down or up changes the flags.
bool is_modifier_usage(int usage);

}  // namespace frontends
