#include "frontends/front_end_choice.hpp"

namespace frontends {

bool terminal_front_end_available() { return false; }

FrontEndChoice choose_front_end(Display asked, bool stdout_is_terminal) {
    switch (asked) {
    case Display::none:
        return FrontEndChoice::none;
    case Display::terminal:
        return FrontEndChoice::terminal;
    case Display::automatic:
        break;
    }
    if (!stdout_is_terminal) return FrontEndChoice::none;
    return terminal_front_end_available() ? FrontEndChoice::terminal : FrontEndChoice::none_then_show_screen;
}

}  // namespace frontends
