#pragma once
// The run in a window, on the desktop's libraries.
#include <optional>
#include <span>
#include <string>

#include "frontends/launcher.hpp"
#include "frontends/options.hpp"

namespace frontends {

// Quit signals are caught before the machine makes its private drives, as
// for a headless run; the window outlives the machine. Empty when the
// desktop gives no window: the reason is on err.
std::optional<int> run_in_window(std::span<const std::string> args, LaunchOptions& options, const ProgramEntry& program,
                                 LaunchIo& io);

}  // namespace frontends
