/*
 * Checks the LZH writer, its Huffman encoder and the code that scans and rewrites archives.
 * Generated data is packed and then decoded by liblhasa where that is built in, so an error shared
 * by the machine's own writer and reader still shows. Header tests take the encoded bytes apart by
 * offset. The deletion tests join members of levels 0, 1 and 2 by hand, put a zero byte after them
 * as the end mark, and compare the rewritten archive byte for byte with the same parts joined
 * without the deleted ones. Fixed seeds and times keep the data repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "machine/tools/lh5_encoder.hpp"
#include "machine/tools/lhasa_reader.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "support/missing_package.hpp"

using namespace machine::lzh;
using testsupport::reference_crc16;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A fixed pseudo-random sequence, so that every run sees the same data.
struct Lcg {
    // The low bits of such a generator repeat after short periods, so next() drops the lowest
    // eight.
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

Bytes random_bytes(std::size_t n, std::uint32_t seed) {
    Lcg g{seed};
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(g.next());
    return out;
}

// Text-like data: words drawn at random from a small list.
Bytes word_soup(std::size_t n, std::uint32_t seed) {
    static const char* const words[] = {"archive ", "member ", "header ", "level ",
                                        "window ", "\x93\xfa\x96\x7b ", "tree\r\n",
                                        "code ", "length ", "position "};
    Lcg g{seed};
    Bytes out;
    while (out.size() < n) {
        // The 10 is the number of words in the list above; the two must change together.
        const std::string_view w = words[g.next() % 10];
        out.insert(out.end(), w.begin(), w.end());
    }
    // The last word usually runs past n, so it is cut to give exactly the length asked for.
    out.resize(n);
    return out;
}

// Bytes whose counts follow the Fibonacci numbers, in random order: the
// shape that makes plain Huffman codes longer than 16 bits.
Bytes fibonacci_counts() {
    Bytes out;
    std::uint32_t a = 1, b = 1;
    // The 26 counts run 1, 1, 2, 3, 5 and so on up to 121393, 317810 bytes in all. Merging the two
    // rarest each time would give the rarest symbols codes of 25 bits. sym * 7 keeps the values
    // distinct and ends at 175, within a byte.
    for (int sym = 0; sym < 26; ++sym) {
        out.insert(out.end(), a, static_cast<std::uint8_t>(sym * 7));
        const std::uint32_t c = a + b;
        a = b;
        b = c;
    }
    Lcg g{99};
    // Swaps each position with a random one at or before it. Without the shuffle the data would be
    // plain runs, which turn into matches and hide the skewed counts.
    for (std::size_t i = out.size() - 1; i > 0; --i) std::swap(out[i], out[g.next() % (i + 1)]);
    return out;
}

// The header's own CRC: over the whole header with its CRC field zeroed.
std::uint16_t header_crc_of(Bytes header) {
    // The CRC extended header is written first, right after the fixed part.
    EXPECT_EQ(header[26], 0x00);
    // The header was passed by value, so clearing the two CRC bytes leaves the caller's copy as it
    // was. Byte 26 is the type of the extended header, and 27 and 28 hold its CRC.
    header[27] = header[28] = 0;
    return reference_crc16(header);
}

// liblhasa folds the names of MS-DOS archives to lower case when they hold
// no lower-case byte, so names it reports are compared without case.
std::string folded(std::string s) {
    // This goes byte by byte, so the second byte of a Shift-JIS character can change too. Where
    // such names are compared, both sides go through it.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The default time is fixed, so encoding the same member twice gives the same bytes. Tests that
// compare a rewritten archive with separately encoded members depend on that.
Member file(std::string name, Bytes data, std::uint32_t time = 850000000u) {
    Member m;
    m.name = std::move(name);
    m.data = std::move(data);
    m.time = time;
    return m;
}

Member dir(std::string name, std::uint32_t time = 850000000u) {
    Member m;
    m.name = std::move(name);
    m.directory = true;
    m.time = time;
    return m;
}

}  // namespace

TEST(LzhCrc16, MatchesBitwiseReferenceAndChains) {
    const std::vector<Bytes> inputs = {
        {}, bytes("A"), bytes("123456789"), random_bytes(1000, 1), Bytes(300, 0xFF),
    };
    for (const Bytes& in : inputs) {
        EXPECT_EQ(crc16(in), reference_crc16(in)) << "length " << in.size();
        // Cuts at the start, a third of the way in and at the end, so either part may be empty.
        // The CRC of an empty part must hand back the starting value.
        for (std::size_t cut : {std::size_t(0), in.size() / 3, in.size()}) {
            const std::span<const std::uint8_t> all(in);
            // The second argument is the CRC so far: feeding the first part's result into the
            // second must equal one pass over everything.
            EXPECT_EQ(crc16(all.subspan(cut), crc16(all.first(cut))), crc16(in));
        }
    }
    // The published check value of this CRC.
    EXPECT_EQ(crc16(bytes("123456789")), 0xBB3D);
}

#ifndef ZARVO_HAVE_LHASA
// Reports a skipped test where liblhasa is absent. Everything in the #else branch is then left out
// of the build, including the header layout tests, while the tests after the matching #endif still
// run.
TEST(LzhWriterRoundTrip, LhasaCrossChecks) {
    ZARVO_SKIP_FOR_MISSING_PACKAGE("built without liblhasa-dev: nothing is checked against liblhasa");
}
#else

struct RoundTripCase {
    const char* label;
    Bytes data;
    const char* method;
};

TEST(LzhWriterRoundTrip, LhasaDecodesEveryKindOfData) {
    Bytes two_bytes = random_bytes(5000, 7);
    // The top bit of each random byte picks one of two letters, so a literal needs only about one
    // bit and the data must shrink.
    for (auto& b : two_bytes) b = (b & 0x80) ? 'a' : 'b';
    // The same 8 KiB twice: matches reach back the full window.
    Bytes window_repeat = random_bytes(lh5_window, 3);
    window_repeat.insert(window_repeat.end(), window_repeat.begin(), window_repeat.end());
    // More than 65535 bytes, so a length kept in 16 bits would come out wrong. The closing 'y'
    // shows that the run ends where it should.
    Bytes long_run(70000, 'x');
    long_run.push_back('y');
    // Long enough that a whole block holds nothing but one kind of match.
    Bytes huge_run(2 * 16384 * lh5_max_match + 5, 0);

    // The method is the one the writer should choose by itself. Data that would not get smaller is
    // stored as -lh0-, which covers the empty input, the single byte and the random bytes.
    const std::vector<RoundTripCase> cases = {
        {"empty", {}, "-lh0-"},
        {"one byte", bytes("Z"), "-lh0-"},
        {"short text", bytes("hello, hello, hello, hello\r\n"), "-lh5-"},
        {"one byte repeated", Bytes(1000, 'a'), "-lh5-"},
        {"two symbols at random", two_bytes, "-lh5-"},
        {"random", random_bytes(5000, 11), "-lh0-"},
        {"window-long repeat", window_repeat, "-lh5-"},
        {"text over 64 KiB", word_soup(200000, 5), "-lh5-"},
        {"run over 64 KiB", long_run, "-lh5-"},
        {"skewed counts", fibonacci_counts(), "-lh5-"},
        {"blocks of one symbol", huge_run, "-lh5-"},
        {"several blocks", word_soup(600000, 9), "-lh5-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<Member> members = {file("DATA.BIN", c.data, 900000000u)};
        const Bytes archive = write_archive(members);
        const auto read = testsupport::read_with_lhasa(archive);
        ASSERT_EQ(read.size(), 1u);
        const auto& m = read[0];
        EXPECT_EQ(m.method, c.method);
        EXPECT_EQ(m.filename, "data.bin");
        EXPECT_EQ(m.level, 2);
        EXPECT_EQ(m.os_type, 'M');
        EXPECT_EQ(m.timestamp, 900000000u);
        EXPECT_EQ(m.length, c.data.size());
        EXPECT_EQ(m.crc, reference_crc16(c.data));
        EXPECT_TRUE(m.data == c.data) << "decoded " << m.data.size() << " of " << c.data.size();
        // Packing is chosen only where it saves space, so a -lh5- member must be strictly shorter
        // than its data.
        if (std::string_view(c.method) == "-lh5-") {
            EXPECT_LT(m.compressed_length, c.data.size());
        }
        ASSERT_TRUE(m.has_common_crc);
        EXPECT_EQ(m.common_crc, header_crc_of(m.raw_header));
        // A level 2 header starts with its own total size, low byte first.
        EXPECT_EQ(m.raw_header.size(), archive[0] | (archive[1] << 8));
        EXPECT_EQ(archive.back(), 0) << "end mark";
    }
}

TEST(LzhWriterRoundTrip, LargerWindowsReachFurtherBack) {
    // Random blocks repeated at distances only the larger windows reach.
    struct WindowCase {
        Method method;
        const char* id;
        std::size_t distance;
    };
    // A distance of 30000 is beyond the 8 KiB window of -lh5- but inside the 32 KiB of -lh6-;
    // 65000 is beyond that and just inside the 64 KiB of -lh7-.
    for (const WindowCase& c : {WindowCase{Method::lh6, "-lh6-", 30000}, WindowCase{Method::lh7, "-lh7-", 65000}}) {
        SCOPED_TRACE(c.id);
        Bytes data = random_bytes(c.distance, 4);
        data.insert(data.end(), data.begin(), data.end());
        const Bytes text = word_soup(100000, 2);
        data.insert(data.end(), text.begin(), text.end());
        const auto read = testsupport::read_with_lhasa(write_archive(std::vector<Member>{file("W.BIN", data)}, c.method));
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].method, c.id);
        EXPECT_TRUE(read[0].data == data);
        // The bound allows for the random block once, at its full length, and for half of the
        // text. The second copy gets no allowance of its own.
        EXPECT_LT(read[0].compressed_length, c.distance + text.size() / 2) << "the repeat was found";
    }
}

TEST(Lh5Encoder, TinyStreamsDecode) {
    // Inputs too small to pay off as members, so only the bare stream shows
    // whether trees of one or two symbols and the shortest blocks are right.
    const std::vector<Bytes> inputs = {
        bytes("a"), bytes("ab"), Bytes{0, 1}, bytes("aaa"), bytes("abcabc"), bytes("abcabcabcd"),
        Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, random_bytes(40, 21),
    };
    for (const Bytes& in : inputs) {
        const Bytes packed = compress_lh5(in);
        EXPECT_TRUE(testsupport::decode_with_lhasa("-lh5-", packed, in.size()) == in)
            << "length " << in.size();
    }
    // No input gives no stream at all, not even an empty block.
    EXPECT_TRUE(compress_lh5({}).empty());
}

TEST(Lh5Encoder, AwkwardInputsRoundTripInEveryWindow) {
    const auto repeated = [](std::size_t distance) {
        Bytes data = random_bytes(distance, 31);
        data.insert(data.end(), data.begin(), data.end());
        return data;
    };
    // 768 bytes: all values rising, then falling, then rising again, so that every literal is used
    // and each equally often.
    Bytes every_value;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) every_value.push_back(static_cast<std::uint8_t>(round == 1 ? 255 - b : b));
    // Long runs that cross the encoder's chunks, between pieces of noise.
    Bytes runs_and_noise;
    // The runs grow from 9000 to 24005 bytes and the noise between them from 1 to 3501, so the
    // borders fall at uneven places.
    for (std::size_t piece = 0; piece < 6; ++piece) {
        runs_and_noise.insert(runs_and_noise.end(), 9000 + piece * 3001, static_cast<std::uint8_t>(piece));
        const Bytes noise = random_bytes(700 * piece + 1, static_cast<std::uint32_t>(piece));
        runs_and_noise.insert(runs_and_noise.end(), noise.begin(), noise.end());
    }
    // Text, then noise, then text again: statistics that change.
    Bytes mixed = word_soup(150000, 12);
    const Bytes noise = random_bytes(90000, 13);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    const Bytes more_text = word_soup(150000, 14);
    mixed.insert(mixed.end(), more_text.begin(), more_text.end());

    struct Case {
        const char* label;
        Bytes data;
        std::size_t lh5_bound;  // the -lh5- stream is shorter than this; 0: no bound
    };
    // A random block repeated within the window costs about one window plus a little for the
    // matches, hence lh5_window + 300. One byte further and the start of the copy is out of reach,
    // so that case has no bound.
    const std::vector<Case> cases = {
        {"one byte", bytes("Q"), 0},
        {"run past the longest match", Bytes(3 * lh5_max_match + 7, 'r'), 40},
        {"every byte value", every_value, 0},
        {"repeat one short of the window", repeated(lh5_window - 1), lh5_window + 300},
        {"repeat at the whole window", repeated(lh5_window), lh5_window + 300},
        {"repeat just past the window", repeated(lh5_window + 1), 0},
        {"incompressible", random_bytes(100000, 17), 0},
        // More literals than one block can count.
        {"noise over many blocks", random_bytes(200000, 19), 0},
        {"runs across chunks", runs_and_noise, 0},
        {"text and noise", mixed, 0},
        {"large text", word_soup(1 << 20, 23), (1 << 20) / 3},
    };
    // Ties the window size given to the encoder to the method id that tells liblhasa which decoder
    // to use. A mismatched pair would decode wrongly.
    const std::pair<int, const char*> windows[] = {
        {lh5_dictionary_bits, "-lh5-"}, {lh6_dictionary_bits, "-lh6-"}, {lh7_dictionary_bits, "-lh7-"}};
    for (const auto& c : cases) {
        for (const auto& [dictionary_bits, method] : windows) {
            SCOPED_TRACE(std::string(c.label) + " " + method);
            const Bytes packed = compress_static_huffman(c.data, dictionary_bits);
            EXPECT_TRUE(testsupport::decode_with_lhasa(method, packed, c.data.size()) == c.data);
            // The bounds were set for the smallest window, so only the -lh5- stream is held to
            // them; the larger windows are checked by decoding alone.
            if (dictionary_bits == lh5_dictionary_bits && c.lh5_bound != 0) {
                EXPECT_LT(packed.size(), c.lh5_bound);
            }
        }
    }
}

TEST(LzhWriterRoundTrip, StoredWhenAsked) {
    // This text would shrink if packed, so finding it stored shows that the method asked for was
    // obeyed.
    const Bytes text = word_soup(10000, 1);
    const auto read = testsupport::read_with_lhasa(
        write_archive(std::vector<Member>{file("A.TXT", text)}, Method::lh0));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].method, "-lh0-");
    EXPECT_TRUE(read[0].data == text);
}

TEST(LzhWriterRoundTrip, DirectoriesAndShiftJisNames) {
    // "\x83\x5c" (a katakana whose second byte is "\") must stay one name.
    const std::vector<Member> members = {
        dir("DOCS"),
        file("DOCS\\README.TXT", bytes("read me\r\n")),
        file("docs/sub/deep/A.TXT", bytes("deep\r\n")),
        file("\x83\x5c\x83\x74\x83\x67\\\x95\x5c.TXT", bytes("table\r\n")),
        file("\x93\xfa\x96\x7b\x8c\xea.TXT", bytes("nihongo\r\n")),
        dir("\x8a\xbf\x8e\x9a\\"),
    };
    const Bytes archive = write_archive(members);
    const auto read = testsupport::read_with_lhasa(archive);
    ASSERT_EQ(read.size(), members.size());
    struct Expect {
        const char* path;
        const char* filename;
        const char* method;
    };
    // liblhasa reports directories with "/" between and after the parts, and an empty file name
    // for a directory entry. The files are too short to gain from packing, so they are stored.
    const Expect expect[] = {
        {"DOCS/", "", "-lhd-"},
        {"DOCS/", "README.TXT", "-lh0-"},
        {"docs/sub/deep/", "A.TXT", "-lh0-"},
        {"\x83\x5c\x83\x74\x83\x67/", "\x95\x5c.TXT", "-lh0-"},
        {"", "\x93\xfa\x96\x7b\x8c\xea.TXT", "-lh0-"},
        {"\x8a\xbf\x8e\x9a/", "", "-lhd-"},
    };
    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(folded(read[i].path), folded(expect[i].path));
        EXPECT_EQ(folded(read[i].filename), folded(expect[i].filename));
        EXPECT_EQ(read[i].method, expect[i].method);
        EXPECT_TRUE(read[i].data == members[i].data);
    }

    // The machine's own walk gives the DOS paths back.
    const Listing listing = scan_archive(archive);
    // The scan turns both kinds of separator into "\", keeps the case as written, and drops the
    // one at the end of a directory's name.
    const char* const dos_paths[] = {
        "DOCS", "DOCS\\README.TXT", "docs\\sub\\deep\\A.TXT",
        "\x83\x5c\x83\x74\x83\x67\\\x95\x5c.TXT", "\x93\xfa\x96\x7b\x8c\xea.TXT", "\x8a\xbf\x8e\x9a",
    };
    ASSERT_EQ(listing.entries.size(), members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(listing.entries[i].path, dos_paths[i]);
        EXPECT_EQ(listing.entries[i].level, 2);
    }
    EXPECT_TRUE(listing.entries[0].is_directory());
    // dir() sets only the directory flag, so the attribute bit found here was added while writing.
    EXPECT_EQ(listing.entries[0].attributes & attr_directory, attr_directory);
}

TEST(LzhWriterHeader, LayoutOfALevelTwoHeader) {
    Member m = file("SRC\\MAIN.C", bytes("int main(void) { return 0; }\r\n"), 0x12345678u);
    m.attributes = attr_archive | attr_read_only;
    // encode_member gives one header and its data without an end mark; write_archive is what adds
    // the closing zero.
    const Bytes out = encode_member(m);
    const unsigned total = out[0] | (out[1] << 8);
    EXPECT_EQ(std::string(out.begin() + 2, out.begin() + 7), "-lh0-");
    // Sizes have four bytes, low one first. The data is 30 bytes long, so comparing the lower two
    // is enough.
    EXPECT_EQ(out[7] | (out[8] << 8), m.data.size()) << "compressed size";
    EXPECT_EQ(out[11] | (out[12] << 8), m.data.size()) << "original size";
    EXPECT_EQ(std::uint32_t(out[15] | (out[16] << 8) | (out[17] << 16) | (out[18] << 24)), 0x12345678u);
    // 21h is the archive bit 20h plus the read-only bit 01h, the attributes given above. The same
    // value is expected in the 40h extended header.
    EXPECT_EQ(out[19], 0x21);
    EXPECT_EQ(out[20], 2);
    EXPECT_EQ(out[21] | (out[22] << 8), reference_crc16(m.data));
    EXPECT_EQ(out[23], 'M');
    EXPECT_EQ(total + m.data.size(), out.size());

    // Extended headers: CRC, file name, directory (FFh after each part),
    // attribute, then a size of 0 at the end of the header.
    std::vector<std::pair<int, Bytes>> exts;
    std::size_t at = 24;
    // A size counts its own two bytes, the type byte and the data: "MAIN.C" gives 2 + 1 + 6 = 9.
    // Adding it to the position leads straight to the next size field.
    for (unsigned size = out[at] | (out[at + 1] << 8); size != 0; size = out[at] | (out[at + 1] << 8)) {
        // A size below 3 could not hold its own field and a type. Stopping here also keeps the
        // byte range below from ending before it starts.
        ASSERT_GE(size, 3u);
        exts.push_back({out[at + 2], Bytes(out.begin() + at + 3, out.begin() + at + size)});
        at += size;
    }
    // The closing zero size takes the last two bytes of the header, so nothing may lie between it
    // and the data.
    EXPECT_EQ(at + 2, total);
    ASSERT_EQ(exts.size(), 4u);
    EXPECT_EQ(exts[0].first, 0x00);
    EXPECT_EQ(exts[1].first, 0x01);
    EXPECT_EQ(exts[1].second, bytes("MAIN.C"));
    EXPECT_EQ(exts[2].first, 0x02);
    EXPECT_EQ(exts[2].second, bytes("SRC\xff"));
    EXPECT_EQ(exts[3].first, 0x40);
    EXPECT_EQ(exts[3].second[0], 0x21);
    // The CRC covers the whole header, this field included, which is why the field counts as zero
    // in the calculation.
    EXPECT_EQ(exts[0].second[0] | (exts[0].second[1] << 8),
              header_crc_of(Bytes(out.begin(), out.begin() + total)));
}

TEST(LzhWriterHeader, TotalSizeNeverEndsInAZeroByte) {
    // 39 fixed bytes plus the name: names of 217 and 473 bytes would give
    // totals of 256 and 512, whose first byte reads as the end mark.
    for (std::size_t name_length : {216u, 217u, 218u, 473u}) {
        SCOPED_TRACE(name_length);
        // The extension is part of the length under test, so four characters are taken off the
        // filler.
        const std::string name = std::string(name_length - 4, 'N') + ".TXT";
        const std::vector<Member> members = {file(name, bytes("one\r\n")), file("B.TXT", bytes("two\r\n"))};
        const Bytes archive = write_archive(members);
        // Only the low byte of the total matters here: a total of 256 would be stored as 00h 01h,
        // and a reader would stop there and miss B.TXT.
        EXPECT_NE(archive[0], 0);
        const auto read = testsupport::read_with_lhasa(archive);
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0].filename, folded(name));
        EXPECT_TRUE(read[1].data == bytes("two\r\n"));
        EXPECT_EQ(read[0].common_crc, header_crc_of(read[0].raw_header));
        EXPECT_EQ(scan_archive(archive).entries.size(), 2u);
    }
}

#endif  // ZARVO_HAVE_LHASA

TEST(Lh5Encoder, HuffmanLengthsAreCompleteAndLimited) {
    struct Case {
        const char* label;
        std::vector<std::uint32_t> freq;
        int max_length;
        std::vector<std::uint8_t> expected;  // empty: check the properties only
    };
    // Thirty Fibonacci counts would give codes up to 29 bits long without a limit, so the limit of
    // 16 has real work to do.
    std::vector<std::uint32_t> fib = {1, 1};
    while (fib.size() < 30) fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
    std::vector<std::uint32_t> fib_gaps;
    for (auto f : fib) {
        fib_gaps.push_back(f);
        fib_gaps.push_back(0);
    }
    // For {5, 0, 1, 1, 2} the two ones join to 2, then join the other 2 to make 4, and last the 5,
    // which gives lengths 1, 0, 3, 3, 2. A lone symbol gets length 0. Sixteen symbols under a
    // limit of 4 fill all 16 codes, so each must come out at 4 bits however skewed the counts are.
    const std::vector<Case> cases = {
        {"two", {1, 1}, 16, {1, 1}},
        {"unused symbols get 0", {5, 0, 1, 1, 2}, 16, {1, 0, 3, 3, 2}},
        {"flat", {3, 3, 3, 3}, 16, {2, 2, 2, 2}},
        {"one in use", {0, 9, 0}, 16, {0, 0, 0}},
        {"none in use", {0, 0}, 16, {0, 0}},
        {"skewed, limited to 16", fib, 16, {}},
        {"skewed with gaps, limited to 16", fib_gaps, 16, {}},
        {"skewed, limited to 5", std::vector<std::uint32_t>(fib.begin(), fib.begin() + 20), 5, {}},
        {"skewed, exactly full at the limit", std::vector<std::uint32_t>(fib.begin(), fib.begin() + 16), 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto lengths = huffman_code_lengths(c.freq, c.max_length);
        ASSERT_EQ(lengths.size(), c.freq.size());
        // Cases with known lengths stop here. The checks below would not hold for none or one
        // symbol in use, where no complete code exists.
        if (!c.expected.empty()) {
            EXPECT_EQ(lengths, c.expected);
            continue;
        }
        // Adds up the share of the code space each symbol takes, in units of the longest code.
        // Lengths 1, 3, 3, 2 under a limit of 3 give 4 + 1 + 1 + 2 = 8 = 2^3, a complete code. A
        // smaller sum leaves bit patterns without a meaning, and a larger one cannot be decoded.
        std::uint64_t kraft = 0;
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            EXPECT_EQ(lengths[s] == 0, c.freq[s] == 0) << "symbol " << s;
            EXPECT_LE(lengths[s], c.max_length);
            if (lengths[s] != 0) kraft += std::uint64_t(1) << (c.max_length - lengths[s]);
            for (std::size_t t = 0; t < lengths.size(); ++t) {
                // Only strictly larger counts are compared, as symbols with equal counts may
                // differ in length. Unused symbols are left out because their length of 0 would
                // fail the check.
                if (c.freq[s] > c.freq[t] && c.freq[t] != 0) {
                    EXPECT_LE(lengths[s], lengths[t]) << "more frequent, longer code";
                }
            }
        }
        EXPECT_EQ(kraft, std::uint64_t(1) << c.max_length) << "the code must be complete";
    }
}

TEST(LzhWriterHeader, RejectsWhatNoHeaderCanHold) {
    EXPECT_THROW(encode_member(file("", {})), std::invalid_argument);
    // This name is two backslashes, so nothing is left of it once the separators are taken away.
    EXPECT_THROW(encode_member(file("\\\\", {})), std::invalid_argument);
    // The total size of a level 2 header is a 16-bit field, which a name of 70000 bytes cannot
    // fit.
    EXPECT_THROW(encode_member(file(std::string(70000, 'A'), {})), std::invalid_argument);
}

namespace {

// Hand-made headers of the older levels, as other writers make them.
// Their byte 1 is the sum of the header bytes after the first two.
std::uint8_t header_sum(const Bytes& h) {
    // The sum runs to the end of what it is given, so it has to be taken before any data or
    // extended headers are added.
    unsigned sum = 0;
    for (std::size_t i = 2; i < h.size(); ++i) sum += h[i];
    return static_cast<std::uint8_t>(sum);
}

// Level 0 keeps the whole path in the header. The header size is one byte and comes to 22 plus the
// path, so a path may have at most 233 bytes.
Bytes level0_member(std::string_view path, std::string_view data) {
    Bytes h(2, 0);
    h.reserve(64 + path.size());
    const std::string_view method = "-lh0-";
    h.insert(h.end(), method.begin(), method.end());
    // Packed and original size are equal because the data is stored as it is.
    for (std::uint32_t v : {std::uint32_t(data.size()), std::uint32_t(data.size())})
        for (int k = 0; k < 4; ++k) h.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    h.insert(h.end(), {0x00, 0x60, 0x21, 0x2A});  // DOS time and date
    h.push_back(0x20);
    h.push_back(0);  // level
    h.push_back(static_cast<std::uint8_t>(path.size()));
    h.insert(h.end(), path.begin(), path.end());
    const std::uint16_t crc = reference_crc16(bytes(data));
    h.push_back(static_cast<std::uint8_t>(crc));
    h.push_back(static_cast<std::uint8_t>(crc >> 8));
    // The size byte leaves out itself and the sum byte, hence the 2.
    h[0] = static_cast<std::uint8_t>(h.size() - 2);
    h[1] = header_sum(h);
    h.insert(h.end(), data.begin(), data.end());
    return h;
}

// A level-1 member whose extended headers (each a type byte and its data)
// are as long as asked.
Bytes level1_with_exts(std::string_view name, std::string_view data, const std::vector<Bytes>& exts) {
    std::size_t ext_total = 0;
    // Each extended header takes its own bytes and a two-byte size field.
    for (const Bytes& e : exts) ext_total += e.size() + 2;
    Bytes h(2, 0);
    h.reserve(64 + name.size() + ext_total + data.size());
    const std::string_view method = "-lh0-";
    h.insert(h.end(), method.begin(), method.end());
    // In level 1 the packed size also covers the extended headers. With the directory "OLD" and
    // FFh, they take 1 + 4 + 2 = 7 bytes, so 11 bytes of data give a packed size of 18 and an
    // original size of 11.
    for (std::uint32_t v : {std::uint32_t(data.size() + ext_total), std::uint32_t(data.size())})
        for (int k = 0; k < 4; ++k) h.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    h.insert(h.end(), {0x00, 0x60, 0x21, 0x2A});
    h.push_back(0x20);
    h.push_back(1);
    h.push_back(static_cast<std::uint8_t>(name.size()));
    h.insert(h.end(), name.begin(), name.end());
    const std::uint16_t crc = reference_crc16(bytes(data));
    h.push_back(static_cast<std::uint8_t>(crc));
    h.push_back(static_cast<std::uint8_t>(crc >> 8));
    h.push_back('M');
    const auto put_size = [&](std::size_t size) {
        h.push_back(static_cast<std::uint8_t>(size));
        h.push_back(static_cast<std::uint8_t>(size >> 8));
    };
    // The first size field is still part of the basic header, so it must be in place before the
    // header's size and sum are worked out.
    put_size(exts.empty() ? 0 : exts[0].size() + 2);
    h[0] = static_cast<std::uint8_t>(h.size() - 2);
    h[1] = header_sum(h);
    for (std::size_t i = 0; i < exts.size(); ++i) {
        h.insert(h.end(), exts[i].begin(), exts[i].end());
        // Each extended header ends with the size of the next one, and a 0 ends the chain.
        put_size(i + 1 < exts.size() ? exts[i + 1].size() + 2 : 0);
    }
    h.insert(h.end(), data.begin(), data.end());
    return h;
}

// A level-1 member whose directory stands in an extended header.
Bytes level1_member(std::string_view dir_part, std::string_view name, std::string_view data) {
    // Type 02h is the directory name, whose parts each end in FFh instead of a separator. The
    // caller supplies that FFh.
    Bytes directory{0x02};
    directory.insert(directory.end(), dir_part.begin(), dir_part.end());
    return level1_with_exts(name, data, {directory});
}

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(LzhDeleteByCopy, KeepsTheOtherMembersByteForByte) {
    const Bytes m_old0 = level0_member("OLD\\ZERO.TXT", "level zero\r\n");
    const Bytes m_old1 = level1_member("OLD\xff", "ONE.TXT", "level one\r\n");
    const Bytes m_text = encode_member(file("DOCS\\GUIDE.TXT", word_soup(30000, 2)));
    const Bytes m_rand = encode_member(file("DATA\\NOISE.BIN", random_bytes(3000, 4)));
    const Bytes m_dir = encode_member(dir("DOCS"));
    const Bytes m_jp = encode_member(file("\x93\xfa\x96\x7b.TXT", bytes("jp\r\n")));
    // The closing single zero is the end mark, which encode_member and the hand-made members do
    // not bring with them.
    const Bytes archive = concat({m_old0, m_old1, m_dir, m_text, m_rand, m_jp, {0}});

    const Listing listing = scan_archive(archive);
    ASSERT_EQ(listing.entries.size(), 6u);
    EXPECT_EQ(listing.entries[0].path, "OLD\\ZERO.TXT");
    EXPECT_EQ(listing.entries[0].level, 0);
    EXPECT_EQ(listing.entries[1].path, "OLD\\ONE.TXT");
    EXPECT_EQ(listing.entries[1].level, 1);
    // 11 is the data alone; the packed size in this header is 18, as it also counts the
    // directory's extended header.
    EXPECT_EQ(listing.entries[1].data_size, 11u);

    struct Case {
        const char* label;
        std::vector<std::string> names;
        Bytes expected;
    };
    // Names are matched without regard to case or the kind of slash. Naming DOCS takes out only
    // the directory entry, and DOCS\GUIDE.TXT stays. With everything deleted, the end mark is all
    // that is left.
    const std::vector<Case> cases = {
        {"nothing named", {"NONE.TXT"}, archive},
        {"one of each level", {"old\\zero.txt", "OLD/ONE.TXT", "data\\noise.bin"},
         concat({m_dir, m_text, m_jp, {0}})},
        {"a directory entry only", {"DOCS"}, concat({m_old0, m_old1, m_text, m_rand, m_jp, {0}})},
        {"first and last", {"OLD\\ZERO.TXT", "\x93\xfa\x96\x7b.TXT"},
         concat({m_old1, m_dir, m_text, m_rand, {0}})},
        {"all", {"OLD\\ZERO.TXT", "OLD\\ONE.TXT", "DOCS", "DOCS\\GUIDE.TXT", "DATA\\NOISE.BIN",
                 "\x93\xfa\x96\x7b.TXT"},
         Bytes{0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes out = copy_without(archive, c.names);
        EXPECT_TRUE(out == c.expected);
#ifdef ZARVO_HAVE_LHASA
        const auto before = testsupport::read_with_lhasa(archive);
        const auto after = testsupport::read_with_lhasa(out);
        std::size_t kept = 0;
        for (const auto& m : before) {
            const bool named = std::any_of(c.names.begin(), c.names.end(), [&](const std::string& n) {
                std::string p = m.path + m.filename;
                // A directory entry comes back as "DOCS/" with no file name, so the slash is
                // removed to compare it with the plain name.
                if (!p.empty() && p.back() == '/') p.pop_back();
                return same_path(p, n);
            });
            if (named) continue;
            // Stops before reading past the end when the rewritten archive holds fewer members
            // than it should.
            ASSERT_LT(kept, after.size());
            EXPECT_EQ(after[kept].filename, m.filename);
            EXPECT_TRUE(after[kept].data == m.data);
            ++kept;
        }
        // Nothing may be left over behind the members that were kept.
        EXPECT_EQ(after.size(), kept);
#endif
    }
}

TEST(LzhDeleteByCopy, KeepsTheProgramOfASelfExtractingFile) {
    // A 700-byte program image: two pages, 188 bytes in the last.
    Bytes stub(700, 0x90);
    stub[0] = 'M';
    stub[1] = 'Z';
    stub[2] = 188;
    stub[3] = 0;
    stub[4] = 2;
    stub[5] = 0;
    // A method id inside the program is not a header.
    const std::string_view fake = "xx-lh5-";
    std::copy(fake.begin(), fake.end(), stub.begin() + 100);
    const Bytes a = encode_member(file("A.TXT", bytes("aaa\r\n")));
    const Bytes b = encode_member(file("B.TXT", bytes("bbb\r\n")));
    const Bytes sfx = concat({stub, a, b, {0}});
    // The id at offset 102 would fit a header beginning at 100. The scan passes over it because it
    // starts behind the program's stated length.
    EXPECT_EQ(scan_archive(sfx).first_header, stub.size());
    const std::vector<std::string> names = {"A.TXT"};
    EXPECT_TRUE(copy_without(sfx, names) == concat({stub, b, {0}}));
}

TEST(LzhDeleteByCopy, ARewriteThatWouldNotReadBackIsRefused) {
    // 13 bytes in front of the first header that hold a method id: byte 20
    // from there is byte 7 of the header after them, the low byte of its
    // packed size. A's (5) says no header; once A is gone, B's (1) says
    // there is one, in front of B.
    Bytes front = bytes("xx-lh0-");
    front.resize(13, 'x');
    const Bytes a = encode_member(file("A.TXT", bytes("aaa\r\n")));
    const Bytes b = encode_member(file("B.TXT", bytes("b")));
    const Bytes archive = concat({front, a, b, {0}});
    ASSERT_EQ(scan_archive(archive).first_header, front.size());
    const std::vector<std::string> names = {"A.TXT"};
    // Without A, the result would read as an archive that begins at 0 instead of 13, so an error
    // is raised and no bytes are returned.
    EXPECT_THROW(copy_without(archive, names), FormatError);
    const std::vector<std::string> other = {"B.TXT"};
    EXPECT_TRUE(copy_without(archive, other) == concat({front, a, {0}})) << "A after the front is no header";
}

TEST(LzhDeleteByCopy, RewriteReplacesAndAppends) {
    const Bytes a = encode_member(file("A.TXT", bytes("old a\r\n")));
    const Bytes b = encode_member(file("B.TXT", bytes("bbb\r\n")));
    const Bytes archive = concat({a, b, {0}});
    const std::vector<Member> add = {file("A.TXT", bytes("new a\r\n")), file("C.TXT", bytes("ccc\r\n"))};
    // The callback picks the entries to drop. New members go behind those kept, so the replaced
    // A.TXT ends up after B.TXT and not in its old place.
    const Bytes out = rewrite_archive(
        archive, [](const Entry& e) { return same_path(e.path, "a.txt"); }, add);
    EXPECT_TRUE(out == concat({b, encode_member(add[0]), encode_member(add[1]), {0}}));
    // An empty input is an empty archive, so adding to nothing makes one.
    EXPECT_TRUE(rewrite_archive({}, nullptr, add) == write_archive(add));
}

TEST(LzhDeleteByCopy, MalformedArchivesAreRefused) {
    const Bytes good = write_archive(std::vector<Member>{file("A.TXT", bytes("hello\r\n"))});
    // Takes away the end mark and the last three bytes of data, so the size in the header points
    // past the end.
    Bytes truncated(good.begin(), good.end() - 4);
    Bytes bad_level = good;
    // Byte 20 of the header is its level.
    bad_level[20] = 7;
    Bytes bad_ext = good;
    bad_ext[24] = 0xF0;  // first extended header runs past the header
    Bytes bad_level1 = level1_member("D\xff", "X.TXT", "xyz");
    // The extended header alone takes five bytes here, so a packed size of 1 would leave a
    // negative length for the data.
    bad_level1[7] = 1;  // compressed size smaller than its extended headers
    bad_level1.push_back(0);
    struct Case {
        const char* label;
        Bytes archive;
    };
    const std::vector<Case> cases = {
        {"member past the end", truncated},
        {"no header at all", bytes("this is not an archive at all, not even close")},
        {"unknown level after a good member", concat({Bytes(good.begin(), good.end() - 1), bad_level})},
        {"broken extended header", bad_ext},
        {"level 1 sizes disagree", bad_level1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(scan_archive(c.archive), FormatError);
        // Even a request to delete the good member must fail, since the rest of the archive cannot
        // be copied reliably.
        EXPECT_THROW(copy_without(c.archive, std::vector<std::string>{"A.TXT"}), FormatError);
    }
    // A lone end mark is a valid archive without members, not a malformed one.
    EXPECT_TRUE(scan_archive(Bytes{0}).entries.empty());
}

TEST(LzhPaths, SamePathFoldsOnlySingleByteLetters) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // 83h begins a two-byte character, so the 61h or 41h after it is part of that character,
    // although alone it would be "a" or "A". The letters of the extension still fold.
    const Case cases[] = {
        {"DOCS\\README.TXT", "docs/readme.txt", true},
        {"DOCS\\README.TXT", "DOCS\\README.TX", false},
        {"\x83\x61.TXT", "\x83\x41.TXT", false},  // second bytes, not letters
        {"\x83\x61.txt", "\x83\x61.TXT", true},
        {"\x83\x5c", "\x83/", false},  // a second byte "\" is no separator
        {"A\\B", "A/B", true},
    };
    for (const auto& c : cases) EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
}


TEST(LzhScanInPieces, HeadersBeyondTheFirstPieceAreFound) {
    // A self-extracting file whose program says it is 1000 bytes long but
    // runs on, so that the first header lies across the 64 KiB seam.
    Bytes stub(1000 + 65536 - 10, 0x90);
    stub[0] = 'M';
    stub[1] = 'Z';
    // 1000 = 512 + 488, so the last page holds 488 bytes, stored as E8h 01h, and there are two
    // pages. The search starts at 1000 and its first 64 KiB end at 66536, ten bytes into the
    // header at 66526.
    stub[2] = 1000 % 512 & 0xFF;
    stub[3] = 1000 % 512 >> 8;
    stub[4] = 1000 / 512 + 1;
    stub[5] = 0;
    const Bytes a = encode_member(file("A.TXT", bytes("aaa\r\n")));
    // Two comments of 60000 bytes before the directory: a header chain
    // longer than the piece a header is first read in.
    Bytes comment(60001, 'c');
    comment[0] = 0x3F;
    // The directory comes last in the chain, so the path is right only if both comments were
    // passed over correctly.
    const Bytes directory = {0x02, 'L', 'O', 'N', 'G', 0xFF};
    const Bytes long_chain = level1_with_exts("X.TXT", "xyz", {comment, comment, directory});
    struct Case {
        const char* label;
        Bytes archive;
        std::size_t first_header;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases = {
        {"a header across the seam", concat({stub, a, {0}}), stub.size(), {"A.TXT"}},
        {"a long extended-header chain", concat({long_chain, a, {0}}), 0, {"LONG\\X.TXT", "A.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Listing listing;
        ASSERT_NO_THROW(listing = scan_archive(c.archive));
        EXPECT_EQ(listing.first_header, c.first_header);
        std::vector<std::string> paths;
        for (const Entry& e : listing.entries) paths.push_back(e.path);
        EXPECT_EQ(paths, c.paths);
        ASSERT_FALSE(listing.entries.empty());
        // The last member ends just before the one-byte end mark, which shows that the sizes added
        // up over the whole archive.
        EXPECT_EQ(listing.entries.back().end() + 1, c.archive.size());
    }
}
