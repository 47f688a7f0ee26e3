/*
 * Checks the conversion of Unix time stamps to calendar fields and the reading of TZ values in the
 * POSIX form. Results are compared as one formatted text, so a mismatch shows the whole date and
 * time. parse_tz reports an unreadable value by an empty result, and time_zone_for turns that, or
 * a missing value, into a default nine hours ahead of UTC.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "catalogue/local_time.hpp"

namespace {

using namespace catalogue;

std::string text(const CivilTime& t)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

TEST(LocalTime, CivilCalendar)
{
    // 951868799 is the last second of a leap day, and 2100 has no leap day although it divides by
    // 4. 4294967295 is the largest 32-bit stamp.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01 00:00:00"},
        {951782400, "2000-02-29 00:00:00"},
        {951868799, "2000-02-29 23:59:59"},
        {4107542400, "2100-03-01 00:00:00"},
        {4294967295, "2106-02-07 06:28:15"},
    };
    for (auto [t, expected] : cases)
        EXPECT_EQ(text(to_civil(t)), expected) << t;
}

TEST(LocalTime, ZoneWhenTzIsMissingOrUnreadable)
{
    // 2000-01-01 00:00 in Japan.
    const std::uint32_t stamp = 946684800 - 9 * 3600;
    // The last value parses and names the same offset as the default, so the whole row must agree.
    const std::optional<std::string_view> values[] = {std::nullopt, "", ":Asia/Tokyo", "JST", "9", "JST-9"};
    for (const auto& tz : values)
        EXPECT_EQ(text(to_local_time(stamp, time_zone_for(tz))), "2000-01-01 00:00:00") << (tz ? *tz : "(unset)");
}

TEST(LocalTime, PosixRules)
{
    struct Case {
        const char* tz;
        std::uint32_t utc;
        const char* local;
    };
    // POSIX offsets count westwards, so EST5 is behind UTC and JST-9 ahead. Most changes are
    // tested a second before and at the change. J60 skips leap days and is March 1; plain 59
    // counts from zero with them and is February 29 in 2020. AAA3BBB1 jumps two hours, from
    // 01:59:59 to 04:00:00.
    const Case cases[] = {
        {"UTC0", 946684800, "2000-01-01 00:00:00"},
        {"EST5", 1626000000, "2021-07-11 05:40:00"},
        {"<+0530>-5:30", 946684800, "2000-01-01 05:30:00"},
        {"XXX-5:45:30", 0, "1970-01-01 05:45:30"},
        // US rules when only the summer name is given: 2021-03-14 02:00 EST is 07:00 UTC.
        {"EST5EDT", 1615705199, "2021-03-14 01:59:59"},
        {"EST5EDT", 1615705200, "2021-03-14 03:00:00"},
        // 2021-11-07 02:00 EDT is 06:00 UTC.
        {"EST5EDT", 1636264799, "2021-11-07 01:59:59"},
        {"EST5EDT", 1636264800, "2021-11-07 01:00:00"},
        {"EST5EDT", 1610000000, "2021-01-07 01:13:20"},
        // Explicit rules, the change at 03:00 summer time; 2021-10-31 01:00 UTC.
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1635641999, "2021-10-31 02:59:59"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1635642000, "2021-10-31 02:00:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1616893200, "2021-03-28 03:00:00"},
        // Southern hemisphere: summer spans the new year.
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1609459200, "2021-01-01 11:00:00"},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1625097600, "2021-07-01 10:00:00"},
        // Julian and zero-based day rules, and an explicit summer offset.
        {"AAA3BBB1,J60,300", 1583038799, "2020-03-01 01:59:59"},
        {"AAA3BBB1,J60,300", 1583038800, "2020-03-01 04:00:00"},
        {"AAA3BBB1,59,300", 1582952399, "2020-02-29 01:59:59"},
        {"AAA3BBB1,59,300", 1582952400, "2020-02-29 04:00:00"},
    };
    for (const Case& c : cases) {
        const auto zone = parse_tz(c.tz);
        // Has to stop the test here, as the next line dereferences the zone.
        ASSERT_TRUE(zone.has_value()) << c.tz;
        EXPECT_EQ(text(to_local_time(c.utc, *zone)), c.local) << c.tz << " at " << c.utc;
    }
}

TEST(LocalTime, ValuesThatDoNotParse)
{
    // Includes names under three letters, a missing offset, trailing text, hour 25, a single rule,
    // and month 13, week 6, weekday 7 and J0, each just outside its range.
    const char* bad[] = {"", ":Asia/Tokyo", "Asia/Tokyo", "JS-9", "JST", "JST-9X", "JST-25",
                         "EST5EDT,M3.2.0", "EST5EDT,M13.2.0,M11.1.0", "EST5EDT,M3.6.0,M11.1.0",
                         "EST5EDT,M3.2.7,M11.1.0", "<AB>5", "EST5EDT,J0,J100"};
    for (const char* tz : bad)
        EXPECT_FALSE(parse_tz(tz).has_value()) << tz;
}

}  // namespace
