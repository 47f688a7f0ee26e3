#include "frontends/window_handoff.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/string_source.hpp"

namespace {

// The hand-off replaces the process, so only its failure can be seen from
// here; the window's own tests run it whole.
TEST(WindowHandoff, AMissingWindowProgramIsReportedAndTheRunGoesOn) {
    testing_support::StringSource in("");
    frontends::StringSink out, err;
    frontends::LaunchIo io{in, out, err};
    const std::vector<std::string> args{"--display=window", "A.LZH"};
    EXPECT_EQ(frontends::hand_window_to("zarvoj-no-such-window-program", args, io), std::nullopt);
    EXPECT_EQ(err.str().rfind("zarvoj: cannot start /", 0), 0u) << err.str();
    EXPECT_NE(err.str().find("/zarvoj-no-such-window-program for the window: No such file or directory\n"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(out.str(), "");
}

}  // namespace
