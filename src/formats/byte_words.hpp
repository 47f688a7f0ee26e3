#pragma once
// Eight text bytes in one machine word: the tests that member names, list
// names and host names take a word at a time instead of a byte at a time. A
// byte's result is its 80h bit.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace formats::words {

inline constexpr std::uint64_t ones = 0x0101010101010101u;
inline constexpr std::uint64_t high_bits = ones * 0x80;

// 80h in each byte of x that is 0, and nothing else (no borrow crosses bytes).
constexpr std::uint64_t zero_bytes(std::uint64_t x) {
    constexpr std::uint64_t low_bits = ones * 0x7F;
    return ~(((x & low_bits) + low_bits) | x | low_bits);
}

// 80h in each byte of x that lies in First..Last; every byte of x below 80h.
template <char First, char Last>
constexpr std::uint64_t bytes_within(std::uint64_t x) {
    // Below 80h a byte plus at most 7Fh carries into no other byte.
    return (x + ones * (0x80 - First)) & ~(x + ones * (0x80 - Last - 1)) & high_bits;
}

// The ASCII letters of eight bytes below 80h in upper or lower case.
constexpr std::uint64_t upper_ascii(std::uint64_t x) { return x - (bytes_within<'a', 'z'>(x) >> 2); }
constexpr std::uint64_t lower_ascii(std::uint64_t x) { return x + (bytes_within<'A', 'Z'>(x) >> 2); }

inline std::uint64_t load(const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}

// Whether every byte of text is below 80h: eight bytes a step, the last
// step overlapping the one before.
inline bool is_ascii(std::string_view text) {
    std::uint64_t bits = 0;
    const std::size_t size = text.size();
    if (size >= 8) {
        for (std::size_t i = 0; i + 8 <= size; i += 8) bits |= load(text.data() + i);
        bits |= load(text.data() + size - 8);
    } else {
        for (const char ch : text) bits |= static_cast<std::uint8_t>(ch);
    }
    return (bits & high_bits) == 0;
}

}  // namespace formats::words
