/*
 * Runs the LZH walker over archives built in memory and checks the entries it fills, the status it
 * returns and where it stops. Most tests go through walk, which supplies the entry array and the
 * time zone. The cases cover header levels 0 to 2, the search for the first header behind program
 * code or junk, end markers and cut files, 64-bit sizes, and damaged sizes that could keep a walk
 * from advancing. Expected positions are computed from the builders' output, so they follow a
 * change in the fixtures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/fixtures.hpp"
#include "catalogue/lzh_reader.hpp"

namespace {

using namespace catalogue;
using namespace fixtures;

// The zone matters to level 2 alone, where the stamp counts seconds in UTC; the other levels store
// local DOS words.
Listing walk(const Bytes& bytes, const TimeZone& zone = default_time_zone())
{
    return walk_bytes(bytes, [&](ByteSource& source, std::span<ArchiveEntry> entries) { return walk_lzh(source, entries, zone); });
}

TEST(LzhReader, LevelZeroAndOneFields)
{
    LzhMember first;
    first.method = "-lh5-";
    first.path = "readme.txt";
    first.data = std::string(300, 'x');
    first.size = 1000;
    first.date = dos_date(1994, 3, 15);
    first.time = dos_time(13, 45, 30);
    first.attributes = 0x21;
    first.crc_first = 0x2B;
    first.crc_second = 0x1A;
    LzhMember second;
    second.level = 1;
    second.method = "-lh1-";
    second.path = "DIR\\SUB\\file.txt";
    // Neither header may disturb the entry: type 0x01 holds a file name, but the path in the base
    // header wins, and the unknown type has to be stepped over by its size.
    second.ext = {{0x01, "ignored.nam"}, {0x7E, "unknown"}};
    second.date = dos_date(2001, 12, 31);
    second.attributes = 0x07;
    const Bytes bytes = lzh_archive({first, second});
    const Listing l = walk(bytes);
    ASSERT_EQ(l.result.status, WalkStatus::listed);
    ASSERT_EQ(l.result.count, 2);

    EXPECT_EQ(name_of(l[0]), "README.TXT");
    EXPECT_EQ(size_of(l[0]), "1000");
    EXPECT_EQ(packed_of(l[0]), "300");
    EXPECT_EQ(date_of(l[0]), "1994-03-15");
    EXPECT_EQ(time_of(l[0]), "13:45:30");
    EXPECT_EQ(attr_of(l[0]), "a--o");
    EXPECT_EQ(method_of(l[0]), "-lh5-");
    EXPECT_EQ(crc_of(l[0], kind_lzh), "1A2B");
    EXPECT_EQ(l[0].tag, '0');
    // -1 marks a member stored without a directory. The second member has one, and its header
    // position is kept instead.
    EXPECT_EQ(l[0].header_pos, -1);

    // Its header follows the first member's data; the level-1 name comes from the path.
    EXPECT_EQ(name_of(l[1]), "FILE.TXT");
    EXPECT_EQ(l[1].header_pos, static_cast<std::int32_t>(lzh_member(first).size()));
    EXPECT_EQ(method_of(l[1]), "-lh1-");
    EXPECT_EQ(attr_of(l[1]), "-sho");
    EXPECT_EQ(date_of(l[1]), "2001-12-31");
    // At level 1 the listed figure is the stored field, chain included: 4 data bytes, 3 + 11 for
    // the first extended header and 3 + 7 for the second, 28 in total.
    EXPECT_EQ(packed_of(l[1]), std::to_string(4 + 3 + 11 + 3 + 7));
}

TEST(LzhReader, LevelTwoNameTimeAndDirectory)
{
    LzhMember plain;
    plain.level = 2;
    plain.method = "-lh5-";
    plain.ext = {{0x00, "\x12\x34"}, {0x01, "Hello.c"}};
    plain.stamp = 946684800 - 9 * 3600;  // 2000-01-01 00:00 in the default zone
    plain.crc_first = 0xCD;
    plain.crc_second = 0xAB;
    LzhMember in_dir = plain;
    // Type 0x02 carries the directory, with 0xFF as its separator, and type 0x40 the attributes.
    // These replace the 0x20 of the base header, so the entry shows ---o where the plain member
    // shows a--w.
    in_dir.ext = {{0x01, "x.h"}, {0x02, "src\xFF"}, {0x40, "\x01\x00"}};
    LzhMember unnamed = plain;
    // Without a 0x01 header a level-2 member has no name, yet it is still listed.
    unnamed.ext = {{0x00, "\x12\x34"}};
    const Bytes bytes = lzh_archive({plain, in_dir, unnamed});
    const Listing l = walk(bytes);
    ASSERT_EQ(l.result.count, 3);
    EXPECT_EQ(names(l), (std::vector<std::string>{"HELLO.C", "X.H", ""}));
    EXPECT_EQ(date_of(l[0]), "2000-01-01");
    EXPECT_EQ(time_of(l[0]), "00:00:00");
    EXPECT_EQ(crc_of(l[0], kind_lzh), "ABCD");
    EXPECT_EQ(attr_of(l[0]), "a--w");
    EXPECT_EQ(l[0].header_pos, -1);
    EXPECT_EQ(l[1].header_pos, static_cast<std::int32_t>(lzh_member(plain).size()));
    EXPECT_EQ(attr_of(l[1]), "---o");
    EXPECT_EQ(packed_of(l[1]), "4");

    const auto eastern = parse_tz("EST5EDT");
    ASSERT_TRUE(eastern);
    const Listing there = walk(bytes, *eastern);
    // The stamp is 1999-12-31 15:00 UTC, five hours more than Eastern time, so both the date and
    // the hour change with the zone.
    EXPECT_EQ(date_of(there[0]), "1999-12-31");
    EXPECT_EQ(time_of(there[0]), "10:00:00");
}

TEST(LzhReader, TypeTwoHeaderGivesADirectoryWithoutBackslash)
{
    LzhMember m;
    m.level = 1;
    m.path = "plain.txt";
    // The path has no separator, so the directory can come from the extended header alone. The
    // first member then gets position 0, which must stay distinct from the -1 for no directory.
    m.ext = {{0x02, "docs\xFF"}};
    const Listing l = walk(lzh_archive({m, m}));
    ASSERT_EQ(l.result.count, 2);
    EXPECT_EQ(l[0].header_pos, 0);
    EXPECT_EQ(l[1].header_pos, static_cast<std::int32_t>(lzh_member(m).size()));
}

TEST(LzhReader, FindingTheFirstHeader)
{
    LzhMember m;
    m.path = "a.txt";
    const Bytes archive = lzh_archive({m});
    struct Case {
        const char* what;
        Bytes bytes;
        int count;
        std::int64_t start;
    };
    // The method ids lie in section data and must not be taken for a header. The headers fill 512
    // bytes, the first section 512 and the second, 1500 bytes, is padded to 1536, so the search
    // has to resume at 2560.
    const Bytes windows = pe_program({"code -lhd- and -lh5- and -lz4-", std::string(1500, 'd')});
    // A PE header whose table holds only a section without raw data: the
    // DOS image it is, so a method id inside the DOS stub is passed over.
    Bytes no_sections = pe_program({});
    // The program is 512 bytes long before this; 600 puts the archive off a block boundary.
    no_sections.resize(600, 0);
    std::copy_n("-lh5-", 5, no_sections.begin() + 64);
    // A method id stands at offset 2 of its header, so the start is the position of the dash minus
    // 2. That is why an id at offset 0 or 1 cannot belong to a header. In the junk case the stray
    // dash at offset 1 is passed over and the header is found at 4.
    const Case cases[] = {
        {"header at offset 0", archive, 1, 0},
        {"Windows program with method ids in a section", windows + archive, 1, static_cast<std::int64_t>(windows.size())},
        {"Windows program and nothing after it", windows, 0, -1},
        {"PE header without sections of raw data", no_sections + archive, 1, 600},
        {"junk before the header", Bytes{'x', '-', 'y', 'z'} + archive, 1, 4},
        {"MZ image with a method id inside", mz_stub(1000, "-lh5-") + archive, 1, 1000},
        {"MZ image of whole pages", mz_stub(1024, "-lz5-") + archive, 1, 1024},
        {"MZ image and nothing after it", mz_stub(1000, "-lh5-"), 0, -1},
        {"no method id at all", Bytes(100, '-'), 0, -1},
        {"a dash at offset 1 is too early", Bytes{0, '-', 'l', 'h', '0', '-'}, 0, -1},
        {"a method id at offset 0 is passed over", Bytes{'-', 'l', 'h', '5', '-', 'a', 'b', 'c'} + archive, 1, 8},
        {"empty file", Bytes{}, 0, -1},
    };
    for (const Case& c : cases) {
        MemorySource source(c.bytes);
        EXPECT_EQ(find_lzh_start(source), c.start) << c.what;
        const Listing l = walk(c.bytes);
        EXPECT_EQ(l.result.count, c.count) << c.what;
        // A file without a start is told apart from a listed one by its status, not just by its
        // count of 0.
        EXPECT_EQ(l.result.status, c.start < 0 ? WalkStatus::no_header : WalkStatus::listed) << c.what;
        if (c.count == 1) {
            EXPECT_EQ(name_of(l[0]), "A.TXT") << c.what;
        }
    }
}

TEST(LzhReader, MethodIdsAndLevels)
{
    struct Case {
        std::string method;
        int level;
        WalkStatus status;
    };
    // Ids of the -lz, -lh and -pm families are accepted, -lhd- included. -pm2x fails on its last
    // character alone.
    const Case cases[] = {
        {"-lzs-", 0, WalkStatus::listed},
        {"-lh0-", 1, WalkStatus::listed},
        {"-pm2-", 0, WalkStatus::listed},
        {"-lhd-", 2, WalkStatus::listed},
        {"-pm2x", 0, WalkStatus::format_error},
        {"abcde", 1, WalkStatus::format_error},
    };
    for (const Case& c : cases) {
        LzhMember first;
        first.path = "first";
        LzhMember second;
        second.method = c.method;
        second.level = c.level;
        second.path = "second";
        // The name is given both as path and as extended header, because level 2 writes just the
        // latter and level 0 just the former.
        second.ext = {{0x01, "second"}};
        const Listing l = walk(lzh_archive({first, second}));
        EXPECT_EQ(l.result.status, c.status) << c.method;
        if (c.status == WalkStatus::listed) {
            ASSERT_EQ(l.result.count, 2) << c.method;
            EXPECT_EQ(method_of(l[1]), c.method);
        } else {
            // An error in the second header keeps the entry already stored.
            EXPECT_EQ(l.result.count, 1) << c.method;
        }
    }
    Bytes level3 = lzh_archive({LzhMember{}, LzhMember{}});
    // The level byte is at offset 20 of a header: size and checksum 2, method 5, two sizes 8, time
    // and date 4, attributes 1. The first member's length is added to reach the second header.
    level3[lzh_member(LzhMember{}).size() + 20] = 3;
    const Listing l = walk(level3);
    EXPECT_EQ(l.result.status, WalkStatus::format_error);
    EXPECT_EQ(l.result.count, 1);
}

TEST(LzhReader, EndsAtMarkersAndTheEndOfTheFile)
{
    LzhMember m;
    m.path = "m";
    // A level-2 header whose size is 256 has a low byte of 0 and is still a header.
    LzhMember big;
    big.level = 2;
    // Chosen to bring the header to 256 bytes: 26 fixed, 3 + 3 for the name header, and 3 + 221
    // for this one.
    big.ext = {{0x01, "big"}, {0x7F, std::string(256 - 26 - 6 - 3, 'p')}};
    ASSERT_EQ(lzh_member(big)[0], 0);
    ASSERT_EQ(lzh_member(big)[1], 1);
    LzhMember small = big;
    small.ext = {{0x01, "small"}};
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::string> names;
    };
    // A zero byte ends the archive unless it is the low half of a level-2 header size. In the
    // fifth case the zero really is the marker, though a complete level-2 header follows it, so
    // nothing more may be listed. A header cut short also ends the walk without an error.
    const Case cases[] = {
        {"end marker", lzh_archive({m, m}), {"M", "M"}},
        {"no end marker", lzh_archive({m, m}, false), {"M", "M"}},
        {"level-2 size with a zero low byte", lzh_archive({small, big, small}), {"SMALL", "BIG", "SMALL"}},
        {"level-2 size with a zero low byte, last", lzh_archive({small, big}), {"SMALL", "BIG"}},
        {"a zero byte and a level-2 header's bytes after it", lzh_archive({small}) + lzh_member(small), {"SMALL"}},
        {"cut inside the second header", [&] {
             Bytes b = lzh_archive({m, m});
             b.resize(lzh_member(m).size() + 10);
             return b;
         }(),
         {"M"}},
    };
    for (const Case& c : cases) {
        const Listing l = walk(c.bytes);
        EXPECT_EQ(l.result.status, WalkStatus::listed) << c.what;
        EXPECT_EQ(names(l), c.names) << c.what;
    }
}

TEST(LzhReader, SizesOf4GiBAndMoreFromTheExtendedHeader)
{
    LzhMember after;
    after.path = "after";
    // The 32-bit fields hold whatever the writer put there.
    LzhMember huge;
    huge.level = 2;
    huge.data = "PACKED";
    // Type 0x42 holds the compressed size, then the uncompressed one, eight bytes each. The walk
    // must step over 6 bytes of data by this value; the 0xFFFFFFFF in the base header would take
    // it past the end and lose the next member.
    huge.ext = {{0x01, "huge.bin"}, {0x42, u64_text(6) + u64_text(5'000'000'000u)}};
    huge.packed = 0xFFFFFFFFu;
    huge.size = static_cast<std::uint32_t>(5'000'000'000u);
    LzhMember after_chain = huge;
    // The sizes must hold whichever place in the chain the header has, with a name and an
    // unrelated header after it.
    after_chain.ext = {{0x42, u64_text(6) + u64_text(99'999'999'999u)}, {0x01, "late.bin"}, {0x40, "\x01"}};
    // Too short to hold both sizes: the 32-bit ones stand.
    LzhMember short_ext = huge;
    // Holds the compressed size alone, 2^32 + 6. Using it would lead past the end, whereas the
    // 32-bit field gives 6 and reaches the next member.
    short_ext.ext = {{0x01, "short.bin"}, {0x42, u64_text(4'294'967'302u)}};
    short_ext.packed = 6;
    short_ext.size = 77;
    LzhMember last = huge;
    // The member itself is listed with its stated sizes, but its data would end far past the file,
    // so the walk stops there and the third member is not reached.
    last.ext = {{0x01, "last.bin"}, {0x42, u64_text(6'000'000'000'000u) + u64_text(~std::uint64_t{0})}};
    struct Case {
        const char* what;
        std::vector<LzhMember> members;
        std::vector<std::string> names;
        std::vector<std::string> sizes;
        std::vector<std::string> packed;
    };
    const Case cases[] = {
        {"sizes from the 0x42 header", {huge, after}, {"HUGE.BIN", "AFTER"}, {"5000000K", "4"}, {"6", "4"}},
        {"0x42 header first in the chain", {after_chain, after}, {"LATE.BIN", "AFTER"}, {"99999M", "4"}, {"6", "4"}},
        {"0x42 header too short", {short_ext, after}, {"SHORT.BIN", "AFTER"}, {"77", "4"}, {"6", "4"}},
        {"compressed size past the end", {after, last, after}, {"AFTER", "LAST.BIN"}, {"4", "18446P"}, {"4", "6000000M"}},
    };
    for (const Case& c : cases) {
        const Listing l = walk(lzh_archive(c.members));
        EXPECT_EQ(l.result.status, WalkStatus::listed) << c.what;
        EXPECT_EQ(names(l), c.names) << c.what;
        // The second bound keeps the lookup inside the expected lists when a walk gives more
        // entries than foreseen; the names check has then already failed.
        for (int i = 0; i < l.result.count && i < static_cast<int>(c.sizes.size()); ++i) {
            EXPECT_EQ(size_of(l[i]), c.sizes[static_cast<std::size_t>(i)]) << c.what << " " << i;
            EXPECT_EQ(packed_of(l[i]), c.packed[static_cast<std::size_t>(i)]) << c.what << " " << i;
        }
    }
}

TEST(LzhReader, LimitOf512Entries)
{
    // One member more than the entry array holds. The walk has to stop at the limit, and as names
    // count from 0 the last one stored is F511.
    std::vector<LzhMember> members(513);
    for (std::size_t i = 0; i < members.size(); ++i)
        members[i].path = "F" + std::to_string(i);
    const Listing l = walk(lzh_archive(members));
    EXPECT_EQ(l.result.count, 512);
    EXPECT_EQ(name_of(l[511]), "F511");
}

TEST(LzhReader, WalksThatWouldNotMoveForwardEnd)
{
    LzhMember backwards;
    backwards.path = "back";
    backwards.packed = 0xFFFFFFF0u;  // -16 as a signed sum
    LzhMember m;
    m.path = "next";
    LzhMember short_ext;
    short_ext.level = 1;
    short_ext.path = "ext";
    short_ext.ext = {{0x01, "x"}};
    // With a three-character path the size field is at 22 + 3 + 2 + 1 = 28, after the fixed part,
    // the path, the CRC and the OS byte. Its true value is 4.
    Bytes tiny_ext = lzh_member(short_ext);
    // The first extended header's size field, made 1: too small to hold itself.
    tiny_ext[22 + 3 + 2 + 1] = 1;
    tiny_ext[22 + 3 + 2 + 2] = 0;
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"negative compressed size", lzh_archive({backwards, m})},
        {"extended header of size 1", tiny_ext + lzh_archive({m})},
    };
    for (const Case& c : cases) {
        // A walk that keeps returning to the same place runs out of its 10,000 reads and throws,
        // so the test fails instead of hanging.
        CountingSource source(c.bytes, 10'000);
        std::vector<ArchiveEntry> entries(max_entries);
        const WalkResult r = walk_lzh(source, entries, default_time_zone());
        // The damaged member must be listed; whether the one after it is found as well is left
        // open.
        EXPECT_GE(r.count, 1) << c.what;
        EXPECT_LE(r.count, 2) << c.what;
    }
}

}  // namespace
