#pragma once
// The extraction targets the user has chosen, as kept in DOLVAN.PHS.
#include <cstdint>

namespace state {

inline constexpr int history_slots = 45;
inline constexpr int history_slot_size = 67;  // 66 characters and the NUL

struct PathHistory {
    char slots[history_slots][history_slot_size] = {};
    std::int16_t count = 0;
    std::int16_t next = 0;
    bool enabled = false;
};

}  // namespace state
