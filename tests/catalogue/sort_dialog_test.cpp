/*
 * Drives the sort dialog with scripted key presses and checks the order number it leaves, the
 * cells it draws and what becomes of the list underneath. The fixture writes one four-member LZH
 * archive to drive C; a test starts the program on it with a script, then reads the global program
 * state and the decoded screen that the run left behind. A script that stops inside the dialog is
 * how its drawing gets examined, while one that finishes or cancels it shows the list again. The
 * result of the run is asserted before any state is read, because state after a failed run would
 * mean nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/entry.hpp"
#include "core/loop_run.hpp"
#include "listview/list_screen.hpp"
#include "machine/dos/dos.hpp"
#include "state/program_state.hpp"

namespace {

using loop_testing::all_reverse;
using loop_testing::cells_text;
using loop_testing::none_reverse;
using loop_testing::Outcome;
using loop_testing::ScriptedRun;

// " ファイル名のソート "
const std::string title = " \xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE5\x90\x8D\xE3\x81\xAE\xE3\x82\xBD\xE3\x83\xBC\xE3\x83\x88 ";

class SortDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The stored order C, A, B, D is not the name order, so a sort by name visibly moves
        // members: C.TXT goes from index 0 to 2.
        run_.drive_c.write("S.LZH", loop_testing::lzh_archive({"C.TXT", "A.LZH", "B.TXT", "D.DOC"}, {3, 50, 2, 1}));
    }
    Outcome run(const std::string& script) { return run_.run({"S.LZH"}, script); }
    // Looks for the title alone, so it is true in the key phase and in the direction phase alike.
    bool dialog_shown() { return run_.screen().line(10).find(title) != std::string::npos; }
    ScriptedRun run_;
};

// The code is the key's place in the row, N=1, E=2, S=3, D=4, plus 5 for descending. "s s d" gives
// 3 + 5 = 8 and "s d d" gives 4 + 5 = 9. X is 5 by itself, which is why it needs no direction.
TEST_F(SortDialog, KeysAndDirectionsGiveTheCode) {
    const struct {
        const char* script;
        int order;
    } cases[] = {
        {"s Enter Enter", 1},
        {"s n Enter", 1},
        {"s n d", 6},
        {"s e Enter", 2},
        {"s s Enter", 3},  // S goes straight on to the direction with size selected
        {"s s d", 8},
        {"s d u", 4},
        {"s d d", 9},
        {"s x", 5},  // no direction asked
        {"s Left Enter", 5},
        {"s Ctrl+S Enter", 5},
        {"s Right Right Enter Enter", 3},
        {"s Ctrl+D Enter Enter", 2},
        {"s Down Enter", 1},
        {"s s Right Enter", 8},
        {"s s Left Left Enter", 3},
        {"s s Ctrl+D Enter", 8},
        {"s s Ctrl+D Ctrl+U", 8},  // Ctrl+U ends the phase without choosing ascending
        {"s s Ctrl+U", 3},
        {"s s Up e Enter", 2},
        {"s s Up Enter Enter", 3},          // back in the key phase, size still selected
        {"s s Right Up Enter Enter", 8},    // and the direction kept
        {"s Ctrl+N Enter", 1},
        {"s Ctrl+E Enter", 1},              // a Ctrl letter ends the phase but selects nothing
        {"s Right Ctrl+X Enter", 2},        // a Ctrl letter ends the phase, the selection as it was
        {"s d d s Esc", 9},                 // cancelled: the earlier choice stays
        {"s d d s s Esc", 9},
        {"s d d s s Up Esc", 9},
    };
    // Cancelling cases first choose 9 and then open the dialog again, so that 9 can only come from
    // the earlier choice and not from the cancelled one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(run(c.script).exhausted);
        EXPECT_EQ(state::program.catalogue.sort_order, c.order);
        EXPECT_FALSE(dialog_shown());
    }
}

// Esc is tried in the key phase, in the direction phase and after going back from it, since each
// has drawn something different by then. The reference picture comes from a run without any keys.
TEST_F(SortDialog, CancellingGivesTheScreenBack) {
    ASSERT_TRUE(run("").exhausted);
    const auto untouched = run_.video();
    for (const char* script : {"s Esc", "s s Esc", "s s Up Esc"}) {
        SCOPED_TRACE(script);
        ASSERT_TRUE(run(script).exhausted);
        // 5 is the unsorted order, still in force because no choice was completed.
        EXPECT_EQ(state::program.catalogue.sort_order, 5);
        EXPECT_TRUE(run_.video() == untouched);
    }
}

TEST_F(SortDialog, SelectionIsShownInverted) {
    struct Label {
        int column;
        int cells;
    };
    // Labels are two cells apart, and a full-width character takes two cells: N starts at 20 and
    // is 6 wide, so E starts at 20 + 6 + 2 = 28. The last label ends at 56 + 6 = 62, which makes
    // the 42 cells compared below.
    const Label keys[] = {{20, 6}, {28, 8}, {38, 8}, {48, 6}, {56, 6}};
    const struct {
        const char* script;
        int selected;   // index into keys
        int direction;  // -1 not shown, 0 ascending, 1 descending
    } cases[] = {
        {"s", 0, -1},
        {"s Right", 1, -1},
        {"s Right Right Right Right Right", 0, -1},
        {"s Left", 4, -1},
        {"s Ctrl+D Ctrl+D", 2, -1},
        {"s s", 2, 0},
        {"s s Right", 2, 1},
        {"s s Right Left", 2, 0},
        {"s s Up", 2, -1},
        {"s d", 3, 0},
    };
    // The selection wraps at both ends: five times Right returns to label 0, and Left from label 0
    // lands on 4. Each script ends with the dialog open, so the screen is read in mid-choice.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(run(c.script).exhausted);
        const auto screen = run_.screen();
        ASSERT_TRUE(dialog_shown());
        EXPECT_TRUE(all_reverse(screen, 31, 10, 20)) << "the title";
        EXPECT_EQ(cells_text(screen, 20, 12, 42), "N:\xE5\x90\x8D\xE5\x89\x8D  E:\xE6\x8B\xA1\xE5\xBC\xB5\xE5\xAD\x90  "
                                                  "S:\xE3\x82\xB5\xE3\x82\xA4\xE3\x82\xBA  D:\xE6\x97\xA5\xE4\xBB\x98  "
                                                  "X:\xE3\x81\xAA\xE3\x81\x97");
        for (int k = 0; k < 5; ++k) {
            // Both helpers are asked because a label inverted only in part is neither all reversed
            // nor free of reverse. Checking one of them would let such a label pass as unselected.
            const bool inverted = k == c.selected;
            EXPECT_EQ(all_reverse(screen, keys[k].column, 12, keys[k].cells), inverted) << "label " << k;
            EXPECT_EQ(none_reverse(screen, keys[k].column, 12, keys[k].cells), !inverted) << "label " << k;
        }
        if (c.direction < 0) {
            // The direction row has to be blank in the key phase, also after Up has left the
            // direction phase.
            EXPECT_EQ(cells_text(screen, 20, 14, 14), std::string(14, ' '));
        } else {
            EXPECT_EQ(cells_text(screen, 20, 14, 14), "U:\xE6\x98\x87\xE9\xA0\x86  D:\xE9\x99\x8D\xE9\xA0\x86");
            EXPECT_EQ(all_reverse(screen, 20, 14, 6), c.direction == 0);
            EXPECT_EQ(all_reverse(screen, 28, 14, 6), c.direction == 1);
            // The two cells between the direction labels stay normal whichever label is selected,
            // so the highlight may not spill over.
            EXPECT_TRUE(none_reverse(screen, 26, 14, 2));
        }
    }
}

// Sorting rearranges the entries in memory and keeps the tags, whereas going back to no sorting
// needs the stored order, which only the archive still has.
TEST_F(SortDialog, TagsMoveWithTheirMembersAndNoSortingReadsTheArchiveAgain) {
    // Tag C.TXT and A.LZH; the cursor is then on the third member.
    ASSERT_TRUE(run("Space Space s n Enter").exhausted);
    EXPECT_EQ(loop_testing::catalogue_names(4), (std::vector<std::string>{"A.LZH", "B.TXT", "C.TXT", "D.DOC"}));
    // The tags were set at indices 0 and 1. C.TXT moves to 2 and A.LZH to 0, so the tagged indices
    // become 0 and 2.
    EXPECT_EQ(loop_testing::tagged_indices(4), (std::vector<int>{0, 2}));
    EXPECT_EQ(state::program.catalogue.tagged_count, 2);
    // The cursor keeps its index and not its member: it stood on B.TXT and now stands on C.TXT.
    // The first entry is on row 4, so index 2 is row 6.
    EXPECT_EQ(state::program.catalogue.cursor_index, 2) << "the bar stays on its cell";
    EXPECT_EQ(state::program.view.cursor_row, 6);
    auto screen = run_.screen();
    EXPECT_EQ(cells_text(screen, 4, 4, 12), "A       .LZH");
    EXPECT_EQ(screen.at(2, 4).text, "\xE2\x96\xB6");
    EXPECT_EQ(screen.at(2, 5).text, " ");
    EXPECT_EQ(screen.at(2, 6).text, "\xE2\x96\xB6");
    EXPECT_EQ(cells_text(screen, 40, 3, 3), "  2");

    // Sorts first and then chooses X, so the stored order has to be restored from a sorted list.
    // The fresh read drops both tags and their count but keeps the cursor index.
    ASSERT_TRUE(run("Space Space s n Enter s x").exhausted);
    EXPECT_EQ(loop_testing::catalogue_names(4), (std::vector<std::string>{"C.TXT", "A.LZH", "B.TXT", "D.DOC"}));
    EXPECT_TRUE(loop_testing::tagged_indices(4).empty());
    EXPECT_EQ(state::program.catalogue.tagged_count, 0);
    EXPECT_EQ(state::program.catalogue.cursor_index, 2) << "the view comes back after the read";
    screen = run_.screen();
    EXPECT_EQ(cells_text(screen, 4, 4, 12), "C       .TXT");
    for (int row = 4; row < 8; ++row) EXPECT_EQ(screen.at(2, row).text, " ");
    EXPECT_EQ(cells_text(screen, 40, 3, 3), "  0");
}

TEST_F(SortDialog, AnArchiveGoneBeforeTheReadEndsTheRun) {
    // The archive disappears while the program waits at the list.
    const Outcome out = run_.run({"S.LZH"}, "s x Enter", [](machine::Machine& m, int wait) {
        if (wait == 0) std::filesystem::remove(*m.dos().dos_to_host_path("C:\\S.LZH"));
    });
    EXPECT_EQ(out.code, 1);
    // Ending on the error must also leave nothing under this path on drive T:.
    EXPECT_FALSE(std::filesystem::exists(*run_.machine().dos().dos_to_host_path("T:\\$ZARVO$")));
}

}  // namespace
