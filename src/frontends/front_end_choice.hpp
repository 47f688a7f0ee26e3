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
};

// scripted: a key script was given, which only the scripted front end reads.
FrontEndChoice choose_front_end(Display asked, bool stdout_is_terminal, bool scripted = false);

// Whether the terminal front end is built into this launcher.
bool terminal_front_end_available();

}  // namespace frontends
