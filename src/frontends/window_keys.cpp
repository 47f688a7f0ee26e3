/*
 * Turns a USB key usage and the held modifiers into the keystroke to queue for the machine.
 * name_of first resolves the usage to a named key or an unshifted US character, key_stroke is then
 * given that and the modifiers, and window_key finally puts in a flag byte that keeps the two
 * Shift keys apart. The result depends on the arguments alone; nothing is kept between calls.
 */
#include "frontends/window_keys.hpp"

#include <array>

#include "frontends/key_names.hpp"

namespace frontends {

namespace {

namespace bits = machine::shift_bits;

// USB usages of the keyboard page.
constexpr int usage_a = 4, usage_z = 29, usage_1 = 30, usage_0 = 39;
constexpr int usage_enter = 40, usage_esc = 41, usage_backspace = 42, usage_tab = 43, usage_space = 44;
constexpr int usage_f1 = 58, usage_f10 = 67;
constexpr int usage_kp_divide = 84, usage_kp_enter = 88, usage_kp_1 = 89, usage_kp_0 = 98, usage_kp_period = 99;
constexpr int usage_left_ctrl = 224, usage_right_alt = 230;

// The typewriter keys from Minus to Slash, in usage order from 45; 50 is
// the non-US hash key, which lies where Backslash does.
constexpr std::string_view punctuation = "-=[]\\\\;'`,./";

// The navigation keys, from Insert (73) to Up (82).
constexpr std::array<NamedKey, 10> navigation{NamedKey::insert, NamedKey::home,  NamedKey::page_up,
                                              NamedKey::del,    NamedKey::end,   NamedKey::page_down,
                                              NamedKey::right,  NamedKey::left,  NamedKey::down,
                                              NamedKey::up};

// The keypad's digits without Num Lock, from 1 (89) to 0 (98), then its point.
constexpr std::array<std::optional<NamedKey>, 11> keypad_navigation{
    NamedKey::end, NamedKey::down, NamedKey::page_down, NamedKey::left, std::nullopt, NamedKey::right,
    NamedKey::home, NamedKey::up, NamedKey::page_up, NamedKey::insert, NamedKey::del};

// What one usage names: a named key or a character of the US layout.
struct Named {
    // At most one of the two is set; an empty key with character 0 stands for a usage that names
    // nothing here.
    std::optional<NamedKey> key;
    char character = 0;
};

// Letters come back in lower case and digits unshifted whatever is held, since Shift is passed on
// later by window_key; only Num Lock changes the answer.
Named name_of(int usage, bool num_lock) {
    if (usage >= usage_a && usage <= usage_z) return {std::nullopt, static_cast<char>('a' + usage - usage_a)};
    // The usages put 0 after 9, so 1 to 9 are computed (usage 32 gives '1' + 2 = '3') and 0 has
    // its own line.
    if (usage >= usage_1 && usage < usage_0) return {std::nullopt, static_cast<char>('1' + usage - usage_1)};
    if (usage == usage_0) return {std::nullopt, '0'};
    switch (usage) {
    case usage_enter: case usage_kp_enter: return {NamedKey::enter};
    case usage_esc: return {NamedKey::esc};
    case usage_backspace: return {NamedKey::backspace};
    case usage_tab: return {NamedKey::tab};
    case usage_space: return {std::nullopt, ' '};
    default: break;
    }
    // Covers 45 to 56: 45 gives '-', 51 gives ';' and 56 gives '/'.
    if (usage >= 45 && usage < 45 + static_cast<int>(punctuation.size()))
        return {std::nullopt, punctuation[static_cast<std::size_t>(usage - 45)]};
    // Relies on NamedKey listing f1 to f10 one after another: usage 60 gives f1 + 2, which is f3.
    if (usage >= usage_f1 && usage <= usage_f10)
        return {static_cast<NamedKey>(static_cast<int>(NamedKey::f1) + usage - usage_f1)};
    if (usage >= 73 && usage <= 82) return {navigation[static_cast<std::size_t>(usage - 73)]};
    if (usage >= usage_kp_divide && usage < usage_kp_enter) return {std::nullopt, "/*-+"[usage - usage_kp_divide]};
    if (usage >= usage_kp_1 && usage <= usage_kp_period) {
        const int index = usage - usage_kp_1;
        if (num_lock) return {std::nullopt, usage == usage_kp_period ? '.' : usage == usage_kp_0 ? '0' : static_cast<char>('1' + index)};
        // The 5 (index 4) has no entry here, so without Num Lock it names nothing and gives no
        // stroke.
        return {keypad_navigation[static_cast<std::size_t>(index)]};
    }
    return {};
}

}  // namespace

std::uint8_t shift_flags(HeldKeys held) {
    std::uint8_t flags = 0;
    if (held.right_shift) flags |= bits::right_shift;
    if (held.left_shift) flags |= bits::left_shift;
    if (held.ctrl) flags |= bits::ctrl;
    if (held.alt) flags |= bits::alt;
    return flags;
}

bool is_modifier_usage(int usage) { return usage >= usage_left_ctrl && usage <= usage_right_alt; }

WindowKey window_key(int usage, HeldKeys held) {
    const Named named = name_of(usage, held.num_lock);
    Modifiers mods;
    mods.shift = held.left_shift || held.right_shift;
    mods.ctrl = held.ctrl;
    mods.alt = held.alt;
    WindowKey key;
    if (named.key) {
        key.stroke = key_stroke(*named.key, mods);
    } else if (named.character != 0) {
        key.stroke = key_stroke(named.character, mods);
        // With Ctrl or Alt held the key is a command rather than text, so it is not left to the
        // desktop's text input.
        key.types_text = !held.ctrl && !held.alt;
    }
    // Modifiers has a single shift field, so the flag byte is rebuilt from held, where left and
    // right are distinct.
    if (key.stroke) key.stroke->shift = shift_flags(held);
    return key;
}

}  // namespace frontends
