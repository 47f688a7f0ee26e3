// The readers as the program calls them: archives on a DOS drive, some made
// by the real archivers, read through the machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/arc_reader.hpp"
#include "catalogue/fixtures.hpp"
#include "catalogue/lzh_reader.hpp"
#include "catalogue/zip_reader.hpp"
#include "machine/display/sjis.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "support/host_dir.hpp"
#include "state/program_state.hpp"

namespace {

using namespace catalogue;
using fixtures::Bytes;
using fixtures::operator+;

// Presses Enter whenever the program waits: the error box of a format error
// waits for a key.
struct KeyPresser : machine::FrontEnd {
    // Tests set this to zero and later compare it with the number of error boxes they expect.
    int presses = 0;
    // Each wait queues exactly one Enter, so a reader that stops at an error box goes on by itself
    // and the count equals the number of waits.
    void wait_for_input(machine::Machine& m, bool) override
    {
        ++presses;
        m.keyboard().push({'\r', 0x1C, 0});
    }
};

class ReaderContract : public ::testing::Test {
protected:
    // Builds a fresh machine, replacing the one from an earlier call, because the environment is
    // handed over only at construction. A test that tries several time zones therefore calls this
    // once for each.
    void start(std::vector<std::pair<std::string, std::string>> environment = {{"TZ", ""}})
    {
        machine::MachineConfig cfg;
        cfg.dos.drives = {{'E', dir_.str()}};
        cfg.dos.environment = std::move(environment);
        // The scope refers to the old machine, so it has to go first. Clearing both before
        // make_unique also keeps two machines from existing at once.
        scope_.reset();
        machine_.reset();
        machine_ = std::make_unique<machine::Machine>(cfg);
        scope_ = std::make_unique<machine::MachineScope>(*machine_);
        machine_->set_front_end(&keys_);
    }
    void put(const std::string& name, const Bytes& bytes)
    {
        dir_.write(name, std::string(bytes.begin(), bytes.end()));
    }
    void run(const std::string& command)
    {
        // The braces make the redirection cover the whole command, pipelines included, and &&
        // keeps it from running outside the scratch directory.
        const std::string line = "cd '" + dir_.str() + "' && { " + command + "; } >/dev/null 2>&1";
        ASSERT_EQ(std::system(line.c_str()), 0) << command;
    }
    // Copies the names into strings of their own, so the result does not change with the next
    // read. The count must not exceed the entries filled.
    std::vector<std::string> names(int count)
    {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.emplace_back(name_of(state::program.catalogue.entries[static_cast<std::size_t>(i)]));
        return out;
    }

    // Members are destroyed in reverse order: the scope before its machine, the machine before the
    // key presser it points to, and the directory last.
    testing_support::HostDir dir_;
    KeyPresser keys_;
    std::unique_ptr<machine::Machine> machine_;
    std::unique_ptr<machine::MachineScope> scope_;
};

TEST_F(ReaderContract, FileThatDoesNotOpen)
{
    start();
    using Read = std::int16_t (*)(const char*);
    const Read readers[] = {read_lzh_catalogue, read_zip_catalogue, read_arc_catalogue};
    for (Read read : readers) {
        // Seeded with values no reader should leave by chance: size and cursor must be cleared
        // even when the open fails, while the last row must stay at 5.
        state::program.catalogue.archive_size = 99;
        state::program.catalogue.cursor_index = 7;
        state::program.catalogue.last_list_row = 5;
        EXPECT_EQ(read("E:\\MISSING.LZH"), -1);
        EXPECT_EQ(state::program.catalogue.archive_size, 0u);
        EXPECT_EQ(state::program.catalogue.cursor_index, 0);
        EXPECT_EQ(state::program.catalogue.last_list_row, 5);
    }
}

// An empty file and a bad one both return 0, unlike the -1 of a file that does not open; the error
// box tells them apart.
TEST_F(ReaderContract, EmptyFilesAndFormatErrors)
{
    put("EMPTY", {});
    // After a valid member comes a header whose five method bytes are "xxxxx". The expected count
    // is still 0, so the good member before it is not reported.
    put("BAD.LZH", fixtures::lzh_archive({fixtures::LzhMember{}}, false) + Bytes{30, 0, 'x', 'x', 'x', 'x', 'x'} + Bytes(30, 0));
    // Fifty bytes in front of the first header are a format error, whereas the listing tests
    // accept archives behind 128 bytes.
    put("BAD.ZIP", fixtures::zip_archive({fixtures::ZipMember{}}, Bytes(50, 'x')));
    // An ARC header begins with 1Ah, so the 00h after the member breaks the chain.
    put("BAD.ARC", fixtures::arc_archive({fixtures::ArcMember{}}, false) + Bytes{0x00, 0x02});
    start();
    using Read = std::int16_t (*)(const char*);
    struct Case {
        Read read;
        const char* path;
        std::int16_t count;
        // 5 is the seed set before each call and means the reader left the row alone; 23 means it
        // wrote the row, as ZIP and ARC do even for an empty file.
        std::int16_t last_row;
        int messages;  // error boxes waited through
    };
    const Case cases[] = {
        {read_lzh_catalogue, "E:\\EMPTY", 0, 5, 0},
        {read_zip_catalogue, "E:\\EMPTY", 0, 23, 0},
        {read_arc_catalogue, "E:\\EMPTY", 0, 23, 0},
        {read_lzh_catalogue, "E:\\BAD.LZH", 0, 5, 1},
        {read_zip_catalogue, "E:\\BAD.ZIP", 0, 5, 1},
        {read_arc_catalogue, "E:\\BAD.ARC", 0, 5, 1},
    };
    for (const Case& c : cases) {
        state::program.catalogue.last_list_row = 5;
        state::program.catalogue.cursor_index = 3;
        keys_.presses = 0;
        EXPECT_EQ(c.read(c.path), c.count) << c.path;
        EXPECT_EQ(keys_.presses, c.messages) << c.path;
        EXPECT_EQ(state::program.catalogue.cursor_index, 0) << c.path;
        EXPECT_EQ(state::program.catalogue.last_list_row, c.last_row) << c.path;
    }
    // The size is known once the file opened, also when its headers are bad.
    read_zip_catalogue("E:\\BAD.ZIP");
    EXPECT_EQ(state::program.catalogue.archive_size, 50u + fixtures::zip_archive({fixtures::ZipMember{}}).size());
}

TEST_F(ReaderContract, UnicodeNamesFromAnArchiverOnThisHostAreShownInShiftJis)
{
    // The archiver here writes UTF-8 names without the UTF-8 flag and marks
    // the members as made on Unix.
    dir_.write("docs/日本語.txt", "nihongo\n");
    dir_.write("plain.txt", "ascii\n");
    run("zip -q -X J.ZIP docs/日本語.txt plain.txt");
    start();
    ASSERT_EQ(read_zip_catalogue("E:\\J.ZIP"), 2);
    // The directory is dropped and the ASCII letters are upper-cased, while the Japanese part is
    // compared as CP932 bytes.
    EXPECT_EQ(names(2), (std::vector<std::string>{machine::utf8_to_cp932("日本語.TXT").value(), "PLAIN.TXT"}));
}

TEST_F(ReaderContract, ZipMadeByTheArchiver)
{
    dir_.write("src/one.txt", "first file\n");
    dir_.write("src/Two.C", std::string(5000, 'a'));
    dir_.write("readme", "read me\n");
    // Without -r, naming src stores an entry for the directory itself. The reader is expected to
    // skip it, hence three members and not four.
    run("zip -q T.ZIP src src/one.txt src/Two.C readme");
    // Written to a pipe, the archiver keeps the sizes after the data.
    run("zip -q -fz- - readme src/one.txt | cat > S.ZIP");
    start();
    EXPECT_EQ(read_zip_catalogue("E:\\T.ZIP"), 3);
    EXPECT_EQ(names(3), (std::vector<std::string>{"ONE.TXT", "TWO.C", "README"}));
    EXPECT_EQ(state::program.catalogue.archive_size, static_cast<std::uint32_t>(dir_.read("T.ZIP").size()));
    EXPECT_EQ(state::program.catalogue.last_list_row, 23);
    const ArchiveEntry& two = state::program.catalogue.entries[1];
    EXPECT_EQ(size_of(two), "5000");
    // The method name runs across two adjacent fields, so they are joined before comparing: seven
    // letters and two spaces.
    EXPECT_EQ(std::string(attr_of(two)) + std::string(method_of(two)), "Deflate  ");
    // header_pos is -1 for a member stored without a directory, like README below, and something
    // else for one with a path, like src/Two.C.
    EXPECT_NE(two.header_pos, -1);
    EXPECT_EQ(state::program.catalogue.entries[2].header_pos, -1);
    EXPECT_EQ(crc_of(state::program.catalogue.entries[2], kind_zip), "E5A1A605");  // CRC-32 of "read me\n"

    EXPECT_EQ(read_zip_catalogue("E:\\S.ZIP"), 2);
    EXPECT_EQ(names(2), (std::vector<std::string>{"README", "ONE.TXT"}));
    EXPECT_EQ(size_of(state::program.catalogue.entries[0]), "8");
    EXPECT_EQ(crc_of(state::program.catalogue.entries[0], kind_zip), "E5A1A605");
}

TEST_F(ReaderContract, ArchivesTheReadersOnceMissedAreListedWhole)
{
    dir_.write("readme", "read me\n");
    dir_.write("big.txt", std::string(5000, 'a'));
    // Streamed, with the maximum-compression bit kept in the local headers: flags 0Ah.
    run("zip -q -9 - readme big.txt | cat > S.ZIP");
    std::string flagged = dir_.read("S.ZIP");
    // The flags word sits at offset 6 of a local header, after the 4-byte signature and the 2-byte
    // version. Setting 02h beside the streaming bit 08h gives 0Ah; central directory entries have
    // another signature and stay as they are.
    for (std::size_t at = flagged.find("PK\x03\x04"); at != std::string::npos; at = flagged.find("PK\x03\x04", at + 1))
        flagged[at + 6] = static_cast<char>(flagged[at + 6] | 0x02);
    dir_.write("F.ZIP", flagged);
    // From standard input: zip64 sizes in the local header.
    run("cat big.txt | zip -q -9 Z.ZIP - readme");
    std::vector<machine::lzh::Member> members(2);
    members[0].name = "A.TXT";
    members[0].data = Bytes(100, 'a');
    members[1].name = "B.TXT";
    members[1].data = Bytes(300, 'b');
    // The method ids inside the program come before the real archive, so a scan that stopped at
    // the first match would miss both members.
    put("W.EXE", fixtures::pe_program({"-lhd- -lh5- in the code"}) + machine::lzh::write_archive(members));
    start();
    keys_.presses = 0;
    ASSERT_EQ(read_zip_catalogue("E:\\F.ZIP"), 2);
    EXPECT_EQ(names(2), (std::vector<std::string>{"README", "BIG.TXT"}));
    ASSERT_EQ(read_zip_catalogue("E:\\Z.ZIP"), 2);
    // The archiver names a member read from standard input "-".
    EXPECT_EQ(names(2), (std::vector<std::string>{"-", "README"}));
    EXPECT_EQ(size_of(state::program.catalogue.entries[0]), "5000");
    ASSERT_EQ(read_lzh_catalogue("E:\\W.EXE"), 2);
    EXPECT_EQ(names(2), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    // The count was cleared before the first read, so this covers all three archives: none raised
    // an error box.
    EXPECT_EQ(keys_.presses, 0);
}

TEST_F(ReaderContract, ArcMadeByTheArchiver)
{
    dir_.write("a.txt", std::string(3000, 'x'));
    dir_.write("b.txt", "readme\n");
    run("arc a T.ARC a.txt b.txt");
    start();
    EXPECT_EQ(read_arc_catalogue("E:\\T.ARC"), 2);
    EXPECT_EQ(names(2), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    EXPECT_EQ(size_of(state::program.catalogue.entries[0]), "3000");
    EXPECT_EQ(size_of(state::program.catalogue.entries[1]), "7");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(state::program.catalogue.entries[static_cast<std::size_t>(i)].header_pos, -1);
}

TEST_F(ReaderContract, LzhFromTheWriterAndAsASelfExtractingProgram)
{
    std::vector<machine::lzh::Member> members(21);
    for (std::size_t i = 0; i < members.size(); ++i) {
        members[i].name = "DIR\\F" + std::to_string(i) + ".TXT";
        // Sizes grow with the index, so entry 20 must show 100 + 20 = 120 bytes.
        members[i].data = Bytes(100 + i, static_cast<std::uint8_t>('a' + i % 26));
        members[i].time = 946684800;  // 2000-01-01 00:00 UTC
    }
    // Must follow the loop, which gives every member a DIR path; this leaves the first as the only
    // one without a directory.
    members[0].name = "TOP.TXT";
    const Bytes archive = machine::lzh::write_archive(members);
    put("T.LZH", archive);
    put("T.EXE", fixtures::mz_stub(1536, "-lh5- not a header") + archive);
    struct Case {
        std::vector<std::pair<std::string, std::string>> environment;
        const char* time;
    };
    // For midnight UTC, an empty TZ is expected to give a zone nine hours ahead, and EST5EDT in
    // January gives 19:00 of the day before.
    const Case cases[] = {
        {{{"TZ", ""}}, "09:00:00"},
        {{{"TZ", "UTC0"}}, "00:00:00"},
        {{{"TZ", "EST5EDT"}}, "19:00:00"},
    };
    for (const Case& c : cases) {
        start(c.environment);
        for (const char* path : {"E:\\T.LZH", "E:\\T.EXE"}) {
            ASSERT_EQ(read_lzh_catalogue(path), 21) << path;
            EXPECT_EQ(state::program.catalogue.last_list_row, 22);
            EXPECT_EQ(name_of(state::program.catalogue.entries[0]), "TOP.TXT");
            EXPECT_EQ(state::program.catalogue.entries[0].header_pos, -1);
            EXPECT_EQ(name_of(state::program.catalogue.entries[20]), "F20.TXT");
            EXPECT_NE(state::program.catalogue.entries[20].header_pos, -1);
            EXPECT_EQ(size_of(state::program.catalogue.entries[20]), "120");
            EXPECT_EQ(time_of(state::program.catalogue.entries[1]), std::string(c.time)) << c.environment[0].second;
        }
    }
}

TEST_F(ReaderContract, LzhTimesAreTheHostsLocalTimeWhateverFormItsZoneIsNamedIn)
{
    std::vector<machine::lzh::Member> members(1);
    members[0].name = "A.TXT";
    members[0].data = Bytes(10, 'a');
    // In July, Berlin is two hours ahead of UTC and New York four behind, so 02:00 and 20:00 also
    // prove that summer time is applied.
    members[0].time = 963792000;  // 2000-07-17 00:00 UTC, summer in the north
    put("T.LZH", machine::lzh::write_archive(members));
    const char* old = std::getenv("TZ");
    // Copied at once, since setenv may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    const struct {
        const char* host_tz;
        const char* time;
    } cases[] = {
        {"Europe/Berlin", "02:00:00"},
        {":Asia/Tokyo", "09:00:00"},
        {"America/New_York", "20:00:00"},
        {"UTC", "00:00:00"},
    };
    for (const auto& c : cases) {
        setenv("TZ", c.host_tz, 1);
        // The empty environment leaves the machine without a TZ of its own, so the zone can come
        // only from the host variable set just before.
        start({});
        ASSERT_EQ(read_lzh_catalogue("E:\\T.LZH"), 1);
        EXPECT_EQ(time_of(state::program.catalogue.entries[0]), std::string(c.time)) << c.host_tz;
    }
    // The pointer still tells an unset variable from an empty one, which the saved string cannot.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
}

}  // namespace
