// Every reader fed cut, changed and random bytes must finish, within a read
// budget, with texts that fit their fields.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "catalogue/arc_reader.hpp"
#include "catalogue/fixtures.hpp"
#include "catalogue/lzh_reader.hpp"
#include "catalogue/zip_reader.hpp"

namespace {

using namespace catalogue;
using namespace fixtures;

// One walker with a well-formed archive for it, which the tests then cut or change. The
// std::function takes both the plain walkers and the lambdas that add a time zone.
struct Reader {
    const char* name;
    std::function<WalkResult(ByteSource&, std::span<ArchiveEntry>)> walk;
    Bytes sample;
};

// The samples mix header levels, descriptors and 64-bit sizes so that damage can reach many
// branches. Both LZH samples follow a program that contains method marks of its own, so the search
// for the first header also meets false starts.
std::vector<Reader> readers()
{
    LzhMember l0;
    l0.path = "DIR\\A.TXT";
    LzhMember l1;
    l1.level = 1;
    l1.path = "b.txt";
    l1.ext = {{0x02, "d\xFF"}, {0x40, "\x21"}};
    LzhMember l2;
    l2.level = 2;
    l2.ext = {{0x00, "cc"}, {0x01, "c.txt"}, {0x02, "x\xFFy\xFF"}};
    ZipMember z;
    z.name = "dir/z.txt";
    ZipMember zd = z;
    zd.descriptor = true;
    LzhMember padded;
    padded.level = 2;
    // The filler is 219 bytes long: 26 + 8 + 3 + 219 = 256, a header length whose low byte is
    // zero.
    padded.ext = {{0x01, "p.txt"}, {0x7F, std::string(256 - 26 - 8 - 3, 'p')}};
    LzhMember huge;
    huge.level = 2;
    // Gives the packed size 4 and an original size beyond 32 bits in a 64-bit field, while the
    // ordinary packed field is filled with ones.
    huge.ext = {{0x42, u64_text(4) + u64_text(5'000'000'000u)}, {0x01, "h.bin"}};
    huge.packed = 0xFFFFFFFFu;
    ZipMember z64 = z;
    z64.zip64 = true;
    z64.size = 5'000'000'000u;
    ZipMember z64d = z64;
    z64d.descriptor = true;
    ZipMember streamed = z;
    streamed.flags = 0x02;
    streamed.descriptor = true;
    ArcMember a1;
    a1.method = 1;
    ArcMember a8;
    a8.method = 8;
    return {
        {"lzh", [](ByteSource& s, std::span<ArchiveEntry> e) { return walk_lzh(s, e, default_time_zone()); },
         mz_stub(600, "-lh5-") + lzh_archive({l0, l1, l2})},
        {"lzh in a Windows program",
         [](ByteSource& s, std::span<ArchiveEntry> e) { return walk_lzh(s, e, default_time_zone()); },
         pe_program({"-lhd- -lh5-"}) + lzh_archive({l2, padded, huge})},
        {"zip", walk_zip, zip_archive({z, zd, z})},
        {"zip64", walk_zip, zip_archive({z64, streamed, z64d})},
        {"arc", walk_arc, arc_archive({a1, a8})},
    };
}

void check_walk(const Reader& r, const Bytes& bytes, const std::string& what)
{
    // Generous for a byte-by-byte scan and a few reads per header; far below
    // what a walk that went round in circles would ask for.
    CountingSource source(bytes, 16 * bytes.size() + 200);
    std::vector<ArchiveEntry> entries(8);
    WalkResult result;
    ASSERT_NO_THROW(result = r.walk(source, entries)) << r.name << " " << what;
    ASSERT_GE(result.count, 0) << what;
    // The count may not pass the 8 entries supplied, or the loop below would index beyond the
    // vector.
    ASSERT_LE(result.count, 8) << what;
    for (int i = 0; i < result.count; ++i) {
        const ArchiveEntry& e = entries[static_cast<std::size_t>(i)];
        EXPECT_LE(name_of(e).size(), 12u) << r.name << " " << what;
        EXPECT_LE(size_of(e).size(), 8u) << r.name << " " << what;
        EXPECT_LE(packed_of(e).size(), 8u) << r.name << " " << what;
        // Date and time must have their full width even when the stored values are damaged; the
        // other texts only have an upper limit.
        EXPECT_EQ(date_of(e).size(), 10u) << r.name << " " << what;
        EXPECT_EQ(time_of(e).size(), 8u) << r.name << " " << what;
        EXPECT_EQ(e.tag, '0');
    }
}

TEST(DamagedArchives, EveryCutOfTheSamples)
{
    for (const Reader& r : readers()) {
        std::vector<ArchiveEntry> whole(8);
        MemorySource source(r.sample);
        // The whole sample must list completely first, otherwise its cuts would exercise little of
        // the walker.
        ASSERT_EQ(r.walk(source, whole).count, r.name == std::string("arc") ? 2 : 3) << r.name;
        // Runs from the empty file up to and including the whole sample.
        for (std::size_t n = 0; n <= r.sample.size(); ++n)
            check_walk(r, Bytes(r.sample.begin(), r.sample.begin() + static_cast<std::ptrdiff_t>(n)),
                       "cut at " + std::to_string(n));
    }
}

TEST(DamagedArchives, ChangedAndRandomBytes)
{
    // The fixed seed gives the same bytes on each run, so a reported round can be repeated. Adding
    // a reader or another draw shifts the values for what comes after it.
    std::mt19937 random(20240611);
    for (const Reader& r : readers()) {
        for (int round = 0; round < 2000; ++round) {
            Bytes bytes = r.sample;
            const int changes = 1 + static_cast<int>(random() % 6);
            for (int i = 0; i < changes; ++i) {
                const std::size_t at = random() % bytes.size();
                // Mostly small and extreme values: they are the ones that turn sizes round.
                const std::uint8_t values[] = {0x00, 0x01, 0x02, 0xFF, 0xFE, 0x80, 0x1A, '-', 'P'};
                // About half the changes pick from the list and the rest take any byte. A place
                // can be hit twice or get its old value back, so fewer bytes may differ than
                // changes were made.
                bytes[at] = random() % 2 ? values[random() % std::size(values)] : static_cast<std::uint8_t>(random());
            }
            check_walk(r, bytes, "round " + std::to_string(round));
        }
        for (int round = 0; round < 300; ++round) {
            // Lengths run from 1 to 700. The copied start is at most 40 bytes and is cut to the
            // buffer, so 27 bytes receive only 27; the sample must be at least that long.
            Bytes bytes(1 + random() % 700);
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(random());
            // Give some of them a valid start so that the walk gets going.
            if (round % 2 == 0)
                std::copy(r.sample.begin(), r.sample.begin() + std::min<std::ptrdiff_t>(40, bytes.size()), bytes.begin());
            check_walk(r, bytes, "random " + std::to_string(round));
        }
    }
}

}  // namespace
