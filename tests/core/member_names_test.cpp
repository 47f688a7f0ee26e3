// Members named by the archive, chosen in the list, handed to the tools and
// checked on the host with listers of their own (unzip, lhasa, arc): the
// tool must get the member the user chose, and only that one.
#include "core/archiver_run.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalogue/entry.hpp"
#include "state/program_state.hpp"

namespace {

using namespace archiver_testing;
namespace fs = std::filesystem;

// The checks recognise a member by finding its data in a lister's output, so within one archive no
// member's data may be contained in another's.
struct Stored {
    std::string name;  // the bytes the archive stores
    std::string data;
};

// The CRC that ZIP headers carry, computed bit by bit without a table. The term 0u - (crc & 1u) is
// all ones when the lowest bit is set and zero otherwise, so the polynomial is applied without a
// branch. Empty data gives 0.
std::uint32_t crc32(std::string_view data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Little endian, as ZIP fields are, and bits above the sixteenth are dropped: 0x0314 is written as
// 14 03.
void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
// Low half first, so the signature 0x04034b50 comes out as the bytes 50 4B 03 04, which begin with
// "PK".
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A ZIP archive of stored members under any names at all, made on Unix;
// names with bytes above ASCII are flagged as UTF-8.
std::string zip_of(const std::vector<Stored>& members) {
    // One pass fills both parts: the local headers with their data go straight to out, while the
    // directory records collect in central and are appended once all offsets are known.
    std::string out, central;
    for (const Stored& m : members) {
        // The cast is needed because char may be signed, in which case a byte above 0x7F would
        // compare as negative.
        const bool utf8 =
            std::any_of(m.name.begin(), m.name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        // Taken before anything of this member is written, since the directory record must point
        // at the start of the local header.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const unsigned flags = utf8 ? 0x0800 : 0;
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, flags);
        // Method 0, stored without compression, which is why the same size is written twice below.
        put16(out, 0);
        put16(out, 0);
        // The low five bits are the day and the next four the month: 0x21 is day 1, month 1, and
        // the year bits count from 1980.
        put16(out, 0x21);  // 1980-01-01
        put32(out, crc32(m.data));
        put32(out, static_cast<std::uint32_t>(m.data.size()));
        put32(out, static_cast<std::uint32_t>(m.data.size()));
        put16(out, static_cast<unsigned>(m.name.size()));
        put16(out, 0);
        out += m.name + m.data;
        put32(central, 0x02014b50);
        put16(central, 0x0314);  // made by: Unix
        put16(central, 20);
        put16(central, flags);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc32(m.data));
        put32(central, static_cast<std::uint32_t>(m.data.size()));
        put32(central, static_cast<std::uint32_t>(m.data.size()));
        put16(central, static_cast<unsigned>(m.name.size()));
        // Four empty fields: the lengths of the extra field and the comment, the disk number and
        // the internal attributes.
        for (int i = 0; i < 4; ++i) put16(central, 0);
        // With Unix as the maker, the upper 16 bits hold the file mode, here a regular file with
        // permissions 644.
        put32(central, 0100644u << 16);
        put32(central, offset);
        central += m.name;
    }
    // Must be read before central is appended, as afterwards the size would point to the end of
    // the directory.
    const std::uint32_t cd_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The member count is written twice, for this disk and for the whole archive, which are the
    // same in a single-file archive.
    put16(out, static_cast<unsigned>(members.size()));
    put16(out, static_cast<unsigned>(members.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, cd_offset);
    put16(out, 0);
    return out;
}

// Keeps the order of the members, on which the row numbers in the cases depend.
std::string lzh_of(const std::vector<Stored>& members) {
    std::vector<std::pair<std::string, std::string>> list;
    for (const Stored& m : members) list.emplace_back(m.name, m.data);
    return lzh_archive(list);
}

// What an independent lister prints of every member's data.
std::string listed_data(const std::string& kind, const std::string& archive) {
    // Each of these commands writes the contents to standard output and creates no files. The path
    // is quoted because it passes through a shell.
    if (kind == "zip") return host_output("unzip -p " + shell_quoted(archive));
    if (kind == "lzh") return host_output("lhasa p " + shell_quoted(archive));
    return host_output("arc p " + shell_quoted(archive));
}

// The files below dir with what they hold, by path relative to dir.
std::map<std::string, std::string> files_in(const fs::path& dir) {
    std::map<std::string, std::string> out;
    // The iterator would throw on a missing directory; an empty map lets the caller's comparison
    // fail in the ordinary way.
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        // Directories are walked through but not listed, so an empty one does not count as output.
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[fs::relative(e.path(), dir).string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// Changes ASCII letters alone, so the bytes of a UTF-8 name pass through untouched.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Ends in a blank after every key, so the next key can be appended directly: downs(2) + "d" gives
// "Down Down d". Row 0 gives an empty string.
std::string downs(int row) {
    std::string keys;
    for (int i = 0; i < row; ++i) keys += "Down ";
    return keys;
}

// Each case goes through the program's own keys and is then judged by host tools and the host's
// file system, not by what the program reports.
class MemberNamesTest : public ArchiverCommandsTest {
protected:
    // Extract of the member on `row` into C:\OUT, then Delete of it from a
    // fresh copy; checked on the host.
    struct Case {
        const char* what;
        const char* kind;  // "zip", "lzh" or "arc"
        std::vector<Stored> members;
        // Indexes members and counts list rows at once, so members must be given in the order in
        // which the program lists them.
        int row;
        // Where the member lands below OUT; empty when it must not come out.
        std::string extracted;
        // When false, the two paths are compared in lower case, so a difference in ASCII case is
        // accepted.
        bool exact_case;  // the path's case is the member's own
        bool deleted;     // false: the Delete is refused and every member stays
    };

    // The archive comes in as bytes beside the case, because ARC archives are made by a host tool
    // and not built from c.members.
    void check(const Case& c, const std::string& archive_bytes) {
        SCOPED_TRACE(c.what);
        const std::string archive = std::string("A.") + c.kind;
        const std::string host_archive = (drive_c.path() / archive).string();
        // A reference into c.members, so that the comparisons by address below single out this
        // very member even when another has the same name.
        const Stored& chosen = c.members[static_cast<std::size_t>(c.row)];

        // Removes what the previous case extracted, which could otherwise be taken for this one's
        // output. The drive's own directory goes too and is made again together with OUT.
        fs::remove_all(drive_c.path());
        fs::create_directories(drive_c.path() / "OUT");
        drive_c.write(archive, archive_bytes);
        ASSERT_EQ(run(archive, downs(c.row) + "u \"C:\\OUT\" Enter Space q").code, 0);
        const auto out = files_in(drive_c.path() / "OUT");
        if (c.extracted.empty()) {
            // The message is evaluated when the expectation fails, and then the map has a first
            // element.
            EXPECT_TRUE(out.empty()) << out.begin()->first;
        } else {
            ASSERT_EQ(out.size(), 1u) << "the chosen member alone";
            const std::string& path = out.begin()->first;
            // Either both sides are taken as they are or both in lower case; the data below must
            // match exactly in any event.
            EXPECT_EQ(c.exact_case ? path : lower(path), c.exact_case ? c.extracted : lower(c.extracted));
            EXPECT_EQ(out.begin()->second, chosen.data);
        }
        // The one extra file is the archive itself: 2 files after a successful extraction, 1 when
        // nothing may come out.
        EXPECT_EQ(files_in(drive_c.path()).size(), out.size() + 1) << "nothing written outside OUT";

        // Delete changes the archive, so it starts from the original bytes and not from what the
        // extraction left.
        drive_c.write(archive, archive_bytes);
        ASSERT_EQ(run(archive, downs(c.row) + "d y q").code, 0);
        const std::string listed = listed_data(c.kind, host_archive);
        // Looks at the members that must stay as well as the chosen one. With deleted false, gone
        // is false for all, and each one's data has to be found.
        for (const Stored& m : c.members) {
            const bool gone = c.deleted && &m == &chosen;
            EXPECT_EQ(listed.find(m.data) == std::string::npos, gone) << m.name;
        }
        // The data does not show whether a remaining member kept its name, so for ZIP the stored
        // names are compared too, in order and with duplicates.
        if (std::string(c.kind) == "zip") {
            std::string names;
            for (const Stored& m : c.members)
                if (!(c.deleted && &m == &chosen)) names += m.name + "\n";
            EXPECT_EQ(host_output("unzip -Z1 " + shell_quoted(host_archive)), names);
        }
    }

    // Builds the bytes for the two formats that can be made from c.members. A case of kind "arc"
    // is not run here; it has to be passed to check with its bytes.
    void check_all(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            if (std::string(c.kind) == "zip") check(c, zip_of(c.members));
            if (std::string(c.kind) == "lzh") check(c, lzh_of(c.members));
        }
    }
};

TEST_F(MemberNamesTest, AwkwardMemberSetsReachTheToolsAsChosen) {
    // The first name has exactly 12 characters, an 8.3 name in full, and the second continues it
    // by one. Cut to 12 they are the same, so a tool given the cut name would act on the wrong
    // member.
    const std::vector<Stored> prefix_pair = {{"ABCDEFGH.TXT", "keep me"}, {"ABCDEFGH.TXTX", "the longer one"}};
    const std::vector<Stored> lzh_prefix_pair = {{"ABCDEFGH.TXT", "keep me"}, {"ABCDEFGH.TXTX", "the longer one"}};
    const std::vector<Stored> case_pair = {{"README.TXT", "upper case"}, {"readme.txt", "lower case"}};
    // Hangul has no place in Shift-JIS, so the member cannot be named to a tool by its own
    // characters. Its path is compared exactly, since there is no DOS name whose case could
    // differ.
    const std::vector<Stored> korean = {{"한국어.txt", "korean"}, {"keep.txt", "keep"}};
    const std::vector<Stored> lower_dirs = {{"docs/sub/deep.txt", "deep"}, {"keep.txt", "keep"}};
    // The same directories with backslashes as separators. The expected path has slashes in both
    // formats, because it is read from the host.
    const std::vector<Stored> lzh_lower_dirs = {{"docs\\sub\\deep.txt", "deep"}, {"keep.txt", "keep"}};
    check_all({
        {"zip: the longer of a 12-byte prefix pair", "zip", prefix_pair, 1, "ABCDEFGH.TXTX", false, true},
        {"zip: the 12-byte one of the pair", "zip", prefix_pair, 0, "ABCDEFGH.TXT", false, true},
        {"zip: names that differ in case alone", "zip", case_pair, 1, "readme.txt", false, true},
        {"zip: a name without a Shift-JIS form", "zip", korean, 0, "한국어.txt", true, true},
        {"zip: stored directories in lower case", "zip", lower_dirs, 0, "docs/sub/deep.txt", false, true},
        {"lzh: the longer of a 12-byte prefix pair", "lzh", lzh_prefix_pair, 1, "ABCDEFGH.TXTX", false, true},
        {"lzh: the 12-byte one of the pair", "lzh", lzh_prefix_pair, 0, "ABCDEFGH.TXT", false, true},
        {"lzh: names that differ in case alone", "lzh", case_pair, 0, "README.TXT", false, true},
        {"lzh: stored directories in lower case", "lzh", lzh_lower_dirs, 0, "docs/sub/deep.txt", false, true},
    });
}

// The list takes 512 members, so M512.TXT is in the archive but not on the screen. Tagging
// everything listed must not turn into "*.*", which would include the member the user never saw.
TEST_F(MemberNamesTest, AllOf512ListedGoByNameWhenTheArchiveHoldsMore) {
    std::vector<Stored> members;
    for (int i = 0; i < 513; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "M%03d.TXT", i);
        // The closing bracket makes each text unique: without it "<member 51" would also be found
        // in members 510, 511 and 512.
        members.push_back({name, "<member " + std::to_string(i) + ">"});
    }
    for (const std::string kind : {"zip", "lzh"}) {
        SCOPED_TRACE(kind);
        const std::string archive = "BIG." + kind;
        const std::string bytes = kind == "zip" ? zip_of(members) : lzh_of(members);
        fs::remove_all(drive_c.path());
        fs::create_directories(drive_c.path() / "OUT");
        drive_c.write(archive, bytes);

        // Home tags every member listed: the first 512.
        ASSERT_EQ(run(archive, R"(Home u "C:\OUT" Enter Space q)").code, 0);
        // Looks at the last command line logged, as a wildcard there would reach member 512 too.
        EXPECT_EQ(logged().back().find("*.*"), std::string::npos) << logged().back();
        const auto out = files_in(drive_c.path() / "OUT");
        EXPECT_EQ(out.size(), 512u);
        // Counts both spellings, as the tools may write the name in either case.
        EXPECT_EQ(out.count("M512.TXT") + out.count("m512.txt"), 0u);

        // Extraction does not change the archive, so Delete can go on with the same file.
        ASSERT_EQ(run(archive, "Home d y q").code, 0);
        ASSERT_TRUE(drive_c.exists(archive)) << "the unlisted member keeps its archive";
        const std::string listed = listed_data(kind, (drive_c.path() / archive).string());
        // The unlisted member must remain, while 511 and 0, the two ends of the tagged range, must
        // be gone.
        EXPECT_NE(listed.find("<member 512>"), std::string::npos);
        EXPECT_EQ(listed.find("<member 511>"), std::string::npos);
        EXPECT_EQ(listed.find("<member 0>"), std::string::npos);
        // After the Delete the list holds the one member that is left, the one it had no room for
        // before.
        EXPECT_EQ(state::program.core.entry_count, 1);
    }
}

// The names here look like something else to a tool: "@" marks a list file, "-" an option, and
// others lead out of the target or stand twice. Where two members share a name, a tool could not
// be told which one is meant, so Extract yields nothing and Delete changes nothing.
TEST_F(MemberNamesTest, HostileStoredNamesThroughExtractAndDelete) {
    const std::vector<Stored> zip_names = {
        {"/ABS/X.TXT", "absolute"}, {"../UP.TXT", "climbs out"}, {"A\\B.TXT", "backslash"},
        {"@LIST", "list file"},     {"-N.TXT", "option"},        {"DUP.TXT", "first of two"},
        {"DUP.TXT", "second of two"}, {"한국어.txt", "korean"},   {"keep.txt", "keep"},
    };
    const std::vector<Stored> lzh_names = {
        {"@LIST", "list file"}, {"-N.TXT", "option"}, {"DUP.TXT", "first of two"}, {"DUP.TXT", "second of two"},
        {"KEEP.TXT", "keep"},
    };
    // An absolute name loses its leading slash and lands below OUT. The ".." member is never
    // written, yet it can be deleted.
    std::vector<Case> cases = {
        {"zip: absolute", "zip", zip_names, 0, "ABS/X.TXT", false, true},
        {"zip: \"..\" never comes out", "zip", zip_names, 1, "", false, true},
        {"zip: a stored \"\\\"", "zip", zip_names, 2, "A/B.TXT", false, true},
        {"zip: \"@\"", "zip", zip_names, 3, "@LIST", false, true},
        {"zip: \"-\"", "zip", zip_names, 4, "-N.TXT", false, true},
        {"zip: one of two of a name", "zip", zip_names, 6, "", false, false},
        {"zip: no Shift-JIS form", "zip", zip_names, 7, "한국어.txt", true, true},
        {"lzh: \"@\"", "lzh", lzh_names, 0, "@LIST", false, true},
        {"lzh: \"-\"", "lzh", lzh_names, 1, "-N.TXT", false, true},
        {"lzh: one of two of a name", "lzh", lzh_names, 2, "", false, false},
    };
    check_all(cases);

    // ARC: made by arc from plain names, which are then given their odd
    // forms in place (arc keeps its members sorted by name).
    host_tool("arc a '" + drive_c.str() + "/A.ARC' DUP1.TXT DUP2.TXT KEEP.TXT ZLIST ZN.TXT",
              {{"DUP1.TXT", "first of two"}, {"DUP2.TXT", "second of two"}, {"KEEP.TXT", "keep"},
               {"ZLIST", "list file"}, {"ZN.TXT", "option"}});
    // DUP2, ZLIST and ZN.TXT were chosen for their sort order, so the changed members stay in rows
    // 1, 3 and 4, as arc_names below expects.
    std::string arc = drive_c.read("A.ARC");
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {std::string("DUP2.TXT\0", 9), std::string("DUP1.TXT\0", 9)},
             {std::string("ZLIST\0", 6), std::string("@LIST\0", 6)},
             {std::string("ZN.TXT\0", 7), std::string("-N.TXT\0", 7)}}) {
        // The NUL in the pattern makes it match up to the end of the stored name, so a longer name
        // with the same beginning is not hit.
        const std::size_t at = arc.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        // Old and new forms have the same length, 9, 6 and 7 bytes, so no offset in the archive
        // moves.
        arc.replace(at, from.size(), to);
    }
    const std::vector<Stored> arc_names = {{"DUP1.TXT", "first of two"}, {"DUP1.TXT", "second of two"},
                                           {"KEEP.TXT", "keep"}, {"@LIST", "list file"}, {"-N.TXT", "option"}};
    for (const Case& c : std::vector<Case>{
             {"arc: \"@\"", "arc", arc_names, 3, "@LIST", false, true},
             {"arc: \"-\"", "arc", arc_names, 4, "-N.TXT", false, true},
             {"arc: one of two of a name", "arc", arc_names, 1, "", false, false},
         })
        check(c, arc);

    // Every member of the ARC archive tagged: "*.*", and arc is given no
    // name it could take for a list file.
    fs::remove_all(drive_c.path());
    // Starts again with an empty OUT, because the cases above have left files there.
    fs::create_directories(drive_c.path() / "OUT");
    drive_c.write("A.ARC", arc);
    ASSERT_EQ(run("A.ARC", "Home u \"C:\\OUT\" Enter Space q").code, 0);
    const auto out = files_in(drive_c.path() / "OUT");
    EXPECT_EQ(out.size(), 4u) << "the two of one name land on one file";
    // Proves that the "@" member came out as a file; the sum accepts either case of its name.
    EXPECT_EQ(out.count("@LIST") + out.count("@list"), 1u);
}

// A blank, ">" or "|" in the target would break the command line apart, so the field must refuse
// it before a tool is started.
TEST_F(MemberNamesTest, ATargetThatWouldSplitIntoWordsIsRefusedInTheField) {
    drive_c.write("SAMPLE.LZH", lzh_archive(three_members));
    for (const char* typed : {"C:\\MY DIR", "C:\\OUT>X", "C:\\A|B"}) {
        SCOPED_TRACE(typed);
        bool told = false;
        // Latched with |=, as the message is gone from the screen by the time the run ends. The
        // watcher refers to this pass's told and is therefore set again for every text.
        watch = [&](machine::Machine& m) { told |= screen_shows(m, "解凍先に空白や") && screen_shows(m, " < > は使えません."); };
        // Enter is refused; the field stays, and Esc leaves it.
        EXPECT_EQ(run("SAMPLE.LZH", std::string("u \"") + typed + "\" Enter Esc q").code, 0);
        EXPECT_TRUE(told);
        // No command was logged, so the refusal came before a tool was called.
        EXPECT_TRUE(logged().empty());
    }
}

TEST_F(MemberNamesTest, AMemberThatFitsOnNoLineIsReported) {
    // PKXARC, two blanks, a long archive path and a long target: not even
    // one 12-byte name fits within the 123 characters of a line.
    const std::string dirs = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE";
    fs::create_directories(drive_c.path() / dirs);
    // The host path with slashes names the same file that the run below opens by its DOS path.
    host_tool("arc a '" + drive_c.str() + "/" + dirs + "/LONGNAME.ARC' LONGNAME.TXT", {{"LONGNAME.TXT", "x"}});
    // 65 characters, and the archive path has 60. With PKXARC and two blanks that makes 133,
    // beyond the 123 of a line before a member name is added.
    const std::string target = "C:\\OUTPUTDI\\OUTPUTDI\\OUTPUTDI\\OUTPUTDI\\OUTPUTDI\\OUTPUTDI\\OUTPUTDI";
    bool told = false;
    watch = [&](machine::Machine& m) {
        // Both texts must be on the screen at once: the message naming the member and the prompt
        // that waits for a key.
        told |= screen_shows(m, "コマンド行に入りきらないので渡せません: LONGNAME.TXT") &&
                screen_shows(m, "どれかキーを押して下さい...");
    };
    const Outcome out = run("C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\LONGNAME.ARC",
                            "u \"" + target + "\" Enter Space q");
    EXPECT_EQ(out.code, 0);
    // Nothing may be started: a command line without the name could make the tool act on the whole
    // archive.
    EXPECT_TRUE(logged().empty());
    EXPECT_TRUE(told);
}

}  // namespace
