/*
 * Lends a terminal to a host program by putting it on descriptors 0 to 2 and later restoring what
 * was there. hand_over uses the launching terminal, or starts an emulator whose shell reports its
 * process number and terminal name through a FIFO. The terminal is then opened here by that name,
 * while the holder process keeps the emulator's window alive. take_back undoes both steps, and the
 * destructor calls it, so each handover ends at the latest with the object.
 */
#include "frontends/host_terminal_link.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "machine/dos/host_process.hpp"

extern char** environ;

namespace frontends {

namespace {

using Clock = std::chrono::steady_clock;

// How long an emulator has to show its terminal, and to close once its
// holder has gone.
constexpr auto emulator_start = std::chrono::seconds(10);
constexpr auto emulator_end = std::chrono::seconds(2);
// The longest wait in poll, and the nap after an empty read, so meanwhile is called about this
// often.
constexpr int look_ms = 50;

// The emulator runs this: it tells its own number and its terminal's name,
// then keeps the terminal open without reading it.
constexpr const char* holder_script = "echo \"$$ $(tty)\" > \"$0\" && exec sleep 2147483647";

// Quotes have no meaning here, so a path with a blank in it splits in two. Runs of blanks give no
// empty words.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// Goes on after short writes and interrupted calls; on any other failure the rest of the text is
// dropped.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Looks at least once, even when the time is already past. An error such as "no such child" counts
// as gone, since waiting longer could not help.
bool reap(pid_t pid, Clock::time_point until) {
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return true;
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The controlling terminal under its own name, so that a program asking
// which terminal it has is told that one; "/dev/tty" where no standard
// descriptor is on it.
int open_launching_terminal() {
    const pid_t session = ::getsid(0);
    for (int fd = 0; fd < 3; ++fd) {
        // A descriptor may be on a terminal of another session, which is not the controlling one,
        // so the sessions are compared.
        if (!::isatty(fd) || ::tcgetsid(fd) != session) continue;
        if (const char* name = ::ttyname(fd)) {
            const int tty = ::open(name, O_RDWR | O_CLOEXEC | O_NOCTTY);
            if (tty >= 0) return tty;
        }
    }
    return ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
}

}  // namespace

HostTerminalLink::HostTerminalLink(std::optional<std::string> emulator) {
    tty_ = open_launching_terminal();
    if (emulator) {
        emulator_ = words_of(*emulator);
    } else if (const auto found = machine::find_on_host_path("x-terminal-emulator")) {
        emulator_ = {*found};
    }
}

HostTerminalLink::~HostTerminalLink() {
    take_back();
    if (tty_ >= 0) ::close(tty_);
}

// A second call while a terminal is handed over changes nothing, which keeps saved_ from being
// overwritten with the terminal itself.
bool HostTerminalLink::hand_over(const std::function<void()>& meanwhile) {
    if (handed_ >= 0) return true;
    int terminal = tty_;
    if (terminal < 0) {
        if (!open_emulator(meanwhile)) return false;
        terminal = emulator_tty_;
    }
    for (int fd = 0; fd < 3; ++fd) {
        // The copies start at 3 to stay clear of the standard descriptors, and close on exec so
        // the program does not inherit them. A descriptor that was closed saves as -1, and
        // take_back closes it again.
        saved_[static_cast<std::size_t>(fd)] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::dup2(terminal, fd);
    }
    handed_ = terminal;
    return true;
}

// May be called at any time, also twice. The descriptors go back before the emulator closes, so
// they are off its terminal by then.
void HostTerminalLink::take_back() {
    if (handed_ >= 0) {
        for (int fd = 0; fd < 3; ++fd) {
            int& saved = saved_[static_cast<std::size_t>(fd)];
            if (saved >= 0) {
                ::dup2(saved, fd);
                ::close(saved);
            } else {
                ::close(fd);
            }
            saved = -1;
        }
        handed_ = -1;
    }
    close_emulator();
}

void HostTerminalLink::write(std::string_view bytes) {
    if (handed_ >= 0) write_all(handed_, bytes);
    else if (tty_ >= 0) write_all(tty_, bytes);
}

bool HostTerminalLink::open_emulator(const std::function<void()>& meanwhile) {
    if (emulator_.empty()) return false;
    const char* base = std::getenv("TMPDIR");
    // mkdtemp writes the final name over the X's, so dir holds the real path afterwards.
    std::string dir = std::string(base && *base ? base : "/tmp") + "/zarvoj-term-XXXXXX";
    if (!::mkdtemp(dir.data())) return false;
    const std::string report = dir + "/report";
    const auto remove_dir = [&] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    };
    if (::mkfifo(report.c_str(), 0600) != 0) {
        remove_dir();
        return false;
    }
    // Opened before the emulator starts, so that its write never waits on us.
    const int reader = ::open(report.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::vector<std::string> words = emulator_;
    for (const char* w : {"-e", "/bin/sh", "-c", holder_script}) words.emplace_back(w);
    // The first word after the script of "sh -c" becomes its $0, which is how the script learns
    // where to write. With the emulator "foo -x" the command is: foo -x -e /bin/sh -c script
    // report.
    words.push_back(report);
    // argv points into the strings of words, so words must not change from here until the spawn.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (reader < 0 || ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        if (reader >= 0) ::close(reader);
        remove_dir();
        return false;
    }
    emulator_pid_ = pid;

    std::string line;
    const auto until = Clock::now() + emulator_start;
    while (line.find('\n') == std::string::npos && Clock::now() < until) {
        struct pollfd p {reader, POLLIN, 0};
        if (::poll(&p, 1, look_ms) > 0) {
            char buf[256];
            const ssize_t n = ::read(reader, buf, sizeof buf);
            if (n > 0) line.append(buf, static_cast<std::size_t>(n));
            else std::this_thread::sleep_for(std::chrono::milliseconds(look_ms));  // no writer yet, or gone
        }
        int status = 0;
        // Once the child is reaped its number is forgotten, so close_emulator does not signal a
        // process that has reused it. Exit status 0 keeps the loop waiting, because a server may
        // still open the window and report.
        if (line.empty() && ::waitpid(pid, &status, WNOHANG) == pid) {
            emulator_pid_ = -1;  // it gave up, or handed its window to a server and left
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) break;
        }
        if (meanwhile) meanwhile();
    }
    ::close(reader);
    remove_dir();

    // "4711 /dev/pts/3" and a newline give blank = 4 and end = 15: holder 4711, then 10 characters
    // of terminal name. Anything not under /dev/ leaves emulator_tty_ at -1 and fails.
    const std::size_t blank = line.find(' ');
    const std::size_t end = line.find('\n');
    if (blank != std::string::npos && end != std::string::npos && blank < end) {
        holder_pid_ = static_cast<pid_t>(std::atol(line.substr(0, blank).c_str()));
        const std::string tty = line.substr(blank + 1, end - blank - 1);
        if (tty.starts_with("/dev/")) emulator_tty_ = ::open(tty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    if (emulator_tty_ < 0) {
        close_emulator();
        return false;
    }
    return true;
}

// Ending the holder lets the emulator close by itself; it is killed only if it outlasts
// emulator_end. The tests for numbers above 0 matter, because kill with -1 would signal every
// process it may reach.
void HostTerminalLink::close_emulator() {
    if (emulator_tty_ >= 0) ::close(emulator_tty_);
    emulator_tty_ = -1;
    if (holder_pid_ > 0) ::kill(holder_pid_, SIGTERM);
    holder_pid_ = -1;
    if (emulator_pid_ > 0) {
        if (!reap(emulator_pid_, Clock::now() + emulator_end)) {
            ::kill(emulator_pid_, SIGKILL);
            reap(emulator_pid_, Clock::now() + emulator_end);
        }
    }
    emulator_pid_ = -1;
}

}  // namespace frontends
