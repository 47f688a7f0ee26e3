#pragma once
// What the font driver handed the program, kept: the address of its
// single-byte font and the patterns of the codes drawn lately, so that a
// character drawn again costs no call to the driver. A driver of another
// machine, or another driver behind INT 60h, finds nothing kept.
#include <array>
#include <cstdint>
#include <span>

namespace console {

// 16 rows of two bytes, left byte first, as the font driver hands them out.
using DriverPattern = std::array<std::uint8_t, 32>;

// The kept glyphs of the driver behind INT 60h now; made at each use (a
// put_text), which checks that they came from that driver. Whatever the
// driver gave no answer for is asked for again next time.
class DriverFont {
public:
    DriverFont();

    // The driver's 256 glyphs of 16 bytes; empty when it gave none.
    std::span<const std::uint8_t> single_byte_font();
    // The kept pattern of a code, null when the driver has none (a blank,
    // asked for again next time). Valid up to the next call.
    const DriverPattern* pattern(std::uint16_t code);
};

}  // namespace console
