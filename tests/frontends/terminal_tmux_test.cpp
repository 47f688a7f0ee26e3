// The launcher as built, at a terminal: tmux plays the terminal. What the
// terminal shows is compared with the decoded text of the same screen,
// which a scripted run of the same program with the same keys writes.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontends/frontend_test_support.hpp"
#include "frontends/tmux_session.hpp"
#include "support/missing_package.hpp"

namespace {

using frontends_test::read_text;
using frontends_test::shell_quote;
using frontends_test::TempDir;
using frontends_test::TmuxSession;
using frontends_test::write_text;
using Lines = std::vector<std::string>;

const std::string binary = ZARVOJ_BINARY;
const std::string sample = ZARVO_SOURCE_DIR "/samples/DEMO.LZH";

Lines split_lines(const std::string& text) {
    Lines out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out.push_back(std::move(line));
        from = end + 1;
    }
    return out;
}

std::string joined(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// The shell's prompt, "$ " or "# " for the superuser, ending the last line written.
bool prompt_shown(TmuxSession& session) {
    const Lines shown = session.lines();
    const auto last = std::find_if(shown.rbegin(), shown.rend(), [](const std::string& l) { return !l.empty(); });
    return last != shown.rend() && (last->back() == '$' || last->back() == '#');
}

// The line holding a run's exit status as the echo after it writes it,
// "rc=" and digits (the typed command itself holds "rc=$?"); npos while
// there is none.
std::size_t exit_status_line(const Lines& shown) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::string& l = shown[i];
        if (l.size() > 3 && l.rfind("rc=", 0) == 0 && l.find_first_not_of("0123456789", 3) == std::string::npos) return i;
    }
    return std::string::npos;
}

bool exit_status_shown(TmuxSession& session) { return exit_status_line(session.lines()) != std::string::npos; }

class TerminalRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) ZARVO_SKIP_FOR_MISSING_PACKAGE("tmux is not installed");
        std::filesystem::create_directories(tmp());
    }

    std::filesystem::path tmp() const { return dir_.path() / "tmp"; }
    std::vector<std::string> environment() const { return {"LANG=C.UTF-8", "TMPDIR=" + tmp().string()}; }
    std::string in_dir(const std::string& command) const { return "cd " + shell_quote(dir_.path().string()) + " && " + command; }
    std::string zarvoj(const std::string& args) const { return shell_quote(binary) + " " + args; }

    // The screen a scripted run leaves when its keys are used up.
    Lines decoded(const std::string& args, const std::string& script) {
        write_text(dir_.path() / "script.keys", script);
        const auto dumps = dir_.path() / "dumps";
        std::filesystem::remove_all(dumps);
        const std::string command =
            in_dir("TMPDIR=" + shell_quote(tmp().string()) + " " +
                   zarvoj("--display=none --keys script.keys --dump dumps " + args) + " >/dev/null 2>&1");
        [[maybe_unused]] const int rc = std::system(command.c_str());
        Lines lines = split_lines(read_text(dumps / "001.txt"));
        return lines;
    }

    bool temporary_drives_gone() const { return std::filesystem::is_empty(tmp()); }

    TempDir dir_;
};

TEST_F(TerminalRun, JapaneseUsageStaysReadableAfterTheRun) {
    const Lines page = decoded("", "");
    Lines expected;
    for (const std::string& l : page)
        if (!l.empty()) expected.push_back(l);
    ASSERT_FALSE(expected.empty());
    ASSERT_NE(expected.front().find("起動方法"), std::string::npos) << joined(page);

    TmuxSession session(dir_.path(), 80, 25, in_dir(zarvoj("") + "; echo rc=$?; exec sleep 600"), environment());
    ASSERT_TRUE(session.started()) << session.error();
    ASSERT_TRUE(TmuxSession::eventually([&] { return exit_status_shown(session); })) << session.text();
    const Lines shown = session.lines();
    ASSERT_EQ(exit_status_line(shown), expected.size()) << session.text();
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(shown[i], expected[i]) << "line " << i + 1;
    EXPECT_EQ(shown[expected.size()], "rc=1");
    EXPECT_EQ(session.format("#{alternate_on}"), "0");
}

struct KeysCase {
    const char* what;
    std::string tmux_keys;  // as send-keys names them
    std::string script;     // the same keys in a key script
};

// Each case starts the program on the sample, presses keys, and compares the
// terminal with the decoded screen. Names in Japanese and half-width
// katakana are on the list; Ctrl+S, Ctrl+C and Ctrl+Z must arrive as keys.
TEST_F(TerminalRun, ScreensAsDecoded) {
    const KeysCase cases[] = {
        {"the list", "", ""},
        {"the help window", "F1", "F1"},
        {"help by H", "h", "h"},
        {"the quit question after a lone Esc", "Escape", "Esc"},
        {"a tag after two moves down", "Down Down Tab", "Down Down Tab"},
        {"Ctrl+X moves down", "C-x Tab", "Ctrl+X Tab"},
        {"Ctrl+S moves left", "Right C-s Tab", "Right Ctrl+S Tab"},
        {"Ctrl+C is a key", "C-c Tab", "Ctrl+C Tab"},
        {"Ctrl+Z inverts the tags", "Tab C-z", "Tab Ctrl+Z"},
        {"Ctrl+Home inverts the tags", "Tab C-Home", "Tab Ctrl+Home"},
    };
    for (const KeysCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Lines expected = decoded(shell_quote(sample), c.script);
        ASSERT_EQ(expected.size(), 25u);
        TmuxSession session(dir_.path(), 80, 25, in_dir(zarvoj(shell_quote(sample)) + "; exec sleep 600"), environment());
        ASSERT_TRUE(session.started()) << session.error();
        ASSERT_TRUE(TmuxSession::eventually([&] { return session.lines().size() >= 3 && session.lines()[1].find("ZARVO") != std::string::npos; }))
            << session.text();
        if (!c.tmux_keys.empty()) session.keys(c.tmux_keys);
        const bool same = TmuxSession::eventually([&] { return session.lines() == expected; }, std::chrono::seconds(10));
        EXPECT_TRUE(same) << "terminal:\n" << session.text() << "decoded:\n" << joined(expected);
    }
}

TEST_F(TerminalRun, CursorBarIsReverseVideo) {
    TmuxSession session(dir_.path(), 80, 25, in_dir(zarvoj(shell_quote(sample)) + "; exec sleep 600"), environment());
    ASSERT_TRUE(session.started()) << session.error();
    ASSERT_TRUE(TmuxSession::eventually([&] { return session.format("#{alternate_on}") == "1"; }));
    session.keys("Down Down");
    // The bar stands on the third member, in the sample's first column.
    auto reversed_rows = [&] {
        const Lines styled = split_lines(session.styled_text());
        std::vector<int> rows;
        for (std::size_t r = 3; r < styled.size() && r < 22; ++r)
            if (styled[r].find("\x1b[7m") != std::string::npos) rows.push_back(static_cast<int>(r) + 1);
        return rows;
    };
    EXPECT_TRUE(TmuxSession::eventually([&] { return reversed_rows() == std::vector<int>{6}; }))
        << split_lines(session.styled_text()).size();
}

TEST_F(TerminalRun, QuitLeavesTheShellUsable) {
    TmuxSession session(dir_.path(), 80, 25, "sh", environment());
    ASSERT_TRUE(session.started()) << session.error();
    ASSERT_TRUE(TmuxSession::eventually([&] { return prompt_shown(session); })) << session.text();
    session.type(in_dir("stty -g > before; " + zarvoj(shell_quote(sample)) + "; echo rc=$?; stty -g > after"));
    session.keys("Enter");
    ASSERT_TRUE(TmuxSession::eventually([&] { return session.format("#{alternate_on}") == "1"; }));
    session.keys("q");
    ASSERT_TRUE(TmuxSession::eventually([&] { return session.text().find("rc=0") != std::string::npos; })) << session.text();
    EXPECT_EQ(session.format("#{alternate_on} #{cursor_flag} #{wrap_flag}"), "0 1 1");
    EXPECT_EQ(read_text(dir_.path() / "before"), read_text(dir_.path() / "after")) << "terminal modes";
    // Typing reaches the shell, echoed, in plain attributes.
    session.type("echo typed-$((20+3))");
    session.keys("Enter");
    EXPECT_TRUE(TmuxSession::eventually([&] { return session.text().find("\ntyped-23") != std::string::npos; }))
        << session.text();
    const std::string styled = session.styled_text();
    const std::string after_run = styled.substr(styled.find("rc=0"));
    EXPECT_EQ(after_run.find("\x1b[7m"), std::string::npos) << "reverse left on";
    EXPECT_EQ(after_run.find("\x1b[4m"), std::string::npos) << "underline left on";
    EXPECT_TRUE(temporary_drives_gone());
}

// The program's own ways out: the text it leaves on its screen is what the
// terminal shows after the run, below the command, and the modes are back.
TEST_F(TerminalRun, ProgramsOwnEndingsLeaveTheTerminalReadable) {
    struct Ending {
        const char* what;
        std::string args, tmux_keys, script;
        int code;
    };
    const Ending endings[] = {
        {"an archive that is not there", "NOSUCH.LZH", "Space", "Space", 1},
        {"out of memory for the help window", "--far-heap=2000 " + shell_quote(sample), "F1", "F1", 0},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        Lines expected;
        for (const std::string& l : decoded(e.args, e.script))
            if (!l.empty()) expected.push_back(l);
        TmuxSession session(dir_.path(), 80, 25, "sh", environment());
        ASSERT_TRUE(session.started()) << session.error();
        ASSERT_TRUE(TmuxSession::eventually([&] { return prompt_shown(session); })) << session.text();
        session.type(in_dir("clear; stty -g > before; " + zarvoj(e.args) + "; echo rc=$?; stty -g > after"));
        session.keys("Enter");
        ASSERT_TRUE(TmuxSession::eventually([&] { return session.format("#{alternate_on}") == "1"; }));
        session.keys(e.tmux_keys);
        ASSERT_TRUE(TmuxSession::eventually([&] { return exit_status_shown(session); })) << session.text();
        const Lines shown = session.lines();
        const std::size_t rc_line = exit_status_line(shown);
        ASSERT_NE(rc_line, std::string::npos) << session.text();
        EXPECT_EQ(shown[rc_line], "rc=" + std::to_string(e.code));
        ASSERT_GE(rc_line, expected.size());
        const Lines left(shown.begin() + static_cast<std::ptrdiff_t>(rc_line - expected.size()), shown.begin() + static_cast<std::ptrdiff_t>(rc_line));
        EXPECT_EQ(left, expected) << session.text();
        EXPECT_EQ(session.format("#{alternate_on} #{cursor_flag} #{wrap_flag}"), "0 1 1");
        EXPECT_EQ(read_text(dir_.path() / "before"), read_text(dir_.path() / "after")) << "terminal modes";
    }
}

TEST_F(TerminalRun, SignalsEndTheRunAsAQuit) {
    for (const int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        std::filesystem::remove(dir_.path() / "pid");
        TmuxSession session(dir_.path(), 80, 25, "sh", environment());
        ASSERT_TRUE(session.started()) << session.error();
        ASSERT_TRUE(TmuxSession::eventually([&] { return prompt_shown(session); })) << session.text();
        session.type(in_dir("stty -g > before; sh -c 'echo $$ > pid; exec " + zarvoj(shell_quote(sample)) +
                            "'; echo rc=$?; stty -g > after"));
        session.keys("Enter");
        ASSERT_TRUE(TmuxSession::eventually([&] { return session.format("#{alternate_on}") == "1"; }));
        // A member viewed puts the private drives on the host; a start alone makes none.
        session.keys("v");
        TmuxSession::eventually([&] { return !temporary_drives_gone(); });
        EXPECT_FALSE(temporary_drives_gone());
        const int pid = std::atoi(read_text(dir_.path() / "pid").c_str());
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, sig), 0);
        ASSERT_TRUE(TmuxSession::eventually([&] { return exit_status_shown(session); })) << session.text();
        const Lines shown = session.lines();
        EXPECT_EQ(shown[exit_status_line(shown)], "rc=" + std::to_string(128 + sig)) << session.text();
        EXPECT_EQ(session.format("#{alternate_on} #{cursor_flag} #{wrap_flag}"), "0 1 1");
        EXPECT_EQ(read_text(dir_.path() / "before"), read_text(dir_.path() / "after")) << "terminal modes";
        EXPECT_TRUE(temporary_drives_gone());
    }
}

TEST_F(TerminalRun, ResizeShowsANoticeAndThePictureReturns) {
    const Lines expected = decoded(shell_quote(sample), "");
    TmuxSession session(dir_.path(), 80, 25, in_dir(zarvoj(shell_quote(sample)) + "; exec sleep 600"), environment());
    ASSERT_TRUE(session.started()) << session.error();
    ASSERT_TRUE(TmuxSession::eventually([&] { return session.lines() == expected; })) << session.text();

    session.resize(70, 20);
    ASSERT_TRUE(TmuxSession::eventually([&] {
        const Lines l = session.lines();
        return !l.empty() && l[0].find("80x25") != std::string::npos && l[0].find("70x20") != std::string::npos;
    })) << session.text();
    EXPECT_EQ(joined(session.lines()).find("ZARVO V2.13"), std::string::npos) << "no broken picture";

    session.resize(80, 25);
    EXPECT_TRUE(TmuxSession::eventually([&] { return session.lines() == expected; })) << session.text();

    // Larger than the page: the page at the top left, nothing else.
    session.resize(100, 30);
    EXPECT_TRUE(TmuxSession::eventually([&] {
        Lines l = session.lines();
        l.resize(std::max<std::size_t>(l.size(), 30));
        for (std::size_t i = 25; i < 30; ++i)
            if (!l[i].empty()) return false;
        l.resize(25);
        return l == expected;
    })) << session.text();
}

TEST_F(TerminalRun, HostProgramGetsTheTerminalWhole) {
    // A typed command for Execute that is found only on the host: it reports
    // the terminal's line editing and reads a line as a shell would.
    // It runs where the program runs it, so it writes by full paths.
    const std::string here = shell_quote(dir_.path().string());
    write_text(dir_.path() / "host.sh", "stty -a | grep -o -- '-\\?icanon' | head -1 > " + here + "/modes\necho HOST-PROGRAM\nread line\necho \"GOT $line\" > " + here + "/got\n");
    TmuxSession session(dir_.path(), 80, 25, in_dir(zarvoj(shell_quote(sample)) + "; exec sleep 600"), environment());
    ASSERT_TRUE(session.started()) << session.error();
    ASSERT_TRUE(TmuxSession::eventually([&] { return session.format("#{alternate_on}") == "1"; }));
    session.keys("r");
    // The field for the command line shows the terminal's cursor.
    ASSERT_TRUE(TmuxSession::eventually([&] { return session.format("#{cursor_flag}") == "1"; })) << session.text();
    session.keys("Home");
    session.type("sh " + (dir_.path() / "host.sh").string());
    session.keys("Enter");
    ASSERT_TRUE(TmuxSession::eventually([&] { return session.text().find("HOST-PROGRAM") != std::string::npos; })) << session.text();
    EXPECT_EQ(session.format("#{alternate_on} #{cursor_flag}"), "0 1");
    session.type("hello there");
    session.keys("Enter");
    ASSERT_TRUE(TmuxSession::eventually([&] { return std::filesystem::exists(dir_.path() / "got"); }));
    EXPECT_EQ(read_text(dir_.path() / "got"), "GOT hello there\n");
    EXPECT_EQ(read_text(dir_.path() / "modes"), "icanon\n") << "the host program runs with line editing on";
    EXPECT_NE(session.text().find("hello there"), std::string::npos) << "typed text echoed";
    // The program's own message goes to the terminal as it is; a key brings the page back.
    session.keys("Space");
    EXPECT_TRUE(TmuxSession::eventually([&] {
        return session.format("#{alternate_on}") == "1" && session.text().find("ZARVO V2.13") != std::string::npos;
    })) << session.text();
}

// Which of the list's rows show the cursor bar.
std::vector<int> reversed_rows(TmuxSession& session) {
    const Lines styled = split_lines(session.styled_text());
    std::vector<int> rows;
    for (std::size_t r = 3; r < styled.size() && r < 22; ++r)
        if (styled[r].find("\x1b[7m") != std::string::npos) rows.push_back(static_cast<int>(r) + 1);
    return rows;
}

// Keys typed at the terminal while the program works: Esc reaches a long
// directory scan, and a burst of keys is type-ahead, which the program
// throws away when more than five wait.
TEST_F(TerminalRun, KeysReachABusyProgramAndABurstIsTypeAhead) {
    // 300,000 files in 200 directories on C:, the drive the tree is made of.
    const auto tree = dir_.path() / "tree";
    for (int d = 0; d < 200; ++d) {
        char name[16];
        std::snprintf(name, sizeof name, "D%03d", d);
        std::filesystem::create_directories(tree / name);
        for (int f = 0; f < 1500; ++f) {
            char file[16];
            std::snprintf(file, sizeof file, "F%04d.TXT", f);
            std::ofstream(tree / name / file);
        }
    }
    std::filesystem::copy_file(sample, tree / "DEMO.LZH");
    TmuxSession session(dir_.path(), 80, 25,
                        "cd " + shell_quote(tree.string()) + " && " + zarvoj("--drive C=. DEMO.LZH") + "; exec sleep 600",
                        environment());
    ASSERT_TRUE(session.started()) << session.error();
    ASSERT_TRUE(TmuxSession::eventually([&] { return reversed_rows(session) == std::vector<int>{4}; })) << session.text();

    session.keys("Down Down Down Down Down Down Down Down Down Down");
    // After the burst was thrown away, the next key is read as usual.
    session.keys("Down");
    EXPECT_TRUE(TmuxSession::eventually([&] { return reversed_rows(session) == std::vector<int>{5}; }))
        << split_lines(session.styled_text()).size();

    // Extract, Enter on the empty field: the tree is scanned.
    session.keys("u");
    ASSERT_TRUE(TmuxSession::eventually([&] { return session.text().find("(Enter") != std::string::npos; })) << session.text();
    session.keys("Enter");
    ASSERT_TRUE(TmuxSession::eventually([&] { return session.text().find("ディレクトリ検索中") != std::string::npos; }))
        << session.text();
    session.keys("Escape");
    // The message comes only from a scan that was stopped.
    EXPECT_TRUE(TmuxSession::eventually([&] {
        return session.text().find("ﾃﾞｨﾚｸﾄﾘ･ﾂﾘｰの検索が中断されました.") != std::string::npos;
    })) << session.text();
}

// What the user types and the program's aliases read back as typed, though
// the font's "|" and "~" look like the program's line pieces.
TEST_F(TerminalRun, TypedLinesAndTildesReadAsThemselves) {
    TmuxSession session(dir_.path(), 80, 25, in_dir(zarvoj(shell_quote(sample)) + "; exec sleep 600"), environment());
    ASSERT_TRUE(session.started()) << session.error();
    ASSERT_TRUE(TmuxSession::eventually([&] { return session.format("#{alternate_on}") == "1"; }));
    session.keys("u");
    ASSERT_TRUE(TmuxSession::eventually([&] { return session.text().find("(Enter") != std::string::npos; })) << session.text();
    session.type("|~\\KI~T4S49.LOG");
    EXPECT_TRUE(TmuxSession::eventually([&] {
        const Lines l = session.lines();
        return l.size() > 18 && l[18].find("|~\\KI~T4S49.LOG") != std::string::npos;
    })) << session.text();
}

// tmux cannot report Shift held alone: the start-up says so, and the sticky
// Shift key holds Shift until the next key, showing the member's directory.
TEST_F(TerminalRun, StickyShiftShowsTheMembersDirectory) {
    TmuxSession session(dir_.path(), 80, 25, in_dir(zarvoj(shell_quote(sample)) + "; exec sleep 600"), environment());
    ASSERT_TRUE(session.started()) << session.error();
    ASSERT_TRUE(TmuxSession::eventually([&] { return reversed_rows(session) == std::vector<int>{4}; })) << session.text();
    // Down to MAIN.C, which the archive keeps in a directory.
    for (int row = 5; row <= 18; ++row) {
        session.keys("Down");
        ASSERT_TRUE(TmuxSession::eventually([&] { return reversed_rows(session) == std::vector<int>{row}; })) << row;
    }
    const std::string title = session.lines()[1];
    EXPECT_EQ(title.find("SRC"), std::string::npos) << title;
    session.keys("'C-\\'");
    EXPECT_TRUE(TmuxSession::eventually([&] { return session.lines()[1].find("SRC") != std::string::npos; })) << session.text();
    session.keys("'C-\\'");
    EXPECT_TRUE(TmuxSession::eventually([&] { return session.lines()[1] == title; })) << session.text();
    session.keys("q");
    EXPECT_TRUE(TmuxSession::eventually([&] { return session.format("#{alternate_on}") == "0"; }));
    EXPECT_NE(session.text().find("Ctrl+\\ holds Shift"), std::string::npos) << "the notice: " << session.text();
}

// A stand-in whose host tool works slowly: the screen the program cleared
// for it is on the terminal while the tool runs.
// A host tool that waits, once it has begun, until the test lets it go on:
// a script of that name first on the PATH the launcher is started with.
class SlowTool {
public:
    SlowTool(const std::filesystem::path& dir, const std::string& name)
        : bin_(dir / "bin"), waiting_(dir / "waiting"), release_(dir / "release") {
        std::filesystem::create_directories(bin_);
        write_text(bin_ / name, "#!/bin/sh\necho SLOW-TOOL >&2\n: > " + shell_quote(waiting_.string()) +
                                    "\nwhile [ ! -e " + shell_quote(release_.string()) +
                                    " ]; do sleep 0.1; done\nexec /usr/bin/" + name + " \"$@\"\n");
        std::filesystem::permissions(bin_ / name, std::filesystem::perms::owner_all);
    }
    // On the command itself: tmux gives a new session the PATH of the
    // client, whatever its environment says.
    std::string path_for(const std::string& command) const {
        return "PATH=" + shell_quote(bin_.string() + ":/usr/bin:/bin") + " " + command;
    }
    bool waiting() const { return std::filesystem::exists(waiting_); }
    bool released() const { return std::filesystem::exists(release_); }
    void release() const { write_text(release_, ""); }

private:
    std::filesystem::path bin_, waiting_, release_;
};

TEST_F(TerminalRun, TheScreenFollowsASlowTool) {
    if (!std::filesystem::exists("/usr/bin/zip")) GTEST_SKIP() << "no zip";
    const SlowTool zip(dir_.path(), "zip");
    {
        const auto made = dir_.path() / "made";
        std::filesystem::create_directories(made);
        write_text(made / "A.TXT", "a\n");
        write_text(made / "B.TXT", "b\n");
        ASSERT_EQ(std::system(("cd " + shell_quote(made.string()) + " && /usr/bin/zip -q ../T.ZIP A.TXT B.TXT").c_str()), 0);
    }
    TmuxSession session(dir_.path(), 80, 25, in_dir(zip.path_for(zarvoj("T.ZIP")) + "; exec sleep 600"), environment());
    ASSERT_TRUE(session.started()) << session.error();
    ASSERT_TRUE(TmuxSession::eventually([&] { return session.text().find("A       .TXT") != std::string::npos; }))
        << session.text();
    // Delete the member under the bar: the stand-in has zip rewrite the archive.
    session.keys("F8");
    ASSERT_TRUE(TmuxSession::eventually([&] { return session.text().find("Y:はい") != std::string::npos; })) << session.text();
    session.keys("y");
    // While the tool waits: the list is gone, the screen cleared for the
    // tool, and the stand-in has named the member it is deleting, though
    // not yet said that it is done.
    EXPECT_TRUE(TmuxSession::eventually([&] {
        const std::string t = session.text();
        return t.find("T.ZIP") == std::string::npos && t.find("A       .TXT") == std::string::npos &&
               t.find("削除: A.TXT") != std::string::npos;
    })) << session.text();
    EXPECT_EQ(session.text().find("削除しました"), std::string::npos) << session.text();
    EXPECT_TRUE(zip.waiting()) << "the slow zip is the one that runs";
    EXPECT_FALSE(zip.released());
    zip.release();
    // The tool did its work, and the list is back without the member.
    EXPECT_TRUE(TmuxSession::eventually([&] {
        const std::string t = session.text();
        return t.find("B       .TXT") != std::string::npos && t.find("A       .TXT") == std::string::npos;
    })) << session.text();
}

// An extraction by arc: the stand-in's first line names the archive while
// arc works, and the members it wrote follow once arc is done.
TEST_F(TerminalRun, TheScreenFollowsASlowExtraction) {
    if (!std::filesystem::exists("/usr/bin/arc")) GTEST_SKIP() << "no arc";
    const SlowTool arc(dir_.path(), "arc");
    {
        const auto made = dir_.path() / "made";
        std::filesystem::create_directories(made);
        write_text(made / "A.TXT", "a\n");
        ASSERT_EQ(std::system(("cd " + shell_quote(made.string()) + " && /usr/bin/arc a ../T.ARC A.TXT >/dev/null").c_str()), 0);
    }
    TmuxSession session(dir_.path(), 80, 25, in_dir(arc.path_for(zarvoj("T.ARC")) + "; exec sleep 600"), environment());
    ASSERT_TRUE(session.started()) << session.error();
    ASSERT_TRUE(TmuxSession::eventually([&] { return session.text().find("A       .TXT") != std::string::npos; }))
        << session.text();
    session.keys("u");
    ASSERT_TRUE(TmuxSession::eventually([&] { return session.text().find("(Enter") != std::string::npos; })) << session.text();
    session.type("OUT\\");
    session.keys("Enter");
    const auto opening_shown = [&] {
        for (const std::string& l : session.lines())
            if (l.rfind("書庫を解凍します: ", 0) == 0 && l.find("T.ARC") != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(TmuxSession::eventually([&] {
        return opening_shown() && session.text().find("ZARVO V2.13") == std::string::npos;
    })) << session.text();
    EXPECT_EQ(session.text().find("解凍: A.TXT"), std::string::npos) << session.text();
    EXPECT_TRUE(arc.waiting()) << "the slow arc is the one that runs";
    EXPECT_FALSE(arc.released());
    arc.release();
    EXPECT_TRUE(TmuxSession::eventually([&] {
        const std::string t = session.text();
        return opening_shown() && t.find("解凍: A.TXT") != std::string::npos && t.find("どれかキーを押して下さい") != std::string::npos;
    })) << session.text();
    EXPECT_EQ(read_text(dir_.path() / "out" / "A.TXT"), "a\n") << "the target a DOS name, the member as stored";
}

}  // namespace
