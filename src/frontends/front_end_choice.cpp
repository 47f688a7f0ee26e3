#include "frontends/front_end_choice.hpp"

namespace frontends {

bool terminal_front_end_available() { return true; }

FrontEndChoice choose_front_end(Display asked, bool stdout_is_terminal, bool scripted) {
    switch (asked) {
    case Display::none:
        return FrontEndChoice::none;
    case Display::terminal:
        return FrontEndChoice::terminal;
    case Display::automatic:
        break;
    }
    if (!stdout_is_terminal) return FrontEndChoice::none;
    if (scripted || !terminal_front_end_available()) return FrontEndChoice::none_then_show_screen;
    return FrontEndChoice::terminal;
}

}  // namespace frontends
