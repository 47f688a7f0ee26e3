/*
 * Builds small ZIP archives in memory, walks them and compares the resulting entries, the count
 * and the final status. The walk goes from local header to local header, so a member can be
 * reached only if the length of the one before it was worked out correctly. Some tests damage or
 * cut the bytes at computed offsets, counting 30 bytes for the fixed header and then the name, the
 * extra field and the data. Where the walk stops decides between an archive that counts as listed
 * and a format error, and entries read before the stop are kept in both cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/fixtures.hpp"
#include "catalogue/zip_reader.hpp"

namespace {

using namespace catalogue;
using namespace fixtures;

Listing walk(const Bytes& bytes)
{
    return walk_bytes(bytes, [](ByteSource& source, std::span<ArchiveEntry> entries) { return walk_zip(source, entries); });
}

TEST(ZipReader, LocalHeaderFields)
{
    ZipMember a;
    a.name = "readme.txt";
    a.method = 8;
    a.data = std::string(50, 'd');
    a.size = 120;
    a.date = dos_date(2003, 4, 5);
    // DOS times count in steps of two seconds, so an even second is used and comes back unchanged.
    a.time = dos_time(6, 7, 8);
    // The CRC is stored lowest byte first and shown highest first: 14 15 16 17 becomes 17161514.
    a.crc[0] = 0x14;
    a.crc[1] = 0x15;
    a.crc[2] = 0x16;
    a.crc[3] = 0x17;
    a.extra = "EXTRAFIELD";
    ZipMember b;
    b.name = "dir/sub/File.txt";
    b.method = 9;
    const Bytes bytes = zip_archive({a, b});
    const Listing l = walk(bytes);
    ASSERT_EQ(l.result.status, WalkStatus::listed);
    ASSERT_EQ(l.result.count, 2);
    EXPECT_EQ(name_of(l[0]), "README.TXT");
    EXPECT_EQ(size_of(l[0]), "120");
    EXPECT_EQ(packed_of(l[0]), "50");
    EXPECT_EQ(date_of(l[0]), "2003-04-05");
    EXPECT_EQ(time_of(l[0]), "06:07:08");
    // The method's name runs across two neighbouring text fields, so they are joined before
    // comparing.
    EXPECT_EQ(std::string(attr_of(l[0])) + std::string(method_of(l[0])), "Deflate  ");
    EXPECT_EQ(crc_of(l[0], kind_zip), "17161514");
    // The first member is marked with -1 instead of its offset.
    EXPECT_EQ(l[0].header_pos, -1);
    EXPECT_EQ(l[0].tag, '0');
    EXPECT_EQ(name_of(l[1]), "FILE.TXT");
    // The second header begins after the fixed header, the 10-byte name, the 10-byte extra field
    // and 50 bytes of data, at offset 100.
    EXPECT_EQ(l[1].header_pos, 30 + 10 + 10 + 50);
    EXPECT_EQ(std::string(attr_of(l[1])) + std::string(method_of(l[1])), "Unknown  ");
}

// Each of these archives ends as listed, even with no members at all; the cases differ in which
// record stops the walk and how many names were collected by then.
TEST(ZipReader, DirectoriesAndWhatEndsTheWalk)
{
    ZipMember dir;
    dir.name = "dir/";
    dir.data = "";
    ZipMember file;
    file.name = "dir/a.c";
    // Flags 0Ah on a local header: sizes after the data, maximum compression.
    ZipMember streamed = file;
    // Together with the descriptor bit, 08h, this makes the flags 0Ah. The walk has to go on past
    // such a member.
    streamed.flags = 0x02;
    streamed.descriptor = true;
    // Flags 0Ah on a record that is no local header end the walk.
    Bytes end_block(128, 'x');
    // Byte 6 is where a local header has the low byte of its flags.
    end_block[6] = 0x0A;
    Bytes end_record = zip_archive({file, file});
    // The second record starts at 30 + 7 + 4 = 41. Its PK is kept and only the two type bytes
    // change, so this is a record of another type and not foreign data; the walk ends there with
    // one name.
    end_record[30 + 7 + 4 + 2] = 9;
    end_record[30 + 7 + 4 + 3] = 9;
    end_record[30 + 7 + 4 + 6] = 0x0A;
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"directory members are left out", zip_archive({dir, file, dir}), {"A.C"}},
        {"only directories", zip_archive({dir, dir}), {}},
        {"flags 0Ah in the first local header", zip_archive({streamed, file}), {"A.C", "A.C"}},
        {"flags 0Ah in a later local header", zip_archive({file, streamed, file}), {"A.C", "A.C", "A.C"}},
        {"flags 0Ah in a first record that is not PK", zip_archive({file}, end_block), {}},
        {"flags 0Ah in a later record of another type", end_record, {"A.C"}},
        {"empty archive", zip_archive({}), {}},
        {"no central directory", [&] {
             Bytes b = zip_archive({file});
             // Cuts the archive right after the only member's data, so the walk meets the end of
             // the bytes where another record would start.
             b.resize(30 + 7 + 4);
             return b;
         }(),
         {"A.C"}},
        {"128 bytes in front", zip_archive({file}, Bytes(128, 'x')), {"A.C"}},
    };
    for (const Case& c : cases) {
        const Listing l = walk(c.bytes);
        EXPECT_EQ(l.result.status, WalkStatus::listed) << c.what;
        EXPECT_EQ(names(l), c.names) << c.what;
    }
}

// Only a block of exactly 128 bytes in front is passed over. The amounts include 127 and 129 to
// hold that limit from both sides.
TEST(ZipReader, ForeignDataOtherThan128Bytes)
{
    ZipMember file;
    file.data = std::string(200, 'D');
    const std::size_t amounts[] = {1, 100, 127, 129, 512};
    for (std::size_t n : amounts) {
        const Listing l = walk(zip_archive({file}, Bytes(n, 'x')));
        EXPECT_EQ(l.result.status, WalkStatus::format_error) << n;
    }
    // A bad record after good ones keeps what was read.
    Bytes bytes = zip_archive({file, file});
    // The first member takes 30 + 8 + 200 = 238 bytes, so this overwrites the P that starts the
    // second header. The status reports the error although the first entry stays in the list.
    bytes[30 + 8 + 200] = 'Q';
    const Listing l = walk(bytes);
    EXPECT_EQ(l.result.status, WalkStatus::format_error);
    EXPECT_EQ(l.result.count, 1);
}

// The local header cannot give the sizes here, so the reader has to find them by other means
// before it can step over the data. A descriptor takes 16 bytes with its signature and 12 without;
// a wrong guess would miss the next header and lose AFTER.TXT.
TEST(ZipReader, SizesKeptAfterTheData)
{
    ZipMember streamed;
    streamed.name = "s.txt";
    streamed.method = 8;
    streamed.data = std::string(70, 'z');
    streamed.size = 200;
    streamed.descriptor = true;
    ZipMember unsigned_descriptor = streamed;
    unsigned_descriptor.name = "u.txt";
    unsigned_descriptor.signed_descriptor = false;
    ZipMember plain;
    plain.name = "after.txt";
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"signed descriptor", zip_archive({streamed, unsigned_descriptor, plain})},
        {"with 128 bytes in front", zip_archive({streamed, unsigned_descriptor, plain}, Bytes(128, 0))},
    };
    for (const Case& c : cases) {
        const Listing l = walk(c.bytes);
        ASSERT_EQ(l.result.status, WalkStatus::listed) << c.what;
        EXPECT_EQ(names(l), (std::vector<std::string>{"S.TXT", "U.TXT", "AFTER.TXT"})) << c.what;
        EXPECT_EQ(packed_of(l[0]), "70") << c.what;
        EXPECT_EQ(size_of(l[0]), "200") << c.what;
        // The CRC is checked on the member without a signature, where reading four bytes too far
        // would show a size in its place.
        EXPECT_EQ(crc_of(l[1], kind_zip), "44332211") << c.what;
    }
}

TEST(ZipReader, Utf8NamesBecomeShiftJis)
{
    ZipMember japanese;
    japanese.name = "\xE6\x97\xA5\xE6\x9C\xAC/\xE8\xAA\x9E.txt";  // 日本/語.txt
    japanese.flags = 0x0800;
    ZipMember snowman;
    // The literal is split because \x83 followed by b would be read as one longer hexadecimal
    // escape.
    snowman.name = "a\xE2\x98\x83" "b.txt";  // no Shift-JIS form
    snowman.flags = 0x0800;
    ZipMember legacy;
    legacy.name = "\x8C\xEA.txt";  // already Shift-JIS, no flag
    const Listing l = walk(zip_archive({japanese, snowman, legacy}));
    ASSERT_EQ(l.result.count, 3);
    EXPECT_EQ(name_of(l[0]), "\x8C\xEA.TXT");
    // A plain first member has -1 here, as in LocalHeaderFields, but one whose name was converted
    // does not.
    EXPECT_NE(l[0].header_pos, -1);
    // The three bytes of the snowman give one underscore, not three.
    EXPECT_EQ(name_of(l[1]), "A_B.TXT");
    EXPECT_EQ(name_of(l[2]), "\x8C\xEA.TXT");
}

TEST(ZipReader, LimitOf512Entries)
{
    std::vector<ZipMember> members(513);
    for (std::size_t i = 0; i < members.size(); ++i)
        members[i].name = "f" + std::to_string(i);
    const Listing l = walk(zip_archive(members));
    EXPECT_EQ(l.result.count, 512);
    // The 513th member, f512, is left out, so the last entry is F511.
    EXPECT_EQ(name_of(l[511]), "F511");
}

}  // namespace
