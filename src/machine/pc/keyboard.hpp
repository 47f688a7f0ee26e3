#pragma once
// The keyboard BIOS (INT 16h): a queue of keystrokes and the shift-flag byte
// at 0040:0017. Keys come from the front end.
#include <cstdint>
#include <deque>

#include "machine/pc/regs.hpp"

namespace machine {

class Machine;

struct KeyStroke {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
    // The shift flags in force while this key is read (bit 0 right Shift,
    // bit 1 left Shift, bit 2 Ctrl, bit 3 Alt).
    std::uint8_t shift = 0;
};

namespace shift_bits {
inline constexpr std::uint8_t right_shift = 0x01;
inline constexpr std::uint8_t left_shift = 0x02;
inline constexpr std::uint8_t ctrl = 0x04;
inline constexpr std::uint8_t alt = 0x08;
}  // namespace shift_bits

class KeyboardBios {
public:
    explicit KeyboardBios(Machine& m);

    // The PC's buffer holds this many keystrokes; a front end hands over no
    // more than there is room for.
    static constexpr std::size_t capacity = 15;

    void push(KeyStroke key) { queue_.push_back(key); }
    std::size_t pending() const { return queue_.size(); }
    std::size_t room() const { return queue_.size() < capacity ? capacity - queue_.size() : 0; }
    void flush() { queue_.clear(); }

    std::uint8_t shift_flags() const;
    void set_shift_flags(std::uint8_t flags);

private:
    void int16(Regs& r);
    KeyStroke next_key();

    Machine& machine_;
    std::deque<KeyStroke> queue_;
};

}  // namespace machine
