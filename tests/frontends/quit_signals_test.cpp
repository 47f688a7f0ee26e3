// The caught quit signal and the descriptor that wakes a wait on it, whether
// the signal comes before the descriptor is first asked for or after.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include "frontends/quit_signals.hpp"

namespace {

bool readable(int fd) {
    struct pollfd p {fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

TEST(QuitSignals, TheWakeDescriptorIsReadableOnceASignalCameWhenEverItWasMade) {
    enum class When { never, before_asking, after_asking };
    for (const When when : {When::never, When::before_asking, When::after_asking}) {
        SCOPED_TRACE(static_cast<int>(when));
        struct sigaction before {};
        ASSERT_EQ(sigaction(SIGTERM, nullptr, &before), 0);
        {
            const frontends::QuitSignals signals;
            if (when == When::before_asking) {
                ASSERT_EQ(raise(SIGTERM), 0);
            }
            const int fd = signals.wake_descriptor();
            ASSERT_GE(fd, 0);
            EXPECT_EQ(signals.wake_descriptor(), fd);
            if (when == When::after_asking) {
                ASSERT_EQ(raise(SIGTERM), 0);
            }
            EXPECT_EQ(readable(fd), when != When::never);
            EXPECT_EQ(signals.caught(), when == When::never ? 0 : SIGTERM);
        }
        struct sigaction after {};
        ASSERT_EQ(sigaction(SIGTERM, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
    }
}

}  // namespace
