#include "frontends/terminal_front_end.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "core/program.hpp"
#include "console/interrupt_hooks.hpp"
#include "frontends/hanging_tool.hpp"
#include "frontends/tmux_session.hpp"
#include "frontends/vt_model.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/dos/console_device.hpp"
#include "machine/dos/host_process.hpp"
#include "machine/pc/clock.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"
#include "machine/pc/video.hpp"
#include "state/program_state.hpp"

namespace {

using frontends::RunInterrupted;
using frontends::TerminalCharset;
using frontends::TerminalDevice;
using frontends::TerminalFrontEnd;
using frontends_test::TmuxSession;
using frontends_test::VtModel;
using Phase = TerminalFrontEnd::Phase;

std::string rstrip(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A pseudo-terminal: the front end gets the terminal side, the test plays
// the terminal on the other, through a model of one.
class TerminalFrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct winsize ws {};
        ws.ws_col = 80;
        ws.ws_row = 25;
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        ASSERT_EQ(tcgetattr(slave_, &original_), 0);
        device_ = std::make_unique<TerminalDevice>(slave_, false);
        front_end_ = std::make_unique<TerminalFrontEnd>(*device_, TerminalCharset("UTF-8"));
        m_.set_front_end(front_end_.get());
        // A timer the machine knows nothing about counts every tick, so that
        // an idle poll lasts a tick at most, as idle() expects.
        bios_tick_hook_ = m_.vectors().get(0x1C);
        m_.vectors().set(0x1C, m_.vectors().add_code(machine::seg::program, [this](machine::Regs&) { ++timer_ticks_; }));
        // Japanese through the console device, drawn with the font.
        m_.console().write("\x1b[2J\x1b[3;5H\x93\xfa\x96\x7b\x8c\xea ABC \xb1\xb2");
    }
    void TearDown() override {
        m_.set_front_end(nullptr);
        front_end_.reset();
        device_.reset();
        close(slave_);
        close(master_);
    }

    // Everything the front end wrote so far, into the model.
    void pump() {
        char buf[8192];
        for (;;) {
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            vt_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
        }
    }
    // Typed at the terminal; back once the program's side can read all of it
    // (a loaded machine may hand the bytes over later), or after two seconds.
    void type(std::string_view bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        int queued = 0;
        for (int i = 0; i < 2000; ++i) {
            if (ioctl(slave_, FIONREAD, &queued) == 0 && queued >= static_cast<int>(bytes.size())) break;
            usleep(1000);
        }
    }
    void expect_page_shown() {
        const machine::ScreenText text = machine::decode_screen(m_);
        for (int r = 1; r <= 25; ++r) EXPECT_EQ(rstrip(vt_.row_text(r)), rstrip(text.line(r))) << "row " << r;
    }
    bool modes_as_before() {
        struct termios now {};
        tcgetattr(slave_, &now);
        return now.c_lflag == original_.c_lflag && now.c_iflag == original_.c_iflag && now.c_oflag == original_.c_oflag;
    }
    std::uint16_t read_key() {
        machine::Regs r;
        r.ax = 0;
        m_.int86(0x16, r);
        return r.ax;
    }
    // The program polls the keyboard with nothing else to do: the second poll
    // in a row is idle and waits on the front end.
    void idle() {
        for (int i = 0; i < 2; ++i) {
            machine::Regs r;
            r.ax = 0x0100;
            m_.int86(0x16, r);
        }
    }
    void mode_set() {
        machine::Regs r;
        r.ax = 0x0074;
        m_.int86(0x10, r);
    }

    int master_ = -1, slave_ = -1;
    machine::FarPtr bios_tick_hook_;
    long timer_ticks_ = 0;
    struct termios original_ {};
    machine::Machine m_;
    machine::MachineScope scope_{m_};
    std::unique_ptr<TerminalDevice> device_;
    std::unique_ptr<TerminalFrontEnd> front_end_;
    VtModel vt_{80, 25, false};
};

TEST_F(TerminalFrontEndTest, PageMirroredAndArrivedKeysQueuedAtOnce) {
    EXPECT_FALSE(modes_as_before()) << "raw modes from the start";
    type("a\x1b[B\xe6\xbc\xa2");
    EXPECT_EQ(read_key(), 0x1E61);
    pump();
    EXPECT_TRUE(vt_.alternate);
    EXPECT_FALSE(vt_.autowrap);
    EXPECT_NE(vt_.queries.find('n'), std::string::npos) << "width probe";
    EXPECT_NE(vt_.queries.find('c'), std::string::npos) << "attributes query";
    expect_page_shown();
    EXPECT_EQ(m_.keyboard().pending(), 3u) << "every key that arrived is queued at once";
    EXPECT_EQ(read_key(), 0x5000);
    // Both bytes of a double-byte character come together.
    idle();
    EXPECT_EQ(m_.keyboard().pending(), 2u);
    EXPECT_EQ(read_key(), 0x008A);
    EXPECT_EQ(read_key(), 0x00BF);

    // Waiting again with nothing drawn writes nothing.
    pump();
    const auto written = device_->bytes_written();
    idle();
    EXPECT_EQ(device_->bytes_written(), written);

    m_.console().write("\x1b[10;1HXYZ");
    idle();
    pump();
    expect_page_shown();
}

TEST_F(TerminalFrontEndTest, HostProgramGetsTheTerminalAndThePageReturnsAtTheModeSet) {
    type("a");
    read_key();
    pump();
    ASSERT_TRUE(vt_.alternate);

    front_end_->release_terminal();
    pump();
    EXPECT_EQ(front_end_->phase(), Phase::host);
    EXPECT_TRUE(modes_as_before());
    EXPECT_FALSE(vt_.alternate);
    EXPECT_TRUE(vt_.cursor_visible);
    EXPECT_TRUE(vt_.autowrap);

    front_end_->reclaim_terminal();
    m_.video().require_setup();
    EXPECT_FALSE(modes_as_before()) << "keys are read raw again";
    front_end_->host_text("Hit a key\n");
    type("b");
    EXPECT_EQ(read_key(), 0x3062);
    pump();
    EXPECT_FALSE(vt_.alternate) << "the host's output stays until the page is set up";
    EXPECT_EQ(rstrip(vt_.row_text(vt_.row - 1)), "Hit a key");

    mode_set();
    m_.console().write("\x1b[1;1HBACK");
    idle();
    pump();
    EXPECT_TRUE(vt_.alternate);
    expect_page_shown();
}

TEST_F(TerminalFrontEndTest, FinishRestoresAndLeavesTheLastPageReadable) {
    type("a");
    read_key();
    // The terminal answers its queries late; they must not reach the shell.
    type("\x1b[?62;22c");
    front_end_->finish("usage line\n");
    pump();
    EXPECT_TRUE(modes_as_before());
    EXPECT_FALSE(vt_.alternate);
    EXPECT_TRUE(vt_.cursor_visible);
    EXPECT_TRUE(vt_.autowrap);
    EXPECT_EQ(rstrip(vt_.row_text(1)), "usage line");
    // Nothing is left for the shell to read (looked at with line editing off,
    // which alone shows input without a line end).
    struct termios raw = original_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    tcsetattr(slave_, TCSANOW, &raw);
    int waiting = -1;
    ioctl(slave_, FIONREAD, &waiting);
    tcsetattr(slave_, TCSANOW, &original_);
    EXPECT_EQ(waiting, 0);
}

TEST_F(TerminalFrontEndTest, NoPageIsPrintedOverAHostProgramsOutput) {
    front_end_->release_terminal();
    front_end_->reclaim_terminal();
    m_.video().require_setup();
    front_end_->host_text("tool output\n");
    front_end_->finish("the page\n");
    pump();
    EXPECT_TRUE(modes_as_before());
    EXPECT_EQ(rstrip(vt_.row_text(1)), "tool output");
    EXPECT_EQ(rstrip(vt_.row_text(2)), "");
}

// Each hand-over starts at the top of a cleared screen, and what comes after
// the host's last words (the shell's prompt) starts a line of its own.
TEST_F(TerminalFrontEndTest, HandOversStartOnACleanLineOfAClearedScreen) {
    front_end_->release_terminal();
    front_end_->host_text("first tool\n");
    front_end_->reclaim_terminal();
    m_.video().require_setup();
    front_end_->host_text("Hit a key...");
    pump();
    EXPECT_EQ(rstrip(vt_.row_text(1)), "first tool");
    EXPECT_EQ(rstrip(vt_.row_text(2)), "Hit a key...");

    front_end_->release_terminal();
    pump();
    EXPECT_EQ(vt_.row, 1);
    EXPECT_EQ(vt_.column, 1);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(rstrip(vt_.row_text(r)), "") << "row " << r;
    front_end_->host_text("second tool");
    front_end_->reclaim_terminal();
    front_end_->finish();
    pump();
    EXPECT_EQ(rstrip(vt_.row_text(1)), "second tool");
    EXPECT_EQ(vt_.row, 2);
    EXPECT_EQ(vt_.column, 1);
}

TEST_F(TerminalFrontEndTest, KeyboardProtocolReportsShiftHeldAlone) {
    type("\x1b[?31u\x1b[?62c");
    idle();
    pump();
    EXPECT_TRUE(front_end_->keyboard_protocol());
    EXPECT_EQ(vt_.protocol_depth, 1);
    EXPECT_TRUE(vt_.focus_events);

    type("\x1b[57441;2u");
    idle();
    EXPECT_EQ(m_.keyboard().pending(), 0u);
    EXPECT_EQ(m_.keyboard().shift_flags(), machine::shift_bits::left_shift);
    // Still held while nothing else comes.
    idle();
    EXPECT_EQ(m_.keyboard().shift_flags(), machine::shift_bits::left_shift);

    type("\x1b[13;2u");
    EXPECT_EQ(read_key(), 0x1C0D);
    EXPECT_EQ(m_.keyboard().shift_flags(), machine::shift_bits::left_shift);

    type("\x1b[57441;2:3u");
    idle();
    EXPECT_EQ(m_.keyboard().shift_flags(), 0);

    // A hand-over takes the protocol off, and the return puts it back.
    front_end_->release_terminal();
    pump();
    EXPECT_EQ(vt_.protocol_depth, 0);
    front_end_->reclaim_terminal();
    pump();
    EXPECT_EQ(vt_.protocol_depth, 1);
    front_end_->finish();
    pump();
    EXPECT_EQ(vt_.protocol_depth, 0);
    EXPECT_FALSE(vt_.focus_events);
}

TEST_F(TerminalFrontEndTest, WithoutTheProtocolShiftNeverStaysHeld) {
    type("\x1b[1;2B");
    EXPECT_EQ(read_key(), 0x5000);
    EXPECT_EQ(m_.keyboard().shift_flags(), machine::shift_bits::left_shift);
    idle();
    EXPECT_EQ(m_.keyboard().shift_flags(), 0);
}

TEST_F(TerminalFrontEndTest, WidthProbeAnswerRedrawsForAWideTerminal) {
    type("\x1b[2;3R");
    idle();
    idle();
    EXPECT_EQ(front_end_->ambiguous_width(), frontends::AmbiguousWidth::wide);
}

// Idle where nothing on the page can change, the wait sleeps until the key
// comes; with the clock on the page it wakes once a second, and the clock on
// the terminal moves on each time. Every tick slept through is counted.
TEST_F(TerminalFrontEndTest, IdleWaitWakesOnlyWhenThePageCanChange) {
    using steady = std::chrono::steady_clock;
    const struct {
        const char* name;
        bool clock;
        std::chrono::milliseconds idle;
    } cases[] = {
        {"nothing that changes", false, std::chrono::milliseconds(1500)},
        {"the clock", true, std::chrono::milliseconds(2500)},
    };
    const state::ConsoleState console_before = state::program.console;
    m_.vectors().set(0x1C, bios_tick_hook_);
    type("a");
    read_key();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clock_text = [&] {
            std::string text;
            for (int column = 52; column <= 59; ++column) text += vt_.at(column, 1).text;
            return text;
        };
        if (c.clock) {
            state::program.console.hook_mode = state::hooks_clock;
            state::program.console.clock_row = 1;
            state::program.console.clock_col = 50;
            console::install_hooks();
            // Until the clock's first tick has drawn it.
            for (int i = 0; i < 100 && clock_text().find(':') == std::string::npos; ++i) {
                idle();
                idle();
                pump();
            }
            ASSERT_NE(clock_text().find(':'), std::string::npos);
        }
        // The program's key wait: a poll, the shift state, again.
        const auto poll = [&](std::uint16_t ax) {
            machine::Regs r;
            r.ax = ax;
            m_.int86(0x16, r);
            return r;
        };
        poll(0x0200);
        const std::uint64_t ticks_before = m_.clock().ticks();
        const std::uint64_t sleeps_before = device_->sleeps();
        const auto start = steady::now();
        const std::time_t wall_start = std::time(nullptr);
        std::thread typist([&] {
            std::this_thread::sleep_for(c.idle);
            ASSERT_EQ(write(master_, "b", 1), 1);
        });
        std::vector<std::string> shown;
        while (poll(0x0100).zero) {
            poll(0x0200);
            pump();
            if (shown.empty() || shown.back() != clock_text()) shown.push_back(clock_text());
        }
        EXPECT_EQ(read_key(), 0x3062);
        const double seconds = std::chrono::duration<double>(steady::now() - start).count();
        const auto seconds_turned = static_cast<std::uint64_t>(std::time(nullptr) - wall_start);
        typist.join();

        const std::uint64_t sleeps = device_->sleeps() - sleeps_before;
        EXPECT_LE(sleeps, (c.clock ? seconds_turned : 0) + 1) << "over " << seconds << " s";
        EXPECT_NEAR(static_cast<double>(m_.clock().ticks() - ticks_before), seconds * machine::Clock::ticks_per_second, 1.5);
        if (c.clock) {
            EXPECT_GE(shown.size(), static_cast<std::size_t>(seconds)) << "a new second shown each second";
            for (std::size_t i = 1; i < shown.size(); ++i) {
                const auto in_seconds = [](const std::string& t) {
                    return std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(3, 2)) * 60 + std::stoi(t.substr(6, 2));
                };
                EXPECT_EQ((in_seconds(shown[i]) - in_seconds(shown[i - 1]) + 86400) % 86400, 1) << shown[i - 1] << " then " << shown[i];
            }
            console::remove_hooks();
        }
    }
    state::program.console = console_before;
}

TEST_F(TerminalFrontEndTest, LoneEscIsEscOnceNothingFollows) {
    type("\x1b");
    EXPECT_EQ(read_key(), 0x011B);
}

TEST_F(TerminalFrontEndTest, ResizeShowsANoticeUntilThePageFitsAgain) {
    idle();
    struct winsize small {};
    small.ws_col = 60;
    small.ws_row = 20;
    ioctl(master_, TIOCSWINSZ, &small);
    raise(SIGWINCH);
    idle();
    pump();
    EXPECT_NE(vt_.row_text(1).find("80x25"), std::string::npos) << vt_.row_text(1);
    EXPECT_NE(vt_.row_text(1).find("60x20"), std::string::npos) << vt_.row_text(1);

    struct winsize large {};
    large.ws_col = 100;
    large.ws_row = 30;
    ioctl(master_, TIOCSWINSZ, &large);
    raise(SIGWINCH);
    idle();
    pump();
    expect_page_shown();
}

TEST_F(TerminalFrontEndTest, EndingSignalsAreThrownWhereTheProgramWaits) {
    for (const int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(sig);
        m_.set_front_end(nullptr);
        front_end_.reset();
        device_.reset();
        device_ = std::make_unique<TerminalDevice>(slave_, false);
        front_end_ = std::make_unique<TerminalFrontEnd>(*device_, TerminalCharset("UTF-8"));
        m_.set_front_end(front_end_.get());
        raise(sig);
        try {
            front_end_->wait_for_input(m_, true);
            ADD_FAILURE() << "no throw";
        } catch (const RunInterrupted& e) {
            EXPECT_EQ(e.signal, sig);
        }
    }
}

// A tool working for a stand-in leaves the keys with the front end: Ctrl+C,
// as the byte or as the keyboard protocol sends it, ends the tool (one that
// will not end when asked is made to), and a key typed before it waits for
// the program.
TEST_F(TerminalFrontEndTest, InterruptKeyEndsAToolThatNeverEnds) {
    const struct {
        std::string setup;  // before the tool says it has begun
        std::string body;
        std::string interrupt;
        int exit_code;
    } cases[] = {
        {"", "exec sleep 600", "\x03", 128 + SIGTERM},
        {"", "exec sleep 600", "\x1b[99;5u", 128 + SIGTERM},
        {"trap '' TERM;", "while :; do sleep 1; done", "\x03", 128 + SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup + c.body + " " + c.interrupt.substr(1));
        frontends_test::TempDir dir;
        const auto begun = dir.path() / "begun";
        machine::HostCommand command;
        command.argv = {"/bin/sh", "-c", c.setup + " : > " + frontends_test::shell_quote(begun.string()) + "; " + c.body};
        command.keep_terminal = true;
        auto run = std::async(std::launch::async, [&] { return machine::run_host_program(m_, command); });
        ASSERT_TRUE(TmuxSession::eventually([&] { return std::filesystem::exists(begun); }));
        type("a" + c.interrupt);
        ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const machine::HostResult result = run.get();
        EXPECT_TRUE(result.started);
        EXPECT_TRUE(result.ended_by_user);
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_EQ(front_end_->phase(), Phase::page) << "the page stayed";
        EXPECT_EQ(read_key(), 0x1E61);
        idle();
        EXPECT_EQ(m_.keyboard().pending(), 0u) << "the interrupt key is not the program's";
    }
}

// A host program that has the terminal gets the interrupt key's signal from
// the terminal itself, so SIGINT is passed over meanwhile; SIGTERM ends the
// program and the run at once.
TEST_F(TerminalFrontEndTest, TerminationEndsAHostProgramThatHasTheTerminal) {
    frontends_test::TempDir dir;
    const auto begun = dir.path() / "begun";
    machine::HostCommand command;
    command.argv = {"/bin/sh", "-c", ": > " + frontends_test::shell_quote(begun.string()) + "; exec sleep 600"};
    auto run = std::async(std::launch::async, [&] { return machine::run_host_program(m_, command); });
    ASSERT_TRUE(TmuxSession::eventually([&] { return std::filesystem::exists(begun); }));
    raise(SIGINT);
    raise(SIGTERM);
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    try {
        run.get();
        ADD_FAILURE() << "no throw";
    } catch (const RunInterrupted& e) {
        EXPECT_EQ(e.signal, SIGTERM);
    }
    EXPECT_EQ(front_end_->phase(), Phase::host_output) << "the terminal was taken back";
}

// The real program run on a pseudo-terminal, the test playing the terminal.
class ProgramOnTerminal {
public:
    ProgramOnTerminal() {
        struct winsize ws {};
        ws.ws_col = 80;
        ws.ws_row = 25;
        opened_ = openpty(&master_, &slave_, nullptr, nullptr, &ws) == 0;
        if (!opened_) return;
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        device_ = std::make_unique<TerminalDevice>(slave_, false);
        front_end_ = std::make_unique<TerminalFrontEnd>(*device_, TerminalCharset("UTF-8"));
    }
    ~ProgramOnTerminal() {
        if (program_.joinable()) {
            if (!eventually([&] { return done.load(); })) raise(SIGTERM);
            program_.join();
        }
        front_end_.reset();
        device_.reset();
        if (opened_) {
            close(slave_);
            close(master_);
        }
    }
    ProgramOnTerminal(const ProgramOnTerminal&) = delete;
    ProgramOnTerminal& operator=(const ProgramOnTerminal&) = delete;

    bool opened() const { return opened_; }

    void start(const std::string& working_directory, const std::string& archive) {
        program_ = std::thread([this, working_directory, archive] {
            machine::MachineConfig config;
            config.dos.host_working_directory = working_directory;
            machine::Machine m(config);
            machine::MachineScope scope(m);
            m.set_front_end(front_end_.get());
            std::string name = "ZARVOJ", word = archive;
            char* argv[] = {name.data(), word.data(), nullptr};
            try {
                core::zarvoj_main(2, argv);
            } catch (const machine::ProgramExit& e) {
                code = e.code;
            } catch (const RunInterrupted&) {
                code = -2;
            }
            m.set_front_end(nullptr);
            done = true;
        });
    }

    // Waits for the program and puts the terminal back.
    void finish() {
        if (!eventually([&] { return done.load(); })) raise(SIGTERM);
        program_.join();
        front_end_->finish();
        pump();
    }

    void pump() {
        char buf[8192];
        for (;;) {
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            vt.feed(std::string_view(buf, static_cast<std::size_t>(n)));
        }
    }
    bool eventually(const std::function<bool()>& condition) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            pump();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void type(std::string_view bytes) { EXPECT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    bool row_has(int row, const char* text) const { return vt.row_text(row).find(text) != std::string::npos; }
    std::string screen() const {
        std::string text;
        for (int r = 1; r <= 25; ++r) text += vt.row_text(r) + "\n";
        return text;
    }

    VtModel vt{80, 25, false};
    std::atomic<bool> done{false};
    std::atomic<int> code{-1};

private:
    bool opened_ = false;
    int master_ = -1, slave_ = -1;
    std::unique_ptr<TerminalDevice> device_;
    std::unique_ptr<TerminalFrontEnd> front_end_;
    std::thread program_;
};

// The real program on a terminal that speaks the keyboard protocol: a Shift
// key held alone shows the current member's directory, and letting it go
// puts the row back.
TEST(TerminalProgramRun, ShiftHeldAloneShowsTheMembersDirectory) {
    ProgramOnTerminal run;
    ASSERT_TRUE(run.opened());
    VtModel& vt = run.vt;
    auto row_has = [&](int row, const char* text) { return run.row_has(row, text); };
    run.start(ZARVO_SOURCE_DIR "/samples", "DEMO.LZH");

    EXPECT_TRUE(run.eventually([&] { return vt.alternate && row_has(2, "ZARVO V2.13"); })) << vt.row_text(2);
    // The answers of a terminal with the protocol and narrow ambiguous characters.
    run.type("\x1b[2;2R\x1b[?31u\x1b[?62;22c");
    EXPECT_TRUE(run.eventually([&] { return vt.protocol_depth == 1; }));
    // Down to MAIN.C, which the archive keeps in a directory: the bar stands there.
    EXPECT_TRUE(row_has(18, "MAIN    .C"));
    // One Down at a time: a burst would be type-ahead, and thrown away.
    for (int row = 5; row <= 18; ++row) {
        run.type("\x1b[B");
        ASSERT_TRUE(run.eventually([&] { return vt.at(4, row).reverse; })) << vt.row_text(row);
    }
    EXPECT_TRUE(run.eventually([&] { return vt.at(4, 18).reverse; })) << vt.row_text(18);
    const std::string title_row = vt.row_text(2);
    run.type("\x1b[57441;2u");
    EXPECT_TRUE(run.eventually([&] { return row_has(2, "SRC"); })) << vt.row_text(2);
    run.type("\x1b[57441;1:3u");
    EXPECT_TRUE(run.eventually([&] { return vt.row_text(2) == title_row; })) << vt.row_text(2);
    run.type("\x1b[113u");
    run.finish();
    EXPECT_EQ(run.code.load(), 0);
    EXPECT_EQ(vt.protocol_depth, 0);
    EXPECT_FALSE(vt.alternate);
}

// A Delete whose zip never ends: Ctrl+C ends the tool, the Delete is
// reported as failed, the archive is as it was, and the program goes on.
TEST(TerminalProgramRun, InterruptKeyEndsAHungToolAndTheArchiveStays) {
    frontends_test::TempDir dir;
    const std::filesystem::path work = dir.path() / "work";
    std::filesystem::create_directories(work);
    frontends_test::write_text(work / "A.TXT", "first member\n");
    frontends_test::write_text(work / "B.TXT", "second member\n");
    ASSERT_EQ(std::system(("cd " + frontends_test::shell_quote(work.string()) + " && zip -q T.ZIP A.TXT B.TXT && rm A.TXT B.TXT").c_str()), 0);
    const std::string before = frontends_test::read_text(work / "T.ZIP");
    const frontends_test::HangingTool zip(dir.path() / "bin", "zip");
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", ((dir.path() / "bin").string() + ":" + path).c_str(), 1);

    ProgramOnTerminal run;
    ASSERT_TRUE(run.opened());
    run.start(work.string(), "T.ZIP");
    EXPECT_TRUE(run.eventually([&] { return run.vt.alternate && run.row_has(2, "ZARVO V2.13"); })) << run.screen();
    run.type("dy");
    EXPECT_TRUE(run.eventually([&] { return zip.started(); })) << run.screen();
    run.type("\x03");
    EXPECT_TRUE(run.eventually([&] { return zip.all_gone(); })) << run.screen();
    run.type("q");
    run.finish();
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(run.code.load(), 0);
    EXPECT_EQ(frontends_test::read_text(work / "T.ZIP"), before);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(work)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"T.ZIP"});
}

}  // namespace
