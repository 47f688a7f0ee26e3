/*
 * Checks ByteCursor directly against bytes in memory, then through the LZH, ZIP and ARC walkers
 * that read with it. The direct test seeks around a block already held and compares data, count
 * and position. The walker tests build archives larger than the block and vary the source beneath
 * them: TrickleSource gives short reads, which must not change the listing, and RecordingSource
 * keeps the offsets, which must run on without gaps or repeats. Format pairs an archive with its
 * walker so that one loop serves several formats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue/arc_reader.hpp"
#include "catalogue/fixtures.hpp"
#include "catalogue/lzh_reader.hpp"
#include "catalogue/zip_reader.hpp"

namespace {

using namespace catalogue;
using namespace fixtures;

// Signed, so that offsets such as block - 7 and the results of tell() compare without mixing
// signed and unsigned values.
constexpr std::int64_t block = static_cast<std::int64_t>(ByteCursor::block_size);

// The values run from 0 to 250 and repeat only after 251 bytes, so a read that lands a few bytes
// off gives different data. Byte 40, for example, is 280 % 251 = 29.
Bytes numbered(std::size_t size)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 % 251);
    return b;
}

// Bytes in memory handed out a few at a time, so that every read of a walk
// runs over the end of what the cursor holds.
class TrickleSource final : public ByteSource {
public:
    explicit TrickleSource(const Bytes& bytes) : memory_(bytes) {}
    // A request for 29 bytes gets 5, although more follow, so a short count here does not mean the
    // end of the source. The minimum also keeps first() within spans shorter than 5 bytes.
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        return memory_.read_at(offset, out.first(std::min<std::size_t>(out.size(), 5)));
    }
    std::uint64_t size() override { return memory_.size(); }

private:
    MemorySource memory_;
};

TEST(ByteCursor, ReadsAcrossTheEndOfItsBlockAndOfTheSource)
{
    // The extra 100 bytes make the last block a partial one, so reads can run into the end of the
    // source in the middle of a block.
    const Bytes bytes = numbered(3 * block + 100);
    const auto size = static_cast<std::int64_t>(bytes.size());
    struct Case {
        const char* what;
        std::int64_t first;   // read first, so that the block starts there
        std::int64_t at;
        std::size_t length;
        std::size_t got;
    };
    // Each case sets a held block with first and then reads at a second place. In "over its end" 7
    // bytes come from the held block and 22 from beyond it; at size - 4 only 4 of the 29 wanted
    // bytes exist.
    const Case cases[] = {
        {"inside the block", 0, 10, 29, 29},
        {"over its end", 0, block - 7, 29, 29},
        {"right after its end", 0, block, 29, 29},
        {"before its start", 2 * block, 2 * block - 3, 10, 10},
        {"a little past its end", 0, block + 100, 29, 29},
        {"far past its end", 0, 2 * block + 5, 29, 29},
        {"a little past its end, over the end of the source", 2 * block, size - 10, 29, 10},
        {"a little past its end, at the end of the source", 2 * block, size, 4, 0},
        {"a block or more at once", 0, 5, static_cast<std::size_t>(block), static_cast<std::size_t>(block)},
        {"over the end of the source", 0, size - 4, 29, 4},
        {"at the end of the source", 0, size, 4, 0},
        {"before the start of the source", 0, -2, 4, 0},
    };
    for (const Case& c : cases) {
        MemorySource source(bytes);
        ByteCursor cursor(source);
        cursor.seek(c.first);
        // Reading a byte makes the cursor fetch data at first, so the next seek is tried against a
        // filled block.
        ASSERT_GE(cursor.read_byte(), 0) << c.what;

        // Filled with a value other than zero to prove that read clears the part of the buffer for
        // which it has no data.
        std::vector<std::uint8_t> out(c.length, 0xEE);
        cursor.seek(c.at);
        EXPECT_EQ(cursor.read(out), c.got) << c.what;
        // The position moves by the bytes delivered, not by those asked for; a read at -2 delivers
        // none and leaves it at -2.
        EXPECT_EQ(cursor.tell(), c.at + static_cast<std::int64_t>(c.got)) << c.what;
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The source is indexed only below got, which is 0 for the negative offset, so that
            // offset never reaches the vector.
            const std::uint8_t want = i < c.got ? bytes[static_cast<std::size_t>(c.at) + i] : 0;
            ASSERT_EQ(out[i], want) << c.what << " byte " << i;
        }

        // Where fewer bytes exist the exact read fails and stays put.
        cursor.seek(c.at);
        EXPECT_EQ(cursor.read_exact(out), c.got == c.length) << c.what;
        EXPECT_EQ(cursor.tell(), c.at + (c.got == c.length ? static_cast<std::int64_t>(c.length) : 0)) << c.what;
        // Stands just behind the last byte delivered, where read_byte must give the following
        // byte, or -1 at either side of the source.
        cursor.seek(c.at + static_cast<std::int64_t>(c.got));
        const int next = cursor.read_byte();
        EXPECT_EQ(next, c.at + static_cast<std::int64_t>(c.got) < size && c.at >= 0
                            ? bytes[static_cast<std::size_t>(c.at) + c.got]
                            : -1)
            << c.what;
    }
}

// Members whose headers fall on every offset of the cursor's block in turn.
constexpr int member_count = 300;

// Even numbers get a second directory level: 4 gives DIR1\SUB\F4.TXT and 5 gives DIR2\F5.TXT. The
// changing lengths help to shift the headers against the block.
std::string member_name(int i)
{
    return "DIR" + std::to_string(i % 3) + (i % 2 ? "\\" : "\\SUB\\") + "F" + std::to_string(i) + ".TXT";
}

// Lengths run from 1 to 61 and are never zero; member 2 has 1 + 74 % 61 = 14 bytes.
std::string member_data(int i) { return std::string(static_cast<std::size_t>(1 + i * 37 % 61), 'd'); }

// Only the last part of each path is expected, since the listed name leaves out the directories.
std::vector<std::string> expected_names()
{
    std::vector<std::string> out;
    for (int i = 0; i < member_count; ++i)
        out.push_back("F" + std::to_string(i) + ".TXT");
    return out;
}

// An archive of one format and the walker that reads it.
struct Format {
    const char* name;
    Bytes bytes;
    // A plain function pointer, so the lambdas stored here must not capture. The time zone is
    // passed for every format to keep one signature, though only the LZH walker takes it.
    WalkResult (*walk)(ByteSource&, std::span<ArchiveEntry>, const TimeZone&);
};

TEST(ByteCursor, HeadersOverBlockEndsListAsTheyWereWritten)
{
    std::vector<LzhMember> lzh;
    std::vector<ZipMember> zip;
    std::vector<ArcMember> arc;
    for (int i = 0; i < member_count; ++i) {
        LzhMember l;
        // Levels 0, 1 and 2 take turns. Level 2 gets its name and directory from extended headers,
        // with 0xFF as the directory separator, while the other two use the path field.
        l.level = i % 3;
        if (l.level == 2)
            l.ext = {{0x01, "F" + std::to_string(i) + ".TXT"}, {0x02, "DIR\xFF"}};
        else
            l.path = member_name(i);
        l.data = member_data(i);
        lzh.push_back(l);
        ZipMember z;
        z.name = member_name(i);
        std::replace(z.name.begin(), z.name.end(), '\\', '/');
        z.data = member_data(i);
        zip.push_back(z);
        ArcMember a;
        a.name = "F" + std::to_string(i) + ".TXT";
        a.data = member_data(i);
        arc.push_back(a);
    }
    const auto zone = default_time_zone();
    const Format formats[] = {
        {"lzh", lzh_archive(lzh), [](ByteSource& s, std::span<ArchiveEntry> e, const TimeZone& z) { return walk_lzh(s, e, z); }},
        {"zip", zip_archive(zip), [](ByteSource& s, std::span<ArchiveEntry> e, const TimeZone&) { return walk_zip(s, e); }},
        {"arc", arc_archive(arc), [](ByteSource& s, std::span<ArchiveEntry> e, const TimeZone&) { return walk_arc(s, e); }},
    };
    for (const Format& f : formats) {
        // Guards the test itself: a smaller archive would put too few headers across block ends.
        ASSERT_GT(f.bytes.size(), static_cast<std::size_t>(3 * block)) << f.name;
        Listing whole;
        MemorySource memory(f.bytes);
        whole.result = f.walk(memory, whole.entries, zone);
        EXPECT_EQ(whole.result.status, WalkStatus::listed) << f.name;
        EXPECT_EQ(names(whole), expected_names()) << f.name;

        Listing trickled;
        TrickleSource trickle(f.bytes);
        trickled.result = f.walk(trickle, trickled.entries, zone);
        // The counts must agree before the loop below indexes both listings with the same number.
        ASSERT_EQ(trickled.result.count, whole.result.count) << f.name;
        for (int i = 0; i < whole.result.count; ++i) {
            const ArchiveEntry& a = whole[i];
            const ArchiveEntry& b = trickled[i];
            EXPECT_EQ(size_of(a), std::to_string(member_data(i).size())) << f.name << " " << i;
            // Comparing header_pos as well as the texts catches a walk that reads the right fields
            // but loses its place in the source.
            EXPECT_EQ(std::make_tuple(name_of(a), size_of(a), packed_of(a), date_of(a), time_of(a), attr_of(a),
                                      method_of(a), a.whole_name, a.header_pos),
                      std::make_tuple(name_of(b), size_of(b), packed_of(b), date_of(b), time_of(b), attr_of(b),
                                      method_of(b), b.whole_name, b.header_pos))
                << f.name << " " << i;
        }
    }
}

// Bytes in memory that keep where each read started and how much it got.
class RecordingSource final : public ByteSource {
public:
    explicit RecordingSource(const Bytes& bytes) : memory_(bytes) {}
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        const std::size_t n = memory_.read_at(offset, out);
        // Keeps the count delivered, not the size of the request, because the next read has to
        // start right after the bytes received.
        reads.emplace_back(offset, n);
        return n;
    }
    std::uint64_t size() override { return memory_.size(); }

    std::vector<std::pair<std::uint64_t, std::size_t>> reads;

private:
    MemorySource memory_;
};

TEST(ByteCursor, ReadsAnArchiveOfSmallMembersStraightThrough)
{
    // Each member's data is under half a block, so every header after a
    // skip lies a little past what the cursor holds: a file source needs no
    // seek, each read starting where the one before ended.
    std::vector<ArcMember> arc;
    std::vector<LzhMember> lzh;
    for (int i = 0; i < 100; ++i) {
        // Lengths jump between 0 and 1989, so short and long skips mix: member 5 has 1985 bytes
        // and member 6 has 2382 - 1990 = 392.
        const std::string data(static_cast<std::size_t>(i * 397 % 1990), 'd');
        ArcMember a;
        a.name = "F" + std::to_string(i) + ".TXT";
        a.data = data;
        arc.push_back(a);
        LzhMember l;
        l.path = a.name;
        l.data = data;
        lzh.push_back(l);
    }
    const auto zone = default_time_zone();
    const Format formats[] = {
        {"arc", arc_archive(arc), [](ByteSource& s, std::span<ArchiveEntry> e, const TimeZone&) { return walk_arc(s, e); }},
        {"lzh", lzh_archive(lzh), [](ByteSource& s, std::span<ArchiveEntry> e, const TimeZone& z) { return walk_lzh(s, e, z); }},
    };
    for (const Format& f : formats) {
        RecordingSource source(f.bytes);
        Listing l;
        l.result = f.walk(source, l.entries, zone);
        EXPECT_EQ(l.result.count, 100) << f.name;
        // With only one or two reads the check for gaps below would prove next to nothing.
        ASSERT_GT(source.reads.size(), 10u) << f.name;
        EXPECT_EQ(source.reads.front().first, 0u) << f.name;
        for (std::size_t i = 1; i < source.reads.size(); ++i) {
            const auto [offset, got] = source.reads[i - 1];
            // A read at 0 that got 100 bytes must be followed by one at 100; a lower offset means
            // bytes fetched twice, a higher one means a seek forward.
            EXPECT_EQ(source.reads[i].first, offset + got) << f.name << " read " << i;
        }
    }
}

}  // namespace
