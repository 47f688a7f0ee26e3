#include "machine/pc/keyboard.hpp"

#include "machine/pc/front_end.hpp"
#include "machine/pc/machine.hpp"

namespace machine {

KeyboardBios::KeyboardBios(Machine& m) : machine_(m) {
    const FarPtr entry = m.vectors().add_code(seg::bios, [this](Regs& r) { int16(r); });
    m.vectors().set(0x16, entry);
}

std::uint8_t KeyboardBios::shift_flags() const { return machine_.memory().peek(addr::shift_flags); }

void KeyboardBios::set_shift_flags(std::uint8_t flags) { machine_.memory().poke(addr::shift_flags, flags); }

KeyStroke KeyboardBios::next_key() {
    while (queue_.empty()) machine_.wait_on_front_end(true);
    KeyStroke key = queue_.front();
    queue_.pop_front();
    set_shift_flags(key.shift);
    return key;
}

void KeyboardBios::int16(Regs& r) {
    switch (r.ah()) {
    case 0x00:
    case 0x10: {
        machine_.note_activity();
        const KeyStroke key = next_key();
        r.ax = static_cast<std::uint16_t>(key.scan << 8 | key.character);
        break;
    }
    case 0x01:
    case 0x11:
        if (queue_.empty() && machine_.front_end()) {
            // An idle poll waits on the front end; a busy program's check
            // (a long scan watching for Esc) only looks at what has arrived.
            if (machine_.take_idle_poll()) machine_.wait_on_front_end(false);
            else machine_.look_for_keys();
        }
        r.zero = queue_.empty();
        if (!queue_.empty())
            r.ax = static_cast<std::uint16_t>(queue_.front().scan << 8 | queue_.front().character);
        break;
    case 0x02:
        r.set_al(shift_flags());
        break;
    case 0xF6:
        r.ax = static_cast<std::uint16_t>(queue_.size());
        break;
    case 0xF0:
    case 0xF2:
        // Known to this BIOS and without effect.
        break;
    default:
        break;
    }
}

}  // namespace machine
