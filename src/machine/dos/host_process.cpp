#include "machine/dos/host_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "machine/dos/console_device.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/machine.hpp"
#include "machine/pc/video.hpp"

extern char** environ;

namespace machine {

namespace {

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&attr_); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The terminal belongs to the host program from construction to destruction.
class TerminalHandOver {
public:
    explicit TerminalHandOver(Machine& m) : machine_(m) {
        if (FrontEnd* fe = machine_.front_end()) fe->release_terminal();
        machine_.console().set_host_terminal(true);
    }
    ~TerminalHandOver() {
        machine_.console().set_host_terminal(false);
        if (FrontEnd* fe = machine_.front_end()) fe->reclaim_terminal();
        machine_.video().require_setup();
    }
    TerminalHandOver(const TerminalHandOver&) = delete;
    TerminalHandOver& operator=(const TerminalHandOver&) = delete;

private:
    Machine& machine_;
};

bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A started host program, reaped whichever way its wait is left; one that
// has not ended by then is ended first.
class Child {
public:
    // own_group: the program leads a process group of its own, so that
    // ending it ends whatever it started too.
    Child(pid_t pid, bool own_group)
        : pid_(pid), own_group_(own_group), ended_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~Child() {
        if (!reaped_) end();
        if (ended_ >= 0) ::close(ended_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Readable once the program has ended; -1 where the host cannot say.
    int ended_descriptor() const { return ended_; }

    // True once the program has ended and been reaped.
    bool reap(bool block) {
        if (reaped_) return true;
        int status = 0;
        pid_t r = 0;
        do r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
        while (r < 0 && errno == EINTR);
        if (r == 0) return false;
        reaped_ = true;
        status_ = r < 0 ? -1 : status;
        return true;
    }

    // Asks the program to end, then makes it; it is reaped on return.
    void end() {
        if (reaped_) return;
        signal(SIGTERM);
        signal(SIGCONT);  // a stopped program must run to end
        const auto until = std::chrono::steady_clock::now() + end_grace;
        while (!exited(false)) {
            const auto left = until - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                signal(SIGKILL);
                exited(true);
                break;
            }
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            if (ended_ >= 0) {
                struct pollfd p {ended_, POLLIN, 0};
                ::poll(&p, 1, static_cast<int>(ms));
            } else {
                ::usleep(10'000);
            }
        }
        // What it started may outlive it; until it is reaped its group
        // cannot be anyone else's.
        if (own_group_) ::kill(-pid_, SIGKILL);
        reap(true);
    }

    // DOS-sized: 0-255; a program a signal ended gives 128 plus its number.
    int exit_code() const {
        if (status_ < 0) return 255;
        if (WIFEXITED(status_)) return WEXITSTATUS(status_);
        if (WIFSIGNALED(status_)) return (128 + WTERMSIG(status_)) & 0xFF;
        return 255;
    }

private:
    static constexpr std::chrono::seconds end_grace{2};

    // Whether it has ended, leaving it to be reaped.
    bool exited(bool block) {
        siginfo_t info {};
        int r = 0;
        do r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
        while (r < 0 && errno == EINTR);
        return r < 0 || info.si_pid == pid_;
    }

    void signal(int sig) { ::kill(own_group_ ? -pid_ : pid_, sig); }

    pid_t pid_;
    bool own_group_;
    int ended_;
    bool reaped_ = false;
    int status_ = -1;
};

// Until the program ends, or the front end asks to end it (false; it has
// been ended then).
bool wait_for(Machine& m, Child& child) {
    while (!child.reap(false)) {
        switch (m.wait_on_host(child.ended_descriptor())) {
        case HostProgramWatch::not_watched:
            child.reap(true);
            return true;
        case HostProgramWatch::goes_on:
            break;
        case HostProgramWatch::end_it:
            child.end();
            return false;
        }
    }
    return true;
}

}  // namespace

HostResult run_host_program(Machine& m, const HostCommand& command) {
    HostResult result;
    if (command.argv.empty()) {
        result.error = "no program";
        return result;
    }

    // Redirections are opened here, so that a file that cannot be opened is
    // reported before anything runs.
    Descriptor input(command.input ? ::open(command.input->c_str(), O_RDONLY | O_CLOEXEC) : -1);
    if (command.input && input.get() < 0) {
        result.error = *command.input + ": " + std::strerror(errno);
        return result;
    }
    const int out_flags = O_WRONLY | O_CREAT | O_CLOEXEC | (command.append ? O_APPEND : O_TRUNC);
    Descriptor output(command.output ? ::open(command.output->c_str(), out_flags, 0666) : -1);
    if (command.output && output.get() < 0) {
        result.error = *command.output + ": " + std::strerror(errno);
        return result;
    }

    FileActions actions;
    if (input.get() >= 0) posix_spawn_file_actions_adddup2(actions.get(), input.get(), 0);
    if (output.get() >= 0) posix_spawn_file_actions_adddup2(actions.get(), output.get(), 1);
    if (output.get() >= 0 && command.keep_terminal) posix_spawn_file_actions_adddup2(actions.get(), output.get(), 2);
    if (!command.working_directory.empty())
        posix_spawn_file_actions_addchdir_np(actions.get(), command.working_directory.c_str());

    SpawnAttributes attributes;
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&defaults, s);
    sigset_t no_mask;
    sigemptyset(&no_mask);
    posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    posix_spawnattr_setsigmask(attributes.get(), &no_mask);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    // A tool that works for a stand-in never owns the terminal: in a group
    // of its own it gets none of the terminal's signals, and ending it ends
    // all it started.
    if (command.keep_terminal) {
        posix_spawnattr_setpgroup(attributes.get(), 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(attributes.get(), flags);

    std::vector<char*> argv;
    argv.reserve(command.argv.size() + 1);
    for (const std::string& word : command.argv) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    // A tool run for a stand-in must do what the stand-in asked: the option
    // variables the archivers read from the environment are left out.
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const bool tool_option = entry.starts_with("ZIPOPT=") || entry.starts_with("ZIP=") ||
                                 entry.starts_with("UNZIP=") || entry.starts_with("UNZIPOPT=");
        if (!(command.keep_terminal && tool_option)) environment.push_back(*e);
    }
    environment.push_back(nullptr);

    m.show_work(true);
    std::optional<TerminalHandOver> hand_over;
    if (!command.keep_terminal) hand_over.emplace(m);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], actions.get(), attributes.get(), argv.data(), environment.data());
    if (rc != 0) {
        result.error = command.argv[0] + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;
    Child child(pid, command.keep_terminal);
    result.ended_by_user = !wait_for(m, child);
    result.exit_code = child.exit_code();
    return result;
}

std::optional<std::string> find_on_host_path(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        // An empty entry or "." would mean the machine's own working directory,
        // which the DOS lookup has already had its say about.
        if (dir.empty() || dir == ".") continue;
        std::string candidate = dir + "/" + std::string(name);
        if (is_executable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> host_editor_command() {
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(variable);
        if (!value) continue;
        std::vector<std::string> words;
        std::string word;
        for (const char* p = value;; ++p) {
            if (*p == '\0' || *p == ' ' || *p == '\t') {
                if (!word.empty()) words.push_back(std::move(word));
                word.clear();
                if (*p == '\0') break;
            } else {
                word += *p;
            }
        }
        if (!words.empty()) return words;
    }
    return {"vi"};
}

HostFileKind classify_host_file(const std::string& host_path) {
    struct stat st {};
    if (::stat(host_path.c_str(), &st) != 0) return HostFileKind::missing;
    if (S_ISDIR(st.st_mode)) return HostFileKind::directory;
    if (!S_ISREG(st.st_mode)) return HostFileKind::other;
    Descriptor fd(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return HostFileKind::other;
    unsigned char head[4] = {};
    const ssize_t n = ::read(fd.get(), head, sizeof head);
    if (n >= 4 && std::memcmp(head, "\x7F" "ELF", 4) == 0) return HostFileKind::host_program;
    if (n >= 2 && head[0] == '#' && head[1] == '!') return HostFileKind::host_program;
    if (n >= 2 && ((head[0] == 'M' && head[1] == 'Z') || (head[0] == 'Z' && head[1] == 'M')))
        return HostFileKind::dos_program;
    return HostFileKind::other;
}

namespace {
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}
}  // namespace

bool append_host_line(const std::string& host_path, std::string_view line) {
    Descriptor fd(::open(host_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (fd.get() < 0) return false;
    std::string text(line);
    text += '\n';
    return write_all(fd.get(), text);
}

bool write_host_file(const std::string& host_path, std::string_view bytes) {
    Descriptor fd(::open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    return fd.get() >= 0 && write_all(fd.get(), bytes);
}

HostFile::~HostFile() {
    if (fd_ >= 0) ::close(fd_);
}

HostFile::HostFile(HostFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

HostFile& HostFile::operator=(HostFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

HostFile HostFile::open_for_output(const std::string& host_path, bool append) {
    return HostFile(::open(host_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666));
}

HostFile HostFile::open_for_input(const std::string& host_path) {
    return HostFile(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC));
}

bool HostFile::write(std::string_view bytes) { return fd_ >= 0 && write_all(fd_, bytes); }

int HostFile::read_byte() {
    if (fd_ < 0) return -1;
    unsigned char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd_, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

}  // namespace machine
