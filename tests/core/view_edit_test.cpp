// View and Edit end to end: the member extracted into the temporary
// directory, the pager or the editor run on it, the edited copies moved
// back with each family's tool and checked on the host.
#include "core/archiver_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "state/program_state.hpp"

namespace {

using namespace archiver_testing;
namespace fs = std::filesystem;

// Each test types a key script into a whole program run. The `watch` callback looks at the machine
// at every wait for a key, and `logged()` gives the command lines the program ran. The pagers and
// editors are small host scripts, so what they did can be checked afterwards on drive C:.
class ViewEditTest : public ArchiverCommandsTest {
protected:
    // A host script on drive C: (the program runs it by its DOS path).
    void script(const std::string& name, const std::string& body) {
        // The command line names the copy by its DOS path, yet the body uses "$1" and "$f" as host
        // files, so the script must be handed host paths.
        drive_c.write(name, "#!/bin/sh\n" + body);
        // These permissions replace the old ones and include the execute bit, without which the
        // host would not start the script.
        fs::permissions(drive_c.path() / name, fs::perms::owner_all);
    }
};

TEST_F(ViewEditTest, ViewHandsTheExtractedMemberToThePagerAndRemovesTheCopy) {
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    // The pager saves what it was given as SEEN beside itself. That file is the proof that the
    // copy existed while the pager ran, since the copy is gone again by the next wait.
    script("PAGER.SH", "cp \"$1\" \"$(dirname \"$0\")/SEEN\"\n");
    std::vector<bool> copy_there;
    // Two key words mean two waits: one before "v" is taken, one after the pager has returned.
    // Both must find no copy.
    watch = [&](machine::Machine& m) { copy_there.push_back(temp_file(m, "README.TXT").has_value()); };
    const Outcome out = run(std::vector<std::string>{"SAMPLE.LZH", "/PC:\\PAGER.SH"}, "v q");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(logged(), (std::vector<std::string>{"LHA e -x0n2m1p C:\\SAMPLE.LZH T:\\$ZARVO$\\ README.TXT ",
                                                  "C:\\PAGER.SH T:\\$ZARVO$\\README.TXT"}));
    EXPECT_EQ(drive_c.read("SEEN"), "read me\r\n");
    EXPECT_EQ(copy_there, (std::vector<bool>{false, false})) << "the copy goes once shown";
}

TEST_F(ViewEditTest, ViewWithAHostPagerByName) {
    // The shell prints nothing for a command it cannot find, and an empty answer skips the test.
    if (host_output("command -v less").empty()) GTEST_SKIP() << "no less on this host";
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    const Outcome out = run(std::vector<std::string>{"SAMPLE.LZH", "/Pless"}, "F6 q");
    EXPECT_EQ(out.code, 0);
    // A pager given without a path goes on the command line just as typed. F6 views here as "v"
    // does in the other tests.
    EXPECT_EQ(logged().back(), "less T:\\$ZARVO$\\README.TXT");
}

TEST_F(ViewEditTest, TheInternalViewerIsChosenWhateverTheLetterCase) {
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    // The log keeps growing over the three runs, so its expected size is 1, 2, then 3: one
    // extraction for each run and no second line for a pager.
    std::size_t lines = 0;
    for (const char* pager : {"/PNAVIK", "/Pnavik", "/PNaViK"}) {
        SCOPED_TRACE(pager);
        std::vector<char> hook_modes;
        bool shown = false, copy_left = true;
        int waits = 0;
        // The callback is set anew in each pass because it refers to locals that end with the
        // pass.
        watch = [&](machine::Machine& m) {
            // The second wait is the viewer's, the third the list's again.
            if (waits == 1) shown = screen_shows(m, "read me");
            if (waits == 2) copy_left = temp_file(m, "README.TXT").has_value();
            hook_modes.push_back(state::program.console.hook_mode);
            ++waits;
        };
        // Three words give three waits, numbered 0 to 2: the list takes Enter, the viewer takes
        // Esc, and the list takes "q".
        const Outcome out = run(std::vector<std::string>{"SAMPLE.LZH", pager}, "Enter Esc q");
        EXPECT_EQ(out.code, 0);
        EXPECT_EQ(logged().size(), ++lines) << "no pager line runs";
        EXPECT_EQ(logged().back(), "LHA e -x0n2m1p C:\\SAMPLE.LZH T:\\$ZARVO$\\ README.TXT ");
        EXPECT_TRUE(shown) << "the member on the viewer's screen";
        EXPECT_FALSE(copy_left);
        // This has to stop the test on failure, because the lines below index the second and third
        // entries.
        ASSERT_EQ(hook_modes.size(), 3u);
        EXPECT_TRUE(hook_modes[1] == state::hooks_clock || hook_modes[1] == state::hooks_all) << hook_modes[1];
        EXPECT_TRUE(hook_modes[2] == state::hooks_basic || hook_modes[2] == state::hooks_keyboard)
            << "the list's hooks again";
    }
}

TEST_F(ViewEditTest, ViewingAMemberWhoseNameIsTakenLeavesThatFile) {
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    script("PAGER.SH", "true\n");
    std::vector<bool> file_there;
    int waits = 0;
    watch = [&](machine::Machine& m) {
        // The user's file is made at the first wait, before "v" is taken, so the name is occupied
        // when the view begins. The directory must already exist then, as a stream creates none.
        // The temporary stream closes at the end of its statement, so the file is complete when it
        // is looked up.
        if (waits++ == 0) {
            const auto host = m.dos().dos_to_host_path("T:\\$ZARVO$\\");
            std::ofstream(fs::path(*host) / "readme.txt") << "mine";
        }
        // The lookup asks for README.TXT and must find "readme.txt", so letter case makes no
        // difference. The second entry is true here, where an ordinary view leaves false: the
        // program may remove only a copy it made itself.
        file_there.push_back(temp_file(m, "README.TXT").has_value());
    };
    const Outcome out = run(std::vector<std::string>{"SAMPLE.LZH", "/PC:\\PAGER.SH"}, "v q");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(file_there, (std::vector<bool>{true, true}));
}

TEST_F(ViewEditTest, EditOfTwoMembersStoredInADirectoryMovesBothBack) {
    drive_c.write("DOCS.LZH", lzh_archive({{"DOC\\A.TXT", "alpha\r\n"}, {"DOC\\B.TXT", "beta\r\n"}, {"C.TXT", "c"}}));
    // A bare `for f` walks through all the arguments, so a single run of the editor changes both
    // copies.
    script("APPEND.SH", "for f; do printf 'added\\r\\n' >> \"$f\"; done\n");
    // Space tags and moves down: the first two.
    const Outcome out = run(std::vector<std::string>{"DOCS.LZH", "/EC:\\APPEND.SH"}, "Space Space e y q");
    EXPECT_EQ(out.code, 0);
    // The copies keep their DOC directory below the temporary one, and the move back names the
    // members by the same relative paths. A member that returned as plain A.TXT would become a
    // second entry beside the old one.
    EXPECT_EQ(logged(), (std::vector<std::string>{
                            "LHA e -x1n2m1p C:\\DOCS.LZH T:\\$ZARVO$\\ DOC\\A.TXT DOC\\B.TXT ",
                            "C:\\APPEND.SH T:\\$ZARVO$\\DOC\\A.TXT T:\\$ZARVO$\\DOC\\B.TXT ",
                            "LHA m -n2x1r2 C:\\DOCS.LZH DOC\\A.TXT DOC\\B.TXT ",
                        }));
    std::vector<std::string> members = lzh_members("DOCS.LZH");
    // Sorting keeps the check independent of the order in which the update leaves the members.
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::string>{"C.TXT", "DOC\\A.TXT", "DOC\\B.TXT"}));
    const fs::path archive = drive_c.path() / "DOCS.LZH";
    // The archive is read with a separate host tool, which takes the names in lower case with "/",
    // so the result does not rest on the program's own reading of it.
    EXPECT_EQ(host_output("lhasa pq " + shell_quoted(archive) + " doc/a.txt"), "alpha\r\nadded\r\n");
    EXPECT_EQ(host_output("lhasa pq " + shell_quoted(archive) + " doc/b.txt"), "beta\r\nadded\r\n");
    EXPECT_EQ(state::program.core.levels[0].modified, 1);
    EXPECT_EQ(state::program.core.entry_count, 3) << "read again";
}

TEST_F(ViewEditTest, EditMovesBackWithEachFamilysTool) {
    script("APPEND.SH", "for f; do printf 'added\\r\\n' >> \"$f\"; done\n");
    // The last two rows use the same kind of archive and differ in the `pkpak` flag, which decides
    // whether PKARC or PKPAK has to appear on the command line.
    const struct {
        const char* archive;
        const char* member;  // the host file it is made from
        const char* build;   // a host command that makes it
        bool pkpak;
        const char* move_back;  // ZIP members go by their stored names, "/" and all
        const char* print;   // prints the member from the archive
    } cases[] = {
        {"E.ZIP", "DOC/A.TXT", "zip -q E.ZIP DOC/A.TXT", false, "PKZIP -muPr C:\\E.ZIP DOC/A.TXT >nul", "unzip -p"},
        {"E.ARC", "A.TXT", "arc a E.ARC A.TXT", false, "PKARC -mu C:\\E.ARC T:\\$ZARVO$\\A.TXT >nul", "arc p"},
        {"P.ARC", "A.TXT", "arc a P.ARC A.TXT", true, "PKPAK -mu C:\\P.ARC T:\\$ZARVO$\\A.TXT >nul", "arc p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        // The member is dated far in the past so that the edited copy is clearly newer. The tools
        // update by date, and an edit made moments after packing could otherwise fall within the
        // same time stamp and be passed over.
        host_tool(std::string("touch -d 2000-01-01 ") + c.member + " && " + c.build, {{c.member, "alpha\r\n"}});
        fs::copy_file(staging.path() / c.archive, drive_c.path() / c.archive, fs::copy_options::overwrite_existing);
        stand_ins.pkpak = c.pkpak;
        const Outcome out = run(std::vector<std::string>{c.archive, "/EC:\\APPEND.SH"}, "F7 y q");
        EXPECT_EQ(out.code, 0);
        EXPECT_EQ(logged().back(), c.move_back);
        const std::string printed = host_output(std::string(c.print) + " " + shell_quoted(drive_c.path() / c.archive));
        EXPECT_NE(printed.find("alpha\r\nadded\r\n"), std::string::npos) << printed;
        EXPECT_EQ(state::program.core.levels[0].modified, 1);
    }
    // This prints bare names, one to a line. An exact match shows that DOC/A.TXT was replaced and
    // that no extra A.TXT was added at the root.
    EXPECT_EQ(host_output("unzip -Z1 " + shell_quoted(drive_c.path() / "E.ZIP")), "DOC/A.TXT\n") << "back under its directory";
}

TEST_F(ViewEditTest, AnEditThatChangesNothingLeavesTheDepthUnmarked) {
    // An unchanged copy is no newer than the member: the update leaves the
    // archive as it was.
    host_tool("touch -d 2000-01-01 A.TXT && zip -q E.ZIP A.TXT", {{"A.TXT", "alpha\r\n"}});
    fs::copy_file(staging.path() / "E.ZIP", drive_c.path() / "E.ZIP");
    const std::string before = drive_c.read("E.ZIP");
    // The editor succeeds without touching the file, so the copy keeps its extracted date.
    script("LOOK.SH", "true\n");
    const Outcome out = run(std::vector<std::string>{"E.ZIP", "/EC:\\LOOK.SH"}, "e y q");
    EXPECT_EQ(out.code, 0);
    // The update command runs even for an unchanged copy, so having run the tool is not enough to
    // mark the depth as modified.
    EXPECT_EQ(logged().back(), "PKZIP -muPr C:\\E.ZIP A.TXT >nul");
    EXPECT_EQ(drive_c.read("E.ZIP"), before);
    EXPECT_EQ(state::program.core.levels[0].modified, 0);
}

TEST_F(ViewEditTest, AnEditTheToolDidNotTakeIsKeptAndTheUserTold) {
    drive_c.write("DOCS.LZH", lzh_archive({{"DOC\\A.TXT", "alpha\r\n"}, {"B.TXT", "b"}}));
    const std::string before = drive_c.read("DOCS.LZH");
    // A.TXT is taken beside the archive already: the copy must not go over it.
    drive_c.write("A.TXT", "the user's own");
    // The editor edits, then the archive turns read-only: the tool refuses it.
    script("APPEND.SH", "for f; do printf 'added\\r\\n' >> \"$f\"; done\nchmod a-w \"$(dirname \"$0\")/DOCS.LZH\"\n");
    bool told = false;
    watch = [&](machine::Machine& m) {
        // The message and the new name must stand on the screen at the same wait. The flag is set
        // and never cleared, because later waits show other screens.
        if (screen_shows(m, "圧縮ファイルに戻らなかったので残しました:") && screen_shows(m, "C:\\A.001")) told = true;
    };
    // Space answers the message about the kept file, and only then does "q" reach the list.
    const Outcome out = run(std::vector<std::string>{"DOCS.LZH", "/EC:\\APPEND.SH"}, "e y Space q");
    EXPECT_EQ(out.code, 0);
    EXPECT_TRUE(told);
    EXPECT_EQ(logged().back(), "LHA m -n2x1r2 C:\\DOCS.LZH DOC\\A.TXT ");
    EXPECT_EQ(drive_c.read("DOCS.LZH"), before);
    EXPECT_EQ(drive_c.read("A.TXT"), "the user's own");
    // A.TXT is occupied, so the copy takes the numbered extension 001. It holds the edited text,
    // while the archive and the user's own file stay byte for byte as they were.
    EXPECT_EQ(drive_c.read("a.001"), "alpha\r\nadded\r\n") << "the edit is kept";
    EXPECT_EQ(state::program.core.levels[0].modified, 0);
}

}  // namespace
