#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "machine/dos/dos_test_support.hpp"
#include "machine/dos/host_zone.hpp"

using namespace machine;
using dos_test::TempTree;

namespace {

void put_be32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// A zone file: one transition (at a time whose bytes are all line feeds, so
// that only the layout tells where the rule begins) and one zone type,
// then `footer` as the rule of a version 2 file.
std::string tzif(char version, const std::string& footer) {
    auto block = [](std::size_t time_size) {
        std::string b = "TZif";
        b += '2';
        b += std::string(15, '\0');
        for (std::uint32_t count : {0u, 0u, 0u, 1u, 1u, 4u}) put_be32(b, count);  // isut isstd leap time type char
        b += std::string(time_size, '\n');  // the transition
        b += '\0';                          // its type
        put_be32(b, 3600);                  // the type: UTC+1, no summer time, name at 0
        b += '\0';
        b += '\0';
        b += std::string("CET", 4);
        return b;
    };
    std::string file = block(4);
    file[4] = version;
    if (version >= '2') file += block(8) + "\n" + footer + "\n";
    return file;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(HostZone, TheRuleComesFromTheZoneFileTheCLibraryWouldRead) {
    TempTree zones;
    zones.file("Europe/Berlin", tzif('2', "CET-1CEST,M3.5.0,M10.5.0/3"));
    zones.file("UTC", tzif('2', "UTC0"));
    zones.file("Old/Zone", tzif('\0', ""));
    zones.file("No/Rule", tzif('3', ""));
    zones.file("Not/AZone", "plain text\nEST5\n");
    zones.file("local", tzif('2', "<+0530>-5:30"));
    const host::ZoneFiles files{zones.str(), zones.str() + "/local"};
    struct Case {
        std::optional<std::string> tz;
        std::optional<std::string> rule;
    } cases[] = {
        {std::nullopt, "<+0530>-5:30"},  // unset: the local zone file
        {":", "<+0530>-5:30"},
        {"", "UTC0"},
        {"Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"},
        {":Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"},
        {zones.str() + "/Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"},
        {"UTC", "UTC0"},
        {"JST-9", "JST-9"},  // no such file: a rule of its own
        {"EST5EDT,M3.2.0,M11.1.0", "EST5EDT,M3.2.0,M11.1.0"},
        {"<+03>-3", "<+03>-3"},
        {"Nowhere/Zone", "UTC0"},  // neither file nor rule
        {":JST-9", "UTC0"},        // a colon always names a file
        {"Not/AZone", "UTC0"},
        {"Europe", "UTC0"},          // a directory
        {"Old/Zone", std::nullopt},  // a version 1 file holds no rule
        {"No/Rule", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(host::zone_rule(c.tz, files), c.rule) << c.tz.value_or("(unset)");
}

TEST(HostZone, LooksLikeARule) {
    for (const char* rule : {"UTC0", "JST-9", "CET-1CEST", "<+0530>-5:30", "EST+5"}) EXPECT_TRUE(host::looks_like_posix_rule(rule)) << rule;
    for (const char* name : {"UTC", "Europe/Berlin", "JS-9", "<+05>", "<>5", "9", ""}) EXPECT_FALSE(host::looks_like_posix_rule(name)) << name;
}

TEST(HostZone, SystemZoneFilesGiveTheirRule) {
    // The zone files come with the system's time zone data.
    const host::ZoneFiles system;
    EXPECT_EQ(host::zone_rule("Europe/Berlin", system), "CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(host::zone_rule("Asia/Tokyo", system), "JST-9");
    EXPECT_EQ(host::zone_rule("UTC", system), "UTC0");

    ScopedEnv tzdir("TZDIR", nullptr);
    {
        ScopedEnv tz("TZ", "Europe/Berlin");
        EXPECT_EQ(host::local_zone_rule(), "CET-1CEST,M3.5.0,M10.5.0/3");
    }
    TempTree zones;
    zones.file("Old/Zone", tzif('\0', ""));
    ScopedEnv own_zones("TZDIR", zones.str().c_str());
    ScopedEnv tz("TZ", "Old/Zone");
    EXPECT_EQ(host::local_zone_rule(), "CET-1") << "no rule in the file: the C library's offset all year";
}

TEST(HostZone, TheDosTzIsTheHostZonesRuleUnlessAnOptionSetsIt) {
    ScopedEnv tzdir("TZDIR", nullptr);
    struct Case {
        const char* host_tz;
        std::vector<std::pair<std::string, std::string>> options;
        std::optional<std::string> dos_tz;
    } cases[] = {
        {"Europe/Berlin", {}, "CET-1CEST,M3.5.0,M10.5.0/3"},
        {":America/New_York", {}, "EST5EDT,M3.2.0,M11.1.0"},
        {"UTC", {}, "UTC0"},
        {"Europe/Berlin", {{"TZ", "JST-9"}}, "JST-9"},
        {"Europe/Berlin", {{"TZ", ""}}, std::nullopt},  // removed: the program's own default
    };
    for (const Case& c : cases) {
        ScopedEnv tz("TZ", c.host_tz);
        DosConfig cfg;
        cfg.environment = c.options;
        dos_test::DosMachine dm(cfg);
        EXPECT_EQ(dm.dos().getenv("TZ"), c.dos_tz) << c.host_tz;
    }
}

namespace {

std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The C library's local time of `t` in the zone TZ names now.
std::tm library_time(std::time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}

std::string differs(const std::tm& a, const std::tm& b) {
    auto fields = [](const std::tm& t) {
        return std::to_string(t.tm_year + 1900) + "-" + std::to_string(t.tm_mon + 1) + "-" + std::to_string(t.tm_mday) +
               " " + std::to_string(t.tm_hour) + ":" + std::to_string(t.tm_min) + ":" + std::to_string(t.tm_sec) +
               " wday " + std::to_string(t.tm_wday) + " yday " + std::to_string(t.tm_yday) + " dst " +
               std::to_string(t.tm_isdst) + " off " + std::to_string(t.tm_gmtoff);
    };
    const std::string fa = fields(a), fb = fields(b);
    return fa == fb ? std::string() : fa + " against " + fb;
}

}  // namespace

TEST(HostZone, AKeptZoneFileGivesTheCLibrarysLocalTimes) {
    // Zones with changes of every kind: summer time north and south, half
    // hours, a negative summer time, changes at negative and late hours,
    // summer time given up, none at all.
    const char* zones[] = {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Tokyo",
                           "America/Sao_Paulo", "Africa/Casablanca", "Pacific/Chatham", "Etc/UTC",
                           "America/Santiago", "Europe/Dublin", "America/St_Johns", "Pacific/Apia",
                           "America/Nuuk", "Antarctica/Troll", "Asia/Tehran", "America/Scoresbysund"};
    const host::ZoneFiles system;
    ScopedEnv tzdir("TZDIR", nullptr);
    for (const char* zone : zones) {
        const std::string path = system.directory + "/" + zone;
        const auto table = host::ZoneTable::from_tzif(file_bytes(path));
        if (!std::ifstream(path)) continue;  // a zone this system's data does not have
        ASSERT_TRUE(table) << zone;
        ScopedEnv tz("TZ", zone);
        ::tzset();
        std::size_t compared = 0;
        auto check = [&](std::time_t t) {
            const auto kept = table->local_time(t);
            if (!kept) return true;
            ++compared;
            const std::string d = differs(*kept, library_time(t));
            EXPECT_EQ(d, "") << zone << " at " << t;
            return d.empty();
        };
        // Weekly across the years the zone data and its rule cover, then
        // every half hour and the second before it through years of changes.
        bool same = true;
        for (std::time_t t = -2208988800 + 3 * 86400; same && t < 4102444800; t += 7 * 86400 + 3607) same = check(t);
        for (std::time_t t = 1704067200; same && t < 1704067200 + 366 * 86400; t += 1800) same = check(t) && check(t - 1);
        for (std::time_t t = 2240524800; same && t < 2240524800 + 366 * 86400; t += 1800) same = check(t) && check(t - 1);
        EXPECT_GT(compared, 40000u) << zone << ": the table answered too few times itself";
    }
}

TEST(HostZone, LocalTimeKeepsTheZoneReadAtStartWhileTzNamesIt) {
    ScopedEnv tzdir("TZDIR", nullptr);
    struct Case {
        const char* read_for;  // TZ when the machine read its zone
        const char* now;       // TZ at the conversion
    } cases[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {"America/New_York", "America/New_York"},
        {"Europe/Berlin", "Asia/Tokyo"},  // changed since: the C library's reading
        {"JST-9", "JST-9"},               // a rule, no file kept
    };
    const std::time_t times[] = {0, 1711846799, 1711846800, 1729990800, 2500000000};
    for (const Case& c : cases) {
        {
            ScopedEnv tz("TZ", c.read_for);
            host::local_zone_rule();
        }
        ScopedEnv tz("TZ", c.now);
        ::tzset();
        for (std::time_t t : times) {
            std::tm got{};
            ASSERT_TRUE(host::local_time(t, got));
            EXPECT_EQ(differs(got, library_time(t)), "") << c.read_for << " then " << c.now << " at " << t;
        }
    }
}

TEST(HostZone, ATableIsKeptOnlyOfZoneFilesItReadsAsTheCLibraryDoes) {
    const std::string plain = tzif('2', "CET-1");
    std::string with_leap = plain;
    with_leap[28 + 3] = 1;  // a leap second in the first block's counts
    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"nothing", ""},
        {"no zone file", "plain text\nEST5\n"},
        {"leap seconds", with_leap},
        {"cut inside the 64-bit block", plain.substr(0, plain.size() - 15)},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(host::ZoneTable::from_tzif({r.bytes.begin(), r.bytes.end()})) << r.what;
    const auto table = host::ZoneTable::from_tzif({plain.begin(), plain.end()});
    ASSERT_TRUE(table);
    const auto t = table->local_time(86400);  // before its one transition: its one type
    ASSERT_TRUE(t);
    EXPECT_EQ(t->tm_hour, 1);
    EXPECT_EQ(t->tm_gmtoff, 3600);
}
