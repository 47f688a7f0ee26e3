// A stand-in's lines reach the console as its work happens: the lines that
// name the work are written before the host tool starts, the outcome after
// it (a fake tool copies what the console holds as it starts), and a long
// member written in the machine lets the front end show the lines before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "machine/dos/dos.hpp"
#include "machine/dos/host_process.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "machine/tools/stand_in_archivers.hpp"
#include "machine/tools/stand_in_test_support.hpp"

using namespace machine;
using namespace stand_in_test;

namespace {

// Records as RecordingIo does and keeps a host file of what was written so far.
class LoggedIo : public RecordingIo {
public:
    explicit LoggedIo(std::string log) : log_(std::move(log)) {}
    void write(std::string_view bytes) override {
        RecordingIo::write(bytes);
        std::ofstream(log_, std::ios::binary | std::ios::app) << bytes;
    }

private:
    std::string log_;
};

class LiveLines : public ::testing::Test {
protected:
    void SetUp() override {
        d.tree.file("SRC/A.TXT", "alpha\r\n");
        d.tree.file("SRC/B.TXT", std::string(2000, 'b'));
        d.tree.file("NEW.TXT", "new\r\n");
        ASSERT_EQ(run_host({"zip", "-q", "../A.ZIP", "A.TXT", "B.TXT"}, (d.tree / "SRC").string()), 0);
        ASSERT_EQ(run_host({"arc", "a", "../A.ARC", "A.TXT", "B.TXT"}, (d.tree / "SRC").string()), 0);
        dos_test::fs::remove_all(d.tree / "SRC");
        ASSERT_EQ(d.dos().chdir("X:\\"), DosError::ok);
    }

    // What the console held when the tool first started; the whole output in `all`.
    std::string before_tool(StandIn& program, const std::string& tool, std::vector<std::string> args, std::string& all) {
        const std::string log = (d.tree / "console.log").string();
        const std::string seen = (d.tree / "seen.log").string();
        std::remove(log.c_str());
        std::remove(seen.c_str());
        const auto real = find_on_host_path(tool);
        if (!real) return "no " + tool;
        FakeTool fake(tool, "#!/bin/sh\n[ -e '" + seen + "' ] || cp '" + log + "' '" + seen + "'\nexec '" + *real +
                                "' \"$@\"\n");
        LoggedIo io(log);
        EXPECT_EQ(run(program, *d.m, std::move(args), io), exit_codes::ok) << cp932_to_utf8_lossy(io.out);
        all = cp932_to_utf8_lossy(io.out);
        return cp932_to_utf8_lossy(read_host(seen));
    }

    dos_test::DosMachine d;
};

TEST_F(LiveLines, TheWorkIsNamedBeforeTheHostToolRunsAndItsOutcomeAfter) {
    const auto pkzip = make_pkzip_stand_in();
    const auto pkunzip = make_pkunzip_stand_in();
    const auto pkarc = make_pkarc_stand_in();
    const auto pkxarc = make_pkxarc_stand_in();
    const struct {
        const char* what;
        StandIn* program;
        const char* tool;
        std::vector<std::string> args;
        std::string named;    // on the console as the tool starts
        std::string outcome;  // only once it has ended
    } cases[] = {
        {"PKZIP delete", pkzip.get(), "zip", {"-d", "X:\\A.ZIP", "B.TXT"}, "削除: B.TXT\r\n", "1 個のファイルを削除しました."},
        {"PKZIP add", pkzip.get(), "zip", {"-a", "X:\\A.ZIP", "NEW.TXT"}, "格納: NEW.TXT\r\n", "1 個のファイルを格納しました."},
        {"PKUNZIP", pkunzip.get(), "unzip", {"X:\\A.ZIP", "X:\\OUT1\\"}, "書庫を解凍します: X:\\A.ZIP\r\n", "解凍: A.TXT"},
        {"PKARC delete", pkarc.get(), "arc", {"d", "X:\\A.ARC", "B.TXT"}, "削除: B.TXT\r\n", "1 個のファイルを削除しました."},
        {"PKARC add", pkarc.get(), "arc", {"a", "X:\\A.ARC", "NEW.TXT"}, "格納: NEW.TXT\r\n", "1 個のファイルを格納しました."},
        {"PKXARC", pkxarc.get(), "arc", {"X:\\A.ARC", "X:\\OUT2\\"}, "書庫を解凍します: X:\\A.ARC\r\n", "解凍: A.TXT"},
    };
    for (const auto& c : cases) {
        std::string all;
        const std::string seen = before_tool(*c.program, c.tool, c.args, all);
        EXPECT_EQ(seen.find(c.named), 0u) << c.what << ": the first line, before the tool\n" << seen;
        EXPECT_EQ(seen.find(c.outcome), std::string::npos) << c.what << "\n" << seen;
        EXPECT_EQ(all.find(c.named), 0u) << c.what << "\n" << all;
        EXPECT_NE(all.find(c.outcome), std::string::npos) << c.what << ": after the tool\n" << all;
        EXPECT_EQ(all.find(c.named, 1), std::string::npos) << c.what << ": written once\n" << all;
    }
}

// Notes what the stand-in had written each time the page was offered.
class Watcher : public FrontEnd {
public:
    explicit Watcher(const RecordingIo& io) : io_(io) {}
    void wait_for_input(Machine&, bool) override { throw ScriptExhausted{}; }
    void show_work(Machine&, bool) override { seen.push_back(cp932_to_utf8_lossy(io_.out)); }
    std::vector<std::string> seen;

private:
    const RecordingIo& io_;
};

TEST_F(LiveLines, ALongMemberShowsTheLinesBeforeItWhileItIsWritten) {
    lzh::Member big;
    big.name = "BIG.DAT";
    big.data.resize(1u << 20);  // many pieces of the decoder's output
    for (std::size_t i = 0; i < big.data.size(); ++i) big.data[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
    big.time = 1700000000;
    const std::vector<lzh::Member> members{big};
    const std::vector<std::uint8_t> archive = lzh::write_archive(members);
    d.tree.file("BIG.LZH", std::string(archive.begin(), archive.end()));
    RecordingIo io;
    Watcher watcher(io);
    d.m->set_front_end(&watcher);
    const auto lha = make_lha_stand_in();
    const int code = run(*lha, *d.m, {"e", "-m1", "X:\\BIG.LZH", "X:\\OUT\\"}, io);
    d.m->set_front_end(nullptr);
    EXPECT_EQ(code, exit_codes::ok) << cp932_to_utf8_lossy(io.out);
    EXPECT_EQ(d.tree.read("out/BIG.DAT").size(), big.data.size());
    const auto during = std::count_if(watcher.seen.begin(), watcher.seen.end(), [](const std::string& s) {
        return s.rfind("書庫を解凍します: X:\\BIG.LZH\r\n", 0) == 0 && s.find("解凍: BIG.DAT") == std::string::npos;
    });
    EXPECT_GT(during, 1) << "offered again and again while the member is written";
}

}  // namespace
