/*
 * Holds a terminal descriptor, its original modes and the process-wide signal handlers for as long
 * as the device lives. The constructor saves the modes and makes a non-blocking pipe before it
 * installs the handlers. An ordinary signal is noted in a flag and a byte goes into the pipe,
 * which makes wait() return Wake::signal; the flags are then read outside the handler. Fatal
 * signals, and a second quit signal, instead put the terminal back from inside the handler, out of
 * the copies kept in the globals below.
 */
#include "frontends/terminal_device.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace frontends {

namespace {

// Shared with the signal handlers, which may only touch these.
volatile std::sig_atomic_t quit_signal = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t suspended = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t keys_with_host = 0;
// Handlers are given no object, so they work on these copies of the device's state; -1 means no
// device, or no pipe.
int wake_write = -1;
int handler_fd = -1;
struct termios handler_modes;
volatile std::sig_atomic_t handler_modes_valid = 0;
char restore_bytes[256];
volatile std::sig_atomic_t restore_length = 0;

void wake() {
    if (wake_write >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_write, &b, 1);
    }
}

void emergency_restore() {
    const int saved_errno = errno;
    if (handler_fd >= 0) {
        if (restore_length > 0) {
            [[maybe_unused]] const ssize_t n = ::write(handler_fd, restore_bytes, static_cast<std::size_t>(restore_length));
        }
        if (handler_modes_valid) tcsetattr(handler_fd, TCSANOW, &handler_modes);
    }
    errno = saved_errno;
}

// The first quit signal is only recorded, so that the run can end in order; after a SIGTERM, say,
// a SIGINT restores the terminal and ends the process. While keys_with_host is set, SIGINT and
// SIGQUIT leave no trace, but SIGTERM and SIGHUP still count.
void on_quit(int sig) {
    if (keys_with_host && (sig == SIGINT || sig == SIGQUIT)) return;
    if (quit_signal == 0) {
        quit_signal = sig;
        wake();
        return;
    }
    // A second one: the run did not end in time, so leave at once.
    emergency_restore();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void on_fatal(int sig) {
    emergency_restore();
    // The signal is blocked while its own handler runs, so the raised one arrives when the handler
    // returns, and the default action then ends the process.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void on_resize(int) {
    resized = 1;
    wake();
}

void on_suspend(int) {
    suspended = 1;
    wake();
}

void on_continue(int) {
    continued = 1;
    wake();
}

constexpr std::array quit_signals{SIGTERM, SIGHUP, SIGQUIT, SIGINT};
constexpr std::array fatal_signals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

}  // namespace

struct TerminalDevice::Saved {
    struct termios modes {};
    bool modes_valid = false;
    std::array<struct sigaction, 16> actions{};
    std::array<int, 16> signals{};
    std::size_t count = 0;
    // This copy owns the pipe's write end and is the one closed; the global of the same name only
    // lends it to the handlers.
    int wake_write = -1;
};

std::unique_ptr<TerminalDevice> TerminalDevice::open_controlling() {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (!::isatty(fd)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<TerminalDevice>(fd, true);
}

TerminalDevice::TerminalDevice(int fd, bool owned) : fd_(fd), owned_(owned), saved_(std::make_unique<Saved>()) {
    saved_->modes_valid = tcgetattr(fd_, &saved_->modes) == 0;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wake_read_ = pipe_fds[0];
        saved_->wake_write = pipe_fds[1];
    }
    quit_signal = 0;
    resized = 0;
    suspended = 0;
    continued = 0;
    keys_with_host = 0;
    restore_length = 0;
    handler_fd = fd_;
    if (saved_->modes_valid) {
        handler_modes = saved_->modes;
        handler_modes_valid = 1;
    }
    wake_write = saved_->wake_write;
    // Last, since a handler may run as soon as it is installed and reads the globals set above.
    install_handlers();
}

TerminalDevice::~TerminalDevice() {
    restore_modes();
    // The handlers go before the globals are cleared and the descriptors closed, so none of them
    // can write to a closed descriptor.
    remove_handlers();
    handler_modes_valid = 0;
    restore_length = 0;
    handler_fd = -1;
    wake_write = -1;
    if (wake_read_ >= 0) ::close(wake_read_);
    if (saved_->wake_write >= 0) ::close(saved_->wake_write);
    if (owned_ && fd_ >= 0) ::close(fd_);
}

void TerminalDevice::install_handlers() {
    auto install = [this](int sig, void (*function)(int), int flags) {
        struct sigaction action {};
        action.sa_handler = function;
        sigemptyset(&action.sa_mask);
        action.sa_flags = flags;
        // Only a handler that took is recorded, so remove_handlers() puts back exactly what was
        // replaced. The calls below fill at most 12 of the 16 places.
        if (sigaction(sig, &action, &saved_->actions[saved_->count]) == 0) saved_->signals[saved_->count++] = sig;
    };
    // SA_RESTART lets an interrupted read or write go on, while poll() still fails with EINTR, so
    // wait() returns all the same.
    for (const int sig : quit_signals) install(sig, on_quit, SA_RESTART);
    for (const int sig : fatal_signals) install(sig, on_fatal, 0);
    install(SIGWINCH, on_resize, SA_RESTART);
    install(SIGTSTP, on_suspend, SA_RESTART);
    install(SIGCONT, on_continue, SA_RESTART);
}

void TerminalDevice::remove_handlers() {
    for (std::size_t i = saved_->count; i > 0; --i) sigaction(saved_->signals[i - 1], &saved_->actions[i - 1], nullptr);
    saved_->count = 0;
}

void TerminalDevice::set_raw_modes() {
    if (!saved_->modes_valid) return;
    // Built from the saved modes, not the present ones, so a repeated call gives the same result
    // whatever changed them meanwhile.
    struct termios raw = saved_->modes;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // With both at zero a read returns at once, with 0 when nothing waits; read_available() needs
    // this to end without blocking.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSADRAIN, &raw);
}

void TerminalDevice::restore_modes() {
    if (saved_->modes_valid) tcsetattr(fd_, TCSADRAIN, &saved_->modes);
}

bool TerminalDevice::write(std::string_view bytes) {
    while (!bytes.empty() && !gone_) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                struct pollfd p {fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            gone_ = true;
            break;
        }
        bytes_written_ += static_cast<std::uint64_t>(n);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return !gone_;
}

TerminalDevice::Size TerminalDevice::size() const {
    struct winsize ws {};
    if (::ioctl(fd_, TIOCGWINSZ, &ws) != 0) return {};
    return {ws.ws_col, ws.ws_row};
}

TerminalDevice::Wake TerminalDevice::wait(std::optional<std::chrono::steady_clock::time_point> deadline, int other,
                                          bool keys) {
    int timeout = -1;
    if (deadline) {
        const auto left = *deadline - std::chrono::steady_clock::now();
        // Rounded up: 0.3 ms left gives 1, not 0, which would keep the caller spinning until the
        // deadline. A deadline five minutes off is cut to 60000, so a timeout can come early and
        // the caller has to look at the clock.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        timeout = static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
    }
    // A negative descriptor is passed over.
    struct pollfd fds[3] = {{keys ? fd_ : -1, POLLIN, 0}, {wake_read_, POLLIN, 0}, {other, POLLIN, 0}};
    if (gone_ && keys) timeout = 0;
    if (timeout != 0) ++sleeps_;
    const int n = ::poll(fds, 3, timeout);
    if (n < 0) return errno == EINTR ? Wake::signal : Wake::timeout;
    // Signals go before input, which stays unread for the next call. The pipe is emptied, so
    // several signals make one wake-up; being non-blocking, it ends the loop once empty.
    if (wake_read_ >= 0 && (fds[1].revents & POLLIN)) {
        char drain[64];
        while (::read(wake_read_, drain, sizeof drain) > 0) {
        }
        return Wake::signal;
    }
    if (other >= 0 && fds[2].revents) return Wake::other;
    if (!keys) return Wake::timeout;
    // A hang-up is reported as input, so the caller goes on to read_available(), which then
    // returns false.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        gone_ = true;
        return Wake::input;
    }
    if (fds[0].revents & POLLIN) return Wake::input;
    return Wake::timeout;
}

bool TerminalDevice::read_available(std::string& into) {
    if (gone_) return false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            // A short read took all that was waiting; a full 4096 bytes may have left more.
            if (static_cast<std::size_t>(n) < sizeof buffer) return true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) gone_ = true;
        return !gone_;
    }
}

// Not cleared, unlike the other flags: on_quit() takes a nonzero value to mean that this signal is
// the second.
int TerminalDevice::take_quit_signal() { return quit_signal; }

bool TerminalDevice::take_resize() {
    const bool r = resized != 0;
    resized = 0;
    return r;
}

bool TerminalDevice::take_suspend() {
    const bool s = suspended != 0;
    suspended = 0;
    return s;
}

bool TerminalDevice::take_continued() {
    const bool c = continued != 0;
    continued = 0;
    return c;
}

void TerminalDevice::give_interrupt_keys(bool to_host) { keys_with_host = to_host ? 1 : 0; }

void TerminalDevice::stop_now() {
    struct sigaction standard {}, ours {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    // The installed handler would only set a flag, so the default action stands in while the
    // signal is raised; raise() returns once the process is continued.
    sigaction(SIGTSTP, &standard, &ours);
    std::raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
}

void TerminalDevice::set_restore_bytes(std::string_view bytes) {
    // The length is zero during the copy and set after it, so a signal in between finds nothing to
    // write. Bytes past the buffer's 256 are dropped.
    restore_length = 0;
    const std::size_t n = std::min(bytes.size(), sizeof restore_bytes);
    if (n > 0) std::memcpy(restore_bytes, bytes.data(), n);
    restore_length = static_cast<std::sig_atomic_t>(n);
}

}  // namespace frontends
