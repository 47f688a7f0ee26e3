#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "machine/dos/command_interpreter.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/stand_in_archivers.hpp"
#include "machine/tools/stand_in_test_support.hpp"

using namespace machine;
using namespace stand_in_test;

namespace {

// The names of a ZIP archive's central directory, read here on their own.
std::vector<std::string> zip_names(const std::string& zip) {
    std::vector<std::string> out;
    // A central directory header has 46 fixed bytes before the name, so the bound also covers the
    // length bytes at 28 and 29. The scan goes by signature instead of following the end record,
    // so data in front of the archive does not disturb it. It relies on member data not containing
    // the signature.
    for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos && at + 46 <= zip.size();
         at = zip.find("PK\x01\x02", at + 4)) {
        // The length is little-endian: README.TXT has bytes 0A 00, giving 10. The casts to
        // unsigned char keep a byte of 0x80 or more from being sign-extended into the upper bits.
        const std::size_t len = static_cast<unsigned char>(zip[at + 28]) | (static_cast<unsigned char>(zip[at + 29]) << 8);
        out.push_back(zip.substr(at + 46, len));
    }
    // Sorted so that expected lists do not depend on the order of members in the archive.
    std::sort(out.begin(), out.end());
    return out;
}

// GoogleTest builds a new fixture for each test, so a test may change A.ZIP without affecting the
// others.
class PkzipStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        // 日本.TXT stored as a DOS machine stores it: Shift-JIS bytes.
        d.tree.file("SRC/README.TXT", "read me\r\n");
        d.tree.file("SRC/DOC/GUIDE.TXT", std::string(3000, 'g'));
        d.tree.file("SRC/DOC/" + jp, "nihon\r\n");
        // This name and the next share the stem LONGFILENAME, so a request for the bare stem fits
        // both members.
        d.tree.file("SRC/LONGFILENAME.TEXT", "first");
        d.tree.file("SRC/LONGFILENAME.TXT2", "second");
        // Run inside SRC so that member names start at README.TXT and not at SRC/. -D leaves out
        // directory entries, so the name lists hold files only. If this fails, GoogleTest skips
        // the test body.
        ASSERT_EQ(run_host({"zip", "-q", "-r", "-D", "-X", "../A.ZIP", "."}, (d.tree / "SRC").string()), 0);
        // With SRC gone, A.ZIP is the only file in the tree, which the tests that list the whole
        // tree depend on.
        dos_test::fs::remove_all(d.tree / "SRC");
    }

    // Both programs write to the same io, so a test that checks the text of one command among
    // several clears io.out first.
    int pkunzip(std::vector<std::string> args) { return run(*unzip_program, *d.m, std::move(args), io); }
    int pkzip(std::vector<std::string> args) { return run(*zip_program, *d.m, std::move(args), io); }
    // Reads the archive from the host again on each call, so it shows the state after the latest
    // command.
    std::vector<std::string> names() { return zip_names(d.tree.read("A.ZIP")); }

    // The name as the archive holds it. Lists of members compare with these bytes, while paths on
    // the host use the UTF-8 spelling.
    const std::string jp = sjis("日本.TXT");
    dos_test::DosMachine d;
    std::unique_ptr<StandIn> unzip_program = make_pkunzip_stand_in();
    std::unique_ptr<StandIn> zip_program = make_pkzip_stand_in();
    RecordingIo io;
};

TEST_F(PkzipStandIn, UnzipsTheNamedMembers) {
    // The list is written as a DOS program would write it: backslashes, Shift-JIS names and CR LF
    // line ends.
    d.tree.file("LIST.$$$", "DOC\\GUIDE.TXT\r\n" + sjis("DOC\\日本.TXT") + "\r\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> expected;  // host path below the tree -> content
    };
    // Without -d the directory part is dropped, so DOC\GUIDE.TXT lands at out/GUIDE.TXT. With -d
    // or -nd it is kept and the file lands at out/DOC/GUIDE.TXT.
    const std::vector<Case> cases = {
        {"with directories, host names in UTF-8",
         {"-d", "X:\\A.ZIP", "X:\\OUT\\", "*.*"},
         {{"out/README.TXT", "read me\r\n"},
          {"out/DOC/GUIDE.TXT", std::string(3000, 'g')},
          {"out/DOC/日本.TXT", "nihon\r\n"},
          {"out/LONGFILENAME.TEXT", "first"},
          {"out/LONGFILENAME.TXT2", "second"}}},
        {"without directories",
         {"X:\\A.ZIP", "X:\\OUT\\", "DOC\\GUIDE.TXT", "README.TXT"},
         {{"out/GUIDE.TXT", std::string(3000, 'g')}, {"out/README.TXT", "read me\r\n"}}},
        {"a list", {"-d", "X:\\A.ZIP", "X:\\OUT\\", "@X:\\LIST.$$$"},
         {{"out/DOC/GUIDE.TXT", std::string(3000, 'g')}, {"out/DOC/日本.TXT", "nihon\r\n"}}},
        {"the edit form", {"-nd", "X:\\A.ZIP", "X:\\OUT\\", sjis("DOC\\日本.TXT")}, {{"out/DOC/日本.TXT", "nihon\r\n"}}},
    };
    for (const Case& c : cases) {
        // Files from the case before would otherwise satisfy, or spoil, the checks of this one.
        dos_test::fs::remove_all(d.tree / "out");
        io.out.clear();
        EXPECT_EQ(pkunzip(c.args), exit_codes::ok) << c.what << "\n" << cp932_to_utf8_lossy(io.out);
        std::vector<std::string> want;
        for (const auto& [path, text] : c.expected) {
            // Cuts off "out/", so out/DOC/GUIDE.TXT becomes DOC/GUIDE.TXT, the form files_below
            // gives.
            want.push_back(path.substr(4));
            EXPECT_EQ(d.tree.read(path), text) << c.what << ": " << path;
        }
        std::sort(want.begin(), want.end());
        // Comparing the whole list also catches a member that was extracted without being asked
        // for.
        EXPECT_EQ(files_below(d.tree / "out"), want) << c.what;
    }
}

TEST_F(PkzipStandIn, ACutNameFittingSeveralMembersExtractsNone) {
    const int result = pkunzip({"-n", "X:\\A.ZIP", "X:\\OUT\\", "LONGFILENAME"});
    // An ambiguous name counts as a failure and must not even create the target directory,
    // whichever spelling it would have had.
    EXPECT_EQ(result, exit_codes::some_failed);
    EXPECT_FALSE(d.tree.exists("OUT") || d.tree.exists("out")) << "neither LONGFILENAME.TEXT nor LONGFILENAME.TXT2";
    // The message carries the number of members that fit, here 2, and the name as it was typed.
    EXPECT_NE(cp932_to_utf8_lossy(io.out).find("2 個のファイルに当てはまるので解凍しません: LONGFILENAME"), std::string::npos)
        << cp932_to_utf8_lossy(io.out);
}

TEST_F(PkzipStandIn, NewerFilesStayWithMinusN) {
    struct Case {
        const char* what;
        std::string switches;
        // Seconds since 1970: 4000000000 falls in 2096 and 600000000 in 1989, so they lie on
        // either side of the member's time, which is that of the test run.
        std::time_t existing_time;
        bool replaced;
    };
    const std::vector<Case> cases = {
        {"-n, the file is newer", "-n", 4000000000, false},
        {"-n, the file is older", "-n", 600000000, true},
        {"no -n", "-o", 4000000000, true},
    };
    for (const Case& c : cases) {
        // Written anew for each case, since a case before may have replaced it.
        d.tree.file("OUT/README.TXT", "mine");
        set_time(d.tree / "OUT/README.TXT", c.existing_time);
        // Keeping a newer file is not a failure, so the exit code is ok in all three cases.
        EXPECT_EQ(pkunzip({c.switches, "X:\\A.ZIP", "X:\\OUT\\", "README.TXT"}), exit_codes::ok) << c.what;
        EXPECT_EQ(d.tree.read("OUT/README.TXT"), c.replaced ? "read me\r\n" : "mine") << c.what;
    }
}

// Only the name that climbs with ../ is refused. The absolute one loses its leading slash and is
// extracted below the target, and the ordinary member beside them still comes out.
TEST_F(PkzipStandIn, MembersThatPointOutsideAreRefused) {
    d.tree.file("SRC/AAAAAAAAAA.TXT", "evil");
    d.tree.file("SRC/BBBBBBBBBB.TXT", "absolute");
    d.tree.file("SRC/OK.TXT", "ok");
    ASSERT_EQ(run_host({"zip", "-q", "-X", "../BAD.ZIP", "AAAAAAAAAA.TXT", "BBBBBBBBBB.TXT", "OK.TXT"}, (d.tree / "SRC").string()), 0);
    dos_test::fs::remove_all(d.tree / "SRC");
    // Old and new names are both 14 characters long, so the lengths and offsets recorded in the
    // archive stay right.
    patch_file(d.tree / "BAD.ZIP", "AAAAAAAAAA.TXT", "../../EVIL.TXT");
    patch_file(d.tree / "BAD.ZIP", "BBBBBBBBBB.TXT", "/ABSOLUTE1.TXT");
    // Two levels deep on purpose: from T/OUT, ../../EVIL.TXT would land in the root of the tree,
    // where the listing below would show it.
    d.tree.dir("T/OUT");
    EXPECT_EQ(pkunzip({"-d", "X:\\BAD.ZIP", "X:\\T\\OUT\\", "*.*"}), exit_codes::some_failed);
    EXPECT_EQ(files_below(d.tree.path()), (std::vector<std::string>{"A.ZIP", "BAD.ZIP", "T/OUT/ABSOLUTE1.TXT", "T/OUT/OK.TXT"}));
    EXPECT_EQ(d.tree.read("T/OUT/ABSOLUTE1.TXT"), "absolute");
    EXPECT_TRUE(files_below(d.home.path()).empty());
}

TEST_F(PkzipStandIn, DeleteRemovesExactlyTheNamedMembers) {
    EXPECT_EQ(pkzip({"-d", "X:\\A.ZIP", "DOC\\GUIDE.TXT", sjis("DOC\\日本.TXT")}), exit_codes::ok) << cp932_to_utf8_lossy(io.out);
    EXPECT_EQ(names(), (std::vector<std::string>{"LONGFILENAME.TEXT", "LONGFILENAME.TXT2", "README.TXT"}));
    EXPECT_EQ(files_below(d.tree.path()), std::vector<std::string>{"A.ZIP"}) << "nothing left beside it";

    const std::string before = d.tree.read("A.ZIP");
    // A name that fits two members, one that fits none, and no name at all: each must say
    // something and leave the archive the same byte for byte.
    for (const std::vector<std::string>& refused : std::vector<std::vector<std::string>>{
             {"-d", "X:\\A.ZIP", "LONGFILENAME"}, {"-d", "X:\\A.ZIP", "NOPE.TXT"}, {"-d", "X:\\A.ZIP"}}) {
        io.out.clear();
        EXPECT_NE(pkzip(refused), exit_codes::ok) << refused.back();
        EXPECT_EQ(d.tree.read("A.ZIP"), before) << refused.back();
        EXPECT_FALSE(io.out.empty()) << refused.back();
    }
    // Every member: an empty archive is left.
    EXPECT_EQ(pkzip({"-d", "X:\\A.ZIP", "*.*"}), exit_codes::ok);
    EXPECT_TRUE(d.tree.exists("A.ZIP"));
    EXPECT_TRUE(names().empty());
}

TEST_F(PkzipStandIn, MoveInKeepsTheArchivesOwnNames) {
    d.tree.file("WORK/DOC/日本.TXT", "edited");
    // 100 seconds ahead makes the file clearly newer than the member stored moments ago; ZIP's DOS
    // times only resolve two seconds.
    set_time(d.tree / "WORK/DOC/日本.TXT", std::time(nullptr) + 100);
    d.tree.file("WORK/NEW.TXT", "new");
    d.tree.file("WORK/OLD.TXT", "old");
    // The names given to pkzip below are relative, so they resolve against X:\WORK.
    ASSERT_EQ(d.dos().chdir("X:\\WORK"), DosError::ok);
    ASSERT_EQ(pkzip({"-a", "X:\\A.ZIP", "OLD.TXT"}), exit_codes::ok);
    // The file is older than the member now in the archive: -u leaves both alone.
    d.tree.file("WORK/OLD.TXT", "older");
    set_time(d.tree / "WORK/OLD.TXT", 600000000);
    // One command meets three situations: a file newer than its member replaces it, a file without
    // a member is added, and a file older than its member is skipped.
    EXPECT_EQ(pkzip({"-muPr", "X:\\A.ZIP", sjis("DOC\\日本.TXT"), "NEW.TXT", "OLD.TXT"}), exit_codes::ok)
        << cp932_to_utf8_lossy(io.out);
    // Had the edited file gone in under its UTF-8 host name, there would be eight names here
    // instead of seven. The Shift-JIS name sorts after GUIDE.TXT because its first byte is above
    // the ASCII range.
    EXPECT_EQ(names(), (std::vector<std::string>{"DOC/GUIDE.TXT", "DOC/" + jp, "LONGFILENAME.TEXT", "LONGFILENAME.TXT2",
                                                 "NEW.TXT", "OLD.TXT", "README.TXT"}))
        << "the edited file replaced its Shift-JIS member";
    EXPECT_EQ(files_below(d.tree / "WORK"), std::vector<std::string>{"OLD.TXT"}) << "moved files are gone, the skipped one stays";
    EXPECT_EQ(pkunzip({"-d", "X:\\A.ZIP", "X:\\OUT\\", sjis("DOC\\日本.TXT"), "NEW.TXT", "OLD.TXT"}), exit_codes::ok);
    EXPECT_EQ(d.tree.read("out/DOC/日本.TXT"), "edited");
    EXPECT_EQ(d.tree.read("out/NEW.TXT"), "new");
    // "old" and not "older": the member added by -a was left as it was.
    EXPECT_EQ(d.tree.read("out/OLD.TXT"), "old");
}

TEST_F(PkzipStandIn, AFailingToolLeavesArchiveAndFiles) {
    d.tree.file("WORK/NEW.TXT", "new");
    ASSERT_EQ(d.dos().chdir("X:\\WORK"), DosError::ok);
    const std::string before = d.tree.read("A.ZIP");
    // Stays in scope to the end of the test, so the ODD.ZIP delete further down also runs with a
    // failing zip.
    FailingTool broken("zip");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-d", "X:\\A.ZIP", "README.TXT"}, {"-muPr", "X:\\A.ZIP", "NEW.TXT"}}) {
        io.out.clear();
        EXPECT_EQ(pkzip(args), exit_codes::bad_archive) << args[0];
        EXPECT_EQ(d.tree.read("A.ZIP"), before) << args[0];
        EXPECT_TRUE(d.tree.exists("WORK/NEW.TXT")) << args[0];
        EXPECT_NE(io.out.find("spoilt"), std::string::npos) << args[0] << ": the tool's own words are shown"
                                                             << cp932_to_utf8_lossy(io.out);
    }
    // A name zip would not find as it is: our own copy leaves it out.
    d.tree.file("ODD.ZIP", d.tree.read("A.ZIP"));
    // Same length again, so only the name changes. An ok from the delete that follows shows it did
    // not need the host's zip.
    patch_file(d.tree / "ODD.ZIP", "README.TXT", "/EADME.TXT");
    EXPECT_EQ(pkzip({"-d", "X:\\ODD.ZIP", "/EADME.TXT"}), exit_codes::ok) << cp932_to_utf8_lossy(io.out);
    const std::vector<std::string> left = zip_names(d.tree.read("ODD.ZIP"));
    // Five members in A.ZIP less the one deleted.
    EXPECT_EQ(left.size(), 4u);
    EXPECT_TRUE(std::find(left.begin(), left.end(), "/EADME.TXT") == left.end());
}

// Ends a host tool once it has begun, as the user at the terminal does.
class UserEndsTools : public FrontEnd {
public:
    // Keeps a reference, so the tool must outlive this object; the test declares the tool first
    // for that reason.
    explicit UserEndsTools(const HangingTool& tool) : tool_(tool) {}
    // No input is expected here. Throwing ends the test where waiting for a key would hang it.
    void wait_for_input(Machine&, bool) override { throw ScriptExhausted{}; }
    HostProgramWatch wait_on_host(Machine&, int) override {
        // Ending the wait only after the tool has started makes sure a running tool is
        // interrupted, not one still being launched. Until then the short sleep keeps the polling
        // from spinning.
        if (tool_.started()) return HostProgramWatch::end_it;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return HostProgramWatch::goes_on;
    }

private:
    const HangingTool& tool_;
};

TEST_F(PkzipStandIn, AToolTheUserEndsLeavesArchiveAndFiles) {
    d.tree.file("WORK/NEW.TXT", "new");
    ASSERT_EQ(d.dos().chdir("X:\\WORK"), DosError::ok);
    const std::string before = d.tree.read("A.ZIP");
    const struct {
        const char* tool;
        std::vector<std::string> args;
    } cases[] = {
        {"zip", {"-d", "X:\\A.ZIP", "README.TXT"}},
        {"zip", {"-muPr", "X:\\A.ZIP", "NEW.TXT"}},
        {"unzip", {"-d", "X:\\A.ZIP", "X:\\OUT\\", "*.*"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.tool);
        // Created inside the loop, so started() begins afresh for each case.
        HangingTool hung(c.tool);
        UserEndsTools user(hung);
        d.m->set_front_end(&user);
        io.out.clear();
        // c.tool is a char pointer; the std::string makes this compare text and not addresses.
        const int code = std::string(c.tool) == "zip" ? pkzip(c.args) : pkunzip(c.args);
        // The machine outlives user, which dies at the end of this round, so the pointer must be
        // taken back first.
        d.m->set_front_end(nullptr);
        EXPECT_TRUE(hung.started());
        EXPECT_NE(code, exit_codes::ok);
        EXPECT_NE(io.out.find(sjis("中断しました")), std::string::npos) << cp932_to_utf8_lossy(io.out);
        EXPECT_EQ(d.tree.read("A.ZIP"), before);
        EXPECT_TRUE(d.tree.exists("WORK/NEW.TXT"));
        // Matters for the unzip case, where an extraction cut short must leave no file in the
        // target.
        EXPECT_TRUE(files_below(d.tree / "OUT").empty());
    }
}

TEST_F(PkzipStandIn, DeleteKeepsWhatStandsAroundTheMembers) {
    // A program in front (offsets adjusted by zip -A) and an archive comment;
    // a Shift-JIS name among those to go makes it our own copy's work.
    const std::string stub(100, 'S');
    d.tree.file("S.ZIP", stub + d.tree.read("A.ZIP"));
    const std::string host = (d.tree / "S.ZIP").string();
    // Putting 100 bytes in front leaves every recorded offset 100 too small until zip -A corrects
    // them. zip -z reads the comment from standard input.
    ASSERT_EQ(std::system(("zip -qA '" + host + "' && echo 'the comment' | zip -qz '" + host + "'").c_str()), 0);
    ASSERT_EQ(pkzip({"-d", "X:\\S.ZIP", "README.TXT", sjis("DOC\\日本.TXT")}), exit_codes::ok)
        << cp932_to_utf8_lossy(io.out);
    const std::string after = d.tree.read("S.ZIP");
    EXPECT_EQ(after.substr(0, stub.size()), stub);
    EXPECT_NE(after.find("the comment"), std::string::npos);
    // -t unpacks each member and checks its CRC, so an offset not moved along with the data would
    // show here.
    EXPECT_EQ(run_host({"unzip", "-tqq", host}, d.tree.str()), 0) << "unzip finds every member whole";
    EXPECT_EQ(zip_names(after), (std::vector<std::string>{"DOC/GUIDE.TXT", "LONGFILENAME.TEXT", "LONGFILENAME.TXT2"}));
}

TEST_F(PkzipStandIn, RunsFromACommandLine) {
    EXPECT_EQ(d.m->interpreter().run("/c PKUNZIP -nd X:\\A.ZIP X:\\T\\ DOC\\GUIDE.TXT >nul"), 0);
    EXPECT_EQ(d.tree.read("t/DOC/GUIDE.TXT"), std::string(3000, 'g'));
    EXPECT_EQ(d.m->interpreter().run("/c PKZIP -d X:\\A.ZIP DOC\\GUIDE.TXT >nul"), 0);
    EXPECT_EQ(names().size(), 4u);
}

}  // namespace

namespace {

// Sets host environment variables for one test and puts the old ones back.
class HostEnvironment {
public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied before setenv runs, because setenv may invalidate the pointer
        // getenv returned. nullopt records a variable that was not set, as distinct from an empty
        // one.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value, 1);
    }
    ~HostEnvironment() {
        // Backwards, so a variable set twice ends at its first value: unset, then "1", then "2"
        // goes back to "1" and then to unset.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

TEST_F(PkzipStandIn, TheHostsOptionVariablesDoNotChangeWhatTheToolsDo) {
    HostEnvironment env;
    env.set("UNZIP", "-l");     // would list instead of extracting
    env.set("ZIPOPT", "-sf");   // would only show the files instead of deleting
    EXPECT_EQ(pkunzip({"X:\\A.ZIP", "X:\\OUT\\", "README.TXT"}), exit_codes::ok) << cp932_to_utf8_lossy(io.out);
    EXPECT_EQ(d.tree.read("out/README.TXT"), "read me\r\n");
    EXPECT_EQ(pkzip({"-d", "X:\\A.ZIP", "README.TXT"}), exit_codes::ok) << cp932_to_utf8_lossy(io.out);
    const auto left = names();
    EXPECT_EQ(std::count(left.begin(), left.end(), "README.TXT"), 0);
}

TEST_F(PkzipStandIn, UnflaggedUtf8NamesFromThisHostExtractUnderTheirOwnNames) {
    d.tree.file("HOST/日本語.txt", "made here\n");
    ASSERT_EQ(run_host({"zip", "-q", "-X", "../U.ZIP", "日本語.txt"}, (d.tree / "HOST").string()), 0);
    // The request is in Shift-JIS with .TXT in capitals, the member in UTF-8 with .txt, so the
    // match has to bridge both encoding and case.
    EXPECT_EQ(pkunzip({"X:\\U.ZIP", "X:\\OUT\\", sjis("日本語.TXT")}), exit_codes::ok) << cp932_to_utf8_lossy(io.out);
    bool found = false;
    for (const auto& entry : dos_test::fs::directory_iterator(d.tree / "out")) {
        std::string name = entry.path().filename().string();
        // Folds ASCII letters so that the check accepts either case of the extension; what matters
        // is that the Japanese part is UTF-8.
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        found |= name == "日本語.txt";
    }
    EXPECT_TRUE(found) << "the host file has the member's name in UTF-8";
}
