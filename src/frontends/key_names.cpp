/*
 * Turns key names such as "Ctrl+F1" into the keystrokes a PC BIOS would deliver. parse_key_name
 * strips the modifiers and leaves a character or a named key; key_stroke looks that up in one of
 * two constant tables and picks the code for the shift state. An empty result means either an
 * unknown name or a combination the BIOS drops. Nothing here keeps state between calls.
 */
#include "frontends/key_names.hpp"

#include <array>
#include <cctype>

namespace frontends {

namespace {

using machine::KeyStroke;

// What one key gives in each shift state; a code of -1 means the BIOS gives
// nothing and drops the key.
struct Code {
    // Held as int so that -1 stays apart from the byte values 00h to FFh; character 0 is a real
    // code, as for the function keys.
    int character;
    int scan;
};
inline constexpr Code none{-1, -1};

// The order of the columns matters, since the tables fill them by position.
struct KeyCodes {
    Code plain, shift, ctrl, alt;
};

struct NamedEntry {
    NamedKey key;
    std::string_view name;
    KeyCodes codes;
};

// Keeps the table rows short; the character comes first, then the scan code.
constexpr Code c(int character, int scan) { return {character, scan}; }

// Function 00h of the BIOS: the extended codes of the 101-key keyboard that
// have no 84-key equivalent (Ctrl+Up, Alt+Enter, F11 ...) are not returned.
constexpr std::array<NamedEntry, 25> named_keys{{
    {NamedKey::esc, "Esc", {c(0x1B, 0x01), c(0x1B, 0x01), c(0x1B, 0x01), none}},
    {NamedKey::enter, "Enter", {c(0x0D, 0x1C), c(0x0D, 0x1C), c(0x0A, 0x1C), none}},
    {NamedKey::tab, "Tab", {c(0x09, 0x0F), c(0x00, 0x0F), none, none}},
    {NamedKey::space, "Space", {c(0x20, 0x39), c(0x20, 0x39), c(0x20, 0x39), c(0x20, 0x39)}},
    {NamedKey::backspace, "BS", {c(0x08, 0x0E), c(0x08, 0x0E), c(0x7F, 0x0E), none}},
    {NamedKey::insert, "Ins", {c(0, 0x52), c(0, 0x52), none, none}},
    {NamedKey::del, "Del", {c(0, 0x53), c(0, 0x53), none, none}},
    {NamedKey::home, "Home", {c(0, 0x47), c(0, 0x47), c(0, 0x77), none}},
    {NamedKey::end, "End", {c(0, 0x4F), c(0, 0x4F), c(0, 0x75), none}},
    {NamedKey::page_up, "PgUp", {c(0, 0x49), c(0, 0x49), c(0, 0x84), none}},
    {NamedKey::page_down, "PgDn", {c(0, 0x51), c(0, 0x51), c(0, 0x76), none}},
    {NamedKey::up, "Up", {c(0, 0x48), c(0, 0x48), none, none}},
    {NamedKey::down, "Down", {c(0, 0x50), c(0, 0x50), none, none}},
    {NamedKey::left, "Left", {c(0, 0x4B), c(0, 0x4B), c(0, 0x73), none}},
    {NamedKey::right, "Right", {c(0, 0x4D), c(0, 0x4D), c(0, 0x74), none}},
    {NamedKey::f1, "F1", {c(0, 0x3B), c(0, 0x54), c(0, 0x5E), c(0, 0x68)}},
    {NamedKey::f2, "F2", {c(0, 0x3C), c(0, 0x55), c(0, 0x5F), c(0, 0x69)}},
    {NamedKey::f3, "F3", {c(0, 0x3D), c(0, 0x56), c(0, 0x60), c(0, 0x6A)}},
    {NamedKey::f4, "F4", {c(0, 0x3E), c(0, 0x57), c(0, 0x61), c(0, 0x6B)}},
    {NamedKey::f5, "F5", {c(0, 0x3F), c(0, 0x58), c(0, 0x62), c(0, 0x6C)}},
    {NamedKey::f6, "F6", {c(0, 0x40), c(0, 0x59), c(0, 0x63), c(0, 0x6D)}},
    {NamedKey::f7, "F7", {c(0, 0x41), c(0, 0x5A), c(0, 0x64), c(0, 0x6E)}},
    {NamedKey::f8, "F8", {c(0, 0x42), c(0, 0x5B), c(0, 0x65), c(0, 0x6F)}},
    {NamedKey::f9, "F9", {c(0, 0x43), c(0, 0x5C), c(0, 0x66), c(0, 0x70)}},
    {NamedKey::f10, "F10", {c(0, 0x44), c(0, 0x5D), c(0, 0x67), c(0, 0x71)}},
}};

// A key of the typewriter block: its scan code, what it types unshifted and
// with Shift, and its Ctrl and Alt codes.
struct CharKey {
    std::uint8_t scan;
    char plain;
    char shifted;
    Code ctrl;
    Code alt;
};

// Ctrl gives the letter's place in the alphabet and Alt gives character 0, both with the key's own
// scan code. For 'c' at 2Eh that is 'C' shifted, 03h with Ctrl and 00h with Alt.
constexpr CharKey letter(std::uint8_t scan, char lower) {
    return {scan, lower, static_cast<char>(lower - 'a' + 'A'), c(lower - 'a' + 1, scan), c(0, scan)};
}

// The US layout. The 47 keys with two characters each cover the 94 codes 21h to 7Eh once, so a
// character leads to one key; space is in named_keys instead.
constexpr std::array<CharKey, 47> char_keys{{
    {0x02, '1', '!', none, c(0, 0x78)},
    {0x03, '2', '@', c(0x00, 0x03), c(0, 0x79)},
    {0x04, '3', '#', none, c(0, 0x7A)},
    {0x05, '4', '$', none, c(0, 0x7B)},
    {0x06, '5', '%', none, c(0, 0x7C)},
    {0x07, '6', '^', c(0x1E, 0x07), c(0, 0x7D)},
    {0x08, '7', '&', none, c(0, 0x7E)},
    {0x09, '8', '*', none, c(0, 0x7F)},
    {0x0A, '9', '(', none, c(0, 0x80)},
    {0x0B, '0', ')', none, c(0, 0x81)},
    {0x0C, '-', '_', c(0x1F, 0x0C), c(0, 0x82)},
    {0x0D, '=', '+', none, c(0, 0x83)},
    letter(0x10, 'q'), letter(0x11, 'w'), letter(0x12, 'e'), letter(0x13, 'r'), letter(0x14, 't'),
    letter(0x15, 'y'), letter(0x16, 'u'), letter(0x17, 'i'), letter(0x18, 'o'), letter(0x19, 'p'),
    {0x1A, '[', '{', c(0x1B, 0x1A), none},
    {0x1B, ']', '}', c(0x1D, 0x1B), none},
    letter(0x1E, 'a'), letter(0x1F, 's'), letter(0x20, 'd'), letter(0x21, 'f'), letter(0x22, 'g'),
    letter(0x23, 'h'), letter(0x24, 'j'), letter(0x25, 'k'), letter(0x26, 'l'),
    {0x27, ';', ':', none, none},
    {0x28, '\'', '"', none, none},
    {0x29, '`', '~', none, none},
    {0x2B, '\\', '|', c(0x1C, 0x2B), none},
    letter(0x2C, 'z'), letter(0x2D, 'x'), letter(0x2E, 'c'), letter(0x2F, 'v'), letter(0x30, 'b'),
    letter(0x31, 'n'), letter(0x32, 'm'),
    {0x33, ',', '<', none, none},
    {0x34, '.', '>', none, none},
    {0x35, '/', '?', none, none},
}};

// Shift is reported as the left key, since Modifiers does not tell the two apart.
std::uint8_t flags_of(Modifiers mods) {
    std::uint8_t flags = 0;
    if (mods.shift) flags |= machine::shift_bits::left_shift;
    if (mods.ctrl) flags |= machine::shift_bits::ctrl;
    if (mods.alt) flags |= machine::shift_bits::alt;
    return flags;
}

// Tests the scan code, not the character, for a dropped key. The flags hold every modifier given,
// also those that did not choose the code.
std::optional<KeyStroke> stroke(Code code, Modifiers mods) {
    if (code.scan < 0) return std::nullopt;
    return KeyStroke{static_cast<std::uint8_t>(code.character), static_cast<std::uint8_t>(code.scan), flags_of(mods)};
}

// The BIOS tests Alt first, then Ctrl, then Shift.
std::optional<KeyStroke> select(const KeyCodes& codes, Modifiers mods) {
    // Ctrl+Shift+F1 therefore gets the Ctrl code, scan 5Eh, with both flags set.
    if (mods.alt) return stroke(codes.alt, mods);
    if (mods.ctrl) return stroke(codes.ctrl, mods);
    if (mods.shift) return stroke(codes.shift, mods);
    return stroke(codes.plain, mods);
}

// Compares without regard to case. The casts are needed because tolower is undefined for negative
// values other than EOF, which a plain char can hold.
bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Leaves s untouched when the prefix does not match, so the caller can try the next one on the
// same text.
bool take_prefix(std::string_view& s, std::string_view prefix) {
    if (s.size() < prefix.size() || !same_letters(s.substr(0, prefix.size()), prefix)) return false;
    s.remove_prefix(prefix.size());
    return true;
}

}  // namespace

std::optional<KeyStroke> key_stroke(NamedKey key, Modifiers mods) {
    for (const NamedEntry& e : named_keys)
        if (e.key == key) return select(e.codes, mods);
    return std::nullopt;
}

// Finds the key that types ch and adds the Shift the character implies: '!' is found on the '1'
// key and gives 21h with scan 02h and the Shift flag. A plain character with mods.shift gives the
// shifted one, so 'a' becomes 'A'.
std::optional<KeyStroke> key_stroke(char ch, Modifiers mods) {
    if (ch == ' ') return key_stroke(NamedKey::space, mods);
    for (const CharKey& k : char_keys) {
        const bool is_plain = ch == k.plain;
        const bool is_shifted = ch == k.shifted;
        if (!is_plain && !is_shifted) continue;
        const bool is_letter = k.plain >= 'a' && k.plain <= 'z';
        Modifiers m = mods;
        // A capital letter with Ctrl or Alt names the key, not a Shift.
        if (is_shifted && !(is_letter && (mods.ctrl || mods.alt))) m.shift = true;
        const KeyCodes codes{c(static_cast<unsigned char>(k.plain), k.scan),
                             c(static_cast<unsigned char>(k.shifted), k.scan), k.ctrl, k.alt};
        return select(codes, m);
    }
    return std::nullopt;
}

// Only the table's own spellings match, in any case: "pgup" is found, "PageUp" is not.
std::optional<NamedKey> named_key(std::string_view name) {
    for (const NamedEntry& e : named_keys)
        if (same_letters(e.name, name)) return e.key;
    return std::nullopt;
}

// Modifiers may come in any order, and repeating one changes nothing. "Ctrl++" loses its prefix
// and leaves the key '+', while "Ctrl+" alone leaves an empty name and fails. Success means that
// the name is well formed, not that the BIOS has a code for it.
std::optional<KeyName> parse_key_name(std::string_view name) {
    Modifiers mods;
    for (;;) {
        if (take_prefix(name, "Ctrl+")) mods.ctrl = true;
        else if (take_prefix(name, "Shift+")) mods.shift = true;
        else if (take_prefix(name, "Alt+")) mods.alt = true;
        else break;
    }
    if (name.size() == 1) {
        const unsigned char ch = static_cast<unsigned char>(name[0]);
        // A blank is refused as a single character; it has to be written "Space".
        if (ch < 0x21 || ch > 0x7E) return std::nullopt;
        return KeyName{name[0], mods};
    }
    if (const auto key = named_key(name)) return KeyName{*key, mods};
    return std::nullopt;
}

std::optional<KeyStroke> key_stroke(const KeyName& name) {
    // The type held in the variant selects the overload, for a named key or for a character.
    return std::visit([&](auto key) { return key_stroke(key, name.mods); }, name.key);
}

// "Alt+Enter" parses but still gives nothing, because its Alt code is none. Callers that must tell
// this from a misspelt name call parse_key_name first.
std::optional<KeyStroke> key_stroke_for_name(std::string_view name) {
    const auto parsed = parse_key_name(name);
    if (!parsed) return std::nullopt;
    return key_stroke(*parsed);
}

}  // namespace frontends
