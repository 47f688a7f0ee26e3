/*
 * Checks how the directory stored with an archive member is read back from the member's header and
 * turned into a text ending in a backslash. Each test writes an archive into a host directory that
 * serves as drive C, points catalogue entry 0 at a header position, and calls the LZH or ZIP
 * reader, or the function that chooses between them. The readers get their position from the
 * global state::program, so it has to be set before the call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/entry.hpp"
#include "catalogue/fixtures.hpp"
#include "core/member_dir.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "support/host_dir.hpp"
#include "state/program_state.hpp"

namespace {

using fixtures::Bytes;

// The lzh and zip helpers each do the whole sequence of pointing entry 0 at a header, calling the
// reader and returning its text, so a test supplies just a path and a position.
class MemberDir : public ::testing::Test {
protected:
    // config() runs while the members are being initialised and reads drive_c_, which works
    // because drive_c_ is declared before machine_.
    MemberDir() : machine_(config()), scope_(machine_) {}

    machine::MachineConfig config() {
        machine::MachineConfig cfg;
        cfg.dos.drives = {{'C', drive_c_.str()}};
        cfg.dos.host_working_directory = drive_c_.str();
        return cfg;
    }

    void write(const std::string& name, const Bytes& bytes) {
        drive_c_.write(name, std::string(bytes.begin(), bytes.end()));
    }

    // Entry 0 of the catalogue points at the header at pos.
    static void point_at(std::int32_t pos) {
        // Clears the whole catalogue first, so that nothing from an earlier case remains beside
        // the one position set here.
        state::program.catalogue = catalogue::Catalogue{};
        state::program.catalogue.entries[0].header_pos = pos;
    }

    // Returns the text; whole, if given, receives the reader's result, which is false when the
    // directory had to be cut.
    std::string lzh(const char* archive, std::int32_t pos, bool* whole = nullptr) {
        point_at(pos);
        // Left uninitialised on purpose of the check: the reader has to write a terminated text in
        // every case, also when it finds nothing.
        char out[core::directory_text_size];
        const bool complete = core::lzh_member_dir(0, archive, out);
        if (whole) *whole = complete;
        return out;
    }

    std::string zip(const char* archive, std::int32_t pos) {
        point_at(pos);
        char out[core::directory_text_size];
        core::zip_member_dir(0, archive, out);
        return out;
    }

    // Declaration order is construction order: the directory must exist before the machine is
    // configured with it, and the scope needs a finished machine. Destruction runs the other way
    // round.
    testing_support::HostDir drive_c_;
    machine::Machine machine_;
    machine::MachineScope scope_;
};

// The path fills the header's name field; ext holds the extension headers as pairs of type and
// content, used for levels 1 and 2.
fixtures::LzhMember level(int n, std::string path = "A.TXT", std::vector<fixtures::LzhExt> ext = {}) {
    fixtures::LzhMember m;
    m.level = n;
    m.path = std::move(path);
    m.ext = std::move(ext);
    return m;
}

// Level 0 keeps the directory in the path, level 2 in an extension header of type 0x02, and level
// 1 may use either. In the extension header 0xFF ends each part, and the result has a backslash in
// its place, added at the end if the last part was not closed.
TEST_F(MemberDir, LzhHeadersOfEveryLevel) {
    const std::string ff = "\xFF";
    // In Shift-JIS the bytes 95 5C are one character, so its 5C must not split the path. The
    // strings with a NUL inside are built with an explicit length, or they would end there.
    // "DOC\SUB" cut at its NUL gives "DOC\", since SUB then has no separator behind it, while
    // "DOCS" in an extension header is a directory by itself and gets one.
    const struct {
        const char* what;
        fixtures::LzhMember member;
        std::string expected;
    } cases[] = {
        {"level 0", level(0, "DOC\\SUB\\A.TXT"), "DOC\\SUB\\"},
        {"level 0, a 5Ch trail byte is no separator", level(0, "\x95\x5C\\A.TXT"), "\x95\x5C\\"},
        {"level 0, only a trail byte", level(0, "\x95\x5C" "A.TXT"), ""},
        {"level 1 directory header", level(1, "A.TXT", {{0x02, "DOC" + ff}}), "DOC\\"},
        {"level 1, directory after other headers", level(1, "A.TXT", {{0x40, "\x20"}, {0x02, "DOC" + ff + "SUB" + ff}}),
         "DOC\\SUB\\"},
        {"level 1, the path in the name field", level(1, "DOC\\A.TXT"), "DOC\\"},
        {"level 2", level(2, "", {{0x01, "A.TXT"}, {0x02, "DOC" + ff + "SUB" + ff}}), "DOC\\SUB\\"},
        {"level 2, last part not closed", level(2, "", {{0x01, "A.TXT"}, {0x02, "DOC" + ff + "SUB"}}), "DOC\\SUB\\"},
        {"level 2, no directory", level(2, "", {{0x01, "A.TXT"}}), ""},
        {"level 2, an empty directory header", level(2, "", {{0x02, ""}}), ""},
        {"level 2, a NUL ends the directory", level(2, "", {{0x01, "A.TXT"}, {0x02, std::string("DOCS\0X", 6)}}),
         "DOCS\\"},
        {"level 0, a NUL ends the path", level(0, std::string("DOC\\SUB\0\\A.TXT", 14)), "DOC\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A member in front, so that the header is found by its position.
        using fixtures::operator+;
        const Bytes bytes = fixtures::lzh_member(level(0, "FIRST.TXT")) + fixtures::lzh_member(c.member);
        write("A.LZH", bytes);
        // The size of the first member alone is the offset at which the second header starts.
        const auto pos = static_cast<std::int32_t>(fixtures::lzh_member(level(0, "FIRST.TXT")).size());
        EXPECT_EQ(lzh("C:\\A.LZH", pos), c.expected);
    }
}

// Reads an archive from the machine's own writer instead of the hand-built fixtures, with
// double-byte characters in the directory.
TEST_F(MemberDir, LzhFromTheWriter) {
    machine::lzh::Member m;
    m.name = "DOCS\\\x93\xFA\x96\x7B\\GUIDE.TXT";  // DOCS\日本\GUIDE.TXT
    m.data = {'x'};
    const auto bytes = machine::lzh::write_archive(std::span(&m, 1));
    write("W.LZH", Bytes(bytes.begin(), bytes.end()));
    EXPECT_EQ(lzh("C:\\W.LZH", 0), "DOCS\\\x93\xFA\x96\x7B\\");
}

// Both readers get the same LZH file and positions. The text must come back empty, not left as it
// was, because the buffer holds no defined content before the call.
TEST_F(MemberDir, NothingToReadGivesAnEmptyText) {
    write("A.LZH", fixtures::lzh_member(level(0, "DOC\\A.TXT")));
    const struct {
        const char* what;
        const char* archive;
        std::int32_t pos;
    } cases[] = {
        {"no directory stored", "C:\\A.LZH", -1},
        {"no such file", "C:\\NONE.LZH", 0},
        {"past the end", "C:\\A.LZH", 5000},
        {"a header cut short", "C:\\A.LZH", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lzh(c.archive, c.pos), "");
        EXPECT_EQ(zip(c.archive, c.pos), "");
    }
}

TEST_F(MemberDir, ALongDirectoryIsCutToTheBufferAtACharacterBoundary) {
    // Forty characters of two bytes plus the separator make 81 bytes. A cut after 79 would keep
    // the lead byte of the fortieth character without its trail byte, so the text has to stop at
    // 78.
    std::string dir;
    for (int i = 0; i < 40; ++i) dir += "\x93\xFA";  // 80 bytes of 日
    write("L.LZH", fixtures::lzh_member(level(2, "", {{0x02, dir + "\xFF"}})));
    // Starts as the opposite of the expected result, so the reader must really have reported the
    // cut. The false left here serves the short directory below in the same way.
    bool whole = true;
    const std::string got = lzh("C:\\L.LZH", 0, &whole);
    EXPECT_FALSE(whole);
    EXPECT_EQ(got, dir.substr(0, 78)) << "78 bytes: 39 whole characters, the separator does not fit";

    write("S.LZH", fixtures::lzh_member(level(2, "", {{0x02, "DOC\xFF"}})));
    EXPECT_EQ(lzh("C:\\S.LZH", 0, &whole), "DOC\\");
    EXPECT_TRUE(whole);
}

// Slashes become backslashes and the letter case stays as stored: "doc/a.txt" gives "doc\".
TEST_F(MemberDir, ZipNames) {
    const struct {
        const char* what;
        const char* name;
        // 0x0800 is the ZIP flag for a UTF-8 name; with it set, the result is expected in
        // Shift-JIS.
        std::uint16_t flags;
        std::string expected;
    } cases[] = {
        {"two directories", "DOC/SUB/A.TXT", 0, "DOC\\SUB\\"},
        {"one", "doc/a.txt", 0, "doc\\"},
        {"none", "A.TXT", 0, ""},
        {"UTF-8 name as the catalogue converts it", "\xE6\x97\xA5\xE6\x9C\xAC/A.TXT", 0x0800, "\x93\xFA\x96\x7B\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::ZipMember first;
        first.name = "FIRST.TXT";
        fixtures::ZipMember m;
        m.name = c.name;
        m.flags = c.flags;
        write("A.ZIP", fixtures::zip_archive({first, m}));
        // The second local header follows the first: 30 bytes, its name and its data.
        const auto pos = static_cast<std::int32_t>(30 + first.name.size() + first.data.size());
        EXPECT_EQ(zip("C:\\A.ZIP", pos), c.expected);
    }
}

// The family letter decides and not the file: 'A' and 'P' yield nothing even though their path
// leads to an LZH archive with a directory in it.
TEST_F(MemberDir, ChosenByTheToolFamilyOfTheCurrentDepth) {
    write("A.LZH", fixtures::lzh_member(level(0, "DOC\\A.TXT")));
    fixtures::ZipMember m;
    m.name = "ZIPDIR/A.TXT";
    write("A.ZIP", fixtures::zip_archive({m}));
    const struct {
        char family;
        const char* path;
        std::string expected;
    } cases[] = {{'L', "C:\\A.LZH", "DOC\\"}, {'Z', "C:\\A.ZIP", "ZIPDIR\\"}, {'A', "C:\\A.LZH", ""}, {'P', "C:\\A.LZH", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        state::program.core = state::CoreState{};
        // A depth other than 0, so that the test fails if the path is taken from a fixed level
        // instead of the current one.
        state::program.core.level = 2;
        std::snprintf(state::program.core.levels[2].path, sizeof state::program.core.levels[2].path, "%s", c.path);
        state::program.core.tools.tool_family = c.family;
        point_at(0);
        char out[core::directory_text_size];
        core::member_dir(0, out);
        EXPECT_EQ(std::string(out), c.expected);
    }
}

}  // namespace
