// The launcher as built, headless, ended by a signal in the middle of a
// Delete whose zip never ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontends/frontend_test_support.hpp"
#include "frontends/hanging_tool.hpp"
#include "frontends/tmux_session.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using frontends_test::HangingTool;
using frontends_test::read_text;
using frontends_test::shell_quote;
using frontends_test::TempDir;
using frontends_test::TmuxSession;
using frontends_test::write_text;

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
    return names;
}

// Starts the launcher in `work` with `bin` first on its PATH and `tmp` as
// its temporary area; its output goes to `log`.
pid_t start_launcher(const std::vector<std::string>& args, const fs::path& work, const fs::path& bin, const fs::path& tmp,
                     const fs::path& log) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!entry.starts_with("PATH=") && !entry.starts_with("TMPDIR=")) environment.push_back(entry);
    }
    const char* path = std::getenv("PATH");
    environment.push_back("PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    environment.push_back("TMPDIR=" + tmp.string());
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> words{ZARVOJ_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Its wait status, or -1 when it does not end in time (it is killed then).
int wait_for_end(pid_t pid) {
    int status = 0;
    const bool ended = TmuxSession::eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (ended) return status;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// It ends as a quit does, with 128 plus the signal: the private drives, the
// tool's scratch directory, the work copy and the tool's partial file are
// all removed, the tool and what it started are ended, and the archive is as
// it was.
TEST(LauncherSignals, ASignalMidDeleteEndsTheRunAsAQuitAndLeavesNothing) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        const fs::path work = dir.path() / "work", tmp = dir.path() / "tmp", bin = dir.path() / "bin";
        fs::create_directories(work);
        fs::create_directories(tmp);
        write_text(work / "A.TXT", "first member\n");
        write_text(work / "B.TXT", "second member\n");
        ASSERT_EQ(std::system(("cd " + shell_quote(work.string()) + " && zip -q T.ZIP A.TXT B.TXT && rm A.TXT B.TXT").c_str()), 0);
        const std::string before = read_text(work / "T.ZIP");
        HangingTool zip(bin, "zip");
        write_text(dir.path() / "run.keys", "d y q");

        const pid_t pid = start_launcher({"--display=none", "--keys", (dir.path() / "run.keys").string(), "T.ZIP"}, work,
                                         bin, tmp, dir.path() / "log");
        ASSERT_GT(pid, 0);
        const bool started = TmuxSession::eventually([&] { return zip.started(); });
        if (!started) kill(pid, SIGKILL);
        ASSERT_TRUE(started) << read_text(dir.path() / "log");
        const std::vector<std::string> during = names_in(tmp);
        EXPECT_TRUE(std::any_of(during.begin(), during.end(), [](const std::string& n) { return n.ends_with("zi000001"); }))
            << "the tool's partial file lies in the temporary area meanwhile";

        ASSERT_EQ(kill(pid, sig), 0);
        const int status = wait_for_end(pid);
        const std::string ending = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                                      : "signal " + std::to_string(WTERMSIG(status));
        EXPECT_EQ(ending, "exit " + std::to_string(128 + sig)) << read_text(dir.path() / "log");
        EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
        EXPECT_EQ(names_in(work), std::vector<std::string>{"T.ZIP"});
        EXPECT_EQ(read_text(work / "T.ZIP"), before);
        EXPECT_TRUE(zip.all_gone());
    }
}

// Opening an archive and quitting needs nothing of the temporary area on the
// host: nothing is made there, not even for a moment.
TEST(LauncherSignals, AnOpenAndQuitMakesNothingInTheTemporaryArea) {
    TempDir dir;
    const fs::path work = dir.path() / "work", tmp = dir.path() / "tmp", bin = dir.path() / "bin";
    fs::create_directories(work);
    fs::create_directories(tmp);
    fs::create_directories(bin);
    fs::copy_file(ZARVO_SOURCE_DIR "/samples/DEMO.LZH", work / "DEMO.LZH");
    write_text(dir.path() / "run.keys", "q");
    struct stat before {};
    ASSERT_EQ(stat(tmp.c_str(), &before), 0);

    const pid_t pid = start_launcher({"--display=none", "--keys", (dir.path() / "run.keys").string(), "DEMO.LZH"},
                                     work, bin, tmp, dir.path() / "log");
    ASSERT_GT(pid, 0);
    const int status = wait_for_end(pid);
    ASSERT_TRUE(WIFEXITED(status)) << read_text(dir.path() / "log");
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_text(dir.path() / "log");
    struct stat after {};
    ASSERT_EQ(stat(tmp.c_str(), &after), 0);
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
    EXPECT_EQ(std::make_pair(after.st_mtim.tv_sec, after.st_mtim.tv_nsec),
              std::make_pair(before.st_mtim.tv_sec, before.st_mtim.tv_nsec))
        << "something was made and removed in the temporary area";
}

}  // namespace
