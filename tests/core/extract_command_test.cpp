// The archiver commands end to end: Extract, against real archives, checked
// by the command lines logged and by the host files.
#include "core/archiver_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/entry.hpp"
#include "machine/dos/dos.hpp"
#include "state/program_state.hpp"

namespace {

using namespace archiver_testing;
namespace fs = std::filesystem;

// Home tags all members, and the line then names *.*; otherwise it names a list file, even for the
// single member under the cursor. In the script Enter accepts the target, Space answers the prompt
// that holds the tool's output, and q quits.
TEST_F(ArchiverCommandsTest, ExtractOfLzhMembersIntoATypedTarget) {
    const struct {
        const char* keys;    // before U and the typed target
        const char* typed;
        const char* line;    // after "LHA "
        std::vector<const char*> extracted;  // on drive C:, with what they hold
    } cases[] = {
        {"Down", "C:\\OUT", "e -m0x1p C:\\SAMPLE.LZH C:\\OUT\\ @", {"OUT/DOCS/GUIDE.TXT"}},
        {"Home", "C:\\OUT", "e -m0x1 C:\\SAMPLE.LZH C:\\OUT\\ *.*",
         {"OUT/README.TXT", "OUT/DOCS/GUIDE.TXT", "OUT/PROG.EXE"}},
        {"", "C:\\WORK\\", "e -m0x1p C:\\SAMPLE.LZH C:\\WORK\\ @", {"WORK/README.TXT"}},
        // A drive alone: its current directory, the root here.
        {"", "C:", "e -m0x1p C:\\SAMPLE.LZH C: @", {"README.TXT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from an empty drive and no log, so neither a file nor a line left by
        // the case before can pass for its result. The archive must be written after the wipe.
        fs::remove_all(drive_c.path());
        fs::create_directories(drive_c.path() / "OUT");
        fs::create_directories(drive_c.path() / "WORK");
        fs::remove(outside.path() / "commands.log");
        drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
        bool prompt_shown = false;
        // The prompt is gone when the run ends, so it is looked for during the run and the |=
        // keeps a hit. The hook refers to this round's local flag and must be set again before the
        // next run.
        watch = [&](machine::Machine& m) { prompt_shown |= screen_shows(m, "どれかキーを押して下さい..."); };

        const Outcome out = run("SAMPLE.LZH", std::string(c.keys) + " u \"" + c.typed + "\" Enter Space q");
        EXPECT_EQ(out.code, 0);
        std::string line = std::string("LHA ") + c.line;
        // The '@' in the table marks a list file; substr(1) drops the first character of
        // list_file, whose place it already holds.
        if (line.back() == '@') line += std::string(list_file).substr(1);
        EXPECT_EQ(logged(), std::vector<std::string>{line});
        for (const char* file : c.extracted) {
            // Finds the member whose path ends the host path: OUT/DOCS/GUIDE.TXT ends in
            // DOCS/GUIDE.TXT. Each file in the table must match a member, since end() must not be
            // dereferenced.
            const auto& member = *std::find_if(three_members.begin(), three_members.end(), [&](const auto& m) {
                std::string path = m.first;
                std::replace(path.begin(), path.end(), '\\', '/');
                const std::string f = file;
                // The length is compared first because the unsigned difference would wrap round
                // for a path longer than the file name.
                return f.size() >= path.size() && f.compare(f.size() - path.size(), path.size(), path) == 0;
            });
            EXPECT_TRUE(same_text(drive_c, file, member.second)) << file;
        }
        EXPECT_TRUE(prompt_shown) << "the tool's output stays until a key";
        // Extract takes the tags off again, also after Home had set them all.
        EXPECT_EQ(state::program.catalogue.tagged_count, 0);
        EXPECT_EQ(state::program.catalogue.entries[0].tag, '0');
    }
}

TEST_F(ArchiverCommandsTest, LheOrLfdExtractInPlaceOfLha) {
    const struct {
        bool lfd, lhe;
        const char* line;
    } cases[] = {
        {true, false, "LFD e -m0x1 C:\\SAMPLE.LZH C:\\OUT\\ *.*"},
        {true, true, "LHE e -m0x1 C:\\SAMPLE.LZH C:\\OUT\\ *.*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fs::remove_all(drive_c.path() / "OUT");
        fs::create_directories(drive_c.path() / "OUT");
        fs::remove(outside.path() / "commands.log");
        drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
        stand_ins.lfd = c.lfd;
        stand_ins.lhe = c.lhe;
        // After the Extract the script tags all, asks for Delete and answers n, so the log must
        // still hold the one Extract line.
        EXPECT_EQ(run("SAMPLE.LZH", R"(Home u "C:\OUT" Enter Space Home d n q)").code, 0);
        EXPECT_EQ(logged(), std::vector<std::string>{c.line});
        EXPECT_TRUE(same_text(drive_c, "OUT/DOCS/GUIDE.TXT", three_members[1].second));
    }
}

TEST_F(ArchiverCommandsTest, ExtractOfThreeZipMembersWritesThreeListLinesAndRunsOnce) {
    host_tool("zip -q '" + drive_c.str() + "/THREE.ZIP' DOC/A.TXT DOC/SUB/B.TXT C.TXT D.TXT",
              {{"DOC/A.TXT", "a"}, {"DOC/SUB/B.TXT", "b"}, {"C.TXT", "c"}, {"D.TXT", "d"}});
    std::optional<std::string> list;
    watch = [&](machine::Machine& m) {
        // Keeps the last text seen: a wait at which the list file is absent leaves the earlier
        // copy in place.
        if (auto text = temp_file(m, ")ZARVO(.$$$")) list = text;
    };
    fs::create_directories(drive_c.path() / "OUT");
    // Each of the first three Spaces tags a member and moves on, which leaves D.TXT untagged; the
    // last one answers the tool's prompt.
    const Outcome out = run("THREE.ZIP", R"(Space Space Space u "C:\OUT" Enter Space q)");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(logged(), std::vector<std::string>{std::string("PKUNZIP -d C:\\THREE.ZIP C:\\OUT\\ ") + list_file});
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, "DOC/A.TXT\r\nDOC/SUB/B.TXT\r\nC.TXT\r\n") << "each stored path as the archive holds it";
    EXPECT_TRUE(same_text(drive_c, "OUT/DOC/A.TXT", "a"));
    EXPECT_TRUE(same_text(drive_c, "OUT/DOC/SUB/B.TXT", "b"));
    EXPECT_TRUE(same_text(drive_c, "OUT/C.TXT", "c"));
    EXPECT_FALSE(drive_c.exists("OUT/D.TXT"));
}

TEST_F(ArchiverCommandsTest, ExtractOfManyArcMembersRunsSeveralLinesWithTheSameStart) {
    std::vector<std::pair<std::string, std::string>> files;
    std::string names;
    for (int i = 0; i < 30; ++i) {
        files.emplace_back(numbered(i), "member " + std::to_string(i));
        names += " " + numbered(i);
    }
    fs::create_directories(drive_c.path() / "ARCHIVES" / "NUMBERED");
    fs::create_directories(drive_c.path() / "OUT");
    host_tool("arc a '" + drive_c.str() + "/ARCHIVES/NUMBERED/BIG.ARC'" + names, files);

    // The keys leave all but the first member tagged. A line with *.* would fetch that one too and
    // fail the last check. The start takes 45 characters, so with lines below 123 at most 77
    // remain for names and blanks.
    const Outcome out = run("C:\\ARCHIVES\\NUMBERED\\BIG.ARC", R"(Home Tab u "C:\OUT" Enter Space q)");
    EXPECT_EQ(out.code, 0);
    const std::string start = "PKXARC  C:\\ARCHIVES\\NUMBERED\\BIG.ARC C:\\OUT\\ ";
    const auto lines = logged();
    ASSERT_GT(lines.size(), 1u);
    for (const auto& line : lines) {
        EXPECT_LT(line.size(), 123u) << line;
        EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    }
    for (int i = 1; i < 30; ++i)
        EXPECT_TRUE(same_text(drive_c, "OUT/" + numbered(i), "member " + std::to_string(i))) << numbered(i);
    EXPECT_FALSE(drive_c.exists("OUT/" + numbered(0)));
}

TEST_F(ArchiverCommandsTest, ExtractCancelledInTheFieldOrTheTreeRunsNothing) {
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    // The first script leaves at the field, the second goes on into the tree and needs two Esc
    // before q.
    for (const char* keys : {"u Esc q", "u Enter Esc Esc q"}) {
        SCOPED_TRACE(keys);
        EXPECT_EQ(run("SAMPLE.LZH", keys).code, 0);
        EXPECT_TRUE(logged().empty());
    }
}

TEST_F(ArchiverCommandsTest, ExtractIntoADirectoryChosenInTheTree) {
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    fs::create_directories(drive_c.path() / "OUT");
    // Enter on the empty field opens the tree at the root; Down to OUT.
    const Outcome out = run("SAMPLE.LZH", "u Enter Down Enter Space q");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(logged(), std::vector<std::string>{std::string("LHA e -m0x1p C:\\SAMPLE.LZH C:\\OUT\\ ") + list_file});
    EXPECT_TRUE(same_text(drive_c, "OUT/README.TXT", three_members[0].second));
}

class ParentModeExtractTest : public ArchiverCommandsTest {
protected:
    // Starts the program in parent mode: /C comes last, and the second argument is the directory
    // of the configuration, which is therefore written first. The replacement is as long as what
    // it replaces, so the file stays at 176 bytes.
    Outcome run_parent(char prompt_mode, std::string_view script) {
        std::string cnf(176, '\0');
        cnf[33] = prompt_mode;
        cnf.replace(61, 2, "VZ");
        drive_c.write("DOLVAN/DOLVANJ.CNF", cnf);
        return run({"SAMPLE.LZH", "C:\\DOLVAN\\", "1", "00", "1", "1", "2", "1", "1", "1", "/C"}, script);
    }
};

TEST_F(ParentModeExtractTest, TheHistoryOffersEarlierTargetsAndKeepsTheNewOne) {
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    fs::create_directories(drive_c.path() / "HIST");
    drive_c.write("DOLVAN/DOLVAN.PHS", "C:\\HIST\r\n");
    // Up in the field opens the history on its empty last line; Up again
    // to C:\HIST, Enter takes it into the field, Enter extracts.
    const Outcome out = run_parent('1', "u Up Up Enter Enter Space q");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(logged(), std::vector<std::string>{std::string("LHA e -m0x1p C:\\SAMPLE.LZH C:\\HIST\\ ") + list_file});
    EXPECT_TRUE(same_text(drive_c, "HIST/README.TXT", three_members[0].second));
}

TEST_F(ParentModeExtractTest, ADirectoryChosenInTheTreeGoesIntoTheHistory) {
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    fs::create_directories(drive_c.path() / "OUT");
    drive_c.write("DOLVAN/DOLVAN.PHS", "C:\\OLD\r\n");
    // prompt_mode other than '1': the tree opens at once.
    const Outcome out = run_parent('2', "u Down Down Enter Space q");
    EXPECT_EQ(out.code, 0);
    ASSERT_EQ(logged().size(), 1u);
    // The choice is added behind the older entry, without the closing backslash that a command
    // line gives it.
    EXPECT_EQ(drive_c.read("DOLVAN/DOLVAN.PHS"), "C:\\OLD\r\nC:\\OUT\r\n");

    // The log is not cleared here, so a count of 1 means that this run added nothing.
    EXPECT_EQ(run_parent('2', "u Esc q").code, 0);
    EXPECT_EQ(logged().size(), 1u) << "leaving the tree goes back to the list";
}

TEST_F(ArchiverCommandsTest, ATypedTargetIsMadeUnderItsOwnNameAndReachedAgain) {
    host_tool("zip -q -r '" + drive_c.str() + "/STORED.ZIP' docs TOP.TXT", {{"docs/sub/deep.txt", "deep"}, {"TOP.TXT", "top"}});
    // The all-capital name is made in small letters on the host, while the others keep their
    // spelling.
    const struct {
        const char* typed;
        const char* host;  // the directory on drive C:
    } cases[] = {
        {"./extracted_files", "extracted_files"},
        {"解凍したファイル", "解凍したファイル"},
        {"./out4", "out4"},
        {"OUT5", "out5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Twice: the second Extract finds the directory the first one made.
        const std::string extract = std::string("Home u \"") + c.typed + "\" Enter Space ";
        EXPECT_EQ(run("STORED.ZIP", extract + extract + "q").code, 0);
        std::vector<std::string> top;
        for (const auto& e : fs::directory_iterator(drive_c.path())) top.push_back(e.path().filename().string());
        // Directory order is unspecified, hence the sort; in byte order the capital S comes before
        // the small letters and the Japanese name. The exact list also rules out a second
        // directory under a shortened or differently spelt name.
        std::sort(top.begin(), top.end());
        EXPECT_EQ(top, (std::vector<std::string>{"STORED.ZIP", c.host}));
        EXPECT_TRUE(same_text(drive_c, std::string(c.host) + "/docs/sub/deep.txt", "deep"));
        EXPECT_TRUE(same_text(drive_c, std::string(c.host) + "/TOP.TXT", "top"));
        EXPECT_EQ(logged().size(), 2u);
        fs::remove_all(drive_c.path() / c.host);
        fs::remove(outside.path() / "commands.log");
    }
}

}  // namespace
