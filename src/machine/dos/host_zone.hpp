#pragma once
// The host's local time zone as a POSIX TZ rule, the form the DOS TZ
// variable takes: the host may name its zone instead ("Europe/Berlin", or
// no TZ at all and /etc/localtime), which a DOS program cannot read.
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace machine::host {

// The rule at the end of a TZif file of version 2 or later (its footer);
// nothing for an older file, one without a rule, or bytes of another kind.
std::optional<std::string> tzif_footer(std::span<const std::uint8_t> bytes);

// Does `tz` begin as a POSIX rule does: a zone abbreviation (three letters
// or more, or "<...>") and then an offset?
bool looks_like_posix_rule(std::string_view tz);

// Where zone files are found.
struct ZoneFiles {
    std::string directory = "/usr/share/zoneinfo";  // TZDIR
    std::string local = "/etc/localtime";
};

// The rule for a TZ value (nothing: TZ unset) as the C library takes it:
// unset or ":" is the local zone file; a name (":" before it or not) the
// zone file of that name, absolute or below `files.directory`; a value that
// names no file is a rule of its own when it looks like one, else UTC; an
// empty value is UTC. Nothing when the zone file has no rule.
std::optional<std::string> zone_rule(const std::optional<std::string>& tz, const ZoneFiles& files);

// The rule of this process's zone (TZ and TZDIR from the environment); when
// its zone file holds no rule, the present offset of the C library's zone
// as a fixed rule.
std::string local_zone_rule();

// A zone file's table kept as read, answering for local times what the C
// library answers from the same file, so that the file is read once a run.
class ZoneTable {
public:
    // Nothing for bytes that are no TZif file, or one the table would read
    // otherwise than the C library (leap seconds, a bad type index).
    static std::optional<ZoneTable> from_tzif(std::vector<std::uint8_t> bytes);

    // The local time of `t` as localtime_r gives it for this zone (tm_zone
    // left empty); nothing where the table cannot be sure of that: a rule
    // after the last transition it does not read, a year beyond 1900-9999.
    std::optional<std::tm> local_time(std::time_t t) const;

private:
    struct Type {
        std::int32_t offset;
        bool dst;
    };
    // A date rule of a POSIX zone rule, as the C library computes it.
    struct DateRule {
        enum class Kind { julian_no_leap, day_of_year, month_week_day } kind = Kind::month_week_day;
        int month = 0, week = 0, day = 0;
        std::int32_t seconds = 2 * 3600;
    };
    struct Rule {
        std::int32_t std_offset = 0, dst_offset = 0;  // east of UTC
        bool has_dst = false;
        DateRule start, end;
    };
    static std::optional<Rule> parse_rule(std::string_view text);

    // The rule of the footer, read at its first use: most runs never look
    // past the last transition. Nothing when it cannot be read.
    const Rule* footer_rule() const;
    std::int64_t transition(std::size_t i) const;
    Type type(std::size_t i) const;

    std::vector<std::uint8_t> bytes_;
    std::size_t times_ = 0, type_indices_ = 0, types_ = 0;
    std::size_t time_size_ = 4, transition_count_ = 0, type_count_ = 0;
    enum class Footer { none, rule, unread } footer_ = Footer::none;
    std::size_t footer_at_ = 0, footer_size_ = 0;
    mutable std::optional<Rule> rule_;
    mutable bool rule_read_ = false;
};

// The local time of `t` in this process's zone: from the zone file
// local_zone_rule read last while TZ still names it, else the C library's.
bool local_time(std::time_t t, std::tm& out);

}  // namespace machine::host
