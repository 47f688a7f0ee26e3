#pragma once
// The terminal itself: its descriptor, the modes it had (restored on every
// way out) and the raw modes the front end reads keys in, its size, waiting
// on it, and the signals that concern whoever owns it. Signal handlers are
// process-wide, so one device exists at a time.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/run_interrupted.hpp"

namespace frontends {

class TerminalDevice {
public:
    // The controlling terminal; null when the process has none.
    static std::unique_ptr<TerminalDevice> open_controlling();
    // fd: an open terminal, closed at the end when owned.
    TerminalDevice(int fd, bool owned);
    ~TerminalDevice();
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    int fd() const { return fd_; }

    // Keys arrive byte by byte, unechoed, with no signal, flow-control or
    // line-end processing; output processing stays as it was.
    void set_raw_modes();
    // The modes the terminal had when the device was made.
    void restore_modes();

    // Everything, or false once the terminal is gone.
    bool write(std::string_view bytes);
    std::uint64_t bytes_written() const { return bytes_written_; }

    struct Size {
        int columns = 0;  // 0: not known
        int rows = 0;
    };
    Size size() const;

    enum class Wake { input, signal, timeout, other };
    // Until the terminal has input (looked at only with `keys`), a signal
    // came, `other` (unless -1) is readable, or the deadline passed.
    Wake wait(std::optional<std::chrono::steady_clock::time_point> deadline, int other = -1, bool keys = true);
    // The waits so far that could sleep (each a wake-up of the process).
    std::uint64_t sleeps() const { return sleeps_; }
    // Appends what is waiting; false when the terminal is gone (hung up).
    bool read_available(std::string& into);
    bool gone() const { return gone_; }

    // What the signal handlers noted since last asked.
    int take_quit_signal();  // the first one that came, else 0
    bool take_resize();
    bool take_suspend();
    bool take_continued();
    // While a host program has the terminal, the interrupt and quit keys'
    // signals are its own: SIGINT and SIGQUIT are passed over meanwhile.
    void give_interrupt_keys(bool to_host);
    // Stops the process as a stop signal would, and returns once it goes on.
    void stop_now();

    // What a fatal signal's handler writes before it restores the modes:
    // whatever undoes the screen set up at that moment.
    void set_restore_bytes(std::string_view bytes);

private:
    void install_handlers();
    void remove_handlers();

    int fd_ = -1;
    bool owned_ = false;
    bool gone_ = false;
    int wake_read_ = -1;
    std::uint64_t bytes_written_ = 0;
    std::uint64_t sleeps_ = 0;
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace frontends
