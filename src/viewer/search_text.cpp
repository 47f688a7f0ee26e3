#include "viewer/search_text.hpp"

#include <cstdint>
#include <cstring>

#include "console/sjis_text.hpp"

namespace viewer {

bool contains_at_boundary(std::string_view text, std::string_view pattern) {
    if (pattern.empty() || pattern.size() > text.size()) return false;
    const char* const begin = text.data();
    const std::size_t last_start = text.size() - pattern.size();
    // Candidates come from the first byte alone; only they are placed among
    // the characters, by walking on from the last boundary known.
    std::size_t boundary = 0;
    std::size_t from = 0;
    while (from <= last_start) {
        const void* found = std::memchr(begin + from, pattern.front(), last_start - from + 1);
        if (!found) return false;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - begin);
        while (boundary < at) boundary += console::is_lead_byte(static_cast<std::uint8_t>(begin[boundary])) ? 2 : 1;
        if (boundary == at && std::memcmp(begin + at, pattern.data(), pattern.size()) == 0) return true;
        from = at + 1;
    }
    return false;
}

}  // namespace viewer
