// The walks over one archive's headers, each with its own rules, held to
// one answer where their rules meet: the program's LZH reader, the
// directory lookup and the stand-ins' scan; for ZIP, the local-header walk,
// the central directory and the directory lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/entry.hpp"
#include "catalogue/fixtures.hpp"
#include "catalogue/lzh_reader.hpp"
#include "catalogue/zip_reader.hpp"
#include "console/sjis_text.hpp"
#include "core/member_dir.hpp"
#include "formats/sjis_bytes.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "state/program_state.hpp"
#include "support/host_dir.hpp"

namespace {

using fixtures::Bytes;
using fixtures::operator+;

// Gives the lookups what they need besides the bytes: an archive file on drive C and a filled
// catalogue in the global program state.
class WalksAgree : public ::testing::Test {
protected:
    WalksAgree() : machine_(config()), scope_(machine_) {}

    machine::MachineConfig config() {
        machine::MachineConfig cfg;
        cfg.dos.drives = {{'C', drive_c_.str()}};
        cfg.dos.host_working_directory = drive_c_.str();
        return cfg;
    }

    // Puts the bytes on drive C and the listing into the catalogue, as the
    // program has them when it asks for a member's directory.
    void open(const char* name, const Bytes& bytes, const fixtures::Listing& listing) {
        // The file has to match the listing, because a directory lookup takes a position or index
        // from the catalogue and then reads the archive by its DOS path. The catalogue is emptied
        // first so that no entry of an earlier, longer archive stays behind.
        drive_c_.write(name, std::string(bytes.begin(), bytes.end()));
        state::program.catalogue = catalogue::Catalogue{};
        std::copy(listing.entries.begin(), listing.entries.end(), state::program.catalogue.entries.begin());
    }

    // Members are built in this order, and config() reads drive_c_ while machine_ is being built,
    // so the directory has to stay ahead of the machine. The scope refers to the machine and comes
    // after it.
    testing_support::HostDir drive_c_;
    machine::Machine machine_;
    machine::MachineScope scope_;
};

// A stored DOS path cut at its last "\" that is no second byte: the
// directory with its "\" and the name.
struct PathParts {
    std::string directory;
    std::string name;
};

// A directory entry is all directory and has an empty name. Other paths are cut after the last
// separator, or have no directory at all if there is none.
PathParts split(const machine::lzh::Entry& e) {
    if (e.is_directory()) return {e.path + "\\", ""};
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0; i < e.path.size(); ++i) {
        // Steps over the second byte of a two-byte character. In 95 5C "C.TXT" the 5C is skipped
        // and no cut is found; in 95 5C 5C "B.TXT" the cut falls on the third byte. A lead byte at
        // the very end stands alone, so nothing is read past it.
        if (formats::sjis::is_lead(static_cast<std::uint8_t>(e.path[i])) && i + 1 < e.path.size()) ++i;
        else if (e.path[i] == '\\') cut = i;
    }
    if (cut == std::string::npos) return {"", e.path};
    return {e.path.substr(0, cut + 1), e.path.substr(cut + 1)};
}

std::string upper(std::string text) {
    console::sjis_upper(text.data());
    return text;
}

// Zero-padded capitals, with room for eight digits and the closing zero: 4 digits for the 16-bit
// sum of LZH, 8 for the CRC-32 of ZIP.
std::string hex(std::uint32_t value, int digits) {
    char text[9];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// A byte count as the catalogue shows it.
std::string size_text(std::uint64_t value) {
    char text[9];
    catalogue::format_size(value, text);
    return text;
}

// The text fills all four cells without a closing zero, so the length is given when the string is
// made.
std::string attributes(std::uint8_t byte) {
    char text[4];
    catalogue::format_attributes(byte, text);
    return std::string(text, sizeof text);
}

fixtures::LzhMember member(int level, std::string path, std::vector<fixtures::LzhExt> ext = {}, std::string data = "DATA") {
    fixtures::LzhMember m;
    m.level = level;
    m.path = std::move(path);
    m.ext = std::move(ext);
    m.data = std::move(data);
    return m;
}

machine::lzh::Member written(std::string name, std::string data, bool directory = false) {
    machine::lzh::Member m;
    m.name = std::move(name);
    m.data.assign(data.begin(), data.end());
    m.directory = directory;
    m.attributes = directory ? 0 : machine::lzh::attr_archive | machine::lzh::attr_read_only;
    return m;
}

Bytes written_archive(const std::vector<machine::lzh::Member>& members) {
    const auto bytes = machine::lzh::write_archive(members);
    return Bytes(bytes.begin(), bytes.end());
}

TEST_F(WalksAgree, LzhReaderDirectoryLookupAndStandInScan) {
    // FF parts the directories inside an extended header of an LZH member, where a DOS path has a
    // backslash.
    const std::string ff = "\xFF";
    const Bytes levels = fixtures::lzh_archive({
        member(0, "README.TXT", {}, std::string(300, 'x')),
        member(0, "DOC\\SUB\\A.TXT"),
        member(0, "\x95\x5C\\B.TXT"),  // a 5Ch second byte, then a separator
        member(0, "\x95\x5C" "C.TXT"),  // the 5Ch second byte alone
        member(0, "DOC\\\x95\x5C" "D.TXT"),  // a 5Ch second byte after the last separator
        member(1, "D.TXT", {{0x02, "DOC" + ff}, {0x40, "\x07"}}),
        member(1, "DOC\\E.TXT"),
        member(1, "F.TXT", {{0x7E, "unknown"}}),
        member(2, "", {{0x00, "\x12\x34"}, {0x01, "g.c"}}),
        member(2, "", {{0x01, "h.h"}, {0x02, "src" + ff + "sub" + ff}}),
        member(2, "", {{0x02, "DOC"}, {0x01, "I.TXT"}}),  // last part not closed
    });
    // The method name in the image looks like the start of a header; a search that stopped at it
    // would begin the walk in the wrong place.
    const std::string image_text = "-lh5- inside the program";
    const Bytes self_extracting = fixtures::mz_stub(1000, image_text) + levels;
    // A program header counting no pages but some bytes in the last one: both scans start at 0.
    const Bytes no_pages = Bytes{'M', 'Z', 100, 0, 0, 0, 0x90, 0x90} + levels;
    const Bytes from_writer = written_archive({
        written("DOCS\\\x93\xFA\x96\x7B\\GUIDE.TXT", "guide"),  // DOCS\日本\GUIDE.TXT
        written("\x95\x5C\\B.TXT", std::string(2000, 'b')),
        written("DOCS\\SUB", "", true),
        written("PLAIN.TXT", "plain"),
    });
    // A level-2 header of 256 bytes (a total whose low byte is 0), and one
    // whose sizes of 4 GiB and more are in its 0x42 header, the 32-bit
    // fields holding something else.
    const Bytes large = fixtures::lzh_archive({
        member(2, "", {{0x01, "a.txt"}, {0x7F, std::string(256 - 26 - 8 - 3, 'p')}}),
        [] {
            // The 0x42 header carries the packed size first, 6 for "PACKED", and then the original
            // size.
            fixtures::LzhMember m = member(2, "", {{0x01, "huge.bin"}, {0x42, fixtures::u64_text(6) + fixtures::u64_text(5'000'000'000u)}}, "PACKED");
            m.packed = 0xFFFFFFFFu;
            // The cut leaves 705,032,704, so a reader that trusted the 32-bit field would give a
            // plausible but different size.
            m.size = static_cast<std::uint32_t>(5'000'000'000u);
            return m;
        }(),
        member(0, "DOC\\AFTER.TXT"),
    });
    // 26 bytes of fixed part, 8 for the header with a.txt and 3 + 219 for the padding make 256.
    // The low byte of that total is the first byte of the archive, where a 0 could pass for the
    // end mark.
    ASSERT_EQ(large[0], 0);
    const machine::lzh::Listing large_scan = machine::lzh::scan_archive(large);
    ASSERT_EQ(large_scan.entries.size(), 3u);
    // Fixed numbers for the scan itself, since the loop below takes the scan as its measure and
    // would not notice if all walks shared one error.
    EXPECT_EQ(large_scan.entries[1].original_size, 5'000'000'000u);
    EXPECT_EQ(large_scan.entries[1].data_size, 6u);
    const Bytes windows = fixtures::pe_program({"-lhd- and -lh5- in the extractor's code", "data"}) + levels;
    const struct {
        const char* what;
        // A reference, so the archives have to be named objects that live as long as the table.
        const Bytes& bytes;
    } archives[] = {
        {"every level", levels},
        {"behind a program image", self_extracting},
        {"behind a program header of no pages", no_pages},
        {"made by the stand-ins' writer", from_writer},
        {"a header of 256 bytes and sizes past 4 GiB", large},
        {"behind a Windows program", windows},
    };
    for (const auto& a : archives) {
        SCOPED_TRACE(a.what);
        const machine::lzh::Listing scan = machine::lzh::scan_archive(a.bytes);
        catalogue::MemorySource source(a.bytes);
        // Both searches have to settle on the same first header, also behind a program image; the
        // entry positions compared below rest on it.
        EXPECT_EQ(catalogue::find_lzh_start(source), static_cast<std::int64_t>(scan.first_header));
        const fixtures::Listing listing = fixtures::walk_bytes(
            a.bytes, [](catalogue::ByteSource& s, std::span<catalogue::ArchiveEntry> entries) {
                // The walker is called with a source and the entries, so the time zone is bound
                // here.
                return catalogue::walk_lzh(s, entries, catalogue::default_time_zone());
            });
        ASSERT_EQ(listing.result.status, catalogue::WalkStatus::listed);
        // Stops the test on a difference, because the loop uses one index for both lists.
        ASSERT_EQ(listing.result.count, static_cast<int>(scan.entries.size()));
        open("A.LZH", a.bytes, listing);

        for (int i = 0; i < listing.result.count; ++i) {
            const machine::lzh::Entry& e = scan.entries[static_cast<std::size_t>(i)];
            const catalogue::ArchiveEntry& shown = listing[i];
            const PathParts parts = split(e);
            SCOPED_TRACE(e.path);
            // The catalogue holds the last part of the path in capitals, and an empty name for a
            // directory entry.
            EXPECT_EQ(catalogue::name_of(shown), upper(parts.name));
            EXPECT_EQ(catalogue::method_of(shown), e.method);
            EXPECT_EQ(catalogue::size_of(shown), size_text(e.original_size));
            // A level-1 packed size counts the extended headers past the fixed part.
            const std::size_t fixed_part = e.level == 1 ? a.bytes[e.offset] + 2u : e.header_size;
            // For the other levels the difference is zero. For the level-1 D.TXT the two extended
            // headers take 7 and 4 bytes, so its 4 bytes of data are shown as 15.
            EXPECT_EQ(catalogue::packed_of(shown), size_text(e.data_size + e.header_size - fixed_part));
            EXPECT_EQ(catalogue::crc_of(shown, catalogue::kind_lzh), hex(e.crc, 4));
            EXPECT_EQ(catalogue::attr_of(shown), attributes(e.attributes));
            // -1 marks a member without a directory; otherwise the position is that of its header
            // in the whole file, any program in front included.
            EXPECT_EQ(shown.header_pos, parts.directory.empty() ? -1 : static_cast<std::int32_t>(e.offset));

            char directory[core::directory_text_size];
            // The lookup also succeeds for members without a directory and then gives an empty
            // text.
            EXPECT_TRUE(core::lzh_member_dir(i, "C:\\A.LZH", directory));
            EXPECT_EQ(directory, parts.directory);
        }
    }
}

TEST_F(WalksAgree, ZipLocalHeadersCentralDirectoryAndDirectoryLookup) {
    fixtures::ZipMember plain;
    plain.name = "file.txt";
    plain.method = 8;
    plain.data = std::string(70, 'z');
    // Sizes are declared, not measured: 70 packed bytes claim to hold 200, which is enough for
    // walks that compare header fields.
    plain.size = 200;
    fixtures::ZipMember folder;
    folder.name = "dir/";
    folder.data = "";
    fixtures::ZipMember nested = plain;
    nested.name = "dir/sub/File.txt";
    // Sets the top bit of the sum, so that a signed shift or a lost leading digit would show. The
    // zip64 members are copies and carry it too.
    nested.crc[3] = 0x99;
    fixtures::ZipMember utf8 = plain;
    utf8.name = "docs/\xE6\x97\xA5.txt";  // docs/日.txt
    // Bit 11 marks the name as UTF-8. The directory part is plain ASCII, so the text expected
    // below needs no conversion.
    utf8.flags = 0x0800;
    fixtures::ZipMember after_data = plain;
    after_data.name = "late/sizes.bin";
    // The sizes follow the data in a descriptor, so the walk over the local headers has to find
    // them there, while the central directory has them at hand. The next member's descriptor lacks
    // the signature.
    after_data.descriptor = true;
    fixtures::ZipMember unsigned_after = after_data;
    unsigned_after.name = "late/bare.bin";
    unsigned_after.signed_descriptor = false;
    fixtures::ZipMember zip64 = nested;
    zip64.name = "big/zip64.bin";
    zip64.zip64 = true;
    // Does not fit in 32 bits, so the size has to come from the ZIP64 fields.
    zip64.size = 5'000'000'000u;
    fixtures::ZipMember zip64_after_data = zip64;
    zip64_after_data.name = "big/late.bin";
    zip64_after_data.descriptor = true;
    const std::vector<fixtures::ZipMember> members = {plain,  folder, nested, utf8, after_data, unsigned_after,
                                                      zip64, zip64_after_data};

    const struct {
        const char* what;
        Bytes bytes;
    } archives[] = {
        {"plain", fixtures::zip_archive(members)},
        {"behind a 128-byte block", fixtures::zip_archive(members, Bytes(128, 'x'))},
    };
    for (const auto& a : archives) {
        SCOPED_TRACE(a.what);
        catalogue::MemorySource source(a.bytes);
        const std::vector<catalogue::CentralRecord> central = catalogue::read_central_directory(source);
        ASSERT_EQ(central.size(), members.size());
        EXPECT_EQ(central.back().size, 5'000'000'000u);
        const fixtures::Listing listing = fixtures::walk_bytes(a.bytes, catalogue::walk_zip);
        ASSERT_EQ(listing.result.status, catalogue::WalkStatus::listed);
        open("A.ZIP", a.bytes, listing);

        // Counts the listed members apart from k. After the skipped "dir/" the two differ by one:
        // "dir/sub/File.txt" is member 2 but entry 1.
        int shown_at = 0;
        for (std::size_t k = 0; k < members.size(); ++k) {
            const fixtures::ZipMember& m = members[k];
            if (m.name.back() == '/') continue;  // directories are not listed
            SCOPED_TRACE(m.name);
            ASSERT_LT(shown_at, listing.result.count);
            const catalogue::CentralRecord& r = central[k];
            const catalogue::ArchiveEntry& shown = listing[shown_at];
            EXPECT_EQ(catalogue::packed_of(shown), size_text(r.packed));
            EXPECT_EQ(catalogue::size_of(shown), size_text(r.size));
            // The cast is needed for the last byte: 0x99 shifted by 24 as an int would run into
            // the sign bit.
            const std::uint32_t crc = r.crc[0] | r.crc[1] << 8 | r.crc[2] << 16 | std::uint32_t{r.crc[3]} << 24;
            EXPECT_EQ(catalogue::crc_of(shown, catalogue::kind_zip), hex(crc, 8));
            const std::size_t cut = m.name.rfind('/');
            EXPECT_EQ(shown.header_pos, cut == std::string::npos ? -1 : static_cast<std::int32_t>(r.local_pos));

            // "dir/sub/File.txt" has its last slash at 7, so "dir/sub/" is kept and becomes
            // "dir\sub\", with its letter case unchanged.
            std::string expected = cut == std::string::npos ? "" : m.name.substr(0, cut + 1);
            for (char& ch : expected)
                if (ch == '/') ch = '\\';
            char directory[core::directory_text_size];
            EXPECT_TRUE(core::zip_member_dir(shown_at, "C:\\A.ZIP", directory));
            EXPECT_EQ(directory, expected);
            ++shown_at;
        }
        // The listing must not hold more than the seven files, which the checks inside the loop
        // would not notice.
        EXPECT_EQ(listing.result.count, shown_at);
    }
}

}  // namespace
