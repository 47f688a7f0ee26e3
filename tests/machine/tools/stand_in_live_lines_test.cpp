// A stand-in's lines reach the console as its work happens: the lines that
// name the work are written before the host tool starts, the outcome after
// it. A fake tool copies what the console holds as it starts.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "machine/dos/dos.hpp"
#include "machine/dos/host_process.hpp"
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

}  // namespace
