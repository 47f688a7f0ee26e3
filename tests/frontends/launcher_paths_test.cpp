/*
 * Runs the launcher inside the test process with a probe in place of the program, and checks which
 * command-line words arrive rewritten as DOS paths and which arrive untouched. The probe records
 * each word and, still during the run, asks the machine for the host path behind it. The tests
 * then compare that path with the file they made, so the check covers the way there and back.
 * Relative paths depend on the working directory of the whole process, which a guard object
 * switches and restores.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontends/launcher.hpp"
#include "machine/dos/dos.hpp"
#include "machine/dos/dos_names.hpp"
#include "machine/pc/machine.hpp"
#include "support/host_dir.hpp"
#include "support/string_source.hpp"

namespace {

// The program's view of its arguments: each one as given, and the host path
// that its DOS form names.
struct ArgumentProbe {
    // args and host_paths grow together, so one index means the same word in both. argv[0] is left
    // out, which puts the first argument at index 0.
    std::vector<std::string> args;
    std::vector<std::string> host_paths;
    int operator()(int argc, char** argv) {
        for (int i = 1; i < argc; ++i) {
            args.emplace_back(argv[i]);
            // A word with no host path is recorded as "?", which keeps the two lists in step.
            host_paths.push_back(machine::pc().dos().dos_to_host_path(argv[i]).value_or("?"));
        }
        return 0;
    }
};

int launch(ArgumentProbe& probe, const std::vector<std::string>& args) {
    testing_support::StringSource in;
    frontends::StringSink out, err;
    // std::ref passes the caller's own probe, so its records can be read after the run; a copy
    // would keep them to itself.
    return frontends::launch(args, std::ref(probe), frontends::LaunchIo{in, out, err, false});
}

TEST(LauncherPaths, HostPathsReachTheProgramInDosForm) {
    testing_support::HostDir dir;
    const auto archive = dir.write("a long archive name.lzh", "x");
    // The final slash is part of the case: it has to reach the program as a final backslash.
    const std::string home = (dir.path() / "parent").string() + "/";
    std::filesystem::create_directories(home);

    ArgumentProbe standalone;
    ASSERT_EQ(launch(standalone, {"--display=none", archive.string(), "/Evi", "/T"}), 0);
    ASSERT_EQ(standalone.args.size(), 3u);
    EXPECT_EQ(standalone.args[0].substr(0, 3), "C:\\");
    EXPECT_EQ(standalone.host_paths[0], archive.string()) << standalone.args[0];
    EXPECT_EQ(standalone.args[1], "/Evi") << "options are not paths";
    EXPECT_EQ(standalone.args[2], "/T");

    ArgumentProbe parent;
    // The launcher takes --display=none for itself, which leaves eleven words: the archive, the
    // directory, eight numbers and /C.
    ASSERT_EQ(launch(parent, {"--display=none", archive.string(), home, "1", "00", "1", "1", "2", "1", "1", "1", "/C"}), 0);
    ASSERT_EQ(parent.args.size(), 11u);
    EXPECT_EQ(parent.host_paths[0], archive.string());
    EXPECT_EQ(parent.args[1].back(), '\\') << "the parent's directory keeps its final separator";
    // The host path comes back without its final separator, so one is added before comparing.
    EXPECT_EQ(parent.host_paths[1] + "/", home);
    EXPECT_EQ(parent.args[2], "1");

    ArgumentProbe dos_form;
    ASSERT_EQ(launch(dos_form, {"--display=none", "E:\\ARC\\A.LZH"}), 0);
    EXPECT_EQ(dos_form.args[0], "E:\\ARC\\A.LZH");
}

// The launcher takes relative host paths from its own working directory.
class InDirectory {
public:
    // old_ is set before the directory changes, so it holds the place to return to. If the change
    // throws, the destructor does not run, and nothing needs restoring.
    explicit InDirectory(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(old_); }
    // A copy would switch the directory back a second time, at the end of its own life.
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    std::filesystem::path old_;
};

TEST(LauncherPaths, EveryFormOfTheArchiveArgumentIsAHostPath) {
    testing_support::HostDir dir;
    for (const char* name : {"日本.lzh", "long name here.zip", "sub/a b.lzh", "e:arc.lzh", "A.LZH"}) dir.write(name, "x");
    std::filesystem::create_directories(dir.path() / "親 dir");
    // Declared after dir and so destroyed first: the process has left the directory before dir's
    // destructor runs.
    InDirectory here(dir.path());
    const std::string nihon = "\x93\xfa\x96\x7b.LZH";  // 日本.LZH in Shift-JIS
    const struct {
        std::string given;
        std::string host;  // what the program's word names; empty: the word is passed as it is
        std::string last;  // the word's last component
    } cases[] = {
        {"日本.lzh", "日本.lzh", nihon},
        {"./日本.lzh", "日本.lzh", nihon},
        {"long name here.zip", "long name here.zip", machine::dosname::alias("long name here.zip")},
        {"sub/../sub/a b.lzh", "sub/a b.lzh", machine::dosname::alias("a b.lzh")},
        // A host file, though it looks like a drive.
        {"e:arc.lzh", "e:arc.lzh", machine::dosname::alias("e:arc.lzh")},
        {"A.LZH", "", ""},           // means the same to DOS
        {"E:\\ARC\\A.LZH", "", ""},  // DOS form, no host file
        {"/T", "", ""},              // an option word, no host file
    };
    // A.LZH exists on the host, yet is passed as given, while e:arc.lzh is rewritten because a
    // host file of that name exists. For sub/../sub/a b.lzh the host path has to come back as
    // sub/a b.lzh, with the detour gone.
    for (const auto& c : cases) {
        ArgumentProbe probe;
        ASSERT_EQ(launch(probe, {"--display=none", c.given}), 0) << c.given;
        ASSERT_EQ(probe.args.size(), 1u);
        const std::string& word = probe.args[0];
        if (c.host.empty()) {
            EXPECT_EQ(word, c.given);
            continue;
        }
        EXPECT_EQ(probe.host_paths[0], (dir.path() / c.host).string()) << c.given << " as " << word;
        // The backslash put before c.last makes the whole last component match, so a longer name
        // with the same ending does not pass.
        EXPECT_TRUE(word.starts_with("C:\\") && word.ends_with("\\" + c.last)) << c.given << " as " << word;
    }

    ArgumentProbe parent;
    ASSERT_EQ(launch(parent, {"--display=none", "日本.lzh", "親 dir/", "1", "00", "1", "1", "2", "1", "1", "1", "/C"}), 0);
    ASSERT_EQ(parent.args.size(), 11u);
    EXPECT_EQ(parent.host_paths[1], (dir.path() / "親 dir").string());
    // The blank in the host name must not survive in the DOS word.
    EXPECT_EQ(parent.args[1].find(' '), std::string::npos);
    EXPECT_EQ(parent.args[1].back(), '\\');
}

}  // namespace
