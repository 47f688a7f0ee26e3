#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/launcher.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "support/host_dir.hpp"

namespace {

// The program's view of its arguments: each one as given, and the host path
// that its DOS form names.
struct ArgumentProbe {
    std::vector<std::string> args;
    std::vector<std::string> host_paths;
    int operator()(int argc, char** argv) {
        for (int i = 1; i < argc; ++i) {
            args.emplace_back(argv[i]);
            host_paths.push_back(machine::pc().dos().dos_to_host_path(argv[i]).value_or("?"));
        }
        return 0;
    }
};

int launch(ArgumentProbe& probe, const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    return frontends::launch(args, std::ref(probe), frontends::LaunchIo{in, out, err, false});
}

TEST(LauncherPaths, HostPathsReachTheProgramInDosForm) {
    testing_support::HostDir dir;
    const auto archive = dir.write("a long archive name.lzh", "x");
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
    ASSERT_EQ(launch(parent, {"--display=none", archive.string(), home, "1", "00", "1", "1", "2", "1", "1", "1", "/C"}), 0);
    ASSERT_EQ(parent.args.size(), 11u);
    EXPECT_EQ(parent.host_paths[0], archive.string());
    EXPECT_EQ(parent.args[1].back(), '\\') << "the parent's directory keeps its final separator";
    EXPECT_EQ(parent.host_paths[1] + "/", home);
    EXPECT_EQ(parent.args[2], "1");

    ArgumentProbe dos_form;
    ASSERT_EQ(launch(dos_form, {"--display=none", "E:\\ARC\\A.LZH"}), 0);
    EXPECT_EQ(dos_form.args[0], "E:\\ARC\\A.LZH");
}

}  // namespace
