/*
 * Checks the bundled sample archive samples/DEMO.LZH by reading it in up to two independent ways.
 * The first test needs only scan_archive and compares the listed paths, methods and attributes
 * with a fixed table. When ZARVO_HAVE_LHASA is defined, two more tests unpack the same bytes with
 * read_with_lhasa and match its members to the listing by index, so both readers must report
 * members in the same order. Each test loads the file afresh, and no state is shared between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "machine/tools/lhasa_reader.hpp"
#include "machine/tools/lzh_writer.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that can't be opened gives an empty vector rather than an error, so callers have to
// notice the empty result themselves.
Bytes sample_bytes() {
    std::ifstream in(std::string(ZARVO_SOURCE_DIR) + "/samples/DEMO.LZH", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* const japanese_name = "\x93\xfa\x96\x7b\x8c\xea.TXT";                   // 日本語.TXT
const char* const katakana_name = "\xb6\xc0\xb6\xc5.TXT";                           // ｶﾀｶﾅ.TXT
const char* const kanji_dir_file = "\x8a\xbf\x8e\x9a\\\x83\x81\x83\x82.TXT";        // 漢字\メモ.TXT

// Text as a DOS machine in Japan keeps it: every line ends in CR LF, and
// every lead byte has a second byte that can follow it.
bool is_dos_shift_jis_text(const Bytes& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t b = text[i];
        if (b == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            if (i + 1 >= text.size()) return false;
            // Stepping over the second byte keeps it from being judged as a lead byte on the next
            // pass. For 93 FA, FA is consumed here; otherwise it would count as the start of
            // another pair.
            const std::uint8_t t = text[++i];
            if (t < 0x40 || t > 0xFC || t == 0x7F) return false;
        }
    }
    return !text.empty() && text.back() == '\n';
}

}  // namespace

TEST(SampleArchive, ListsTheDocumentedMembers) {
    const Bytes archive = sample_bytes();
    ASSERT_FALSE(archive.empty()) << "samples/DEMO.LZH is missing";
    const auto listing = machine::lzh::scan_archive(archive);
    std::map<std::string, machine::lzh::Entry> by_path;
    for (const auto& e : listing.entries) {
        EXPECT_EQ(e.level, 2) << e.path;
        by_path[e.path] = e;
    }
    // The map keeps one entry per path, so a repeated path makes it smaller than the listing.
    ASSERT_EQ(by_path.size(), listing.entries.size()) << "a path appears twice";

    struct Expect {
        const char* path;
        const char* method;
        std::uint8_t attributes;
    };
    // Members outside this table are allowed, and order doesn't matter. Attributes are DOS bits:
    // 0x21 is archive (0x20) plus read-only (0x01), 0x22 adds hidden (0x02) instead, and 0x10
    // marks a directory.
    const Expect expected[] = {
        {"README.TXT", "-lh5-", 0x20},
        {japanese_name, "-lh5-", 0x20},
        {katakana_name, "-lh5-", 0x20},
        {"READONLY.TXT", "-lh5-", 0x21},
        {"HIDDEN.TXT", "-lh5-", 0x22},
        {"NESTED.LZH", "-lh0-", 0x20},
        {"DOCS", "-lhd-", 0x10},
        {"DOCS\\JAPANESE", "-lhd-", 0x10},
        {"DOCS\\JAPANESE\\HAIKU.TXT", "-lh5-", 0x20},
        {"DATA\\ZEROS.BIN", "-lh5-", 0x20},
        {"DATA\\NOISE.BIN", "-lh0-", 0x20},
        {"DATA\\EMPTY.DAT", "-lh0-", 0x20},
        {"\x8a\xbf\x8e\x9a", "-lhd-", 0x10},
        {kanji_dir_file, "-lh5-", 0x20},
    };
    for (const auto& x : expected) {
        SCOPED_TRACE(x.path);
        const auto it = by_path.find(x.path);
        // Stops the test before the end iterator is dereferenced. It also means the by_path[...]
        // lookups after the loop find existing entries instead of inserting blank ones.
        ASSERT_NE(it, by_path.end());
        EXPECT_EQ(it->second.method, x.method);
        EXPECT_EQ(it->second.attributes, x.attributes);
    }
    EXPECT_GT(by_path["DATA\\ZEROS.BIN"].original_size, 65536u);
    EXPECT_EQ(by_path["DATA\\EMPTY.DAT"].original_size, 0u);
}

#ifdef ZARVO_HAVE_LHASA

TEST(SampleArchive, EveryMemberExtractsWithItsCrc) {
    const Bytes archive = sample_bytes();
    const auto listing = machine::lzh::scan_archive(archive);
    const auto members = testsupport::read_with_lhasa(archive);
    // The loop indexes both lists with the same i, so equal sizes must be established first.
    ASSERT_EQ(members.size(), listing.entries.size());
    ASSERT_GE(members.size(), 20u);
    bool saw_long_text = false;
    bool saw_japanese_name = false;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto& m = members[i];
        const auto& e = listing.entries[i];
        SCOPED_TRACE(e.path);
        EXPECT_EQ(m.method, e.method);
        EXPECT_EQ(m.os_type, 'M');
        EXPECT_EQ(m.data.size(), m.length);
        // The CRC is recomputed from the unpacked bytes and compared with the one lhasa reports,
        // which must in turn equal the one scan_archive read.
        EXPECT_EQ(testsupport::reference_crc16(m.data), m.crc);
        EXPECT_EQ(m.crc, e.crc);
        const std::string& p = e.path;
        const bool text = p.size() > 4 && (p.ends_with(".TXT") || p.ends_with(".C") ||
                                           p.ends_with(".H") || p.ends_with("MAKEFILE"));
        if (text) {
            EXPECT_TRUE(is_dos_shift_jis_text(m.data));
        }
        if (p == japanese_name) {
            saw_japanese_name = true;
            // liblhasa gives names of MS-DOS archives in lower case.
            EXPECT_EQ(m.filename, "\x93\xfa\x96\x7b\x8c\xea.txt");
        }
        // Second bytes below 0x40 are rejected by the text check, so in a text that passes it
        // every 0x0A counted here is a real line end.
        if (text && std::count(m.data.begin(), m.data.end(), '\n') >= 200) saw_long_text = true;
    }
    EXPECT_TRUE(saw_japanese_name);
    EXPECT_TRUE(saw_long_text) << "a text of a few hundred lines to page through";
}

TEST(SampleArchive, InnerArchivesOpen) {
    const Bytes archive = sample_bytes();
    const auto listing = machine::lzh::scan_archive(archive);
    const auto members = testsupport::read_with_lhasa(archive);
    ASSERT_EQ(members.size(), listing.entries.size());
    // Finds the index by path in the listing and returns the unpacked bytes at that index. An
    // unknown path gives an empty vector.
    auto data_of = [&](std::string_view path) -> Bytes {
        for (std::size_t i = 0; i < listing.entries.size(); ++i)
            if (listing.entries[i].path == path) return members[i].data;
        return {};
    };

    const Bytes zip = data_of("INNER.ZIP");
    // Guards the begin() + 4 below against a short or absent member.
    ASSERT_GE(zip.size(), 4u);
    EXPECT_TRUE(std::equal(zip.begin(), zip.begin() + 4, "PK\x03\x04"));
    // ZIP headers store member names uncompressed, so a plain substring search finds them without
    // unpacking.
    const std::string zip_text(zip.begin(), zip.end());
    for (const char* name : {"HELLO.TXT", "NUMBERS.TXT", "NOTE.TXT"})
        EXPECT_NE(zip_text.find(name), std::string::npos) << name;

    const Bytes nested = data_of("NESTED.LZH");
    const auto inner = machine::lzh::scan_archive(nested);
    // Must hold before entries[2] is read.
    ASSERT_EQ(inner.entries.size(), 3u);
    EXPECT_EQ(inner.entries[2].path, "LEVEL2\\DEEPEST.TXT");
    const auto inner_members = testsupport::read_with_lhasa(nested);
    ASSERT_EQ(inner_members.size(), 3u);
    for (const auto& m : inner_members) EXPECT_EQ(testsupport::reference_crc16(m.data), m.crc);
}

#endif  // ZARVO_HAVE_LHASA
