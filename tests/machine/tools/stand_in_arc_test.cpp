#include <gtest/gtest.h>

#include <map>

#include "machine/dos/command_interpreter.hpp"
#include "machine/dos/dos.hpp"
#include "machine/tools/stand_in_archivers.hpp"
#include "machine/tools/stand_in_test_support.hpp"

using namespace machine;
using namespace stand_in_test;

namespace {

// The member names of an ARC archive, walked here on their own.
std::vector<std::string> arc_names(const std::string& arc) {
    std::vector<std::string> out;
    std::size_t at = 0;
    // A member starts with 1Ah and a method byte; method 0 marks the end of the archive. An
    // archive that breaks off also ends the walk.
    while (at + 2 <= arc.size() && arc[at] == '\x1A' && arc[at + 1] != 0) {
        const int method = static_cast<unsigned char>(arc[at + 1]);
        const std::string name = arc.substr(at + 2, 13);
        out.push_back(name.substr(0, name.find('\0')));
        std::uint32_t packed = 0;
        // Little-endian, read from the top byte down: D0 07 00 00 gives 2000. Without the cast a
        // signed D0h would fill the upper bits.
        for (int i = 3; i >= 0; --i) packed = (packed << 8) | static_cast<unsigned char>(arc[at + 15 + i]);
        // Headers of method 1 lack the four bytes of original size, hence 25 instead of 29.
        at += (method == 1 ? 25 : 29) + packed;
    }
    std::sort(out.begin(), out.end());
    return out;
}

class ArcStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        d.tree.file("SRC/A.TXT", "alpha\r\n");
        d.tree.file("SRC/B.TXT", std::string(2000, 'b'));
        d.tree.file("SRC/LONGNAME.TXT", "long\r\n");
        // arc runs inside SRC, so the members have bare names and A.ARC lands in the root of X:.
        ASSERT_EQ(run_host({"arc", "a", "../A.ARC", "A.TXT", "B.TXT", "LONGNAME.TXT"}, (d.tree / "SRC").string()), 0);
        dos_test::fs::remove_all(d.tree / "SRC");
    }
    int call(StandIn& p, std::vector<std::string> args) { return run(p, *d.m, std::move(args), io); }
    std::vector<std::string> names(const std::string& file = "A.ARC") { return arc_names(d.tree.read(file)); }

    dos_test::DosMachine d;
    RecordingIo io;
    std::unique_ptr<StandIn> pkxarc = make_pkxarc_stand_in();
    std::unique_ptr<StandIn> pkunpak = make_pkunpak_stand_in();
    std::unique_ptr<StandIn> pkarc = make_pkarc_stand_in();
    std::unique_ptr<StandIn> pkpak = make_pkpak_stand_in();
};

TEST_F(ArcStandIn, ExtractsIntoTheTarget) {
    struct Case {
        const char* what;
        StandIn* program;
        std::vector<std::string> args;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"every member", pkxarc.get(), {"X:\\A.ARC", "X:\\OUT\\"}, {"A.TXT", "B.TXT", "LONGNAME.TXT"}},
        {"named members, any case", pkunpak.get(), {"X:\\A.ARC", "X:\\OUT\\", "b.txt", "LONGNAME.TXT"}, {"B.TXT", "LONGNAME.TXT"}},
        {"the view form", pkxarc.get(), {"-n", "X:\\A.ARC", "X:\\OUT\\", "A.TXT"}, {"A.TXT"}},
        {"a wildcard", pkunpak.get(), {"X:\\A.ARC", "X:\\OUT\\", "?.TXT"}, {"A.TXT", "B.TXT"}},
    };
    const std::map<std::string, std::string> content = {
        {"A.TXT", "alpha\r\n"}, {"B.TXT", std::string(2000, 'b')}, {"LONGNAME.TXT", "long\r\n"}};
    for (const Case& c : cases) {
        dos_test::fs::remove_all(d.tree / "out");
        io.out.clear();
        EXPECT_EQ(call(*c.program, c.args), exit_codes::ok) << c.what << "\n" << cp932_to_utf8_lossy(io.out);
        EXPECT_EQ(files_below(d.tree / "out"), c.expected) << c.what;
        for (const std::string& name : c.expected) EXPECT_EQ(d.tree.read("out/" + name), content.at(name)) << c.what;
    }
    // The program's Extract line has two blanks before the archive.
    dos_test::fs::remove_all(d.tree / "out");
    // Goes through the command interpreter instead of call(), so the line is split there; the
    // second blank must not become an empty argument.
    EXPECT_EQ(d.m->interpreter().run("/c PKXARC  X:\\A.ARC X:\\OUT\\ B.TXT"), 0);
    EXPECT_EQ(files_below(d.tree / "out"), std::vector<std::string>{"B.TXT"});
}

TEST_F(ArcStandIn, NewerFilesStayWithMinusN) {
    // Seconds since 1970: 600000000 is in 1989 and 4000000000 in 2096, on either side of the
    // member's time, which is when SetUp wrote A.TXT. -o replaces even the newer file.
    for (const auto& [switches, existing_time, replaced] : std::vector<std::tuple<std::string, std::time_t, bool>>{
             {"-n", 4000000000, false}, {"-n", 600000000, true}, {"-o", 4000000000, true}}) {
        d.tree.file("OUT/A.TXT", "mine");
        set_time(d.tree / "OUT/A.TXT", existing_time);
        EXPECT_EQ(call(*pkxarc, {switches, "X:\\A.ARC", "X:\\OUT\\", "A.TXT"}), exit_codes::ok) << switches;
        EXPECT_EQ(d.tree.read("OUT/A.TXT"), replaced ? "alpha\r\n" : "mine") << switches << " " << existing_time;
    }
}

TEST_F(ArcStandIn, NamesThatLeadOutOfTheTargetNeverReachArc) {
    d.tree.file("SRC/AAAAAAAA.TXT", "evil");
    d.tree.file("SRC/BBBBBBBB.TXT", "absolute");
    d.tree.file("SRC/OK.TXT", "ok");
    ASSERT_EQ(run_host({"arc", "a", "../BAD.ARC", "AAAAAAAA.TXT", "BBBBBBBB.TXT", "OK.TXT"}, (d.tree / "SRC").string()), 0);
    dos_test::fs::remove_all(d.tree / "SRC");
    // Old and new names both fill the 13-byte field, so the rest of the archive stays in place.
    // ../EVIL.TXT has 11 characters and needs two NULs.
    patch_file(d.tree / "BAD.ARC", std::string("AAAAAAAA.TXT\0", 13), std::string("../EVIL.TXT\0\0", 13));
    patch_file(d.tree / "BAD.ARC", std::string("BBBBBBBB.TXT\0", 13), std::string("/tmp/ABS.TXT\0", 13));
    // The target lies one level below T, so a file written through ../ would still be inside the
    // tree that files_below lists.
    d.tree.dir("T/OUT");
    // The host may have such a file already, so the test compares before and after.
    const bool tmp_had_it = dos_test::fs::exists("/tmp/ABS.TXT");
    EXPECT_EQ(call(*pkxarc, {"X:\\BAD.ARC", "X:\\T\\OUT\\"}), exit_codes::some_failed);
    // arc sees only names of our own: OK.TXT comes out, the others never.
    EXPECT_EQ(files_below(d.tree.path()), (std::vector<std::string>{"A.ARC", "BAD.ARC", "T/OUT/OK.TXT"}));
    EXPECT_EQ(dos_test::fs::exists("/tmp/ABS.TXT"), tmp_had_it);
    EXPECT_NE(io.out.find("EVIL.TXT"), std::string::npos);
}

TEST_F(ArcStandIn, DeleteRemovesTheNamedMembers) {
    struct Case {
        const char* what;
        StandIn* program;
        std::vector<std::string> args;
        int result;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"one member", pkarc.get(), {"-d", "X:\\A.ARC", "B.TXT"}, exit_codes::ok, {"A.TXT", "LONGNAME.TXT"}},
        {"several, one of them missing", pkpak.get(), {"-d", "X:\\A.ARC", "a.txt", "NOPE.TXT", "LONGNAME.TXT"},
         exit_codes::some_failed, {"B.TXT"}},
        {"nothing found", pkarc.get(), {"-d", "X:\\A.ARC", "NOPE.TXT"}, exit_codes::some_failed,
         {"A.TXT", "B.TXT", "LONGNAME.TXT"}},
        {"every member: an empty archive stays", pkpak.get(), {"-d", "X:\\A.ARC", "*.*"}, exit_codes::ok, {}},
    };
    const std::string original = d.tree.read("A.ARC");
    for (const Case& c : cases) {
        d.tree.file("A.ARC", original);
        EXPECT_EQ(call(*c.program, c.args), c.result) << c.what;
        EXPECT_EQ(names(), c.left) << c.what;
        // An emptied archive gives an empty name list, so this check is what shows that the file
        // itself is still there, with no leftovers beside it.
        EXPECT_EQ(files_below(d.tree.path()), std::vector<std::string>{"A.ARC"}) << c.what;
    }
}

TEST_F(ArcStandIn, MoveInWithAndWithoutTheDash) {
    d.tree.file("WORK/A.TXT", "edited");
    // Well ahead of the time SetUp gave the archived A.TXT, even in the two-second steps of DOS
    // file times.
    set_time(d.tree / "WORK/A.TXT", std::time(nullptr) + 100);
    d.tree.file("WORK/B.TXT", "stale");
    set_time(d.tree / "WORK/B.TXT", 600000000);
    d.tree.file("WORK/NEW.TXT", "new");
    // NEW.TXT is given below without a path and is looked up in this directory.
    ASSERT_EQ(d.dos().chdir("X:\\WORK"), DosError::ok);
    // The Edit form: full paths, the dash.
    EXPECT_EQ(call(*pkarc, {"-mu", "X:\\A.ARC", "X:\\WORK\\A.TXT", "X:\\WORK\\B.TXT"}), exit_codes::ok)
        << cp932_to_utf8_lossy(io.out);
    // The nested-archive form: a name relative to the current directory, no dash.
    EXPECT_EQ(call(*pkpak, {"mu", "X:\\A.ARC", "NEW.TXT"}), exit_codes::ok) << cp932_to_utf8_lossy(io.out);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.TXT", "B.TXT", "LONGNAME.TXT", "NEW.TXT"}));
    // Files taken into the archive are gone from WORK; B.TXT, older than its member, stays where
    // it was.
    EXPECT_EQ(files_below(d.tree / "WORK"), std::vector<std::string>{"B.TXT"}) << "the older file was not taken";
    EXPECT_EQ(call(*pkxarc, {"X:\\A.ARC", "X:\\OUT\\"}), exit_codes::ok);
    EXPECT_EQ(d.tree.read("out/A.TXT"), "edited");
    EXPECT_EQ(d.tree.read("out/B.TXT"), std::string(2000, 'b'));
    EXPECT_EQ(d.tree.read("out/NEW.TXT"), "new");

    // An unknown command, a wrong letter after m, a missing archive and no words at all: each is
    // refused with a message.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"-x", "X:\\A.ARC", "B.TXT"}, {"m2", "X:\\A.ARC", "B.TXT"}, {"-mu"}, {}}) {
        io.out.clear();
        EXPECT_EQ(call(*pkarc, bad), exit_codes::bad_command);
        EXPECT_FALSE(io.out.empty());
    }
}

TEST_F(ArcStandIn, AFailingToolLeavesArchiveAndFiles) {
    d.tree.file("WORK/NEW.TXT", "new");
    const std::string before = d.tree.read("A.ARC");
    // Created after SetUp has built A.ARC with the working arc. It stays in scope to the end, so
    // the extraction in the last lines meets it too.
    FailingTool broken("arc");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-d", "X:\\A.ARC", "A.TXT"}, {"-mu", "X:\\A.ARC", "X:\\WORK\\NEW.TXT"}}) {
        io.out.clear();
        EXPECT_EQ(call(*pkarc, args), exit_codes::bad_archive) << args[0];
        EXPECT_EQ(d.tree.read("A.ARC"), before) << args[0];
        // A move deletes its sources, and it may do so only once the archive has been updated.
        EXPECT_TRUE(d.tree.exists("WORK/NEW.TXT")) << args[0];
        EXPECT_NE(io.out.find("spoilt"), std::string::npos) << args[0];
    }
    EXPECT_NE(call(*pkxarc, {"X:\\A.ARC", "X:\\OUT\\"}), exit_codes::ok);
    EXPECT_TRUE(files_below(d.tree / "out").empty());
}

}  // namespace
