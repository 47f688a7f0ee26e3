#pragma once
// Where a host program that needs a terminal runs while the window shows
// the page: the terminal that started the run when there is one, else a
// terminal emulator opened for the length of the program. Either is put on
// the standard descriptors, which the program inherits, and taken off again.
#include <sys/types.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frontends {

class HostTerminalLink {
public:
    // emulator: the command that opens a terminal emulator (words split at
    // blanks; "-e" and the command to run follow); without one,
    // x-terminal-emulator along the PATH.
    explicit HostTerminalLink(std::optional<std::string> emulator = std::nullopt);
    ~HostTerminalLink();
    HostTerminalLink(const HostTerminalLink&) = delete;
    HostTerminalLink& operator=(const HostTerminalLink&) = delete;

    bool has_launching_terminal() const { return tty_ >= 0; }

    // Puts a terminal on descriptors 0, 1 and 2. An emulator is waited for
    // a few seconds, calling meanwhile between looks. False when there is
    // no terminal to be had: the descriptors stay as they were.
    bool hand_over(const std::function<void()>& meanwhile);
    // The descriptors as they were; an emulator opened is closed.
    void take_back();
    // Text for the terminal handed over, else for the launching terminal.
    void write(std::string_view bytes);

private:
    bool open_emulator(const std::function<void()>& meanwhile);
    void close_emulator();

    int tty_ = -1;
    int handed_ = -1;  // the terminal on the descriptors now
    std::array<int, 3> saved_{-1, -1, -1};
    std::vector<std::string> emulator_;
    pid_t emulator_pid_ = -1;
    pid_t holder_pid_ = -1;  // what keeps the emulator's terminal open
    int emulator_tty_ = -1;
};

}  // namespace frontends
