#pragma once
// A program linked whole, the C library too, cannot load the desktop's
// libraries: it hands a window run to a program beside its own file, the
// same launcher linked with them, under the same arguments.
#include <optional>
#include <span>
#include <string>

#include "frontends/launcher.hpp"

namespace frontends {

// Replaces this process with `program` from this program's folder; returns
// (empty, the reason on err) only when that program cannot be started.
std::optional<int> hand_window_to(const char* program, std::span<const std::string> args, LaunchIo& io);

}  // namespace frontends
