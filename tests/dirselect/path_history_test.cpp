/*
 * Checks the directory history from typed text to chosen path. Typed paths are resolved to full
 * names, added to a list of at most 45 slots that is saved in the home directory, loaded back from
 * a file, and picked from a paged dialog. The history is part of the global program state, so both
 * fixtures reset it before a test. The first fixture needs only a machine with drive E:, while the
 * dialog tests also need the drawn screen and a person typing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "dirselect/path_history.hpp"
#include "dirselect_fixture.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "support/host_dir.hpp"
#include "state/program_state.hpp"

namespace {

using testing_support::HostDir;

class PathHistoryTest : public ::testing::Test {
protected:
    // `config()` runs while the members are still being built and uses `drive_e_`, so that member
    // has to be declared before `machine_`.
    PathHistoryTest() : machine_(config()), scope_(machine_) {
        state::program.history = dirselect::PathHistory{};
        std::strcpy(state::program.core.home_dir, "E:\\");
        machine_.dos().set_drive(4);
    }
    machine::MachineConfig config() {
        machine::MachineConfig cfg;
        std::filesystem::create_directories(drive_e_.path() / "WORK" / "SUB");
        cfg.dos.drives = {{'E', drive_e_.str()}};
        cfg.dos.host_working_directory = drive_e_.str();
        return cfg;
    }
    // An input that cannot be resolved shows up as an empty string.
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
    // Relative inputs start from E:\WORK, the directory made current above. In "..\..\..\x" the
    // first ".." reaches the root and the other two stay there, giving E:\X. In the rows with
    // bytes 83h 5Ch the pair is one character, so a following ".." removes it whole.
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
        {"\\:\\a\\..\\..\\b", "\\:\\B"},  // ".." stops at the root whatever the drive letter
    };
    for (const auto& c : cases) EXPECT_EQ(resolve(c.input), c.expected) << c.input;
}

TEST_F(PathHistoryTest, AddingMovesDuplicatesToTheEndAndDropsTheOldest) {
    state::program.history.enabled = true;
    dirselect::add_history_path("E:\\ONE");
    dirselect::add_history_path("E:\\TWO");
    // Resolving turns this into E:\ONE, in upper case and without the closing backslash, so it
    // matches the first slot. That path moves to the end and the count stays 2.
    dirselect::add_history_path("e:\\one\\");
    auto& h = state::program.history;
    ASSERT_EQ(h.count, 2);
    EXPECT_STREQ(h.slots[0], "E:\\TWO");
    EXPECT_STREQ(h.slots[1], "E:\\ONE");
    EXPECT_EQ(h.next, 2);

    // Two paths and 44 more make 46, one above the limit, so E:\TWO at the front is dropped.
    // `next` follows the count until the list is full and then stays at 44, the last slot.
    for (int i = 0; i < 44; ++i) dirselect::add_history_path(("E:\\P" + std::to_string(i)).c_str());
    EXPECT_EQ(h.count, 45);
    EXPECT_EQ(h.next, 44);
    EXPECT_STREQ(h.slots[0], "E:\\ONE") << "the oldest path went";
    EXPECT_STREQ(h.slots[44], "E:\\P43");

    // With the list full, each new path pushes out the front one: E:\ONE goes and E:\P0 moves up
    // to slot 0.
    dirselect::add_history_path("E:\\NEW");
    EXPECT_EQ(h.count, 45);
    EXPECT_STREQ(h.slots[0], "E:\\P0");
    EXPECT_STREQ(h.slots[44], "E:\\NEW");

    // A path already present moves to the end even when the history is full.
    dirselect::add_history_path("E:\\P10");
    EXPECT_EQ(h.count, 45);
    EXPECT_STREQ(h.slots[44], "E:\\P10");
    // Taking P10 out closes the gap, so NEW slides from slot 44 to 43. Nothing is dropped from the
    // front, because no path was added to the total.
    EXPECT_STREQ(h.slots[43], "E:\\NEW");

    // Adding also saves the list to the home directory, one path to a line ended by CR and LF. The
    // first eight bytes reach one character into the second line, which shows that no blank line
    // follows the first.
    const std::string file = drive_e_.read("dolvan.phs");
    EXPECT_EQ(file.substr(0, 8), "E:\\P0\r\nE");
    EXPECT_EQ(file.substr(file.size() - 8), "E:\\P10\r\n");
}

TEST_F(PathHistoryTest, ASlotInLowerCaseIsTheSamePath) {
    // Slots come back from the file as written, and the list turns them to
    // the name case; a path added again still finds its slot.
    drive_e_.write("H.PHS", "e:\\one\r\ne:\\two\r\n");
    // Loading also enables the history. Without that the add below would be ignored, since the
    // fixture leaves it disabled.
    dirselect::load_history("E:\\H.PHS");
    dirselect::add_history_path("E:\\ONE");
    auto& h = state::program.history;
    ASSERT_EQ(h.count, 2);
    EXPECT_STREQ(h.slots[0], "E:\\TWO");
    EXPECT_STREQ(h.slots[1], "E:\\ONE");
}

TEST_F(PathHistoryTest, LoadsAtMost45LinesCutTo66) {
    // Of 50 lines the first 45 are kept and the rest ignored. The long line is cut to 66 bytes,
    // three for "C:\" and 63 of the letters, and its remainder does not become a path of its own.
    // In the last row a bare LF ends a line, and the final line counts without any line end.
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
    // Each load replaces the list instead of adding to it: the second row expects 10 right after
    // 45.
    for (const auto& c : cases) {
        drive_e_.write("H.PHS", c.content);
        dirselect::load_history("E:\\H.PHS");
        EXPECT_TRUE(state::program.history.enabled);
        EXPECT_EQ(state::program.history.count, c.count);
        EXPECT_EQ(state::program.history.next, c.next);
        EXPECT_EQ(std::string(state::program.history.slots[0]), c.first);
    }
    // A missing file empties the list but leaves the history enabled, so paths can still be
    // collected.
    dirselect::load_history("E:\\MISSING.PHS");
    EXPECT_TRUE(state::program.history.enabled);
    EXPECT_EQ(state::program.history.count, 0);
}

}  // namespace

namespace {

TEST_F(PathHistoryTest, AddingIsSkippedWhileDisabledOrUnresolvableAndSurvivesAnUnwritableFile) {
    auto& h = state::program.history;
    dirselect::add_history_path("E:\\ONE");
    EXPECT_EQ(h.count, 0) << "a disabled history takes nothing";
    EXPECT_FALSE(drive_e_.exists("dolvan.phs"));

    h.enabled = true;
    dirselect::add_history_path("Q:relative");  // no such drive: nothing to resolve against
    EXPECT_EQ(h.count, 0);

    // The home directory does not exist, so the list cannot be saved. The path must still be kept
    // in memory, and the directory must not be created as a side effect.
    std::strcpy(state::program.core.home_dir, "E:\\MISSING\\");
    dirselect::add_history_path("e:\\work\\sub");
    ASSERT_EQ(h.count, 1);
    EXPECT_STREQ(h.slots[0], "E:\\WORK\\SUB");
    EXPECT_FALSE(drive_e_.exists("missing"));
}

using dirselect_fixture::DirselectTest;
using dirselect_fixture::Person;

// The base class resets the settings and the core state but not the history, so this class clears
// it before and after each test.
class HistoryDialogTest : public DirselectTest {
protected:
    HistoryDialogTest() {
        start_machine();
        state::program.history = dirselect::PathHistory{};
        state::program.history.enabled = true;
    }
    ~HistoryDialogTest() override { state::program.history = dirselect::PathHistory{}; }

    // Writes the slots directly, so nothing is resolved or saved. The paths are in lower case on
    // purpose: the upper-case results expected later show the dialog applying the name case. At 45
    // paths `next` is 44, as it is after adding.
    static void fill(int count) {
        auto& h = state::program.history;
        for (int i = 0; i < count; ++i) std::snprintf(h.slots[i], sizeof h.slots[i], "c:\\p%02d", i);
        h.count = static_cast<std::int16_t>(count);
        h.next = static_cast<std::int16_t>(count == 45 ? 44 : count);
    }
    // The row of the inverted bar in the list, or 0.
    static int bar_row(const machine::ScreenText& s) {
        // The list occupies rows 5 to 19. Both ends of the 60-column bar must be inverted, so a
        // single inverted cell is not taken for it.
        for (int row = 5; row <= 19; ++row)
            if (s.at(15, row).reverse && s.at(74, row).reverse) return row;
        return 0;
    }
};

TEST_F(HistoryDialogTest, PagesOfFifteenLinesWithTheEmptyLineLast) {
    // The empty line follows the last path and the cursor starts on it. With n paths it is on page
    // n / 15 + 1 at row 5 + n % 15: 14 paths give page 1, row 19, and 20 give page 2, row 10.
    // Paging keeps the line within the page: with 20 paths, "PgUp Up PgDn" goes from P05 to P04
    // and then to P19.
    const struct {
        int paths;
        const char* keys;
        const char* first_page;  // the page indicator as the dialog opens
        int first_row;           // the cursor's row as it opens
        const char* chosen;      // nullptr: Esc
    } cases[] = {
        {0, "Enter", " 1/1", 5, ""},
        {14, "Enter", " 1/1", 19, ""},
        {15, "Enter", " 2/2", 5, ""},
        {15, "PgUp Enter", " 2/2", 5, "C:\\P00"},
        {14, "Down Enter", " 1/1", 19, "C:\\P00"},  // wraps within the page
        {14, "Up Enter", " 1/1", 19, "C:\\P13"},
        {15, "Down Enter", " 2/2", 5, ""},          // a one-line page
        {20, "Up Up Enter", " 2/2", 10, "C:\\P18"},
        {20, "Ctrl+E Ctrl+X Ctrl+X Down Enter", " 2/2", 10, "C:\\P16"},
        {20, "PgUp Up PgDn Enter", " 2/2", 10, "C:\\P19"},
        {20, "Left Ctrl+E Ctrl+M", " 2/2", 10, "C:\\P04"},
        {30, "Ctrl+R PgUp Down Down Right Ctrl+C Enter", " 3/3", 5, ""},
        {30, "PgUp PgUp Down Down PgDn Enter", " 3/3", 5, "C:\\P17"},
        {30, "PgDn Right Enter", " 3/3", 5, ""},
        {45, "PgUp PgUp PgUp PgUp Enter", " 4/4", 5, "C:\\P00"},
        {20, "Up a Tab Esc", " 2/2", 10, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.paths) + " paths, " + c.keys);
        // The slots are filled again for each case, because the dialog changes the letter case of
        // the stored paths.
        fill(c.paths);
        const std::string before = machine::decode_screen(m()).to_text();
        Person person(c.keys);
        std::optional<std::string_view> chosen;
        ASSERT_TRUE(with_keys(person, [&] { chosen = dirselect::choose_history_path(" TITLE ", state::program.history); }));
        EXPECT_EQ(person.words_left(), 0u);
        ASSERT_FALSE(person.screens.empty());
        const auto& first = person.before_word(0);
        EXPECT_EQ(cells(first, 3, 68, 4), c.first_page);
        EXPECT_EQ(bar_row(first), c.first_row);
        EXPECT_EQ(cells(first, 3, 35, 7), " TITLE ");
        // Esc returns no value, whereas Enter on the empty line returns an empty string. The two
        // must be told apart.
        if (c.chosen == nullptr) {
            EXPECT_FALSE(chosen.has_value());
        } else {
            ASSERT_TRUE(chosen.has_value());
            EXPECT_EQ(std::string(*chosen), c.chosen);
        }
        EXPECT_EQ(machine::decode_screen(m()).to_text(), before) << "the window is closed";
        EXPECT_EQ(m().far_heap().used(), 0u);
    }
}

TEST_F(HistoryDialogTest, ShowsEachPageInTheLetterCaseOfTheSettingAndChangesNothingElse) {
    // Seventeen paths put P15, slot 16 and the empty line on page 2, in rows 5 to 7.
    fill(17);
    std::strcpy(state::program.history.slots[16], "C:\\A-VERY-LONG-DIRECTORY-NAME\\THAT-GOES-ON\\AND-ON-PAST-SIXTY-BYTES");
    state::program.settings.name_case = '2';
    Person person("PgUp PgDn Esc");
    ASSERT_TRUE(with_keys(person, [&] { dirselect::choose_history_path(" T ", state::program.history); }));
    const auto& page2 = person.before_word(0);
    EXPECT_EQ(trimmed(cells(page2, 5, 15, 60)), "c:\\p15");
    // The path has 66 characters and the first 60 end at "sixty". Reading 61 cells also takes in
    // the column after the list, which must be blank.
    EXPECT_EQ(cells(page2, 6, 15, 61), "c:\\a-very-long-directory-name\\that-goes-on\\and-on-past-sixty ")
        << "cut to 60 cells";
    EXPECT_EQ(trimmed(cells(page2, 7, 15, 60)), "");
    const auto& page1 = person.before_word(1);
    EXPECT_EQ(cells(page1, 3, 69, 1), "1");
    EXPECT_EQ(trimmed(cells(page1, 5, 15, 60)), "c:\\p00");
    EXPECT_EQ(trimmed(cells(page1, 19, 15, 60)), "c:\\p14");
    // The new letter case is written into the slot itself, over its full length. Only the display
    // is cut to 60.
    EXPECT_STREQ(state::program.history.slots[16], "c:\\a-very-long-directory-name\\that-goes-on\\and-on-past-sixty-bytes");
    EXPECT_EQ(state::program.history.count, 17);
}

}  // namespace
