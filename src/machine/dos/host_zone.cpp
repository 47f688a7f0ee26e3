#include "machine/dos/host_zone.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "machine/dos/host_fs.hpp"

namespace machine::host {

namespace {

constexpr std::string_view utc_rule = "UTC0";
// More than any real zone file holds.
constexpr std::size_t largest_zone_file = 1 << 20;

std::uint32_t big_endian(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The size of a TZif data block after its 44-byte header, with times of
// `time_size` bytes; nothing when the header is not there.
std::optional<std::size_t> block_size(std::span<const std::uint8_t> b, std::size_t header, std::size_t time_size) {
    constexpr std::size_t header_size = 44;
    if (b.size() < header + header_size || b[header] != 'T' || b[header + 1] != 'Z' || b[header + 2] != 'i' ||
        b[header + 3] != 'f')
        return std::nullopt;
    const std::size_t isutcnt = big_endian(b, header + 20), isstdcnt = big_endian(b, header + 24);
    const std::size_t leapcnt = big_endian(b, header + 28), timecnt = big_endian(b, header + 32);
    const std::size_t typecnt = big_endian(b, header + 36), charcnt = big_endian(b, header + 40);
    return header_size + timecnt * (time_size + 1) + typecnt * 6 + charcnt + leapcnt * (time_size + 4) + isstdcnt +
           isutcnt;
}

struct ZoneFile {
    bool read = false;  // a TZif file was there
    std::optional<std::string> rule;
    std::vector<std::uint8_t> bytes;
};

// Opened without blocking, so that a FIFO named as a zone cannot hang the
// start, and read in one call as large as the file.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.emplace(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), largest_zone_file));
        std::size_t n = 0;
        while (n < bytes->size()) {
            const ssize_t got = ::read(fd, bytes->data() + n, bytes->size() - n);
            if (got > 0) n += static_cast<std::size_t>(got);
            else if (got == 0 || errno != EINTR) break;
        }
        bytes->resize(n);
    }
    ::close(fd);
    return bytes;
}

ZoneFile read_zone_file(const std::string& path) {
    auto bytes = read_whole_file(path);
    if (!bytes || !block_size(*bytes, 0, 4)) return {};
    ZoneFile file{true, tzif_footer(*bytes), {}};
    file.bytes = std::move(*bytes);
    return file;
}

// The zone file a TZ value names, as the C library looks for it; nothing
// read when the value is a rule of its own or UTC.
struct ZoneChoice {
    std::optional<std::string> rule;
    ZoneFile file;
};

ZoneChoice choose_zone(const std::optional<std::string>& tz, const ZoneFiles& files) {
    if (tz && tz->empty()) return {std::string(utc_rule), {}};
    std::string name = tz.value_or("");
    const bool colon = !name.empty() && name[0] == ':';
    if (colon) name.erase(0, 1);
    if (name.empty()) {
        ZoneFile file = read_zone_file(files.local);
        return {file.rule, std::move(file)};
    }
    ZoneFile file = read_zone_file(name[0] == '/' ? name : files.directory + "/" + name);
    if (file.read) return {file.rule, std::move(file)};
    if (!colon && looks_like_posix_rule(name)) return {name, {}};
    return {std::string(utc_rule), {}};
}

// The zone local_zone_rule read last, and the TZ it was read for.
struct KeptZone {
    std::optional<std::string> tz;
    ZoneTable table;
};
std::optional<KeptZone>& kept_zone() {
    static std::optional<KeptZone> zone;
    return zone;
}

// "+05:30" style offsets of the C library (seconds east of UTC) as a POSIX
// offset, which counts west.
std::string posix_offset(long east) {
    long west = -east;
    std::string out;
    if (west < 0) {
        out += '-';
        west = -west;
    }
    const long h = west / 3600, m = west / 60 % 60, s = west % 60;
    auto two = [](long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    out += std::to_string(h);
    if (m != 0 || s != 0) out += ":" + two(m);
    if (s != 0) out += ":" + two(s);
    return out;
}

}  // namespace

std::optional<std::string> tzif_footer(std::span<const std::uint8_t> bytes) {
    const auto v1 = block_size(bytes, 0, 4);
    if (!v1 || bytes.size() < 5 || bytes[4] < '2') return std::nullopt;
    const auto v2 = block_size(bytes, *v1, 8);
    if (!v2) return std::nullopt;
    const std::size_t at = *v1 + *v2;
    if (at >= bytes.size() || bytes[at] != '\n') return std::nullopt;
    std::string rule;
    for (std::size_t i = at + 1; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') return rule.empty() ? std::nullopt : std::optional<std::string>(rule);
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) return std::nullopt;
        rule += static_cast<char>(bytes[i]);
    }
    return std::nullopt;
}

bool looks_like_posix_rule(std::string_view tz) {
    std::size_t i = 0;
    if (!tz.empty() && tz[0] == '<') {
        i = tz.find('>');
        if (i == std::string_view::npos || i < 4) return false;
        ++i;
    } else {
        while (i < tz.size() && std::isalpha(static_cast<unsigned char>(tz[i]))) ++i;
        if (i < 3) return false;
    }
    if (i < tz.size() && (tz[i] == '+' || tz[i] == '-')) ++i;
    return i < tz.size() && std::isdigit(static_cast<unsigned char>(tz[i]));
}

std::optional<std::string> zone_rule(const std::optional<std::string>& tz, const ZoneFiles& files) {
    return choose_zone(tz, files).rule;
}

std::string local_zone_rule() {
    ZoneFiles files;
    if (auto dir = environment_variable("TZDIR"); dir && !dir->empty()) files.directory = *dir;
    const std::optional<std::string> tz = environment_variable("TZ");
    ZoneChoice choice = choose_zone(tz, files);
    kept_zone().reset();
    if (choice.file.read) {
        if (auto table = ZoneTable::from_tzif(std::move(choice.file.bytes))) kept_zone() = KeptZone{tz, std::move(*table)};
    }
    if (choice.rule) return *choice.rule;
    // A zone file without a rule: the offset in force now, kept all year.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::tzset();
    if (!::localtime_r(&now, &local)) return std::string(utc_rule);
    std::string zone = local.tm_zone ? local.tm_zone : "";
    bool letters = zone.size() >= 3;
    for (char c : zone) letters = letters && std::isalpha(static_cast<unsigned char>(c));
    if (!letters) zone = "<" + (zone.size() >= 3 ? zone : std::string("LOC")) + ">";
    return zone + posix_offset(local.tm_gmtoff);
}

namespace {

constexpr std::int64_t day_seconds = 86400;

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days since 1970-01-01 to a civil date and back (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

std::tm broken_down(std::int64_t seconds) {
    std::int64_t days = seconds / day_seconds;
    std::int64_t rest = seconds % day_seconds;
    if (rest < 0) {
        rest += day_seconds;
        --days;
    }
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    std::tm t{};
    t.tm_year = static_cast<int>(y - 1900);
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = static_cast<int>(rest / 3600);
    t.tm_min = static_cast<int>(rest / 60 % 60);
    t.tm_sec = static_cast<int>(rest % 60);
    t.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    t.tm_yday = static_cast<int>(days - days_from_civil(y, 1, 1));
    return t;
}

std::int64_t big_endian_signed(std::span<const std::uint8_t> b, std::size_t at, std::size_t size) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v = v << 8 | b[at + i];
    if (size == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return static_cast<std::int64_t>(v);
}

// The text of a rule read the C library's way, strictly: what it would
// read otherwise (or leave unread) is refused.
class RuleText {
public:
    explicit RuleText(std::string_view s) : s_(s) {}
    bool at_end() const { return i_ == s_.size(); }
    bool take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    bool name() {
        const std::size_t start = i_;
        if (take('<')) {
            while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '+' || s_[i_] == '-')) ++i_;
            const std::size_t length = i_ - start - 1;
            return take('>') && length >= 3;
        }
        while (i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_]))) ++i_;
        return i_ - start >= 3;
    }
    std::optional<unsigned> number() {
        const std::size_t start = i_;
        unsigned v = 0;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])) && i_ - start < 5) v = v * 10 + static_cast<unsigned>(s_[i_++] - '0');
        if (i_ == start || (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])))) return std::nullopt;
        return v;
    }
    // hh[:mm[:ss]], each part as given.
    std::optional<std::array<unsigned, 3>> clock() {
        std::array<unsigned, 3> parts{};
        for (std::size_t k = 0; k < 3; ++k) {
            if (k > 0 && !take(':')) break;
            const auto n = number();
            if (!n) return std::nullopt;
            parts[k] = *n;
        }
        return parts;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// Seconds east of UTC of a POSIX offset (which counts west).
std::optional<std::int32_t> rule_offset(RuleText& text) {
    const bool west_negative = text.take('-');
    if (!west_negative) text.take('+');
    const auto c = text.clock();
    if (!c) return std::nullopt;
    const auto v = static_cast<std::int32_t>(std::min((*c)[2], 59u) + std::min((*c)[1], 59u) * 60 + std::min((*c)[0], 24u) * 3600);
    return west_negative ? v : -v;
}

}  // namespace

std::optional<ZoneTable::Rule> ZoneTable::parse_rule(std::string_view s) {
    RuleText text(s);
    Rule rule;
    if (!text.name()) return std::nullopt;
    const auto std_offset = rule_offset(text);
    if (!std_offset) return std::nullopt;
    rule.std_offset = rule.dst_offset = *std_offset;
    if (text.at_end()) return rule;
    if (!text.name()) return std::nullopt;
    rule.dst_offset = rule.std_offset + 3600;
    if (const char c = text.peek(); c == '+' || c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
        const auto dst_offset = rule_offset(text);
        if (!dst_offset) return std::nullopt;
        rule.dst_offset = *dst_offset;
    }
    // Without dates the C library looks for a rule file of its own.
    for (DateRule* date : {&rule.start, &rule.end}) {
        if (!text.take(',')) return std::nullopt;
        if (text.take('J')) {
            const auto d = text.number();
            if (!d || *d < 1 || *d > 365) return std::nullopt;
            date->kind = DateRule::Kind::julian_no_leap;
            date->day = static_cast<int>(*d);
        } else if (text.take('M')) {
            const auto m = text.number();
            const auto w = m && text.take('.') ? text.number() : std::nullopt;
            const auto d = w && text.take('.') ? text.number() : std::nullopt;
            if (!d || *m < 1 || *m > 12 || *w < 1 || *w > 5 || *d > 6) return std::nullopt;
            *date = {DateRule::Kind::month_week_day, static_cast<int>(*m), static_cast<int>(*w), static_cast<int>(*d)};
        } else {
            const auto d = text.number();
            if (!d || *d > 365) return std::nullopt;
            date->kind = DateRule::Kind::day_of_year;
            date->day = static_cast<int>(*d);
        }
        if (text.take('/')) {
            const bool negative = text.take('-');
            const auto c = text.clock();
            if (!c) return std::nullopt;
            const auto v = static_cast<std::int32_t>((*c)[0] * 3600 + (*c)[1] * 60 + (*c)[2]);
            date->seconds = negative ? -v : v;
        }
    }
    if (!text.at_end()) return std::nullopt;
    rule.has_dst = rule.std_offset != rule.dst_offset;
    return rule;
}

std::optional<ZoneTable> ZoneTable::from_tzif(std::vector<std::uint8_t> bytes) {
    const auto v1 = block_size(bytes, 0, 4);
    if (!v1) return std::nullopt;
    ZoneTable z;
    std::size_t header = 0;
    if (bytes[4] != '\0') {
        // The C library reads the 64-bit block of a later version, or nothing.
        if (!block_size(bytes, *v1, 8)) return std::nullopt;
        header = *v1;
        z.time_size_ = 8;
    }
    const std::size_t leaps = big_endian(bytes, header + 28), count = big_endian(bytes, header + 32);
    const std::size_t type_count = big_endian(bytes, header + 36);
    if (leaps != 0 || type_count == 0 || bytes.size() < header + *block_size(bytes, header, z.time_size_))
        return std::nullopt;
    z.transition_count_ = count;
    z.times_ = header + 44;
    z.type_indices_ = z.times_ + count * z.time_size_;
    z.types_ = z.type_indices_ + count;
    z.type_count_ = type_count;
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[z.type_indices_ + i] >= type_count) return std::nullopt;
    if (z.time_size_ == 8) {
        // The footer: a rule between line feeds to the file's end; an empty one is none.
        const std::size_t at = header + *block_size(bytes, header, 8);
        if (at < bytes.size()) {
            const auto end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 1, bytes.end(), '\n');
            if (bytes[at] != '\n' || end == bytes.end() || end + 1 != bytes.end()) {
                z.footer_ = Footer::unread;
            } else if (end != bytes.begin() + static_cast<std::ptrdiff_t>(at) + 1) {
                z.footer_ = Footer::rule;
                z.footer_at_ = at + 1;
                z.footer_size_ = static_cast<std::size_t>(end - bytes.begin()) - z.footer_at_;
            }
        }
    }
    z.bytes_ = std::move(bytes);
    return z;
}

std::int64_t ZoneTable::transition(std::size_t i) const { return big_endian_signed(bytes_, times_ + i * time_size_, time_size_); }

ZoneTable::Type ZoneTable::type(std::size_t i) const {
    return {static_cast<std::int32_t>(big_endian(bytes_, types_ + 6 * i)), bytes_[types_ + 6 * i + 4] != 0};
}

const ZoneTable::Rule* ZoneTable::footer_rule() const {
    if (!rule_read_) {
        rule_read_ = true;
        rule_ = parse_rule(std::string_view(reinterpret_cast<const char*>(bytes_.data()) + footer_at_, footer_size_));
    }
    return rule_ ? &*rule_ : nullptr;
}

std::optional<std::tm> ZoneTable::local_time(std::time_t t) const {
    constexpr std::int64_t first_second = -2208988800;    // 1900-01-01
    constexpr std::int64_t last_second = 253402300799;    // 9999-12-31 23:59:59
    if (t < first_second + 2 * day_seconds || t > last_second - 2 * day_seconds) return std::nullopt;
    Type in_force{};
    if (transition_count_ == 0 || t < transition(0)) {
        // Before the first change: the first standard time type.
        in_force = type(0);
        for (std::size_t i = 0; i < type_count_; ++i) {
            if (!type(i).dst) {
                in_force = type(i);
                break;
            }
        }
    } else if (t >= transition(transition_count_ - 1)) {
        if (footer_ == Footer::unread) return std::nullopt;
        if (footer_ == Footer::none) {
            in_force = type(bytes_[type_indices_ + transition_count_ - 1]);
        } else {
            const Rule* rule = footer_rule();
            if (!rule) return std::nullopt;
            const Rule& r = *rule;
            bool dst = false;
            if (r.has_dst) {
                const int year = broken_down(t).tm_year + 1900;
                // The moment of a change in the year of `t` (in UTC), with the
                // C library's reckoning: a year not after 1970 counts from 1970.
                auto change = [&](const DateRule& d, std::int32_t offset) {
                    const std::int64_t jan1 = days_from_civil(year, 1, 1);
                    std::int64_t at = year > 1970 ? jan1 * day_seconds : 0;
                    switch (d.kind) {
                    case DateRule::Kind::julian_no_leap:
                        at += (d.day - 1 + (d.day >= 60 && is_leap(year) ? 1 : 0)) * day_seconds;
                        break;
                    case DateRule::Kind::day_of_year: at += d.day * day_seconds; break;
                    case DateRule::Kind::month_week_day: {
                        const std::int64_t first = days_from_civil(year, d.month, 1);
                        const std::int64_t month_days = days_from_civil(year + (d.month == 12), d.month % 12 + 1, 1) - first;
                        const int first_weekday = static_cast<int>(((first % 7) + 11) % 7);
                        std::int64_t day = (d.day - first_weekday + 7) % 7;
                        for (int week = 1; week < d.week && day + 7 < month_days; ++week) day += 7;
                        at += (first - jan1 + day) * day_seconds;
                        break;
                    }
                    }
                    return at - offset + d.seconds;
                };
                const std::int64_t start = change(r.start, r.std_offset), end = change(r.end, r.dst_offset);
                dst = start > end ? (t < end || t >= start) : (t >= start && t < end);
            }
            in_force = {dst ? r.dst_offset : r.std_offset, dst};
        }
    } else {
        std::size_t lo = 0, hi = transition_count_ - 1;  // transition(lo) <= t < transition(hi)
        while (hi - lo > 1) {
            const std::size_t mid = lo + (hi - lo) / 2;
            (t < transition(mid) ? hi : lo) = mid;
        }
        in_force = type(bytes_[type_indices_ + lo]);
    }
    std::tm out = broken_down(static_cast<std::int64_t>(t) + in_force.offset);
    out.tm_isdst = in_force.dst ? 1 : 0;
    out.tm_gmtoff = in_force.offset;
    out.tm_zone = nullptr;
    return out;
}

bool local_time(std::time_t t, std::tm& out) {
    if (const auto& kept = kept_zone()) {
        const char* tz = std::getenv("TZ");
        if (kept->tz ? tz && *kept->tz == tz : !tz) {
            if (const auto local = kept->table.local_time(t)) {
                out = *local;
                return true;
            }
        }
    }
    return ::localtime_r(&t, &out) != nullptr;
}

}  // namespace machine::host
