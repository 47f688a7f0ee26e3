/*
 * Checks how an argument vector, program name included, is judged: as a standalone call, which
 * yields an editor and a pager, or as a call in parent mode, marked by /C. The cases are
 * independent and keep no state.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/command_line.hpp"

namespace {

// editor and pager are compared only when valid is true, so rejected rows leave them empty.
struct Case {
    std::vector<const char*> argv;
    bool valid;
    const char* editor;
    const char* pager;
};

// Switch letters match in either case, /E must come before /P, and six arguments are too many. A
// missing switch gives VZ or NAVIK, but a bare /E gives an empty editor name.
TEST(StandaloneCommandLine, ValidationAndToolChoice) {
    const Case cases[] = {
        {{"ZARVOJ"}, false, "", ""},
        {{"ZARVOJ", "A.LZH", "/Ea", "/Pb", "x", "y"}, false, "", ""},
        {{"ZARVOJ", "A.LZH"}, true, "VZ", "NAVIK"},
        {{"ZARVOJ", "A.LZH", "/Pmore"}, true, "VZ", "more"},
        {{"ZARVOJ", "A.LZH", "/eed"}, true, "ed", "NAVIK"},
        {{"ZARVOJ", "A.LZH", "/Pmore", "/Evi"}, false, "", ""},
        {{"ZARVOJ", "A.LZH", "/T"}, true, "VZ", "NAVIK"},
        {{"ZARVOJ", "A.LZH", "/tanything"}, true, "VZ", "NAVIK"},
        {{"ZARVOJ", "A.LZH", "/Eed", "/Ppg", "extra"}, true, "ed", "pg"},
        {{"ZARVOJ", "A.LZH", "/Eed", "/Ppg", "/T"}, true, "ed", "pg"},
        {{"ZARVOJ", "A.LZH", "X", "/c"}, false, "", ""},
        {{"ZARVOJ", "A.LZH", "/Xfoo"}, false, "", ""},
        {{"ZARVOJ", "A.LZH", "/E"}, true, "", "NAVIK"},
    };
    for (const Case& c : cases) {
        const auto got = core::parse_standalone(c.argv);
        const std::string line = c.argv.size() > 1 ? c.argv.back() : "(none)";
        EXPECT_EQ(got.valid, c.valid) << c.argv.size() << " args, last " << line;
        if (c.valid) {
            EXPECT_EQ(got.editor, c.editor) << line;
            EXPECT_EQ(got.pager, c.pager) << line;
        }
    }
}

// The lower-case call falls into neither mode.
TEST(StandaloneCommandLine, ParentModeNeedsAnUpperCaseC) {
    const std::vector<const char*> parent{"ZARVOJ", "A.LZH", "F:\\D\\", "1", "00", "1", "1", "2", "1", "1", "1", "/C"};
    const std::vector<const char*> lower{"ZARVOJ", "A.LZH", "X", "/c"};
    EXPECT_TRUE(core::is_parent_mode(parent));
    EXPECT_FALSE(core::is_parent_mode(lower));
    EXPECT_FALSE(core::parse_standalone(lower).valid);
}

}  // namespace
