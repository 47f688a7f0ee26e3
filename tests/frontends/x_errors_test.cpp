// An event sent to a window that is gone must not end the run: on a real
// display, with the X library's default handler behind ours.
#include <gtest/gtest.h>

#include "frontends/x_errors.hpp"

#if defined(ZARVO_TEST_HAVE_X11)

#include <cstdlib>

#include "frontends/xvfb_display.hpp"

#include <X11/Xatom.h>
#include <X11/Xproto.h>

namespace {

TEST(XErrors, OnlyEventsForLostWindowsPass) {
    struct Case {
        int error_code;
        int request_code;
        bool passes;
    };
    const Case cases[] = {
        {BadWindow, X_SendEvent, true},
        {BadWindow, X_ChangeProperty, false},
        {BadMatch, X_SendEvent, false},
        {BadValue, X_SendEvent, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frontends::passes_x_error(c.error_code, c.request_code), c.passes)
            << c.error_code << " on request " << c.request_code;
}

// In a child: an event for a window that never was, and then one bad
// property change, each flushed and waited for. The first passes; the second
// reaches the default handler, which ends the child with status 1, as every
// other error still does.
TEST(XErrors, AnEventForAWindowThatIsGoneLeavesTheRunGoing) {
    if (!frontends_test::on_path("Xvfb")) {
        if (frontends_test::in_ci()) FAIL() << "Xvfb is needed (scripts/setup installs it)";
        GTEST_SKIP() << "no Xvfb here";
    }
    frontends_test::XvfbDisplay display;
    ASSERT_TRUE(display.ready());
    const auto run = [&](bool then_another_error) {
        Display* x = XOpenDisplay(display.name().c_str());
        if (!x) std::_Exit(2);
        // The X library's own handler, as at a run's start (the display
        // helper puts a quiet one in place).
        XSetErrorHandler(nullptr);
        frontends::pass_events_for_lost_windows();
        frontends::pass_events_for_lost_windows();  // once more: no loop of handlers
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.format = 8;
        const Window nowhere = 0x3FFFFF;
        XSendEvent(x, nowhere, False, NoEventMask, &event);
        XSync(x, False);
        if (then_another_error) {
            const unsigned char text = 'a';
            XChangeProperty(x, nowhere, XA_STRING, XA_STRING, 8, PropModeReplace, &text, 1);
            XSync(x, False);
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(run(false), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(run(true), ::testing::ExitedWithCode(1), "BadWindow");
}

}  // namespace

#endif
