/*
 * Builds small ARC archives in memory, runs walk_arc over them and compares the listing with the
 * expected texts and status. The tests go through walk, which hands the bytes to walk_bytes and
 * gets back a Listing holding both the entries and the result of the walk. They cover the header
 * fields, the ways an archive can end or break off, and the limit on entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/arc_reader.hpp"
#include "catalogue/fixtures.hpp"

namespace {

using namespace catalogue;
using namespace fixtures;

Listing walk(const Bytes& bytes)
{
    return walk_bytes(bytes, [](ByteSource& source, std::span<ArchiveEntry> entries) { return walk_arc(source, entries); });
}

// The method text runs over the attribute and method fields, so the two are joined before
// comparing; trailing blanks count.
std::string method_column(const ArchiveEntry& e)
{
    return std::string(attr_of(e)) + std::string(method_of(e));
}

TEST(ArcReader, HeaderFieldsAndTheShortStoredHeader)
{
    ArcMember old;
    // A method 1 header has no field for the original size, so both size columns must show the 33
    // bytes of data.
    old.method = 1;
    old.name = "old.doc";
    old.data = std::string(33, 'o');
    old.date = dos_date(1987, 6, 1);
    old.time = dos_time(12, 0, 10);
    // The low byte is stored first: 0x2B followed by 0x1A must list as 1A2B.
    old.crc_first = 0x2B;
    old.crc_second = 0x1A;
    ArcMember crunched;
    crunched.method = 8;
    crunched.name = "Prog.Exe";
    crunched.data = std::string(10, 'c');
    // Differs from the 10 packed bytes, so that swapped size columns would show.
    crunched.size = 25;
    ArcMember lower_crunched = crunched;
    lower_crunched.method = 6;
    const Listing l = walk(arc_archive({old, crunched, lower_crunched}));
    ASSERT_EQ(l.result.status, WalkStatus::listed);
    ASSERT_EQ(l.result.count, 3);
    EXPECT_EQ(name_of(l[0]), "OLD.DOC");
    EXPECT_EQ(size_of(l[0]), "33");
    EXPECT_EQ(packed_of(l[0]), "33");
    EXPECT_EQ(method_column(l[0]), "Stored   ");
    EXPECT_EQ(date_of(l[0]), "1987-06-01");
    EXPECT_EQ(time_of(l[0]), "12:00:10");
    EXPECT_EQ(crc_of(l[0], kind_arc), "1A2B");
    EXPECT_EQ(l[0].header_pos, -1);
    EXPECT_EQ(l[0].tag, '0');
    // Found 25 bytes plus the data further on.
    EXPECT_EQ(name_of(l[1]), "PROG.EXE");
    EXPECT_EQ(size_of(l[1]), "25");
    EXPECT_EQ(packed_of(l[1]), "10");
    EXPECT_EQ(method_column(l[1]), "Crunched ");
    EXPECT_EQ(method_column(l[2]), "crunched ");
}

TEST(ArcReader, EndsAndErrors)
{
    const ArcMember m;
    struct Case {
        const char* what;
        Bytes bytes;
        WalkStatus status;
        int count;
    };
    const Case cases[] = {
        {"empty file", {}, WalkStatus::listed, 0},
        {"end header first", {0x1A, 0x00}, WalkStatus::listed, 0},
        {"second byte 0 whatever the first", {0x55, 0x00, 0x1A, 0x02}, WalkStatus::listed, 0},
        {"no end header", arc_archive({m, m}, false), WalkStatus::listed, 2},
        {"cut inside a header", [&] {
             Bytes b = arc_archive({m, m}, false);
             // Dropping 14 bytes from the end breaks off the second header, so only the first
             // member counts and the status stays listed.
             b.resize(b.size() - 4 - 10);
             return b;
         }(),
         WalkStatus::listed, 1},
        {"bad marker first", {0x1B, 0x02, 0, 0}, WalkStatus::format_error, 0},
        {"bad marker later", arc_archive({m}, false) + Bytes{0x00, 0x02}, WalkStatus::format_error, 1},
    };
    for (const Case& c : cases) {
        const Listing l = walk(c.bytes);
        EXPECT_EQ(l.result.status, c.status) << c.what;
        EXPECT_EQ(l.result.count, c.count) << c.what;
    }
}

TEST(ArcReader, LimitOf512Entries)
{
    // One member too many: the walk keeps the first 512, so index 511 holds F511 and f512 is left
    // out.
    std::vector<ArcMember> members(513);
    for (std::size_t i = 0; i < members.size(); ++i)
        members[i].name = "f" + std::to_string(i);
    const Listing l = walk(arc_archive(members));
    EXPECT_EQ(l.result.count, 512);
    EXPECT_EQ(name_of(l[511]), "F511");
}

}  // namespace
