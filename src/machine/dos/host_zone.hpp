#pragma once
// The host's local time zone as a POSIX TZ rule, the form the DOS TZ
// variable takes: the host may name its zone instead ("Europe/Berlin", or
// no TZ at all and /etc/localtime), which a DOS program cannot read.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

}  // namespace machine::host
