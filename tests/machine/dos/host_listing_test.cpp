#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos_test_support.hpp"
#include "machine/dos/host_fs.hpp"

namespace {

using machine::host::DirectoryListing;
using machine::host::Type;

// Directories whose records fit the first read, just fill it, and take many
// reads: every name comes once, with its type, in order.
TEST(HostListing, EveryNameComesOnceWhateverTheDirectorysSize) {
    for (const int files : {0, 3, 60, 140, 700}) {
        SCOPED_TRACE(files);
        dos_test::TempTree tree;
        std::vector<std::string> want;
        for (int i = 0; i < files; ++i) {
            // Long names, so that a few dozen fill a page of records.
            std::string name = "file-" + std::to_string(100000 + i) + std::string(40, 'x');
            std::ofstream(tree / name).put('a');
            want.push_back(name);
        }
        std::filesystem::create_directory(tree / "sub");
        want.push_back("sub");
        std::sort(want.begin(), want.end());

        DirectoryListing got;
        ASSERT_EQ(got.read(tree.str()), 0);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got.name(i), want[i]);
            EXPECT_EQ(got.type(i), want[i] == "sub" ? Type::directory : Type::file) << want[i];
        }
    }
}

// The sort compares a name's first eight bytes as one number before it
// looks further: names alike there, shorter than that, or with bytes above
// 7Fh still come in byte order.
TEST(HostListing, NamesComeInByteOrderWhereverTheyDiffer) {
    dos_test::TempTree tree;
    std::vector<std::string> want = {"a",         "a.txt",        "abcdefg",     "abcdefgh",
                                     "abcdefgh.tx", "abcdefgh.txt", "abcdefgha",   "abcdefgh\xc3\xa9",
                                     "abcdefgi",  "ABCDEFGH",     "abcdefgH",    "\xc3\xa9t\xc3\xa9",
                                     "\xe3\x81\x82", "Z",        "zz",          "~"};
    for (const auto& n : want) std::ofstream(tree / n).put('a');
    std::sort(want.begin(), want.end());

    DirectoryListing got;
    ASSERT_EQ(got.read(tree.str()), 0);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < got.size(); ++i) names.emplace_back(got.name(i));
    EXPECT_EQ(names, want);
}

}  // namespace
