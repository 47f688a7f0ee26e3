/*
 * Checks the translation between host file names in UTF-8 and DOS names in CP932, from single
 * names up to directory views and typed paths. The first tests pin the rules for one name: length
 * in bytes, case folding that skips second bytes, device names, plain names and aliases. The view
 * tests then pass lists of host entries through dos_view, which has to give distinct DOS names,
 * and look entries up again. Their expected values are computed with dn::alias, so a change to the
 * alias scheme leaves them valid as long as both sides agree. Path parsing and the naming of new
 * host files close the set.
 */
#include <gtest/gtest.h>

#include <set>

#include "dos_test_support.hpp"
#include "machine/dos/dos_drives.hpp"
#include "machine/dos/dos_names.hpp"

using namespace machine;
namespace dn = machine::dosname;

// Lengths count bytes, not characters: a base takes one to eight and an extension one to three.
// Four double-byte characters therefore fill a base, and one more byte makes it nine and invalid.
TEST(DosNames, ShortNameValidity) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"README.TXT", true},
        {"A", true},
        {"ABCDEFGH.IJK", true},
        {"ABCDEFGHI", false},      // base of nine
        {"ABC.DEFG", false},       // extension of four
        {"ABC.", false},           // a dot with nothing after it
        {".ABC", false},
        {"A.B.C", false},
        {"A B", false},
        {"A+B", false},
        {"A*B", false},
        {"!#$%&'()", true},
        {"-@^_`{}~", true},
        {".", false},
        {"..", false},
        {"\x93\xfa\x96\x7b.TXT", true},     // two double-byte characters
        {"\x93\xfa\x96\x7b\x8c\xea\x83\x74", true},  // four: eight bytes
        {"\x93\xfa\x96\x7b\x8c\xea\x83\x74\x41", false},
        {"AB.\x93\xfa", true},
        {"AB.CD\x93\xfa", false},           // extension of four bytes
        {"A\x93", false},                    // a lead byte without its second byte
        {"\xb1\xb2\xb3", true},              // half-width katakana
        {"A\x80", false},
        {"\x93\x5c", true},                  // a 5Ch second byte is part of the character
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed name tells which row
    // it was.
    for (const auto& c : cases) EXPECT_EQ(dn::valid_short_name(c.name), c.valid) << c.name;
}

// Folding has to walk the string character by character, since a CP932 second byte can have the
// value of an ASCII letter.
TEST(DosNames, UpperCaseLeavesSecondBytesAlone) {
    EXPECT_EQ(dn::upper("readme.txt"), "README.TXT");
    // 83 61 is katakana; the 61h second byte must not become 41h.
    EXPECT_EQ(dn::upper("\x83\x61x"), "\x83\x61X");
    // Two foldings apply at once here: 05h equals E5h in the first byte, and the final x equals X.
    // The 40h between them is a second byte and stays as it is.
    EXPECT_TRUE(dn::same("\x05" "\x40x", "\xe5" "\x40X")) << "05h stands for the lead byte E5h";
    // 61h and 41h differ as a and A do, so folding byte by byte would make two different katakana
    // equal.
    EXPECT_FALSE(dn::same("\x83\x61", "\x83\x41"));
}

// A plain name is the host name with no change but upper case and encoding. An empty optional
// means the name can't be shown that way, whichever rule it breaks: long_name has nine bytes,
// .bashrc has no base, and a.tar.gz has two dots.
TEST(DosNames, PlainNamesAndTheirAbsence) {
    struct Case {
        const char* host;
        std::optional<std::string> dos;
    } cases[] = {
        {"readme.txt", "README.TXT"},
        {"Makefile", "MAKEFILE"},
        {"\xe6\x97\xa5\xe6\x9c\xac.txt", "\x93\xfa\x96\x7b.TXT"},  // 日本.txt
        {"long_name.txt", std::nullopt},
        {".bashrc", std::nullopt},
        {"a.tar.gz", std::nullopt},
        {"emoji\xf0\x9f\x98\x80", std::nullopt},  // no CP932 form
        {"bad\xff", std::nullopt},               // not UTF-8
        {"nul", std::nullopt},                   // a device name
        {"con.txt", std::nullopt},
        {"\xe3\x80\x9c", std::nullopt},  // WAVE DASH: converts, but does not come back the same
    };
    for (const auto& c : cases) EXPECT_EQ(dn::plain_name(c.host), c.dos) << c.host;
}

// ASCII names take a quicker path than converted ones; both must give what
// the name rules give: upper case, a valid 8.3 name and no device.
TEST(DosNames, DeviceNamesInAnyCaseAndWithAnyExtension) {
    // The part before the dot has to equal a device name in full, so CONS, CO and ACON are
    // ordinary names while "nul." is a device. The numbered ports end at COM4 and LPT3 and start
    // at 1.
    struct Case {
        const char* name;
        bool device;
    } cases[] = {
        {"CON", true},      {"con", true},       {"Prn.txt", true},  {"AUX", true},    {"nul.", true},
        {"COM1", true},     {"com4.bat", true},  {"LPT1", true},     {"lpt3.x", true}, {"CLOCK$", true},
        {"clock$.sys", true}, {"COM5", false},   {"COM0", false},    {"LPT4", false},  {"CONS", false},
        {"CO", false},      {"CLOCK", false},    {"ACON", false},    {"NULL", false},  {"PRN1", false},
        {"LPT", false},     {"AUX\x81\x40", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dn::is_device_name(c.name), c.device) << c.name;
        // Host names are often lower case, so the device check inside plain_name is tried with
        // that spelling.
        const std::string host = dn::lower(c.name);
        // Nothing is claimed for the other rows, because a name that is no device can still lack a
        // plain form: the bytes 81 40 after AUX are not valid UTF-8.
        if (c.device) {
            EXPECT_EQ(dn::plain_name(host), std::nullopt) << host;
        }
    }
}

TEST(DosNames, AsciiPlainNamesFollowTheShortNameRules) {
    // The 21 pieces, taken three at a time, give 9261 names, the empty one included. They cover
    // missing, doubled and trailing dots, bases of eight and nine bytes, extensions of two to
    // four, and 7Fh, the last ASCII code.
    const std::string_view pieces[] = {"", ".", "..", "a", "Z", "9", "~", "-", " ", "+", "*", "\x7f",
                                       "con", "Aux", "clock$", "readme", "abcdefgh", "abcdefghi", "txt", "tx", "tars"};
    for (const auto a : pieces)
        for (const auto b : pieces)
            for (const auto c : pieces) {
                const std::string name = std::string(a) + std::string(b) + std::string(c);
                const std::string up = dn::upper(name);
                // The expected value is built from the separate rule functions, not from
                // plain_name. Twelve is eight, a dot and three: "abcdefgh" "." "txt" just fits,
                // "abcdefgh" "." "tars" does not, and "con" "." "txt" fits but names a device.
                const std::optional<std::string> expected =
                    up.size() <= 12 && dn::valid_short_name(up) && !dn::is_device_name(up) ? std::optional(up) : std::nullopt;
                // ASSERT stops at the first mismatch, which keeps one broken rule from reporting
                // thousands of names.
                ASSERT_EQ(dn::plain_name(name), expected) << '"' << name << '"';
            }
}

// An alias is computed from the name and a salt alone, with no look at other files. That is what
// lets the same file keep its DOS name from one listing to the next.
TEST(DosNames, AliasesAreValidStableAndKeepTheExtension) {
    // The names fail to be plain for different reasons: too long, a leading dot, two dots, no
    // CP932 form, not UTF-8, a device name, or a space.
    const char* names[] = {"long_name.txt", ".bashrc", "a.tar.gz", "emoji\xf0\x9f\x98\x80.png",
                           "bad\xff.dat", "nul", "My Documents", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae"
                           "\xe9\x95\xb7\xe3\x81\x84\xe5\x90\x8d\xe5\x89\x8d.txt"};
    for (const char* n : names) {
        const std::string a = dn::alias(n);
        EXPECT_TRUE(dn::valid_short_name(a)) << n << " -> " << a;
        EXPECT_NE(a.find('~'), std::string::npos) << a;
        EXPECT_EQ(a, dn::alias(n)) << "the same name gives the same alias";
        EXPECT_NE(a, dn::alias(n, 1)) << "another salt gives another alias";
    }
    // The alias keeps the first two bytes of the name in upper case and puts a tilde after them.
    EXPECT_EQ(dn::alias("long_name.txt").substr(0, 3), "LO~");
    // A dot at offset 8 shows that the base is filled up to eight bytes: LO, the tilde and five
    // more characters.
    EXPECT_EQ(dn::alias("long_name.txt").substr(8), ".TXT");
    // The extension comes from what follows the last dot. Searching for the first dot in the alias
    // also shows that the "tar" part left no dot behind.
    EXPECT_EQ(dn::alias("a.tar.gz").substr(dn::alias("a.tar.gz").find('.')), ".GZ");
    // The leading dot is dropped before the first two characters are taken, giving BA.
    EXPECT_EQ(dn::alias(".bashrc").substr(0, 3), "BA~");
    EXPECT_EQ(dn::alias(".bashrc").find('.'), std::string::npos) << "a leading dot starts no extension";
    // A double-byte first character is kept whole.
    EXPECT_EQ(dn::alias("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe9\x95\xb7.txt").substr(0, 3), "\x93\xfa~");
    // Names that differ late still get different aliases.
    EXPECT_NE(dn::alias("report_2023_final.txt"), dn::alias("report_2024_final.txt"));
}

TEST(DosNames, WildcardMatching) {
    // The literals starting with 05h and E5h are split because a \x escape takes every hex digit
    // after it; the A and B would otherwise join the escape.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README.TXT", true},
        {"*.*", "MAKEFILE", true},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"*", "MAKEFILE", true},
        {"*", "README.TXT", false},  // a star alone leaves the extension blank
        {"*.TXT", "readme.txt", true},
        {"*.TXT", "README.DOC", false},
        {"R*.T?T", "README.TXT", true},
        {"????.TXT", "READ.TXT", true},
        {"????.TXT", "REA.TXT", true},  // '?' also matches the padding
        {"????.TXT", "READM.TXT", false},
        {"A*B.TXT", "AXXXX.TXT", true},  // what follows a star in its field is ignored
        {"README.TXT", "readme.txt", true},
        {"FOO.", "FOO", true},
        {"\x05" "AB.*", "\xe5" "AB.C", true},
        {"\x93\xfa*.*", "\x93\xfa\x96\x7b.TXT", true},
        {"\x93\xfb*.*", "\x93\xfa\x96\x7b.TXT", false},
    };
    for (const auto& c : cases) {
        const auto p = dn::make_pattern(c.pattern);
        // A refused pattern comes back empty, and dereferencing it below would be undefined, so
        // the test has to stop here.
        ASSERT_TRUE(p) << c.pattern;
        EXPECT_EQ(dn::matches(*p, c.name), c.match) << c.pattern << " vs " << c.name;
    }
    EXPECT_FALSE(dn::make_pattern("ABCDEFGHI.*")) << "a field too long is no pattern";
    // A second dot has no field to go to, and a plus sign is as invalid in a pattern as in a short
    // name.
    EXPECT_FALSE(dn::make_pattern("A.B.C"));
    EXPECT_FALSE(dn::make_pattern("A+B"));
}

// On a FAT disk a first byte of E5h marks a deleted entry, so a name that starts with that lead
// byte is stored with 05h. The doubled bytes show that the second position is left alone in both
// directions.
TEST(DosNames, StoredFormSwapsOnlyTheFirstByte) {
    EXPECT_EQ(dn::stored_form("\xe5\xe5"), "\x05\xe5");
    EXPECT_EQ(dn::lookup_form("\x05\x05"), "\xe5\x05");
    EXPECT_EQ(dn::stored_form("ABC"), "ABC");
}

namespace {

// Entries keep the order given and are marked as files. Tests can therefore pass them unsorted and
// rely on dos_view for the order.
std::vector<host::Entry> entries(std::initializer_list<const char*> names) {
    std::vector<host::Entry> out;
    for (const char* n : names) out.push_back({n, host::Type::file});
    return out;
}

// Compares host names exactly, case included, so that readme.txt and README.TXT are told apart.
// The fallback text is nine bytes without a dot, which no valid short name can be, so a missing
// entry can't pass for a real one.
std::string dos_name_of(const std::vector<DirEntry>& view, const std::string& host_name) {
    for (const auto& e : view)
        if (e.host_name == host_name) return e.dos_name;
    return "(missing)";
}

}  // namespace

TEST(DosView, AliasesStayWhenOtherFilesComeAndGo) {
    const auto alone = dos_view(entries({"long_name.txt"}), false);
    // The neighbours are chosen to compete: several would also start with LO~ and end in .TXT, and
    // one differs from the file in question by case alone.
    const auto crowded = dos_view(entries({"a.txt", "long_name.txt", "long_name2.txt", "long_nbme.txt",
                                           "LONG_NAME.TXT", "zz_very_long.dat"}),
                                  false);
    EXPECT_EQ(dos_name_of(alone, "long_name.txt"), dos_name_of(crowded, "long_name.txt"));
    EXPECT_EQ(dos_name_of(alone, "long_name.txt"), dn::alias("long_name.txt"));
    std::set<std::string> names;
    // insert reports false in second when the name was there already, which is how a duplicate
    // shows.
    for (const auto& e : crowded) EXPECT_TRUE(names.insert(e.dos_name).second) << "two entries named " << e.dos_name;
}

TEST(DosView, NamesThatClashByCaseGetOnePlainNameAndOneAlias) {
    const auto view = dos_view(entries({"readme.txt", "README.TXT", "Readme.txt"}), false);
    // The lines below index the view, so a wrong size has to end the test first.
    ASSERT_EQ(view.size(), 3u);
    // Sorted by host name: "README.TXT" < "Readme.txt" < "readme.txt".
    EXPECT_EQ(view[0].host_name, "README.TXT");
    EXPECT_EQ(view[0].dos_name, "README.TXT");
    // Both losers get their unsalted alias. This works because the alias depends on the host
    // spelling, so Readme.txt and readme.txt differ in it although their upper case is the same.
    EXPECT_EQ(view[1].dos_name, dn::alias("Readme.txt"));
    EXPECT_EQ(view[2].dos_name, dn::alias("readme.txt"));
}

TEST(DosView, AnAliasNeverTakesANameAFileHolds) {
    // A host file literally named like another file's alias keeps its name;
    // the long name moves to its next alias.
    const std::string clash = dn::alias("long_name.txt");
    // The alias text is itself a valid short name, so the second file has it as its plain name.
    // Plain names must be reserved before aliases are given out; the long name then finds salt 0
    // taken and gets the alias for salt 1.
    const auto view = dos_view(entries({"long_name.txt", clash.c_str()}), false);
    EXPECT_EQ(dos_name_of(view, clash), clash);
    EXPECT_EQ(dos_name_of(view, "long_name.txt"), dn::alias("long_name.txt", 1));
}

// The table of names given out lies on the stack for a small listing and
// on the heap for a large one; a clash is found in either, in a listing
// made in memory and in one read from a folder.
TEST(DosView, ClashesAreFoundInListingsOfAnySize) {
    // These make listings of 2, 80 and 600 entries.
    for (const int pairs : {1, 40, 300}) {
        SCOPED_TRACE(pairs);
        dos_test::TempTree tree;
        std::vector<host::Entry> given;
        for (int i = 0; i < pairs; ++i)
            for (const std::string& name : {"F" + std::to_string(i) + ".TXT", "f" + std::to_string(i) + ".txt"}) {
                // Both spellings go into the list and onto the disk, so the two listings hold the
                // same names. The host file system has to tell case apart for this.
                given.push_back({name, host::Type::file});
                tree.file(name);
            }
        DriveTable drives;
        int error = 0;
        const std::vector<DirEntry>* listed = drives.listing(tree.str(), error);
        ASSERT_NE(listed, nullptr);
        // The braces copy both listings, so the loop body is the same for the one made in memory
        // and the one read through DriveTable.
        for (const auto& view : {dos_view(given, false), *listed}) {
            ASSERT_EQ(view.size(), given.size());
            std::set<std::string> names;
            for (const auto& e : view) EXPECT_TRUE(names.insert(e.dos_name).second) << "two entries named " << e.dos_name;
            for (int i = 0; i < pairs; ++i) {
                const std::string upper = "F" + std::to_string(i) + ".TXT", lower = "f" + std::to_string(i) + ".txt";
                // The upper-case spelling sorts first and takes the plain name in its pair.
                EXPECT_EQ(dos_name_of(view, upper), upper);
                // Expecting the unsalted alias also requires that none of the up to 300 lower-case
                // names share one.
                EXPECT_EQ(dos_name_of(view, lower), dn::alias(lower));
            }
        }
    }
}

TEST(DosView, PseudoFileSystemsAreLeftOutOfTheHostRootOnly) {
    const auto names = {"bin", "dev", "home", "proc", "run", "sys"};
    // The flag says that the listing is the host root. With it set, dev, proc, run and sys
    // disappear; the same names in another directory are ordinary entries, as the last check
    // shows.
    const auto root = dos_view(entries(names), true);
    std::vector<std::string> shown;
    for (const auto& e : root) shown.push_back(e.dos_name);
    EXPECT_EQ(shown, (std::vector<std::string>{"BIN", "HOME"}));
    EXPECT_EQ(dos_view(entries(names), false).size(), 6u);
}

// The order of attempts decides between names that differ by case: the exact host name, then the
// DOS name, then the host name with case ignored. "readme.txt" finds its own file although
// README.TXT would match as a DOS name, while "ReadMe.Txt" has no exact match and falls to that
// DOS name.
TEST(DosView, LookupTakesHostNamesDosNamesAndAliases) {
    const auto view = dos_view(entries({"README.TXT", "long_name.txt", "readme.txt"}), false);
    struct Case {
        std::string asked;
        const char* host;  // nullptr: nothing
    } cases[] = {
        {"readme.txt", "readme.txt"},  // the host's own name first
        {"README.TXT", "README.TXT"},
        {"ReadMe.Txt", "README.TXT"},  // DOS names without regard to case
        {dn::alias("long_name.txt"), "long_name.txt"},
        {dn::upper(dn::alias("long_name.txt")), "long_name.txt"},
        {"long_name.txt", "long_name.txt"},
        {"LONG_NAME.TXT", "long_name.txt"},  // a host name without regard to case
        {"LONG_NAM.TXT", nullptr},           // no truncation to 8.3
        {"LO~00000.TXT", nullptr},
    };
    for (const auto& c : cases) {
        const DirEntry* e = lookup(view, c.asked);
        if (!c.host) {
            EXPECT_EQ(e, nullptr) << c.asked;
        } else {
            // The pointer is dereferenced next, so a missing entry has to stop the test.
            ASSERT_NE(e, nullptr) << c.asked;
            EXPECT_EQ(e->host_name, c.host) << c.asked;
        }
    }
}

TEST(DosPathParse, DrivesSeparatorsAndDots) {
    // One component list for each drive letter, with A: at index 0. The drive argument 2 in the
    // calls below is therefore C:, used when the path names no drive.
    std::array<std::vector<std::string>, 26> cwd;
    cwd['C' - 'A'] = {"WORK", "SUB"};
    cwd['D' - 'A'] = {"DATA"};
    // A path without a leading separator starts from the current directory of its drive: ..\X on
    // C: begins as WORK, SUB, loses SUB and gains X. Components keep the case they were typed in,
    // as the x in d:x shows.
    struct Case {
        const char* path;
        int drive;
        std::vector<std::string> components;
    } cases[] = {
        {"C:\\A\\B.TXT", 2, {"A", "B.TXT"}},
        {"C:/A/B.TXT", 2, {"A", "B.TXT"}},
        {"\\A", 2, {"A"}},
        {"A", 2, {"WORK", "SUB", "A"}},
        {"..\\X", 2, {"WORK", "X"}},
        {"d:x", 3, {"DATA", "x"}},
        {"D:", 3, {"DATA"}},
        {"C:\\..\\..\\A", 2, {"A"}},  // ".." at the root stays there
        {"C:\\A\\.\\B\\..", 2, {"A"}},
        {"C:\\\\A\\\\", 2, {"A"}},
        {"C:\\\x93\x5c\\B", 2, {"\x93\x5c", "B"}},  // 5Ch as a second byte separates nothing
    };
    for (const auto& c : cases) {
        DosPath p;
        ASSERT_EQ(parse_dos_path(c.path, 2, cwd, p), DosError::ok) << c.path;
        EXPECT_EQ(p.drive, c.drive) << c.path;
        EXPECT_EQ(p.components, c.components) << c.path;
    }
    // The same object takes two parses in a row, so the flag set by the first must be cleared by
    // the second.
    DosPath p;
    EXPECT_EQ(parse_dos_path("1:\\A", 2, cwd, p), DosError::invalid_drive);
    ASSERT_EQ(parse_dos_path("C:\\A\\", 2, cwd, p), DosError::ok);
    EXPECT_TRUE(p.trailing_separator);
    // The path ends in the byte 5Ch, but as the second half of a character, so it is no trailing
    // separator.
    ASSERT_EQ(parse_dos_path("C:\\\x93\x5c", 2, cwd, p), DosError::ok);
    EXPECT_FALSE(p.trailing_separator);
}

TEST(DosNames, HostNamesOfNewEntries) {
    using dn::NewName;
    const std::optional<std::string> none;
    // The three columns differ in what they do with case and with long names. The first accepts
    // 8.3 names alone and lowers them, the second lowers 8.3 names but keeps long ones as written,
    // and the third keeps the spelling throughout. Devices, wildcards, separators of drives and
    // broken characters are refused in all three.
    struct Case {
        const char* dos;
        std::optional<std::string> as_dos, as_typed, as_stored;
    } cases[] = {
        {"OUT4", "out4", "out4", "OUT4"},
        {"Out4.Txt", "out4.txt", "out4.txt", "Out4.Txt"},
        {"\x93\xfa\x96\x7b.TXT", "日本.txt", "日本.txt", "日本.TXT"},
        {"\x83\x41.TXT", "ア.txt", "ア.txt", "ア.TXT"},  // a 41h second byte is no letter
        {"extracted_files", none, "extracted_files", "extracted_files"},
        {"\x89\xf0\x93\x80\x82\xb5\x82\xbd\x83\x74\x83\x40\x83\x43\x83\x8b", none, "解凍したファイル", "解凍したファイル"},
        {"a b.c.d", none, "a b.c.d", "a b.c.d"},
        {"CON", none, none, none},
        {"A*B", none, none, none},
        {"A|B", none, none, none},
        {"A:B", none, none, none},
        {"AB\x81", none, none, none},  // a lead byte alone
        {"..", none, none, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dn::new_host_name(c.dos, NewName::dos), c.as_dos) << c.dos;
        EXPECT_EQ(dn::new_host_name(c.dos, NewName::typed), c.as_typed) << c.dos;
        EXPECT_EQ(dn::new_host_name(c.dos, NewName::stored), c.as_stored) << c.dos;
    }
}
