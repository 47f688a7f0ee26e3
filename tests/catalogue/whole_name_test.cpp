// Beside the 12-byte upper-case name the list shows, every reader keeps the
// member's whole stored path, case kept, which is what the tools are given;
// and says when it stopped at the entry limit with members left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/arc_reader.hpp"
#include "catalogue/fixtures.hpp"
#include "catalogue/lzh_reader.hpp"
#include "catalogue/zip_reader.hpp"

namespace {

using namespace catalogue;
using namespace fixtures;

// The LZH walk takes a time zone as well, so it needs a wrapper to fit walk_bytes; the other two
// walks are passed as they are.
Listing walk_lzh_bytes(const Bytes& b)
{
    return walk_bytes(b, [](ByteSource& s, std::span<ArchiveEntry> e) { return walk_lzh(s, e, default_time_zone()); });
}
Listing walk_zip_bytes(const Bytes& b) { return walk_bytes(b, walk_zip); }
Listing walk_arc_bytes(const Bytes& b) { return walk_bytes(b, walk_arc); }

// Covers the places where a path can be stored: in the LZH header itself, split between header and
// extensions, or in extensions alone, followed by the ZIP and ARC forms.
TEST(WholeNames, EachReaderKeepsTheStoredPath)
{
    LzhMember level0;
    level0.path = "docs\\ReadMe.txt";
    LzhMember level1;
    level1.level = 1;
    level1.path = "Name.Txt";
    // Extension 02h carries the directory with FFh as separator. It is put before the name and FFh
    // becomes a backslash, giving sub\Name.Txt.
    level1.ext = {{0x02, std::string("sub\xFF", 4)}};
    LzhMember level2;
    level2.level = 2;
    level2.ext = {{0x01, "LongFileName.text"}, {0x02, std::string("Doc\xFFSub\xFF", 8)}};
    LzhMember directory;
    directory.level = 2;
    directory.method = "-lhd-";
    // A directory member is listed too, and its closing separator is dropped.
    directory.ext = {{0x02, std::string("Empty\xFF", 6)}};
    // 表 is 95h 5Ch: its second byte is no separator.
    LzhMember trail;
    // Taking 5Ch here for a backslash would split the character and leave .TXT as the name.
    trail.path = "\x95\x5C.TXT";
    const Listing lzh = walk_lzh_bytes(lzh_archive({level0, level1, level2, directory, trail}));
    ASSERT_EQ(lzh.result.count, 5);
    EXPECT_EQ(name_of(lzh[0]), "README.TXT");
    EXPECT_EQ(lzh[0].whole_name, "docs\\ReadMe.txt");
    EXPECT_EQ(lzh[1].whole_name, "sub\\Name.Txt");
    // LongFileName.text is cut after 12 bytes, which drops the whole extension; whole_name beside
    // it keeps everything.
    EXPECT_EQ(name_of(lzh[2]), "LONGFILENAME") << "the list's name stays cut";
    EXPECT_EQ(lzh[2].whole_name, "Doc\\Sub\\LongFileName.text");
    EXPECT_EQ(lzh[3].whole_name, "Empty");
    EXPECT_EQ(lzh[4].whole_name, "\x95\x5C.TXT");

    ZipMember abs, backslash, utf8;
    abs.name = "/abs/x.txt";
    backslash.name = "a\\b.txt";
    utf8.name = "\xED\x95\x9C.txt";  // 한: no Shift-JIS form
    // Flag 0800h declares the name as UTF-8. The list's name gets an underscore for the character
    // that cannot be converted, while the whole name is not converted at all.
    utf8.flags = 0x0800;
    const Listing zip = walk_zip_bytes(zip_archive({abs, backslash, utf8}));
    ASSERT_EQ(zip.result.count, 3);
    EXPECT_EQ(zip[0].whole_name, "/abs/x.txt");
    EXPECT_EQ(zip[1].whole_name, "a\\b.txt");
    EXPECT_EQ(name_of(zip[2]), "_.TXT");
    EXPECT_EQ(zip[2].whole_name, "\xED\x95\x9C.txt") << "the bytes as stored";

    ArcMember lower;
    lower.name = "readme.txt";
    const Listing arc = walk_arc_bytes(arc_archive({lower}));
    ASSERT_EQ(arc.result.count, 1);
    EXPECT_EQ(name_of(arc[0]), "README.TXT");
    EXPECT_EQ(arc[0].whole_name, "readme.txt");
}

// 512 members fill the list exactly and nothing follows, so more must be false; with 513 the count
// is the same and more is true. The count alone therefore cannot tell the two apart.
TEST(WholeNames, AWalkStoppedAtTheLimitSaysThatMoreFollow)
{
    for (const std::size_t n : {std::size_t{512}, std::size_t{513}}) {
        SCOPED_TRACE(n);
        std::vector<LzhMember> lzh(n);
        std::vector<ZipMember> zip(n);
        std::vector<ArcMember> arc(n);
        for (std::size_t i = 0; i < n; ++i)
            lzh[i].path = zip[i].name = arc[i].name = "F" + std::to_string(i);
        const bool more = n > 512;
        const WalkResult results[] = {walk_lzh_bytes(lzh_archive(lzh)).result, walk_zip_bytes(zip_archive(zip)).result,
                                      walk_arc_bytes(arc_archive(arc)).result};
        for (const WalkResult& r : results) {
            EXPECT_EQ(r.count, 512);
            EXPECT_EQ(r.more, more);
        }
    }
}

}  // namespace
