#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/core_state.hpp"
#include "dirselect/path_history.hpp"
#include "machine/dos.hpp"
#include "machine/machine.hpp"
#include "support/host_dir.hpp"

namespace {

using testing_support::HostDir;

class PathHistoryTest : public ::testing::Test {
protected:
    PathHistoryTest() : machine_(config()), scope_(machine_) {
        dirselect::history = dirselect::PathHistory{};
        std::strcpy(core::state.home_dir, "E:\\");
        machine_.dos().set_drive(4);
    }
    machine::MachineConfig config() {
        machine::MachineConfig cfg;
        std::filesystem::create_directories(drive_e_.path() / "WORK" / "SUB");
        cfg.dos.drives = {{'E', drive_e_.str()}};
        cfg.dos.host_working_directory = drive_e_.str();
        return cfg;
    }
    std::string resolve(const char* input) {
        char out[80];
        dirselect::resolve_path(input, out);
        return out;
    }

    HostDir drive_e_;
    machine::Machine machine_;
    machine::MachineScope scope_;
};

TEST_F(PathHistoryTest, ResolvesTypedPaths) {
    ASSERT_EQ(machine_.dos().chdir("E:\\WORK"), machine::DosError::ok);
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"", "E:\\WORK"},
        {"sub", "E:\\WORK\\SUB"},
        {"..\\..\\..\\x", "E:\\X"},
        {"./a/./b/", "E:\\WORK\\A\\B"},
        {"\\", "E:\\"},
        {"e:/tmp/../y", "E:\\Y"},
        {"e:", "E:\\WORK"},
        {"\\\x83\x5c\\a", "E:\\\x83\x5c\\A"},  // a 5Ch trail byte is no separator
        {"\\\x83\x5c\\..", "E:\\"},
        {"Q:x", ""},  // no such drive: no current directory to start from
        {"Q:\\x", "Q:\\X"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve(c.input), c.expected) << c.input;
}

TEST_F(PathHistoryTest, AddingMovesDuplicatesToTheEndAndDropsTheOldest) {
    dirselect::history.enabled = true;
    dirselect::add_history_path("E:\\ONE");
    dirselect::add_history_path("E:\\TWO");
    dirselect::add_history_path("e:\\one\\");
    auto& h = dirselect::history;
    ASSERT_EQ(h.count, 2);
    EXPECT_STREQ(h.slots[0], "E:\\TWO");
    EXPECT_STREQ(h.slots[1], "E:\\ONE");
    EXPECT_EQ(h.next, 2);

    for (int i = 0; i < 44; ++i) dirselect::add_history_path(("E:\\P" + std::to_string(i)).c_str());
    EXPECT_EQ(h.count, 45);
    EXPECT_EQ(h.next, 44);
    EXPECT_STREQ(h.slots[0], "E:\\ONE") << "the oldest path went";
    EXPECT_STREQ(h.slots[44], "E:\\P43");

    dirselect::add_history_path("E:\\NEW");
    EXPECT_EQ(h.count, 45);
    EXPECT_STREQ(h.slots[0], "E:\\P0");
    EXPECT_STREQ(h.slots[44], "E:\\NEW");

    // A path already present moves to the end even when the history is full.
    dirselect::add_history_path("E:\\P10");
    EXPECT_EQ(h.count, 45);
    EXPECT_STREQ(h.slots[44], "E:\\P10");
    EXPECT_STREQ(h.slots[43], "E:\\NEW");

    const std::string file = drive_e_.read("DOLVAN.PHS");
    EXPECT_EQ(file.substr(0, 8), "E:\\P0\r\nE");
    EXPECT_EQ(file.substr(file.size() - 8), "E:\\P10\r\n");
}

TEST_F(PathHistoryTest, LoadsAtMost45LinesCutTo66) {
    const struct {
        std::string content;
        int count;
        int next;
        std::string first;
    } cases[] = {
        {[] { std::string s; for (int i = 0; i < 50; ++i) s += "C:\\D" + std::to_string(i) + "\r\n"; return s; }(), 45, 44, "C:\\D0"},
        {[] { std::string s; for (int i = 0; i < 10; ++i) s += "C:\\D" + std::to_string(i) + "\r\n"; return s; }(), 10, 10, "C:\\D0"},
        {"C:\\" + std::string(70, 'L') + "\r\nC:\\NEXT\r\n", 2, 2, "C:\\" + std::string(63, 'L')},
        {"C:\\UNIX\nC:\\END", 2, 2, "C:\\UNIX"},
    };
    for (const auto& c : cases) {
        drive_e_.write("H.PHS", c.content);
        dirselect::load_history("E:\\H.PHS");
        EXPECT_TRUE(dirselect::history.enabled);
        EXPECT_EQ(dirselect::history.count, c.count);
        EXPECT_EQ(dirselect::history.next, c.next);
        EXPECT_EQ(std::string(dirselect::history.slots[0]), c.first);
    }
    dirselect::load_history("E:\\MISSING.PHS");
    EXPECT_TRUE(dirselect::history.enabled);
    EXPECT_EQ(dirselect::history.count, 0);
}

}  // namespace
