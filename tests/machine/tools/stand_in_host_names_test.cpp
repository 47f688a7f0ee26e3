/*
 * Checks which host names LHA, PKUNZIP and PKXARC give to what they extract, and what they report
 * when a directory cannot be made. The fixture packs the files into L.LZH with the project's own
 * writer and into Z.ZIP and A.ARC with the host's zip and arc, then removes the sources. tools()
 * describes each program by the words around its target, so the tests can loop over them and run
 * any one through extract(). A target typed in capitals appears in lower case on the host, while
 * stored names keep their case.
 */
#include <gtest/gtest.h>

#include "machine/dos/dos.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "machine/tools/stand_in_archivers.hpp"
#include "machine/tools/stand_in_test_support.hpp"

using namespace machine;
using namespace stand_in_test;

namespace {

lzh::Member member(std::string name, std::string_view data, bool directory = false) {
    lzh::Member m;
    m.name = std::move(name);
    m.data.assign(data.begin(), data.end());
    m.time = 1700000000;
    m.directory = directory;
    return m;
}

// The same files in each kind of archive, names in lower case where the
// kind can hold them so: an ARC member has no directory.
class HostNames : public ::testing::Test {
protected:
    void SetUp() override {
        // docs\sub is stored as a directory member; docs itself is not and has to be made on the
        // way.
        const auto lzh = lzh::write_archive(std::vector<lzh::Member>{
            member("docs\\sub", "", true), member("docs\\sub\\deep.txt", "deep"), member("TOP.TXT", "top")});
        d.tree.file("L.LZH", std::string(lzh.begin(), lzh.end()));
        d.tree.file("SRC/docs/sub/deep.txt", "deep");
        d.tree.file("SRC/TOP.TXT", "top");
        ASSERT_EQ(run_host({"zip", "-q", "-r", "-X", "../Z.ZIP", "docs", "TOP.TXT"}, (d.tree / "SRC").string()), 0);
        // arc runs in docs/sub, so the member is the bare deep.txt; three levels up is the root of
        // X:.
        ASSERT_EQ(run_host({"arc", "a", "../../../A.ARC", "deep.txt"}, (d.tree / "SRC/docs/sub").string()), 0);
        dos_test::fs::remove_all(d.tree / "SRC");
    }

    // `program` refers to an object the fixture owns, so a Tool must not outlive the test.
    struct Tool {
        const char* name;
        StandIn& program;
        std::vector<std::string> before_target;
        std::vector<std::string> after_target;
        std::vector<std::string> files;  // what it extracts, below the target
    };
    std::vector<Tool> tools() {
        return {
            {"LHA", *lha, {"e", "-m1x1", "X:\\L.LZH"}, {"*.*"}, {"TOP.TXT", "docs/sub/deep.txt"}},
            {"PKUNZIP", *pkunzip, {"-d", "X:\\Z.ZIP"}, {}, {"TOP.TXT", "docs/sub/deep.txt"}},
            {"PKXARC", *pkxarc, {"X:\\A.ARC"}, {}, {"deep.txt"}},
        };
    }
    // The target goes between the two lists: LHA gets e -m1x1 X:\L.LZH, the target, then *.*.
    // io.out is emptied first, so the caller finds this run's messages alone.
    int extract(const Tool& tool, const std::string& target) {
        std::vector<std::string> args = tool.before_target;
        args.push_back(target);
        args.insert(args.end(), tool.after_target.begin(), tool.after_target.end());
        io.out.clear();
        return run(tool.program, *d.m, args, io);
    }

    dos_test::DosMachine d;
    RecordingIo io;
    std::unique_ptr<StandIn> lha = make_lha_stand_in();
    std::unique_ptr<StandIn> pkunzip = make_pkunzip_stand_in();
    std::unique_ptr<StandIn> pkxarc = make_pkxarc_stand_in();
};

TEST_F(HostNames, TargetsAsDosMakesThemMembersAsStored) {
    const struct {
        std::string typed;  // the target word
        std::string host;   // the directory it makes on the host
    } targets[] = {
        {".\\out4\\", "out4"},
        {"X:\\OUT5\\", "out5"},
        {"extracted_files\\", "extracted_files"},
        {sjis("解凍したファイル\\"), "解凍したファイル"},
    };
    for (const auto& t : targets) {
        // Each tool after the first reaches the directory the first one made.
        std::vector<std::string> want{"A.ARC", "L.LZH", "Z.ZIP"};
        for (const Tool& tool : tools()) {
            EXPECT_EQ(extract(tool, t.typed), exit_codes::ok) << tool.name << " " << t.host << "\n"
                                                              << cp932_to_utf8_lossy(io.out);
            // `want` grows from tool to tool. LHA and PKUNZIP give the same two files, so
            // duplicates are removed, which needs the sort; PKXARC adds deep.txt.
            for (const std::string& f : tool.files) want.push_back(t.host + "/" + f);
            std::sort(want.begin(), want.end());
            want.erase(std::unique(want.begin(), want.end()), want.end());
            EXPECT_EQ(files_below(d.tree.path()), want) << tool.name << " " << t.host;
        }
        EXPECT_EQ(d.tree.read(t.host + "/deep.txt"), "deep");
        dos_test::fs::remove_all(d.tree / t.host);
    }
}

TEST_F(HostNames, ADirectoryThatCannotBeMadeIsNamedItself) {
    d.tree.file("blocked", "a file in the way");
    // out6 itself can be used as a target; it is the docs below it that cannot be made.
    d.tree.file("out6/docs", "a file where the stored directory goes");
    for (const Tool& tool : tools()) {
        EXPECT_EQ(extract(tool, "blocked\\"), exit_codes::some_failed) << tool.name;
        EXPECT_NE(io.out.find(sjis("ディレクトリが作成できません: blocked\r\n")), std::string::npos)
            << tool.name << "\n" << cp932_to_utf8_lossy(io.out);
        EXPECT_EQ(io.out.find("deep.txt"), std::string::npos) << tool.name << ": no member is blamed";
        if (tool.files.size() == 1) continue;  // nothing stored in a directory
        EXPECT_EQ(extract(tool, "X:\\OUT6\\"), exit_codes::some_failed) << tool.name;
        // The path joins the target as typed with the member's directory as stored, hence OUT6 in
        // capitals and docs in small letters.
        EXPECT_NE(io.out.find(sjis("ディレクトリが作成できません: X:\\OUT6\\docs\r\n")), std::string::npos)
            << tool.name << "\n" << cp932_to_utf8_lossy(io.out);
        EXPECT_EQ(d.tree.read("out6/TOP.TXT"), "top") << tool.name << ": the other members still come out";
    }
}

}  // namespace
