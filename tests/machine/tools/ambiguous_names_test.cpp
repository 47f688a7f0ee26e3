// A name that fits several members, given to each stand-in: nothing is
// extracted or deleted for it, and the message says how many it fits.
#include <gtest/gtest.h>

#include "machine/dos/dos.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "machine/tools/stand_in_archivers.hpp"
#include "machine/tools/stand_in_test_support.hpp"

using namespace machine;
using namespace stand_in_test;

namespace {

TEST(AmbiguousNames, RefusedWithTheCountByEveryStandIn) {
    dos_test::DosMachine d;
    RecordingIo io;
    // Two members stored as DUP.TXT, and KEEP.TXT.
    d.tree.file("SRC/DUP1.TXT", "first");
    d.tree.file("SRC/DUP2.TXT", "second");
    d.tree.file("SRC/KEEP.TXT", "keep");
    // Running inside SRC stores the members without a directory part.
    ASSERT_EQ(run_host({"zip", "-q", "-X", "../A.ZIP", "DUP1.TXT", "DUP2.TXT", "KEEP.TXT"}, (d.tree / "SRC").string()), 0);
    ASSERT_EQ(run_host({"arc", "a", "../A.ARC", "DUP1.TXT", "DUP2.TXT", "KEEP.TXT"}, (d.tree / "SRC").string()), 0);
    dos_test::fs::remove_all(d.tree / "SRC");
    // Both names are eight characters long, so overwriting one with the other moves nothing and
    // leaves the sizes and offsets in the archive valid.
    patch_file(d.tree / "A.ZIP", "DUP2.TXT", "DUP1.TXT");
    patch_file(d.tree / "A.ARC", "DUP2.TXT", "DUP1.TXT");
    // The LZH writer accepts the same name twice, so this archive needs no patching.
    std::vector<lzh::Member> members(3);
    members[0].name = members[1].name = "DUP1.TXT";
    members[2].name = "KEEP.TXT";
    members[0].data = {'f'};
    const auto lzh = lzh::write_archive(members);
    d.tree.file("A.LZH", std::string(lzh.begin(), lzh.end()));

    // The cases below hold plain pointers to these programs, so the owners must live until the
    // loop ends.
    const auto pkzip = make_pkzip_stand_in(), pkunzip = make_pkunzip_stand_in(), lha = make_lha_stand_in(),
               pkarc = make_pkarc_stand_in(), pkxarc = make_pkxarc_stand_in();
    struct Case {
        StandIn* program;
        std::vector<std::string> args;
        const char* archive;
        const char* message;
    };
    // A null message marks a run that should succeed. That run deletes members from A.LZH, so it
    // has to stay behind the cases that need both of them. The lower-case name fits the same two
    // members and is reported as typed.
    const std::vector<Case> cases = {
        {pkzip.get(), {"-d", "X:\\A.ZIP", "DUP1.TXT"}, "A.ZIP", "2 個のファイルに当てはまるので削除しません: DUP1.TXT"},
        {pkunzip.get(), {"-d", "X:\\A.ZIP", "X:\\OUT\\", "DUP1.TXT"}, "A.ZIP", "2 個のファイルに当てはまるので解凍しません: DUP1.TXT"},
        {pkzip.get(), {"-d", "X:\\A.ZIP", "dup1.txt"}, "A.ZIP", "2 個のファイルに当てはまるので削除しません: dup1.txt"},
        {pkarc.get(), {"-d", "X:\\A.ARC", "DUP1.TXT"}, "A.ARC", "2 個のファイルに当てはまるので削除しません: DUP1.TXT"},
        {pkxarc.get(), {"X:\\A.ARC", "X:\\OUT\\", "DUP1.TXT"}, "A.ARC", "2 個のファイルに当てはまるので解凍しません: DUP1.TXT"},
        {lha.get(), {"d", "X:\\A.LZH", "DUP1.TXT"}, "A.LZH", "2 個のファイルに当てはまるので削除しません: DUP1.TXT"},
        {lha.get(), {"e", "X:\\A.LZH", "X:\\OUT\\", "DUP1.TXT"}, "A.LZH", "2 個のファイルに当てはまるので解凍しません: DUP1.TXT"},
        // A wildcard names no one member: it takes every member it fits.
        {lha.get(), {"d", "X:\\A.LZH", "DUP1.TX?"}, "A.LZH", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
        const std::string before = d.tree.read(c.archive);
        // Output piles up over runs; a message left from an earlier case could otherwise satisfy
        // this one.
        io.out.clear();
        const int result = run(*c.program, *d.m, c.args, io);
        if (!c.message) {
            EXPECT_EQ(result, exit_codes::ok);
            EXPECT_NE(d.tree.read(c.archive), before);
            continue;
        }
        EXPECT_EQ(result, exit_codes::some_failed);
        // The programs print in code page 932, while the expected text is UTF-8, so the output is
        // converted before the search.
        EXPECT_NE(cp932_to_utf8_lossy(io.out).find(c.message), std::string::npos) << cp932_to_utf8_lossy(io.out);
        EXPECT_EQ(d.tree.read(c.archive), before);
        EXPECT_FALSE(d.tree.exists("OUT/DUP1.TXT"));
    }
}

}  // namespace
