/*
 * Runs the directory chooser on an emulated DOS machine with scripted keys and checks what the
 * user would see and what reaches the disk. A test makes host directories and sets the global
 * settings, starts a machine and hands a Person to choose(), which calls choose_directory and
 * checks that screen and far heap end up as they began. The Person keeps the screens shown before
 * its key words, so a test can look back at an earlier step after the call has ended. chdir works
 * on the running machine and therefore follows start_machine.
 */
#include "dirselect/tree_browser.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "console/dos_environment.hpp"
#include "dirselect_fixture.hpp"
#include "machine/dos/residents.hpp"
#include "state/program_state.hpp"

namespace {

using dirselect_fixture::DirselectTest;
using dirselect_fixture::Person;
using dirselect_fixture::sjis;

// DOS numbers drives from 0 for A:, so C: is 2 and the E: of the drive test is 4.
constexpr int drive_c = 2;

// The helpers read fixed cells of the 80-column screen: the path on row 5, the tree on rows 7 to
// 21, which makes 15 entries at a time, and the files on rows 8 to 22 in two columns starting at
// 52 and 66. A change of the window layout has to be followed here.
class TreeBrowserTest : public DirselectTest {
protected:
    // What one call left behind. words_left tells how many key words were not needed, which shows
    // whether a key ended the call earlier than the script expected.
    struct Run {
        bool returned = false;
        std::string result;
        std::size_t words_left = 0;
    };

    // choose_directory with the keys; the person stays for a look at what was shown.
    Run choose(Person& person) {
        Run run;
        const std::string before = machine::decode_screen(m()).to_text();
        run.returned = with_keys(person, [&] { run.result = dirselect::choose_directory(" TITLE ", "PROMPT"); });
        run.words_left = person.words_left();
        // A call that did not return may still have its windows open and its tree allocated, so
        // these checks apply to a normal return. The heap check expects zero, so a test must not
        // hold far memory of its own when it calls choose().
        if (run.returned) {
            EXPECT_EQ(machine::decode_screen(m()).to_text(), before) << "both windows are closed";
            EXPECT_EQ(m().far_heap().used(), 0u) << "the tree and the saved screens went back";
        }
        return run;
    }

    // The tree's cells of a row (columns 3-47); the right halves of
    // two-cell characters add nothing.
    static std::string tree_row(const machine::ScreenText& s, int row) { return trimmed(cells(s, row, 3, 45)); }
    // The path has 64 cells, the same length at which a chosen path is cut.
    static std::string path_line(const machine::ScreenText& s) { return trimmed(cells(s, 5, 8, 64)); }
    // Finds the cursor bar by its edges: columns 4 and 47 are reversed while column 3 is not. It
    // gives 0 when no row matches and -1 when two or more do, so a leftover second bar fails a
    // comparison with any real row.
    static int bar_row(const machine::ScreenText& s) {
        int found = 0;
        for (int row = 7; row <= 21; ++row)
            if (s.at(4, row).reverse && s.at(47, row).reverse && !s.at(3, row).reverse) found = found ? -1 : row;
        return found;
    }
    // Not trimmed: a name fills 8 cells and the extension with its dot 4, so F5.TXT is expected as
    // "F5      .TXT", and blank cells can be told from a leftover name.
    static std::string file_cell(const machine::ScreenText& s, int column, int row) { return cells(s, row, column, 12); }

    // A failed ASSERT leaves this helper but not the test that called it.
    void chdir(const char* path) { ASSERT_EQ(m().dos().chdir(path), machine::DosError::ok) << path; }

    // Flat directories D00 ... on C:.
    void make_flat(int count) {
        for (int i = 0; i < count; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "D%02d", i);
            make_dirs({name});
        }
    }
    // The path of an entry in the tree from make_flat. The root is entry 0, so directory numbers
    // lag by one: entry 20 is C:\D19.
    static std::string flat(int entry) {
        if (entry == 0) return "C:\\";
        char name[16];
        std::snprintf(name, sizeof name, "C:\\D%02d", entry - 1);
        return name;
    }
};

TEST_F(TreeBrowserTest, DrawsConnectorsFolderIconsAndTheLetterCaseOfTheSetting) {
    make_dirs({"A/A1", "A/A2", "B/B1"});
    for (const char name_case : {'1', '2'}) {
        SCOPED_TRACE(name_case);
        // The settings are global and outlive a machine, so each round sets the value before it
        // starts a new one.
        state::program.settings.name_case = name_case;
        start_machine();
        Person person("Esc");
        const Run run = choose(person);
        ASSERT_TRUE(run.returned);
        // Esc gives an empty path, which callers can tell from a chosen one.
        EXPECT_EQ(run.result, "");
        const auto& s = person.before_word(0);
        const bool lower = name_case == '2';
        const std::vector<std::string> rows = {
            lower ? " c:\\" : " C:\\",
            lower ? " ├📁 a" : " ├📁 A",           // A has a later sibling
            lower ? " │├📁 a1" : " │├📁 A1",       // A's line goes on past its children
            lower ? " │└📁 a2" : " │└📁 A2",
            lower ? " └📁 b" : " └📁 B",           // the last child of the root
            lower ? "   └📁 b1" : "   └📁 B1",     // B has no later sibling: no line
            "",
        };
        // Rows are compared from row 7 down. The empty seventh string checks that row 13, just
        // below the six entries, is blank.
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(tree_row(s, 7 + static_cast<int>(i)), rows[i]) << i;
        EXPECT_EQ(path_line(s), lower ? "c:\\" : "C:\\");
        // The current directory is the root here, so the cursor starts on the first entry.
        EXPECT_EQ(bar_row(s), 7);
        EXPECT_EQ(trimmed(cells(s, 4, 26, 7)), " TITLE");
        EXPECT_EQ(trimmed(cells(s, 23, 5, 40)), "PROMPT");
        EXPECT_NE(s.to_text().find("ファイルの一覧"), std::string::npos);
    }
}

// In the table, first equals cursor minus (row - 7): with the cursor on entry 20 at row 14, row 7
// shows entry 13. Paging moves the window by 15 and puts the cursor on its top row, so PgDn goes
// from 13 to 28, and a second one to 43. The last full window begins at 85, because 85 + 14 is
// entry 99; PgUp from there gives 70 and then 55. PgUp from 13 stops at 0.
TEST_F(TreeBrowserTest, KeysMoveTheCursorAndTheWindowOverAHundredEntries) {
    make_flat(99);  // entries 0-99
    start_machine();
    const struct {
        const char* keys;
        int cursor;  // entry under the cursor
        int row;     // its row
        int first;   // entry on row 7
    } cases[] = {
        {"", 20, 14, 13},  // the cursor on entry 20 stands on row 14
        {"Up", 19, 13, 13},
        {"Up Up Up Up Up Up Up", 13, 7, 13},
        {"Up Up Up Up Up Up Up Up", 12, 7, 12},  // scrolls down
        {"Ctrl+E Ctrl+E Ctrl+E Ctrl+E Ctrl+E Ctrl+E Ctrl+E Ctrl+E Ctrl+E", 11, 7, 11},
        {"Down Down Down Down Down Down Down", 27, 21, 13},
        {"Down Down Down Down Down Down Down Down", 28, 21, 14},  // scrolls up
        {"Ctrl+X Ctrl+X Ctrl+X Ctrl+X Ctrl+X Ctrl+X Ctrl+X Ctrl+X Up", 27, 20, 14},
        {"PgDn", 28, 7, 28},
        {"Right Ctrl+C", 43, 7, 43},
        {"PgUp", 0, 7, 0},
        {"PgUp PgDn PgDn", 30, 7, 30},
        {"End", 99, 21, 85},
        {"End PgDn Down", 99, 21, 85},
        {"End PgUp", 70, 7, 70},
        {"End Left Ctrl+R", 55, 7, 55},
        {"End Up Up Home", 0, 7, 0},
        {"Home PgUp Up", 0, 7, 0},
        {". ,", 0, 7, 0},
        {"Ctrl+W .", 99, 21, 85},
        {"Home /", 20, 14, 13},  // back to the current directory
        {"a x Tab F1 Ctrl+A", 20, 14, 13},  // keys without a meaning here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // D19 is entry 20, the starting point the table counts from. It is also where "/" brings
        // the cursor back to.
        chdir("C:\\D19");
        Person person(std::string(c.keys) + " Esc");
        const Run run = choose(person);
        ASSERT_TRUE(run.returned);
        // No word is left, so no earlier key closed the browser, not even the ones without a
        // meaning.
        EXPECT_EQ(run.words_left, 0u);
        // The last screen is the one shown before Esc, with the other keys done.
        const auto& s = person.screens.back();
        EXPECT_EQ(path_line(s), flat(c.cursor));
        EXPECT_EQ(bar_row(s), c.row);
        // substr(3) takes off "C:\" and leaves the name as the tree draws it.
        EXPECT_EQ(tree_row(s, 7), c.first == 0 ? " C:\\" : " ├📁 " + flat(c.first).substr(3));
        // Row 21 shows the entry 14 places after the top one. Entry 99 is the last child of the
        // root and gets the closing corner; the others have a later sibling.
        EXPECT_EQ(tree_row(s, 21), " " + std::string(c.first + 14 == 99 ? "└" : "├") + "📁 " + flat(c.first + 14).substr(3));
    }
}

// Six entries take rows 7 to 12, so the row is the cursor entry plus 7. With everything in view, a
// page key leaves the cursor where it is instead of moving it to the top.
TEST_F(TreeBrowserTest, FewEntriesFitTheWindowAndPagesDoNothing) {
    make_flat(5);  // entries 0-5
    start_machine();
    const struct {
        const char* keys;
        int cursor;
        int row;
    } cases[] = {
        {"", 0, 7}, {"PgDn", 0, 7}, {"End", 5, 12}, {"End PgUp", 5, 12}, {"End PgDn Down", 5, 12}, {"Down Down Up", 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Person person(std::string(c.keys) + " Esc");
        ASSERT_TRUE(choose(person).returned);
        const auto& s = person.screens.back();
        EXPECT_EQ(path_line(s), flat(c.cursor));
        EXPECT_EQ(bar_row(s), c.row);
        EXPECT_EQ(tree_row(s, 13), "");
    }
}

// Entries count in tree order: the root is 0, A1 to C1 are 1 to 4, C00 to C34 are 5 to 39 and BZ
// is 40. C05 is therefore entry 10. The match goes by a directory's own name, not its path, or BZ
// below C1 would not be found.
TEST_F(TreeBrowserTest, ShiftWithALetterJumpsToTheNextEntryOfThatInitialAndWraps) {
    // Entries 3 (B1) and 40 (C1\C34\BZ) begin with B; the cursor starts on 10.
    make_dirs({"A1", "A2", "B1", "D1"});
    for (int i = 0; i <= 34; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "C1/C%02d", i);
        make_dirs({name});
    }
    make_dirs({"C1/C34/BZ"});
    drive_c_.write("C1/C05/F5.TXT", "");
    drive_c_.write("C1/C34/BZ/BZ.TXT", "");
    start_machine();
    chdir("C:\\C1\\C05");
    // A capital is typed with Shift held. The small q moves nothing; it serves as the moment when
    // Shift is up and the file list may catch up.
    Person person("B q B Q Esc");
    ASSERT_TRUE(choose(person).returned);
    EXPECT_EQ(path_line(person.before_word(0)), "C:\\C1\\C05");
    EXPECT_EQ(path_line(person.before_word(1)), "C:\\C1\\C34\\BZ");
    EXPECT_EQ(file_cell(person.before_word(1), 52, 8), "F5      .TXT") << "no file list while Shift is held";
    EXPECT_EQ(file_cell(person.before_word(2), 52, 8), "BZ      .TXT") << "the list follows once Shift is let go";
    EXPECT_EQ(path_line(person.before_word(3)), "C:\\B1");
    // Row 10 is entry 3 with the root on row 7: the jump back past the end scrolled the window to
    // the top again.
    EXPECT_EQ(bar_row(person.before_word(3)), 10);
    EXPECT_EQ(path_line(person.before_word(4)), "C:\\B1") << "no entry begins with Q";
}

// The window holds two columns of 15, so the sixteenth file starts the second column and the
// thirtieth ends it. With 35 files written, F30 to F34 do not fit.
TEST_F(TreeBrowserTest, TheFileWindowListsUpToThirtyFilesOfTheCursorDirectory) {
    for (int i = 0; i < 35; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "A/F%02d.TXT", i);
        drive_c_.write(name, "");
    }
    drive_c_.write("A/.HIDDEN", "");
    drive_c_.write("B/ONE", "");
    make_dirs({"A/SUB"});
    const struct {
        char scan_attributes;
        char name_case;
        const char* first;  // nullptr: the hidden file's own (alias) name
        const char* sixteenth;
        const char* thirtieth;
    } cases[] = {
        {'1', '1', "F00     .TXT", "F15     .TXT", "F29     .TXT"},
        {'1', '2', "f00     .txt", "f15     .txt", "f29     .txt"},
        {'7', '1', nullptr, "F14     .TXT", "F28     .TXT"},  // hidden files too, never directories
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scan_attributes);
        // With '7' the hidden file takes the first place and pushes the rest down by one: the
        // sixteenth file is then F14 instead of F15 and the thirtieth F28 instead of F29.
        state::program.settings.scan_attributes = c.scan_attributes;
        state::program.settings.name_case = c.name_case;
        start_machine();
        chdir("C:\\A");
        Person person("Down Down Up Esc");
        ASSERT_TRUE(choose(person).returned);
        const auto& at_a = person.before_word(0);
        // The alias of .HIDDEN is not spelled out here. That F00 stands on the second row shows
        // well enough that one entry came before it.
        if (c.first) EXPECT_EQ(file_cell(at_a, 52, 8), c.first);
        else EXPECT_EQ(file_cell(at_a, 52, 9), "F00     .TXT");
        EXPECT_EQ(file_cell(at_a, 66, 8), c.sixteenth);
        EXPECT_EQ(file_cell(at_a, 66, 22), c.thirtieth);
        const auto& at_b = person.before_word(2);  // A, SUB, B
        EXPECT_EQ(path_line(at_b), c.name_case == '2' ? "c:\\b" : "C:\\B");
        // A name without an extension is shown without a dot.
        EXPECT_EQ(file_cell(at_b, 52, 8), c.name_case == '2' ? "one         " : "ONE         ");
        // Cells that held names for directory A have to be blank now, from the second row to the
        // last cell of the second column.
        EXPECT_EQ(file_cell(at_b, 52, 9), "            ");
        EXPECT_EQ(file_cell(at_b, 66, 22), "            ");
    }
}

TEST_F(TreeBrowserTest, EnterGivesTheCursorPathInUpperCaseCutTo64) {
    make_dirs({"work/sub", "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHHHHHH"});
    // The tree shows small letters with this setting, yet the result is expected in capitals.
    state::program.settings.name_case = '2';
    start_machine();
    chdir("C:\\WORK\\SUB");
    Person person("Enter");
    Run run = choose(person);
    EXPECT_EQ(run.result, "C:\\WORK\\SUB");

    // Seven levels of eight letters make 65 bytes; an eighth could not be named.
    Person deep("Home Down Down Down Down Down Down Down Down Up Enter");
    run = choose(deep);
    // "C:" and seven times nine bytes make 65, so the cut at 64 takes the last G.
    EXPECT_EQ(run.result, "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGG");
    // The root is entry 0 and the seven long names are 1 to 7, so eight Downs reach entry 8. That
    // is work; had HHHHHHHH been listed, it would stand there instead.
    EXPECT_EQ(path_line(deep.before_word(9)), "c:\\work") << "the eighth level is not in the tree";
}

TEST_F(TreeBrowserTest, EscDuringTheScanKeepsWhatWasFound) {
    make_dirs({"A/A1", "B", "C"});
    start_machine();
    // The first poll of the scan takes the x, the second (in A) the Esc.
    m().keyboard().push({'x', 0x2D, 0});
    // Both keys wait in the keyboard before the call, so the scan meets them. The Person's Space
    // then answers the message and its Esc closes the browser.
    m().keyboard().push({0x1B, 0x01, 0});
    Person person("Space Esc");
    ASSERT_TRUE(choose(person).returned);
    EXPECT_NE(person.before_word(0).to_text().find("ﾃﾞｨﾚｸﾄﾘ･ﾂﾘｰの検索が中断されました."), std::string::npos);
    const auto& s = person.before_word(1);
    EXPECT_EQ(tree_row(s, 7), " C:\\");
    // A is drawn with the closing corner because B and C were not found before the scan broke off,
    // and A1 is missing too.
    EXPECT_EQ(tree_row(s, 8), " └📁 A");
    EXPECT_EQ(tree_row(s, 9), "");
}

// The disk has 1 + 50 * 51 = 2551 entries, more than the tree takes. P40 is entry 1 + 40 * 51 =
// 2041, which puts its Q05 at 2047, the last of 2048 counted from 0.
TEST_F(TreeBrowserTest, AScanStopsAt2048Entries) {
    for (int p = 0; p < 50; ++p)
        for (int q = 0; q < 50; ++q) {
            char name[16];
            std::snprintf(name, sizeof name, "P%02d/Q%02d", p, q);
            make_dirs({name});
        }
    start_machine();
    Person person("End Enter");
    const Run run = choose(person);
    // P00 is entry 1, its Q00-Q49 entries 2-51, P01 entry 52 ...: entry 2047 is P40\Q05.
    EXPECT_EQ(run.result, "C:\\P40\\Q05");
    // Two key words, two screens: a message waiting for a key would have used one up.
    EXPECT_EQ(person.screens.size(), 2u) << "no message for a full tree";
}

// A name has one to eight characters and, after a single dot, up to three more; a colon or
// backslash is refused. The two Escs tell the cases apart. After a made directory the first closes
// the browser and one is left over, while after a refusal the first closes the field and the
// second the browser.
TEST_F(TreeBrowserTest, NewDirectoryNamesFollowTheRules) {
    make_dirs({"A", "B"});
    const struct {
        const char* name;
        bool made;
    } cases[] = {
        {"ABCDEFGH", true},       {"ABCDEFGHI", false},     {"A.B", true},          {"ABCDEFGH.ABC", true},
        {"ABC.DEFG", false},      {"ABCDEFGHI.A", false},   {".X", false},          {"X..Y", false},
        {"X:Y", false},           {"X\\Y", false},          {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_machine();
        chdir("C:\\A");
        const std::string typed = *c.name ? "\"" + std::string(c.name) + "\" " : "";
        Person person("k " + typed + "Enter Esc Esc");
        const Run run = choose(person);
        ASSERT_TRUE(run.returned);
        EXPECT_EQ(run.result, "");
        EXPECT_EQ(run.words_left, c.made ? 1u : 0u) << "a refused name is offered again";
        // DOS makes the host directory in lower case.
        std::string host_name = c.name;
        for (char& ch : host_name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // For the empty name the path is just "A/", which exists, so the second condition is
        // needed to count it as not made.
        EXPECT_EQ(drive_c_.exists("A/" + host_name) && *c.name, c.made);
        if (c.made) {
            const auto& s = person.screens.back();
            EXPECT_EQ(path_line(s), "C:\\A\\" + std::string(c.name));
            // The root is on row 7 and A on row 8; the new child follows its parent directly,
            // ahead of B.
            EXPECT_EQ(bar_row(s), 9);
            EXPECT_EQ(tree_row(s, 9), " │└📁 " + std::string(c.name));
            EXPECT_EQ(tree_row(s, 10), " └📁 B");
            // Without this, a later round would find a second directory in A, and the rows and
            // corners expected above would no longer fit.
            std::filesystem::remove(drive_c_.path() / "A" / host_name);
        }
    }
}

TEST_F(TreeBrowserTest, EscInTheNewDirectoryFieldLeavesListAndScreenAsBefore) {
    make_flat(30);
    for (const char* moves : {"Down Down", "End"}) {  // a row in the middle, and row 21
        SCOPED_TRACE(moves);
        start_machine();
        Person person(std::string(moves) + " k \"NEW\" Esc Down Esc");
        ASSERT_TRUE(choose(person).returned);
        // The screen before k: index 2 after two Downs, index 1 after the single End.
        const auto& before_k = person.screens.at(moves[0] == 'E' ? 1 : 2);
        // The last two words are Down and Esc, so the screen before Down shows what Esc in the
        // field left.
        const auto& after_esc = person.screens.at(person.screens.size() - 2);
        EXPECT_EQ(after_esc.to_text(), before_k.to_text());
        EXPECT_EQ(bar_row(after_esc), bar_row(before_k));
        // Down goes from entry 2 to 3, but from End it stays on 30, the last one; an entry left
        // over from the given-up name would change that.
        EXPECT_EQ(path_line(person.screens.back()), moves[0] == 'E' ? flat(30) : flat(3))
            << "the list is as before";
        EXPECT_FALSE(drive_c_.exists("new"));
    }
}

// A cache file may describe a tree deeper than any path DOS can name; a new
// directory below its deepest entry is refused, and Esc leaves all as it was.
TEST_F(TreeBrowserTest, NoNewDirectoryBelowACachedPathTooLongForDos) {
    // A cache line is the depth in two digits, a blank, the full path and CR LF. Nine levels of 13
    // characters after "C:" make a path of 119.
    std::string cache = "00 C:\\\r\n";
    std::string path = "C:";
    for (int depth = 1; depth <= 9; ++depth) {
        path += "\\ABCDEFGH.AB" + std::to_string(depth);
        cache += "0" + std::to_string(depth) + " " + path + "\r\n";
    }
    drive_c_.write("DOLVAN.DIR", cache);
    start_machine();
    Person person("End k \"X\" Enter Esc Enter");
    const Run run = choose(person);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(run.words_left, 0u) << "the name is offered again until Esc";
    EXPECT_EQ(run.result, path.substr(0, 64)) << "the list is as before";
    // Index 1 is the screen after End and before k; the last screen, before the final Enter, has
    // to match it.
    const auto& before_k = person.screens.at(1);
    EXPECT_EQ(person.screens.back().to_text(), before_k.to_text());
}

// End puts D29, entry 30, on row 21 with D15 on row 7. The new entry 31 goes below it, so the
// window moves by one: D16 comes to row 7 and D29 to row 20.
TEST_F(TreeBrowserTest, ANewDirectoryOnTheLastRowScrollsTheWindowUp) {
    make_flat(30);
    start_machine();
    Person person("End k \"X\" Enter Up Esc");
    ASSERT_TRUE(choose(person).returned);
    const auto& made = person.screens.at(person.screens.size() - 2);
    EXPECT_EQ(path_line(made), "C:\\D29\\X");
    EXPECT_EQ(bar_row(made), 21);
    EXPECT_EQ(tree_row(made, 21), "   └📁 X");
    EXPECT_EQ(tree_row(made, 20), " └📁 D29");
    EXPECT_EQ(tree_row(made, 7), " ├📁 D16");
    EXPECT_EQ(path_line(person.screens.back()), "C:\\D29");
    EXPECT_EQ(bar_row(person.screens.back()), 20);
    EXPECT_TRUE(drive_c_.exists("D29/x"));
}

TEST_F(TreeBrowserTest, WritesTheCacheAndTheNextRunReadsIt) {
    make_dirs({"A/A1", "B"});
    for (const char place : {'1', '2'}) {
        SCOPED_TRACE(place);
        state::program.settings.tree_cache_place = place;
        // Place '1' is the root of the listed drive. Place '2' is the home directory, where the
        // drive letter is part of the file name.
        const std::string file = place == '2' ? "dolvan_c.dir" : "dolvan.dir";
        const testing_support::HostDir& where = place == '2' ? home_ : drive_c_;
        start_machine();
        Person writer("w Esc");
        ASSERT_TRUE(choose(writer).returned);
        EXPECT_EQ(where.read(file), "00 C:\\\r\n01 C:\\A\r\n02 C:\\A\\A1\r\n01 C:\\B\r\n");

        // Made behind DOS's back: the cache does not know it until R.
        make_dirs({place == '2' ? "N2" : "N1"});
        start_machine();
        Person reader("r Esc");
        ASSERT_TRUE(choose(reader).returned);
        // The new directory exists on the disk but not in the cache, so B still closes the tree
        // until r scans again.
        EXPECT_EQ(tree_row(reader.before_word(0), 10), " └📁 B");
        EXPECT_EQ(tree_row(reader.before_word(0), 11), "");
        EXPECT_EQ(tree_row(reader.before_word(1), 11), std::string(" └📁 ") + (place == '2' ? "N2" : "N1"));
        EXPECT_EQ(where.read(file), "00 C:\\\r\n01 C:\\A\r\n02 C:\\A\\A1\r\n01 C:\\B\r\n") << "R does not write";
        std::filesystem::remove(where.path() / file);
        // The second round expects the same cache text and tree, so neither the file nor the extra
        // directory may stay.
        std::filesystem::remove(drive_c_.path() / (place == '2' ? "N2" : "N1"));
    }
    state::program.settings.name_case = '2';
    state::program.settings.tree_cache_place = '1';
    start_machine();
    Person lower("w Esc");
    ASSERT_TRUE(choose(lower).returned);
    // The first two lines have 8 and 9 bytes with their CR LF. The names go into the file in the
    // letter case of the setting.
    EXPECT_EQ(drive_c_.read("dolvan.dir").substr(0, 17), "00 c:\\\r\n01 c:\\a\r\n");
}

TEST_F(TreeBrowserTest, ACacheFileIsReadLineByLine) {
    std::string cache = "00 Q:\\\r\n01 C:\\A\r\n02 C:\\A\\B\r\n03 C:\\A\\B\\C\r\n04 C:\\A\\B\\C\\D\r\n05 C:\\A\\B\\C\\D\\E\r\n"
                        "NOSPACE\r\n01 C:\\Z\r\n";
    drive_c_.write("DOLVAN.DIR", cache);
    // REAL is on the disk but missing from the file. Its absence from the rows below shows that
    // the cache stands in for a scan.
    make_dirs({"REAL"});
    start_machine();
    Person person("End Esc");
    ASSERT_TRUE(choose(person).returned);
    const auto& s = person.before_word(0);
    EXPECT_EQ(tree_row(s, 7), " C:\\") << "the drive letter in the file is not used";
    // Levels 2 to 4 have no later sibling and leave two blanks each, six in all, between the line
    // of level 1 and the corner of E.
    EXPECT_EQ(tree_row(s, 12), " │      └📁 E") << "depth 05 is 5; level 1 goes on to Z";
    // The line without a blank is dropped and reading goes on, so Z comes right after E.
    EXPECT_EQ(tree_row(s, 13), " └📁 Z");
    EXPECT_EQ(tree_row(s, 14), "");
    EXPECT_EQ(path_line(person.before_word(1)), "C:\\Z");

    // Only 2048 lines are used.
    cache = "00 C:\\\r\n";
    // The file has 2100 lines; with the root as entry 0, the last one used is L2047.
    for (int i = 1; i < 2100; ++i) cache += "01 C:\\L" + std::to_string(i) + "\r\n";
    drive_c_.write("DOLVAN.DIR", cache);
    start_machine();
    Person many("End Enter");
    EXPECT_EQ(choose(many).result, "C:\\L2047");

    // An empty file is a tree of the root alone.
    drive_c_.write("DOLVAN.DIR", "");
    start_machine();
    Person empty("Down End Enter");
    EXPECT_EQ(choose(empty).result, "C:\\");
}

TEST_F(TreeBrowserTest, AMonitoredChangeRescansAndRewritesTheCacheAtTheFirstKeyPoll) {
    make_dirs({"A"});
    auto with_monitor = [](machine::MachineConfig& cfg) { cfg.residents.directory_monitor = true; };
    start_machine(with_monitor);
    Person writer("w Esc");
    ASSERT_TRUE(choose(writer).returned);
    ASSERT_EQ(drive_c_.read("dolvan.dir"), "00 C:\\\r\n01 C:\\A\r\n");

    make_dirs({"B"});
    start_machine(with_monitor);
    // The change is noted on the machine that is about to be browsed, so it has to come after
    // start_machine, which sets up a new one.
    m().residents().note_directory_change(drive_c);
    Person person("Esc");
    ASSERT_TRUE(choose(person).returned);
    EXPECT_EQ(tree_row(person.before_word(0), 9), " └📁 B") << "scanned despite the cache";
    EXPECT_EQ(drive_c_.read("dolvan.dir"), "00 C:\\\r\n01 C:\\A\r\n01 C:\\B\r\n");
    // The result 0 means that no change is pending any more, so a later look at the drive would
    // not scan again for the same one.
    EXPECT_EQ(console::monitor_drive_changed(drive_c), 0) << "the browser took the change";

    // Without a cache file a change means only a scan.
    std::filesystem::remove(drive_c_.path() / "dolvan.dir");
    start_machine(with_monitor);
    m().residents().note_directory_change(drive_c);
    Person no_cache("Esc");
    ASSERT_TRUE(choose(no_cache).returned);
    EXPECT_FALSE(drive_c_.exists("dolvan.dir"));
}

TEST_F(TreeBrowserTest, ANewDirectoryIsWrittenToAnExistingCacheAtOnce) {
    make_dirs({"A"});
    start_machine([](machine::MachineConfig& cfg) { cfg.residents.directory_monitor = true; });
    drive_c_.write("DOLVAN.DIR", "00 C:\\\r\n01 C:\\A\r\n");
    Person person("k \"NEW\" Enter Esc");
    ASSERT_TRUE(choose(person).returned);
    // NEW stands right after its parent and ahead of A: a new entry is put in place without
    // sorting. The file is rewritten though w was not pressed.
    EXPECT_EQ(drive_c_.read("DOLVAN.DIR"), "00 C:\\\r\n01 C:\\NEW\r\n01 C:\\A\r\n");
    // The browser's own new directory must not be left pending as a change made by others.
    EXPECT_EQ(console::monitor_drive_changed(drive_c), 0);
}

TEST_F(TreeBrowserTest, ACacheThatCannotBeWrittenIsSkippedSilently) {
    make_dirs({"A", "DOLVAN.DIR"});  // a directory in the cache file's place
    state::program.core = state::CoreState{};
    // For place '2' the home directory is one that does not exist; for place '1' the directory
    // named DOLVAN.DIR blocks the file.
    std::strcpy(state::program.core.home_dir, "E:\\MISSING\\");
    for (const char place : {'1', '2'}) {
        SCOPED_TRACE(place);
        state::program.settings.tree_cache_place = place;
        start_machine();
        Person person("w Down Enter");
        const Run run = choose(person);
        ASSERT_TRUE(run.returned);
        EXPECT_EQ(run.result, "C:\\A");
        // Three words and three screens: Down and Enter reached the tree, which the result C:\A
        // confirms.
        EXPECT_EQ(person.screens.size(), 3u) << "no message waits for a key";
        EXPECT_FALSE(home_.exists("missing"));
    }
}

TEST_F(TreeBrowserTest, DrivesChangeByDialogOrDigit) {
    std::filesystem::create_directories(home_.path() / "H1");
    make_dirs({"A"});
    start_machine();
    const struct {
        const char* keys;
        const char* result;
        int drive_after;
        bool message;
    } cases[] = {
        {"l e Enter", "E:\\", 4, false},
        {"l e Down Enter", "E:\\H1", 4, false},
        {"5 Down Enter", "E:\\H1", 4, false},
        {"l Enter Down Enter", "C:\\A", drive_c, false},
        {"l q Space Down Enter", "C:\\A", drive_c, true},
        {"2 Down Enter", "C:\\A", drive_c, false},  // B: is not there: nothing happens
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // A successful change leaves DOS on the new drive, so each case has to begin by going back
        // to C:.
        ASSERT_EQ(m().dos().set_drive(drive_c), machine::DosError::ok);
        Person person(c.keys);
        const Run run = choose(person);
        ASSERT_TRUE(run.returned);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(m().dos().current_drive(), c.drive_after);
        // The message belongs to the dialog. A digit for a missing drive is ignored without one.
        EXPECT_EQ(person.ever_showed("指定したドライブは接続されていません."), c.message);
    }
}

TEST_F(TreeBrowserTest, NoMemoryForTheTreeEndsTheProgram) {
    start_machine();
    // Leaves 1000 bytes free, too few for the tree.
    m().far_heap().set_capacity(m().far_heap().used() + 1000);
    Person person("Esc");
    // Stays -1 if choose_directory returns, so the expected exit code 0 cannot come from a call
    // that did not end the program.
    int code = -1;
    m().set_front_end(&person);
    try {
        dirselect::choose_directory(" T ", "P");
    } catch (const machine::ProgramExit& e) {
        code = e.code;
    }
    // The machine belongs to the fixture and outlives the local Person, so its pointer is taken
    // back before the test ends.
    m().set_front_end(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_NE(machine::decode_screen(m()).to_text().find("メモリ不足です."), std::string::npos);
}

}  // namespace
