/*
 * Checks both ways of changing the current drive: a dialog that reads keys, and a direct form that
 * is handed the scan code of a digit key. Each case compares the returned result and the current
 * DOS drive with a table. The screen is decoded before and after, so a window left open would show
 * up. The fixture supplies the machine and the typed keys, and a case fails if its script runs out
 * before the call returns.
 */
#include "dirselect/drive_dialog.hpp"

#include <gtest/gtest.h>

#include <string>

#include "dirselect_fixture.hpp"
#include "machine/dos/dos.hpp"

namespace {

using dirselect_fixture::DirselectTest;
using dirselect_fixture::Person;
using dirselect_fixture::sjis;

// DOS numbers drives from 0 for A:, so C: is 2 and E: is 4.
constexpr int drive_c = 2, drive_e = 4;

class DriveDialogTest : public DirselectTest {
protected:
    // The base class does not start a machine by itself, and `m()` must not be called before one
    // exists.
    DriveDialogTest() {
        start_machine([&](machine::MachineConfig& cfg) {
            cfg.dos.drives.push_back({'F', (drive_c_.path() / "gone").string()});  // a drive whose directory is missing
        });
    }
};

TEST_F(DriveDialogTest, DialogTakesALetterADigitOrEnterAndChecksTheDrive) {
    // A digit counts drives from 1: "3" is the third letter, C:, and "1" is A:, which is not
    // connected here. Keys that name no drive leave the dialog open, as the row with five of them
    // before "e" shows. The Space after a refused drive answers the message.
    const struct {
        int start_drive;
        const char* keys;
        int result;
        int drive_after;
        bool message;  // "the drive is not connected"
    } cases[] = {
        {drive_c, "Enter", dirselect::drive_changed, drive_c, false},  // the same drive, reloaded
        {drive_c, "e", dirselect::drive_changed, drive_e, false},
        {drive_c, "E", dirselect::drive_changed, drive_e, false},
        {drive_e, "3", dirselect::drive_changed, drive_c, false},
        {drive_e, "c", dirselect::drive_changed, drive_c, false},
        {drive_c, "Tab F1 Up Space ; e", dirselect::drive_changed, drive_e, false},
        {drive_c, "Esc", dirselect::drive_unchanged, drive_c, false},
        {drive_c, "q Space", dirselect::drive_unchanged, drive_c, true},
        {drive_e, "1 Space", dirselect::drive_unchanged, drive_e, true},
        {drive_c, "f Space", dirselect::drive_unchanged, drive_c, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // The start drive is set in every pass because a successful case leaves another one
        // current.
        ASSERT_EQ(m().dos().set_drive(c.start_drive), machine::DosError::ok);
        const std::string before = machine::decode_screen(m()).to_text();
        Person person(c.keys);
        int result = -1;
        ASSERT_TRUE(with_keys(person, [&] { result = dirselect::choose_drive(0, 0); }));
        EXPECT_EQ(person.words_left(), 0u);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(m().dos().current_drive(), c.drive_after);
        EXPECT_EQ(person.ever_showed("指定したドライブは接続されていません."), c.message);
        const auto& dialog = person.before_word(0);
        EXPECT_NE(dialog.to_text().find(" 装置の変更 "), std::string::npos);
        EXPECT_NE(dialog.to_text().find("装置名を指定して下さい."), std::string::npos);
        EXPECT_NE(dialog.to_text().find("Esc:中断"), std::string::npos);
        // The dialog offers the current drive as its default: with 2 current, 'A' + 2 gives "C" in
        // reverse video.
        EXPECT_EQ(std::string(dialog.at(54, 13).text), std::string(1, static_cast<char>('A' + c.start_drive)));
        EXPECT_TRUE(dialog.at(54, 13).reverse);
        EXPECT_EQ(machine::decode_screen(m()).to_text(), before) << "the dialog is closed";
        EXPECT_EQ(m().far_heap().used(), 0u);
    }
}

TEST_F(DriveDialogTest, DirectFormChangesAtOnceWithoutAWindow) {
    // This machine replaces the constructor's. It has no F:, and its A: shares the host directory
    // of E:.
    start_machine([&](machine::MachineConfig& cfg) { cfg.dos.drives.push_back({'A', home_.str()}); });
    // The digit 1 has scan code 2, so the drive number is the code less 2: 0x04 gives 2, C:, and
    // 0x0A gives 8, I:. The order of the rows matters, since the drive is not reset between them:
    // the last two expect the C: that the second one chose.
    const struct {
        std::uint8_t key;  // the digit key's scan code
        int result;
        int drive_after;
    } cases[] = {
        {0x02, dirselect::drive_changed, 0},     // 1: A:
        {0x04, dirselect::drive_changed, drive_c},  // 3: C:
        {0x03, dirselect::drive_unchanged, drive_c},  // 2: B:, not there
        {0x0A, dirselect::drive_unchanged, drive_c},  // 9: I:
    };
    const std::string before = machine::decode_screen(m()).to_text();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        Person person("");
        int result = -1;
        // The script is empty, so any wait for a key would exhaust it and make `with_keys` return
        // false.
        ASSERT_TRUE(with_keys(person, [&] { result = dirselect::choose_drive(1, c.key); }));
        EXPECT_TRUE(person.screens.empty()) << "no key is asked for";
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(m().dos().current_drive(), c.drive_after);
        EXPECT_EQ(machine::decode_screen(m()).to_text(), before);
    }
}

}  // namespace
