/*
 * Checks the sort itself by filling the global catalogue directly, setting the order number in it
 * and calling the sort with a count; the names are then read back in their new order. One test
 * instead takes the order from the dialog and lets the LZH reader apply it to a new read. The
 * archive groups are checked on their own, as are the dialog's texts, which are converted from
 * code page 932 to UTF-8 for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/entry.hpp"
#include "catalogue/lzh_reader.hpp"
#include "catalogue/sort.hpp"
#include "catalogue/sort_texts.hpp"
#include "core/loop_run.hpp"
#include "machine/display/sjis.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace {

using catalogue::ArchiveEntry;

// The defaults are the same for every member, so a case that gives only names has equal sizes and
// stamps, and the name has to decide.
struct Member {
    std::string name;
    std::uint32_t size = 0;
    const char* date = "1997-01-01";
    const char* time = "00:00:00";
};

// Starts from a new catalogue so that no tag, count or order from an earlier case survives. The
// order must therefore be set after this call, not before it. The caller keeps the members within
// the entry array.
void fill(const std::vector<Member>& members) {
    state::program.catalogue = catalogue::Catalogue{};
    for (std::size_t i = 0; i < members.size(); ++i) {
        ArchiveEntry& e = state::program.catalogue.entries[i];
        catalogue::set_entry_name(e, members[i].name);
        // Entries hold the size as text, so the sort has to work from what format_size writes,
        // including its shortened form for very large sizes.
        catalogue::format_size(members[i].size, e.size_text);
        std::snprintf(e.date_text, sizeof e.date_text, "%s", members[i].date);
        std::snprintf(e.time_text, sizeof e.time_text, "%s", members[i].time);
        e.tag = '0';
        e.header_pos = -1;
    }
}

std::vector<std::string> names(std::size_t count) { return loop_testing::catalogue_names(static_cast<int>(count)); }

// Descending reverses the order inside a group but not the groups: LZH, ZIP, ARC and others stay
// in that sequence for order 6 as for order 1. When the chosen key ties, the name decides in the
// same direction, so equal sizes under order 8 give B before A.
TEST(Sorting, OrdersWithArchivesFirstAndTiesByName) {
    // Several cases tell two readings apart. As text "100" would precede "20" and "3", but as
    // numbers 3 comes first. Byte 83h must follow 'Z' (5Ah), which a signed comparison would turn
    // round. B.C.Z has the extension C.Z, before TXT; taken from the last dot it would be Z, after
    // TXT. BIG's shortened size has fewer digits than MID's, yet BIG is the larger.
    const struct {
        const char* what;
        std::int16_t order;
        std::vector<Member> members;
        std::vector<std::string> expected;
    } cases[] = {
        {"the group outranks the size", 3, {{"B.TXT", 10}, {"A.LZH", 9000}}, {"A.LZH", "B.TXT"}},
        {"groups LZH, ZIP, ARC, others, ascending", 1,
         {{"A.TXT"}, {"X.ARC"}, {"Y.ZIP"}, {"Z.LZH"}, {"B.LZH"}}, {"B.LZH", "Z.LZH", "Y.ZIP", "X.ARC", "A.TXT"}},
        {"the same groups descending", 6,
         {{"A.TXT"}, {"X.ARC"}, {"Y.ZIP"}, {"Z.LZH"}, {"B.LZH"}}, {"Z.LZH", "B.LZH", "Y.ZIP", "X.ARC", "A.TXT"}},
        {"a name containing .LZH anywhere", 1, {{"A.TXT"}, {"B.LZH.BAK"}}, {"B.LZH.BAK", "A.TXT"}},
        {"names as bytes", 1, {{"\x83\x41.TXT"}, {"Z.TXT"}, {"A.TXT"}}, {"A.TXT", "Z.TXT", "\x83\x41.TXT"}},
        {"no extension first ascending", 2, {{"A.DOC"}, {"README"}}, {"README", "A.DOC"}},
        {"no extension last descending", 7, {{"README"}, {"A.DOC"}}, {"A.DOC", "README"}},
        {"equal extensions by name", 2, {{"B.TXT"}, {"A.TXT"}}, {"A.TXT", "B.TXT"}},
        {"equal extensions by name, descending", 7, {{"A.TXT"}, {"B.TXT"}}, {"B.TXT", "A.TXT"}},
        {"extensions before names", 2, {{"A.TXT"}, {"B.DOC"}, {"C.C"}}, {"C.C", "B.DOC", "A.TXT"}},
        {"the extension from the first dot", 2, {{"A.TXT"}, {"B.C.Z"}}, {"B.C.Z", "A.TXT"}},
        {"two without extension by name", 2, {{"MAKEFILE"}, {"CONFIG"}}, {"CONFIG", "MAKEFILE"}},
        {"sizes as numbers", 3, {{"A", 100}, {"B", 20}, {"C", 3}}, {"C", "B", "A"}},
        {"sizes descending", 8, {{"C", 3}, {"A", 100}, {"B", 20}}, {"A", "B", "C"}},
        {"sizes past 100,000,000 in thousands", 3, {{"BIG", 400000000}, {"MID", 99999999}}, {"MID", "BIG"}},
        {"equal sizes by name", 3, {{"B", 5}, {"A", 5}}, {"A", "B"}},
        {"equal sizes by name, descending", 8, {{"A", 5}, {"B", 5}}, {"B", "A"}},
        {"dates", 4,
         {{"A", 0, "1997-02-01"}, {"B", 0, "1996-12-31"}, {"C", 0, "1997-01-15"}}, {"B", "C", "A"}},
        {"equal dates: the earlier time first", 4,
         {{"A", 0, "1997-01-01", "10:00:01"}, {"B", 0, "1997-01-01", "09:59:59"}}, {"B", "A"}},
        {"dates descending", 9,
         {{"A", 0, "1997-01-01", "09:00:00"}, {"B", 0, "1997-01-01", "10:00:00"}}, {"B", "A"}},
        {"equal stamps by name", 4, {{"B"}, {"A"}}, {"A", "B"}},
        {"no sorting", 5, {{"B"}, {"A"}, {"C.LZH"}}, {"B", "A", "C.LZH"}},
        {"10 is no sorting too", 10, {{"B"}, {"A"}, {"C.LZH"}}, {"B", "A", "C.LZH"}},
        {"one member", 1, {{"B.LZH"}}, {"B.LZH"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fill(c.members);
        state::program.catalogue.sort_order = c.order;
        // Only the count is passed; the order is taken from the catalogue, so it is set first.
        catalogue::sort_catalogue(static_cast<std::int16_t>(c.members.size()));
        EXPECT_EQ(names(c.members.size()), c.expected);
    }
}

// 0.TXT would come first by name, so its staying in fourth place shows that entries beyond the
// count are not touched.
TEST(Sorting, MovesWholeEntriesAndStopsAtTheCount) {
    fill({{"C.TXT", 3}, {"A.TXT", 1}, {"B.TXT", 2}, {"0.TXT", 0}});
    // Marks C.TXT with values no other entry has. It travels from index 0 to 2, and the mark has
    // to arrive with it.
    state::program.catalogue.entries[0].tag = '1';
    state::program.catalogue.entries[0].header_pos = 1234;
    state::program.catalogue.sort_order = 1;
    catalogue::sort_catalogue(3);
    EXPECT_EQ(names(4), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "0.TXT"})) << "the fourth is not counted";
    const ArchiveEntry& c = state::program.catalogue.entries[2];
    EXPECT_EQ(c.tag, '1');
    EXPECT_EQ(c.header_pos, 1234);
    EXPECT_EQ(catalogue::size_of(c), "3");
    // Index 0 now holds A.TXT with its own tag; nothing of C.TXT was left behind.
    EXPECT_EQ(state::program.catalogue.entries[0].tag, '0');
}

TEST(Sorting, ArchiveGroups) {
    // A higher group is listed earlier. The match ignores case and needs the dot, so plain LZH is
    // 1. With two extensions neither the last one nor the higher group simply wins: A.LZH.ZIP is
    // 4, but A.ARC.ZIP is 2 and not 3.
    const struct {
        const char* name;
        int group;
    } cases[] = {
        {"A.LZH", 4}, {"a.lzh", 4}, {"A.ZIP", 3}, {"A.ARC", 2}, {"A.TXT", 1}, {"LZH", 1}, {"A.LZH.ZIP", 4}, {"A.ARC.ZIP", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(catalogue::archive_group(c.name), c.group) << c.name;
}

// The chosen order outlives the list it was chosen for: a reader called afterwards returns its
// entries already sorted.
TEST(Sorting, ANewlyReadArchiveFollowsTheChosenOrder) {
    loop_testing::ScriptedRun run;
    run.drive_c.write("A.LZH", loop_testing::lzh_archive({"C.TXT", "A.LZH", "B.TXT"}, {1, 500, 2}));
    // Size descending, chosen in the dialog, then the archive read again by the reader.
    ASSERT_TRUE(run.run({"A.LZH"}, "s s d").exhausted);
    ASSERT_EQ(state::program.catalogue.sort_order, 8);
    // The reader is called outside the scripted run and receives only a path, so the run's machine
    // has to be made the current one, where C: holds the archive.
    machine::MachineScope scope(run.machine());
    ASSERT_EQ(catalogue::read_lzh_catalogue("C:\\A.LZH"), 3);
    // The archive leads by its group, then B.TXT with 2 bytes precedes C.TXT with 1.
    EXPECT_EQ(names(3), (std::vector<std::string>{"A.LZH", "B.TXT", "C.TXT"}));
}

// The key labels are indexed from 0 in the order of the codes: label 0 belongs to code 1 and label
// 4 to code 5.
TEST(SortTexts, Bytes) {
    const struct {
        const char* sjis;
        const char* utf8;
    } cases[] = {
        {catalogue::sort_texts::title, " \xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE5\x90\x8D\xE3\x81\xAE\xE3\x82\xBD\xE3\x83\xBC\xE3\x83\x88 "},
        {catalogue::sort_texts::key_labels[0], "N:\xE5\x90\x8D\xE5\x89\x8D"},
        {catalogue::sort_texts::key_labels[1], "E:\xE6\x8B\xA1\xE5\xBC\xB5\xE5\xAD\x90"},
        {catalogue::sort_texts::key_labels[2], "S:\xE3\x82\xB5\xE3\x82\xA4\xE3\x82\xBA"},
        {catalogue::sort_texts::key_labels[3], "D:\xE6\x97\xA5\xE4\xBB\x98"},
        {catalogue::sort_texts::key_labels[4], "X:\xE3\x81\xAA\xE3\x81\x97"},
        {catalogue::sort_texts::ascending, "U:\xE6\x98\x87\xE9\xA0\x86"},
        {catalogue::sort_texts::descending, "D:\xE9\x99\x8D\xE9\xA0\x86"},
        {catalogue::sort_texts::cancel, "Esc:\xE4\xB8\xAD\xE6\x96\xAD"},
    };
    // The expected text is made a std::string so that contents are compared and not pointers.
    for (const auto& c : cases) EXPECT_EQ(machine::cp932_to_utf8(c.sjis), std::string(c.utf8));
}

}  // namespace
