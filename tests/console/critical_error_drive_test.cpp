#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/critical_error.hpp"
#include "console/screen.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"

namespace {

using machine::DosError;
using machine::FindData;
using machine::KeyStroke;

// Each key is its character, its scan code and its shift state.
constexpr KeyStroke key_r{'r', 0x13, 0}, key_x{'x', 0x2D, 0}, esc{0x1B, 0x01, 0};

// The person at the keyboard: reads the screen at each wait and presses the
// next key; `before_key` lets the world change meanwhile (a medium arrives).
struct Person : machine::FrontEnd {
    std::deque<KeyStroke> keys;
    std::vector<machine::ScreenText> seen;
    std::function<void()> before_key;
    void wait_for_input(machine::Machine& m, bool) override {
        // Throwing ends a run that asks more often than expected, where returning without a key
        // would leave the program waiting.
        if (keys.empty()) throw machine::ScriptExhausted{};
        // The screen is recorded before the world changes and before the key goes in, so it shows
        // the question being answered.
        seen.push_back(machine::decode_screen(m));
        if (before_key) before_key();
        m.keyboard().push(keys.front());
        keys.pop_front();
    }
};

// A real disk error: drive E: is mapped to a directory that is not there.
struct MissingDrive : ::testing::Test {
    MissingDrive() : m(config()), scope(m) {
        m.set_front_end(&person);
        console::enter_graphics_mode();
        console::install_critical_error_handler();
    }
    machine::MachineConfig config() {
        // The process number keeps test processes that run at the same time out of each other's
        // directory.
        root = std::filesystem::temp_directory_path() / ("zarvo-missing-" + std::to_string(::getpid()));
        // Whatever an earlier process left is removed, so "gone" is certain to be missing at the
        // start.
        std::filesystem::remove_all(root);
        machine::MachineConfig cfg;
        cfg.dos.drives = {{'E', (root / "gone").string()}};
        return cfg;
    }
    ~MissingDrive() override { std::filesystem::remove_all(root); }

    // Must stay declared before the machine: members are built in this order, and config(), called
    // to build the machine, already assigns to it.
    std::filesystem::path root;
    machine::Machine m;
    machine::MachineScope scope;
    Person person;
};

// The directory appears only while the box is waiting, so the first attempt fails and the retried
// one finds A.TXT. One recorded screen means the question came once.
TEST_F(MissingDrive, RetryRepeatsTheOperationOnceTheDriveIsThere) {
    person.keys = {key_r};
    person.before_key = [this] {
        std::filesystem::create_directories(root / "gone");
        std::ofstream(root / "gone" / "A.TXT") << "a";
    };
    FindData found;
    EXPECT_EQ(m.dos().find_first("E:\\*.*", machine::dos_attr::all, found), DosError::ok);
    EXPECT_STREQ(found.name, "A.TXT");
    ASSERT_EQ(person.seen.size(), 1u);
    const auto& box = person.seen[0];
    EXPECT_NE(box.line(11).find("< E: >"), std::string::npos) << box.line(11);
    EXPECT_NE(box.line(13).find("装置の準備ができていません."), std::string::npos) << box.line(13);
    EXPECT_EQ(machine::decode_screen(m).line(13), std::string(80, ' ')) << "the box is gone again";
}

TEST_F(MissingDrive, GivingUpFailsTheCallAndXEndsTheRun) {
    FindData found;
    person.keys = {esc};
    EXPECT_NE(m.dos().find_first("E:\\*.*", machine::dos_attr::all, found), DosError::ok);
    EXPECT_EQ(person.seen.size(), 1u) << "asked once, not retried";

    person.keys = {key_x};
    bool exit_handlers_ran = false;
    m.at_exit([&] { exit_handlers_ran = true; });
    // X does not return an error to the caller: the exception passes through the DOS call, and the
    // exit handlers have run by the time it arrives.
    EXPECT_THROW(m.dos().find_first("E:\\*.*", machine::dos_attr::all, found), machine::ProgramExit);
    EXPECT_TRUE(exit_handlers_ran);
}

}  // namespace
