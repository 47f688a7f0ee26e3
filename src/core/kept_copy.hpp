#pragma once
// A copy that did not go back into its archive: moved out of the temporary
// directory, which goes at exit, to where the user finds it, and said so.
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Moves the file at from (in the temporary directory) beside the
// command-line archive or else into the start directory, under its own name
// or, where that is taken, under the name with a number for its extension;
// never over an existing file. The new path, or nothing when no place took
// it (the file is then left where it was).
std::optional<std::string> keep_copy(const std::string& from);

// Keeps the copy and shows in a box where it went (or that it stayed).
void keep_copy_and_tell(const std::string& from);

// A box with two lines (the second cut to the box) until a key is pressed.
void show_notice(const char* message, std::string_view detail);

}  // namespace core
