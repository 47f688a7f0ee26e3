#include "machine/dos/host_zone.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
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
};

// Opened without blocking, so that a FIFO named as a zone cannot hang the
// start, and read in one call as large as the file. A regular file takes no
// notice of the flag, so it stays set: two calls fewer than File::open.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::string& path) {
    File f;
    f.adopt(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    Status st;
    if (!f.is_open() || f.stat(st) != 0 || st.type != Type::file) return std::nullopt;
    std::vector<std::uint8_t> bytes(std::min<std::uint64_t>(st.size, largest_zone_file));
    std::size_t n = 0;
    if (f.read(bytes, n) != 0) return std::nullopt;
    bytes.resize(n);
    return bytes;
}

ZoneFile read_zone_file(const std::string& path) {
    const auto bytes = read_whole_file(path);
    if (!bytes || !block_size(*bytes, 0, 4)) return {};
    return {true, tzif_footer(*bytes)};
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
    if (tz && tz->empty()) return std::string(utc_rule);
    std::string name = tz.value_or("");
    const bool colon = !name.empty() && name[0] == ':';
    if (colon) name.erase(0, 1);
    if (name.empty()) return read_zone_file(files.local).rule;
    const ZoneFile file = read_zone_file(name[0] == '/' ? name : files.directory + "/" + name);
    if (file.read) return file.rule;
    if (!colon && looks_like_posix_rule(name)) return name;
    return std::string(utc_rule);
}

std::string local_zone_rule() {
    ZoneFiles files;
    if (auto dir = environment_variable("TZDIR"); dir && !dir->empty()) files.directory = *dir;
    if (auto rule = zone_rule(environment_variable("TZ"), files)) return *rule;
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

}  // namespace machine::host
