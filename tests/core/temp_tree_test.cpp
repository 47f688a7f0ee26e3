#include <gtest/gtest.h>

#include <filesystem>

#include "core/temp_tree.hpp"
#include "machine/pc/machine.hpp"
#include "support/host_dir.hpp"

namespace {

using testing_support::HostDir;
namespace fs = std::filesystem;

struct TempTreeTest : ::testing::Test {
    TempTreeTest() : machine_(config()), scope_(machine_) {}
    machine::MachineConfig config() {
        machine::MachineConfig cfg;
        cfg.dos.drives = {{'E', drive_.str()}};
        cfg.dos.host_working_directory = drive_.str();
        return cfg;
    }
    HostDir drive_;
    HostDir outside_;
    machine::Machine machine_;
    machine::MachineScope scope_;
};

TEST_F(TempTreeTest, RemovesReadOnlyFilesAndNestedDirectories) {
    drive_.write("$ZARVO$/A.TXT", "a");
    drive_.write("$ZARVO$/0/SUB/B.TXT", "b");
    fs::permissions(drive_.path() / "$ZARVO$/A.TXT", fs::perms::owner_read);
    EXPECT_EQ(core::remove_temp_tree("E:\\$ZARVO$\\"), 0);
    EXPECT_FALSE(drive_.exists("$ZARVO$"));
    EXPECT_EQ(core::remove_temp_tree("E:\\$ZARVO$"), 0) << "nothing left to remove";
}

TEST_F(TempTreeTest, RemovesATreeDeeperThanADosPath) {
    // A tool may leave directories nested deeper than DOS could name; every
    // entry is still removed by its own full name.
    std::string deep = "$ZARVO$";
    for (int level = 0; level < 12; ++level) {
        deep += "/LEVEL" + std::to_string(level) + ".DIR";
        drive_.write(deep + "/SAME.TXT", "x");
    }
    EXPECT_EQ(core::remove_temp_tree("E:\\$ZARVO$"), 0);
    EXPECT_FALSE(drive_.exists("$ZARVO$"));
}

TEST_F(TempTreeTest, HiddenHostEntriesGoWithTheTree) {
    // A host name beginning with "." is a hidden entry under an alias, so
    // the walk sees it and removes it with the rest.
    drive_.write("$ZARVO$/.KEEP/X", "x");
    drive_.write("$ZARVO$/.hidden", "y");
    EXPECT_EQ(core::remove_temp_tree("E:\\$ZARVO$"), 0);
    EXPECT_FALSE(drive_.exists("$ZARVO$"));
}

TEST_F(TempTreeTest, RemovesALinkNotWhatItPointsAt) {
    outside_.write("PRECIOUS.TXT", "keep me");
    fs::create_directories(drive_.path() / "$ZARVO$");
    fs::create_directory_symlink(outside_.path(), drive_.path() / "$ZARVO$" / "LINK");
    EXPECT_EQ(core::remove_temp_tree("E:\\$ZARVO$"), 0);
    EXPECT_FALSE(drive_.exists("$ZARVO$"));
    EXPECT_EQ(outside_.read("PRECIOUS.TXT"), "keep me");
}

}  // namespace
