#pragma once
// The extraction targets the user has chosen, kept in DOLVAN.PHS in the
// parent's directory, and the normalising of typed paths.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "state/path_history.hpp"

namespace dirselect {

// The record lives in the program state (its history); these are
// dirselect's names for it.
using state::history_slot_size;
using state::history_slots;
using state::PathHistory;

// Fills the history from the file (an unreadable file gives an empty one) and
// enables it.
void load_history(const char* file_path);

// Adds a path as typed or chosen: resolved, without a trailing "\", moved to
// the end when it is there already, the oldest dropped beyond 45. The file is
// rewritten (silently skipped when it cannot be written). Nothing happens
// while the history is not enabled.
void add_history_path(const char* path);

// The paged list of the history's paths and one empty line after them, in a
// window titled title. The chosen path (a view of its slot, valid until the
// history changes), an empty path for the empty line, or nothing for Esc.
// The slots shown are turned to the letter case of name_case.
std::optional<std::string_view> choose_history_path(const char* title, PathHistory& h);

// Drive letter, ":", "\" and the upper-cased components, "." and ".." taken
// out; empty when the drive's current directory cannot be read or the
// result does not fit.
void resolve_path(const char* input, std::span<char> output);

}  // namespace dirselect
