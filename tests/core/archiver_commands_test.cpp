// The archiver commands end to end: Delete and Execute, against real archives, checked
// by the command lines logged and by the host files.
#include "core/archiver_run.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/entry.hpp"
#include "core/commands.hpp"
#include "core/startup.hpp"
#include "frontends/key_script.hpp"
#include "frontends/none_front_end.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "state/program_state.hpp"

namespace {

using namespace archiver_testing;
namespace fs = std::filesystem;

// Two tagged members are handed over in a list file, so the command line shows only the file's
// name. The watch copies its text while the run is still going; the last text seen is the one
// compared.
TEST_F(ArchiverCommandsTest, DeleteOfTaggedLzhMembersGoesThroughTheListFile) {
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    std::optional<std::string> list;
    watch = [&](machine::Machine& m) {
        if (auto text = temp_file(m, ")ZARVO(.$$$")) list = text;
    };
    // Space tags and moves down: the first two members.
    const Outcome out = run("SAMPLE.LZH", "Space Space d y q");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(logged(), std::vector<std::string>{std::string("LHA d -n0p C:\\SAMPLE.LZH ") + list_file});
    ASSERT_TRUE(list.has_value());
    // One stored path to a line, directory included, each ended by CR LF. The third member,
    // PROG.EXE, is untagged and must be absent.
    EXPECT_EQ(*list, "README.TXT\r\nDOCS\\GUIDE.TXT\r\n");
    EXPECT_EQ(lzh_members("SAMPLE.LZH"), std::vector<std::string>{"PROG.EXE"});
    // The program's state is global and outlives run(), so the list it ended with can be checked
    // here: three members less two.
    EXPECT_EQ(state::program.core.entry_count, 1) << "the list was read again";
    EXPECT_EQ(state::program.core.levels[0].modified, 1);
    EXPECT_EQ(state::program.catalogue.entries[0].tag, '0');
}

TEST_F(ArchiverCommandsTest, DeleteWithoutTagsTakesTheMemberUnderTheCursorAndNoAnswerDeletesNothing) {
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    // The first Down reaches DOCS\GUIDE.TXT, where n leaves it alone; the second reaches PROG.EXE,
    // which y deletes. One command is therefore logged for two presses of d.
    const Outcome out = run("SAMPLE.LZH", "Down d n Down d y q");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(logged(), std::vector<std::string>{std::string("LHA d -n0p C:\\SAMPLE.LZH ") + list_file})
        << "the question answered No runs nothing";
    EXPECT_EQ(lzh_members("SAMPLE.LZH"), (std::vector<std::string>{"README.TXT", "DOCS\\GUIDE.TXT"}));
}

TEST_F(ArchiverCommandsTest, DeletingEveryMemberAtTheTopEndsTheProgram) {
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    // The script has no q: once the last member is gone the run ends by itself, and exit code 1
    // tells this from an ordinary quit, which gives 0.
    const Outcome lzh = run("SAMPLE.LZH", "Home d y");
    EXPECT_EQ(lzh.code, 1);
    EXPECT_EQ(logged(), std::vector<std::string>{"LHA d -n0 C:\\SAMPLE.LZH *.*"}) << "every member: *.* and no p";

    // The ZIP and ARC tools leave an emptied archive behind; the program removes it.
    const struct {
        const char* archive;
        const char* tool;   // builds it from A.TXT and B.TXT, or A.TXT alone
        // Pressed ahead of "d y". Home tags the whole list; the empty string leaves ONE.ARC
        // untagged, so the member under the cursor is taken.
        const char* keys;
        // For ONE.ARC the line names A.TXT and not *.*, yet the emptied archive must still be
        // removed.
        const char* line;
    } cases[] = {
        {"ALL.ZIP", "zip -q", "Home", "PKZIP -d C:\\ALL.ZIP *.*"},
        {"ALL.ARC", "arc a", "Home", "PKARC -d C:\\ALL.ARC *.*"},
        {"ONE.ARC", "arc a", "", "PKARC -d C:\\ONE.ARC A.TXT "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        // Both files are staged in each case; only the names put here go into the archive, so
        // ONE.ARC gets A.TXT alone.
        const std::string members = std::string(c.archive).starts_with("ONE") ? " A.TXT" : " A.TXT B.TXT";
        host_tool(std::string(c.tool) + " '" + drive_c.str() + "/" + c.archive + "'" + members,
                  {{"A.TXT", "a"}, {"B.TXT", "b"}});
        const Outcome out = run(c.archive, std::string(c.keys) + " d y");
        EXPECT_EQ(out.code, 1);
        // The log is not removed between these cases, so the line of the latest run is the last
        // one.
        EXPECT_EQ(logged().back(), c.line);
        EXPECT_FALSE(drive_c.exists(c.archive));
    }
}

TEST_F(ArchiverCommandsTest, AnArchiveLeftUnreadableByAFailingToolIsNotDeleted) {
    // An interpreter that breaks the archive it is given (the fourth word:
    // "/c", "PKZIP", "-d", the archive).
    host_tool("zip -q '" + drive_c.str() + "/TWO.ZIP' A.TXT B.TXT", {{"A.TXT", "a"}, {"B.TXT", "b"}});
    // The shell truncates its fourth argument and writes six bytes in place of the archive.
    // COMSPEC below puts this script where the interpreter would be.
    const auto breaker = drive_c.write("BREAKER", "#!/bin/sh\nprintf broken > \"$4\"\n");
    // The host needs the execute permission to start the script.
    fs::permissions(breaker, fs::perms::owner_all);
    environment = {{"COMSPEC", "C:\\BREAKER"}};
    // Space closes the reader's error box.
    const Outcome out = run("TWO.ZIP", "d y Space");
    EXPECT_EQ(out.code, 1) << "an archive that cannot be read ends the run";
    EXPECT_TRUE(same_text(drive_c, "TWO.ZIP", "broken")) << "only a Delete of every member removes the file";
}

TEST_F(ArchiverCommandsTest, AnArchiveTheToolCouldNotChangeStays) {
    // Without COMSPEC nothing can run: the archive must come through whole,
    // even when every member was to go.
    host_tool("zip -q '" + drive_c.str() + "/KEEP.ZIP' A.TXT B.TXT", {{"A.TXT", "a"}, {"B.TXT", "b"}});
    // Taken before the run, so that the later comparison covers the archive byte for byte and not
    // just its list of members.
    const std::string before = drive_c.read("KEEP.ZIP");
    environment = {{"COMSPEC", ""}};
    const Outcome out = run("KEEP.ZIP", "Home d y q");
    EXPECT_EQ(out.code, 0);
    EXPECT_TRUE(logged().empty());
    EXPECT_EQ(drive_c.read("KEEP.ZIP"), before);
    EXPECT_EQ(state::program.core.entry_count, 2);
}

// Runs body in a child with a mount namespace of its own; its exit code is
// the result, 77 when mounting is not possible here.
int in_private_mounts(const std::function<int()>& body) {
    // The body runs on a copy of the test's memory. What it changes in the fixture or in the
    // program's state is lost to the parent, and so are failed expectations: only the exit code
    // comes back.
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The order matters: first a mount table of the child's own, then everything under / made
        // private. Otherwise, where the host shares its mounts, a mount made by the body would
        // show outside the child as well.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
        // _exit keeps the child from returning into the test runner and from running the parent's
        // exit handlers and destructors. Only the low eight bits survive, so the body must return
        // 0 to 255.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, as a failed fork does. Neither can be taken for success
    // (0) or for the skip code (77).
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ArchiverCommandsTest, AFullTemporaryDiskLeavesTheArchiveWhole) {
    // The member list file cannot be written whole: the tool must not be
    // given a list cut short, which could name other members.
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    const std::string before = drive_c.read("SAMPLE.LZH");
    // Made before the fork, so the mount point exists for the child. The parent sees only the
    // empty folder, as the file system mounted on it stays in the child's namespace.
    HostDir small;
    const int result = in_private_mounts([&] {
        if (mount("tmpfs", small.str().c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
        // Puts the program's temporary drive on the small file system, while the archive on drive
        // C: keeps all the room it needs.
        extra_drives = {{'T', small.str()}};
        bool filled = false;
        // The disk is filled at the first wait for a key, when the program has already started,
        // and not before the run. The flag keeps later keys from filling it again.
        watch = [&](machine::Machine&) {
            if (filled) return;
            filled = true;
            std::ofstream fill(small.path() / "FILL.BIN", std::ios::binary);
            const std::string block(4096, 'f');
            // Up to 64 blocks of 4096 bytes make 262144, four times the 65536 the disk holds, so a
            // write fails first and the stream's state ends the loop.
            for (int i = 0; i < 64 && fill; ++i) fill.write(block.data(), static_cast<std::streamsize>(block.size()));
        };
        const Outcome out = run("SAMPLE.LZH", "Space Space d y q");
        // Each check sets its own bit: 1 exit code, 2 a logged command, 4 a changed archive, 8 the
        // entry count. A result of 6 means a command was logged and the archive changed. The
        // highest sum, 15, cannot be mistaken for 77.
        int bad = 0;
        if (out.code != 0) bad |= 1;
        if (!logged().empty()) bad |= 2;
        if (drive_c.read("SAMPLE.LZH") != before) bad |= 4;
        if (state::program.core.entry_count != 3) bad |= 8;
        return bad;
    });
    if (result == 77) GTEST_SKIP() << "no mounts possible here";
    EXPECT_EQ(result, 0) << "bit mask of the checks that failed";
}

TEST_F(ArchiverCommandsTest, ManyArcMembersAreDeletedInSeveralBatches) {
    // The same loop fills the files to stage and the names for the tool's command line, so the two
    // cannot differ.
    std::vector<std::pair<std::string, std::string>> files;
    std::string names;
    for (int i = 0; i < 30; ++i) {
        files.emplace_back(numbered(i), "member " + std::to_string(i));
        names += " " + numbered(i);
    }
    fs::create_directories(drive_c.path() / "ARCHIVES" / "NUMBERED");
    host_tool("arc a '" + drive_c.str() + "/ARCHIVES/NUMBERED/BIG.ARC'" + names, files);

    // Home tags all 30, Tab untags the first.
    const Outcome out = run("C:\\ARCHIVES\\NUMBERED\\BIG.ARC", "Home Tab d y q");
    EXPECT_EQ(out.code, 0);
    // 38 characters long. The two directories use up room on each line, so fewer members fit and
    // more batches are needed.
    const std::string start = "PKARC -d C:\\ARCHIVES\\NUMBERED\\BIG.ARC ";
    const auto lines = logged();
    ASSERT_GT(lines.size(), 1u);
    std::string members;
    for (const auto& line : lines) {
        // Each member takes nine characters with its space. After the 38 of the start, nine
        // members give 119 and a tenth would give 128, so the 29 tagged ones need at least four
        // lines.
        EXPECT_LT(line.size(), 123u) << line;
        // rfind from position 0 matches only at the beginning of the line. The check has to be
        // fatal, since substr below throws on a line shorter than the start.
        ASSERT_EQ(line.rfind(start, 0), 0u) << line;
        members += line.substr(start.size());
    }
    std::string expected;
    // Starts at 1, as M000.TXT was untagged. Joining the batches makes a member that is lost,
    // repeated or out of order show up as a difference.
    for (int i = 1; i < 30; ++i) expected += numbered(i) + " ";
    EXPECT_EQ(members, expected) << "each member once, in order";
    EXPECT_EQ(state::program.core.entry_count, 1);
    EXPECT_EQ(std::string(catalogue::name_of(state::program.catalogue.entries[0])), "M000.TXT");
}

TEST_F(ArchiverCommandsTest, MembersNamedWithPipeOrRedirectionNeverReachACommandLine) {
    // arc keeps its members sorted: A.TXT, B>C.TXT, C|D.TXT, E.TXT.
    host_tool("arc a '" + drive_c.str() + "/ODD.ARC' A.TXT 'B>C.TXT' 'C|D.TXT' E.TXT",
              {{"A.TXT", "a"}, {"B>C.TXT", "b"}, {"C|D.TXT", "c"}, {"E.TXT", "e"}});
    // Three members are tagged but only A.TXT is named, so four entries become three and B>C.TXT
    // is then the first in the list.
    const std::vector<std::string> expected{"PKARC -d C:\\ODD.ARC A.TXT "};
    EXPECT_EQ(run("ODD.ARC", "Space Space Space d y q").code, 0);
    EXPECT_EQ(logged(), expected) << "the other two tagged members are passed over";
    EXPECT_EQ(state::program.core.entry_count, 3);

    // Execute on each of them runs nothing at all.
    EXPECT_EQ(run("ODD.ARC", "r Enter Down r Enter q").code, 0);
    // The log still holds the line of the first run, so finding it unchanged shows that the second
    // run added none.
    EXPECT_EQ(logged(), expected);
}

TEST_F(ArchiverCommandsTest, ExecuteExtractsAHostProgramRunsItInTheTemporaryDirectoryAndRemovesTheCopy) {
    const struct {
        const char* stored;  // the member's path in the archive
        const char* name;
        const char* keys;    // in the parameter field
        // The field's text once the keys are typed, expected in the log as the second command.
        const char* parameter_line;
    } cases[] = {
        // "RUN.EXE " with the cursor at the end.
        {"BIN\\RUN.EXE", "RUN.EXE", R"("ARG1 C:\OUT.TXT" Enter)", "RUN.EXE ARG1 C:\\OUT.TXT"},
        // "HELLO" with the cursor on its first character; a script without
        // an extension still runs.
        {"HELLO", "HELLO", R"(Right Right Right Right Right " ARG1 C:\OUT.TXT" Enter)", "HELLO ARG1 C:\\OUT.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string result = (outside.path() / "ran.txt").string();
        // Both files lie outside drive C: and would last into the next case, where an old result
        // could pass for a new one and old log lines would upset the exact comparison.
        fs::remove(result);
        fs::remove(outside.path() / "commands.log");
        // The script records its working directory and its arguments, which the host reads after
        // the run.
        const std::string script = "#!/bin/sh\necho \"ran in $(pwd) with $*\" > '" + result + "'\n";
        drive_c.write("TOOLS.LZH", lzh_archive({{"README.TXT", "text"}, {c.stored, script}}));
        // copy_after starts as true, so a run that never reaches the prompt cannot pass as one
        // that removed the copy.
        bool copy_after = true, prompt_shown = false;
        watch = [&](machine::Machine& m) {
            // The prompt comes after the command has finished, so this is the moment to look for
            // the copy. The later Space answers it.
            if (!screen_shows(m, "どれかキーを押して下さい...")) return;
            prompt_shown = true;
            copy_after = temp_file(m, c.name).has_value();
        };
        const Outcome out = run("TOOLS.LZH", std::string("Down r ") + c.keys + " Space q");
        EXPECT_EQ(out.code, 0);
        EXPECT_EQ(logged(), (std::vector<std::string>{
                                std::string("LHA e -x0n2m1p C:\\TOOLS.LZH T:\\$ZARVO$\\ ") + c.stored + " ",
                                c.parameter_line}));
        EXPECT_TRUE(prompt_shown);
        EXPECT_FALSE(copy_after) << "the extracted copy goes once the line has run";

        std::ifstream in(result);
        std::string said;
        std::getline(in, said);
        // The fixture keeps the machine after run(), so its drive mapping can still be asked.
        // weakly_canonical resolves links and accepts a path whose last part no longer exists.
        const std::string temp_dir = fs::weakly_canonical(*machine_->dos().dos_to_host_path("T:\\") + "/$zarvo$");
        EXPECT_EQ(said, "ran in " + temp_dir + " with ARG1 " + drive_c.str() + "/OUT.TXT")
            << "the program ran in the temporary directory, DOS paths given as host paths";
    }
}

// The short name is shown and logged in capitals, yet the host shell must receive it as stored:
// RUN.SH in the log, run.sh in the script's own $0.
TEST_F(ArchiverCommandsTest, ExecuteOfALowerCaseScriptMemberHandsItToTheHostShellUnderItsOwnName) {
    struct Case {
        std::string member;
        std::string in_field;  // what the field offers, and so what the line names
    };
    // A name longer than the list's twelve bytes is offered whole: the cut one names no file.
    for (const Case& c : {Case{"run.sh", "RUN.SH"}, Case{"longscript.sh", "longscript.sh"}}) {
        SCOPED_TRACE(c.member);
        const std::string result = (outside.path() / "ran.txt").string();
        std::filesystem::remove(result);
        // zip adds to an archive that exists, so without this the second case would hold both
        // scripts.
        std::filesystem::remove(drive_c.str() + "/SCRIPTS.ZIP");
        std::filesystem::remove(outside.path() / "commands.log");
        host_tool("zip -q '" + drive_c.str() + "/SCRIPTS.ZIP' " + c.member,
                  {{c.member, "printf '[%s]' \"$0\" \"$@\" > '" + result + "'\n"}});
        // The field holds the member's name with the cursor on its first character.
        std::string keys = R"(r "sh " )";
        // "sh " was typed in front of the name. One Right for each character, six for RUN.SH and
        // thirteen for longscript.sh, takes the cursor past its end, where the arguments go.
        for (std::size_t i = 0; i < c.in_field.size(); ++i) keys += "Right ";
        // In the raw string \n is a backslash and an n. Together with [%s] it would come out
        // altered if the text were used as a format or had its escapes read on the way.
        keys += R"(" -x [%s]\n" Enter Space q)";
        const Outcome out = run("SCRIPTS.ZIP", keys);
        EXPECT_EQ(out.code, 0);
        // The extraction is the first line and the script the second; the size is checked first
        // because [1] is read next.
        ASSERT_EQ(logged().size(), 2u);
        EXPECT_EQ(logged()[1], "sh " + c.in_field + " -x [%s]\\n");
        std::ifstream in(result);
        std::string said;
        std::getline(in, said);
        // printf repeats its format for each argument, so every word arrives in brackets of its
        // own and a wrongly split word would be seen.
        EXPECT_EQ(said, "[" + c.member + "][-x][[%s]\\n]") << "the script under its own name; the other words as typed";
    }
}

TEST_F(ArchiverCommandsTest, ExecuteTakesTheCursorMemberWhateverIsTaggedAndClearsTheTags) {
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    // Tags the first two, then Execute on the third (PROG.EXE, an MZ image).
    const Outcome out = run("SAMPLE.LZH", "Space Space r Enter Space q");
    EXPECT_EQ(out.code, 0);
    // Only PROG.EXE is extracted, though two others are tagged. The space after it in the second
    // line belongs to the field as offered, where Enter was pressed at once.
    EXPECT_EQ(logged(), (std::vector<std::string>{"LHA e -x0n2m1p C:\\SAMPLE.LZH T:\\$ZARVO$\\ PROG.EXE ",
                                                  "PROG.EXE "}));
    // An untagged entry holds the character '0', not the number zero. The tags and their count are
    // kept apart, so both are checked.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(state::program.catalogue.entries[static_cast<std::size_t>(i)].tag, '0') << i;
    EXPECT_EQ(state::program.catalogue.tagged_count, 0);
}

TEST_F(ArchiverCommandsTest, ExecuteOfAnArcMemberSilencesTheToolUnderTheKeptScreen) {
    host_tool("arc a '" + drive_c.str() + "/A.ARC' A.TXT", {{"A.TXT", "a"}});
    EXPECT_EQ(run("A.ARC", "r Enter Space q").code, 0);
    EXPECT_EQ(logged(), (std::vector<std::string>{"PKXARC -n C:\\A.ARC T:\\$ZARVO$\\ A.TXT >nul", "A.TXT"}));
}

TEST_F(ArchiverCommandsTest, ExecuteLeftWithEscRunsNothing) {
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    EXPECT_EQ(run("SAMPLE.LZH", "r Esc q").code, 0);
    // An empty log rules out the extraction too: nothing is unpacked before the field is accepted.
    EXPECT_TRUE(logged().empty());
}

TEST_F(ArchiverCommandsTest, AFileAlreadyInTheTemporaryDirectoryIsLeftThere) {
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    bool kept = false;
    // Before the prompt appears, the watch plants its own README.TXT wherever there is none, so it
    // is there ahead of the extraction. At the prompt it only looks: planting then would hide a
    // removal.
    watch = [&](machine::Machine& m) {
        if (screen_shows(m, "どれかキーを押して下さい...")) kept = temp_file(m, "README.TXT").has_value();
        else if (auto host = m.dos().dos_to_host_path("T:\\$ZARVO$\\README.TXT"); host && !fs::exists(*host))
            std::ofstream(*host) << "mine";
    };
    EXPECT_EQ(run("SAMPLE.LZH", "r Enter Space q").code, 0);
    EXPECT_TRUE(kept);
}

TEST(EmptiedNestedArchiveTest, TheLastMemberGoesAndThenTheArchiveFromItsParent) {
    // Depth 1 is SUB.LZH out of PARENT.LZH, as opening it would leave it.
    HostDir drive_c, outside;
    drive_c.write("PARENT.LZH", lzh_archive({{"OTHER.TXT", "o"}, {"SUB.LZH", lzh_archive({{"A.TXT", "a"}})}}));
    machine::MachineConfig cfg;
    cfg.dos.drives = {{'C', drive_c.str()}};
    cfg.dos.host_working_directory = drive_c.str();
    cfg.dos.command_log = (outside.path() / "commands.log").string();
    machine::Machine m(cfg);
    machine::MachineScope scope(m);
    // A single answer, for the question about the nested archive's member. None is left for the
    // parent, whose deletion must not ask.
    frontends::NoneFrontEnd keys(frontends::parse_key_script("y"));
    m.set_front_end(&keys);
    auto& dos = m.dos();
    ASSERT_EQ(dos.mkdir("T:\\$ZARVO$"), machine::DosError::ok);
    ASSERT_EQ(dos.mkdir("T:\\$ZARVO$\\0"), machine::DosError::ok);
    const std::string child = *dos.dos_to_host_path("T:\\$ZARVO$\\0\\SUB.LZH");
    // SUB.LZH is written out directly, with the same member as the one packed in PARENT.LZH, since
    // no extraction runs in this test.
    std::ofstream(child, std::ios::binary) << lzh_archive({{"A.TXT", "a"}});

    // The state is global and may hold what an earlier test left, so it is reset before the two
    // levels are set up by hand.
    state::program.core = state::CoreState{};
    std::strcpy(state::program.core.start_dir, "C:\\");
    std::strcpy(state::program.core.temp_dir, "T:\\$ZARVO$\\");
    std::strcpy(state::program.core.levels[0].path, "C:\\PARENT.LZH");
    // Counted from zero: OTHER.TXT is 0 and SUB.LZH is 1.
    state::program.core.levels[0].saved_index = 1;  // the cursor was on SUB.LZH
    state::program.core.levels[0].saved_row = 5;
    state::program.core.levels[0].saved_col = 4;
    std::strcpy(state::program.core.levels[1].path, "T:\\$ZARVO$\\0\\SUB.LZH");
    state::program.core.levels[1].saved_row = 4;
    state::program.core.levels[1].saved_col = 4;
    // The level is chosen before load_level(), which then lists SUB.LZH with its one member and
    // not the parent.
    state::program.core.level = 1;
    core::load_level();
    ASSERT_EQ(state::program.core.entry_count, 1);

    // One call does both deletions: the member from SUB.LZH, then the emptied SUB.LZH from
    // PARENT.LZH.
    EXPECT_EQ(core::delete_members(), core::AfterCommand::loop_top);
    std::ifstream log(outside.path() / "commands.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{std::string("LHA d -n0p T:\\$ZARVO$\\0\\SUB.LZH ") + list_file,
                                               std::string("LHA d -n2p C:\\PARENT.LZH ") + list_file}))
        << "the parent's member goes silently, without a question";
    EXPECT_EQ(state::program.core.level, 0);
    EXPECT_EQ(state::program.core.entry_count, 1);
    EXPECT_EQ(state::program.core.auto_delete_pending, 0);
    EXPECT_EQ(state::program.core.levels[0].modified, 1) << "the parent has changed";
    // Level 1 is left, so its mark is clear although its archive was the first to change.
    EXPECT_EQ(state::program.core.levels[1].modified, 0);
    EXPECT_FALSE(fs::exists(child));
    EXPECT_FALSE(fs::exists(*dos.dos_to_host_path("T:\\$ZARVO$\\0"))) << "the depth directory goes";
    const std::string parent = drive_c.read("PARENT.LZH");
    // Reads the host file afresh, so the check does not lean on the program's own list.
    const auto listing = machine::lzh::scan_archive(
        std::span(reinterpret_cast<const std::uint8_t*>(parent.data()), parent.size()));
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].path, "OTHER.TXT");
}

}  // namespace

namespace self_extract {

// Searches the loaded list by bare name, so DOCS\GUIDE.TXT is found as GUIDE.TXT. The first match
// is returned, or null if there is none. The pointer leads into the global catalogue, so use it
// before another archive is loaded.
const state::ArchiveEntry* entry_named(std::string_view name) {
    for (int i = 0; i < state::program.core.entry_count; ++i) {
        const auto& e = state::program.catalogue.entries[static_cast<std::size_t>(i)];
        if (catalogue::name_of(e) == name) return &e;
    }
    return nullptr;
}

TEST_F(ArchiverCommandsTest, SelfExtractAsksThenTakesEveryMemberWhateverIsTagged) {
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    const std::string archive = drive_c.read("SAMPLE.LZH");
    const Outcome out = run("SAMPLE.LZH", "F9 n Space F9 y q");
    EXPECT_EQ(out.code, 0);
    // Only the second F9 is answered y. README.TXT is tagged by then, but the line still says *.*.
    EXPECT_EQ(logged(), std::vector<std::string>{"LHA s -n2m1r2x1 C:\\SAMPLE.LZH *.*"}) << "No runs nothing";
    const std::string exe = drive_c.read("SAMPLE.EXE");
    // Fatal, because the subtraction below would wrap round if the program file were shorter than
    // the archive.
    ASSERT_GT(exe.size(), archive.size());
    EXPECT_EQ(exe.substr(0, 2), "MZ");
    EXPECT_EQ(exe.substr(exe.size() - archive.size()), archive) << "the archive rides behind the program whole";
    EXPECT_EQ(drive_c.read("SAMPLE.LZH"), archive);
    EXPECT_EQ(state::program.catalogue.tagged_count, 0);
    EXPECT_EQ(state::program.catalogue.entries[0].tag, '0');
}

TEST_F(ArchiverCommandsTest, SelfExtractIsOnlyForLzhArchives) {
    host_tool("zip -q '" + drive_c.str() + "/TWO.ZIP' A.TXT B.TXT", {{"A.TXT", "a"}, {"B.TXT", "b"}});
    // No question is expected for a ZIP; the y is there so that one asked by mistake would be
    // accepted and show in the log.
    const Outcome out = run("TWO.ZIP", "F9 y q");
    EXPECT_EQ(out.code, 0);
    EXPECT_TRUE(logged().empty());
    EXPECT_FALSE(drive_c.exists("TWO.EXE"));
}

TEST_F(ArchiverCommandsTest, SelfExtractOverASelfExtractingFileReadsItsHeadersAgain) {
    // Another program part, shorter than ours: once ours replaces it, every
    // header lies further on.
    std::string stub(64, '\0');
    stub[0] = 'M';
    stub[1] = 'Z';
    // In an MZ header, bytes 2 and 4 give the bytes used in the last page and the number of pages.
    // One page with 64 bytes used makes the program exactly as long as the stub, with the archive
    // right behind it.
    stub[2] = 64;
    stub[4] = 1;
    drive_c.write("SAMPLE.EXE", stub + lzh_archive(three_members));
    const Outcome out = run("SAMPLE.EXE", "F9 y q");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(logged(), std::vector<std::string>{"LHA s -n2m1r2x1 C:\\SAMPLE.EXE *.*"});
    const std::string exe = drive_c.read("SAMPLE.EXE");
    const auto listing = machine::lzh::scan_archive(std::span(reinterpret_cast<const std::uint8_t*>(exe.data()), exe.size()));
    // The first header used to lie at 64; a larger offset shows that the longer program part is in
    // place.
    EXPECT_GT(listing.first_header, 64u);
    ASSERT_EQ(listing.entries.size(), 3u);
    ASSERT_EQ(listing.entries[1].path, "DOCS\\GUIDE.TXT");
    const state::ArchiveEntry* guide = entry_named("GUIDE.TXT");
    ASSERT_NE(guide, nullptr);
    // The program's position is compared with a fresh scan of the file. One remembered from before
    // the replacement would be too small.
    EXPECT_EQ(guide->header_pos, static_cast<std::int32_t>(listing.entries[1].offset)) << "the header where it is now";
}

}  // namespace self_extract
