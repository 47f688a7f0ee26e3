/*
 * Runs the whole program inside an emulated machine, from its command line through the first key
 * wait to its exit, and checks what startup leaves behind. Each run builds a new machine, lets a
 * hook prepare it, and hands the program a front end that supplies two keys at most. State that
 * the exit removes is looked at by a probe during the first wait; exit codes, the global program
 * state and the host folders are checked afterwards. The count of waits lives in the fixture and
 * is not reset by a run, so a test that wants the probe again must set it to 0 first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/entry.hpp"
#include "core/program.hpp"
#include "dirselect/path_history.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"
#include "machine/pc/video.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "support/host_dir.hpp"
#include "support/program_run.hpp"
#include "state/program_state.hpp"

namespace {

using testing_support::HostDir;

// Runs a probe at the program's first key wait, then answers as a person
// leaving the program would: Esc, then Y to the question that may follow.
class ProbeFrontEnd : public machine::FrontEnd {
public:
    std::function<void(machine::Machine&)> probe;
    // Serves both as the index of the next key and as the record of how often the program asked
    // for one.
    int waits = 0;
    void wait_for_input(machine::Machine& m, bool) override {
        static constexpr machine::KeyStroke keys[] = {{0x1B, 0x01, 0}, {'y', 0x15, 0}};
        // The probe goes before the first key is pushed, so it sees the program fully started and
        // not yet leaving.
        if (waits == 0 && probe) probe(m);
        // A third wait means the program did not leave as expected. Throwing ends the script there
        // and also keeps the index inside the two keys.
        if (waits >= 2) throw machine::ScriptExhausted{};
        m.keyboard().push(keys[waits++]);
    }
};

// Three members, one of them in a directory; the startup test expects this number as entry_count.
std::string sample_lzh() {
    std::vector<machine::lzh::Member> members(3);
    members[0].name = "README.TXT";
    members[0].data = {'h', 'i'};
    members[1].name = "DOCS\\GUIDE.TXT";
    members[1].data = std::vector<std::uint8_t>(100, 'x');
    members[2].name = "PROG.EXE";
    members[2].data = {'M', 'Z'};
    const auto bytes = machine::lzh::write_archive(members);
    return std::string(bytes.begin(), bytes.end());
}

class StartupTest : public ::testing::Test {
protected:
    using Outcome = testing_support::ProgramOutcome;

    // The arguments start with the program's name, as on a real command line, so the list must not
    // be empty. Both lists are taken by value because one is shortened and the other moved from.
    Outcome run(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
        machine::MachineConfig cfg;
        cfg.dos.drives = {{'C', drive_c_.str()}};
        cfg.dos.host_working_directory = drive_c_.str();
        cfg.dos.environment = std::move(env);
        // Kept in the fixture rather than on the stack, so that tests can still ask for the video
        // mode and host paths after the run. The next run replaces it.
        machine_ = std::make_unique<machine::Machine>(cfg);
        machine::MachineScope scope(*machine_);
        machine_->set_front_end(&front_end_);
        // The hook comes after the machine exists, since it needs the drive mapping, and before
        // the program starts.
        if (before_run) before_run(*machine_);
        args.erase(args.begin());  // the program's name, given by the runner
        return testing_support::run_zarvoj(args);
    }

    // Needs a machine, so it can be called only after a run, and the DOS path must map to a host
    // path.
    std::string host(const std::string& dos_path) { return *machine_->dos().dos_to_host_path(dos_path); }

    HostDir drive_c_;  // drive C: of the run, where it starts
    ProbeFrontEnd front_end_;
    std::function<void(machine::Machine&)> before_run;
    std::unique_ptr<machine::Machine> machine_;
};

TEST_F(StartupTest, BadCommandLinesEndWithTheUsageAndExitCode1) {
    for (std::vector<std::string> args : {std::vector<std::string>{"ZARVOJ"},
                                          {"ZARVOJ", "A.LZH", "/Ea", "/Pb", "c", "d"},
                                          {"ZARVOJ", "A.LZH", "/Pmore", "/Evi"},
                                          {"ZARVOJ", "A.LZH", "x", "/c"}}) {
        const Outcome out = run(args);
        EXPECT_EQ(out.code, 1) << args.size();
        // The counter is not reset between the four runs, so a key wait in any of them would show
        // from then on.
        EXPECT_EQ(front_end_.waits, 0) << "no key is waited for";
        EXPECT_FALSE(std::filesystem::exists(host("T:\\$ZARVO$"))) << "no temporary directory yet";
        EXPECT_EQ(machine_->video().mode(), 0x74) << "the graphics page set in standalone mode stays";
    }
}

TEST_F(StartupTest, ReadsTheArchiveKeepsTheTemporaryAreaAndRemovesItAtTheEnd) {
    drive_c_.write("SAMPLE.LZH", sample_lzh());
    // Plants what an interrupted run would leave: a temporary directory with a file in a
    // subdirectory.
    before_run = [](machine::Machine& m) {
        const auto tmp = *m.dos().dos_to_host_path("T:\\");
        std::filesystem::create_directories(tmp + "/$ZARVO$/OLD");
        std::ofstream(tmp + "/$ZARVO$/OLD/LEFT.TXT") << "from an earlier run";
    };
    bool marker = false, old_gone = false;
    // Both facts have to be read during the run, because the whole directory is gone by the end.
    // The marker is looked up in lower case, the planted folder in the upper case it was made
    // with.
    front_end_.probe = [&](machine::Machine& m) {
        const auto tmp = *m.dos().dos_to_host_path("T:\\");
        marker = std::filesystem::exists(tmp + "/$zarvo$/$zarvo$.$$$");
        old_gone = !std::filesystem::exists(tmp + "/$ZARVO$/OLD");
    };
    const Outcome out = run({"ZARVOJ", "sample.lzh"});
    EXPECT_EQ(out.code, 0);
    EXPECT_TRUE(marker);
    EXPECT_TRUE(old_gone);
    EXPECT_EQ(state::program.core.entry_count, 3);
    EXPECT_EQ(state::program.core.tools.tool_family, 'L');
    EXPECT_STREQ(state::program.core.tools.unpacker, "LHA ");
    EXPECT_STREQ(state::program.core.temp_dir, "T:\\$ZARVO$\\");
    // The argument was "sample.lzh": the program stores it in upper case with drive and root
    // added.
    EXPECT_EQ(std::string(state::program.core.levels[0].path), "C:\\SAMPLE.LZH");
    EXPECT_STREQ(state::program.core.editor_command, "VZ");
    EXPECT_STREQ(state::program.core.pager_command, "NAVIK");
    EXPECT_FALSE(std::filesystem::exists(host("T:\\$ZARVO$"))) << "removed by the exit sequence";
}

TEST_F(StartupTest, AnArchiveThatCannotBeReadEndsWithExitCode1) {
    const Outcome missing = run({"ZARVOJ", "NONE.LZH"});
    EXPECT_EQ(missing.code, 1);
    // After a failed read the count is -1, which keeps it apart from an archive with no members.
    EXPECT_EQ(state::program.core.entry_count, -1);

    // X.ZIP is a directory here and the file in it is a real LZH archive. The name of the
    // directory alone makes the program choose the ZIP family, so reading fails.
    drive_c_.write("X.ZIP/A.LZH", sample_lzh());
    const Outcome zip = run({"ZARVOJ", "C:\\X.ZIP\\A.LZH"});
    EXPECT_EQ(zip.code, 1) << "a path containing .ZIP is read as ZIP";
    EXPECT_EQ(state::program.core.tools.tool_family, 'Z');
    EXPECT_FALSE(std::filesystem::exists(host("T:\\$ZARVO$")));
}

TEST_F(StartupTest, TemporaryDirectoryFollowsTmp) {
    drive_c_.write("SAMPLE.LZH", sample_lzh());
    const struct {
        const char* tmp;
        const char* expected;
    } cases[] = {
        {"C:\\WORK", "C:\\$ZARVO$\\"},
        {"\\WORK", "C:\\$ZARVO$\\"},
        {"", "C:\\$ZARVO$\\"},  // TMP removed: the start drive
        {"T:\\WORK", "T:\\$ZARVO$\\"},  // TMP's own drive
    };
    for (const auto& c : cases) {
        std::string seen;
        // Without this the second pass would begin with both keys used up, and its first wait
        // would throw instead of running the probe.
        front_end_.waits = 0;
        front_end_.probe = [&](machine::Machine&) { seen = state::program.core.temp_dir; };
        const Outcome out = run({"ZARVOJ", "SAMPLE.LZH"}, {{"TMP", c.tmp}});
        EXPECT_EQ(out.code, 0) << c.tmp;
        EXPECT_EQ(seen, c.expected) << c.tmp;
        EXPECT_FALSE(drive_c_.exists("$zarvo$")) << c.tmp;
    }
}

TEST_F(StartupTest, ParentModeWithoutTmpTakesTheDriveOfTheParentsDirectory) {
    drive_c_.write("SAMPLE.LZH", sample_lzh());
    std::string seen_temp;
    front_end_.probe = [&](machine::Machine&) { seen_temp = state::program.core.temp_dir; };
    // The parent's directory is on T: while the run starts on C:, so the two possible sources of
    // the drive give different results.
    const Outcome out = run({"ZARVOJ", "SAMPLE.LZH", "T:\\DOLVAN\\", "2", "05", "3", "2", "1", "7x", "2", "2", "/C"},
                            {{"TMP", ""}});
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(seen_temp, "T:\\$ZARVO$\\") << "not the start drive C:";
}

TEST_F(StartupTest, ParentModeReadsItsSettingsFile) {
    drive_c_.write("SAMPLE.LZH", sample_lzh());
    // A settings file of 176 bytes filled with zeros, in which three fields are set: the prompt
    // mode at 33, the editor's name at 61 and the pager's at 122.
    std::string cnf(176, '\0');
    cnf[33] = '2';
    // The lengths are given so that the closing zero byte is copied too; six bytes replace six,
    // and the later offsets stay where they are.
    cnf.replace(61, 6, "MIFES\0", 6);
    cnf[122] = ' ';
    drive_c_.write("DOLVAN/DOLVANJ.CNF", cnf);
    drive_c_.write("DOLVAN/DOLVAN.PHS", "E:\\A\r\nE:\\B\r\n");
    std::string seen_temp;
    front_end_.probe = [&](machine::Machine&) { seen_temp = state::program.core.temp_dir; };
    const Outcome out = run({"ZARVOJ", "SAMPLE.LZH", "C:\\DOLVAN\\", "2", "05", "3", "2", "1", "7x", "2", "2", "/C"},
                            {{"TMP", ""}});
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(seen_temp, "C:\\$ZARVO$\\") << "without TMP the parent's directory names the drive";
    EXPECT_EQ(state::program.core.prompt_mode, '2');
    EXPECT_STREQ(state::program.core.editor_command, "MIFES");
    EXPECT_STREQ(state::program.core.pager_command, "NAVIK") << "a blank pager field selects the internal viewer";
    EXPECT_EQ(machine_->video().mode_sets(), 1u) << "only the main screen sets the mode up in parent mode";
    EXPECT_EQ(state::program.settings.field_style, '2');
    EXPECT_STREQ(state::program.settings.underline_setting, "05");
    EXPECT_EQ(state::program.settings.font_mode, '3');
    // The argument was "7x": its first character is what is kept.
    EXPECT_EQ(state::program.settings.scan_attributes, '7');
    EXPECT_EQ(state::program.settings.name_case, '2');
    EXPECT_EQ(state::program.settings.tree_cache_place, '2');
    EXPECT_TRUE(state::program.history.enabled);
    // One entry for each of the two lines in DOLVAN.PHS.
    EXPECT_EQ(state::program.history.count, 2);

    front_end_.waits = 0;
    // Five bytes are too few for the fields above. The second run must fall back to the defaults
    // and must not keep MIFES or prompt mode 2 from the first.
    drive_c_.write("DOLVAN/DOLVANJ.CNF", "short");
    EXPECT_EQ(run({"ZARVOJ", "SAMPLE.LZH", "C:\\DOLVAN\\", "1", "00", "1", "1", "2", "1", "1", "1", "/C"}).code, 0);
    EXPECT_EQ(state::program.core.prompt_mode, '1');
    EXPECT_STREQ(state::program.core.editor_command, "VZ");
    EXPECT_STREQ(state::program.core.pager_command, "NAVIK");

    EXPECT_EQ(run({"ZARVOJ", "SAMPLE.LZH", "C:\\DOLVAN\\", "1", "/C"}).code, 1) << "too few parent arguments";
}

}  // namespace
