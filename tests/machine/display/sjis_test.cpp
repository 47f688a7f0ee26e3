/*
 * Checks the Shift-JIS, JIS and UTF-8 conversions in two ways: against short tables of edge cases
 * written out by hand, and against the C library's iconv over whole ranges of codes.
 * euc_jp_to_utf8 gives a second reading of single JIS codes, while the Iconv class and the two
 * reference functions rebuild the strict and lossy conversions of whole strings. The exhaustive
 * tests count successful conversions as well, since two converters that both refused everything
 * would agree too.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

#include "machine/display/sjis.hpp"
#include "machine/display/text_width.hpp"

using namespace machine;

namespace {

// An independent reading of a JIS X 0208 code: its EUC-JP bytes.
std::optional<std::string> euc_jp_to_utf8(std::uint16_t jis) {
    iconv_t cd = iconv_open("UTF-8", "EUC-JP");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // EUC-JP is the JIS code with the top bit set in both bytes: 3021h becomes B0h A1h.
    char in[2] = {static_cast<char>((jis >> 8) | 0x80), static_cast<char>((jis & 0xFF) | 0x80)};
    char out[16];
    char* src = in;
    char* dst = out;
    std::size_t src_left = 2, dst_left = sizeof out;
    const std::size_t done = iconv(cd, &src, &src_left, &dst, &dst_left);
    // Closed before the result is looked at, so both ways out leave no descriptor open.
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) return std::nullopt;
    return std::string(out, static_cast<std::size_t>(dst - out));
}

}  // namespace

TEST(Sjis, ByteClassesFollowTheSharedTable) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        // The trail range overlaps both the lead bytes and the kana, so the class of a byte
        // depends on its place and text has to be read from the start. 7Fh belongs to none of the
        // three classes.
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        const bool trail = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
        EXPECT_EQ(is_sjis_lead(byte), lead) << std::hex << b;
        EXPECT_EQ(is_sjis_trail(byte), trail) << std::hex << b;
        EXPECT_EQ(is_halfwidth_kana(byte), b >= 0xA1 && b <= 0xDF) << std::hex << b;
    }
}

TEST(Sjis, CodesConvertBothWaysAtTheEdgesOfEachByteRange) {
    struct Case {
        std::uint16_t sjis, jis;
    };
    // One lead byte covers two JIS rows of 94 cells: trails 40h to 9Eh without 7Fh are the first
    // row, 9Fh to FCh the second. For 889Fh, lead 88h is the eighth, covering rows 2Fh and 30h;
    // trail 9Fh is the first cell of the second, giving 3021h.
    const Case cases[] = {
        {0x8140, 0x2121},  // first code
        {0x817E, 0x215F},  // last trail before the 7Fh gap
        {0x8180, 0x2160},  // first trail after it
        {0x819E, 0x217E},  // last trail of an odd row
        {0x819F, 0x2221},  // first trail of an even row
        {0x81FC, 0x227E},
        {0x829F, 0x2421},  // small a
        {0x889F, 0x3021},  // first level-1 kanji
        {0x9FFC, 0x5E7E},  // last code before the lead-byte gap
        {0xE040, 0x5F21},  // first code after it
        {0xEAA4, 0x7426},  // last JIS X 0208 kanji
        {0xEFFC, 0x7E7E},  // last code of the 94 rows
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sjis_to_jis(c.sjis), c.jis) << std::hex << c.sjis;
        EXPECT_EQ(jis_to_sjis(c.jis), c.sjis) << std::hex << c.jis;
    }
}

TEST(Sjis, EveryJisCodeRoundTripsAndNamesTheSameCharacterAsEucJp) {
    int compared = 0;
    for (unsigned row = 0x21; row <= 0x7E; ++row) {
        for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
            const auto jis = static_cast<std::uint16_t>(row << 8 | cell);
            const auto sjis = jis_to_sjis(jis);
            ASSERT_TRUE(sjis) << std::hex << jis;
            ASSERT_TRUE(is_sjis_lead(static_cast<std::uint8_t>(*sjis >> 8))) << std::hex << jis;
            ASSERT_TRUE(is_sjis_trail(static_cast<std::uint8_t>(*sjis & 0xFF))) << std::hex << jis;
            ASSERT_EQ(sjis_to_jis(*sjis), jis) << std::hex << jis;
            // Rows 13 and 89-92 hold vendor characters in CP932 that EUC-JP lacks.
            const auto euc = euc_jp_to_utf8(jis);
            // The round trip above has already been checked for these rows; only the comparison of
            // characters is skipped.
            if (!euc || row == 0x2D || (row >= 0x79 && row <= 0x7C)) continue;
            const char bytes[2] = {static_cast<char>(*sjis >> 8), static_cast<char>(*sjis & 0xFF)};
            const auto cp932 = cp932_to_utf8(std::string_view(bytes, 2));
            if (!cp932) continue;
            // The two tables differ on a few symbols (wave dash, minus sign ...);
            // a wrong row or cell would differ everywhere.
            if (*cp932 == *euc) ++compared;
        }
    }
    EXPECT_GT(compared, 6800) << "JIS X 0208 has 6879 characters; nearly all must agree";
}

TEST(Sjis, CodesOutsideJisX0208AreRefused) {
    // These cover a single byte, wrong lead bytes, and trails below 40h, at 7Fh and above FCh.
    // F040h and FC40h do start with a lead byte, but lie beyond the 94 rows.
    for (std::uint16_t sjis : {0x0041, 0x8000, 0x813F, 0x817F, 0x81FD, 0xA040, 0xDF40, 0xF040, 0xFC40, 0x80DA}) {
        EXPECT_FALSE(sjis_to_jis(sjis)) << std::hex << sjis;
    }
    // Both bytes of a JIS code must be within 21h to 7Eh; each value here breaks that in at least
    // one of them.
    for (std::uint16_t jis : {0x0000, 0x2020, 0x207E, 0x217F, 0x7F21, 0x2180, 0xA1A1}) {
        EXPECT_FALSE(jis_to_sjis(jis)) << std::hex << jis;
    }
}

TEST(Sjis, Cp932TextConvertsToUtf8) {
    struct Case {
        std::string cp932;
        std::optional<std::string> utf8;
    };
    // Some literals are split in two because a hex escape takes in all hex digits that follow:
    // "\x5cb" would be one escape, not 5Ch and a "b".
    const Case cases[] = {
        {"", ""},
        {"ABC.LZH", "ABC.LZH"},
        {"\x93\xfa\x96\x7b\x8c\xea", "日本語"},
        {"\xb1\xb2\xb3", "ｱｲｳ"},
        {"a\x83\x5c" "b", "aソb"},  // 5Ch as a trail byte belongs to the character
        {"\x80", std::nullopt},
        {"\xa0", std::nullopt},
        {"ab\x82", std::nullopt},  // a lead byte cut off at the end
        {"\x81\x20", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(cp932_to_utf8(c.cp932), c.utf8) << c.cp932;
}

TEST(Sjis, LossyCp932ReplacesOnlyTheBadBytes) {
    // Without a second argument the replacement is U+FFFD.
    EXPECT_EQ(cp932_to_utf8_lossy("a\x80" "b"), "a\uFFFD" "b");
    EXPECT_EQ(cp932_to_utf8_lossy("\x81\x20\x82\xa0", "?"), "? あ") << "the byte after a bad lead byte is kept";
    EXPECT_EQ(cp932_to_utf8_lossy("end\x82", "?"), "end?");
}

TEST(Sjis, Utf8ConvertsToCp932) {
    struct Case {
        std::string utf8;
        std::optional<std::string> cp932;
    };
    const Case cases[] = {
        {"README.TXT", "README.TXT"},
        {"日本語", "\x93\xfa\x96\x7b\x8c\xea"},
        {"ｱｲｳ", "\xb1\xb2\xb3"},
        {"ソ", "\x83\x5c"},
        {"\xF0\x9F\x98\x80", std::nullopt},  // an emoji has no CP932 form
        {"caf\xC3\xA9", std::nullopt},
        {"bad\xFF", std::nullopt},
        {"cut\xE6\x97", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_to_cp932(c.utf8), c.cp932) << c.utf8;
}

TEST(Sjis, LossyUtf8UsesOneReplacementBytePerCharacter) {
    EXPECT_EQ(utf8_to_cp932_lossy("漢字\xF0\x9F\x98\x80.txt", '_'), "\x8a\xbf\x8e\x9a_.txt");
    EXPECT_EQ(utf8_to_cp932_lossy("caf\xC3\xA9", '_'), "caf_");
    // FFh and FEh can never occur in UTF-8, so each counts as a character of its own, whereas the
    // two bytes of é above give a single "_".
    EXPECT_EQ(utf8_to_cp932_lossy("a\xFF\xFE" "b", '_'), "a__b");
    EXPECT_EQ(utf8_to_cp932_lossy("ok", '_'), "ok");
}

namespace {

// The C library's converter, whole or nothing, and, where lossy, replacing
// as the conversions do: one byte of CP932, one whole character of UTF-8.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() { iconv_close(cd_); }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts what it can into out; false, with in at the sequence it refused.
    bool run(std::string_view& in, std::string& out) {
        // Puts the descriptor back in its initial state, since a previous call may have stopped in
        // the middle of a text.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t src_left = in.size();
        // Four bytes of room for each byte of input, and some to spare, so that a failure means
        // refused input and not a full buffer.
        std::string buffer(in.size() * 4 + 16, '\0');
        char* dst = buffer.data();
        std::size_t dst_left = buffer.size();
        const bool done = iconv(cd_, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1);
        out.append(buffer.data(), static_cast<std::size_t>(dst - buffer.data()));
        // iconv stops at the start of the sequence it refuses. What came before it is already in
        // out, and in now begins with the refused bytes, ready for the caller to skip some and
        // call again.
        in.remove_prefix(in.size() - src_left);
        return done;
    }
    // Takes the view by value, so the caller's copy does not move, and drops the partial output on
    // failure.
    std::optional<std::string> whole(std::string_view in) {
        std::string out;
        if (!run(in, out)) return std::nullopt;
        return out;
    }

private:
    iconv_t cd_;
};

std::string reference_cp932_lossy(Iconv& from, std::string_view in) {
    std::string out;
    while (!from.run(in, out)) {
        out += "?";
        // Drops one byte even if it is a lead byte, so the byte after it gets a chance of its own:
        // 81h 20h gives "?" and a space. The input shrinks on each failure, which ends the loop.
        in.remove_prefix(1);
    }
    return out;
}

std::string reference_utf8_lossy(Iconv& to, std::string_view in) {
    std::string out;
    while (!to.run(in, out)) {
        std::size_t at = 0;
        // Moves at past one character, or past the bad bytes it treats as one, so a refused
        // character gives one "_" however many bytes it has.
        next_utf8(in, at);
        out += '_';
        in.remove_prefix(at);
    }
    return out;
}

// Encodes up to FFFFh in one to three bytes; the caller leaves out the surrogates. U+3042 becomes
// E3h 81h 82h.
std::string utf8_of(char32_t c) {
    std::string s;
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (c < 0x800) return {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    return {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
}

}  // namespace

// The tables are the converter's: every text of one and two bytes, and the
// lead bytes before a third, convert as the converter converts them.
TEST(Sjis, Cp932ConvertsAsTheCLibrarysConverterDoes) {
    Iconv from("UTF-8", "CP932");
    ASSERT_TRUE(from.ok());
    std::size_t characters = 0;
    for (unsigned a = 0; a <= 0xFF; ++a) {
        const std::string one(1, static_cast<char>(a));
        ASSERT_EQ(cp932_to_utf8(one), from.whole(one)) << std::hex << a;
        for (unsigned b = 0; b <= 0xFF; ++b) {
            const std::string two{static_cast<char>(a), static_cast<char>(b)};
            const auto expected = from.whole(two);
            ASSERT_EQ(cp932_to_utf8(two), expected) << std::hex << a << " " << b;
            ASSERT_EQ(cp932_to_utf8_lossy(two, "?"), reference_cp932_lossy(from, two)) << std::hex << a << " " << b;
            // Counts pairs that convert, whether as one double-byte character or as a kana
            // followed by a separate byte, such as B1h 41h.
            if (expected && a >= 0x80) ++characters;
        }
        // Tries each byte with text before it, a possible trail byte (40h) after it, and a lead
        // byte cut off at the end.
        const std::string cut{'x', static_cast<char>(a), static_cast<char>(0x40), static_cast<char>(0x81)};
        ASSERT_EQ(cp932_to_utf8_lossy(cut, "?"), reference_cp932_lossy(from, cut)) << std::hex << a;
    }
    EXPECT_GT(characters, 7000u);
}

TEST(Sjis, Utf8ConvertsToCp932AsTheCLibrarysConverterDoes) {
    Iconv to("CP932", "UTF-8");
    ASSERT_TRUE(to.ok());
    std::size_t characters = 0;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        // Puts each character between one that converts and one that does not (é), so the lossy
        // form must pick up again correctly on both sides.
        const std::string text = "a" + utf8_of(c) + "\xC3\xA9";
        const auto expected = to.whole(utf8_of(c));
        ASSERT_EQ(utf8_to_cp932(utf8_of(c)), expected) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(utf8_to_cp932_lossy(text, '_'), reference_utf8_lossy(to, text)) << std::hex << static_cast<unsigned>(c);
        if (expected) ++characters;
    }
    EXPECT_GT(characters, 7000u);
    // Malformed bytes: every pair, and every three bytes a three-byte lead begins.
    for (unsigned a = 0x80; a <= 0xFF; ++a) {
        for (unsigned b = 0; b <= 0xFF; ++b) {
            const std::string two{static_cast<char>(a), static_cast<char>(b)};
            ASSERT_EQ(utf8_to_cp932(two), to.whole(two)) << std::hex << a << " " << b;
            ASSERT_EQ(utf8_to_cp932_lossy(two, '_'), reference_utf8_lossy(to, two)) << std::hex << a << " " << b;
            if (a < 0xE0 || a > 0xEF) continue;
            // Steps of 11h give sixteen values from 00h to FFh, among them the continuation bytes
            // 88h, 99h, AAh and BBh.
            for (unsigned d = 0; d <= 0xFF; d += 0x11) {
                const std::string three{static_cast<char>(a), static_cast<char>(b), static_cast<char>(d)};
                ASSERT_EQ(utf8_to_cp932(three), to.whole(three)) << std::hex << a << " " << b << " " << d;
            }
        }
    }
    // An emoji, a code above 10FFFFh, a five-byte form and a surrogate: sequences the loops above
    // do not reach whole or as valid text.
    for (const char* sequence : {"\xF0\x9F\x98\x80", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xED\xA0\x80"})
        EXPECT_EQ(utf8_to_cp932(sequence), to.whole(sequence)) << sequence;
}
