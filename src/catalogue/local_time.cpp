/*
 * Turns Unix time stamps into calendar time on a local clock described by a TZ string. The string
 * is read left to right into a TimeZone of plain numbers, and text that does not parse as a whole
 * gives the default zone instead. A conversion then places the year's two change rules on the UTC
 * time line, picks the standard or summer offset and splits the shifted seconds into date and
 * time. Dates pass through day counts from 1970-01-01, and nothing is kept between calls.
 */
#include "catalogue/local_time.hpp"

#include <cctype>
#include <string>

#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"

namespace catalogue {

namespace {

constexpr std::int32_t hour = 3600;

std::int64_t days_from_civil(int y, int m, int d)
{
    // Years are counted from March, so a leap day falls at the end of its year and month lengths
    // follow one formula. 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe 135080, and
    // the result is 0.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

bool is_leap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Day number (days since 1970-01-01) on which a rule falls in year y.
std::int64_t rule_day(int y, const DstRule& r)
{
    const std::int64_t jan1 = days_from_civil(y, 1, 1);
    switch (r.kind) {
    // In a leap year day 60 must still mean March 1, so days from 60 on move one further.
    case DstRule::Kind::julian_no_leap:
        // 1..365, February 29 never counted.
        return jan1 + r.day - 1 + (is_leap(y) && r.day >= 60 ? 1 : 0);
    // Counts from 0 with February 29 included; 365 in a common year is January 1 of the next.
    case DstRule::Kind::day_of_year:
        return jan1 + r.day;
    case DstRule::Kind::month_week_day:
        break;
    }
    const std::int64_t first = days_from_civil(y, r.month, 1);
    // The remainder can be as low as -6 for days before 1970; adding 11 (4 for Thursday plus 7)
    // keeps it positive.
    const int first_weekday = static_cast<int>(((first % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    // For the second Sunday of March 2024, the 1st is a Friday (5), so (0 - 5 + 7) % 7 = 2 gives
    // the 3rd, and one more week the 10th.
    std::int64_t day = first + (r.day - first_weekday + 7) % 7 + 7 * (r.week - 1);
    const std::int64_t month_end = first + days_in_month(y, r.month);
    // Week 5 can run past the month: the fifth Sunday of April 2024 would be day 35 and steps back
    // to the 28th.
    while (day >= month_end)
        day -= 7;
    return day;
}

// A forward-only cursor over the text. A failed call may already have consumed characters, so the
// caller has to give up rather than try another form.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    bool done() const { return i_ == s_.size(); }
    bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
    bool take(char c)
    {
        if (!peek(c))
            return false;
        ++i_;
        return true;
    }
    bool at_digit() const { return i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])); }

    bool name()
    {
        if (take('<')) {
            const std::size_t from = i_;
            while (i_ < s_.size() && s_[i_] != '>')
                ++i_;
            if (i_ - from < 3 || !take('>'))
                return false;
            return true;
        }
        const std::size_t from = i_;
        while (i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_])))
            ++i_;
        return i_ - from >= 3;
    }

    bool number(int& value, int max_digits)
    {
        if (!at_digit())
            return false;
        value = 0;
        for (int n = 0; n < max_digits && at_digit(); ++n)
            value = value * 10 + (s_[i_++] - '0');
        return true;
    }

    // [+|-]hh[:mm[:ss]] as signed seconds.
    bool clock_time(std::int32_t& seconds, int max_hours)
    {
        int sign = 1;
        if (take('-'))
            sign = -1;
        else
            take('+');
        int h = 0, m = 0, sec = 0;
        if (!number(h, 3) || h > max_hours)
            return false;
        if (take(':')) {
            if (!number(m, 2) || m > 59)
                return false;
            if (take(':') && (!number(sec, 2) || sec > 59))
                return false;
        }
        // The sign covers the whole sum: "-5:30" is -19800, not -5 hours plus 30 minutes.
        seconds = sign * (h * hour + m * 60 + sec);
        return true;
    }

    bool rule(DstRule& r)
    {
        r = DstRule{};
        if (take('M')) {
            r.kind = DstRule::Kind::month_week_day;
            if (!number(r.month, 2) || r.month < 1 || r.month > 12 || !take('.'))
                return false;
            if (!number(r.week, 1) || r.week < 1 || r.week > 5 || !take('.'))
                return false;
            if (!number(r.day, 1) || r.day > 6)
                return false;
        } else if (take('J')) {
            r.kind = DstRule::Kind::julian_no_leap;
            if (!number(r.day, 3) || r.day < 1 || r.day > 365)
                return false;
        } else {
            r.kind = DstRule::Kind::day_of_year;
            if (!number(r.day, 3) || r.day > 365)
                return false;
        }
        // Without "/" the time stays at the default set by the reset above. Up to 167 hours either
        // way lets a change fall days away from the rule's day.
        if (take('/'))
            return clock_time(r.time, 167);
        return true;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

DstRule us_start() { return {DstRule::Kind::month_week_day, 3, 2, 0, 2 * hour}; }
DstRule us_end() { return {DstRule::Kind::month_week_day, 11, 1, 0, 2 * hour}; }

}  // namespace

TimeZone default_time_zone()
{
    TimeZone zone;
    zone.std_offset = 9 * hour;
    return zone;
}

std::optional<TimeZone> parse_tz(std::string_view tz)
{
    Parser p(tz);
    TimeZone zone;
    std::int32_t west = 0;
    if (!p.name() || !p.clock_time(west, 24))
        return std::nullopt;
    // TZ counts west as positive, the zone counts east: "JST-9" gives west = -32400 and an offset
    // of +32400.
    zone.std_offset = -west;
    if (p.done())
        return zone;
    if (!p.name())
        return std::nullopt;
    zone.has_dst = true;
    zone.dst_offset = zone.std_offset + hour;
    if (!p.done() && !p.peek(',')) {
        if (!p.clock_time(west, 24))
            return std::nullopt;
        zone.dst_offset = -west;
    }
    if (p.done()) {
        zone.start = us_start();
        zone.end = us_end();
        return zone;
    }
    // Both rules are required, and leftover text rejects the whole value.
    if (!p.take(',') || !p.rule(zone.start) || !p.take(',') || !p.rule(zone.end) || !p.done())
        return std::nullopt;
    return zone;
}

TimeZone time_zone_for(std::optional<std::string_view> tz)
{
    if (tz) {
        if (auto zone = parse_tz(*tz))
            return *zone;
    }
    return default_time_zone();
}

CivilTime to_civil(std::int64_t t)
{
    std::int64_t days = t / 86400;
    std::int64_t rest = t % 86400;
    // Division truncates toward zero, so times before 1970 need a borrowed day: -1 becomes day -1
    // at 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from a day count (the inverse of days_from_civil).
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days gathered so far, so that dividing by 365 gives the year within the
    // 400-year era, 0 to 399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so 10 and 11 are January and February of the following year.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
            static_cast<int>(rest % 60)};
}

CivilTime to_local_time(std::uint32_t unix_time, const TimeZone& zone)
{
    return to_civil(to_local_seconds(unix_time, zone));
}

std::int64_t to_local_seconds(std::uint32_t unix_time, const TimeZone& zone)
{
    const std::int64_t t = unix_time;
    std::int32_t offset = zone.std_offset;
    if (zone.has_dst) {
        // The rules belong to the local year, which near New Year can differ from the UTC one.
        const int year = to_civil(t + zone.std_offset).year;
        // Each change is given on the clock in force just before it, hence the different offsets.
        // For EST5EDT in 2024 the start is March 10 07:00 UTC and the end November 3 06:00 UTC.
        const std::int64_t start = rule_day(year, zone.start) * 86400 + zone.start.time - zone.std_offset;
        const std::int64_t end = rule_day(year, zone.end) * 86400 + zone.end.time - zone.dst_offset;
        // Where summer spans New Year, the start comes after the end and the summer is the two
        // outer parts of the year.
        const bool summer = start < end ? (t >= start && t < end) : (t < end || t >= start);
        if (summer)
            offset = zone.dst_offset;
    }
    return t + offset;
}

TimeZone current_time_zone()
{
    const std::optional<std::string> tz = machine::pc().dos().getenv("TZ");
    if (!tz)
        return default_time_zone();
    return time_zone_for(std::string_view(*tz));
}

}  // namespace catalogue
