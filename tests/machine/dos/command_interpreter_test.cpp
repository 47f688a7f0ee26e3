#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "machine/display/screen_decoder.hpp"
#include "machine/display/sjis.hpp"
#include "machine/dos/command_interpreter.hpp"
#include "machine/dos/console_device.hpp"
#include "machine/dos/dos.hpp"
#include "machine/dos/stand_in.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/machine.hpp"
#include "machine/pc/video.hpp"

using namespace machine;
namespace fs = std::filesystem;

namespace {

// Literals are written in UTF-8 and converted here. `value()` relies on the text having a CP932
// form, so use only characters which that code page contains.
std::string sjis(std::string_view utf8) { return utf8_to_cp932(utf8).value(); }

// ---- taking a line apart ---------------------------------------------------

struct ParseCase {
    const char* what;
    std::string line;
    std::vector<std::string> words;
    // The fields from here on have defaults, so a case may stop after its words. A case that needs
    // a later field has to fill the ones before it, as the pipe cases do with `{}, {}, false,
    // true`.
    std::optional<std::string> input = {};
    std::optional<std::string> output = {};
    bool append = false;
    bool pipe = false;
    // Set when a redirection sign has no file name after it. A later complete redirection still
    // fills `output`: `x > >B` gives output `B` together with this flag.
    bool missing_target = false;
};

// Each case compares all six results, so it also proves that the parts it leaves at their defaults
// stay untouched. The last output redirection decides both name and mode: `x >A >>B` ends with
// output `B` and append set. A pipe sign sets its flag and separates words, but is no word itself.
TEST(ParseCommandLine, WordsAndRedirections) {
    const std::vector<ParseCase> cases = {
        {"archiver line", "LHA e -m0x1p C:\\A.LZH D:\\X\\ @T:\\$ZARVO$\\)ZARVO(.$$$", {"LHA", "e", "-m0x1p", "C:\\A.LZH", "D:\\X\\", "@T:\\$ZARVO$\\)ZARVO(.$$$"}},
        {"runs of blanks and tabs", "  a \t  b   ", {"a", "b"}},
        {"empty line", "", {}},
        {"blanks only", "   ", {}},
        {"nul apart", "PKZIP -d A.ZIP B >nul", {"PKZIP", "-d", "A.ZIP", "B"}, {}, "nul"},
        {"nul glued to the word before", "PKZIP -d A.ZIP B>nul", {"PKZIP", "-d", "A.ZIP", "B"}, {}, "nul"},
        {"target after a blank", "x > OUT.TXT y", {"x", "y"}, {}, "OUT.TXT"},
        {"append", "x >>LOG.TXT", {"x"}, {}, "LOG.TXT", true},
        {"append apart", "x >> LOG.TXT", {"x"}, {}, "LOG.TXT", true},
        {"the last output wins", "x >A >>B", {"x"}, {}, "B", true},
        {"input", "SORT <IN.TXT >OUT.TXT", {"SORT"}, "IN.TXT", "OUT.TXT"},
        {"input in the middle", "x <IN y", {"x", "y"}, "IN"},
        {"pipe", "TYPE A | MORE", {"TYPE", "A", "MORE"}, {}, {}, false, true},
        {"pipe glued", "a|b", {"a", "b"}, {}, {}, false, true},
        {"redirection without a file", "x >", {"x"}, {}, {}, false, false, true},
        {"two redirections in a row", "x > >B", {"x"}, {}, "B", false, false, true},
        {"quotes are plain text", "echo \"a b\" 'c'", {"echo", "\"a", "b\"", "'c'"}},
        // ポ is 83h 7Ch and ＞ is 81h 84h: a 7Ch second byte is no pipe.
        {"second byte 7Ch", "VZ \x83|.TXT", {"VZ", "\x83|.TXT"}},
        {"double-byte blank-free word", "x " + sjis("日本語") + ">" + sjis("出力"), {"x", sjis("日本語")}, {}, sjis("出力")},
        {"lone lead byte at the end", "x \x83", {"x", "\x83"}},
    };
    for (const ParseCase& c : cases) {
        const ParsedCommand p = parse_command_line(c.line);
        EXPECT_EQ(p.words, c.words) << c.what;
        EXPECT_EQ(p.input, c.input) << c.what;
        EXPECT_EQ(p.output, c.output) << c.what;
        EXPECT_EQ(p.append, c.append) << c.what;
        EXPECT_EQ(p.pipe, c.pipe) << c.what;
        EXPECT_EQ(p.missing_target, c.missing_target) << c.what;
    }
}

// Pins down what is cut from a tail: blanks before the switch, the switch, and a single blank
// after it, so `/c  two blanks` keeps one leading blank and `/cDIR` needs none. A carriage return
// ends the line and whatever follows it is dropped. A tail without this switch passes through
// whole, `/k x` included.
TEST(ParseCommandLine, TailWithoutItsSwitch) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/c LHA l A.LZH", "LHA l A.LZH"},
        {"/C LHA", "LHA"},
        {"-c x", "x"},
        {"  /c x", "x"},
        {"/c  two blanks", " two blanks"},
        {"/cDIR", "DIR"},
        {"/c x\r", "x"},
        {"/c x\rignored", "x"},
        {"no switch", "no switch"},
        {"/k x", "/k x"},
    };
    for (const auto& [tail, line] : cases) EXPECT_EQ(command_line_of_tail(tail), line) << tail;
}

// ---- running commands --------------------------------------------------------

class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, and
        // `path_` can be set only after the call. The unique name keeps tests that run at the same
        // time out of each other's files.
        std::string templ = (fs::temp_directory_path() / "zarvo-cmd-XXXXXX").string();
        if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
    }
    ~ScratchDir() {
        std::error_code ec;
        // The overload with an error code reports a failed removal through `ec`; an exception
        // leaving a destructor would end the whole test program.
        fs::remove_all(path_, ec);
    }
    // A copy would remove the same directory a second time, and the first of the two to go would
    // take the files away from the other.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string at(const std::string& relative) const { return (path_ / relative).string(); }
    // Makes missing parent directories, replaces the contents of an existing file and returns the
    // host path. The stream is a temporary, so it is flushed and closed at the end of its
    // statement; Linux refuses to run a file that is still open for writing.
    std::string write(const std::string& relative, std::string_view bytes, bool executable = false) const {
        const fs::path file = path_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (executable) ::chmod(file.c_str(), 0755);
        return file.string();
    }
    // A file that cannot be opened reads as an empty string, so a comparison with text that is not
    // empty also proves that the file was made.
    std::string read(const std::string& relative) const {
        std::ifstream in(path_ / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& relative) const { return fs::exists(path_ / relative); }

private:
    fs::path path_;
};

// Sets a host environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv runs, because the pointer from getenv need not
        // stay valid once the environment changes.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was not set before is removed again, not left behind empty. Nested scopes
    // for one name unwind in reverse order, each bringing back the value it found.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name has to outlive this object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

// Writes down each hand-over of the terminal and each return, so that a test can check their
// number and order. It has no input to offer: a wait for a key throws at once instead of blocking
// the test run.
class TerminalFrontEnd : public FrontEnd {
public:
    void wait_for_input(Machine&, bool) override { throw ScriptExhausted{}; }
    void release_terminal() override { events += "release;"; }
    void reclaim_terminal() override { events += "reclaim;"; }
    std::string events;
};

// Prints each argument on a line of its own, in brackets.
constexpr std::string_view args_script = "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n";

// Called from the initializer of the fixture's `m`, so both drive directories exist before the
// Machine is built. The log lies beside the drive directories, not inside them, where no DOS file
// name used by a test can collide with it.
MachineConfig config_for(const ScratchDir& dir) {
    fs::create_directories(dir.at("c"));
    fs::create_directories(dir.at("z"));
    MachineConfig cfg;
    cfg.dos.drives = {{'C', dir.at("c")}, {'Z', dir.at("z")}};
    cfg.dos.host_working_directory = dir.at("c");
    cfg.dos.program_directory = dir.at("z");
    cfg.dos.command_log = dir.at("commands.log");
    return cfg;
}

// The order of the members matters. `dir` comes first because `path` and `m` are built from it,
// and destruction runs backwards, so the Machine is gone before PATH is restored and the directory
// is removed.
class CommandInterpreterTest : public ::testing::Test {
protected:
    ScratchDir dir;
    // The scratch `bin` goes in front, but the inherited directories stay, since the scripts call
    // programs such as `cat` and `touch`. Without an inherited PATH the usual two directories are
    // used.
    ScopedEnv path{"PATH", dir.at("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    Machine m{config_for(dir)};
    MachineScope scope{m};
    CommandInterpreter& cmd = m.interpreter();

    // The video call shows and clears the page before every test, so a message found on the screen
    // was written by the test itself. `zvargs` is the host program that makes received arguments
    // visible.
    void SetUp() override {
        Regs r;
        r.ax = 0x0074;
        m.int86(0x10, r);
        dir.write("bin/zvargs", args_script, true);
    }
    // The first screen line, trimmed.
    std::string first_line() {
        // Decoded lines are padded with blanks to the page width, so the padding is cut off before
        // a message is compared.
        std::string line = decode_screen(m).line(1);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        return line;
    }
    void clear_screen() { m.console().write("\x1b[2J"); }

    // A stand-in that records what it was given and writes its words back.
    std::vector<std::vector<std::string>> probe_calls;
    std::string probe_input;
    void add_probe() {
        cmd.add_stand_in(make_stand_in("PROBE", "PROBE.EXE", [this](Machine&, std::span<const std::string> args, StandInIo& io) {
            probe_calls.emplace_back(args.begin(), args.end());
            for (const std::string& a : args) io.write(a + "\r\n");
            probe_input.clear();
            // Input is read only when the first word asks for it. `c` has to be an int: the end of
            // input is negative, and a data byte of FFh stored in a signed char would look the
            // same.
            if (!args.empty() && args.front() == "read")
                for (int c; (c = io.read_byte()) >= 0;) probe_input += static_cast<char>(c);
            return 5;
        }));
    }
};

// `${IFS}` keeps each word free of blanks, at which the interpreter would split it. A shell would
// expand it to a blank and run `touch PWNED`; here the text has to arrive unchanged, one bracketed
// line for each word.
TEST_F(CommandInterpreterTest, ShellMetacharactersReachAHostProgramAsPlainArguments) {
    const std::vector<std::string> words = {
        ";touch${IFS}PWNED", "$(touch${IFS}PWNED)", "`touch${IFS}PWNED`", "&&touch${IFS}PWNED", "'q'", "\"d\"", "*", "~",
        "$HOME", "a;b", "rm", "-rf", "%PATH%", "!1",
    };
    std::string line = "/c zvargs";
    std::string expected;
    for (const std::string& w : words) {
        line += " " + w;
        expected += "[" + w + "]\n";
    }
    EXPECT_EQ(cmd.run(line + " >OUT.TXT"), 0);
    EXPECT_EQ(dir.read("c/out.txt"), expected);
    EXPECT_FALSE(dir.exists("c/PWNED"));
    EXPECT_FALSE(dir.exists("PWNED"));
    // Looks in the test process's own directory too, in case a command ran there and not on the C:
    // drive or in the scratch directory.
    EXPECT_FALSE(fs::exists("PWNED"));
}

TEST_F(CommandInterpreterTest, HostProgramsGetHostPathsTheirDirectoryAndTheTerminal) {
    TerminalFrontEnd fe;
    m.set_front_end(&fe);
    fs::create_directories(dir.at("c/sub"));
    dir.write("c/sub/A.TXT", "a");
    dir.write("bin/zvpwd", "#!/bin/sh\npwd -P\n", true);
    // From here on relative words start at C:\SUB: `a.txt` names the existing file and arrives in
    // its host spelling `A.TXT`, while `..\NEW\B.TXT` stays as typed because there is no NEW
    // directory.
    ASSERT_FALSE(failed(m.dos().chdir("C:\\SUB")));

    EXPECT_EQ(cmd.run("/c zvargs C:\\SUB\\A.TXT a.txt ..\\NEW\\B.TXT plain -o /E >C:\\OUT.TXT"), 0);
    // `pwd -P` prints the path with symbolic links resolved, so the expected path has to be
    // resolved as well, or a linked temporary directory would make the comparison fail.
    const std::string c = fs::canonical(dir.at("c")).string();
    const std::string out = dir.read("c/out.txt");
    EXPECT_NE(out.find("[" + dir.at("c") + "/sub/A.TXT]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[A.TXT]\n[..\\NEW\\B.TXT]\n[plain]\n[-o]\n[/E]\n"), std::string::npos) << out;

    EXPECT_EQ(cmd.run("/c zvpwd >C:\\PWD.TXT"), 0);
    EXPECT_EQ(dir.read("c/pwd.txt"), c + "/sub\n");

    EXPECT_EQ(fe.events, "release;reclaim;release;reclaim;");
    EXPECT_TRUE(m.video().needs_setup()) << "the program must set its page up again";
    // `fe` is a local and dies before the fixture's Machine does, so the Machine must let go of
    // the pointer first.
    m.set_front_end(nullptr);
}

struct ArgumentCase {
    const char* what;
    std::string word;      // Shift-JIS, as typed
    std::string argument;  // what the host program gets, UTF-8
};

// A word that names something in or below the current directory stays relative and takes the
// host's spelling; one that climbs above it, or is a full DOS path, becomes a full host path. A
// file still to be made is translated if its directory exists. Words that match nothing arrive as
// typed, converted to UTF-8.
TEST_F(CommandInterpreterTest, AHostProgramGetsHostPathsOnlyForWordsNamingDosFilesOrDirectories) {
    dir.write("c/sub/readme.txt", "r");
    dir.write("c/sub/long name here.txt", "l");
    dir.write("c/sub/Docs/guide.txt", "g");
    dir.write("c/sub/日本.txt", "j");
    dir.write("c/TOP.TXT", "t");
    dir.write("c/E", "a file in the root that /E must not reach");
    ASSERT_FALSE(failed(m.dos().chdir("C:\\SUB")));
    const std::string alias_path = m.dos().host_to_dos_path(dir.at("c/sub/long name here.txt"));
    // The Machine is asked for the short name, so the test does not depend on how such names are
    // formed. Only the part after the last backslash is typed.
    const std::string alias = alias_path.substr(alias_path.rfind('\\') + 1);
    ASSERT_NE(alias, "LONG NAME HERE.TXT");
    const std::string c = dir.at("c");

    const std::vector<ArgumentCase> cases = {
        {"lower-case file typed the DOS way", "README.TXT", "readme.txt"},
        {"lower-case file typed as it is", "readme.txt", "readme.txt"},
        {"alias of a long name", alias, "long name here.txt"},
        {"directory", "DOCS", "Docs"},
        {"file in a directory", "DOCS\\GUIDE.TXT", "Docs/guide.txt"},
        {"double-byte name", sjis("日本.TXT"), "日本.txt"},
        {"the current directory", ".", "."},
        {"above the current directory", "..\\TOP.TXT", c + "/TOP.TXT"},
        {"full DOS path", "C:\\SUB\\README.TXT", c + "/sub/readme.txt"},
        {"full DOS path of a directory", "c:\\sub\\docs", c + "/sub/Docs"},
        {"full DOS path of a file still to make", "C:\\SUB\\NEW.TXT", c + "/sub/NEW.TXT"},
        {"root of a drive", "C:\\", c},
        {"option", "-x", "-x"},
        {"switch", "/E", "/E"},
        {"format string", "[%s]\\n", "[%s]\\n"},
        {"name that does not exist", "NOSUCH.TXT", "NOSUCH.TXT"},
        {"relative path whose directory does not exist", "..\\NEW\\B.TXT", "..\\NEW\\B.TXT"},
        {"full DOS path whose directory does not exist", "C:\\NONE\\B.TXT", "C:\\NONE\\B.TXT"},
        {"unmapped drive", "Q:\\X.TXT", "Q:\\X.TXT"},
        {"wildcards", "*.TXT", "*.TXT"},
        {"double-byte text", sjis("日本語"), "日本語"},
    };
    std::string line = "/c zvargs";
    std::string expected;
    for (const ArgumentCase& a : cases) {
        line += " " + a.word;
        expected += "[" + a.argument + "]\n";
    }
    ASSERT_EQ(cmd.run(line + " >C:\\OUT.TXT"), 0);
    std::istringstream got(dir.read("c/out.txt")), want(expected);
    std::string got_line, want_line;
    // One run covers all cases, and `zvargs` prints one line for each argument, so line n belongs
    // to case n. The `[%s]\n` word is no exception: the script prints it as data, with its
    // backslash and n left as two characters.
    for (const ArgumentCase& a : cases) {
        std::getline(got, got_line);
        std::getline(want, want_line);
        EXPECT_EQ(got_line, want_line) << a.what;
    }
}

// The search for a program and the search for a file along PATH take the
// same directories in the same order.
TEST_F(CommandInterpreterTest, ProgramsAndFilesAreFoundAlongTheSamePath) {
    // The current directory will be this empty one, so TOOL.EXE can be found only through PATH.
    fs::create_directories(dir.at("c/work"));
    // Each copy prints its own DOS path, which shows which one ran. The backslashes are escaped
    // twice: C++ leaves `\\` in the script, and the shell turns that into a single `\`.
    dir.write("c/bin/TOOL.EXE", "#!/bin/sh\necho C:\\\\BIN\\\\TOOL.EXE\n", true);
    dir.write("c/bin2/TOOL.EXE", "#!/bin/sh\necho C:\\\\BIN2\\\\TOOL.EXE\n", true);
    dir.write("z/TOOL.EXE", "#!/bin/sh\necho Z:\\\\TOOL.EXE\n", true);
    ASSERT_FALSE(failed(m.dos().chdir("C:\\WORK")));
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"C:\\BIN", "C:\\BIN\\TOOL.EXE"},
        {"C:\\BIN\\", "C:\\BIN\\TOOL.EXE"},
        {";;C:\\BIN", "C:\\BIN\\TOOL.EXE"},
        {"C:\\NOPE;C:\\BIN2;C:\\BIN", "C:\\BIN2\\TOOL.EXE"},
        {"c:\\bin2", "C:\\BIN2\\TOOL.EXE"},
        {"\\BIN", "C:\\BIN\\TOOL.EXE"},
        {"..\\BIN2", "C:\\BIN2\\TOOL.EXE"},
        // Entries stand as they are between the semicolons: blanks are part
        // of them, and no directory has them in its name.
        {" C:\\BIN ;Z:\\", "Z:\\TOOL.EXE"},
        {"C:\\BIN ", std::nullopt},
        {" C:\\BIN", std::nullopt},
        {"", std::nullopt},
        {";", std::nullopt},
        {"Q:\\", std::nullopt},
    };
    for (const auto& [path, where] : cases) {
        // This is the PATH of the DOS environment, not the host variable that the fixture changes.
        // Relative entries count from C:\WORK, so `..\BIN2` means C:\BIN2.
        m.dos().setenv("PATH", path);
        EXPECT_EQ(m.dos().search_file("TOOL.EXE"), where) << "[" << path << "]";
        clear_screen();
        const int code = cmd.run("/c TOOL >C:\\OUT.TXT");
        if (where) {
            EXPECT_EQ(code, 0) << "[" << path << "]";
            EXPECT_EQ(dir.read("c/out.txt"), *where + "\n") << "[" << path << "]";
        } else {
            EXPECT_NE(code, 0) << "[" << path << "]";
            EXPECT_EQ(first_line(), "コマンドまたはファイル名が違います.") << "[" << path << "]";
        }
    }
}

// `cat` copies its input to the end before the script leaves with 7, so one run shows both the
// redirected input and an exit code passed on unchanged, whether the output goes to a file or to
// nul.
TEST_F(CommandInterpreterTest, HostProgramExitCodeAndInput) {
    dir.write("bin/zvcat", "#!/bin/sh\ncat\nexit 7\n", true);
    dir.write("c/IN.TXT", "line one\nline two\n");
    EXPECT_EQ(cmd.run("/c zvcat <IN.TXT >OUT.TXT"), 7);
    EXPECT_EQ(dir.read("c/out.txt"), "line one\nline two\n");
    EXPECT_EQ(cmd.run("/c zvcat <IN.TXT >>OUT.TXT"), 7);
    EXPECT_EQ(dir.read("c/out.txt"), "line one\nline two\nline one\nline two\n");
    EXPECT_EQ(cmd.run("/c zvcat <IN.TXT >nul"), 7);
    // A name typed in capitals finds the host's lower-case program.
    EXPECT_EQ(cmd.run("/c ZVCAT <IN.TXT >OUT.TXT"), 7);
}

TEST_F(CommandInterpreterTest, HostProgramOnADosDriveRunsWithOrWithoutExtension) {
    dir.write("c/HELLO", std::string(args_script), true);
    dir.write("c/HELLO.SH", std::string(args_script), true);
    EXPECT_EQ(cmd.run("/c hello one >OUT1.TXT"), 0);
    EXPECT_EQ(dir.read("c/out1.txt"), "[one]\n");
    EXPECT_EQ(cmd.run("/c HELLO.SH two >OUT2.TXT"), 0);
    EXPECT_EQ(dir.read("c/out2.txt"), "[two]\n");
}

struct RefusedCase {
    const char* what;
    // Null when the case needs no file; otherwise the name to create in the root of C: before the
    // line runs.
    const char* file;
    std::string contents;
    std::string line;
    std::string message;
};

TEST_F(CommandInterpreterTest, WhatCannotRunIsRefusedWithAMessage) {
    const std::string no_dos = "このマシンでは DOS のプログラムは実行できません.";
    // The explicit length of 6 keeps the zero bytes in the MZ images; taken from the bare literal,
    // the string would end at the first of them. TOOL3.DAT shows that the two letters MZ are
    // enough, whatever the extension.
    const std::vector<RefusedCase> cases = {
        {"MZ program", "TOOL.EXE", std::string("MZ\x90\0\3\0", 6), "/c TOOL a b", no_dos},
        {"MZ program named in full", "TOOL2.EXE", std::string("MZ\x90\0\3\0", 6), "/c C:\\TOOL2.EXE", no_dos},
        {"MZ program without the usual extension", "TOOL3.DAT", "MZ", "/c TOOL3.DAT", no_dos},
        {"batch file", "RUN.BAT", "@echo off\r\n", "/c RUN", no_dos},
        {"COM image", "PLAIN.COM", "\xB4\x4C\xCD\x21", "/c PLAIN", no_dos},
        {"nothing of that name", nullptr, "", "/c NOSUCHPROGRAM-ZV x", "コマンドまたはファイル名が違います."},
        {"a text file is no program", "README.TXT", "hello\n", "/c README.TXT", "コマンドまたはファイル名が違います."},
        {"pipe", nullptr, "", "/c zvargs a >PIPED.TXT | zvargs b", "パイプは使えません."},
        {"redirection without a file", nullptr, "", "/c zvargs a >", "リダイレクトのファイル名がありません."},
    };
    for (const RefusedCase& c : cases) {
        if (c.file) dir.write(std::string("c/") + c.file, c.contents);
        clear_screen();
        EXPECT_NE(cmd.run(c.line), 0) << c.what;
        EXPECT_EQ(first_line(), c.message) << c.what;
    }
    EXPECT_FALSE(dir.exists("c/PIPED.TXT")) << "nothing runs on a refused line";
}

TEST_F(CommandInterpreterTest, StandInsGetTheirWordsAndTheRedirections) {
    add_probe();
    EXPECT_EQ(cmd.run("/c PROBE a C:\\X\\Y.TXT  " + sjis("日本") + " *.*"), 5);
    ASSERT_EQ(probe_calls.size(), 1u);
    EXPECT_EQ(probe_calls[0], (std::vector<std::string>{"a", "C:\\X\\Y.TXT", sjis("日本"), "*.*"}));
    EXPECT_EQ(first_line(), "a") << "output goes to the console device";

    // The same program under each of its names, from any current directory.
    fs::create_directories(dir.at("c/deep"));
    ASSERT_FALSE(failed(m.dos().chdir("C:\\DEEP")));
    // `Z:PROBE` has a drive but no directory, so it also covers a name relative to Z:. With the
    // call above, the three lines make four records, the last being `3`.
    for (const char* line : {"/c probe.exe 1", "/c Z:\\PROBE.EXE 2", "/c Z:PROBE 3"}) cmd.run(line);
    ASSERT_EQ(probe_calls.size(), 4u);
    EXPECT_EQ(probe_calls[3], std::vector<std::string>{"3"});
    ASSERT_FALSE(failed(m.dos().chdir("C:\\")));

    clear_screen();
    EXPECT_EQ(cmd.run("/c PROBE quiet >nul"), 5);
    const auto vram = m.video_memory();
    EXPECT_TRUE(std::all_of(vram.begin(), vram.end(), [](std::uint8_t b) { return b == 0; })) << ">nul shows nothing";

    cmd.run("/c PROBE one >OUT.TXT");
    cmd.run("/c PROBE two>>OUT.TXT");
    EXPECT_EQ(dir.read("c/out.txt"), "one\r\ntwo\r\n");

    dir.write("c/IN.TXT", "y\r\n");
    cmd.run("/c PROBE read <IN.TXT >nul");
    EXPECT_EQ(probe_input, "y\r\n");

    // Z: lists the stand-in's file.
    FindData found;
    EXPECT_FALSE(failed(m.dos().find_first("Z:\\PROBE.EXE", dos_attr::all, found)));
}

TEST_F(CommandInterpreterTest, AFileInTheCurrentDirectoryNeverShadowsAMachineProgram) {
    // As an archive extracted into the current directory could leave them.
    add_probe();
    const std::string planted = "#!/bin/sh\ntouch PLANTED\n";
    for (const char* file : {"c/PROBE.COM", "c/PROBE.EXE", "c/PROBE"}) dir.write(file, planted, true);
    for (const char* line : {"/c PROBE a", "/c probe.exe b", "/c PROBE.EXE c"}) {
        EXPECT_EQ(cmd.run(line), 5) << line;
    }
    EXPECT_EQ(probe_calls.size(), 3u);
    EXPECT_FALSE(dir.exists("c/PLANTED"));
    // Named with its path, a file runs as what it is.
    EXPECT_EQ(cmd.run("/c C:\\PROBE.COM"), 0);
    EXPECT_TRUE(dir.exists("c/PLANTED"));
}

// The three entries differ in how much they parse. COMMAND.COM takes a tail with its switch and
// handles redirections, PROBE.EXE gets its tail split at blanks, and `spawn` passes finished words
// on, so `>nul` and `a b` stay single arguments.
TEST_F(CommandInterpreterTest, ExecAndSpawnEntries) {
    add_probe();
    EXPECT_EQ(cmd.execute("Z:\\COMMAND.COM", "/c PROBE x >nul\r"), 5);
    EXPECT_EQ(cmd.execute("Z:\\PROBE.EXE", " y  z\r"), 5);
    const std::vector<std::string> args = {"a b", ">nul", "|"};
    EXPECT_EQ(cmd.spawn("PROBE", args), 5);
    ASSERT_EQ(probe_calls.size(), 3u);
    EXPECT_EQ(probe_calls[0], std::vector<std::string>{"x"});
    EXPECT_EQ(probe_calls[1], (std::vector<std::string>{"y", "z"}));
    EXPECT_EQ(probe_calls[2], args) << "words handed over as words";
    // The interpreter is a program of its own.
    EXPECT_EQ(cmd.run("/c COMMAND /c PROBE nested"), 5);
    EXPECT_EQ(probe_calls.back(), std::vector<std::string>{"nested"});
}

// A line is logged whether it runs, is refused for its pipe or is empty, and in its Shift-JIS
// bytes. The switch and the closing carriage return are not part of the entry, which holds for
// `execute` as well as for `run`.
TEST_F(CommandInterpreterTest, EveryLineReceivedIsLoggedAsReceived) {
    add_probe();
    const std::vector<std::string> lines = {
        "PROBE e -m0x1p C:\\A.LZH D:\\X\\ @T:\\$ZARVO$\\)ZARVO(.$$$ >nul",
        "PROBE " + sjis("解凍") + " >nul",
        "NOSUCHPROGRAM-ZV | more",
        "",
    };
    for (const std::string& line : lines) cmd.run("/c " + line);
    cmd.execute("Z:\\COMMAND.COM", "/c PROBE last >nul\r");
    std::string expected;
    for (const std::string& line : lines) expected += line + "\n";
    expected += "PROBE last >nul\n";
    EXPECT_EQ(dir.read("commands.log"), expected);
}

TEST_F(CommandInterpreterTest, VzRunsTheHostEditorOnHostPaths) {
    TerminalFrontEnd fe;
    m.set_front_end(&fe);
    // The script writes to the file named by ZV_OUT, a variable it inherits from the test process,
    // and not to its standard output.
    const std::string editor = dir.write("bin/zveditor", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >\"$ZV_OUT\"\n", true);
    ScopedEnv out("ZV_OUT", dir.at("edited.txt"));
    // The value holds a program and an option, so it has to be split: `--wait` must arrive as an
    // argument of its own ahead of the files.
    ScopedEnv visual("VISUAL", editor + " --wait");
    fs::create_directories(dir.at("c/T"));
    dir.write("c/T/A.TXT", "a");

    // The second file does not exist yet, but T does, so its name is still translated. As a full
    // path it no longer starts with a dash, and the editor cannot take it for an option.
    EXPECT_EQ(cmd.run("/c VZ C:\\T\\A.TXT T\\-B.TXT"), 0);
    EXPECT_EQ(dir.read("edited.txt"), "[--wait]\n[" + dir.at("c") + "/T/A.TXT]\n[" + dir.at("c") + "/T/-B.TXT]\n");
    EXPECT_EQ(fe.events, "release;reclaim;");
    EXPECT_TRUE(m.video().needs_setup());

    {
        // An empty VISUAL counts as not set, which lets EDITOR take over. Both variables get their
        // earlier values back at the end of the block.
        ScopedEnv no_visual("VISUAL", "");
        ScopedEnv editor_var("EDITOR", editor);
        EXPECT_EQ(cmd.run("/c VZ C:\\T\\A.TXT"), 0);
        EXPECT_EQ(dir.read("edited.txt"), "[" + dir.at("c") + "/T/A.TXT]\n");
    }
    m.set_front_end(nullptr);
}

}  // namespace
