/*
 * Checks the small text helpers that turn raw archive header fields into the fixed-width columns
 * of a listing, mostly through tables of inputs and expected texts. The formatters write into
 * buffers the caller owns, so the tests size these exactly and often fill them with a marker
 * character first, to show which bytes a call writes. The size test also reads its texts back,
 * because the size order depends on them. Names reach an ArchiveEntry by two routes: stripping a
 * path in place and then setting the name, or one call that does both.
 */
#include <gtest/gtest.h>

#include <string>

#include "catalogue/entry.hpp"

namespace {

using namespace catalogue;

TEST(CatalogueText, DosDateAndTime)
{
    struct Case {
        std::uint16_t word;
        const char* date;
        const char* time;
    };
    // One word is read both as a date and as a time. (19 << 9) | (7 << 5) | 4 is 9956: as a date,
    // year 1980 + 19, month 7, day 4; as a time, 9956 >> 11 = 4 hours, the middle six bits 55
    // minutes, and 4 * 2 = 8 seconds. Month 0, month 13 or minute 61 must come out as stored, not
    // be rejected or corrected.
    const Case cases[] = {
        {0x0000, "1980-00-00", "00:00:00"},
        {static_cast<std::uint16_t>((19 << 9) | (7 << 5) | 4), "1999-07-04", "04:55:08"},
        {static_cast<std::uint16_t>((127 << 9) | (13 << 5) | 31), "2107-13-31", "31:61:62"},
        {0xFFFF, "2107-15-31", "31:63:62"},
    };
    for (const Case& c : cases) {
        // Ten characters and a terminator for the date, eight and a terminator for the time.
        char date[11];
        char time[9];
        format_dos_date(c.word, date);
        format_dos_time(c.word, time);
        EXPECT_STREQ(date, c.date) << std::hex << c.word;
        EXPECT_STREQ(time, c.time) << std::hex << c.word;
    }
}

TEST(CatalogueText, SizesFitEightCharactersAndKeepTheirOrder)
{
    struct Case {
        std::uint64_t value;
        const char* text;
    };
    // Up to 99,999,999 the digits fit as they are. Above that the value is divided by 1000,
    // cutting the remainder, until digits and unit letter fit in eight characters: 9,999,999,999
    // gives 9999999K, but 10,000,000,000 would need 10000000K, nine characters, and so becomes
    // 10000M.
    const Case cases[] = {
        {0, "0"},
        {9, "9"},
        {10, "10"},
        {12345, "12345"},
        {1'000'000, "1000000"},
        {10'000'000, "10000000"},
        {90'000'009, "90000009"},
        {99'999'999, "99999999"},
        {100'000'000, "100000K"},
        {100'000'999, "100000K"},
        {2'147'483'648u, "2147483K"},
        {4'294'967'295u, "4294967K"},
        {4'294'967'296u, "4294967K"},
        {9'999'999'999u, "9999999K"},
        {10'000'000'000u, "10000M"},
        {9'999'999'999'999u, "9999999M"},
        {10'000'000'000'000u, "10000G"},
        {10'000'000'000'000'000u, "10000T"},
        {10'000'000'000'000'000'000u, "10000P"},
        {~std::uint64_t{0}, "18446P"},
    };
    for (const Case& c : cases) {
        char text[9];
        // The x filling makes a missing terminator show up in the string comparison below.
        std::fill(std::begin(text), std::end(text), 'x');
        format_size(c.value, text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
    // The size order reads the texts back: it must never put a larger size first.
    const std::uint64_t ascending[] = {0,
                                       1,
                                       99'999'998,
                                       99'999'999,
                                       100'000'000,
                                       100'001'000,
                                       999'999'999,
                                       4'294'967'295u,
                                       9'999'999'999u,
                                       10'000'000'000u,
                                       9'999'999'999'999u,
                                       10'000'000'000'000u,
                                       9'999'999'999'999'999'999u,
                                       10'000'000'000'000'000'000u,
                                       ~std::uint64_t{0}};
    // Cutting may lower a size but not raise it, so the value read back has to lie between the
    // previous one and v. 100,000,000 follows 99,999,999, which leaves its text 100000K just those
    // two possible readings.
    std::uint64_t previous = 0;
    for (std::uint64_t v : ascending) {
        char text[9];
        format_size(v, text);
        const std::uint64_t read_back = size_text_value(text);
        EXPECT_GE(read_back, previous) << text;
        EXPECT_LE(read_back, v) << text;
        previous = read_back;
    }
}

TEST(CatalogueText, HexAttributesAndCrcByteOrder)
{
    // The two digits come without a terminator, so the string is built with an explicit length.
    char hex[2];
    format_hex_byte(0xA5, hex);
    EXPECT_EQ(std::string(hex, 2), "A5");
    format_hex_byte(0x0F, hex);
    EXPECT_EQ(std::string(hex, 2), "0F");

    struct Attr {
        std::uint8_t byte;
        const char* letters;
    };
    // Bits 0x20, 0x04 and 0x02 give a, s and h, or a dash when clear; bit 0x01 chooses between o
    // and w. 0x07 is therefore -sho, and the other bits of 0xFF leave no trace.
    const Attr attrs[] = {{0x21, "a--o"}, {0x00, "---w"}, {0x07, "-sho"}, {0x20, "a--w"}, {0xFF, "asho"}};
    for (const Attr& a : attrs) {
        char letters[4];
        format_attributes(a.byte, letters);
        EXPECT_EQ(std::string(letters, 4), a.letters) << int(a.byte);
    }

    char crc[8];
    // The dots show that a 16-bit CRC fills four characters and leaves the rest of the column to
    // the caller.
    std::fill(std::begin(crc), std::end(crc), '.');
    format_crc16(0x2B, 0x1A, crc);
    EXPECT_EQ(std::string(crc, 8), "1A2B....");
    // Stored low byte first, so the text shows the four bytes in reverse.
    const std::uint8_t stored[4] = {0x01, 0x23, 0x45, 0x67};
    format_crc32(stored, crc);
    EXPECT_EQ(std::string(crc, 8), "67452301");
}

TEST(CatalogueKind, SubstringOfTheUpperCasedPath)
{
    struct Case {
        const char* path;
        bool pkunpak;
        char kind;
    };
    // .ARC is looked for before .ZIP, anywhere in the path, and L is what remains when neither
    // occurs. The dot counts: ZIP alone gives L, and the ARC in \ARCHIVE.ZIP does not make it an
    // ARC file. The flag turns A into P and leaves Z and L alone.
    const Case cases[] = {
        {"C:\\WORK\\A.LZH", false, 'L'},
        {"C:\\WORK\\SETUP.EXE", false, 'L'},
        {"A.ZIP", false, 'Z'},
        {"a.zip", true, 'Z'},
        {"X.ARC.LZH", false, 'A'},
        {"X.ARC.LZH", true, 'P'},
        {"C:\\ARCHIVE.ZIP\\B", false, 'Z'},
        {"c:\\old.arc", false, 'A'},
        {"NOEXT", true, 'L'},
        {"ZIP", false, 'L'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_archive_kind(c.path, c.pkunpak), c.kind) << c.path << " " << c.pkunpak;
}

TEST(CatalogueText, PathReductionAndNameCut)
{
    struct Case {
        std::string path;
        char separator;
        std::string name;
    };
    const Case cases[] = {
        {"DIR\\SUB\\file.txt", '\\', "FILE.TXT"},
        {"file.txt", '\\', "FILE.TXT"},
        {"dir/sub/File.txt", '/', "FILE.TXT"},
        {"dir\\sub/x.c", '/', "X.C"},
        {"a\\", '\\', ""},
        // 95h 5Ch is one double-byte character: its second byte is no separator,
        // and the byte after it is still upper-cased.
        {"\x95\x5C" "a.txt", '\\', "\x95\x5C" "A.TXT"},
        {"d\\\x95\x5C" "b", '\\', "\x95\x5C" "B"},
        // A lead byte keeps its second byte out of upper-casing.
        {"\x82" "a.txt", '\\', "\x82" "a.TXT"},
        {"verylongname13.txt", '\\', "VERYLONGNAME"},
        {"exactly12.ab", '\\', "EXACTLY12.AB"},
    };
    for (const Case& c : cases) {
        std::string text = c.path;
        strip_path(text.data(), c.separator);
        ArchiveEntry e{};
        // Old bytes in the field must not survive: a short name has to be ended properly, and byte
        // 12 has to be NUL even when the name uses all twelve characters.
        std::fill(std::begin(e.name), std::end(e.name), 'x');
        set_entry_name(e, text.c_str());
        EXPECT_EQ(name_of(e), c.name) << c.path;
        EXPECT_EQ(e.name[12], '\0');
    }
    EXPECT_TRUE(has_separator("DIR\\A", '\\'));
    EXPECT_FALSE(has_separator("\x95\x5C" "A", '\\'));
    EXPECT_TRUE(has_separator("dir/a", '/'));
}

TEST(CatalogueText, NameFromAStoredPath)
{
    using namespace std::string_literals;
    // Several paths are longer than eight bytes, or have the separator right after the eighth, so
    // that both the first word and the bytes behind it are exercised.
    const struct {
        std::string path;
        char separator;
        const char* name;
    } cases[] = {
        {"", '\\', ""},
        {"a", '\\', "A"},
        {"abcdefg\\h", '\\', "H"},
        {"abcdefgh\\ij.txt", '\\', "IJ.TXT"},
        {"dir/sub/file.txt", '/', "FILE.TXT"},
        {"d\\e\\longer_name.txt", '\\', "LONGER_NAME."},
        {"a\\b/c", '/', "C"},
        {"a\\b/c", '\\', "B/C"},
        // The path ends at a NUL, in the first word or in the last bytes.
        {"dir\\x\0\\y"s, '\\', "X"},
        {"abcdefghijklmno\\p\0\\q"s, '\\', "P"},
        // 95h 5Ch is one character: no separator, also past the first word.
        {"\x95\x5C" "abcdefgh.txt", '\\', "\x95\x5C" "ABCDEFGH.T"},
        {"abcdefgh\x95\x5C" "ij", '\\', "ABCDEFGH\x95\x5C" "IJ"},
        {"abcdefgh\\ij\x82\xA0", '\\', "IJ\x82\xA0"},
    };
    for (const auto& c : cases) {
        ArchiveEntry e{};
        std::fill(std::begin(e.name), std::end(e.name), 'x');
        set_entry_name_from_path(e, c.path, c.separator);
        EXPECT_EQ(name_of(e), c.name) << c.path;
    }
}

TEST(CatalogueText, ListRowsByCount)
{
    // The last row moves up by one once there are more than 20 entries.
    const std::pair<int, std::int16_t> cases[] = {{0, 23}, {20, 23}, {21, 22}, {512, 22}};
    for (auto [count, row] : cases)
        EXPECT_EQ(list_last_row(count), row) << count;
}

}  // namespace
