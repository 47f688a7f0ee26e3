#pragma once
// The extraction targets the user has chosen, kept in DOLVAN.PHS in the
// parent's directory, and the normalising of typed paths.
#include <cstdint>
#include <span>
#include <string_view>

namespace dirselect {

inline constexpr int history_slots = 45;
inline constexpr int history_slot_size = 67;  // 66 characters and the NUL

struct PathHistory {
    char slots[history_slots][history_slot_size] = {};
    std::int16_t count = 0;
    std::int16_t next = 0;
    bool enabled = false;
};

extern PathHistory history;

// Fills the history from the file (an unreadable file gives an empty one) and
// enables it.
void load_history(const char* file_path);

// Adds a path as typed or chosen; the file is rewritten (silently skipped
// when it cannot be written).
void add_history_path(const char* path);

// Drive letter, ":", "\" and the upper-cased components, "." and ".." taken
// out; empty when the drive's current directory cannot be read or the
// result does not fit.
void resolve_path(const char* input, std::span<char> output);

}  // namespace dirselect
