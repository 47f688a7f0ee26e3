/*
 * Checks how an archiver tool reads its command line and picks members of an archive. One half
 * parses groups of switch letters and looks them up in Switches; the other matches names given on
 * the line with names stored in an archive. There the tests climb from single parts to the whole:
 * match_member_name judges one pair of names, member_name_forms prepares a stored name, and
 * choose_members turns the wanted words into member indexes. The last test splits stored names
 * into path parts or refuses them. Cases sit mostly in tables run by one loop, and a label or the
 * input itself identifies the failing row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/display/sjis.hpp"
#include "machine/tools/member_match.hpp"
#include "machine/tools/switches.hpp"

using namespace machine;

namespace {

// The result is unwrapped without a check, so pass only text that has a Shift-JIS form. 한국어
// further down has none and therefore goes to member_name_forms as UTF-8.
std::string sjis(std::string_view utf8) { return utf8_to_cp932(utf8).value(); }

// Joins the switches in the order they were parsed, so the comparison checks order too. Each one
// is followed by a space, the last included: m0 and x1 give "m0 x1 ".
std::string spell(const std::vector<Switch>& group) {
    std::string out;
    for (const Switch& s : group) out += switch_text(s) + " ";
    return out;
}

TEST(SwitchGroups, LettersWithTheirNumbers) {
    // Digits belong to the letter in front of them, so "n12" is one switch and "nd" is two. The
    // capital in "muPr" must come through unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"m0x1p", "m0 x1 p "},
        {"n2m1r2x1", "n2 m1 r2 x1 "},
        {"x0n2m1p", "x0 n2 m1 p "},
        {"muPr", "m u P r "},
        {"nd", "n d "},
        {"n12", "n12 "},
    };
    for (const auto& [group, expected] : cases) {
        // The assertion has to come before *parsed, because there is no group to read when parsing
        // was refused.
        const auto parsed = parse_switch_group(group);
        ASSERT_TRUE(parsed) << group;
        EXPECT_EQ(spell(*parsed), expected) << group;
    }
    // Refused are a character that is neither letter nor digit, a digit with no letter before it,
    // a minus sign inside the group, and a number of five digits.
    for (const std::string bad : {"m0x?", "0m", "m-1", "m12345"}) EXPECT_FALSE(parse_switch_group(bad)) << bad;
}

TEST(SwitchGroups, LookupByLetter) {
    Switches s;
    // Both groups go into one collection, which then holds m0, x1, p and M1 in that order.
    s.add(*parse_switch_group("m0x1p"));
    s.add(*parse_switch_group("M1"));
    // The second argument is the answer for a letter that was not given, the third the one for a
    // letter without a number. So n, which is absent, gives 7, and the bare p gives 1.
    EXPECT_EQ(s.value('m', -1, 1), 1) << "a later switch of the same letter wins, case aside";
    EXPECT_EQ(s.value('x', 0, 1), 1);
    EXPECT_EQ(s.value('p', 0, 1), 1) << "bare";
    EXPECT_EQ(s.value('n', 7, 1), 7) << "absent";
    // The string lists the letters a command accepts, and a null pointer means that nothing else
    // was given. M1 passes under the small m; without p in the list, the switch p is reported.
    EXPECT_EQ(s.first_unknown("mxp"), nullptr);
    ASSERT_NE(s.first_unknown("mx"), nullptr);
    EXPECT_EQ(s.first_unknown("mx")->letter, 'p');
    // With true the case counts: only a small p was given, so the capital is not found, although
    // value() treats m and M alike.
    EXPECT_FALSE(s.has('P', true));
    EXPECT_TRUE(is_switch_word("-m0"));
    EXPECT_FALSE(is_switch_word("/HOME/A.LZH")) << "a host path on C: is no switch";
    EXPECT_FALSE(is_switch_word("-"));
}

// One pair of names and the verdict on it. with_directory plays the part of the p switch: when
// true, a wanted name without a directory fits only members at the top; when false, the stored
// directory is passed over unless the wanted name has one itself.
struct MatchCase {
    const char* what;
    std::string wanted;
    std::string stored;
    bool with_directory;
    NameMatch expected;
};

TEST(MemberNames, MatchingAgainstStoredNames) {
    const std::string hyo = sjis("表");  // 95h 5Ch: its second byte is a "\"
    // LONGFILENAME has exactly 12 bytes, so it may stand for a longer stored name that it begins,
    // and the verdict is cut rather than exact. LONG has four and gets no such allowance. In the
    // double-byte case, folding 41h to 61h bytewise would wrongly make 83h 41h equal to 83h 61h.
    const std::vector<MatchCase> cases = {
        {"case and separator", "DOC\\README.TXT", "doc/ReadMe.txt", true, NameMatch::exact},
        {"other directory", "DOC\\README.TXT", "SRC/README.TXT", true, NameMatch::none},
        {"name alone without p", "README.TXT", "DOC/README.TXT", false, NameMatch::exact},
        {"name alone with p means the top", "README.TXT", "DOC/README.TXT", true, NameMatch::none},
        {"a directory part is always compared", "SRC\\README.TXT", "DOC/README.TXT", false, NameMatch::none},
        {"a stored leading separator says nothing", "ABS\\X.TXT", "\\ABS\\X.TXT", true, NameMatch::exact},
        {"12-byte cut", "LONGFILENAME", "LongFileName.text", false, NameMatch::cut},
        {"12-byte cut with its directory", "DOC\\LONGFILENAME", "DOC\\LONGFILENAME.TXT", true, NameMatch::cut},
        {"shorter names are not cut", "LONG", "LONGFILE.TXT", false, NameMatch::none},
        {"a cut name does not reach other directories", "DOC\\LONGFILENAME", "SRC\\LONGFILENAME.TXT", true,
         NameMatch::none},
        {"wildcard *.*", "*.*", "DOC/ANY", true, NameMatch::exact},
        {"wildcard extension", "*.TXT", "a.txt", false, NameMatch::exact},
        {"wildcard that fails", "*.DOC", "a.txt", false, NameMatch::none},
        {"question mark", "A?.TXT", "AB.TXT", false, NameMatch::exact},
        {"trail byte 5Ch is no separator", hyo + ".TXT", hyo + ".TXT", true, NameMatch::exact},
        {"trail byte 5Ch in a name without p", hyo + ".TXT", "DOC/" + hyo + ".TXT", false, NameMatch::exact},
        {"trail byte 5Ch in a directory", hyo + "\\A.TXT", hyo + "/A.TXT", true, NameMatch::exact},
        // ａ is 82h 81h and ア 83h 41h: second bytes that look like letters keep their case.
        {"letters inside double-byte characters", sjis("ア"), std::string("\x83\x61"), false, NameMatch::none},
        {"double-byte and ASCII case together", sjis("文書") + "\\a.txt", sjis("文書") + "/A.TXT", true, NameMatch::exact},
    };
    for (const MatchCase& c : cases) EXPECT_EQ(match_member_name(c.wanted, c.stored, c.with_directory), c.expected) << c.what;
}

TEST(MemberNames, ChoosingMembers) {
    // The indexes expected below are positions in this list, so a new member belongs at the end.
    // The flag is true where the stored name is UTF-8.
    const std::vector<std::vector<std::string>> members = {
        member_name_forms("LONGFILENAME.TEXT", false),
        member_name_forms("LONGFILENAME.TXT2", false),
        member_name_forms("LONGFILENAME", false),
        member_name_forms("SHORTNAMEXYZ.LONGER", false),
        // Stored in UTF-8, named on the line in Shift-JIS.
        member_name_forms("DOC/日本語.TXT", true),
    };
    struct Case {
        const char* what;
        std::vector<std::string> wanted;
        std::vector<std::size_t> chosen;
        std::vector<std::string> not_found;
        std::vector<AmbiguousName> ambiguous;
    };
    // LONGFILENAME begins members 0 and 1 but equals member 2, so only 2 is taken. In the last
    // case *.* takes all five and the second word names member 2 again, which must still appear
    // once.
    const std::vector<Case> cases = {
        {"an exact name wins over cut ones", {"LONGFILENAME"}, {2}, {}, {}},
        {"a cut name fitting one member", {"SHORTNAMEXYZ"}, {3}, {}, {}},
        {"other encodings", {sjis("DOC\\日本語.TXT")}, {4}, {}, {}},
        {"nothing", {"NONE.TXT"}, {}, {"NONE.TXT"}, {}},
        {"each member once", {"*.*", "LONGFILENAME"}, {0, 1, 2, 3, 4}, {}, {}},
    };
    for (const Case& c : cases) {
        const MemberChoice got = choose_members(c.wanted, members, true);
        EXPECT_EQ(got.chosen, c.chosen) << c.what;
        EXPECT_EQ(got.not_found, c.not_found) << c.what;
        EXPECT_EQ(got.ambiguous, c.ambiguous) << c.what;
    }
    // A cut name that fits two longer names only is refused, whatever the
    // command: it is never taken for both.
    const std::vector<std::vector<std::string>> two = {member_name_forms("LONGFILENAME.TEXT", false),
                                                       member_name_forms("LONGFILENAME.TXT2", false)};
    const MemberChoice refused = choose_members(std::vector<std::string>{"LONGFILENAME"}, two, true);
    EXPECT_TRUE(refused.chosen.empty());
    // The number beside the name is how many members it fitted, here both.
    EXPECT_EQ(refused.ambiguous, (std::vector<AmbiguousName>{{"LONGFILENAME", 2}}));
}

TEST(MemberNames, StoredBytesFirstThenOneLooseMatchOrNone) {
    const std::vector<std::string> stored = {
        "ABCDEFGH.TXT", "ABCDEFGH.TXTX",      // a 12-byte name and a longer one it begins
        "README.TXT",   "readme.txt",         // names that differ in case alone
        "DUP.TXT",      "DUP.TXT",            // two members of one name
        "@LIST",        "-N.TXT",             // an option and a list file to a tool
        "/ABS/X.TXT",   "A\\B.TXT",          // absolute, and a "\\" stored in the name
        "한국어.txt",                          // no Shift-JIS form: listed as "___.TXT"
        "docs/Guide.txt",
    };
    std::vector<std::vector<std::string>> members;
    // The position in `stored` is the member's index in the cases below: the two DUP.TXT are 4 and
    // 5, for example.
    for (const std::string& name : stored) members.push_back(member_name_forms(name, true));
    struct Case {
        const char* what;
        std::string wanted;
        bool with_directory;
        std::vector<std::size_t> chosen;
        std::vector<AmbiguousName> ambiguous;
    };
    const std::vector<Case> cases = {
        {"the 12-byte name is its own member", "ABCDEFGH.TXT", true, {0}, {}},
        {"the longer one by its whole name", "ABCDEFGH.TXTX", true, {1}, {}},
        {"upper case exactly", "README.TXT", true, {2}, {}},
        {"lower case exactly", "readme.txt", true, {3}, {}},
        {"case alone chooses neither", "ReadMe.Txt", true, {}, {{"ReadMe.Txt", 2}}},
        {"one name stored twice", "DUP.TXT", true, {}, {{"DUP.TXT", 2}}},
        {"a list file's name", "@LIST", true, {6}, {}},
        {"behind .\\", ".\\@LIST", true, {6}, {}},
        {"an option's name", ".\\-N.TXT", false, {7}, {}},
        {"absolute", "/ABS/X.TXT", false, {8}, {}},
        {"absolute, loosely", "\\ABS\\X.TXT", true, {8}, {}},
        {"a stored backslash", "A\\B.TXT", true, {9}, {}},
        {"no Shift-JIS form, by its bytes", "한국어.txt", true, {10}, {}},
        {"no Shift-JIS form, as listed", "___.TXT", true, {10}, {}},
        {"a directory in lower case, loosely", "DOCS\\GUIDE.TXT", true, {11}, {}},
        {"a wildcard still takes all it fits", "DUP.*", true, {4, 5}, {}},
    };
    for (const Case& c : cases) {
        const MemberChoice got = choose_members(std::vector<std::string>{c.wanted}, members, c.with_directory);
        EXPECT_EQ(got.chosen, c.chosen) << c.what;
        EXPECT_EQ(got.ambiguous, c.ambiguous) << c.what;
    }
}

TEST(MemberNames, WildcardsOfManyStars) {
    // The name holds no B, so a pattern ending in B must fail. A matcher that tried every way of
    // sharing 40 letters among the stars would take practically forever to find that out.
    const std::string name(40, 'A');
    EXPECT_FALSE(wildcard_fits("***********B", name));
    EXPECT_TRUE(wildcard_fits("***********A", name));
    EXPECT_TRUE(wildcard_fits("A*A?A*", name));
    EXPECT_FALSE(wildcard_fits("A*A?B*", name));
    EXPECT_TRUE(wildcard_fits("*.T?T", "readme.txt"));
    EXPECT_FALSE(wildcard_fits("*.T?T", "readme.tx"));
    // *.* fits a name without a dot as well, although the pattern contains one.
    EXPECT_TRUE(wildcard_fits("*.*", "README"));
    EXPECT_TRUE(wildcard_fits("R*E*E.*", "README.TXT"));
}

TEST(MemberNames, PathsStayInsideTheTarget) {
    const std::string hyo = sjis("表");
    // The expected value is the list of path parts, or nothing when the name is refused. A drive
    // in front, leading or doubled separators and "." are dropped. Any ".." refuses the whole
    // name, even in A/.., which would not leave the target. A colon elsewhere, a control
    // character, or a name with no part left is refused too.
    const std::vector<std::pair<std::string, std::optional<std::vector<std::string>>>> cases = {
        {"DOC\\A.TXT", std::vector<std::string>{"DOC", "A.TXT"}},
        {"doc/sub/a.txt", std::vector<std::string>{"doc", "sub", "a.txt"}},
        {"\\ETC\\PASSWD", std::vector<std::string>{"ETC", "PASSWD"}},
        {"/etc/passwd", std::vector<std::string>{"etc", "passwd"}},
        {"C:\\AUTOEXEC.BAT", std::vector<std::string>{"AUTOEXEC.BAT"}},
        {"./A//B", std::vector<std::string>{"A", "B"}},
        {hyo + "\\X", std::vector<std::string>{hyo, "X"}},
        {"..\\EVIL.TXT", std::nullopt},
        {"A/../../EVIL.TXT", std::nullopt},
        {"A/..", std::nullopt},
        {"X/A:B", std::nullopt},
        {"A\nB", std::nullopt},
        {"", std::nullopt},
        {"\\", std::nullopt},
    };
    for (const auto& [stored, expected] : cases) EXPECT_EQ(member_path_inside(stored), expected) << stored;
}

}  // namespace
