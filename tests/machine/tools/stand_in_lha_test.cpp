#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>

#include "machine/dos/command_interpreter.hpp"
#include "machine/dos/dos.hpp"
#include "machine/tools/lhasa_reader.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "machine/tools/stand_in_archivers.hpp"
#include "machine/tools/stand_in_test_support.hpp"

using namespace machine;
using namespace stand_in_test;

namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// The fixed time keeps the encoded bytes free of the clock. The name goes in as given, so Japanese
// names must already have been through sjis() and directories are parted by backslashes.
lzh::Member member(std::string name, std::string_view data) {
    lzh::Member m;
    m.name = std::move(name);
    m.data = bytes_of(data);
    m.time = 1700000000;
    return m;
}

// A level-0 header with whatever path it is given, as an old tool could
// have written it, stored without compression.
std::vector<std::uint8_t> level0_member(std::string_view path, std::string_view data) {
    // 22 bytes is the fixed part up to and including the path length at offset 21; path and CRC
    // are appended behind it. The offsets written below count from the start of this vector.
    std::vector<std::uint8_t> h(22, 0);
    const std::string method = "-lh0-";
    std::copy(method.begin(), method.end(), h.begin() + 2);
    // Stores a 32-bit value low byte first, so 9 becomes 09 00 00 00. Packed and original size get
    // the same value because -lh0- data is stored as it is.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(7, static_cast<std::uint32_t>(data.size()));
    put32(11, static_cast<std::uint32_t>(data.size()));
    h[15] = 0;
    h[16] = 0x60;  // 12:00
    h[17] = 0x21;
    h[18] = 0x5A;  // 2025-01-01
    h[19] = 0x20;
    h[20] = 0;
    // The path length and the header size at offset 0 are single bytes. The header size comes to
    // 22 plus the path length, so a path may have at most 233 bytes before it wraps.
    h[21] = static_cast<std::uint8_t>(path.size());
    h.insert(h.end(), path.begin(), path.end());
    const std::uint16_t crc = lzh::crc16(bytes_of(data));
    h.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    h.push_back(static_cast<std::uint8_t>(crc >> 8));
    // Size and checksum leave out their own two bytes, so they can be filled in only after path
    // and CRC are appended and before the data is. For OK.TXT the vector holds 22 + 6 + 2 = 30
    // bytes here and the size byte is 28.
    h[0] = static_cast<std::uint8_t>(h.size() - 2);
    unsigned sum = 0;
    for (std::size_t i = 2; i < h.size(); ++i) sum += h[i];
    // The cast keeps the sum modulo 256, which is what the one-byte header checksum holds.
    h[1] = static_cast<std::uint8_t>(sum);
    h.insert(h.end(), data.begin(), data.end());
    return h;
}

class LhaStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests refer to these by index, so the order matters: 1 is the long member that gets
        // damaged, 2 has a Shift-JIS name, and 3 has a name whose first 12 bytes, LONGFILENAME,
        // serve as a cut name.
        members = {
            member("README.TXT", "read me\r\n"),
            member("DOC\\GUIDE.TXT", std::string(2000, 'g') + "uide"),
            member(sjis("DOC\\日本語.TXT"), "nihongo\r\n"),
            member("LONGFILENAME.TEXT", "a long name\r\n"),
        };
        put_archive("A.LZH", lzh::write_archive(members));
    }

    void put_archive(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        d.tree.file(name, std::string(bytes.begin(), bytes.end()));
    }
    // Reads the file afresh on each call, so a call after lha() sees the rewritten archive while
    // an earlier result stays a copy of the old one.
    std::vector<std::uint8_t> archive(const std::string& name = "A.LZH") { return bytes_of(d.tree.read(name)); }

    int lha(std::vector<std::string> args) { return run(*program, *d.m, std::move(args), io); }

    dos_test::DosMachine d;
    std::unique_ptr<StandIn> program = make_lha_stand_in();
    RecordingIo io;
    std::vector<lzh::Member> members;
};

std::string content(const lzh::Member& m) { return std::string(m.data.begin(), m.data.end()); }

TEST_F(LhaStandIn, ExtractsTheNamedMembersWithOrWithoutDirectories) {
    ASSERT_TRUE(d.dos().mkdir("X:\\LIST") == DosError::ok);
    d.tree.file("LIST/)ZARVO(.$$$", sjis("DOC\\日本語.TXT") + "\r\nREADME.TXT\r\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // Paths are compared by exact spelling: a target typed as OUT is expected as out when the
        // run creates it, while directories and names taken from members keep their case.
        std::map<std::string, std::size_t> expected;  // host path below the tree -> member
    };
    const std::vector<Case> cases = {
        {"all with directories",
         {"e", "-m0x1", "X:\\A.LZH", "X:\\OUT\\", "*.*"},
         {{"out/README.TXT", 0}, {"out/DOC/GUIDE.TXT", 1}, {"out/DOC/日本語.TXT", 2}, {"out/LONGFILENAME.TEXT", 3}}},
        {"all without directories",
         {"e", "-x0m1", "X:\\A.LZH", "X:\\OUT\\", "*.*"},
         {{"out/README.TXT", 0}, {"out/GUIDE.TXT", 1}, {"out/日本語.TXT", 2}, {"out/LONGFILENAME.TEXT", 3}}},
        {"catalogue names on the line, one cut to 12 bytes",
         {"e", "-x1n2m1p", "X:\\A.LZH", "X:\\OUT\\", "DOC\\GUIDE.TXT", "LONGFILENAME"},
         {{"out/DOC/GUIDE.TXT", 1}, {"out/LONGFILENAME.TEXT", 3}}},
        {"a member list",
         {"e", "-m0x1p", "X:\\A.LZH", "X:\\OUT\\", "@X:\\LIST\\)ZARVO(.$$$"},
         {{"out/DOC/日本語.TXT", 2}, {"out/README.TXT", 0}}},
        {"no target: the current directory; a bare name finds its member anywhere",
         {"e", "-x0n2m1", "X:\\A.LZH", "guide.txt"},
         {{"GUIDE.TXT", 1}}},
        {"a drive as the target", {"e", "-x0n2m1", "X:\\A.LZH", "X:", "README.TXT"}, {{"README.TXT", 0}}},
    };
    for (const Case& c : cases) {
        // The last two cases write to the root of X:, not to OUT. Without these removals a file
        // from one case would turn up in the full listing of the next; removing a path that does
        // not exist is no error.
        dos_test::fs::remove_all(d.tree / "out");
        dos_test::fs::remove(d.tree / "GUIDE.TXT");
        dos_test::fs::remove(d.tree / "README.TXT");
        io.out.clear();
        EXPECT_EQ(lha(c.args), exit_codes::ok) << c.what << "\n" << cp932_to_utf8_lossy(io.out);
        // The archive and the list file lie in the same tree and belong to the expected listing.
        // Starting from them lets the comparison catch files that were extracted but not asked
        // for.
        std::vector<std::string> want{"A.LZH", "LIST/)ZARVO(.$$$"};
        for (const auto& [path, index] : c.expected) {
            want.push_back(path);
            EXPECT_EQ(d.tree.read(path), content(members[index])) << c.what << ": " << path;
        }
        // The wanted paths are joined from two sources and must be put in order before they are
        // compared: GUIDE.TXT, for example, belongs between A.LZH and LIST/.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(files_below(d.tree.path()), want) << c.what;
    }
}

// Extracting to a drive whose directory is gone asks the critical-error
// handler, as any DOS call would: retry once it is back writes the file,
// giving up fails the member.
TEST(LhaStandInDrives, ATargetDriveThatIsNotReadyAsksTheCriticalErrorHandler) {
    dos_test::TempTree elsewhere;
    // Just a path at this point. Nothing creates the directory until the handler does, which is
    // what makes drive E: not ready.
    const auto gone = elsewhere / "gone";
    machine::DosConfig config;
    config.drives = {{'E', gone.string()}};
    dos_test::DosMachine d(config);
    d.tree.file("A.LZH", [] {
        const std::vector<lzh::Member> members{member("README.TXT", "read me\r\n")};
        const auto bytes = lzh::write_archive(members);
        return std::string(bytes.begin(), bytes.end());
    }());
    struct Asked {
        int drive;
        std::uint16_t code;
    };
    std::vector<Asked> asked;
    std::uint8_t answer = 1;  // retry
    // Stands in for the INT 24h handler: AL brings the drive number counted from A: as 0, DI the
    // error code, and AL takes the answer back. The captures are by reference, so changing answer
    // later changes the reply of the handler already installed.
    const machine::FarPtr handler = d.m->vectors().add_code(machine::seg::program, [&](machine::Regs& r) {
        asked.push_back({r.al(), r.di});
        // The directory has to exist before the handler returns, since retry repeats the failed
        // call at once. With the fail answer it stays missing, and the last check relies on that.
        if (answer == 1) dos_test::fs::create_directories(gone);
        r.set_al(answer);
    });
    d.m->vectors().set(0x24, handler);
    std::unique_ptr<StandIn> program = make_lha_stand_in();
    RecordingIo io;

    EXPECT_EQ(run(*program, *d.m, {"e", "-m1", "X:\\A.LZH", "E:\\", "README.TXT"}, io), exit_codes::ok)
        << cp932_to_utf8_lossy(io.out);
    ASSERT_EQ(asked.size(), 1u);
    // Drive E: is expected as 4.
    EXPECT_EQ(asked[0].drive, 'E' - 'A');
    EXPECT_EQ(asked[0].code, static_cast<std::uint16_t>(machine::CriticalError::drive_not_ready));
    EXPECT_TRUE(dos_test::fs::exists(gone / "README.TXT"));

    // Takes away the directory together with the file from the first run, so the second run meets
    // the same missing drive.
    dos_test::fs::remove_all(gone);
    answer = 3;  // fail
    asked.clear();
    io.out.clear();
    EXPECT_NE(run(*program, *d.m, {"e", "-m1", "X:\\A.LZH", "E:\\", "README.TXT"}, io), exit_codes::ok);
    EXPECT_EQ(asked.size(), 1u) << "asked once, not retried";
    EXPECT_FALSE(dos_test::fs::exists(gone));
}

// Keeping the old file is the user's choice and not a failure, so the exit code is ok for both
// answers. A key other than Y or N is passed over, and an empty key queue counts as a refusal.
TEST_F(LhaStandIn, AsksBeforeReplacingUnlessToldToReplace) {
    struct Case {
        const char* what;
        std::string switches;
        std::deque<int> keys;
        bool replaced;
        bool asked;
    };
    const std::vector<Case> cases = {
        {"m0, answered N", "-m0x0", {'n'}, false, true},
        {"m0, answered Y after a stray key", "-m0x0", {'q', 'Y'}, true, true},
        {"m0, input at its end", "-m0x0", {}, false, true},
        {"no m: asks too", "-x0", {'y'}, true, true},
        {"m1 replaces", "-m1x0", {}, true, false},
    };
    for (const Case& c : cases) {
        // Puts the old content back, since a case that replaced the file would otherwise leave the
        // next one unable to tell whether it was replaced.
        d.tree.file("OUT/README.TXT", "old");
        io.out.clear();
        // Assigning the queue also drops keys that an earlier case left unread.
        io.keys = c.keys;
        EXPECT_EQ(lha({"e", c.switches, "X:\\A.LZH", "X:\\OUT\\", "README.TXT"}), exit_codes::ok) << c.what;
        EXPECT_EQ(d.tree.read("OUT/README.TXT"), c.replaced ? content(members[0]) : "old") << c.what;
        EXPECT_EQ(io.out.find("[Y/N]") != std::string::npos, c.asked) << c.what;
        EXPECT_EQ(files_below(d.tree / "OUT"), std::vector<std::string>{"README.TXT"}) << c.what << ": nothing left over";
    }
}

TEST_F(LhaStandIn, MessagesByLevel) {
    // NOPE.TXT matches no member, so these runs end in some_failed although the wildcard extracts
    // everything. The message about it goes with the summary: shown at n0 and n1, silent at n2,
    // where the exit code alone reports the failure.
    for (const auto& [level, names, summary] :
         std::vector<std::tuple<std::string, bool, bool>>{{"-n0", true, true}, {"-n1", false, true}, {"-n2", false, false}}) {
        io.out.clear();
        // The level is joined with more switches into one word, such as -n0m1x1. The m1 is needed
        // because the second and third rounds find the files of the first and would otherwise ask
        // about them.
        ASSERT_EQ(lha({"e", level + "m1x1", "X:\\A.LZH", "X:\\OUT\\", "*.*", "NOPE.TXT"}), exit_codes::some_failed);
        EXPECT_EQ(io.out.find("GUIDE.TXT") != std::string::npos, names) << level;
        EXPECT_EQ(io.out.find(sjis("解凍しました")) != std::string::npos, summary) << level;
        EXPECT_EQ(io.out.find("NOPE.TXT") != std::string::npos, summary) << level << ": the missing name";
    }
    // In order: a value m does not take, an unknown switch, an unknown command, no archive name,
    // an empty line, and x1, which d does not accept.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"e", "-m3", "X:\\A.LZH"}, {"e", "-q", "X:\\A.LZH"}, {"z", "X:\\A.LZH"}, {"e", "-m1"}, {}, {"d", "-x1", "X:\\A.LZH", "A"}}) {
        io.out.clear();
        EXPECT_EQ(lha(bad), exit_codes::bad_command);
        EXPECT_FALSE(io.out.empty()) << "a wrong command line is always answered";
    }
}

// The paths go in through level0_member so that they reach the extractor exactly as written. Names
// that climb with .. are refused, while a leading backslash or drive letter is dropped and the
// rest lands below the target.
TEST_F(LhaStandIn, NothingIsWrittenOutsideTheTarget) {
    std::vector<std::uint8_t> bytes;
    for (const auto& [path, data] : std::vector<std::pair<std::string, std::string>>{
             {"..\\..\\EVIL1.TXT", "evil"}, {"DOC\\..\\..\\EVIL2.TXT", "evil"}, {"\\ABS.TXT", "abs"}, {"C:\\DRIVE.TXT", "drive"},
             {"OK.TXT", "ok"}}) {
        const auto m = level0_member(path, data);
        bytes.insert(bytes.end(), m.begin(), m.end());
    }
    // A zero where the next header size would stand ends the archive.
    bytes.push_back(0);
    put_archive("BAD.LZH", bytes);
    // The target lies two levels down so that an escape stays visible: ..\..\EVIL1.TXT would land
    // in the root of the tree and DOC\..\..\EVIL2.TXT in T, both covered by the listing below.
    d.tree.dir("T/OUT");
    EXPECT_EQ(lha({"e", "-m1x1", "X:\\BAD.LZH", "X:\\T\\OUT\\", "*.*"}), exit_codes::some_failed);
    EXPECT_EQ(files_below(d.tree.path()),
              (std::vector<std::string>{"A.LZH", "BAD.LZH", "T/OUT/ABS.TXT", "T/OUT/DRIVE.TXT", "T/OUT/OK.TXT"}));
    EXPECT_TRUE(files_below(d.home.path()).empty());
    EXPECT_NE(io.out.find("EVIL1.TXT"), std::string::npos) << "refused with a message";
}

TEST_F(LhaStandIn, ADamagedMemberLeavesWhatWasThere) {
    auto bytes = archive();
    const auto listing = lzh::scan_archive(bytes);
    const lzh::Entry& guide = listing.entries[1];
    // Aims at the middle of the packed data, past the header, so the scan still finds this member
    // and those after it and just its content is wrong. XOR with a nonzero value is certain to
    // change the byte.
    bytes[guide.offset + guide.header_size + guide.data_size / 2] ^= 0x55;
    put_archive("A.LZH", bytes);
    d.tree.file("OUT/GUIDE.TXT", "old");
    EXPECT_EQ(lha({"e", "-m1x0", "X:\\A.LZH", "X:\\OUT\\", "*.*"}), exit_codes::some_failed);
    EXPECT_EQ(d.tree.read("OUT/GUIDE.TXT"), "old");
    EXPECT_EQ(d.tree.read("OUT/README.TXT"), content(members[0])) << "the other members still come out";
    EXPECT_EQ(files_below(d.tree / "OUT"),
              (std::vector<std::string>{"GUIDE.TXT", "LONGFILENAME.TEXT", "README.TXT", "日本語.TXT"}));
}

TEST_F(LhaStandIn, HostProgramsComeOutRunnable) {
    // The content decides: #! or the ELF mark at the very start makes a file runnable, while
    // TEXT.TXT has #! at its end and stays plain. The ELF literal is split because E is a hex
    // digit and would be read as part of the \x7F escape.
    put_archive("P.LZH", lzh::write_archive(std::vector<lzh::Member>{
                             member("RUN", "#!/bin/sh\necho hi\n"), member("ELF", "\x7F" "ELF\x02\x01"), member("TEXT.TXT", "plain #!")}));
    ASSERT_EQ(lha({"e", "-m1", "X:\\P.LZH", "X:\\OUT\\", "*.*"}), exit_codes::ok);
    for (const auto& [name, runnable] : std::vector<std::pair<std::string, bool>>{{"RUN", true}, {"ELF", true}, {"TEXT.TXT", false}}) {
        struct stat st {};
        ASSERT_EQ(stat((d.tree / "out" / name).c_str(), &st), 0) << name;
        EXPECT_EQ((st.st_mode & S_IXUSR) != 0, runnable) << name;
        EXPECT_EQ(st.st_mode & S_IWOTH, 0u) << name << ": the umask still holds";
    }
}

// The bytes of each member (header and data) of an archive.
std::map<std::string, std::string> raw_members(const std::vector<std::uint8_t>& archive) {
    std::map<std::string, std::string> out;
    for (const lzh::Entry& e : lzh::scan_archive(archive).entries)
        out[e.path] = std::string(archive.begin() + e.offset, archive.begin() + e.end());
    return out;
}

TEST_F(LhaStandIn, DeleteCopiesEveryOtherMemberUntouched) {
    const auto before = raw_members(archive());
    // LONGFILENAME is the 12-byte cut of the last member's name, so the list takes out two of the
    // four members.
    d.tree.file("LIST.$$$", "DOC\\GUIDE.TXT\r\nLONGFILENAME\r\n");
    EXPECT_EQ(lha({"d", "-n0p", "X:\\A.LZH", "@X:\\LIST.$$$"}), exit_codes::ok) << cp932_to_utf8_lossy(io.out);
    const auto after = raw_members(archive());
    EXPECT_EQ(after.size(), 2u);
    for (const std::string& kept : {std::string("README.TXT"), sjis("DOC\\日本語.TXT")}) {
        ASSERT_TRUE(after.count(kept)) << kept;
        EXPECT_EQ(after.at(kept), before.at(kept));
    }
    EXPECT_EQ(files_below(d.tree.path()), (std::vector<std::string>{"A.LZH", "LIST.$$$"})) << "no file left beside it";

    // Every member: an archive with no member is left.
    EXPECT_EQ(lha({"d", "-n0", "X:\\A.LZH", "*.*"}), exit_codes::ok);
    EXPECT_TRUE(lzh::scan_archive(archive()).entries.empty());
}

// A delete is all or nothing: when one name fails, the good names beside it are not deleted
// either. Several cases use the same archive, which works because each must leave it byte for byte
// as it was.
TEST_F(LhaStandIn, DeleteRefusesAndLeavesTheArchiveAsItWas) {
    std::vector<lzh::Member> twins = members;
    twins.push_back(member("LONGFILENAME.TXT2", "twin"));
    // The new .TXT2 member sits at index 4, so erasing index 3 removes the original
    // LONGFILENAME.TEXT. After the next push the last two members are .TXT2 and .TEXT, and the cut
    // name LONGFILENAME fits both.
    twins.erase(twins.begin() + 3);
    twins.push_back(member("LONGFILENAME.TEXT", "first"));
    put_archive("TWINS.LZH", lzh::write_archive(twins));
    put_archive("RO.LZH", archive());
    chmod((d.tree / "RO.LZH").c_str(), 0444);
    // Bytes in front of the first header that, once A is gone, read as a
    // header with B's (see LzhDeleteByCopy.ARewriteThatWouldNotReadBackIsRefused).
    std::vector<std::uint8_t> front = {'x', 'x', '-', 'l', 'h', '0', '-'};
    // Thirteen bytes end inside the original-size field, which level0_member places at offsets 11
    // to 14. The rest of this seeming header is therefore read from whichever member follows it.
    front.resize(13, 'x');
    for (const auto& m : {member("A.TXT", "aaa\r\n"), member("B.TXT", "b")}) {
        const auto bytes = lzh::encode_member(m, lzh::Method::lh0);
        front.insert(front.end(), bytes.begin(), bytes.end());
    }
    front.push_back(0);
    put_archive("FRONT.LZH", front);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"a cut name that fits two members", {"d", "-n0p", "X:\\TWINS.LZH", "LONGFILENAME"}, "TWINS.LZH"},
        {"a cut name that fits two, beside a good one", {"d", "-n0p", "X:\\TWINS.LZH", "README.TXT", "LONGFILENAME"}, "TWINS.LZH"},
        {"a name that is not there", {"d", "-n0p", "X:\\A.LZH", "NOPE.TXT"}, "A.LZH"},
        {"a read-only archive", {"d", "-n0p", "X:\\RO.LZH", "README.TXT"}, "RO.LZH"},
        {"a list that cannot be read", {"d", "-n0p", "X:\\A.LZH", "@X:\\NOLIST"}, "A.LZH"},
        {"no name at all", {"d", "-n0p", "X:\\A.LZH"}, "A.LZH"},
        {"a rewrite that would not read back", {"d", "-n0p", "X:\\FRONT.LZH", "A.TXT"}, "FRONT.LZH"},
    };
    for (const Case& c : cases) {
        const std::string before = d.tree.read(c.file);
        io.out.clear();
        EXPECT_NE(lha(c.args), exit_codes::ok) << c.what;
        EXPECT_EQ(d.tree.read(c.file), before) << c.what;
        EXPECT_FALSE(io.out.empty()) << c.what;
    }
    EXPECT_EQ(files_below(d.tree.path()), (std::vector<std::string>{"A.LZH", "FRONT.LZH", "RO.LZH", "TWINS.LZH"}));
}

// A rewritten or extracted file needs room beside the one it replaces. With about 40 KiB of
// archive on the disk, a second 40 KiB does not fit, so both commands must fail with the old files
// intact.
TEST_F(LhaStandIn, AFullDiskDuringDeleteOrExtractLosesNothing) {
    // Random bytes do not compress, so each member takes its full size.
    std::mt19937 random(7);
    std::string big(40 * 1024, '\0');
    for (char& c : big) c = static_cast<char>(random());
    const std::vector<std::uint8_t> bytes = lzh::write_archive(std::vector<lzh::Member>{member("BIG.BIN", big), member("SMALL.TXT", "small")});
    dos_test::TempTree small;
    // The checks come back as a bit mask in the return value, at most 31 here, so they cannot be
    // mistaken for the 77 that stands for a disk that could not be mounted.
    const int result = with_small_disk(small.str(), [&] {
        // The stream is a temporary and closes at the end of the statement, so the bytes are in
        // the file before the machine opens it.
        std::ofstream(small.path() / "A.LZH", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::ofstream(small.path() / "BIG.BIN") << "old";
        MachineConfig cfg;
        cfg.dos.drives = {{'S', small.str()}, {'D', d.home.str()}};
        // The fixture's machine has no drive for the small disk, so a second one is set up with S:
        // on it.
        Machine m(cfg);
        RecordingIo quiet;
        int bad = 0;
        // Delete: the new archive does not fit beside the old one.
        if (program->run(m, std::vector<std::string>{"d", "S:\\A.LZH", "SMALL.TXT"}, quiet) == exit_codes::ok) bad |= 1;
        if (read_host(small.path() / "A.LZH") != std::string(bytes.begin(), bytes.end())) bad |= 2;
        // Extract: the member does not fit beside the file it would replace.
        if (program->run(m, std::vector<std::string>{"e", "-m1", "S:\\A.LZH", "S:\\", "BIG.BIN"}, quiet) == exit_codes::ok) bad |= 4;
        if (read_host(small.path() / "BIG.BIN") != "old") bad |= 8;
        // Catches a partly written temporary file left by either command, even if both old files
        // survived.
        if (files_below(small.path()) != std::vector<std::string>{"A.LZH", "BIG.BIN"}) bad |= 16;
        return bad;
    });
    if (result == 77) GTEST_SKIP() << "no mounts possible here";
    EXPECT_EQ(result, 0) << "bit mask of the checks that failed";
}

TEST_F(LhaStandIn, ASelfExtractingFileThatDoesNotFitLeavesNothingHalfWritten) {
    // 20 KiB of random bytes, twice on the 64 KiB disk with a small file:
    // the room left takes part of a self-extracting copy, not all of it.
    std::mt19937 random(8);
    std::string big(20 * 1024, '\0');
    for (char& c : big) c = static_cast<char>(random());
    const std::vector<std::uint8_t> bytes = lzh::write_archive(std::vector<lzh::Member>{member("BIG.BIN", big)});
    dos_test::TempTree small;
    const int result = with_small_disk(small.str(), [&] {
        std::ofstream(small.path() / "A.LZH", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::ofstream(small.path() / "B.EXE") << "old";
        std::ofstream(small.path() / "B.LZH", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        MachineConfig cfg;
        cfg.dos.drives = {{'S', small.str()}, {'D', d.home.str()}};
        Machine m(cfg);
        RecordingIo quiet;
        int bad = 0;
        // A.EXE does not exist yet, so a failed run must leave no file of that name. The B run
        // below covers the other case, where m1 permits replacing B.EXE but the old one has to
        // stay until the new one is complete.
        if (program->run(m, std::vector<std::string>{"s", "-n2m1r2x1", "S:\\A.LZH", "*.*"}, quiet) == exit_codes::ok) bad |= 1;
        if (program->run(m, std::vector<std::string>{"s", "-n2m1r2x1", "S:\\B.LZH", "*.*"}, quiet) == exit_codes::ok) bad |= 2;
        if (read_host(small.path() / "B.EXE") != "old") bad |= 4;
        if (files_below(small.path()) != std::vector<std::string>{"A.LZH", "B.EXE", "B.LZH"}) bad |= 8;
        return bad;
    });
    if (result == 77) GTEST_SKIP() << "no mounts possible here";
    EXPECT_EQ(result, 0) << "bit mask of the checks that failed";
}

TEST_F(LhaStandIn, SelfExtractingFileIsTheArchiveBehindTheStub) {
    const std::vector<std::uint8_t> stub = self_extractor();
    // Must stop the test when it fails, as the header bytes are indexed next.
    ASSERT_GE(stub.size(), 32u);
    EXPECT_EQ(stub[0], 'M');
    EXPECT_EQ(stub[1], 'Z');
    // An MZ header gives the number of 512-byte pages at offset 4 and the bytes used in the last
    // page at offset 2, low byte first. With 3 pages and 100 bytes the image has 2 * 512 + 100 =
    // 1124 bytes.
    const std::size_t pages = stub[4] | (stub[5] << 8), last = stub[2] | (stub[3] << 8);
    EXPECT_EQ((pages - 1) * 512 + last, stub.size()) << "the image ends where the archive begins";

    EXPECT_EQ(lha({"s", "-n2m1r2x1", "X:\\A.LZH", "*.*"}), exit_codes::ok) << cp932_to_utf8_lossy(io.out);
    EXPECT_TRUE(io.out.empty()) << "n2 prints nothing";
    const auto exe = bytes_of(d.tree.read("A.EXE"));
    std::vector<std::uint8_t> expected = stub;
    const auto lzh_bytes = archive();
    expected.insert(expected.end(), lzh_bytes.begin(), lzh_bytes.end());
    EXPECT_EQ(exe, expected);
    // Also shows that nothing inside the stub is taken for a member header.
    EXPECT_EQ(lzh::scan_archive(exe).first_header, stub.size());

    // It is an archive like any other: extract from it, delete from it.
    EXPECT_EQ(lha({"e", "-m1x1", "X:\\A.EXE", "X:\\OUT\\", "DOC\\GUIDE.TXT"}), exit_codes::ok);
    EXPECT_EQ(d.tree.read("out/DOC/GUIDE.TXT"), content(members[1]));
    EXPECT_EQ(lha({"d", "X:\\A.EXE", "README.TXT"}), exit_codes::ok);
    const auto shorter = bytes_of(d.tree.read("A.EXE"));
    // Compares just the first stub.size() bytes, since the archive behind them has become shorter.
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), shorter.begin())) << "the program part is kept";
    EXPECT_EQ(lzh::scan_archive(shorter).entries.size(), 3u);

    // Without m1 an existing file is replaced only when the user says so.
    d.tree.file("B.LZH", d.tree.read("A.LZH"));
    d.tree.file("B.EXE", "old");
    // The question is put even at n2, and declining it still ends with ok.
    io.keys = {'n'};
    EXPECT_EQ(lha({"s", "-n2r2x1", "X:\\B.LZH", "*.*"}), exit_codes::ok);
    EXPECT_EQ(d.tree.read("B.EXE"), "old");
}

TEST_F(LhaStandIn, MoveInReplacesMembersAndRemovesTheFiles) {
    const auto before = raw_members(archive());
    d.tree.file("WORK/DOC/GUIDE.TXT", "new guide");
    d.tree.file("WORK/DOC/日本語.TXT", "new nihongo");
    d.tree.file("WORK/NEW.TXT", "brand new");
    // Member names come from the arguments as typed, relative to the current directory. Running
    // from WORK makes DOC\GUIDE.TXT match the stored path of the member it replaces.
    ASSERT_EQ(d.dos().chdir("X:\\WORK"), DosError::ok);
    EXPECT_EQ(lha({"m", "-n2x1r2", "X:\\A.LZH", "DOC\\GUIDE.TXT", sjis("DOC\\日本語.TXT"), "NEW.TXT"}), exit_codes::ok)
        << cp932_to_utf8_lossy(io.out);
    const auto bytes = archive();
    const auto after = raw_members(bytes);
    std::vector<std::string> names;
    // These come from a map and so are in byte order, not in the order of the archive.
    for (const auto& [name, raw] : after) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"DOC\\GUIDE.TXT", sjis("DOC\\日本語.TXT"), "LONGFILENAME.TEXT", "NEW.TXT", "README.TXT"}))
        << "a file replaces its member rather than joining it";
    EXPECT_EQ(after.at("README.TXT"), before.at("README.TXT"));
    EXPECT_EQ(after.at("LONGFILENAME.TEXT"), before.at("LONGFILENAME.TEXT"));
#ifdef ZARVO_HAVE_LHASA
    std::map<std::string, std::string> data;
    const auto listing = lzh::scan_archive(bytes);
    const auto read = testsupport::read_with_lhasa(bytes);
    // The two lists are paired by index below, names from the scan and contents from lhasa, so
    // their lengths have to agree first.
    ASSERT_EQ(read.size(), listing.entries.size());
    for (std::size_t i = 0; i < read.size(); ++i) data[listing.entries[i].path] = bytes_text(read[i].data);
    EXPECT_EQ(data["DOC\\GUIDE.TXT"], "new guide");
    EXPECT_EQ(data[sjis("DOC\\日本語.TXT")], "new nihongo");
    EXPECT_EQ(data["NEW.TXT"], "brand new");
#endif
    EXPECT_TRUE(files_below(d.tree / "WORK").empty()) << "the files were moved";
}

TEST_F(LhaStandIn, MoveInWalksDirectoriesAndKeepsFilesWhenItFails) {
    d.tree.file("WORK/SUB/A.TXT", "a");
    d.tree.file("WORK/SUB/DEEP/B.TXT", "b");
    ASSERT_EQ(d.dos().chdir("X:\\WORK"), DosError::ok);
    put_archive("RO.LZH", archive());
    chmod((d.tree / "RO.LZH").c_str(), 0444);
    const std::string before = d.tree.read("RO.LZH");
    // The sources may go only after the archive has been written. With a read-only archive that
    // fails, and both files must still be there.
    EXPECT_NE(lha({"m", "-n2x1r2", "X:\\RO.LZH", "SUB"}), exit_codes::ok);
    EXPECT_EQ(d.tree.read("RO.LZH"), before);
    EXPECT_EQ(files_below(d.tree / "WORK"), (std::vector<std::string>{"SUB/A.TXT", "SUB/DEEP/B.TXT"}));

    struct Case {
        const char* what;
        std::string switches;
        std::vector<std::string> stored;
    };
    for (const Case& c : std::vector<Case>{{"r2x1", "-n2x1r2", {"SUB\\A.TXT", "SUB\\DEEP\\B.TXT"}},
                                           {"r2x0", "-n2x0r2", {"A.TXT", "B.TXT"}}}) {
        // A successful move removes its sources, so each case has to write them again.
        d.tree.file("WORK/SUB/A.TXT", "a");
        d.tree.file("WORK/SUB/DEEP/B.TXT", "b");
        // Starts the case without an archive, which the command then creates; otherwise the x0 run
        // would add to the members stored by the x1 run.
        dos_test::fs::remove(d.tree / "new.lzh");
        EXPECT_EQ(lha({"m", c.switches, "X:\\NEW.LZH", "SUB"}), exit_codes::ok) << c.what;
        std::vector<std::string> stored;
        for (const lzh::Entry& e : lzh::scan_archive(archive("new.lzh")).entries) stored.push_back(e.path);
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, c.stored) << c.what;
    }
}

TEST(StandInRegistry, OptionalProgramsOnlyWhenConfigured) {
    for (const bool on : {false, true}) {
        MachineConfig cfg;
        // Three flags are set together and four optional names follow them, so this shows the
        // names appear and vanish with the settings but not which flag governs which name.
        cfg.stand_ins.pkpak = cfg.stand_ins.lfd = cfg.stand_ins.lhe = on;
        Machine m(cfg);
        for (const char* always : {"LHA", "PKZIP", "PKUNZIP", "PKARC", "PKXARC"})
            EXPECT_NE(m.interpreter().stand_ins().find(always), nullptr) << always;
        for (const char* optional : {"PKPAK", "PKUNPAK", "LFD", "LHE"})
            EXPECT_EQ(m.interpreter().stand_ins().find(optional) != nullptr, on) << optional;
    }
}

TEST(StandInRegistry, LhaRunsFromACommandLine) {
    dos_test::DosMachine d;
    const auto bytes = lzh::write_archive(std::vector<lzh::Member>{member("DOC\\A.TXT", "a")});
    d.tree.file("A.LZH", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(d.m->interpreter().run("/c LHA e -x1n2m1p X:\\A.LZH X:\\T\\ DOC\\A.TXT >nul"), 0);
    EXPECT_EQ(d.tree.read("t/DOC/A.TXT"), "a");
}

}  // namespace
