// The launcher as built, in a window on a private X display: what the
// window shows against the dump of the same run made headless, keys sent
// as a keyboard sends them, closing the window, and a host program run in
// the terminal that started the launcher.
#include <gtest/gtest.h>

#include "frontends/front_end_choice.hpp"

#if defined(ZARVO_HAVE_SDL) && defined(ZARVO_TEST_HAVE_X11)

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontends/frontend_test_support.hpp"
#include "frontends/tmux_session.hpp"
#include "frontends/xvfb_display.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using frontends_test::Gray;
using frontends_test::read_png;
using frontends_test::read_text;
using frontends_test::shell_quote;
using frontends_test::TempDir;
using frontends_test::TmuxSession;
using frontends_test::write_text;
using frontends_test::XvfbDisplay;

constexpr const char* fixed_clock = "--clock=2024-05-06T07:08:09";

// The page in a window shot at a whole factor: each square of the page,
// which lies in the middle, taken back to one pixel. A square of two
// colours, or any pixel neither white nor black, gives 128; anything but
// black around the page makes the result not ok.
Gray page_in(const Gray& shot, int factor) {
    Gray g;
    g.width = 640;
    g.height = 400;
    const int left = (shot.width - g.width * factor) / 2, top = (shot.height - g.height * factor) / 2;
    g.ok = shot.ok && left >= 0 && top >= 0;
    if (!g.ok) return g;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const bool inside = x >= left && x < left + g.width * factor && y >= top && y < top + g.height * factor;
            if (!inside && shot.pixels[static_cast<std::size_t>(y * shot.width + x)] != 0) g.ok = false;
        }
    g.pixels.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const auto at = [&](int dx, int dy) {
                return shot.pixels[static_cast<std::size_t>((top + y * factor + dy) * shot.width + left + x * factor + dx)];
            };
            std::uint8_t value = at(0, 0);
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx)
                    if (at(dx, dy) != value) value = 128;
            g.pixels[static_cast<std::size_t>(y * g.width + x)] = value;
        }
    return g;
}

std::size_t differences(const Gray& a, const Gray& b) {
    if (!a.ok || !b.ok || a.width != b.width || a.height != b.height) return static_cast<std::size_t>(-1);
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
}

// The times the process's threads gave up or lost the processor so far.
long context_switches(pid_t pid) {
    long total = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::istringstream status(read_text(task.path() / "status"));
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos) total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
    return names;
}

// A work folder holding the sample archive, a private temporary area and a
// display of its own for every test.
class WindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!frontends::window_front_end_available() || !frontends_test::on_path("Xvfb") ||
            !frontends_test::on_path("xdotool")) {
            if (frontends_test::in_ci()) FAIL() << "the window, Xvfb and xdotool are needed (scripts/setup installs them)";
            GTEST_SKIP() << "no window, Xvfb or xdotool here";
        }
        work_ = dir_.path() / "work";
        tmp_ = dir_.path() / "tmp";
        fs::create_directories(work_);
        fs::create_directories(tmp_);
        fs::copy_file(ZARVO_SOURCE_DIR "/samples/DEMO.LZH", work_ / "DEMO.LZH");
        display_ = std::make_unique<XvfbDisplay>();
        ASSERT_TRUE(display_->ready()) << "Xvfb did not start";
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    // The pages of a headless run of the same keys, written by its snaps.
    Gray headless_page(const std::string& keys, int snap, const std::string& options = "") {
        const fs::path dump = dir_.path() / "dump";
        write_text(dir_.path() / "run.keys", keys);
        const std::string line = "cd " + shell_quote(work_.string()) + " && TMPDIR=" + shell_quote(tmp_.string()) + " " +
                                 shell_quote(ZARVOJ_BINARY) + " --display=none " + fixed_clock + " " + options + " --keys " +
                                 shell_quote((dir_.path() / "run.keys").string()) + " --dump " +
                                 shell_quote(dump.string()) + " DEMO.LZH >/dev/null 2>&1";
        EXPECT_EQ(std::system(line.c_str()), 0);
        char name[16];
        std::snprintf(name, sizeof name, "%03d.png", snap);
        return read_png(dump / name);
    }

    // The launcher with DISPLAY set and standard output a file, so that it
    // opens the window of itself; with a terminal, that is its controlling
    // terminal and standard input.
    void start(const std::vector<std::string>& args, bool with_terminal = false,
               const std::vector<std::string>& extra_environment = {}) {
        // The desktop's message bus library keeps a buffer to the end, which a
        // leak-checking build would count against the launcher.
        const fs::path suppressions = dir_.path() / "leaks.supp";
        write_text(suppressions, "leak:libdbus-1.so\n");
        std::vector<std::string> environment{"DISPLAY=" + display_->name(), "TMPDIR=" + tmp_.string(),
                                             "LSAN_OPTIONS=suppressions=" + suppressions.string()};
        environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
        const auto named = [&](const std::string& entry) {
            return std::any_of(environment.begin(), environment.end(), [&](const std::string& e) {
                return e.substr(0, e.find('=') + 1) == entry.substr(0, entry.find('=') + 1);
            });
        };
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (!entry.starts_with("WAYLAND_DISPLAY=") && !named(entry)) environment.push_back(entry);
        }
        std::vector<std::string> words{ZARVOJ_BINARY, fixed_clock};
        words.insert(words.end(), args.begin(), args.end());
        const std::string log = (dir_.path() / "log").string();

        const pid_t pid = with_terminal ? forkpty(&master_, nullptr, nullptr, nullptr) : fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (!with_terminal) {
                const int null = open("/dev/null", O_RDONLY);
                dup2(null, 0);
                setsid();  // no controlling terminal
            }
            dup2(out, 1);
            dup2(out, 2);
            if (chdir(work_.c_str()) != 0) _exit(126);
            std::vector<char*> argv, envp;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            for (std::string& e : environment) envp.push_back(e.data());
            envp.push_back(nullptr);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        pid_ = pid;
        ASSERT_TRUE(TmuxSession::eventually([&] {
            const auto w = display_->find_window("ZARVOJ");
            if (w) window_ = *w;
            return w.has_value();
        })) << log_text();
        // No window manager gives the window the keyboard: the test does.
        ASSERT_TRUE(display_->xdotool("windowfocus " + std::to_string(window_)));
    }

    // Waits until the window, taken back to one pixel a pixel, shows the page.
    ::testing::AssertionResult shows(const Gray& page, int factor) {
        std::size_t left = 0;
        const bool same = TmuxSession::eventually([&] {
            left = differences(page_in(display_->screenshot(window_), factor), page);
            return left == 0;
        });
        if (same) return ::testing::AssertionSuccess();
        const Gray shot = display_->screenshot(window_);
        return ::testing::AssertionFailure() << left << " pixels differ from the headless page (shot " << shot.width
                                             << "x" << shot.height << ", page " << page.width << "x" << page.height << ")";
    }

    void keys(const std::string& names) { EXPECT_TRUE(display_->xdotool("key --delay 30 " + names)); }

    // The launcher's exit code, or -1 when it did not exit in time.
    int exit_code() {
        int status = 0;
        if (!TmuxSession::eventually([&] {
                drain();
                return waitpid(pid_, &status, WNOHANG) == pid_;
            }))
            return -1;
        pid_ = -1;
        // Its window goes with it; the next run's may come with the same number.
        EXPECT_TRUE(TmuxSession::eventually([&] { return !display_->find_window("ZARVOJ").has_value(); }));
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void drain() {
        if (master_ < 0) return;
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        char buf[4096];
        for (;;) {
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            terminal_output_.append(buf, static_cast<std::size_t>(n));
        }
    }

    std::string log_text() { return read_text(dir_.path() / "log"); }

    TempDir dir_;
    fs::path work_, tmp_;
    std::unique_ptr<XvfbDisplay> display_;
    pid_t pid_ = -1;
    int master_ = -1;
    std::string terminal_output_;  // what the launching terminal was sent
    Window window_ = 0;
};

// The page pixel for pixel, at a whole factor: the same keys give the same
// pixels as the headless run's dump.
TEST_F(WindowRun, WindowShowsThePageOfTheHeadlessRun) {
    const Gray page = headless_page("Down Down Right snap q", 1);
    ASSERT_TRUE(page.ok);
    ASSERT_EQ(page.width, 640);
    for (const int factor : {1, 2}) {
        SCOPED_TRACE(factor);
        start({"--scale=" + std::to_string(factor), "DEMO.LZH"});
        const Gray shot = display_->screenshot(window_);
        EXPECT_EQ(shot.width, 640 * factor);
        EXPECT_EQ(shot.height, 400 * factor);
        keys("Down Down Right");
        EXPECT_TRUE(shows(page, factor)) << log_text();
        if (factor == 1) {
            // Made larger or smaller, the window keeps a whole factor, the page in its middle.
            EXPECT_TRUE(display_->xdotool("windowmove " + std::to_string(window_) + " 0 0"));
            EXPECT_TRUE(display_->xdotool("windowsize " + std::to_string(window_) + " 1300 850"));
            EXPECT_TRUE(shows(page, 2));
            EXPECT_TRUE(display_->xdotool("windowsize " + std::to_string(window_) + " 1000 700"));
            EXPECT_TRUE(shows(page, 1));
        }
        keys("q");
        EXPECT_EQ(exit_code(), 0) << log_text();
    }
}

// A Shift key held alone shows the directory of the member under the bar,
// and letting it go puts the title back, as in the headless run.
TEST_F(WindowRun, ShiftHeldAloneShowsTheMembersDirectory) {
    std::string downs;
    for (int i = 0; i < 14; ++i) downs += "Down ";
    const Gray plain = headless_page(downs + "snap Shift snap q", 1);
    const Gray shifted = headless_page(downs + "snap Shift snap q", 2);
    ASSERT_TRUE(plain.ok && shifted.ok);
    ASSERT_GT(differences(plain, shifted), 0u);
    start({"--scale=1", "DEMO.LZH"});
    keys(downs);
    EXPECT_TRUE(shows(plain, 1));
    for (const char* shift : {"Shift_L", "Shift_R"}) {
        SCOPED_TRACE(shift);
        EXPECT_TRUE(display_->xdotool(std::string("keydown ") + shift));
        EXPECT_TRUE(shows(shifted, 1));
        EXPECT_TRUE(display_->xdotool(std::string("keyup ") + shift));
        EXPECT_TRUE(shows(plain, 1));
    }
    keys("q");
    EXPECT_EQ(exit_code(), 0) << log_text();
}

// Japanese text typed on the desktop arrives as Shift-JIS, as the same
// text in a script does: with no input method loaded, and with one that the
// text field switches on.
TEST_F(WindowRun, JapaneseTextArrivesAsShiftJis) {
    for (const char* resident : {"", "--resident=atok"}) {
        SCOPED_TRACE(resident);
        const Gray field = headless_page("F3 snap \"あxカ\" snap Esc q", 1, resident);
        const Gray page = headless_page("F3 snap \"あxカ\" snap Esc q", 2, resident);
        ASSERT_TRUE(field.ok && page.ok);
        std::vector<std::string> args{"--scale=1", "DEMO.LZH"};
        if (*resident) args.insert(args.begin(), resident);
        start(args);
        ASSERT_TRUE(display_->map_character(U'あ') && display_->map_character(U'カ'));
        keys("F3");
        // Keys typed before the field is up would go with its type-ahead.
        EXPECT_TRUE(shows(field, 1));
        for (const char* character : {"あ", "x", "カ"}) {
            const Gray before = display_->screenshot(window_);
            EXPECT_TRUE(display_->xdotool(std::string("type ") + character));
            EXPECT_TRUE(TmuxSession::eventually([&] { return differences(display_->screenshot(window_), before) > 0; }))
                << character;
        }
        EXPECT_TRUE(shows(page, 1));
        keys("Escape q");
        EXPECT_EQ(exit_code(), 0) << log_text();
    }
}

// Closing the window ends the run as a hang-up of its terminal would: the
// exit handlers run and the private drives are removed.
TEST_F(WindowRun, ClosingTheWindowQuitsAndLeavesNothing) {
    const Gray page = headless_page("snap q", 1);
    start({"--scale=1", "DEMO.LZH"});
    EXPECT_TRUE(shows(page, 1));
    // A member viewed puts the private drives on the host; a start alone makes none.
    keys("v");
    TmuxSession::eventually([&] { return !names_in(tmp_).empty(); });
    EXPECT_FALSE(names_in(tmp_).empty()) << "the private drives lie in the temporary area meanwhile";
    display_->ask_to_close(window_);
    EXPECT_EQ(exit_code(), 128 + SIGHUP) << log_text();
    EXPECT_EQ(names_in(tmp_), std::vector<std::string>{});
    EXPECT_FALSE(display_->find_window("ZARVOJ").has_value());
}

// At the list, where nothing on the page changes (the clock is fixed), the
// window's wait sleeps until something comes; a quit signal still wakes it.
TEST_F(WindowRun, IdleAtTheListSleepsUntilASignalEndsTheRun) {
    const Gray page = headless_page("snap q", 1);
    start({"--scale=1", "DEMO.LZH"});
    ASSERT_TRUE(shows(page, 1));
    const long before = context_switches(pid_);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LE(context_switches(pid_) - before, 4) << "wake-ups in two seconds";
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    EXPECT_EQ(exit_code(), 128 + SIGTERM) << log_text();
    EXPECT_EQ(names_in(tmp_), std::vector<std::string>{});
}

// Execute runs the member's name as its command line: README.TXT is found
// along the host's PATH in lower case, and tells which terminal it got.
class HostProgramRun : public WindowRun {
protected:
    void SetUp() override {
        WindowRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        bin_ = dir_.path() / "bin";
        marker_ = dir_.path() / "seen";
        fs::create_directories(bin_);
        write_text(bin_ / "readme.txt", "#!/bin/sh\ntty > " + shell_quote(marker_.string()) +
                                            "\n[ -t 1 ] && echo out-is-terminal >> " + shell_quote(marker_.string()) + "\n");
        fs::permissions(bin_ / "readme.txt", fs::perms::owner_all);
        page_ = headless_page("snap F3 snap Esc q", 1);
        field_ = headless_page("snap F3 snap Esc q", 2);
    }
    std::vector<std::string> environment(std::vector<std::string> more = {}) const {
        const char* path = std::getenv("PATH");
        more.push_back("PATH=" + bin_.string() + ":" + (path ? path : "/usr/bin:/bin"));
        more.push_back("LANG=C.UTF-8");
        more.push_back("LC_ALL=C.UTF-8");
        return more;
    }
    // Runs it, waits for its report and for the window to come back; the
    // terminal it was given.
    std::string execute() {
        EXPECT_TRUE(shows(page_, 1));
        keys("F3");
        // Keys typed before the field is up would go with its type-ahead.
        EXPECT_TRUE(shows(field_, 1));
        keys("Return");
        EXPECT_TRUE(TmuxSession::eventually([&] {
            drain();
            return read_text(marker_).find("out-is-terminal") != std::string::npos;
        })) << log_text();
        const std::string seen = read_text(marker_);
        return seen.substr(0, seen.find('\n'));
    }
    void quit() {
        keys("space");
        EXPECT_TRUE(shows(page_, 1));
        keys("q");
        EXPECT_EQ(exit_code(), 0) << log_text();
    }

    fs::path bin_, marker_;
    Gray page_, field_;
};

// It gets the terminal the launcher was started from, while the window
// goes on showing the page; the machine's prompt after it goes to that
// terminal too, and a key in the window ends it.
TEST_F(HostProgramRun, InTheLaunchingTerminal) {
    start({"--scale=1", "DEMO.LZH"}, true, environment());
    char* slave = ptsname(master_);
    ASSERT_NE(slave, nullptr);
    const std::string terminal = slave;
    EXPECT_EQ(execute(), terminal);
    EXPECT_TRUE(TmuxSession::eventually([&] {
        drain();
        return terminal_output_.find("どれかキーを押して下さい") != std::string::npos;
    })) << terminal_output_;
    quit();
}

// With no terminal behind the launcher it gets one of the emulator named,
// which is closed once it has ended.
TEST_F(HostProgramRun, InATerminalEmulatorWithoutALaunchingTerminal) {
    // A terminal emulator's part: a terminal of its own for what follows -e.
    const fs::path emulator = dir_.path() / "emulator", emulator_pid = dir_.path() / "emulator.pid";
    write_text(emulator, "#!/bin/sh\necho $$ > " + shell_quote(emulator_pid.string()) +
                             "\n[ \"$1\" = -e ] && shift\ncmd=\n"
                             "for a in \"$@\"; do cmd=\"$cmd '$(printf %s \"$a\" | sed \"s/'/'\\\\\\\\''/g\")'\"; done\n"
                             "exec script -qfec \"$cmd\" /dev/null\n");
    fs::permissions(emulator, fs::perms::owner_all);
    start({"--scale=1", "--terminal=" + emulator.string(), "DEMO.LZH"}, false, environment());
    const std::string terminal = execute();
    EXPECT_TRUE(terminal.starts_with("/dev/pts/")) << terminal;
    const pid_t pid = static_cast<pid_t>(std::atol(read_text(emulator_pid).c_str()));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(TmuxSession::eventually([&] { return kill(pid, 0) != 0; })) << "the emulator is closed";
    quit();
}

}  // namespace

#else

// A build without the window (or without Xlib for its tests) is no CI build.
TEST(WindowRun, WindowIsBuiltForCi) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "the window front end or its test display is missing";
    GTEST_SKIP() << "built without the window";
}

#endif
