/*
 * Picks the front end from what was asked, and for automatic from standard output, script and
 * desktop.
 */
#include "frontends/front_end_choice.hpp"

namespace frontends {

bool terminal_front_end_available() { return true; }

bool window_front_end_available() {
#ifdef ZARVO_HAVE_SDL
    return true;
#else
    return false;
#endif
}

FrontEndChoice choose_front_end(Display asked, bool stdout_is_terminal, bool scripted, bool has_display) {
    // An explicit request is returned as it is, without asking whether that front end is built in.
    switch (asked) {
    case Display::none:
        return FrontEndChoice::none;
    case Display::terminal:
        return FrontEndChoice::terminal;
    case Display::window:
        return FrontEndChoice::window;
    case Display::automatic:
        break;
    }
    if (!stdout_is_terminal) {
        // A script drives a headless run even on a desktop.
        if (has_display && !scripted && window_front_end_available()) return FrontEndChoice::window;
        return FrontEndChoice::none;
    }
    // Here standard output is a terminal, which a script leaves free for the final screen.
    if (scripted || !terminal_front_end_available()) return FrontEndChoice::none_then_show_screen;
    return FrontEndChoice::terminal;
}

}  // namespace frontends
