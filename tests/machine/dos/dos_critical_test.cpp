/*
 * Checks how host file errors become DOS results and which of them are first put to the program's
 * INT 24h handler. The errors are produced for real: a drive's directory is renamed away,
 * /proc/self/mem is read at address 0, and read-only or tiny file systems are mounted in a child
 * process. CriticalHandler supplies prepared answers and records each call, so a test sees what
 * DOS passed, how often it asked and what came of the answer.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <functional>

#include "machine/dos/dos_test_support.hpp"

using namespace machine;
using dos_test::DosMachine;
namespace fs = std::filesystem;

namespace {

// A program's INT 24h handler: records what DOS passed and answers from a list
// (fail once the list is used up), running an action before it answers.
struct CriticalHandler {
    struct Call {
        // AH carries the flags, AL the drive counted from 0 for A:, and `code` is the low byte of
        // DI.
        std::uint8_t ah, al, code;
    };
    std::vector<Call> calls;
    std::deque<CriticalAnswer> answers;
    std::function<void()> before_answer;

    // The callback keeps `this`, so the handler must stay in place for as long as the machine can
    // raise a critical error. The vector is set to the address that `add_code` returns.
    void install(Machine& m) {
        const FarPtr at = m.vectors().add_code(seg::program, [this](Regs& r) {
            calls.push_back({r.ah(), r.al(), static_cast<std::uint8_t>(r.di & 0xFF)});
            // Runs after the call has been recorded and before the answer is given, so an action
            // can change the disk just in time for a retry.
            if (before_answer) before_answer();
            // Falling back to fail also ends the matter: a standing retry would loop for ever on
            // an error that does not go away.
            CriticalAnswer a = CriticalAnswer::fail;
            if (!answers.empty()) {
                a = answers.front();
                answers.pop_front();
            }
            r.set_al(static_cast<std::uint8_t>(a));
        });
        m.vectors().set(0x24, at);
    }
};

constexpr int drive_x = 'X' - 'A';

// Runs `body` in a child with a mount namespace of its own, where it may
// mount file systems; they vanish with the child whatever happens. The
// child's exit code is the result; 77 means mounting is not possible here.
int in_private_mounts(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // A new namespace alone is not enough: mounts can still spread back to the parent through
        // shared mount points, so the whole tree is made private first.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
        // `_exit` leaves without running exit handlers or flushing buffers copied from the parent,
        // so the child cannot repeat the test program's output.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and gives -1, which the caller's comparison with
    // 0 reports as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(DosCritical, HostErrorsMapToDosResultsAndCriticalCalls) {
    struct Case {
        int host_errno;
        bool writing;
        DosError result;
        bool critical;
        CriticalError code;
    } cases[] = {
        {ENOENT, false, DosError::file_not_found, false, {}},
        {ENOTDIR, false, DosError::path_not_found, false, {}},
        {EACCES, true, DosError::access_denied, false, {}},
        {EPERM, true, DosError::access_denied, false, {}},
        {ENOTEMPTY, true, DosError::access_denied, false, {}},
        {ENOSPC, true, DosError::access_denied, false, {}},  // a new entry on a full disk
        {EMFILE, false, DosError::too_many_open_files, false, {}},
        {EXDEV, true, DosError::not_same_device, false, {}},
        {EROFS, true, DosError::write_protected, true, CriticalError::write_protected},
        {EIO, false, DosError::read_fault, true, CriticalError::read_fault},
        {EIO, true, DosError::write_fault, true, CriticalError::write_fault},
        {ENOMEDIUM, false, DosError::drive_not_ready, true, CriticalError::drive_not_ready},
    };
    for (const auto& c : cases) {
        const HostErrorMapping m = map_host_error(c.host_errno, c.writing);
        EXPECT_EQ(m.result, c.result) << c.host_errno;
        EXPECT_EQ(m.critical, c.critical) << c.host_errno;
        // The code is compared for critical errors only; the `{}` in the other rows is just a
        // filler.
        if (c.critical) {
            EXPECT_EQ(m.critical_code, c.code) << c.host_errno;
        }
    }
    // The optional third argument replaces the result for ENOENT, which is `file_not_found`
    // without it.
    EXPECT_EQ(map_host_error(ENOENT, false, DosError::path_not_found).result, DosError::path_not_found);
}

TEST(DosCritical, AMissingDriveDirectoryIsNotReadyAndTheDefaultAnswerFails) {
    DosMachine dm;
    dm.tree.file("A.TXT", "a");
    Dos& dos = dm.dos();
    // A sibling name keeps the rename within one file system. `path()` goes on naming the old
    // place, which is what lets the directory be moved back later.
    const fs::path moved = dm.tree.path().string() + ".away";
    fs::rename(dm.tree.path(), moved);
    FileHandle h;
    FindData f;
    std::string cwd;
    EXPECT_EQ(dos.open("X:\\A.TXT", OpenMode::read, h), DosError::fail_on_int24);
    EXPECT_EQ(dos.find_first("X:\\*.*", 0, f), DosError::fail_on_int24);
    // Drives count from 1 in this call, unlike the 0-based number in AL, hence the + 1.
    EXPECT_EQ(dos.current_directory(drive_x + 1, cwd), DosError::fail_on_int24);
    EXPECT_EQ(dos.mkdir("X:\\NEW"), DosError::fail_on_int24);
    fs::rename(moved, dm.tree.path());
    EXPECT_EQ(dos.open("X:\\A.TXT", OpenMode::read, h), DosError::ok);
}

TEST(DosCritical, TheProgramsHandlerSeesCodeAndDriveAndRetryRepeats) {
    DosMachine dm;
    dm.tree.file("A.TXT", "a");
    Dos& dos = dm.dos();
    CriticalHandler handler;
    handler.install(*dm.m);
    const fs::path moved = dm.tree.path().string() + ".away";
    fs::rename(dm.tree.path(), moved);
    // The user puts the disk back and answers retry.
    handler.answers = {CriticalAnswer::retry, CriticalAnswer::retry};
    int calls = 0;
    // The directory comes back during the second call. The first retry therefore fails again and
    // asks once more, the second succeeds, and exactly two calls are recorded.
    handler.before_answer = [&] {
        if (++calls == 2) fs::rename(moved, dm.tree.path());
    };
    FileHandle h;
    ASSERT_EQ(dos.open("X:\\A.TXT", OpenMode::read, h), DosError::ok);
    ASSERT_EQ(handler.calls.size(), 2u);
    EXPECT_EQ(handler.calls[0].al, drive_x);
    EXPECT_EQ(handler.calls[0].code, static_cast<std::uint8_t>(CriticalError::drive_not_ready));
    const std::uint8_t ah = handler.calls[0].ah;
    EXPECT_EQ(ah & 0x80, 0) << "a disk error";
    // 06h masks the two bits that tell which area of the disk was concerned.
    EXPECT_EQ(ah & 0x06, critical_flags::area_directory);
    EXPECT_NE(ah & critical_flags::retry_allowed, 0);
    EXPECT_NE(ah & critical_flags::fail_allowed, 0);
    EXPECT_EQ(ah & critical_flags::ignore_allowed, 0) << "nothing to ignore while the drive is away";
    dos.close(h);

    // Ignore where it is not allowed counts as fail.
    fs::rename(dm.tree.path(), moved);
    // Without this the old action would stay attached to the handler for the second half of the
    // test.
    handler.before_answer = nullptr;
    handler.calls.clear();
    handler.answers = {CriticalAnswer::ignore};
    EXPECT_EQ(dos.open("X:\\A.TXT", OpenMode::read, h), DosError::fail_on_int24);
    EXPECT_EQ(handler.calls.size(), 1u);
    fs::rename(moved, dm.tree.path());
}

TEST(DosCritical, AbortEndsTheRun) {
    DosMachine dm;
    Dos& dos = dm.dos();
    CriticalHandler handler;
    handler.install(*dm.m);
    handler.answers = {CriticalAnswer::abort};
    bool exit_handler_ran = false;
    dm.m->at_exit([&] { exit_handler_ran = true; });
    const fs::path moved = dm.tree.path().string() + ".away";
    fs::rename(dm.tree.path(), moved);
    FindData f;
    // Abort does not return a result: ProgramExit is thrown out of `find_first`, with the exit
    // handlers already run by the time it is caught. Catching it here lets the directory be moved
    // back.
    try {
        dos.find_first("X:\\*.*", 0, f);
        ADD_FAILURE() << "the run went on";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_TRUE(exit_handler_ran);
    fs::rename(moved, dm.tree.path());
}

// /proc/self/mem reads and writes fail with EIO at address 0: a real read or
// write fault, without touching anything.
TEST(DosCritical, ReadAndWriteFaultsGoThroughTheHandler) {
    DosConfig cfg;
    cfg.drives = {{'P', "/proc/self"}};
    DosMachine dm(cfg);
    Dos& dos = dm.dos();
    CriticalHandler handler;
    handler.install(*dm.m);
    FileHandle h;
    ASSERT_EQ(dos.open("P:\\MEM", OpenMode::read_write, h), DosError::ok);
    std::uint8_t buf[8];
    // The buffer and the count start with values that a read would not leave, so the eight zeros
    // and the count of 8 after `ignore` are seen to come from the call.
    std::fill(std::begin(buf), std::end(buf), 0xAA);
    std::size_t n = 99;

    handler.answers = {CriticalAnswer::fail};
    EXPECT_EQ(dos.read(h, buf, n), DosError::fail_on_int24);
    ASSERT_EQ(handler.calls.size(), 1u);
    EXPECT_EQ(handler.calls[0].code, static_cast<std::uint8_t>(CriticalError::read_fault));
    EXPECT_EQ(handler.calls[0].al, 'P' - 'A');
    EXPECT_EQ(handler.calls[0].ah & (critical_flags::write | 0x06), critical_flags::area_data);
    EXPECT_NE(handler.calls[0].ah & critical_flags::ignore_allowed, 0);

    // Retry reads again; ignore goes on as though the bytes had been read.
    handler.calls.clear();
    handler.answers = {CriticalAnswer::retry, CriticalAnswer::ignore};
    ASSERT_EQ(dos.read(h, buf, n), DosError::ok);
    EXPECT_EQ(handler.calls.size(), 2u);
    EXPECT_EQ(n, sizeof buf);
    EXPECT_EQ(std::count(std::begin(buf), std::end(buf), 0), 8);
    std::uint32_t pos = 0;
    ASSERT_EQ(dos.lseek(h, 0, SeekOrigin::current, pos), DosError::ok);
    EXPECT_EQ(pos, sizeof buf);

    // The ignored read moved the position to 8. Going back to 0 makes the write hit the address
    // that is known to fail.
    ASSERT_EQ(dos.lseek(h, 0, SeekOrigin::set, pos), DosError::ok);
    handler.calls.clear();
    handler.answers = {CriticalAnswer::fail};
    EXPECT_EQ(dos.write(h, std::string_view("x"), n), DosError::fail_on_int24);
    ASSERT_EQ(handler.calls.size(), 1u);
    EXPECT_EQ(handler.calls[0].code, static_cast<std::uint8_t>(CriticalError::write_fault));
    EXPECT_NE(handler.calls[0].ah & critical_flags::write, 0);
    dos.close(h);
}

TEST(DosCritical, WriteProtectedMediaAndAFullDisk) {
    // Made out here: the child leaves without cleaning up, the parent removes them.
    dos_test::TempTree ro, small;
    ro.file("OLD.TXT", "old");
    const int result = in_private_mounts([&] {
        // The file system holds 64 KiB, so the block of 256 KiB written below cannot fit.
        if (mount("tmpfs", small.str().c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
        // Read-only media: a bind mount of the tree, made read-only.
        if (mount(ro.str().c_str(), ro.str().c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, ro.str().c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return 77;
        MachineConfig cfg;
        cfg.dos.drives = {{'R', ro.str()}, {'S', small.str()}, {'D', "/nonexistent"}};
        Machine m(cfg);
        Dos& dos = m.dos();
        CriticalHandler handler;
        handler.install(m);
        // Expectations that fail in the child would be lost with it, so each check sets a bit of
        // its own and the mask travels back as the exit code. The highest bit is 128, which still
        // fits the eight bits of an exit status.
        int bad = 0;
        FileHandle h;
        if (dos.mkdir("R:\\NEW") != DosError::fail_on_int24) bad |= 1;
        if (handler.calls.size() != 1 || handler.calls[0].code != 0 || handler.calls[0].al != 'R' - 'A' ||
            !(handler.calls[0].ah & critical_flags::write))
            bad |= 2;
        // The file exists, so creating it would mean emptying it. That is refused as well and
        // makes the second critical call, while opening it for reading works.
        if (dos.create("R:\\OLD.TXT", 0, h) != DosError::fail_on_int24) bad |= 4;
        if (dos.open("R:\\OLD.TXT", OpenMode::read, h) != DosError::ok) bad |= 8;
        dos.close(h);
        // A full disk: what fits is written, and the count says so.
        if (dos.create("S:\\BIG.BIN", 0, h) != DosError::ok) return bad | 16;
        std::vector<std::uint8_t> block(256 * 1024, 0x55);
        std::size_t n = 0;
        // The first write stores a part of the block and the next one stores nothing, yet both
        // return ok; the count is the only sign of a full disk.
        if (dos.write(h, block, n) != DosError::ok || n == 0 || n >= block.size()) bad |= 32;
        if (dos.write(h, block, n) != DosError::ok || n != 0) bad |= 64;
        dos.close(h);
        // The two calls are those of `mkdir` and `create` on R:. A third would mean that the full
        // disk had raised one.
        if (handler.calls.size() != 2) bad |= 128;  // the full disk is no critical error
        return bad;
    });
    if (result == 77) GTEST_SKIP() << "no mounts possible here";
    EXPECT_EQ(result, 0) << "bit mask of the checks that failed";
}
