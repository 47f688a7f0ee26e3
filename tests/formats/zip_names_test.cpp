#include <gtest/gtest.h>

#include "machine/display/sjis.hpp"
#include "formats/zip_names.hpp"

namespace {

TEST(ZipNames, UnflaggedNamesAreUtf8OnlyWhenMadeOnUnixOrMacosAndValid) {
    const std::string utf8 = "日本語.txt";
    const std::string sjis = machine::utf8_to_cp932("日本語.TXT").value();
    const struct {
        std::uint16_t flags;
        std::uint8_t made_on;
        std::string name;
        bool utf8;
    } cases[] = {
        {0x0800, 0, utf8, true},                          // the flag says so
        {0, formats::zip::host::unix, utf8, true},
        {0, formats::zip::host::macos, utf8, true},
        {0, 0, utf8, false},                              // made on DOS: the code page as stored
        {0, 11, utf8, false},                             // made on Windows (NTFS)
        {0, formats::zip::host::unix, sjis, false},        // Shift-JIS that is no UTF-8
        {0, formats::zip::host::unix, "README.TXT", false},  // nothing to decide
        {0, formats::zip::host::unix, "\xE6\x97", false},  // cut short
        {0, formats::zip::host::unix, "\xC0\x80", false},  // overlong
    };
    for (const auto& c : cases)
        EXPECT_EQ(formats::zip_name_is_utf8(c.flags, c.made_on, c.name), c.utf8)
            << machine::cp932_to_utf8_lossy(c.name) << " made on " << int(c.made_on);
}

}  // namespace
