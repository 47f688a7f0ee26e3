/*
 * Tests the launcher in two ways: in-process through frontends::launch, with a small recording
 * program in place of the real one, and as the built binary started by a shell. In the first way a
 * key script feeds the program, which stores its arguments, keys and machine settings in the
 * fixture, to be compared along with the exit code, the two text sinks and the dump files. In the
 * second way output passes through files in a temporary folder. A new launch or run replaces the
 * text of the one before, so output must be checked before the next call.
 */
#include "frontends/launcher.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontends/frontend_test_support.hpp"
#include "machine/pc/clock.hpp"
#include "machine/pc/machine.hpp"
#include "support/string_source.hpp"

namespace {

using frontends_test::read_text;
using frontends_test::TempDir;
using frontends_test::write_text;
using machine::Regs;
using Args = std::vector<std::string>;

// Reads keys with blocking calls and marks each in video memory; Esc ends
// with exit code 1, F1 fails as a broken machine would.
struct Program {
    // Calls append to argv and keys, so a test that launches twice and looks at them again must
    // first assign a new Program.
    Args argv;
    std::vector<int> keys;
    bool ran = false;
    machine::MachineConfig config;

    // There is no return: the loop ends by m.exit, by the throw for F1, or by an exception out of
    // int86 once the script has no key left.
    int operator()(int argc, char** args) {
        ran = true;
        for (int i = 0; i < argc; ++i) argv.emplace_back(args[i]);
        machine::Machine& m = machine::pc();
        // A copy, so that tests can still read the settings after launch has returned.
        config = m.config();
        for (;;) {
            Regs read = Regs::with_ax(0x0000);
            m.int86(0x16, read);
            keys.push_back(read.ax);
            // The index is taken after push_back, so key number n marks byte n and byte 0 stays as
            // it was.
            m.video_memory()[keys.size()] = 0xFF;
            // AH holds the scan code and AL the character: Esc arrives as 0x011B, so AH is 0x01.
            if (read.ah() == 0x01) m.exit(1);
            if (read.ah() == 0x3B) throw std::runtime_error("the machine broke");
        }
    }
};

class Launcher : public ::testing::Test {
protected:
    // input: standard input's text; nothing for one that cannot be read.
    int launch(const Args& args, bool stdout_is_terminal = false, std::optional<std::string> input = "") {
        testing_support::StringSource in(std::move(input));
        // The sinks start empty for every launch, but program_ is left alone and keeps what an
        // earlier launch recorded.
        out_ = {};
        err_ = {};
        // std::ref hands over program_ itself; a copy would do the recording where no test could
        // see it.
        return frontends::launch(args, std::ref(program_), frontends::LaunchIo{in, out_, err_, stdout_is_terminal});
    }
    std::string keys_file(const std::string& script, const std::string& name = "keys.txt") {
        const auto file = dir_.path() / name;
        write_text(file, script);
        return file.string();
    }
    std::string dumps() const { return (dir_.path() / "dumps").string(); }
    bool dumped(const std::string& name) const { return std::filesystem::exists(dir_.path() / "dumps" / name); }

    TempDir dir_;
    Program program_;
    frontends::StringSink out_, err_;
};

// The snap word writes dump 001 and the end of the run writes 002; a missing 003 shows that Esc
// leads to just one final dump. The key a is 0x1E61, scan code 0x1E with character 0x61.
TEST_F(Launcher, ScriptedRunEndsWithTheProgramsCodeAndAFinalDump) {
    EXPECT_EQ(launch({"--display=none", "--keys", keys_file("a snap Esc"), "--dump", dumps(), "A.LZH"}), 1);
    EXPECT_EQ(program_.argv, (Args{"ZARVOJ", "A.LZH"}));
    EXPECT_EQ(program_.keys, (std::vector<int>{0x1E61, 0x011B}));
    EXPECT_TRUE(dumped("001.txt"));
    EXPECT_TRUE(dumped("001.png"));
    EXPECT_TRUE(dumped("002.txt"));
    EXPECT_TRUE(dumped("002.png"));
    EXPECT_FALSE(dumped("003.txt"));
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "");
}

// The one key is read, then the second blocking read finds the script empty and the launch gives
// 3. With no snap in the script the final dump is number 001. This test also covers the
// --option=value spelling.
TEST_F(Launcher, ScriptUsedUpGivesThreeAndStillDumps) {
    EXPECT_EQ(launch({"--display=none", "--keys=" + keys_file("a"), "--dump=" + dumps()}), 3);
    EXPECT_EQ(program_.keys, (std::vector<int>{0x1E61}));
    EXPECT_TRUE(dumped("001.png"));
    EXPECT_FALSE(dumped("002.png"));
}

// The exception thrown for F1 must become code 70 with its text on the error sink, and must not
// keep the final dump from being written.
TEST_F(Launcher, MachineFailureIsReportedAndStillDumps) {
    EXPECT_EQ(launch({"--display=none", "--keys", keys_file("F1"), "--dump", dumps()}), 70);
    EXPECT_NE(err_.str().find("the machine broke"), std::string::npos) << err_.str();
    EXPECT_TRUE(dumped("001.png"));
}

TEST_F(Launcher, KeyScriptFromStandardInput) {
    EXPECT_EQ(launch({"--display=none", "--keys", "-"}, false, "\"ab\" Esc"), 1);
    EXPECT_EQ(program_.keys, (std::vector<int>{0x1E61, 0x3062, 0x011B}));
    // Without this reset, ran would still be true from the first launch and the check below would
    // fail.
    program_ = Program{};
    EXPECT_EQ(launch({"--display=none", "--keys", "-"}, false, std::nullopt), frontends::exit_code::usage);
    EXPECT_FALSE(program_.ran);
    EXPECT_EQ(err_.str(), "zarvoj: cannot read the key script -\n");
}

// Every case must end with the usage code, leave the program unstarted and standard output empty,
// and give one line on the error sink that names the culprit.
TEST_F(Launcher, RefusedBeforeTheMachineStarts) {
    struct Case {
        Args args;
        std::string in_error;
    };
    const std::string bad_script = keys_file("Enter\n Ctrl+Foo");
    // The same bad script appears three times to look for the word, its position and the file name
    // in the message. The terminal case runs with stdout_is_terminal left false. The last case
    // asks for a dump folder beneath a regular file, where no folder can be made.
    const Case cases[] = {
        {{"--bogus", "A.LZH"}, "--bogus"},
        {{"--display=none", "--keys", bad_script}, "Ctrl+Foo"},
        {{"--display=none", "--keys", bad_script}, "line 2, column 2"},
        {{"--display=none", "--keys", bad_script}, "keys.txt"},
        {{"--display=none", "--keys", (dir_.path() / "missing").string()}, "missing"},
        {{"--display=terminal"}, "terminal"},
        {{"--dump", keys_file("", "plain") + "/below-a-file"}, "below-a-file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        program_ = Program{};
        EXPECT_EQ(launch(c.args), frontends::exit_code::usage);
        EXPECT_FALSE(program_.ran);
        const std::string err = err_.str();
        EXPECT_NE(err.find(c.in_error), std::string::npos) << err;
        // The first newline must also be the last character. For an empty text both sides would be
        // npos, so it is the check above that rules out a missing message.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        EXPECT_EQ(out_.str(), "");
    }
}

TEST_F(Launcher, HelpAndVersionRunNoProgram) {
    EXPECT_EQ(launch({"--version", "A.LZH"}), 0);
    EXPECT_EQ(out_.str(), "zarvoj " ZARVO_VERSION "\n");
    EXPECT_EQ(launch({"--help"}), 0);
    // out_ now holds the help text alone, since the second launch emptied the sink; each of these
    // options has to be mentioned in it.
    for (const char* option : {"--help", "--version", "--display=", "--keys", "--dump", "--drive", "--env",
                               "--command-log", "--clock", "--dos-version", "--resident", "--ems-pages",
                               "--far-heap", "--font-dir"})
        EXPECT_NE(out_.str().find(option), std::string::npos) << option;
    EXPECT_FALSE(program_.ran);
}

TEST_F(Launcher, AtATerminalTheScreenIsPrintedAtTheEnd) {
    // No --display is given, so the choice is left to the launcher, which is told here that it
    // writes to a terminal: 25 lines of 80 columns must come out.
    EXPECT_EQ(launch({"--keys", keys_file("Esc")}, true), 1);
    EXPECT_EQ(frontends_test::line_columns(out_.str()), std::vector<int>(25, 80));
    // Not at a terminal the scripted front end is silent.
    EXPECT_EQ(launch({"--keys", keys_file("Esc")}, false), 1);
    EXPECT_EQ(out_.str(), "");
}

TEST_F(Launcher, OptionsReachTheMachine) {
    // The word -- ends the options, so --x reaches the program as an argument instead of being
    // refused as unknown.
    EXPECT_EQ(launch({"--keys", keys_file("Esc"), "--far-heap=1234", "--clock=2024-05-06T07:08:09", "--ems-pages=8",
                      "--drive=E=/srv", "--", "--x"}),
              1);
    EXPECT_EQ(program_.argv, (Args{"ZARVOJ", "--x"}));
    EXPECT_EQ(program_.config.memory.far_heap_bytes, 1234u);
    // Must be an ASSERT: the next line dereferences the optional.
    ASSERT_TRUE(program_.config.clock.fixed_start);
    EXPECT_EQ(program_.config.clock.fixed_start->tm_min, 8);
    EXPECT_EQ(program_.config.residents.ems_free_pages, 8u);
    EXPECT_EQ(program_.config.dos.drives.size(), 1u);
    // No option sets this one; the launcher fills it from the current folder of the process.
    EXPECT_EQ(program_.config.dos.host_working_directory, std::filesystem::current_path().string());
    EXPECT_EQ(program_.config.dos.program_directory, "");
}

// The launcher as built, run as a user runs it.
class LauncherBinary : public ::testing::Test {
protected:
    int run(const std::string& args) {
        const std::string command = std::string("'") + ZARVOJ_BINARY + "' " + args + " >'" +
                                    (dir_.path() / "out").string() + "' 2>'" + (dir_.path() / "err").string() + "'";
        const int status = std::system(command.c_str());
        // The redirections truncate both files on every run, so these texts belong to this command
        // alone.
        out_ = read_text(dir_.path() / "out");
        err_ = read_text(dir_.path() / "err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Quoted for the shell. An empty name gives the temporary folder itself.
    std::string path(const std::string& name) const { return "'" + (dir_.path() / name).string() + "'"; }

    TempDir dir_;
    std::string out_, err_;
};

TEST_F(LauncherBinary, VersionHelpAndRefusals) {
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(out_, "zarvoj " ZARVO_VERSION "\n");
    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(out_.find("--keys"), std::string::npos);
    EXPECT_NE(out_.find("--resident"), std::string::npos);
    // Refusals give 2 as the process's exit code, with the reason on standard error and nothing on
    // standard output.
    EXPECT_EQ(run("--no-such-option A.LZH"), 2);
    EXPECT_EQ(out_, "");
    EXPECT_NE(err_.find("--no-such-option"), std::string::npos) << err_;
    write_text(dir_.path() / "bad.keys", "Esc Whatever");
    EXPECT_EQ(run("--display=none --keys " + path("bad.keys")), 2);
    EXPECT_NE(err_.find("Whatever"), std::string::npos) << err_;
}

// A script on standard input is read through the C library's stream; a
// folder there cannot be read.
TEST_F(LauncherBinary, KeyScriptOnStandardInput) {
    write_text(dir_.path() / "bad.keys", "Esc Whatever");
    EXPECT_EQ(run("--display=none --keys - <" + path("bad.keys")), 2);
    // rfind with position 0 can match only at the start, so this checks the prefix: errors in a
    // piped script are reported under "standard input" instead of a file name.
    EXPECT_EQ(err_.rfind("zarvoj: standard input: ", 0), 0u) << err_;
    EXPECT_NE(err_.find("Whatever"), std::string::npos) << err_;
    // The shell can open the folder for reading, but reading from it fails, which must be told
    // apart from an empty script.
    EXPECT_EQ(run("--display=none --keys - <" + path("")), 2);
    EXPECT_EQ(err_, "zarvoj: cannot read the key script -\n");
    EXPECT_EQ(out_, "");
}

TEST_F(LauncherBinary, ScriptedRunWritesAFinalDump) {
    write_text(dir_.path() / "run.keys", "Esc");
    const int code = run("--display=none --keys " + path("run.keys") + " --dump " + path("dumps") +
                         " --clock=2024-01-02T03:04:05");
    // The real program runs here, so its own exit code is left open; only a refusal and a machine
    // failure are ruled out.
    EXPECT_NE(code, frontends::exit_code::usage) << err_;
    EXPECT_NE(code, frontends::exit_code::failure) << err_;
    EXPECT_EQ(out_, "");
    const auto png = frontends_test::read_png(dir_.path() / "dumps" / "001.png");
    EXPECT_TRUE(png.ok);
    // The picture and the text describe the same screen: 640 by 400 pixels are 80 columns of 8 and
    // 25 rows of 16.
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 400);
    const std::string text = read_text(dir_.path() / "dumps" / "001.txt");
    EXPECT_EQ(frontends_test::line_columns(text), std::vector<int>(25, 80)) << text;
}

TEST_F(LauncherBinary, TheRunCommandStartsTheBuiltLauncher) {
    // scripts/zarvoj as the README gives it, on the build these tests came from.
    const std::string build = std::filesystem::path(ZARVOJ_BINARY).parent_path().string();
    // The script finds the binary through ZARVO_BUILD_DIR, which is set for this one command only.
    const std::string command = "ZARVO_BUILD_DIR='" + build + "' '" ZARVO_SOURCE_DIR "/scripts/zarvoj' --version >" +
                                path("out") + " 2>" + path("err");
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(dir_.path() / "err");
    EXPECT_EQ(read_text(dir_.path() / "out"), "zarvoj " ZARVO_VERSION "\n");
}

}  // namespace
