#include "frontends/quit_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>

namespace frontends {

namespace {

constexpr std::array quit_signals{SIGTERM, SIGHUP, SIGQUIT, SIGINT};

// Shared with the handler, which may only touch these. Atomics, since the
// pipe may be made after the handler is in place: whichever of the two comes
// second sees the other's write.
std::atomic<int> first_signal{0};
std::atomic<int> handler_wake{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void wake(int fd) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &b, 1);
}

void on_quit(int sig) {
    int none = 0;
    if (first_signal.compare_exchange_strong(none, sig)) {
        if (const int fd = handler_wake.load(); fd >= 0) wake(fd);
        return;
    }
    // A second one: the run did not end in time, so leave at once.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

struct QuitSignals::Saved {
    std::array<struct sigaction, quit_signals.size()> actions{};
    std::array<bool, quit_signals.size()> installed{};
};

QuitSignals::QuitSignals() : saved_(std::make_unique<Saved>()) {
    first_signal = 0;
    handler_wake = -1;
    for (std::size_t i = 0; i < quit_signals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = on_quit;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        saved_->installed[i] = sigaction(quit_signals[i], &action, &saved_->actions[i]) == 0;
    }
}

QuitSignals::~QuitSignals() {
    for (std::size_t i = quit_signals.size(); i > 0; --i)
        if (saved_->installed[i - 1]) sigaction(quit_signals[i - 1], &saved_->actions[i - 1], nullptr);
    handler_wake = -1;
    if (wake_read_ >= 0) ::close(wake_read_);
    if (wake_write_ >= 0) ::close(wake_write_);
}

int QuitSignals::wake_descriptor() const {
    if (wake_asked_) return wake_read_;
    wake_asked_ = true;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    wake_read_ = pipe_fds[0];
    wake_write_ = pipe_fds[1];
    handler_wake = wake_write_;
    // One that came before the pipe finds it readable too.
    if (first_signal.load() != 0) wake(wake_write_);
    return wake_read_;
}

int QuitSignals::caught() const { return first_signal; }

}  // namespace frontends
