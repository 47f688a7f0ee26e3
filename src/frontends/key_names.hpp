#pragma once
// Keys as the PC's keyboard BIOS (INT 16h function 00h, US layout) hands them
// to a program: character code, scan code and the shift flags in force.
// Shared by the front ends: a script names keys, a terminal decodes them.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "machine/pc/keyboard.hpp"

namespace frontends {

// The keys that are not a printable character of their own.
enum class NamedKey : std::uint8_t {
    esc, enter, tab, space, backspace, insert, del, home, end, page_up, page_down,
    up, down, left, right,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10,
};

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    friend constexpr bool operator==(Modifiers, Modifiers) = default;
};

// The keystroke of a key pressed with the given modifiers. Empty when the
// BIOS gives nothing for that combination (Ctrl+Up, Alt+Enter, Ctrl+1 ...).
std::optional<machine::KeyStroke> key_stroke(NamedKey key, Modifiers mods);

// The keystroke of the key that types the printable ASCII character c
// (20h-7Eh); a shifted character (A, !, ?) implies Shift. With modifiers the
// key is the one under c: Ctrl with 'e' or 'E' is Ctrl+E.
std::optional<machine::KeyStroke> key_stroke(char c, Modifiers mods = {});

// A key name: "Esc", "Enter", "Tab", "Space", "BS", "Ins", "Del", "Home",
// "End", "PgUp", "PgDn", "Up", "Down", "Left", "Right", "F1".."F10", one
// printable character, or any of these after modifiers joined with "+"
// ("Ctrl+E", "Shift+Down", "Alt+X", "Ctrl+Shift+Home", "Ctrl++"). Names and
// modifiers ignore case; a single character does not.
std::optional<NamedKey> named_key(std::string_view name);

// A key name taken apart: the key and the modifiers before it.
struct KeyName {
    std::variant<NamedKey, char> key;
    Modifiers mods;
};
std::optional<KeyName> parse_key_name(std::string_view name);
std::optional<machine::KeyStroke> key_stroke(const KeyName& name);
std::optional<machine::KeyStroke> key_stroke_for_name(std::string_view name);

}  // namespace frontends
