/*
 * Runs the Shift-JIS text helpers over tables of cases: the class of each byte value, in-place
 * upper and lower casing, and the padded layout of file names. Double-byte characters matter
 * throughout, because a trail byte can have the value of an ASCII letter.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "console/sjis_text.hpp"

namespace {

using namespace console;

TEST(SjisText, ByteClassesCoverEveryByte) {
    const struct {
        int first, last;
        ByteClass cls;
    } ranges[] = {
        {0x00, 0x3F, ByteClass::single_only},
        {0x40, 0x7E, ByteClass::trail},
        {0x7F, 0x7F, ByteClass::single_only},
        {0x80, 0x80, ByteClass::trail},
        {0x81, 0x9F, ByteClass::lead},
        {0xA0, 0xA0, ByteClass::trail},
        {0xA1, 0xA5, ByteClass::halfwidth_punctuation},
        {0xA6, 0xDF, ByteClass::halfwidth_katakana},
        {0xE0, 0xFC, ByteClass::lead},
        {0xFD, 0xFF, ByteClass::single_only},
    };
    int covered = 0;
    for (const auto& r : ranges)
        for (int b = r.first; b <= r.last; ++b, ++covered) {
            EXPECT_EQ(byte_class(static_cast<std::uint8_t>(b)), r.cls) << std::hex << b;
            EXPECT_EQ(is_lead_byte(static_cast<std::uint8_t>(b)), r.cls == ByteClass::lead) << std::hex << b;
            // Lead bytes and half-width bytes can also be second bytes, so a byte's role depends
            // on its place in the text, not on its value alone.
            EXPECT_EQ(may_be_trail_byte(static_cast<std::uint8_t>(b)), r.cls != ByteClass::single_only) << std::hex << b;
            EXPECT_EQ(is_halfwidth(static_cast<std::uint8_t>(b)), b >= 0xA1 && b <= 0xDF) << std::hex << b;
        }
    // The range lengths must add up to all 256 values, so a dropped range shows here; the first
    // three give 64 + 63 + 1 = 128.
    EXPECT_EQ(covered, 256);
}

TEST(SjisText, CaseChangesLeaveDoubleByteCharactersAlone) {
    const struct {
        const char* in;
        const char* upper;
        const char* lower;
    } cases[] = {
        {"abc.Txt", "ABC.TXT", "abc.txt"},
        {"x\x83\x61y", "X\x83\x61Y", "x\x83\x61y"},          // trail byte 61h looks like 'a'
        {"\x83\x41" "b", "\x83\x41" "B", "\x83\x41" "b"},    // trail byte 41h looks like 'A'
        {"\x88\x5Cz", "\x88\x5CZ", "\x88\x5Cz"},
        {"\xB1q@[`{", "\xB1Q@[`{", "\xB1q@[`{"},            // half-width katakana and the letters' neighbours
        {"ab\x83", "AB\x83", "ab\x83"},                      // a lead byte right before the terminator
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Room after the terminator, marked, to catch a walk past it.
        std::array<char, 32> buf{};
        buf.fill('m');
        std::strcpy(buf.data(), c.in);
        EXPECT_EQ(sjis_upper(buf.data()), buf.data());
        EXPECT_STREQ(buf.data(), c.upper);
        // For "ab\x83" the terminator is at index 3 and this mark at index 4. Taking 83h and the
        // terminator as a pair would carry the walk on to the mark and turn it into 'M'.
        EXPECT_EQ(buf[std::strlen(c.in) + 1], 'm') << c.in;
        std::strcpy(buf.data(), c.in);
        EXPECT_EQ(sjis_lower(buf.data()), buf.data());
        EXPECT_STREQ(buf.data(), c.lower);
        EXPECT_EQ(buf[std::strlen(c.in) + 1], 'm') << c.in;
    }
}

TEST(SjisText, EntryNamesGetTheirEightDotThreeForm) {
    // Flag '2' lowers the letters, flag '1' keeps them. The base is padded to eight bytes, not
    // characters, so two double-byte characters get four spaces. Names without a point, and "."
    // and "..", get no padding.
    const struct {
        const char* name;
        char case_flag;
        const char* shown;
    } cases[] = {
        {"ABCDEFG.TXT", '2', "abcdefg .txt"},
        {"A.B", '2', "a       .b"},
        {"ABCDEFGH.LZH", '2', "abcdefgh.lzh"},
        {"README.TXT", '1', "README  .TXT"},
        {"NOEXT", '2', "noext"},
        {"NOEXT", '1', "NOEXT"},
        {"DIR.", '2', "dir     ."},
        {".", '2', "."},
        {"..", '2', ".."},
        {"..", '1', ".."},
        {"\x83\x41\x83\x43.DOC", '2', "\x83\x41\x83\x43    .doc"},  // the trail bytes stay as they are
        {"X.\x83\x41Z", '2', "x       .\x83\x41z"},
    };
    for (const auto& c : cases) {
        std::array<char, 14> out{};
        // The filler keeps a missing terminator from being hidden by zeroes.
        out.fill('#');
        format_entry_name(out, c.name, c.case_flag);
        EXPECT_STREQ(out.data(), c.shown) << c.name << " flag " << c.case_flag;
    }
}

}  // namespace
