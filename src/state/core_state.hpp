#pragma once
// The program-wide state of one run: where it started, its temporary area,
// the tools for the open archive and one slot per nesting depth.
#include <array>
#include <cstddef>
#include <cstdint>

namespace state {

// ArchiveKind letters, held as the ToolSet's tool_family.
inline constexpr char kind_lzh = 'L';
inline constexpr char kind_zip = 'Z';
inline constexpr char kind_arc = 'A';      // ARC with PKARC and PKXARC
inline constexpr char kind_arc_pak = 'P';  // ARC with PKPAK and PKUNPAK

// prompt_mode: the extract command asks for its target in a text field
// first (any other value: it goes straight to the tree).
inline constexpr char prompt_for_target = '1';

struct LevelState {
    char path[80] = {};
    std::int16_t saved_index = 0;
    std::int16_t saved_page = 0;
    std::int16_t saved_row = 0;
    std::int16_t saved_col = 0;
    std::int16_t modified = 0;
};

struct ToolSet {
    char tool_family = kind_lzh;  // the archive kind letter: 'L', 'Z', 'A', 'P'
    char unpacker[10] = {};       // "LHA ", "PKUNZIP ", "PKXARC " or "PKUNPAK "
    std::int16_t has_lfd = 0;
    std::int16_t has_lhe = 0;
};

inline constexpr int max_level = 9;

struct CoreState {
    char start_dir[80] = {};
    char temp_drive_dir[80] = {};
    char temp_dir[13] = {};
    char home_dir[80] = {};
    char editor_command[64] = {};
    char pager_command[64] = {};
    char prompt_mode = prompt_for_target;
    std::uint16_t saved_break = 0;
    ToolSet tools;
    std::int16_t level = 0;
    std::array<LevelState, max_level + 1> levels{};
    std::int16_t entry_count = 0;
    std::int16_t auto_delete_pending = 0;
    std::int16_t quit_requested = 0;
    // Which mode is in force: true when the last argument is exactly "/C".
    bool parent_mode = false;

    // The slot of the current depth.
    LevelState& current_level() { return levels[static_cast<std::size_t>(level)]; }
    const LevelState& current_level() const { return levels[static_cast<std::size_t>(level)]; }
};

}  // namespace state
