#include "frontends/front_end_choice.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "frontends/launcher.hpp"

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
        std::istringstream in;
        std::ostringstream out, err;
        bool ran = false;
        const int code = frontends::launch(c.args, [&](int, char**) { ran = true; return 0; },
                                           frontends::LaunchIo{in, out, err, c.terminal});
        EXPECT_EQ(code, frontends::exit_code::usage);
        EXPECT_FALSE(ran);
        EXPECT_NE(err.str().find(c.in_error), std::string::npos) << err.str();
    }
}

}  // namespace
