#pragma once
// Local calendar time for the Unix time stamps of level-2 LZH headers, with
// the zone taken from a POSIX TZ value.
//
// Forms understood: std offset [dst [offset] [,start[/time],end[/time]]],
// where std and dst are three or more letters or <quoted> names, offsets are
// [+|-]hh[:mm[:ss]] hours west of UTC, dst defaults to one hour ahead of std,
// the rules are Mm.w.d, Jn or n with an optional [+|-]hh[:mm[:ss]] time
// (default 02:00:00), and a dst name without rules follows the US rules
// (second Sunday of March to the first Sunday of November). Anything else
// (an empty value, a zone file name such as ":Asia/Tokyo") does not parse.
#include <cstdint>
#include <optional>
#include <string_view>

namespace catalogue {

struct DstRule {
    enum class Kind { month_week_day, julian_no_leap, day_of_year };
    Kind kind = Kind::month_week_day;
    int month = 0;  // 1-12
    int week = 0;   // 1-5, 5 = last
    int day = 0;    // weekday 0-6 (Sunday 0), or the day number
    std::int32_t time = 2 * 3600;  // local seconds after midnight the change happens
};

struct TimeZone {
    std::int32_t std_offset = 0;  // seconds to add to UTC for standard time
    bool has_dst = false;
    std::int32_t dst_offset = 0;  // seconds to add to UTC in summer time
    DstRule start;                // given in standard time
    DstRule end;                  // given in summer time
};

// UTC+9 without summer time: the zone when TZ is not set.
TimeZone default_time_zone();
std::optional<TimeZone> parse_tz(std::string_view tz);
// The zone for a TZ value, the default when it is absent or does not parse.
TimeZone time_zone_for(std::optional<std::string_view> tz);

struct CivilTime {
    int year;
    int month;  // 1-12
    int day;    // 1-31
    int hour;
    int minute;
    int second;
};

CivilTime to_local_time(std::uint32_t unix_time, const TimeZone& zone);
// The same instant as seconds since 1970 on the zone's clock.
std::int64_t to_local_seconds(std::uint32_t unix_time, const TimeZone& zone);
CivilTime to_civil(std::int64_t seconds_since_1970);

// The local-time zone of this run: TZ from the DOS environment.
TimeZone current_time_zone();

}  // namespace catalogue
