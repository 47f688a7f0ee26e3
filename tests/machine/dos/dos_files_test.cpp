/*
 * Drives the emulated DOS file calls against a real host directory and checks both sides: the
 * DosError a program would see, and what is then on the disk. All tests but the last get their
 * directory from a DosMachine, where it is drive X:; they put files in through the tree, act on
 * them through Dos, and look at the tree again. Calls report failure by their return value and
 * pass results out through reference parameters, which mean something only after ok. The last test
 * builds its own Machine, since it must run with fewer rights than the process that made the
 * files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "machine/dos/dos_names.hpp"
#include "machine/dos/dos_test_support.hpp"

using namespace machine;
using dos_test::DosMachine;
namespace fs = std::filesystem;

namespace {

// Reads from the handle's current position and leaves it at the end, so a test must seek before
// reading again. An error ends the loop just as a count of zero does, so a failed read shows only
// as a shorter string.
std::string read_all(Dos& dos, FileHandle h) {
    std::string out;
    std::uint8_t buf[64];
    std::size_t n = 0;
    while (dos.read(h, buf, n) == DosError::ok && n > 0) out.append(reinterpret_cast<char*>(buf), n);
    return out;
}

// Looks at the owner's write bit alone, not at whether this process could write; for root the two
// differ.
bool host_writable(const fs::path& p) {
    return (fs::status(p).permissions() & fs::perms::owner_write) != fs::perms::none;
}

}  // namespace

TEST(DosFiles, CreateWriteSeekReadClose) {
    DosMachine dm;
    Dos& dos = dm.dos();
    FileHandle h = 0;
    ASSERT_EQ(dos.create("X:\\new.txt", 0, h), DosError::ok);
    // DOS gives handles 0 to 4 to the standard devices, so the first file a program opens gets 5
    // or more.
    EXPECT_GE(h, 5);
    std::size_t n = 0;
    ASSERT_EQ(dos.write(h, std::string_view("hello, world"), n), DosError::ok);
    EXPECT_EQ(n, 12u);
    std::uint32_t pos = 0;
    // Five back from the end of 12 bytes is position 7, where "world" starts.
    ASSERT_EQ(dos.lseek(h, -5, SeekOrigin::end, pos), DosError::ok);
    EXPECT_EQ(pos, 7u);
    EXPECT_EQ(read_all(dos, h), "world");
    std::uint32_t size = 0;
    ASSERT_EQ(dos.file_size(h, size), DosError::ok);
    EXPECT_EQ(size, 12u);
    // The read left the position at the end. It goes back to 5 because the empty write below makes
    // the position the new length, leaving "hello".
    ASSERT_EQ(dos.lseek(h, 5, SeekOrigin::set, pos), DosError::ok);
    ASSERT_EQ(dos.write(h, std::string_view(), n), DosError::ok);
    // The host descriptor is there only while the handle is open; after the close the same
    // question gives -1.
    EXPECT_GE(dos.host_descriptor(h), 0);
    ASSERT_EQ(dos.close(h), DosError::ok);
    // A second close must be refused, since by then the number could belong to another file.
    EXPECT_EQ(dos.close(h), DosError::invalid_handle);
    EXPECT_EQ(dos.host_descriptor(h), -1);
    // DOS names are upper case, and the new host file gets the host's usual
    // lower case; writing nothing cut the file at the position.
    EXPECT_EQ(dm.tree.read("new.txt"), "hello");
}

TEST(DosFiles, AHostFileOpensByItsAliasAndByItsOwnName) {
    DosMachine dm;
    dm.tree.file("sub dir/long_file_name.text", "content");
    Dos& dos = dm.dos();
    const std::string dir_alias = dosname::alias("sub dir");
    const std::string file_alias = dosname::alias("long_file_name.text");
    // Three spellings of one file: by aliases, by the host's own names with a small drive letter
    // and forward slashes, and by a mix of both in upper case. Lookup must ignore case and accept
    // either kind of name for each part of the path.
    const std::string paths[] = {
        "X:\\" + dir_alias + "\\" + file_alias,
        "x:/sub dir/long_file_name.text",
        "X:\\" + dosname::upper(dir_alias) + "\\LONG_FILE_NAME.TEXT",
    };
    for (const auto& path : paths) {
        FileHandle h;
        ASSERT_EQ(dos.open(path, OpenMode::read, h), DosError::ok) << path;
        EXPECT_EQ(read_all(dos, h), "content") << path;
        dos.close(h);
    }
    std::string full;
    ASSERT_EQ(dos.full_path("x:/sub dir/long_file_name.text", full), DosError::ok);
    // Whatever spelling goes in, the full path comes out with a capital drive letter, backslashes
    // and the alias of each part.
    EXPECT_EQ(full, "X:\\" + dir_alias + "\\" + file_alias);
}

// Each bad request gets the DOS result a program would get, and nothing on
// the host changes.
TEST(DosFiles, BadRequestsGiveTheirDosErrors) {
    DosMachine dm;
    dm.tree.file("A.TXT", "a");
    dm.tree.file("RO.TXT", "r");
    // Takes away the write bits of owner, group and others. The refusals expected for RO.TXT hold
    // for root too, whom the host would let write, so they must rest on these bits and not on a
    // failed host call.
    fs::permissions(dm.tree / "RO.TXT", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    dm.tree.file("FULL/F.TXT", "f");
    dm.tree.dir("EMPTY");
    dm.tree.dir("OTHER");
    Dos& dos = dm.dos();
    // The calls below share these two as places for their results. They stay unset because each
    // call is expected to fail and nothing reads them.
    FileHandle h;
    std::uint8_t attr;
    // The calls are stored and run later, one by one, so that the tree can be listed before the
    // first. A missing last part of a path gives file_not_found when a file is opened, a missing
    // directory before it gives path_not_found, and a new name that does not fit 8.3 also gives
    // path_not_found. A.TXTXX must not be cut to A.TXT, which exists. Byte 81h starts a two-byte
    // character, so it cannot end a name.
    struct Case {
        const char* what;
        std::function<DosError()> call;
        DosError expected;
    } cases[] = {
        {"open missing", [&] { return dos.open("X:\\NONE.TXT", OpenMode::read, h); }, DosError::file_not_found},
        {"open in missing dir", [&] { return dos.open("X:\\NODIR\\A.TXT", OpenMode::read, h); }, DosError::path_not_found},
        {"open through a file", [&] { return dos.open("X:\\A.TXT\\B", OpenMode::read, h); }, DosError::path_not_found},
        {"open unmapped drive", [&] { return dos.open("Q:\\A.TXT", OpenMode::read, h); }, DosError::invalid_drive},
        {"open no drive letter", [&] { return dos.open("1:\\A.TXT", OpenMode::read, h); }, DosError::invalid_drive},
        {"open directory", [&] { return dos.open("X:\\FULL", OpenMode::read, h); }, DosError::access_denied},
        {"open read-only for writing", [&] { return dos.open("X:\\RO.TXT", OpenMode::read_write, h); }, DosError::access_denied},
        {"open a pattern", [&] { return dos.open("X:\\*.TXT", OpenMode::read, h); }, DosError::file_not_found},
        {"open truncated long name", [&] { return dos.open("X:\\A.TXTXX", OpenMode::read, h); }, DosError::file_not_found},
        {"create in missing dir", [&] { return dos.create("X:\\NODIR\\B.TXT", 0, h); }, DosError::path_not_found},
        {"create long name", [&] { return dos.create("X:\\TOOLONGNAME.TXT", 0, h); }, DosError::path_not_found},
        {"create bad character", [&] { return dos.create("X:\\A+B.TXT", 0, h); }, DosError::path_not_found},
        {"create lone lead byte", [&] { return dos.create("X:\\AB\x81", 0, h); }, DosError::path_not_found},
        {"create with a wildcard", [&] { return dos.create("X:\\B?.TXT", 0, h); }, DosError::path_not_found},
        {"create over read-only", [&] { return dos.create("X:\\RO.TXT", 0, h); }, DosError::access_denied},
        {"create over directory", [&] { return dos.create("X:\\EMPTY", 0, h); }, DosError::access_denied},
        {"create a directory", [&] { return dos.create("X:\\D.TXT", dos_attr::directory, h); }, DosError::access_denied},
        {"create_new existing", [&] { return dos.create_new("X:\\a.txt", 0, h); }, DosError::file_exists},
        {"unlink missing", [&] { return dos.unlink("X:\\NONE.TXT"); }, DosError::file_not_found},
        {"unlink read-only", [&] { return dos.unlink("X:\\RO.TXT"); }, DosError::access_denied},
        {"unlink directory", [&] { return dos.unlink("X:\\EMPTY"); }, DosError::access_denied},
        {"rename missing", [&] { return dos.rename("X:\\NONE.TXT", "X:\\N2.TXT"); }, DosError::file_not_found},
        {"rename onto existing", [&] { return dos.rename("X:\\A.TXT", "X:\\RO.TXT"); }, DosError::access_denied},
        {"rename across drives", [&] { return dos.rename("X:\\A.TXT", "D:\\A.TXT"); }, DosError::not_same_device},
        {"rename to long name", [&] { return dos.rename("X:\\A.TXT", "X:\\LONGER_NAME.TXT"); }, DosError::path_not_found},
        {"move a directory", [&] { return dos.rename("X:\\EMPTY", "X:\\OTHER\\EMPTY"); }, DosError::access_denied},
        {"mkdir existing", [&] { return dos.mkdir("X:\\FULL"); }, DosError::access_denied},
        {"mkdir over a file", [&] { return dos.mkdir("X:\\A.TXT"); }, DosError::access_denied},
        {"mkdir long name", [&] { return dos.mkdir("X:\\LONGDIRNAME"); }, DosError::path_not_found},
        {"mkdir missing parent", [&] { return dos.mkdir("X:\\NODIR\\SUB"); }, DosError::path_not_found},
        {"mkdir root", [&] { return dos.mkdir("X:\\"); }, DosError::access_denied},
        {"rmdir not empty", [&] { return dos.rmdir("X:\\FULL"); }, DosError::access_denied},
        {"rmdir a file", [&] { return dos.rmdir("X:\\A.TXT"); }, DosError::path_not_found},
        {"rmdir missing", [&] { return dos.rmdir("X:\\NODIR"); }, DosError::path_not_found},
        {"rmdir current", [&] {
             // The directory has to be the current one for this error; were the chdir to fail, the
             // rmdir would succeed and the case would show it.
             dos.chdir("X:\\EMPTY");
             const DosError e = dos.rmdir("X:\\EMPTY");
             // Goes back to the root before returning, so that the cases after this one start from
             // the same state.
             dos.chdir("X:\\");
             return e;
         }, DosError::current_directory},
        {"chdir to a file", [&] { return dos.chdir("X:\\A.TXT"); }, DosError::path_not_found},
        {"chdir missing", [&] { return dos.chdir("X:\\NODIR"); }, DosError::path_not_found},
        {"chdir unmapped", [&] { return dos.chdir("Q:\\"); }, DosError::invalid_drive},
        {"get attributes missing", [&] { return dos.get_attributes("X:\\NONE", attr); }, DosError::file_not_found},
        {"set directory bit", [&] { return dos.set_attributes("X:\\A.TXT", dos_attr::directory); }, DosError::access_denied},
        {"set drive unmapped", [&] { return dos.set_drive('Q' - 'A'); }, DosError::invalid_drive},
    };
    // Lists all paths below the root; it is called again after each case, not only before.
    // Directory iteration has no fixed order, so the names are sorted to make two listings
    // comparable.
    const auto before = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dm.tree.path())) names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto listing = before();
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
        EXPECT_EQ(before(), listing) << c.what << " changed the host tree";
    }
    // The listings compare names only. A refused create that had already emptied the file would
    // pass them, so the contents are checked here.
    EXPECT_EQ(dm.tree.read("A.TXT"), "a");
    EXPECT_EQ(dm.tree.read("RO.TXT"), "r");
}

TEST(DosFiles, HandlesRunOutAtTwenty) {
    DosMachine dm;
    dm.tree.file("A.TXT", "a");
    Dos& dos = dm.dos();
    std::vector<FileHandle> open;
    FileHandle h;
    // Handles 5 to 19 make 15 opens that succeed; the sixteenth finds the table of twenty full.
    for (int i = 5; i < 20; ++i) {
        ASSERT_EQ(dos.open("X:\\A.TXT", OpenMode::read, h), DosError::ok);
        open.push_back(h);
    }
    EXPECT_EQ(dos.open("X:\\A.TXT", OpenMode::read, h), DosError::too_many_open_files);
    // Frees one handle from the middle. It is then the only free one, so the next open must return
    // exactly that number.
    dos.close(open[3]);
    ASSERT_EQ(dos.open("X:\\A.TXT", OpenMode::read, h), DosError::ok);
    EXPECT_EQ(h, open[3]) << "a freed handle is used again";
}

// Two handles on one file keep separate modes: what a handle may do depends on how it was opened,
// not on the file.
TEST(DosFiles, AccessModesAreKept) {
    DosMachine dm;
    dm.tree.file("A.TXT", "abc");
    Dos& dos = dm.dos();
    FileHandle r, w;
    ASSERT_EQ(dos.open("X:\\A.TXT", OpenMode::read, r), DosError::ok);
    ASSERT_EQ(dos.open("X:\\A.TXT", OpenMode::write, w), DosError::ok);
    std::size_t n;
    std::uint8_t buf[4];
    EXPECT_EQ(dos.write(r, std::string_view("x"), n), DosError::access_denied);
    EXPECT_EQ(dos.read(w, buf, n), DosError::access_denied);
    // Opening for writing does not cut the file and starts at position 0, so one byte turns "abc"
    // into "Xbc".
    EXPECT_EQ(dos.write(w, std::string_view("X"), n), DosError::ok);
    // 77 lies beyond the twenty handles, so it must be refused by range and not only because that
    // handle is closed.
    EXPECT_EQ(dos.read(77, buf, n), DosError::invalid_handle);
    dos.close(r);
    dos.close(w);
    EXPECT_EQ(dm.tree.read("A.TXT"), "Xbc");
}

TEST(DosFiles, DeviceNamesAreDevicesInAnyDirectory) {
    DosMachine dm;
    dm.tree.dir("SUB");
    Dos& dos = dm.dos();
    // A device name counts in any directory, in either case and with an extension, so nul.txt in
    // SUB is still NUL.
    for (const char* path : {"X:\\NUL", "X:\\SUB\\nul.txt"}) {
        FileHandle h;
        ASSERT_EQ(dos.create(path, 0, h), DosError::ok) << path;
        std::size_t n;
        EXPECT_EQ(dos.write(h, std::string_view("gone"), n), DosError::ok);
        // The device reports all four bytes as written although it keeps none, and reading gives
        // the end of the file at once.
        EXPECT_EQ(n, 4u);
        EXPECT_EQ(read_all(dos, h), "");
        dos.close(h);
    }
    // The creates above returned ok, so only the host tree can show that no real file was made.
    EXPECT_TRUE(fs::is_empty(dm.tree / "SUB"));
    EXPECT_FALSE(dm.tree.exists("nul"));
}

TEST(DosFiles, ReadOnlyAttributeIsTheHostWritePermission) {
    DosMachine dm;
    dm.tree.file("A.TXT", "a");
    Dos& dos = dm.dos();
    std::uint8_t attr = 0;
    ASSERT_EQ(dos.get_attributes("X:\\A.TXT", attr), DosError::ok);
    // A plain writable file shows the archive bit and nothing else.
    EXPECT_EQ(attr, dos_attr::archive);
    ASSERT_EQ(dos.set_attributes("X:\\A.TXT", dos_attr::read_only | dos_attr::archive), DosError::ok);
    EXPECT_FALSE(host_writable(dm.tree / "A.TXT"));
    ASSERT_EQ(dos.get_attributes("X:\\A.TXT", attr), DosError::ok);
    EXPECT_EQ(attr, dos_attr::read_only | dos_attr::archive);
    FileHandle h;
    EXPECT_EQ(dos.open("X:\\A.TXT", OpenMode::write, h), DosError::access_denied);
    // Hidden and system cannot be kept on the host; they are taken quietly.
    ASSERT_EQ(dos.set_attributes("X:\\A.TXT", dos_attr::hidden | dos_attr::system), DosError::ok);
    // Setting attributes replaces the whole set. The new set lacks read_only, so the host's write
    // permission comes back.
    EXPECT_TRUE(host_writable(dm.tree / "A.TXT"));
    ASSERT_EQ(dos.open("X:\\A.TXT", OpenMode::write, h), DosError::ok);
    dos.close(h);

    // A file created read-only can still be written through its handle.
    ASSERT_EQ(dos.create("X:\\B.TXT", dos_attr::read_only, h), DosError::ok);
    std::size_t n;
    // The host checks permission when a file is opened, not at each write, so the handle from the
    // create goes on working.
    EXPECT_EQ(dos.write(h, std::string_view("b"), n), DosError::ok);
    dos.close(h);
    EXPECT_EQ(dm.tree.read("b.txt"), "b");
    EXPECT_FALSE(host_writable(dm.tree / "b.txt"));
    ASSERT_EQ(dos.get_attributes("X:\\", attr), DosError::ok);
    // The root of a drive has attributes too: directory alone, without archive.
    EXPECT_EQ(attr, dos_attr::directory);
}

TEST(DosFiles, FileTimeRoundTripsInLocalTime) {
    DosMachine dm;
    dm.tree.file("A.TXT", "a");
    Dos& dos = dm.dos();
    FileHandle h;
    ASSERT_EQ(dos.open("X:\\A.TXT", OpenMode::read_write, h), DosError::ok);
    // The year since 1980 sits from bit 9, the month from bit 5 and the day from bit 0: 21, 2 and
    // 3 give 2A43h.
    const std::uint16_t date = ((2001 - 1980) << 9) | (2 << 5) | 3;
    // Seconds are kept in steps of two, so 3 stands for 6. An odd second could not come back
    // unchanged.
    const std::uint16_t time = (4 << 11) | (5 << 5) | 3;  // 04:05:06
    ASSERT_EQ(dos.set_file_time(h, date, time), DosError::ok);
    std::uint16_t d = 0, t = 0;
    ASSERT_EQ(dos.file_time(h, d, t), DosError::ok);
    EXPECT_EQ(d, date);
    EXPECT_EQ(t, time);
    dos.close(h);
    std::tm tm{};
    // The C library counts years from 1900 and months from 0, so 101 and 1 mean February 2001.
    tm.tm_year = 101;
    tm.tm_mon = 1;
    tm.tm_mday = 3;
    tm.tm_hour = 4;
    tm.tm_min = 5;
    tm.tm_sec = 6;
    // A negative value lets mktime work out whether summer time applies, so the check does not
    // depend on the host's time zone.
    tm.tm_isdst = -1;
    struct stat st;
    ASSERT_EQ(::stat((dm.tree / "A.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, std::mktime(&tm));
}

TEST(DosFiles, DirectoryChangesAreAnnouncedWithTheirDrive) {
    DosMachine dm;
    dm.tree.file("F.TXT", "f");
    Dos& dos = dm.dos();
    std::vector<int> changed;
    dos.on_directory_change = [&](int d) { changed.push_back(d); };
    // Drives are numbered from A as 0, which makes X 23.
    const int x = 'X' - 'A';
    ASSERT_EQ(dos.mkdir("X:\\NEW"), DosError::ok);
    EXPECT_TRUE(fs::is_directory(dm.tree / "new"));
    ASSERT_EQ(dos.rename("X:\\NEW", "X:\\OLD"), DosError::ok);
    ASSERT_EQ(dos.rename("X:\\F.TXT", "X:\\OLD\\G.TXT"), DosError::ok) << "files may move";
    EXPECT_EQ(dm.tree.read("old/g.txt"), "f");
    // One entry comes from the mkdir and one from renaming the directory.
    EXPECT_EQ(changed, (std::vector<int>{x, x})) << "moving a file changes no directory";
    // OLD must be empty before rmdir accepts it. Only the rmdir adds the third entry; the unlink
    // adds none.
    ASSERT_EQ(dos.unlink("X:\\OLD\\G.TXT"), DosError::ok);
    ASSERT_EQ(dos.rmdir("X:\\OLD"), DosError::ok);
    EXPECT_FALSE(dm.tree.exists("old"));
    EXPECT_EQ(changed, (std::vector<int>{x, x, x}));
    EXPECT_EQ(dos.mkdir("X:\\OLD\\SUB"), DosError::path_not_found);
    EXPECT_EQ(changed.size(), 3u) << "a failed call announces nothing";
}

// The host refuses: as root that takes another user, so the check runs in a
// child that gives up root first.
TEST(DosFiles, HostPermissionErrorIsAccessDenied) {
    dos_test::TempTree tree;
    tree.dir("LOCKED");
    tree.file("LOCKED/IN.TXT", "x");
    // Only the owner may write in LOCKED; others can list and enter it. The child can thus see
    // IN.TXT but not add or remove anything.
    fs::permissions(tree / "LOCKED", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    // The child, as another user, must also get through the root of the tree, or the calls would
    // fail for the wrong reason.
    fs::permissions(tree.path(), fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    // Builds the Machine inside the call, so that it runs with the rights of the process that
    // calls it. Each failed check sets its own bit: 1 for create, 2 for mkdir, 4 for unlink and 8
    // for the attributes.
    auto check = [&]() -> int {
        MachineConfig cfg;
        cfg.dos.drives = {{'X', tree.str()}, {'D', tree.str()}};
        cfg.dos.host_working_directory = tree.str();
        Machine m(cfg);
        FileHandle h;
        int bad = 0;
        bad |= m.dos().create("X:\\LOCKED\\NEW.TXT", 0, h) != DosError::access_denied;
        bad |= (m.dos().mkdir("X:\\LOCKED\\SUB") != DosError::access_denied) << 1;
        bad |= (m.dos().unlink("X:\\LOCKED\\IN.TXT") != DosError::access_denied) << 2;
        std::uint8_t attr = 0;
        // Not the owner, no write permission for others: read-only.
        bad |= (m.dos().get_attributes("X:\\LOCKED\\IN.TXT", attr) != DosError::ok || !(attr & dos_attr::read_only)) << 3;
        return bad;
    };
    if (geteuid() != 0) {
        // Without root this process owns the files, so it takes the write permission from itself
        // to be refused in the same way.
        fs::permissions(tree / "LOCKED", fs::perms::owner_write, fs::perm_options::remove);
        fs::permissions(tree / "LOCKED/IN.TXT", fs::perms::owner_write, fs::perm_options::remove);
        // Leaves out bit 3, since that check is about a user who does not own the file.
        EXPECT_EQ(check() & 0b111, 0);
        // Entries cannot be deleted from a directory without write permission, so it is given back
        // before the tree goes out of scope.
        fs::permissions(tree / "LOCKED", fs::perms::owner_write, fs::perm_options::add);
        return;
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group must go first: once the user is no longer root, the process may not change it.
        // 100 cannot be mistaken for a result of check, which is 15 at most.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        // Leaves by _exit so that the child does not run the parent's cleanup or go on with the
        // other tests.
        _exit(check());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status to read, so this comes before the mask is
    // looked at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bit mask of the checks that failed";
    EXPECT_EQ(tree.read("LOCKED/IN.TXT"), "x");
}
