#pragma once
// All keyboard input goes through the keyboard BIOS. A key event is the
// character code and the scan code (both 0: no key), read with the shift
// flags right after it. The resident Japanese input method is recognised by
// its signature and switched on and off here.
#include <cstdint>

#include "state/console_state.hpp"

namespace console {

// The kind found and the on/off flags live in the program state's console part.
using state::InputMethodKind;

namespace scan {
inline constexpr std::uint8_t esc = 0x01;
inline constexpr std::uint8_t backspace = 0x0E;
inline constexpr std::uint8_t tab = 0x0F;
inline constexpr std::uint8_t enter = 0x1C;
inline constexpr std::uint8_t space = 0x39;
inline constexpr std::uint8_t f1 = 0x3B;
inline constexpr std::uint8_t f10 = 0x44;
inline constexpr std::uint8_t home = 0x47;
inline constexpr std::uint8_t up = 0x48;
inline constexpr std::uint8_t pgup = 0x49;
inline constexpr std::uint8_t left = 0x4B;
inline constexpr std::uint8_t right = 0x4D;
inline constexpr std::uint8_t end = 0x4F;
inline constexpr std::uint8_t down = 0x50;
inline constexpr std::uint8_t pgdn = 0x51;
// Letters whose Ctrl forms stand for cursor keys, and a few others.
inline constexpr std::uint8_t e = 0x12;
inline constexpr std::uint8_t r = 0x13;
inline constexpr std::uint8_t y = 0x15;
inline constexpr std::uint8_t a = 0x1E;
inline constexpr std::uint8_t s = 0x1F;
inline constexpr std::uint8_t d = 0x20;
inline constexpr std::uint8_t x = 0x2D;
inline constexpr std::uint8_t c = 0x2E;
inline constexpr std::uint8_t n = 0x31;
inline constexpr std::uint8_t m = 0x32;
}  // namespace scan

// Shift-flag bits of get_shift_state.
namespace shift {
inline constexpr std::uint8_t right_shift = 0x01;
inline constexpr std::uint8_t left_shift = 0x02;
inline constexpr std::uint8_t ctrl = 0x04;
inline constexpr std::uint8_t alt = 0x08;
}  // namespace shift

// Never waits: both outputs 0 when no key is waiting. Too much type-ahead is
// thrown away first, and the read then waits for the next key.
void get_key(std::uint8_t& character, std::uint8_t& scan_code);
std::uint8_t get_shift_state();
// The one blocking read: waits for a key and drops it.
void discard_key();
void flush_type_ahead();

void detect_input_method();
void input_method_on();
void input_method_off();

void keyboard_bios_f0();
void keyboard_bios_f2();

}  // namespace console
