// Rewrites that must never lose a member: every member written is checked
// against its source, two commands on one archive wait for each other, a
// huge archive is rewritten in little memory, and a full disk is named.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <random>

#include "machine/dos/dos.hpp"
#include "machine/dos/host_process.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/archive_access.hpp"
#include "machine/tools/archiver_support.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "machine/tools/stand_in_archivers.hpp"
#include "machine/tools/stand_in_test_support.hpp"
#include "support/lzh_headers.hpp"

using namespace machine;
using namespace stand_in_test;

namespace {

// The same seed gives the same text everywhere, since the standard fixes the output of mt19937.
// With only 28 different characters the text compresses, though it hardly repeats.
std::string random_text(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz \n";
    std::string out(n, ' ');
    for (char& c : out) c = letters[random() % letters.size()];
    return out;
}

std::vector<std::uint8_t> as_bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Keeps the low 8 bits of each number, so all 256 byte values occur and compression gains nothing:
// the size asked for is the size an archive needs.
std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

// Puts a fake tool first on the host PATH for as long as it lives: a shell
// script that gets the real tool's path as $REAL.
class WrappedTool {
public:
    WrappedTool(const std::string& name, const std::string& body) {
        // Looked up before PATH changes; afterwards the search would find the script itself, which
        // would then call itself without end. If the tool is missing, /bin/false makes each call
        // of it fail.
        const auto real = find_on_host_path(name);
        dir_.file(name, "#!/bin/sh\nREAL='" + real.value_or("/bin/false") + "'\n" + body);
        chmod((dir_ / name).c_str(), 0755);
        const char* path = std::getenv("PATH");
        saved_ = path ? path : "";
        // Put in front of the old PATH, not in its place, because the scripts still need perl from
        // there.
        setenv("PATH", (dir_.str() + ":" + saved_).c_str(), 1);
    }
    // Runs before dir_ is destroyed, so PATH does not point at a directory already removed.
    ~WrappedTool() { setenv("PATH", saved_.c_str(), 1); }
    // A copy would restore PATH a second time, perhaps after another wrapper had changed it.
    WrappedTool(const WrappedTool&) = delete;
    WrappedTool& operator=(const WrappedTool&) = delete;

private:
    dos_test::TempTree dir_;
    std::string saved_;
};

// arc that spoils the last data byte of the archive it changes (that of
// the member it sorts last); with `also_stored` even when told to store.
std::string spoiling_arc(bool also_stored) {
    // The script first runs the real arc and passes on its failure. An ARC file ends in a two-byte
    // end marker, so the third byte from the end is the last data byte. XOR with 0x55 changes any
    // value: 0x61 becomes 0x34.
    return std::string("\"$REAL\" \"$@\" || exit $?\n") + "case \"$1\" in a|m|u) ;; " + (also_stored ? "as) ;; " : "") +
           "*) exit 0;; esac\n"
           "perl -e 'open F,\"+<\",$ARGV[0] or exit; binmode F; seek F,-3,2; read F,$c,1; seek F,-3,2; "
           "print F chr(ord($c)^0x55)' \"$2\"\n";
}

// zip that spoils the first data byte of the archive it writes unless it
// stores (-0).
const std::string spoiling_zip =
    "\"$REAL\" \"$@\" || exit $?\n"
    "work=; for a; do [ \"$a\" = -0 ] && exit 0; case \"$a\" in *.zip) work=$a;; esac; done\n"
    "perl -e 'open F,\"+<\",$ARGV[0] or exit; binmode F; local $/; $d=<F>; $i=index($d,\"PK\\x03\\x04\"); "
    "exit if $i<0; ($n,$x)=unpack(\"vv\",substr($d,$i+26,4)); $p=$i+30+$n+$x; seek F,$p,0; "
    "print F chr(ord(substr($d,$p,1))^0x55)' \"$work\"\n";

class Rewrites : public ::testing::Test {
protected:
    // Clears the output first, so said() holds the words of the last command only.
    int call(StandIn& p, std::vector<std::string> args) {
        io.out.clear();
        return run(p, *d.m, std::move(args), io);
    }
    std::string said() const { return cp932_to_utf8_lossy(io.out); }

    dos_test::DosMachine d;
    RecordingIo io;
    std::unique_ptr<StandIn> lha = make_lha_stand_in();
    std::unique_ptr<StandIn> pkarc = make_pkarc_stand_in();
    std::unique_ptr<StandIn> pkzip = make_pkzip_stand_in();
    std::unique_ptr<StandIn> pkunzip = make_pkunzip_stand_in();
};

TEST_F(Rewrites, ArcMembersThatDoNotComeBackWholeAreStoredOrTheCommandFails) {
    // The sizes at which the host's arc loses a squeezed member's last byte.
    const std::map<std::string, std::string> files = {
        {"R500.TXT", random_text(500, 1)}, {"R1354.TXT", random_text(1354, 2)}, {"R20000.TXT", random_text(20000, 3)}};
    struct Case {
        const char* what;
        std::string fake;  // empty: the real arc
        bool succeeds;
    };
    // The second case spoils compressed members only, so storing them is a way out and the command
    // succeeds. The third spoils stored ones too, which leaves no good way to write them, so the
    // command must fail.
    const std::vector<Case> cases = {
        {"the host's arc", "", true},
        {"an arc that spoils a member", spoiling_arc(false), true},
        {"an arc that spoils even stored members", spoiling_arc(true), false},
    };
    for (const Case& c : cases) {
        // A successful case removes its sources and leaves an archive and OUT behind, so each case
        // starts from an empty tree.
        dos_test::fs::remove_all(d.tree.path());
        dos_test::fs::create_directories(d.tree.path());
        for (const auto& [name, content] : files) d.tree.file(name, content);
        d.tree.file("OLD.ARC", "");
        std::unique_ptr<WrappedTool> fake = c.fake.empty() ? nullptr : std::make_unique<WrappedTool>("arc", c.fake);
        const int result = call(*pkarc, {"-m", "X:\\A.ARC", "X:\\R*.TXT"});
        // Takes the fake off PATH, so the checks below run the host's own arc.
        fake.reset();
        if (!c.succeeds) {
            EXPECT_NE(result, exit_codes::ok) << c.what;
            EXPECT_FALSE(dos_test::fs::exists(d.tree / "a.arc")) << c.what;
            // The command was a move, so this shows that sources are not removed when their
            // members could not be written whole.
            for (const auto& [name, content] : files) EXPECT_EQ(d.tree.read(name), content) << c.what << " " << name;
            EXPECT_NE(said().find("正しく書き込めません"), std::string::npos) << c.what << "\n" << said();
            continue;
        }
        ASSERT_EQ(result, exit_codes::ok) << c.what << "\n" << said();
        // Checked on the host by arc itself, and member by member.
        EXPECT_EQ(run_host({"arc", "t", "a.arc"}, d.tree.str()), 0) << c.what;
        dos_test::fs::create_directories(d.tree / "OUT");
        // Extracted in a directory of its own, so these files cannot be mistaken for the sources.
        ASSERT_EQ(run_host({"arc", "x", "../a.arc"}, (d.tree / "OUT").string()), 0) << c.what;
        for (const auto& [name, content] : files) {
            EXPECT_EQ(d.tree.read("OUT/" + name), content) << c.what << " " << name;
            EXPECT_FALSE(dos_test::fs::exists(d.tree / name)) << c.what << ": moved in, so removed";
        }
    }
}

TEST_F(Rewrites, ZipMembersAreCheckedAgainstTheirFiles) {
    const std::string content = random_text(5000, 4);
    struct Case {
        const char* what;
        std::string fake;
    };
    // The fake leaves runs with -0 alone, so the second case can succeed by storing DATA.TXT. Both
    // cases must end with a whole member and the source removed.
    for (const Case& c : std::vector<Case>{{"the host's zip", ""}, {"a zip that spoils what it compresses", spoiling_zip}}) {
        // Each case has to create the archive; one left from the case before would already hold a
        // good DATA.TXT.
        dos_test::fs::remove(d.tree / "a.zip");
        d.tree.file("DATA.TXT", content);
        std::unique_ptr<WrappedTool> fake = c.fake.empty() ? nullptr : std::make_unique<WrappedTool>("zip", c.fake);
        ASSERT_EQ(call(*pkzip, {"-m", "X:\\A.ZIP", "X:\\DATA.TXT"}), exit_codes::ok) << c.what << "\n" << said();
        fake.reset();
        EXPECT_FALSE(dos_test::fs::exists(d.tree / "DATA.TXT")) << c.what;
        dos_test::fs::create_directories(d.tree / "OUT");
        // -o overwrites without asking, which the second case needs because OUT/DATA.TXT is still
        // there from the first.
        EXPECT_EQ(run_host({"unzip", "-qq", "-o", "../a.zip"}, (d.tree / "OUT").string()), 0) << c.what;
        EXPECT_EQ(d.tree.read("OUT/DATA.TXT"), content) << c.what;
    }
}

// Walks through a rewrite by hand: open the archive, write the new file beside it, finish it,
// replace. The archive changes between the last two steps, and replace must notice.
TEST_F(Rewrites, AnArchiveChangedAfterItWasReadIsNotReplaced) {
    d.tree.file("A.BIN", "first");
    archiver::Messages out(io, 0);
    auto source = archiver::open_archive_to_change(d.dos(), "X:\\A.BIN", out, false);
    ASSERT_TRUE(source);
    auto next = archiver::NewFile::beside(source->host_path());
    ASSERT_TRUE(next);
    const std::string text = "second";
    next->write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ASSERT_TRUE(next->finish());
    // Written behind the lock's back, by something that takes none.
    d.tree.file("A.BIN", "other!");
    EXPECT_FALSE(next->replace(*source, out, "X:\\A.BIN"));
    EXPECT_EQ(d.tree.read("A.BIN"), "other!");
    EXPECT_NE(said().find("変わった"), std::string::npos) << said();
    // Dropping the NewFile without a successful replace has to remove the file it wrote, as the
    // listing below shows.
    next.reset();
    EXPECT_EQ(files_below(d.tree.path()), std::vector<std::string>{"A.BIN"}) << "the new file is removed";
}

// Two children run one command each on one archive at the same moment.
void race(const dos_test::TempTree& tree, const dos_test::TempTree& home,
          const std::function<std::unique_ptr<StandIn>()>& make, const std::vector<std::vector<std::string>>& commands,
          std::vector<int>& results) {
    int gate[2];
    // A failure here returns from race only. results then stays empty, and the caller's comparison
    // with two exit codes fails.
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (const auto& args : commands) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Each child closes its own copy of the write end. Otherwise its read would never
            // reach end of file, even after the parent had closed the gate.
            close(gate[1]);
            MachineConfig cfg;
            cfg.dos.drives = {{'X', tree.str()}, {'D', home.str()}};
            cfg.dos.host_working_directory = tree.str();
            // The machine is built before waiting at the gate, so the start-up time does not pull
            // the two commands apart.
            Machine m(cfg);
            auto program = make();
            RecordingIo quiet;
            char c;
            // Nothing is ever written to the pipe. read returns 0 when the last write end closes,
            // and that is the starting signal; only a negative result is an error.
            if (read(gate[0], &c, 1) < 0) _exit(99);
            // _exit skips destructors and exit handlers, so a child does not delete the temporary
            // trees it shares with the parent.
            _exit(program->run(m, args, quiet));
        }
        children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);  // both start now
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // Results follow the order of the commands, not the order of finishing. -1 marks a child
        // that was ended by a signal.
        results.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
}

TEST_F(Rewrites, TwoDeletesOnOneArchiveAtOnceBothHappen) {
    // Big enough that the two rewrites overlap in time.
    const std::string big = random_bytes(8 << 20, 5);
    std::vector<lzh::Member> members(3);
    const char* names[] = {"BIG.BIN", "ONE.TXT", "TWO.TXT"};
    for (std::size_t i = 0; i < members.size(); ++i) {
        members[i].name = names[i];
        const std::string data = i == 0 ? big : std::string(names[i]);
        members[i].data.assign(data.begin(), data.end());
    }
    const auto lzh_bytes = lzh::write_archive(members, lzh::Method::lh0);
    d.tree.file("SRC/BIG.BIN", big);
    d.tree.file("SRC/ONE.TXT", "ONE.TXT");
    d.tree.file("SRC/TWO.TXT", "TWO.TXT");
    ASSERT_EQ(run_host({"zip", "-q", "-0", "-X", "../A.ZIP", "BIG.BIN", "ONE.TXT", "TWO.TXT"}, (d.tree / "SRC").string()), 0);

    struct Case {
        const char* what;
        std::function<std::unique_ptr<StandIn>()> make;
        std::vector<std::vector<std::string>> commands;
        std::string archive;
    };
    const std::vector<Case> cases = {
        {"LZH", make_lha_stand_in, {{"d", "X:\\A.LZH", "ONE.TXT"}, {"d", "X:\\A.LZH", "TWO.TXT"}}, "A.LZH"},
        {"ZIP", make_pkzip_stand_in, {{"-d", "X:\\A.ZIP", "ONE.TXT"}, {"-d", "X:\\A.ZIP", "TWO.TXT"}}, "A.ZIP"},
    };
    const std::string zip_bytes = d.tree.read("A.ZIP");
    // Which child gets the lock first varies, so the race is run several times from fresh copies
    // of both archives.
    for (int round = 0; round < 4; ++round) {
        for (const Case& c : cases) {
            d.tree.file("A.LZH", bytes_text(lzh_bytes));
            d.tree.file("A.ZIP", zip_bytes);
            std::vector<int> results;
            race(d.tree, d.home, c.make, c.commands, results);
            // Both must report ok: the later one has to wait for the archive, not give up because
            // it is in use.
            EXPECT_EQ(results, (std::vector<int>{exit_codes::ok, exit_codes::ok})) << c.what;
            // Listed on the host by the archive's own tool.
            dos_test::fs::remove_all(d.tree / "OUT");
            dos_test::fs::create_directories(d.tree / "OUT");
            if (c.archive == "A.ZIP")
                EXPECT_EQ(run_host({"unzip", "-qq", "../A.ZIP"}, (d.tree / "OUT").string()), 0) << c.what;
            else
                EXPECT_EQ(run(*lha, *d.m, {"e", "-m1", "X:\\A.LZH", "X:\\OUT\\"}, io), exit_codes::ok) << c.what;
            // If both deletes started from the old archive, the later replace would bring back the
            // member the earlier one removed, and ONE.TXT or TWO.TXT would appear here.
            EXPECT_EQ(files_below(d.tree / "OUT"), std::vector<std::string>{"BIG.BIN"}) << c.what << ", round " << round;
            // The two archives, three files in SRC and OUT/BIG.BIN make six.
            EXPECT_EQ(files_below(d.tree.path()).size(), 6u) << "no partial file left: " << c.what;
        }
    }
}

TEST_F(Rewrites, ADeleteWaitsForTheLockAndReadsWhatTheHolderLeft) {
    const auto member = [](const char* name) {
        lzh::Member m;
        m.name = name;
        m.data.assign(name, name + std::strlen(name));
        return m;
    };
    d.tree.file("A.LZH", bytes_text(lzh::write_archive(std::vector<lzh::Member>{member("ONE.TXT"), member("TWO.TXT")})));
    archiver::ArchiveSource held;
    ASSERT_EQ(archiver::ArchiveSource::open((d.tree / "A.LZH").string(), held), 0);
    ASSERT_EQ(held.file().try_lock_exclusive(), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // Were it left open, the child would go on holding the very lock it waits for after the
        // parent had let go.
        held.file().close();  // the parent's copy keeps the lock
        RecordingIo quiet;
        _exit(lha->run(*d.m, std::vector<std::string>{"d", "X:\\A.LZH", "ONE.TXT"}, quiet));
    }
    // Gives the child time to reach the lock.
    usleep(300 * 1000);
    int status = 0;
    // With WNOHANG, 0 means the child is still running.
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the Delete waits while the lock is held";
    // The holder puts a new archive in place, with one member more.
    d.tree.file("NEW.LZH", bytes_text(lzh::write_archive(
                               std::vector<lzh::Member>{member("ONE.TXT"), member("TWO.TXT"), member("SIX.TXT")})));
    // The name now leads to a different file, while a descriptor opened earlier still leads to the
    // old one. The waiting delete must therefore look at the name again once it has the lock.
    dos_test::fs::rename(d.tree / "NEW.LZH", d.tree / "A.LZH");
    // Assigning an empty source closes the file and so releases the lock; the child can go on from
    // here.
    held = archiver::ArchiveSource();
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, exit_codes::ok);
    std::vector<std::string> paths;
    for (const lzh::Entry& e : lzh::scan_archive(as_bytes(d.tree.read("A.LZH"))).entries) paths.push_back(e.path);
    // SIX.TXT exists only in the new archive. A delete working from what it saw before the wait
    // would leave TWO.TXT alone.
    EXPECT_EQ(paths, (std::vector<std::string>{"TWO.TXT", "SIX.TXT"}));
}

// The first number in statm is the size of the whole address space in pages: 10000 pages of 4096
// bytes give 40960000.
std::size_t mapped_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(Rewrites, ATwoGigabyteArchiveIsRewrittenInLittleMemory) {
    // A stored member of 2 GiB zero bytes (a hole on disk; its CRC is 0),
    // then a small one to delete.
    constexpr std::uint64_t big = std::uint64_t{2} << 30;
    const auto head = testing_support::level0_header("BIG.BIN", big, 0);
    lzh::Member small;
    small.name = "SMALL.TXT";
    small.data = {'s', 'm', 'a', 'l', 'l'};
    const auto tail = lzh::encode_member(small);
    {
        std::ofstream f(d.tree / "BIG.LZH", std::ios::binary);
        f.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        // Seeking past the end and writing there leaves a gap that reads as zeros, so the test
        // need not write 2 GiB.
        f.seekp(static_cast<std::streamoff>(head.size() + big));
        f.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
        // A zero byte where the next header would start ends an LZH archive.
        f.put('\0');
    }
    const std::uintmax_t before = dos_test::fs::file_size(d.tree / "BIG.LZH");
    // The limit is set in a child, because it would otherwise stay on the test process for the
    // tests after this one.
    const pid_t pid = fork();
    if (pid == 0) {
        // Far less address space than the archive's size.
        const rlimit limit{mapped_bytes() + (256u << 20), mapped_bytes() + (256u << 20)};
        setrlimit(RLIMIT_AS, &limit);
        RecordingIo quiet;
        _exit(lha->run(*d.m, std::vector<std::string>{"d", "X:\\BIG.LZH", "SMALL.TXT"}, quiet));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), exit_codes::ok);
    // Exactly the small member's header and data are gone; the big member and the closing zero
    // byte stay.
    EXPECT_EQ(dos_test::fs::file_size(d.tree / "BIG.LZH"), before - tail.size());
    archiver::ArchiveSource result;
    ASSERT_EQ(archiver::ArchiveSource::open((d.tree / "BIG.LZH").string(), result), 0);
    // Scans through a read callback, so the parent does not load the archive into memory either.
    const lzh::Listing listing = lzh::scan_archive(
        [&](std::uint64_t offset, std::span<std::uint8_t> into) { return result.read(offset, into); }, result.size());
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].path, "BIG.BIN");
    EXPECT_EQ(listing.entries[0].data_size, big);
}

TEST_F(Rewrites, AFullTemporaryAreaIsNamedAsTheCause) {
    // One member too big to copy into the temporary area, one whose copy
    // fits there compressed but not unpacked.
    d.tree.file("SRC/BIG.BIN", random_bytes(200 * 1024, 6));
    d.tree.file("SRC/ZEROS.BIN", std::string(200 * 1024, '\0'));
    ASSERT_EQ(run_host({"zip", "-q", "-0", "-X", "../A.ZIP", "BIG.BIN"}, (d.tree / "SRC").string()), 0);
    // Added to the same archive by a second call, because BIG.BIN is to be stored and ZEROS.BIN
    // compressed to a small fraction of its 200 KiB.
    ASSERT_EQ(run_host({"zip", "-q", "-9", "-X", "../A.ZIP", "ZEROS.BIN"}, (d.tree / "SRC").string()), 0);
    const std::string zip = d.tree.read("A.ZIP");
    dos_test::TempTree small;
    struct Case {
        const char* what;
        StandIn* program;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"PKUNZIP", pkunzip.get(), {"X:\\A.ZIP", "X:\\OUT\\", "BIG.BIN"}},
        {"PKUNZIP of what unpacks too big", pkunzip.get(), {"X:\\A.ZIP", "X:\\OUT\\", "ZEROS.BIN"}},
        {"PKZIP -d", pkzip.get(), {"-d", "X:\\A.ZIP", "BIG.BIN"}},
    };
    for (const Case& c : cases) {
        const int result = with_small_disk(small.str(), [&] {
            // Points the temporary area at the small disk, while the archive and the target stay
            // on the ordinary one.
            setenv("TMPDIR", small.str().c_str(), 1);
            RecordingIo out;
            const int code = c.program->run(*d.m, c.args, out);
            const std::string text = cp932_to_utf8_lossy(out.out);
            // The checks come back as bits of one number. 6, for example, is 2 and 4: the full
            // disk was not named and the archive was called broken instead.
            int bad = 0;
            if (code == exit_codes::ok) bad |= 1;
            if (text.find("ディスクが一杯です") == std::string::npos) bad |= 2;
            if (text.find("壊れています") != std::string::npos) bad |= 4;
            if (read_host(d.tree / "A.ZIP") != zip) bad |= 8;
            return bad;
        });
        // 77 cannot be mistaken for failed checks, since all four bits together give only 15.
        if (result == 77) GTEST_SKIP() << "no mounts possible here";
        EXPECT_EQ(result, 0) << c.what << ": bit mask of the checks that failed";
    }
}

}  // namespace
