// T: of a run that was given none: DOS makes directories and empty files
// there without the host, and the drive reaches the host, privately and with
// all of them, when a host path in it is first wanted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "machine/dos/command_interpreter.hpp"
#include "machine/dos/dos_test_support.hpp"
#include "machine/dos/stand_in.hpp"

using namespace machine;
using dos_test::DosMachine;
using dos_test::private_directories;
using dos_test::ScopedTmpdir;
using dos_test::TempTree;
namespace fs = std::filesystem;

namespace {

// Joins the entries in the order DOS finds them, each as name:size:attributes and a space, for
// example "MARK.$$$:0:32 ". Any error ends the loop, so a pattern that fails at once gives an
// empty string.
std::string listing(Dos& dos, const std::string& pattern) {
    std::string out;
    FindData f;
    for (DosError e = dos.find_first(pattern, dos_attr::all, f); e == DosError::ok; e = dos.find_next(f))
        out += std::string(f.name) + ":" + std::to_string(f.size) + ":" + std::to_string(f.attrib) + " ";
    return out;
}

// What a program sees of T: through DOS, step by step.
std::vector<std::string> steps_on_t(Dos& dos) {
    std::vector<std::string> out;
    // Results are noted and not asserted: the caller runs the same steps on two drives and
    // compares the lists, so a refusal counts as much as a success. Later steps build on earlier
    // ones, so their order matters.
    auto note = [&](const char* what, DosError e) { out.push_back(std::string(what) + "=" + std::to_string(int(e))); };
    note("mkdir", dos.mkdir("T:\\$ZARVO$"));
    // The same name in lower case, to show that both drives treat it as the directory already
    // there.
    note("mkdir again", dos.mkdir("T:\\$zarvo$"));
    out.push_back(listing(dos, "T:\\*.*"));
    note("chdir", dos.chdir("T:\\$ZARVO$"));
    std::string cwd;
    // This call counts drives from 1, so T: is 20 here, while drive_host_directory counts from 0
    // and takes 19.
    note("cwd", dos.current_directory('T' - 'A' + 1, cwd));
    out.push_back(cwd);
    FileHandle h = 0;
    // No backslash after the colon, so the file goes into T:'s current directory, $ZARVO$, where
    // the following steps name it by its full path.
    note("create", dos.create("T:MARK.$$$", 0, h));
    note("close", dos.close(h));
    note("create new", dos.create_new("T:\\$ZARVO$\\MARK.$$$", 0, h));
    note("mkdir inner", dos.mkdir("T:\\$ZARVO$\\IN"));
    out.push_back(listing(dos, "T:\\$ZARVO$\\*.*"));
    out.push_back(listing(dos, "T:\\$ZARVO$\\IN\\*.*"));
    std::uint8_t attributes = 0;
    note("set read-only", dos.set_attributes("T:\\$ZARVO$\\MARK.$$$", dos_attr::read_only));
    note("get", dos.get_attributes("T:\\$ZARVO$\\MARK.$$$", attributes));
    out.push_back(std::to_string(attributes));
    note("unlink read-only", dos.unlink("T:\\$ZARVO$\\MARK.$$$"));
    note("create over read-only", dos.create("T:\\$ZARVO$\\MARK.$$$", 0, h));
    // Clears the attribute again so that the later unlink and the final rmdir do not meet a
    // read-only file.
    note("set writable", dos.set_attributes("T:\\$ZARVO$\\MARK.$$$", 0));
    note("rmdir with a file", dos.rmdir("T:\\$ZARVO$"));
    // IN\.. leads back to $ZARVO$, so this asks for the current directory by a roundabout path,
    // while it still holds a file and a directory.
    note("rmdir current", dos.rmdir("T:\\$ZARVO$\\IN\\.."));
    note("rmdir inner", dos.rmdir("T:\\$ZARVO$\\IN"));
    note("unlink", dos.unlink("T:\\$ZARVO$\\MARK.$$$"));
    note("unlink gone", dos.unlink("T:\\$ZARVO$\\MARK.$$$"));
    // Leaves the directory first, so that the next step removes one that is both empty and no
    // longer current.
    note("chdir root", dos.chdir("T:\\"));
    note("rmdir", dos.rmdir("T:\\$ZARVO$"));
    note("rmdir gone", dos.rmdir("T:\\$ZARVO$"));
    out.push_back(listing(dos, "T:\\*.*"));
    return out;
}

// The same answers as a T: on the host, and nothing made there.
TEST(TemporaryDrive, DosWorksOnItAsOnTheHostWithNothingMade) {
    TempTree tmp;
    const ScopedTmpdir scoped(tmp.str());
    TempTree given_t;
    DosConfig with_t;
    with_t.drives.push_back({'T', given_t.str()});
    DosMachine given(with_t);
    DosMachine own;
    const std::vector<std::string> expected = steps_on_t(given.dos());
    EXPECT_EQ(steps_on_t(own.dos()), expected);
    // Entry 2 is the first listing, after the two mkdir results. Checking it for a directory
    // (attribute 16) of size 0 keeps two drives that both fail from passing as equal.
    EXPECT_NE(expected[2].find("$ZARVO$:0:16"), std::string::npos) << expected[2];
    // Checked while the machine still lives, since a T: made on the host would be gone once its
    // run ended.
    EXPECT_TRUE(private_directories(tmp, "zarvo-t-").empty());
}

int probe_calls = 0;
bool probe_found_its_path = false;

std::unique_ptr<StandIn> probe() {
    return make_stand_in("PROBE", "PROBE.EXE", [](Machine& m, std::span<const std::string> args, StandInIo&) {
        ++probe_calls;
        // Asking for the host path is what puts T: on the host. The directory DOS made earlier
        // must be there as soon as the path comes back.
        const auto host = args.empty() ? std::nullopt : m.dos().dos_to_host_path(args[0]);
        probe_found_its_path = host && fs::is_directory(*host);
        return 0;
    });
}

// Whatever needs a host path in T: makes it there, privately, with what DOS
// made in it, and it goes with the run.
TEST(TemporaryDrive, AHostPathInTMakesItWithWhatDosMadeThere) {
    struct Case {
        const char* what;
        std::function<void(Machine&)> act;
    };
    const Case cases[] = {
        {"a file written",
         [](Machine& m) {
             FileHandle h = 0;
             ASSERT_EQ(m.dos().create("T:\\$ZARVO$\\SUB\\NEW.TXT", 0, h), DosError::ok);
             std::size_t n = 0;
             // Creating an empty file needs no host, as the check before each act shows; it is the
             // data that needs a place to go.
             ASSERT_EQ(m.dos().write(h, std::string_view("data"), n), DosError::ok);
             m.dos().close(h);
         }},
        {"a file opened", [](Machine& m) {
             FileHandle h = 0;
             ASSERT_EQ(m.dos().open("T:\\$ZARVO$\\MARK.$$$", OpenMode::read, h), DosError::ok);
             m.dos().close(h);
         }},
        {"a path for the host", [](Machine& m) { ASSERT_TRUE(m.dos().dos_to_host_path("T:\\$ZARVO$\\SUB\\X")); }},
        {"the drive's host directory", [](Machine& m) { ASSERT_NE(m.dos().drive_host_directory('T' - 'A'), ""); }},
        {"a stand-in given a path there",
         [](Machine& m) {
             // The counter is shared by the whole file, so it starts again here. A count of 1 then
             // shows that probe_found_its_path was set by this run.
             probe_calls = 0;
             EXPECT_EQ(m.interpreter().run("/c PROBE T:\\$ZARVO$\\SUB"), 0);
             EXPECT_EQ(probe_calls, 1);
             EXPECT_TRUE(probe_found_its_path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tmp;
        const ScopedTmpdir scoped(tmp.str());
        // Declared outside the block so that the path can still be looked up after the machine has
        // been destroyed.
        fs::path made;
        {
            DosMachine own;
            own.m->interpreter().add_stand_in(probe());
            Dos& dos = own.dos();
            ASSERT_EQ(dos.mkdir("T:\\$ZARVO$"), DosError::ok);
            ASSERT_EQ(dos.mkdir("T:\\$ZARVO$\\SUB"), DosError::ok);
            // Makes SUB current before the drive moves to the host, so the check below can tell
            // that the move kept T:'s current directory.
            ASSERT_EQ(dos.chdir("T:\\$ZARVO$\\SUB"), DosError::ok);
            FileHandle h = 0;
            ASSERT_EQ(dos.create("T:\\$ZARVO$\\MARK.$$$", 0, h), DosError::ok);
            dos.close(h);
            // The starting point for every case: two directories, a change of directory and an
            // empty file have put nothing on the host, so what appears next is the act's doing.
            ASSERT_TRUE(private_directories(tmp, "zarvo-t-").empty());

            c.act(*own.m);
            const std::vector<fs::path> dirs = private_directories(tmp, "zarvo-t-");
            // One directory and no more, even where an act needs the host several times. It must
            // hold before front() is used.
            ASSERT_EQ(dirs.size(), 1u);
            made = dirs.front();
            struct stat st {};
            ASSERT_EQ(stat(made.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << "private to the run";
            EXPECT_EQ(dos.drive_host_directory('T' - 'A'), made.string());
            // Names that DOS shows in upper case are in lower case on the host.
            EXPECT_TRUE(fs::is_directory(made / "$zarvo$" / "sub"));
            EXPECT_TRUE(fs::is_regular_file(made / "$zarvo$" / "mark.$$$"));
            std::string cwd;
            EXPECT_EQ(dos.current_directory('T' - 'A' + 1, cwd), DosError::ok);
            EXPECT_EQ(cwd, "$ZARVO$\\SUB");
            EXPECT_EQ(listing(dos, "T:\\$ZARVO$\\MARK.$$$"), "MARK.$$$:0:32 ");
        }
        EXPECT_FALSE(fs::exists(made)) << "the run's T: goes with it";
    }
}

// A file created while T: is only known to DOS is written through its handle
// after something else has put T: on the host.
TEST(TemporaryDrive, AnOpenFileIsWrittenAfterTheDriveIsMade) {
    TempTree tmp;
    const ScopedTmpdir scoped(tmp.str());
    DosMachine own;
    Dos& dos = own.dos();
    FileHandle h = 0;
    ASSERT_EQ(dos.create("T:\\LATE.TXT", 0, h), DosError::ok);
    // Puts T: on the host between create and write, while the handle is still open. The write must
    // then reach the file made there.
    const std::string root = dos.drive_host_directory('T' - 'A');
    ASSERT_FALSE(root.empty());
    std::size_t n = 0;
    ASSERT_EQ(dos.write(h, std::string_view("late"), n), DosError::ok);
    EXPECT_EQ(n, 4u);
    // Closed before the host file is read, so the check does not depend on when written data
    // reaches the host.
    dos.close(h);
    std::ifstream in(fs::path(root) / "late.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "late");
}

}  // namespace

namespace {

// A program outside DOS that adds a file to T: and leaves the directory's
// stamp as it was: only its having run tells DOS to look again.
std::unique_ptr<StandIn> quiet_writer() {
    return make_stand_in("WRITER", "WRITER.EXE", [](Machine& m, std::span<const std::string>, StandInIo&) {
        const std::string root = m.dos().drive_host_directory('T' - 'A');
        struct stat st {};
        // The times must be taken before the file is made, because adding an entry changes the
        // directory's modification time. A failure returns 1, which the test sees as the program's
        // exit code.
        if (stat(root.c_str(), &st) != 0) return 1;
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the old times are put back.
        std::ofstream(fs::path(root) / "made.txt") << "x";
        const timespec times[2] = {st.st_atim, st.st_mtim};
        return utimensat(AT_FDCWD, root.c_str(), times, 0) == 0 ? 0 : 1;
    });
}

TEST(TemporaryDrive, AFileAProgramMadeThereIsSeenRightAfterItEnds) {
    TempTree tmp;
    const ScopedTmpdir scoped(tmp.str());
    DosMachine own;
    own.m->interpreter().add_stand_in(quiet_writer());
    Dos& dos = own.dos();
    FileHandle h = 0;
    ASSERT_EQ(dos.create("T:\\FIRST.TXT", 0, h), DosError::ok);
    // Puts T: on the host before the first listing, so that the listings and the program work on
    // the same host directory.
    ASSERT_FALSE(dos.drive_host_directory('T' - 'A').empty());
    dos.close(h);
    EXPECT_EQ(listing(dos, "T:\\*.*"), "FIRST.TXT:0:32 ");
    EXPECT_EQ(listing(dos, "T:\\*.*"), "FIRST.TXT:0:32 ") << "listed again from what DOS keeps";
    ASSERT_EQ(own.m->interpreter().run("/c WRITER"), 0);
    // The new file must show although the directory's times are unchanged: one byte, "x", and
    // attribute 32 like the file DOS made.
    EXPECT_EQ(listing(dos, "T:\\*.*"), "FIRST.TXT:0:32 MADE.TXT:1:32 ");
}

}  // namespace
