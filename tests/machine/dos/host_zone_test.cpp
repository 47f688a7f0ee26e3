#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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
