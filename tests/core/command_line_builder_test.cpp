/*
 * Checks how the command lines for the archiver tools are put together. A tool prefix chosen by
 * command and family, the archive path and an optional target directory form the start of a line,
 * and plan_batches then hangs member names on it, beginning a new line with the same start when
 * the length limit is reached. Members that may not stand on a line, or fit on none, come back as
 * indices into the list passed in. Paths are Shift_JIS bytes, so a 5Ch or 7Ch may be the second
 * half of a character.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/command_line_builder.hpp"

namespace {

using core::Command;
using core::MemberName;

core::ToolSet tools(char family, int lfd = 0, int lhe = 0) {
    core::ToolSet t;
    t.tool_family = family;
    // Each name brings its own closing blank. The longest is eight characters, so strcpy needs
    // nine bytes in t.unpacker.
    const char* unpacker = family == 'L' ? "LHA " : family == 'Z' ? "PKUNZIP " : family == 'A' ? "PKXARC " : "PKUNPAK ";
    std::strcpy(t.unpacker, unpacker);
    t.has_lfd = static_cast<std::int16_t>(lfd);
    t.has_lhe = static_cast<std::int16_t>(lhe);
    return t;
}

// Commands that change the archive (delete, move back after editing) name the packer, PKARC, PKPAK
// or PKZIP, while those that only read it use the unpacker from the tool set. LHA serves both and
// differs by its switches alone.
TEST(CommandPrefixTest, EveryCommandAndFamilyLetterForLetter) {
    const struct {
        Command command;
        char family;
        // For LHA this decides the final p: Extract gives -m0x1 when set and -m0x1p when not,
        // Delete -n0 and -n0p.
        bool every_tagged;
        const char* expected;
    } cases[] = {
        {Command::extract, 'L', true, "LHA e -m0x1 "},
        {Command::extract, 'L', false, "LHA e -m0x1p "},
        {Command::extract, 'A', false, "PKXARC  "},
        {Command::extract, 'P', true, "PKUNPAK  "},
        {Command::extract, 'Z', false, "PKUNZIP -d "},
        {Command::delete_members, 'L', true, "LHA d -n0 "},
        {Command::delete_members, 'L', false, "LHA d -n0p "},
        {Command::delete_members, 'A', false, "PKARC -d "},
        {Command::delete_members, 'P', false, "PKPAK -d "},
        {Command::delete_members, 'Z', true, "PKZIP -d "},
        {Command::self_extract, 'L', false, "LHA s -n2m1r2x1 "},
        {Command::execute, 'L', false, "LHA e -x0n2m1p "},
        {Command::view, 'A', false, "PKXARC -n "},
        {Command::execute, 'P', false, "PKUNPAK -n "},
        {Command::execute, 'Z', true, "PKUNZIP -n "},
        {Command::edit, 'L', false, "LHA e -x1n2m1p "},
        {Command::edit, 'A', false, "PKXARC -n "},
        {Command::edit, 'Z', false, "PKUNZIP -nd "},
        {Command::open_nested, 'P', false, "PKUNPAK -n "},
        {Command::edit_move_back, 'L', false, "LHA m -n2x1r2 "},
        {Command::edit_move_back, 'A', false, "PKARC -mu "},
        {Command::edit_move_back, 'P', false, "PKPAK -mu "},
        {Command::edit_move_back, 'Z', false, "PKZIP -muPr "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::command_prefix(c.command, tools(c.family), c.every_tagged), c.expected)
            << static_cast<int>(c.command) << " " << c.family;
}

// The two flags change a prefix only when Extract meets family L; Delete runs with the same flags
// to show that LHA keeps that work.
TEST(CommandPrefixTest, LfdAndLheReplaceLhaOnlyForExtractingLzh) {
    const struct {
        int lfd, lhe;
        const char* extract;
    } cases[] = {
        {1, 0, "LFD e -m0x1p "},
        {0, 1, "LHE e -m0x1p "},
        {1, 1, "LHE e -m0x1p "},  // LHE wins when both are found
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::command_prefix(Command::extract, tools('L', c.lfd, c.lhe), false), c.extract);
        EXPECT_EQ(core::command_prefix(Command::delete_members, tools('L', c.lfd, c.lhe), false), "LHA d -n0p ")
            << "deleting stays with LHA";
    }
    EXPECT_EQ(core::command_prefix(Command::extract, tools('Z', 1, 1), false), "PKUNZIP -d ");
}

TEST(ExtractionTargetTest, BackslashAppendedOnlyWhereAPathNeedsIt) {
    const struct {
        const char* typed;
        const char* on_line;
    } cases[] = {
        {"C:", "C:"},
        {"C:\\WORK", "C:\\WORK\\"},
        {"C:\\WORK\\", "C:\\WORK\\"},
        {"C:\\", "C:\\"},
        {"WORK", "WORK\\"},
        {"", ""},
        // 表 is 95h 5Ch: its second byte is no separator.
        {"C:\\\x95\x5C", "C:\\\x95\x5C\\"},
        {"C:\\\x95\x5C\\", "C:\\\x95\x5C\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(core::extraction_target(c.typed), c.on_line) << c.typed;
}

TEST(LineStartTest, TargetOnlyWhenGiven) {
    EXPECT_EQ(core::line_start("PKXARC  ", "C:\\A.ARC", "D:\\OUT\\"), "PKXARC  C:\\A.ARC D:\\OUT\\ ");
    EXPECT_EQ(core::line_start("LHA d -n0p ", "C:\\A.LZH", ""), "LHA d -n0p C:\\A.LZH ");
}

// The two places have different rules. Pipe and redirection characters or an inner blank bar a
// name from the command line but not from the list, where a name has a line to itself. Wildcards
// are refused in both, since they could match further members, and so is a line break, which would
// split one list entry into two.
TEST(MemberSafetyTest, WhatMayStandOnALineAndInTheList) {
    const struct {
        const char* dir;
        const char* name;
        bool on_line;
        bool in_list;
    } cases[] = {
        {"", "README.TXT", true, true},
        {"DOC\\SUB\\", "A.TXT", true, true},
        {"", "A|B.TXT", false, true},
        {"", "A<B", false, true},
        {"D>X\\", "A.TXT", false, true},
        // ポ is 83h 7Ch: a "|" as second byte is text.
        {"", "\x83\x7C.TXT", true, true},
        {"", "A B.TXT", false, true},
        {"", "*.*", false, false},
        {"", "A?.TXT", false, false},
        // A switch or a list file in front: the line names it behind ".\".
        {"", "-D", true, true},
        {"", "/X", false, true},
        {"", "@LIST", true, true},
        {"-S\\", "A.TXT", true, true},
        {"", "A\r\nB", false, false},
        {"", "..\\X", false, true},
        // The list file's reader drops blanks at either end of a line.
        {"", " X.TXT", false, false},
        {"", "X.TXT ", false, false},
    };
    for (const auto& c : cases) {
        const MemberName m{c.dir, c.name};
        EXPECT_EQ(core::safe_on_line(m), c.on_line) << c.dir << c.name;
        EXPECT_EQ(core::safe_in_list(m), c.in_list) << c.dir << c.name;
    }
    // The ".\" goes in front only when the whole path begins with the special character.
    // DOC\-A.TXT begins with its directory, so the hyphen cannot be read as a switch and nothing
    // is added.
    EXPECT_EQ(core::member_on_line({"", "@LIST"}), ".\\@LIST");
    EXPECT_EQ(core::member_on_line({"-S\\", "A.TXT"}), ".\\-S\\A.TXT");
    EXPECT_EQ(core::member_on_line({"DOC\\", "-A.TXT"}), "DOC\\-A.TXT");
    const MemberName cut{"VERY\\LONG\\", "A.TXT", false};
    EXPECT_FALSE(core::safe_on_line(cut));
    EXPECT_FALSE(core::safe_in_list(cut));
}

TEST(MemberListTest, OneDosLinePerMemberWithItsDirectory) {
    const MemberName members[] = {{"DOC\\", "A.TXT"}, {"", "B.TXT"}, {"X\\Y\\", "C.DAT"}};
    EXPECT_EQ(core::member_list_text(members), "DOC\\A.TXT\r\nB.TXT\r\nX\\Y\\C.DAT\r\n");
}

// Members named M000.DAT, M001.DAT, ... (8 characters each).
struct NumberedMembers {
    // Filled completely before members is built: a member that refers to this text instead of
    // holding a copy would be left dangling if the vector grew afterwards.
    std::vector<std::string> names;
    std::vector<MemberName> members;
    explicit NumberedMembers(int n) {
        for (int i = 0; i < n; ++i) {
            char name[16];
            // Three digits keep the name at 8 characters up to 999; the length sums in the tests
            // count 9 for each, with the blank behind it.
            std::snprintf(name, sizeof name, "M%03d.DAT", i);
            names.emplace_back(name);
        }
        for (const auto& name : names) members.push_back({"", name});
    }
};

// The start is 36 characters long. Nine members bring a line to 117 and a tenth would make 126, so
// forty members need five lines.
TEST(BatchPlanTest, ManyArcMembersGoInSeveralLinesEachBelowTheLimit) {
    const NumberedMembers many(40);
    const std::string start = core::line_start("PKXARC  ", "C:\\ARCHIVES\\BIG.ARC", "D:\\OUT\\");
    const auto plan = core::plan_batches(Command::extract, 'A', start, "T:\\$ZARVO$\\", many.members);
    ASSERT_GT(plan.batches.size(), 1u);
    EXPECT_TRUE(plan.passed_over.empty());
    std::vector<std::size_t> seen;
    for (const auto& batch : plan.batches) {
        EXPECT_LT(batch.line.size(), core::max_line_length) << batch.line;
        EXPECT_EQ(batch.line.rfind(start, 0), 0u) << "every line starts again with prefix, archive and target";
        EXPECT_GT(batch.line.size(), start.size());
        seen.insert(seen.end(), batch.members.begin(), batch.members.end());
    }
    std::vector<std::size_t> all(40);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    EXPECT_EQ(seen, all) << "each member once, in catalogue order";
    // As few runs as the limit allows: no line could have taken the next member.
    for (std::size_t b = 0; b + 1 < plan.batches.size(); ++b) {
        const auto& next = many.members[plan.batches[b + 1].members.front()];
        EXPECT_GE(plan.batches[b].line.size() + next.name.size() + 1, core::max_line_length);
    }
}

TEST(BatchPlanTest, LinesBreakExactlyAtTheLimit) {
    // The start takes 100 characters; "M000.DAT " takes 9: two members make
    // 118, a third would make 127.
    const std::string start = core::line_start("PKPAK -d ", std::string(90, 'A'), "");
    ASSERT_EQ(start.size(), 100u);
    const NumberedMembers five(5);
    const auto plan = core::plan_batches(Command::delete_members, 'P', start, "T:\\$ZARVO$\\", five.members);
    ASSERT_EQ(plan.batches.size(), 3u);
    EXPECT_EQ(plan.batches[0].line, start + "M000.DAT M001.DAT ");
    EXPECT_EQ(plan.batches[1].line, start + "M002.DAT M003.DAT ");
    EXPECT_EQ(plan.batches[2].line, start + "M004.DAT ");
}

TEST(BatchPlanTest, AMemberThatFitsNoLineIsPassedOverOnce) {
    // 114 + 9 = 123: not below the limit even alone.
    const std::string start = std::string(114, 'P');
    const NumberedMembers three(3);
    // A.B and C.D with their blanks take 4 characters each and would come to 122 together, yet
    // they are expected on two lines, parted by the member passed over.
    const MemberName longer[] = {{"", "A.B"}, three.members[1], {"", "C.D"}};
    const auto plan = core::plan_batches(Command::extract, 'A', start, "T:\\$ZARVO$\\", longer);
    // Indices count positions in the list handed to plan_batches. passed_over takes in each member
    // left out, too_long only those refused for their length.
    EXPECT_EQ(plan.passed_over, std::vector<std::size_t>{1});
    EXPECT_EQ(plan.too_long, std::vector<std::size_t>{1}) << "the user is told of it";
    ASSERT_EQ(plan.batches.size(), 2u) << "no line without a member";
    EXPECT_EQ(plan.batches[0].line, start + "A.B ");
    EXPECT_EQ(plan.batches[1].line, start + "C.D ");

    const auto none = core::plan_batches(Command::extract, 'A', std::string(120, 'P'), "T:\\", three.members);
    EXPECT_TRUE(none.batches.empty());
    EXPECT_EQ(none.passed_over.size(), 3u);
}

TEST(BatchPlanTest, UnsafeMembersNeverReachALine) {
    const MemberName members[] = {{"", "A.TXT"}, {"", "X|Y"}, {"", "B>C"}, {"", "*.*"}, {"", "D.TXT"}};
    const auto plan = core::plan_batches(Command::delete_members, 'A', "PKARC -d C:\\A.ARC ", "T:\\", members);
    // Unsafe members do not end a line: A.TXT and D.TXT share one although three names between
    // them are dropped.
    ASSERT_EQ(plan.batches.size(), 1u);
    EXPECT_EQ(plan.batches[0].line, "PKARC -d C:\\A.ARC A.TXT D.TXT ");
    EXPECT_EQ(plan.passed_over, (std::vector<std::size_t>{1, 2, 3}));

    EXPECT_TRUE(plan.too_long.empty()) << "unsafe names are passed over without a word";

    const MemberName alone[] = {{"", "A|B.EXE"}};
    EXPECT_TRUE(core::plan_batches(Command::execute, 'L', "LHA e -x0n2m1p C:\\A.LZH ", "T:\\", alone).batches.empty())
        << "an Execute of such a member runs nothing";
}

// The split comes after the last separator, which may be a slash or a backslash and stays with the
// directory. Case, slashes and the four-letter extension reach the line unchanged.
TEST(BatchPlanTest, WholeNamesGoOnTheLineAsStoredAndAListFileNameBehindADot) {
    const std::string paths[] = {"docs/Guide.txt", "@LIST", "-N.TXT", "ABCDEFGH.TXTX"};
    std::vector<MemberName> members;
    for (const std::string& p : paths) members.push_back(core::split_member_path(p));
    EXPECT_EQ(members[0].dir, "docs/");
    EXPECT_EQ(members[0].name, "Guide.txt");
    const auto plan = core::plan_batches(Command::extract, 'A', "PKXARC  C:\\A.ARC C:\\OUT\\ ", "T:\\", members);
    ASSERT_EQ(plan.batches.size(), 1u);
    EXPECT_EQ(plan.batches[0].line, "PKXARC  C:\\A.ARC C:\\OUT\\ docs/Guide.txt .\\@LIST .\\-N.TXT ABCDEFGH.TXTX ");
    // 表 is 95h 5Ch: no separator inside it.
    const MemberName hyo = core::split_member_path("D\\\x95\x5C.TXT");
    EXPECT_EQ(hyo.dir, "D\\");
    EXPECT_EQ(hyo.name, "\x95\x5C.TXT");
}

// For Execute and Edit the temporary directory stands between the archive and the members. Execute
// gets a line for each member; Edit gathers them and also returns two lists of the same members,
// one with full paths in the temporary directory and one relative to it.
TEST(BatchPlanTest, ViewExecuteAndEditNameTheTemporaryDirectory) {
    const std::string temp = "T:\\$ZARVO$\\";
    const MemberName members[] = {{"DOC\\", "A.TXT"}, {"", "B.TXT"}};

    const auto execute = core::plan_batches(Command::execute, 'L', "LHA e -x0n2m1p C:\\A.LZH ", temp, members);
    ASSERT_EQ(execute.batches.size(), 2u) << "one member a line";
    EXPECT_EQ(execute.batches[0].line, "LHA e -x0n2m1p C:\\A.LZH T:\\$ZARVO$\\ DOC\\A.TXT ");
    EXPECT_EQ(execute.batches[1].line, "LHA e -x0n2m1p C:\\A.LZH T:\\$ZARVO$\\ B.TXT ");

    const auto edit = core::plan_batches(Command::edit, 'L', "LHA e -x1n2m1p C:\\A.LZH ", temp, members);
    ASSERT_EQ(edit.batches.size(), 1u);
    EXPECT_EQ(edit.batches[0].line, "LHA e -x1n2m1p C:\\A.LZH T:\\$ZARVO$\\ DOC\\A.TXT B.TXT ");
    EXPECT_EQ(edit.batches[0].editor_list, " T:\\$ZARVO$\\DOC\\A.TXT T:\\$ZARVO$\\B.TXT ");
    EXPECT_EQ(edit.batches[0].relative_list, " DOC\\A.TXT B.TXT ");

    const MemberName arc[] = {{"", "A.TXT"}};
    const auto arc_edit = core::plan_batches(Command::edit, 'A', "PKXARC -n C:\\A.ARC ", temp, arc);
    ASSERT_EQ(arc_edit.batches.size(), 1u);
    EXPECT_EQ(arc_edit.batches[0].relative_list, " ") << "ARC members move back by their full paths";
}

TEST(BatchPlanTest, TheTemporaryDirectoryCountsForTheFirstMember) {
    // 100 + "T:\$ZARVO$\ " (12) + "M000.DAT " (9) = 121: fits; with 3 more
    // characters of archive path it would not.
    const NumberedMembers one(1);
    const std::string temp = "T:\\$ZARVO$\\";
    EXPECT_EQ(core::plan_batches(Command::execute, 'L', std::string(100, 'P'), temp, one.members).batches.size(), 1u);
    // 103 + 12 + 9 = 124. Without the directory it would be 112 and fit, so the refusal shows that
    // the directory is counted.
    const auto too_long = core::plan_batches(Command::execute, 'L', std::string(103, 'P'), temp, one.members);
    EXPECT_TRUE(too_long.batches.empty());
    EXPECT_EQ(too_long.passed_over.size(), 1u);
}

TEST(BatchPlanTest, EachEditedCopyCountsItsTemporaryDirectory) {
    // 50 + "M000.DAT " (9) + "T:\$ZARVO$\ " (13) + the copy's directory
    // (11) = 83; two more members at 9 + 11 each make 123, which the third
    // may reach but the fourth would pass.
    const NumberedMembers seven(7);
    const auto plan = core::plan_batches(Command::edit, 'L', std::string(50, 'P'), "T:\\$ZARVO$\\", seven.members);
    // The lines themselves reach only 50 + 12 + 3 x 9 = 89 characters. The break after three
    // members comes from also counting the directory in front of each copy, 20 characters a member
    // instead of 9.
    ASSERT_EQ(plan.batches.size(), 3u);
    EXPECT_EQ(plan.batches[0].members, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(plan.batches[1].members, (std::vector<std::size_t>{3, 4, 5}));
    EXPECT_EQ(plan.batches[2].members, std::vector<std::size_t>{6});
}

TEST(BatchPlanTest, RoomIsKeptForWhatIsAppendedBeforeRunning) {
    // 101 + 2 x 9 = 119: two members a line, but not with ">nul" behind them.
    const NumberedMembers five(5);
    const std::string start(101, 'P');
    EXPECT_EQ(core::plan_batches(Command::delete_members, 'A', start, "T:\\", five.members).batches.size(), 3u);
    // The last argument is the room to keep free, 4 for ">nul". Two members then count as 119 + 4
    // = 123 and are refused, one as 110 + 4 = 114, so each of the five gets its own line.
    const auto plan = core::plan_batches(Command::delete_members, 'A', start, "T:\\", five.members, 4);
    EXPECT_EQ(plan.batches.size(), 5u);
    for (const auto& batch : plan.batches) EXPECT_LT(batch.line.size() + 4, core::max_line_length) << batch.line;
}

}  // namespace
