#include "frontends/front_end_choice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/launcher.hpp"
#include "support/string_source.hpp"

namespace {

using frontends::choose_front_end;
using frontends::Display;
using frontends::FrontEndChoice;

TEST(FrontEndChoice, TerminalByDefaultAtATerminal) {
    struct Case {
        Display asked;
        bool terminal;
        bool scripted;
        FrontEndChoice chosen;
    };
    const Case cases[] = {
        {Display::automatic, true, false, FrontEndChoice::terminal},
        {Display::automatic, false, false, FrontEndChoice::none},
        // A key script is read by the scripted front end; at a terminal its screen is printed.
        {Display::automatic, true, true, FrontEndChoice::none_then_show_screen},
        {Display::automatic, false, true, FrontEndChoice::none},
        {Display::none, true, false, FrontEndChoice::none},
        {Display::terminal, false, false, FrontEndChoice::terminal},
        {Display::terminal, true, true, FrontEndChoice::terminal},
    };
    EXPECT_TRUE(frontends::terminal_front_end_available());
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.asked) * 4 + c.terminal * 2 + c.scripted);
        EXPECT_EQ(choose_front_end(c.asked, c.terminal, c.scripted), c.chosen);
    }
}

// On a desktop (a display named), a run whose standard output is no
// terminal opens a window, unless a script drives it.
TEST(FrontEndChoice, WindowWhenThereIsADisplayButNoTerminal) {
    struct Case {
        Display asked;
        bool terminal;
        bool scripted;
        bool display;
        FrontEndChoice chosen;
    };
    const FrontEndChoice window =
        frontends::window_front_end_available() ? FrontEndChoice::window : FrontEndChoice::none;
    const Case cases[] = {
        {Display::automatic, false, false, true, window},
        {Display::automatic, false, true, true, FrontEndChoice::none},
        {Display::automatic, true, false, true, FrontEndChoice::terminal},
        {Display::automatic, false, false, false, FrontEndChoice::none},
        {Display::window, true, true, false, FrontEndChoice::window},
        {Display::none, false, false, true, FrontEndChoice::none},
        {Display::terminal, false, false, true, FrontEndChoice::terminal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.asked) * 8 + c.terminal * 4 + c.scripted * 2 + c.display);
        EXPECT_EQ(choose_front_end(c.asked, c.terminal, c.scripted, c.display), c.chosen);
    }
}

// The window takes its keys from the desktop and shows what it shows: a
// script or a dump asked with it is refused before anything runs.
TEST(FrontEndChoice, WindowDisplayRefusals) {
    for (const char* with : {"--keys=-", "--dump=/tmp/x"}) {
        SCOPED_TRACE(with);
        testing_support::StringSource in;
        frontends::StringSink out, err;
        bool ran = false;
        const std::vector<std::string> args{"--display=window", with, "A.LZH"};
        const int code = frontends::launch(args, [&](int, char**) { ran = true; return 0; },
                                           frontends::LaunchIo{in, out, err, false, true});
        EXPECT_EQ(code, frontends::exit_code::usage);
        EXPECT_FALSE(ran);
        EXPECT_NE(err.str().find(std::string(with).substr(0, 6)), std::string::npos) << err.str();
    }
}

// Refused before the terminal is touched: the run would not be what was asked.
TEST(FrontEndChoice, TerminalDisplayRefusals) {
    struct Case {
        std::vector<std::string> args;
        bool terminal;
        const char* in_error;
    };
    const Case cases[] = {
        {{"--display=terminal", "A.LZH"}, false, "standard output"},
        {{"--display=terminal", "--keys=-", "A.LZH"}, true, "--keys"},
        {{"--display=terminal", "--dump=/tmp/x", "A.LZH"}, true, "--dump"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in_error);
        testing_support::StringSource in;
        frontends::StringSink out, err;
        bool ran = false;
        const int code = frontends::launch(c.args, [&](int, char**) { ran = true; return 0; },
                                           frontends::LaunchIo{in, out, err, c.terminal});
        EXPECT_EQ(code, frontends::exit_code::usage);
        EXPECT_FALSE(ran);
        EXPECT_NE(err.str().find(c.in_error), std::string::npos) << err.str();
    }
}

}  // namespace
