#pragma once
// Running the archiver stand-ins in tests: an input/output that records what
// they print and feeds them keys, host tools run with an argument vector to
// make the archives, and a child process with a small file system of its own
// for the full-disk cases.
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "machine/display/sjis.hpp"
#include "machine/dos/dos_test_support.hpp"
#include "machine/dos/stand_in.hpp"

extern char** environ;

namespace stand_in_test {

class RecordingIo : public machine::StandInIo {
public:
    void write(std::string_view bytes) override { out.append(bytes); }
    int read_byte() override {
        if (keys.empty()) return -1;
        const int k = keys.front();
        keys.pop_front();
        return k;
    }
    bool output_is_console() const override { return true; }

    std::string out;
    std::deque<int> keys;
};

inline std::string sjis(std::string_view utf8) { return machine::utf8_to_cp932(utf8).value(); }

inline int run(machine::StandIn& program, machine::Machine& m, std::vector<std::string> args, RecordingIo& io) {
    return program.run(m, args, io);
}

// A host tool by name, its output discarded; its exit code.
inline int run_host(const std::vector<std::string>& argv, const std::string& cwd) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `body` in a child with its own mount table and a 64 KiB file system
// mounted on `small`; 77 when mounts are not possible here.
inline int with_small_disk(const std::string& small, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
        if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) _exit(77);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file below `dir`, relative, "/"-separated, sorted.
inline std::vector<std::string> files_below(const dos_test::fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = dos_test::fs::recursive_directory_iterator(dir, ec); it != dos_test::fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file()) out.push_back(dos_test::fs::relative(it->path(), dir).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

inline std::string read_host(const dos_test::fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string bytes_text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

}  // namespace stand_in_test

namespace stand_in_test {

// Puts a directory holding a fake tool (a shell script) first on the host
// PATH for as long as it lives.
class FakeTool {
public:
    FakeTool(const std::string& name, const std::string& script) {
        dir_.file(name, script);
        chmod((dir_ / name).c_str(), 0755);
        const char* path = std::getenv("PATH");
        saved_ = path ? path : "";
        setenv("PATH", (dir_.str() + ":" + saved_).c_str(), 1);
    }
    ~FakeTool() { setenv("PATH", saved_.c_str(), 1); }
    FakeTool(const FakeTool&) = delete;
    FakeTool& operator=(const FakeTool&) = delete;

    std::string file(const std::string& name) const { return (dir_ / name).string(); }

private:
    dos_test::TempTree dir_;
    std::string saved_;
};

// Spoils every archive copy it is given, spoils what it extracts to, and
// fails.
constexpr char spoiling_script[] =
    "#!/bin/sh\n"
    "for a in \"$@\"; do case \"$a\" in *.zip|*.ARC) [ -f \"$a\" ] && echo spoilt > \"$a\";; esac; done\n";

class FailingTool : public FakeTool {
public:
    explicit FailingTool(const std::string& name)
        : FakeTool(name, std::string(spoiling_script) + "echo spoilt\nexit 9\n") {}
};

// Spoils the archive copies it is given, leaves a half-written file where
// it works, says it has begun, and never ends.
class HangingTool : public FakeTool {
public:
    explicit HangingTool(const std::string& name)
        : FakeTool(name, std::string(spoiling_script) + "echo half > half-written\n: > \"$0.started\"\nexec sleep 600\n"),
          started_(file(name + ".started")) {}
    bool started() const { return std::filesystem::exists(started_); }

private:
    std::string started_;
};

// Replaces every occurrence of `from` in a host file by `to` (same length).
inline void patch_file(const dos_test::fs::path& path, const std::string& from, const std::string& to) {
    std::string bytes = read_host(path);
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary) << bytes;
}

// A host file's time set to a moment (seconds since 1970).
inline void set_time(const dos_test::fs::path& path, std::time_t t) {
    struct timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace stand_in_test
