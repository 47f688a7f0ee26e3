#pragma once
// The key that ends a host tool working for a stand-in, as both interactive
// front ends take it from the keys that have arrived.
#include <deque>

#include "machine/pc/keyboard.hpp"

namespace frontends {

// Ctrl+C, however the terminal or the desktop sends it.
inline constexpr machine::KeyStroke interrupt_key{0x03, 0x2E, 0};

// Takes the first interrupt key out of `keys`; false when none has arrived.
bool take_interrupt_key(std::deque<machine::KeyStroke>& keys);

}  // namespace frontends
