/*
 * Drives the program's main loop with scripted keys and compares the resulting screen, program
 * state and recorded commands with tables of expected values. A test writes an archive to drive C,
 * runs a key script on it and gets back an outcome: either the script ran out with the program
 * still running, or the program ended with an exit code. The checks then read the global
 * state::program and the screen of that last run, so whatever is to be compared with a later run
 * has to be copied out first. CommandRecorder notes which commands the keys reached, and a derived
 * fixture adds the checks for the directory shown while Shift is held.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/entry.hpp"
#include "catalogue/fixtures.hpp"
#include "console/glyph_tables.hpp"
#include "console/screen_layout.hpp"
#include "core/loop_run.hpp"
#include "core/loop_texts.hpp"
#include "listview/list_screen.hpp"
#include "machine/display/sjis.hpp"
#include "machine/dos/dos.hpp"
#include "support/host_dir.hpp"
#include "state/program_state.hpp"

namespace {

using loop_testing::cells_text;
using loop_testing::CommandRecorder;
using loop_testing::lzh_archive;
using loop_testing::numbered_names;
using loop_testing::Outcome;
using loop_testing::ScriptedRun;
using loop_testing::tagged_indices;

// Half open: range(3, 10) gives 3 to 9, and equal bounds give an empty vector.
std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

// Copies byte for byte, so NULs inside archive data survive the conversion.
fixtures::Bytes bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::string script_label(const std::string& script) { return "keys: " + script; }

const char* const tag_arrow = "\xE2\x96\xB6";  // the tag mark as the screen reads back

class MainLoop : public ::testing::Test {
protected:
    // Writes the archive again before every run, so a case does not depend on what an earlier one
    // left in the file. The cases expect the cursor, the tags and the page to start from zero in
    // each run.
    Outcome run_on(const std::string& archive_name, const std::string& bytes, const std::string& script) {
        run_.drive_c.write(archive_name, bytes);
        return run_.run({archive_name}, script);
    }
    ScriptedRun run_;
};

// Space toggles the tag and steps down, Tab toggles without moving. Home clears the tags if there
// are some and otherwise tags all, so "Space Space Space Home Home" ends with all ten. Ctrl+Home
// and Ctrl+Z invert: with 0, 1 and 2 tagged the result is 3 to 9. In "Space Up Space" the second
// Space takes the tag off member 0 again and leaves the cursor on 1.
TEST_F(MainLoop, TagKeysKeepTheCountTheMarksAndTheCursor) {
    const struct {
        const char* script;
        std::vector<int> tagged;
        int cursor;
    } cases[] = {
        {"Space", {0}, 1},
        {"Space Space", {0, 1}, 2},
        {"Tab", {0}, 0},
        {"Tab Tab", {}, 0},
        {". Space", {9}, 9},  // the last member: tagged, and the cursor cannot move on
        {"Space Space Space Home", {}, 3},
        {"Space Space Space Home Home", range(0, 10), 3},
        {"Ctrl+W", range(0, 10), 0},
        {"Space Space Space Ctrl+Home", range(3, 10), 3},
        {"Space Ctrl+Z", range(1, 10), 1},
        {"Space Up Space", {}, 1},
    };
    const std::string archive = lzh_archive(numbered_names(10));
    for (const auto& c : cases) {
        SCOPED_TRACE(script_label(c.script));
        const Outcome out = run_on("TEN.LZH", archive, c.script);
        // An exhausted script means that the program is still in its loop, so the state and the
        // screen below are those of a live list and not of a finished program.
        ASSERT_TRUE(out.exhausted);
        EXPECT_EQ(tagged_indices(10), c.tagged);
        // The count is kept apart from the marks on the entries, so both are compared with the
        // same expected list.
        EXPECT_EQ(state::program.catalogue.tagged_count, static_cast<int>(c.tagged.size()));
        EXPECT_EQ(state::program.catalogue.cursor_index, c.cursor);

        const auto screen = run_.screen();
        for (int i = 0; i < 10; ++i) {
            // Untagged members are checked as well, which catches a mark that stays on the screen
            // after its tag is gone.
            const bool tagged = std::find(c.tagged.begin(), c.tagged.end(), i) != c.tagged.end();
            // Member i of this list stands in row 4 + i, with its mark in column 2.
            EXPECT_EQ(screen.at(2, 4 + i).text, tagged ? tag_arrow : " ") << "mark of member " << i;
        }
        const std::string count = std::to_string(c.tagged.size());
        // The count is right-aligned in the three cells from column 40 of row 3: none tagged reads
        // as two blanks and "0", ten as one blank and "10".
        EXPECT_EQ(cells_text(screen, 40, 3, 3), std::string(3 - count.size(), ' ') + count);
        EXPECT_TRUE(loop_testing::all_reverse(screen, 40, 3, 3));
    }
}

// With 120 members the first page holds 0 to 94 and the second starts at 95. Ctrl+D moves by 19, a
// fifth of a page, and Ctrl+S moves back. The keys "." and "," go to the last and first member of
// the current page, so "PgDn ." ends on 119, the last member there is, and not on 189. The letters
// x, d, e and r run commands when typed plain and move the cursor or the page when typed with
// Ctrl.
TEST_F(MainLoop, CursorAndPageKeysAndTheLettersTheyShareWithCommands) {
    const struct {
        const char* script;
        int cursor;
        int page;
        // Empty for the keys that move, so that a cursor key which also starts a command fails the
        // case.
        std::vector<std::string> calls;
    } cases[] = {
        {"Down", 1, 0, {}},
        {"Ctrl+X", 1, 0, {}},
        {"x", 0, 0, {"execute"}},
        {"Ctrl+D", 19, 0, {}},
        {"d", 0, 0, {"delete"}},
        {"Right Ctrl+S", 0, 0, {}},
        {"Down Ctrl+E", 0, 0, {}},
        {"e", 0, 0, {"edit"}},
        {"PgDn", 95, 95, {}},
        {"Ctrl+C", 95, 95, {}},
        {"PgDn PgDn", 95, 95, {}},  // the last page: nothing
        {"PgDn Ctrl+R", 0, 0, {}},
        {"PgUp", 0, 0, {}},  // the first page: nothing
        {"r", 0, 0, {"execute"}},
        {".", 94, 0, {}},
        {"PgDn .", 119, 95, {}},
        {"PgDn . ,", 95, 95, {}},
        {"Down Down Space", 3, 0, {}},
    };
    const std::string archive = lzh_archive(numbered_names(120));
    for (const auto& c : cases) {
        SCOPED_TRACE(script_label(c.script));
        // Built inside the loop, so that the calls compared below are those of this case.
        CommandRecorder recorder;
        const Outcome out = run_on("MANY.LZH", archive, c.script);
        ASSERT_TRUE(out.exhausted);
        EXPECT_EQ(state::program.catalogue.cursor_index, c.cursor);
        EXPECT_EQ(state::program.view.page_first, c.page);
        EXPECT_EQ(CommandRecorder::calls(), c.calls);
        // The status row follows the cursor on every pass.
        const std::string name(catalogue::name_of(state::program.catalogue.entries[static_cast<std::size_t>(c.cursor)]));
        // Compares as many cells as the name is long; the padding behind it is not checked here.
        EXPECT_EQ(cells_text(run_.screen(), 4, listview::status_row, static_cast<int>(name.size())), name);
    }
}

// 95 members fill one page exactly, the boundary at which a second, empty page could appear by
// mistake.
TEST_F(MainLoop, PageKeysOnAFullSinglePageChangeNothingOnScreen) {
    const std::string archive = lzh_archive(numbered_names(95));
    // A run without keys gives the picture that the page keys must leave unchanged.
    ASSERT_TRUE(run_on("PAGE.LZH", archive, "").exhausted);
    const auto untouched = run_.video();
    for (const char* script : {"PgDn", "Ctrl+C", "PgUp", "Ctrl+R"}) {
        SCOPED_TRACE(script_label(script));
        ASSERT_TRUE(run_on("PAGE.LZH", archive, script).exhausted);
        EXPECT_EQ(state::program.view.page_first, 0);
        EXPECT_EQ(state::program.catalogue.cursor_index, 0);
        EXPECT_TRUE(run_.video() == untouched);
    }
}

// A key that closes the help is then handled as if it had been typed in the list: Down moves, Tab
// tags and q quits. Esc, h and F1 are the exceptions. They are used up by closing, since otherwise
// Esc would ask the quit question and the other two would open the help again.
TEST_F(MainLoop, HelpHandsItsClosingKeyOnFromTheQuitKeys) {
    const std::string archive = lzh_archive(numbered_names(5));
    ASSERT_TRUE(run_on("FIVE.LZH", archive, "").exhausted);
    const auto untouched = run_.video();
    // "コマンドの説明", the help's title
    const std::string help_title = "\xE3\x82\xB3\xE3\x83\x9E\xE3\x83\xB3\xE3\x83\x89\xE3\x81\xAE\xE8\xAA\xAC\xE6\x98\x8E";

    const struct {
        const char* script;
        int code;  // -1: still running
        int cursor;
        std::vector<int> tagged;
        // Tells a help that is still open from one that was closed, which the cursor and the tags
        // cannot show.
        bool help_shown;
        bool untouched;  // the screen as it was before the help
    } cases[] = {
        {"F1 Esc", -1, 0, {}, false, true},  // Esc only closes the help
        {"F1 h", -1, 0, {}, false, true},    // the help does not open again
        {"F1 F1", -1, 0, {}, false, true},
        {"F1 Down", -1, 1, {}, false, false},
        {"F1 Tab", -1, 0, {0}, false, false},
        {"F1 q", 0, 0, {}, false, false},
        {"F1", -1, 0, {}, true, false},
        {"h", -1, 0, {}, true, false},
        {"Ctrl+H", 0, 0, {}, false, false},  // Back Space at the top depth, not help
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(script_label(c.script));
        const Outcome out = run_on("FIVE.LZH", archive, c.script);
        EXPECT_EQ(out.code, c.code);
        // The two results exclude each other: a script either runs out with code -1 or is cut off
        // by the program's exit.
        EXPECT_EQ(out.exhausted, c.code == -1);
        // After an exit there is no list left to check, so the remaining columns of such a row are
        // placeholders.
        if (c.code != -1) continue;
        EXPECT_EQ(state::program.catalogue.cursor_index, c.cursor);
        EXPECT_EQ(tagged_indices(5), c.tagged);
        EXPECT_EQ(run_.screen().line(5).find(help_title) != std::string::npos, c.help_shown);
        // False makes no claim: after "F1 Down" the screen differs from the first one because the
        // cursor has moved.
        if (c.untouched) {
            EXPECT_TRUE(run_.video() == untouched);
        }
    }
}

// q and Back Space quit at once, while Esc asks first. The question takes y or Enter as yes and n
// or a second Esc as no.
TEST_F(MainLoop, QuitKeysAtTheTopDepth) {
    const std::string archive = lzh_archive(numbered_names(3));
    const struct {
        const char* script;
        int code;
    } cases[] = {
        {"q", 0},      {"Q", 0},      {"Esc y", 0}, {"Esc Enter", 0}, {"BS", 0},
        {"Ctrl+H", 0}, {"Esc n", -1}, {"Esc Esc", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(script_label(c.script));
        CommandRecorder recorder;
        const Outcome out = run_on("THREE.LZH", archive, c.script);
        EXPECT_EQ(out.code, c.code);
        // The request flag has to agree with the exit code, so a declined question must leave it
        // at 0.
        EXPECT_EQ(state::program.core.quit_requested, c.code == 0 ? 1 : 0);
        // From inside a nested archive the same keys record "leave all" or "back"; at the top
        // there must be no such call.
        EXPECT_TRUE(CommandRecorder::calls().empty()) << "no depth to leave";
        // Checked in both directions: the directory has to exist while the program runs and be
        // gone after it has quit. The DOS path is translated first because the test looks at the
        // host's file system.
        EXPECT_EQ(std::filesystem::exists(*run_.machine().dos().dos_to_host_path("T:\\$ZARVO$")), c.code == -1)
            << "the exit sequence removes the temporary directory";
    }
}

TEST_F(MainLoop, EscAnsweredNoLeavesTheScreenAsItWas) {
    const std::string archive = lzh_archive(numbered_names(3));
    ASSERT_TRUE(run_on("THREE.LZH", archive, "").exhausted);
    const auto untouched = run_.video();
    // This run stops with the question open and proves that the box was drawn. Without it the last
    // comparison would also pass if Esc did nothing at all.
    ASSERT_TRUE(run_on("THREE.LZH", archive, "Esc").exhausted);
    // "ZARVO を終了しますか?" in the question box
    EXPECT_NE(run_.screen().to_text().find("ZARVO \xE3\x82\x92\xE7\xB5\x82\xE4\xBA\x86"), std::string::npos);
    ASSERT_TRUE(run_on("THREE.LZH", archive, "Esc n").exhausted);
    EXPECT_TRUE(run_.video() == untouched);
}

// Enter chooses by the member's type: archives are opened, EXE and COM files executed and the rest
// viewed, X.BAT included. Shift+Enter edits instead, except on an archive. The number of Downs in
// a script is the index of the member in the list below, so "Down Down Down Down Enter" acts on
// INNER.ZIP.
TEST_F(MainLoop, EnterAndTheCommandKeysReachTheirCommands) {
    // The order matters, because the scripts reach the members by counting rows. SUB.LZH has to
    // stay first for the scripts that press Enter without moving.
    const std::string archive =
        lzh_archive({"SUB.LZH", "PROG.EXE", "TOOL.COM", "README.TXT", "INNER.ZIP", "OLD.ARC", "X.BAT"});
    const struct {
        const char* script;
        // Calls in the order they were made: "Enter q" first opens the member and then leaves all
        // depths, while "Enter BS" goes back one depth and keeps the program running.
        std::vector<std::string> calls;
    } cases[] = {
        {"Enter", {"open"}},
        {"Shift+Enter", {"open"}},  // the archive test comes before edit
        {"v", {"view"}},
        {"F6", {"view"}},
        {"Down Enter", {"execute"}},
        {"Down Down Enter", {"execute"}},
        {"Down Shift+Enter", {"edit"}},
        {"Down Down Down Enter", {"view"}},
        {"Down Down Down Shift+Enter", {"edit"}},
        {"Down Down Down Down Enter", {"open"}},
        {"Down Down Down Down Down Enter", {"open"}},
        {"Down Down Down Down Down Down Enter", {"view"}},
        {"F3", {"execute"}},
        {"r", {"execute"}},
        {"X", {"execute"}},
        {"e", {"edit"}},
        {"F7", {"edit"}},
        {"D", {"delete"}},
        {"F8", {"delete"}},
        {"F9", {"self-extract"}},
        {"u", {"extract"}},
        {"F10", {"extract"}},
        {"Ctrl+V", {"view"}},
        {"Ctrl+U", {"extract"}},
        {"Alt+X", {"execute"}},
        {"w", {}},
        {"z", {}},
        {"F2", {}},
        {"Enter q", {"open", "leave all"}},
        {"Enter Esc y", {"open", "leave all"}},
        {"Enter BS", {"open", "back"}},
        {"Enter Ctrl+H", {"open", "back"}},
        // At depth 9 a member named like an archive is viewed.
        {"Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter",
         {"open", "open", "open", "open", "open", "open", "open", "open", "open", "view"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(script_label(c.script));
        CommandRecorder recorder;
        const Outcome out = run_on("CMDS.LZH", archive, c.script);
        EXPECT_EQ(CommandRecorder::calls(), c.calls);
        // Read off the script instead of being a column of the table: a lower-case q, or a y after
        // a blank, ends the program. Back Space does not count, since in these scripts it is
        // pressed inside an opened archive. A new case that quits by another key needs this
        // condition extended.
        const bool quits = std::string(c.script).find('q') != std::string::npos || std::string(c.script).find(" y") != std::string::npos;
        EXPECT_EQ(out.code, quits ? 0 : -1);
    }
}

// F9 is pressed on one archive of each format, and the command must be reached for LZH alone.
TEST_F(MainLoop, SelfExtractOnlyForLzhArchives) {
    fixtures::ZipMember zm;
    zm.name = "A.TXT";
    fixtures::ArcMember am;
    am.name = "A.TXT";
    const struct {
        const char* name;
        fixtures::Bytes bytes;
        std::vector<std::string> calls;
    } cases[] = {
        {"A.ZIP", fixtures::zip_archive({zm}), {}},
        {"A.ARC", fixtures::arc_archive({am}), {}},
        {"A.LZH", bytes_of(lzh_archive({"A.TXT"})), {"self-extract"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandRecorder recorder;
        // run_on takes a string, so the bytes are copied into one by iterators, which keeps
        // embedded NULs.
        const Outcome out = run_on(c.name, std::string(c.bytes.begin(), c.bytes.end()), "F9");
        ASSERT_TRUE(out.exhausted);
        // Shows that the archive was read and listed. Without this an empty call list could just
        // as well come from an archive the program failed to open.
        ASSERT_EQ(state::program.core.entry_count, 1);
        EXPECT_EQ(CommandRecorder::calls(), c.calls);
    }
}

// 20 and 21 are the two sides of the limit. With 21 members the row shows the name under the
// cursor, M002 after two Downs, in reverse. With 20 the same screen row belongs to the list
// itself: the list starts in row 4, so member 19 falls on 4 + 19 = 23.
TEST_F(MainLoop, StatusRowOnlyForMoreThanTwentyMembers) {
    for (const int count : {20, 21}) {
        SCOPED_TRACE(count);
        const Outcome out = run_on("LIST.LZH", lzh_archive(numbered_names(count)), "Down Down");
        ASSERT_TRUE(out.exhausted);
        const auto screen = run_.screen();
        // The two forms differ in their padding: the status row writes the name in one piece, the
        // detail list pads the base name to eight cells before the extension.
        if (count == 21) {
            EXPECT_EQ(cells_text(screen, 4, listview::status_row, 12), "M002.TXT    ");
            EXPECT_TRUE(loop_testing::all_reverse(screen, 4, listview::status_row, 12));
        } else {
            // The detail list's last row: member 19 in its own line.
            EXPECT_EQ(cells_text(screen, 4, listview::status_row, 12), "M019    .TXT");
            EXPECT_TRUE(loop_testing::none_reverse(screen, 4, listview::status_row, 12));
        }
    }
}

TEST_F(MainLoop, LowerCaseNamesOnScreenOnlyAndTheArchiveTestStillHolds) {
    std::vector<std::string> names = numbered_names(20);
    // Placed first, so that it is under the cursor at the start. It also brings the list to 21
    // members, enough for the status row to appear.
    names.insert(names.begin(), "DOC\\SUB.LZH");
    run_.drive_c.write("LIST.LZH", lzh_archive(names));
    // One recorder spans all three runs, so the single "open" at the end also proves that the
    // first two runs called nothing.
    CommandRecorder recorder;
    // Parent mode: home directory, eight settings (the seventh, name case, is 2) and /C.
    const std::vector<std::string> args = {"LIST.LZH", "C:\\", "1", "00", "1", "1", "2", "1", "2", "1", "/C"};
    Outcome out = run_.run(args, "");
    ASSERT_TRUE(out.exhausted);
    EXPECT_EQ(cells_text(run_.screen(), 4, listview::status_row, 12), "sub.lzh     ");
    // The stored name keeps its upper case, and its directory is not part of it; the lower case
    // belongs to the display.
    EXPECT_STREQ(state::program.catalogue.entries[0].name, "SUB.LZH");

    // The directory shown under Shift follows the same name case setting as the names.
    out = run_.run(args, "Shift");
    ASSERT_TRUE(out.exhausted);
    EXPECT_EQ(cells_text(run_.screen(), 5, 2, 4), "doc\\");

    out = run_.run(args, "Enter");
    ASSERT_TRUE(out.exhausted);
    EXPECT_EQ(CommandRecorder::calls(), std::vector<std::string>{"open"});
}

// What the screen shows while Shift is held, and that it is all given back.
class ShiftDisplay : public MainLoop {
protected:
    // Expects dir in row 2 from column 5 on. For "DOC\SUB\", eight cells long, the blank part runs
    // from column 13 to 61. The length is taken in bytes, which equals cells as long as dir is
    // ASCII.
    void expect_directory_shown(const std::string& dir) {
        const auto screen = run_.screen();
        EXPECT_EQ(cells_text(screen, 5, 2, static_cast<int>(dir.size())), dir);
        // The rest of the 57 cells blank, the line under them.
        for (int column = 5 + static_cast<int>(dir.size()); column < 5 + 57; ++column)
            EXPECT_EQ(screen.at(column, 2).text, "\xE2\x96\x81") << "column " << column;
        // The thin line along the bottom of row 2, over whatever the cell holds.
        const auto line = console::char_glyph(12 + 4);
        // Read from video memory because the text read back from the screen gives one character
        // per cell and cannot show a line drawn over another glyph.
        const auto vram = run_.machine().video_memory();
        for (int column = 2; column <= 79; ++column)
            for (int scan = 0; scan < console::cell_scan_lines; ++scan) {
                const std::uint8_t b = vram[console::cell_offset(column, 2, scan)];
                // Tests that the bits of the line are set and ignores the others, which belong to
                // the character in the cell. The assertion leaves this helper at the first
                // mismatch instead of reporting thousands.
                ASSERT_EQ(b & line[static_cast<std::size_t>(scan)], line[static_cast<std::size_t>(scan)])
                    << "column " << column << " scan line " << scan;
            }
    }
};

// ZIP stores the directory with slashes, LZH here with backslashes; both have to appear with
// backslashes. The cursor starts on the first member, the one that has a directory.
TEST_F(ShiftDisplay, ShowsTheStoredDirectoryWhileHeld) {
    const std::string archive = lzh_archive({"DOC\\SUB\\A.TXT", "B.TXT"});
    ASSERT_TRUE(run_on("DIRS.LZH", archive, "Shift").exhausted);
    expect_directory_shown("DOC\\SUB\\");

    fixtures::ZipMember zm;
    zm.name = "DOC/SUB/A.TXT";
    const auto zip = fixtures::zip_archive({zm});
    ASSERT_TRUE(run_on("DIRS.ZIP", std::string(zip.begin(), zip.end()), "Shift").exhausted);
    expect_directory_shown("DOC\\SUB\\");
}

// Each case compares a run with Shift in its script to the plain run without it: cursor and screen
// must come out the same.
TEST_F(ShiftDisplay, LeavesNoTraceAndPassesTheKeyThatEndedIt) {
    const std::string archive = lzh_archive({"DOC\\SUB\\A.TXT", "B.TXT"});
    // The two default members give a list of two, as in the LZH archive, so the tag check below
    // works for both.
    fixtures::ArcMember am;
    const auto arc = fixtures::arc_archive({am, am});
    const struct {
        const char* name;
        std::string bytes;
        const char* plain;
        const char* with_shift;
    } cases[] = {
        {"DIRS.LZH", archive, "Down", "Shift Down"},      // the key that ends the display moves the cursor
        {"DIRS.LZH", archive, "Down", "Down Shift"},      // no directory: nothing to show
        {"DIRS.LZH", archive, "Down", "Down Shift Shift"},
        {"A.ARC", std::string(arc.begin(), arc.end()), "", "Shift"},  // ARC members have no directory
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + script_label(c.with_shift));
        ASSERT_TRUE(run_on(c.name, c.bytes, c.plain).exhausted);
        const auto expected = run_.video();
        // Copied together with the picture before the next run replaces the global state.
        const int cursor = state::program.catalogue.cursor_index;
        // The Tab at the end leaves a visible effect: it tags the member under the cursor, so a
        // swallowed key shows up as a missing tag.
        ASSERT_TRUE(run_on(c.name, c.bytes, std::string(c.with_shift) + " Tab").exhausted);
        EXPECT_EQ(state::program.catalogue.cursor_index, cursor);
        EXPECT_EQ(tagged_indices(2), std::vector<int>{cursor}) << "a key after the Shift still arrives";
        // Run once more without the Tab, because its tag mark would make the picture differ from
        // the plain one.
        ASSERT_TRUE(run_on(c.name, c.bytes, c.with_shift).exhausted);
        EXPECT_TRUE(run_.video() == expected);
    }
}

// A.TXT is no archive, so Shift+Enter has to edit it; Shift held as part of a key combination must
// not use up the Enter.
TEST_F(ShiftDisplay, ShiftWithEnterEditsAndIsNoDisplay) {
    CommandRecorder recorder;
    ASSERT_TRUE(run_on("DIRS.LZH", lzh_archive({"DOC\\A.TXT"}), "Shift+Enter").exhausted);
    EXPECT_EQ(CommandRecorder::calls(), std::vector<std::string>{"edit"});
}

// Compares the complete texts after conversion from code page 932, so the blanks around the words,
// which place them in the box, are fixed as well.
TEST(LoopTexts, QuitQuestionBytes) {
    EXPECT_EQ(machine::cp932_to_utf8(core::loop_texts::quit_question),
              "      ZARVO \xE3\x82\x92\xE7\xB5\x82\xE4\xBA\x86\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x81\x8B?     ");
    EXPECT_EQ(machine::cp932_to_utf8(core::loop_texts::quit_title),
              "         \xEF\xBC\xBA\xEF\xBC\xA1\xEF\xBC\xB2\xEF\xBC\xB6\xEF\xBC\xAF\xE3\x81\xAE\xE7\xB5\x82\xE4\xBA\x86        ");
}

}  // namespace
