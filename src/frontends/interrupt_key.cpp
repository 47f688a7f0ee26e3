/*
 * Removes the first keystroke matching interrupt_key in scan code and character, whatever its
 * flags; the other keys stay queued in order.
 */
#include "frontends/interrupt_key.hpp"

#include <algorithm>

namespace frontends {

bool take_interrupt_key(std::deque<machine::KeyStroke>& keys) {
    const auto key = std::find_if(keys.begin(), keys.end(), [](const machine::KeyStroke& k) {
        return k.scan == interrupt_key.scan && k.character == interrupt_key.character;
    });
    if (key == keys.end()) return false;
    keys.erase(key);
    return true;
}

}  // namespace frontends
