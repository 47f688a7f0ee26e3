#pragma once
// Which front end shows the run.
#include "frontends/options.hpp"

namespace frontends {

enum class FrontEndChoice {
    none,
    // The scripted front end, then the screen as text on standard output, so
    // a person at a terminal sees what the program drew.
    none_then_show_screen,
    terminal,
    // The page pixel for pixel in a window of the desktop.
    window,
};

// scripted: a key script was given, which only the scripted front end reads.
// has_display: the desktop's display is named (DISPLAY or WAYLAND_DISPLAY).
FrontEndChoice choose_front_end(Display asked, bool stdout_is_terminal, bool scripted = false, bool has_display = false);

// Whether the terminal front end is built into this launcher.
bool terminal_front_end_available();
// Whether the window front end is built in (it needs SDL at build time).
bool window_front_end_available();

}  // namespace frontends
