#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "machine/tools/archiver_support.hpp"
#include "machine/tools/stand_in_test_support.hpp"

using namespace machine;
using namespace stand_in_test;

namespace {

struct RunEnded {};

// However the writing of a member ends (done, failed, or the run ended
// under it), nothing half-written stays beside the destination, and a file
// that was there before is as it was unless the member came through whole.
TEST(DeliverMember, NothingHalfWrittenStays) {
    const struct {
        const char* what;
        int ending;  // 0 written, 1 failed, 2 the run ends
        const char* expected;
    } cases[] = {
        {"written", 0, "new"},
        {"failed", 1, "old"},
        {"run ended", 2, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dos_test::DosMachine d;
        d.tree.file("OUT/A.TXT", "old");
        RecordingIo io;
        archiver::Messages messages(io, 1);
        const std::vector<std::string> inside{"A.TXT"};
        auto produce = [&](const std::string& host_file) {
            std::ofstream(host_file, std::ios::binary) << "new";
            if (c.ending == 2) throw RunEnded{};
            return c.ending == 0;
        };
        try {
            archiver::deliver_member(*d.m, messages, "X:\\OUT\\", inside, 0, archiver::Replace::always, produce);
            EXPECT_NE(c.ending, 2);
        } catch (const RunEnded&) {
            EXPECT_EQ(c.ending, 2);
        }
        EXPECT_EQ(files_below(d.tree / "OUT"), std::vector<std::string>{"A.TXT"});
        EXPECT_EQ(d.tree.read("OUT/A.TXT"), c.expected);
    }
}

}  // namespace
