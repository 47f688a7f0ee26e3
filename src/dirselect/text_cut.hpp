#pragma once
// Cutting Shift-JIS text to a number of bytes without splitting a pair.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/sjis_text.hpp"

namespace dirselect {

// The length of the longest start of s that has at most max bytes and ends
// on a character boundary.
inline std::size_t fitting_length(const char* s, std::size_t max) {
    std::size_t n = 0;
    while (s[n] != '\0') {
        const std::size_t step = console::is_lead_byte(static_cast<std::uint8_t>(s[n])) && s[n + 1] != '\0' ? 2 : 1;
        if (n + step > max) break;
        n += step;
    }
    return n;
}

// Cuts s in place to at most max bytes.
inline void cut_text(char* s, std::size_t max) { s[fitting_length(s, max)] = '\0'; }

}  // namespace dirselect
