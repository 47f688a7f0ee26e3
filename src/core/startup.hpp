#pragma once
// From the program's first statement to the first drawn list, the loading
// step repeated for every nesting depth, and the one exit sequence.
namespace core {

// Runs the program; never returns (every way out ends in shut_down).
[[noreturn]] void start_up(int argc, char** argv);

// Reads the archive of the current depth, draws it and goes on in the main loop.
void load_level();

[[noreturn]] void shut_down(int code);

void read_start_dir();

// The standard values of the settings that a parent-mode run takes from its
// settings file when that file cannot be read whole.
inline constexpr char default_editor[] = "VZ";
inline constexpr char default_pager[] = "NAVIK";

}  // namespace core
