#pragma once
// Shift-JIS byte classes: which bytes start a double-byte character, which
// may follow one, which are half-width katakana. Every walk over stored
// names and screen text asks these.
#include <array>
#include <cstdint>

namespace formats::sjis {

enum class ByteClass : std::uint8_t {
    single_only,            // 00h-3Fh, 7Fh, FDh-FFh
    trail,                  // 40h-7Eh, 80h, A0h: may follow a lead byte
    lead,                   // 81h-9Fh, E0h-FCh: starts a double-byte character (may also be a trail byte)
    halfwidth_punctuation,  // A1h-A5h (may be a trail byte)
    halfwidth_katakana,     // A6h-DFh (may be a trail byte)
};

struct ByteRange {
    std::uint8_t first;
    std::uint8_t last;
};
// The lead bytes, in the order DOS lists them in its double-byte table.
inline constexpr std::array<ByteRange, 2> lead_ranges = {{{0x81, 0x9F}, {0xE0, 0xFC}}};

inline constexpr std::array<ByteClass, 256> byte_classes = [] {
    std::array<ByteClass, 256> t{};
    const auto in_lead_range = [](int b) {
        for (const ByteRange& r : lead_ranges)
            if (b >= r.first && b <= r.last) return true;
        return false;
    };
    for (int b = 0; b < 256; ++b) {
        ByteClass c = ByteClass::single_only;
        if ((b >= 0x40 && b <= 0x7E) || b == 0x80 || b == 0xA0) c = ByteClass::trail;
        else if (in_lead_range(b)) c = ByteClass::lead;
        else if (b >= 0xA1 && b <= 0xA5) c = ByteClass::halfwidth_punctuation;
        else if (b >= 0xA6 && b <= 0xDF) c = ByteClass::halfwidth_katakana;
        t[b] = c;
    }
    return t;
}();

constexpr ByteClass byte_class(std::uint8_t b) { return byte_classes[b]; }
// 81h-9Fh, E0h-FCh.
constexpr bool is_lead(std::uint8_t b) { return byte_class(b) == ByteClass::lead; }
// 40h-7Eh, 80h-FCh: every byte that may stand second in a double-byte character.
constexpr bool is_trail(std::uint8_t b) { return byte_class(b) != ByteClass::single_only; }
// A1h-DFh: half-width punctuation and katakana.
constexpr bool is_halfwidth(std::uint8_t b)
{
    return byte_class(b) == ByteClass::halfwidth_punctuation || byte_class(b) == ByteClass::halfwidth_katakana;
}

}  // namespace formats::sjis
