// Archives as other tools write them, where a reader once went its own way:
// each listed by the readers and by an independent lister (lhasa, unzip)
// from the same bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sys/wait.h>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/fixtures.hpp"
#include "catalogue/lzh_reader.hpp"
#include "catalogue/zip_reader.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "support/host_dir.hpp"

namespace {

using namespace catalogue;
using namespace fixtures;

// One member as the catalogue shows it.
struct Shown {
    std::string name;
    std::string size;
    std::string packed;
    std::string crc;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << s.name << " " << s.size << " " << s.packed << " " << s.crc;
}

std::vector<Shown> shown(const Listing& l, char kind)
{
    std::vector<Shown> out;
    for (int i = 0; i < l.result.count; ++i)
        out.push_back({std::string(name_of(l[i])), std::string(size_of(l[i])), std::string(packed_of(l[i])),
                       std::string(crc_of(l[i], kind))});
    return out;
}

// A byte count as the catalogue would show it.
std::string size_text(const std::string& digits)
{
    char text[9];
    format_size(std::stoull(digits), text);
    return text;
}

std::string upper(std::string text)
{
    for (char& ch : text)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// The last part of a "/"-separated path, upper-cased, as the catalogue names a member.
std::string member_name(const std::string& path)
{
    return upper(path.substr(path.rfind('/') + 1));
}

class OtherListers : public ::testing::Test {
protected:
    // What a command run in the scratch directory writes; the test fails
    // when it ends with a status above `worst` (unzip warns with 1 of bytes
    // in front of an archive).
    std::string output_of(const std::string& command, int worst = 0)
    {
        const std::string line = "cd '" + dir_.str() + "' && " + command + " 2>/dev/null";
        FILE* pipe = popen(line.c_str(), "r");
        if (!pipe) {
            ADD_FAILURE() << command;
            return {};
        }
        std::string out;
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        const int status = pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= worst) << command << ": " << status;
        return out;
    }

    // The words of each row between a listing's first two dashed lines.
    std::vector<std::vector<std::string>> rows(const std::string& listing)
    {
        std::vector<std::vector<std::string>> out;
        std::istringstream lines(listing);
        int rules = 0;
        for (std::string line; std::getline(lines, line) && rules < 2;) {
            if (line.rfind("---", 0) == 0) {
                ++rules;
                continue;
            }
            if (rules == 1) {
                std::istringstream words(line);
                out.emplace_back();
                for (std::string w; words >> w;)
                    out.back().push_back(w);
            }
        }
        return out;
    }

    // lhasa's verbose list: permissions, packed, size, ratio, method, CRC, stamp, path.
    std::vector<Shown> lhasa_list(const std::string& file)
    {
        std::vector<Shown> out;
        for (const auto& w : rows(output_of("lhasa v " + file))) {
            std::size_t ratio = 0;
            while (ratio < w.size() && w[ratio].back() != '%')
                ++ratio;
            if (ratio < 2 || ratio + 2 >= w.size()) {
                ADD_FAILURE() << "row of lhasa not understood";
                continue;
            }
            out.push_back({member_name(w.back()), size_text(w[ratio - 1]), size_text(w[ratio - 2]), upper(w[ratio + 2])});
        }
        return out;
    }

    // unzip's verbose list: length, method, size, ratio, date, time, CRC-32, name.
    std::vector<Shown> unzip_list(const std::string& file)
    {
        std::vector<Shown> out;
        for (const auto& w : rows(output_of("unzip -v " + file, 1))) {
            if (w.size() < 8) {
                ADD_FAILURE() << "row of unzip not understood";
                continue;
            }
            out.push_back({member_name(w[7]), size_text(w[0]), size_text(w[2]), upper(w[6])});
        }
        return out;
    }

    testing_support::HostDir dir_;
};

Listing walk_lzh_bytes(const Bytes& bytes)
{
    return walk_bytes(bytes, [](ByteSource& source, std::span<ArchiveEntry> entries) {
        return walk_lzh(source, entries, default_time_zone());
    });
}

Bytes written_archive()
{
    std::vector<machine::lzh::Member> members(3);
    members[0].name = "README.TXT";
    members[0].data = Bytes(300, 'r');
    members[1].name = "DOCS\\GUIDE.TXT";
    members[1].data = Bytes{'g', 'u', 'i', 'd', 'e'};
    members[2].name = "DOCS\\SUB\\C.BIN";
    members[2].data = Bytes(2000, 0);
    return machine::lzh::write_archive(members);
}

TEST_F(OtherListers, LzhArchivesAsLhasaListsThem)
{
    LzhMember small;
    small.level = 2;
    small.ext = {{0x01, "small.txt"}};
    small.data = "SMALL DATA";
    // Padded to a total of 256 by an extended header, as one archiver does.
    LzhMember padded = small;
    padded.ext = {{0x01, "padded.txt"}, {0x7F, std::string(256 - 26 - 13 - 3, 'p')}};
    ASSERT_EQ(lzh_member(padded)[0], 0);
    // Method ids in the extractor's code, which the scan must not take for headers.
    const std::string code = std::string(40, '\x90') + "-lhd-\x02\x02\x02" + std::string(30, '\x90') + "-lh5-" +
                             std::string(600, '\xCC') + "-lh0-";
    const Bytes archive = written_archive();
    const struct {
        const char* what;
        Bytes bytes;
        Bytes for_lhasa;  // lhasa, too, takes the first method id in a program for a header
        std::size_t members;
    } cases[] = {
        {"a level-2 header padded to 256 bytes", lzh_archive({small, padded, small}), {}, 3},
        {"a level-2 header padded to 256 bytes, last", lzh_archive({small, padded}), {}, 2},
        {"a Windows program with method ids in its code", pe_program({code, "data section"}) + archive, archive, 3},
        {"a Windows program without them", pe_program({std::string(700, '\x90'), "data section"}) + archive, {}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes& for_lhasa = c.for_lhasa.empty() ? c.bytes : c.for_lhasa;
        dir_.write("A.LZH", std::string(for_lhasa.begin(), for_lhasa.end()));
        const Listing l = walk_lzh_bytes(c.bytes);
        EXPECT_EQ(l.result.status, WalkStatus::listed);
        const std::vector<Shown> theirs = lhasa_list("A.LZH");
        EXPECT_EQ(theirs.size(), c.members);
        EXPECT_EQ(shown(l, kind_lzh), theirs);
    }
}

TEST_F(OtherListers, ZipFixturesAsUnzipListsThem)
{
    ZipMember plain;
    plain.name = "plain.txt";
    // Written to a pipe at maximum compression: flags 0Ah.
    ZipMember streamed;
    streamed.name = "streamed.txt";
    streamed.method = 8;
    streamed.flags = 0x02;
    streamed.descriptor = true;
    streamed.data = std::string(40, 's');
    streamed.size = 900;
    ZipMember big;
    big.name = "big.bin";
    big.method = 8;
    big.zip64 = true;
    big.size = 5'000'000'000u;
    big.data = std::string(70, 'b');
    ZipMember big_streamed = big;
    big_streamed.name = "dir/bigger.bin";
    big_streamed.descriptor = true;
    big_streamed.size = 12'345'678'901'234u;
    ZipMember big_packed = big;
    big_packed.name = "last.bin";
    big_packed.packed = 4'300'000'000u;  // runs past the end: the last member
    const struct {
        const char* what;
        Bytes bytes;
        std::size_t members;
    } cases[] = {
        {"flags 0Ah first", zip_archive({streamed, plain, streamed}), 3},
        {"flags 0Ah after 128 bytes", zip_archive({streamed, plain}, Bytes(128, 0)), 2},
        {"zip64 sizes", zip_archive({big, plain, big_streamed, plain}), 4},
        {"zip64 after 128 bytes", zip_archive({big_streamed, big, plain}, Bytes(128, 'x')), 3},
        {"zip64 compressed size past 4 GiB", zip_archive({plain, big_packed}), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.write("A.ZIP", std::string(c.bytes.begin(), c.bytes.end()));
        const Listing l = walk_bytes(c.bytes, walk_zip);
        EXPECT_EQ(l.result.status, WalkStatus::listed);
        const std::vector<Shown> theirs = unzip_list("A.ZIP");
        EXPECT_EQ(theirs.size(), c.members);
        EXPECT_EQ(shown(l, kind_zip), theirs);
    }
}

TEST_F(OtherListers, ZipFromTheArchiverAsUnzipListsThem)
{
    std::string numbers;
    for (int i = 1; i <= 3000; ++i)
        numbers += std::to_string(i) + "\n";
    dir_.write("nums", numbers);
    dir_.write("readme", "read me\n");
    // Written to a pipe: sizes after the data. From standard input: zip64
    // sizes, in the local header when the output can be rewritten, in
    // 8-byte data descriptors when it cannot.
    output_of("zip -q -9 - readme nums | cat > S.ZIP");
    output_of("cat nums | zip -q -9 Z.ZIP - readme");
    output_of("cat nums | zip -q -9 - - readme | cat > P.ZIP");
    // Other builds of the archiver keep the maximum-compression bit in the
    // local headers of a streamed archive too: flags 0Ah.
    std::string flagged = dir_.read("S.ZIP");
    for (std::size_t at = flagged.find("PK\x03\x04"); at != std::string::npos; at = flagged.find("PK\x03\x04", at + 1))
        flagged[at + 6] = static_cast<char>(flagged[at + 6] | 0x02);
    dir_.write("F.ZIP", flagged);
    for (const char* file : {"S.ZIP", "F.ZIP", "Z.ZIP", "P.ZIP"}) {
        SCOPED_TRACE(file);
        const std::string text = dir_.read(file);
        const Listing l = walk_bytes(Bytes(text.begin(), text.end()), walk_zip);
        EXPECT_EQ(l.result.status, WalkStatus::listed);
        const std::vector<Shown> theirs = unzip_list(file);
        EXPECT_EQ(theirs.size(), 2u);
        EXPECT_EQ(shown(l, kind_zip), theirs);
    }
    EXPECT_EQ(static_cast<std::uint8_t>(flagged[6]), 0x0A);
}

}  // namespace
