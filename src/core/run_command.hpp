#pragma once
// Handing one command line to the DOS command interpreter.
#include <string_view>

namespace core {

// Runs line through the interpreter that COMSPEC names, as "/c line", and
// waits for it. Nothing runs when COMSPEC is not set or the line is longer
// than the command tail can carry; the result says whether it ran. The
// tool's exit code is not looked at.
bool run_command_line(std::string_view line);

}  // namespace core
