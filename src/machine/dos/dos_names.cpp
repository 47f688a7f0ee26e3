#include "machine/dos/dos_names.hpp"

#include <algorithm>
#include <cstring>

#include "formats/byte_words.hpp"
#include "machine/display/sjis.hpp"

namespace machine::dosname {

namespace {

constexpr std::uint8_t to_upper(std::uint8_t b) { return (b >= 'a' && b <= 'z') ? static_cast<std::uint8_t>(b - 0x20) : b; }
constexpr std::uint8_t to_lower(std::uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<std::uint8_t>(b + 0x20) : b; }

template <std::uint8_t (*Convert)(std::uint8_t)>
std::string convert_case(std::string_view cp932) {
    std::string out(cp932);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(out[i]);
        if (is_sjis_lead(b)) {
            ++i;
            continue;
        }
        out[i] = static_cast<char>(Convert(b));
    }
    return out;
}

// Splits at the dot of an 8.3 name; false when there is more than one.
bool split(std::string_view s, std::string_view& base, std::string_view& ext, bool& has_dot) {
    has_dot = false;
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        if (is_sjis_lead(b) && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (b == '.') {
            if (dot != std::string_view::npos) return false;
            dot = i;
        }
    }
    if (dot == std::string_view::npos) {
        base = s;
        ext = {};
    } else {
        has_dot = true;
        base = s.substr(0, dot);
        ext = s.substr(dot + 1);
    }
    return true;
}

// Every byte valid and every double-byte character whole.
bool valid_field(std::string_view f) {
    for (std::size_t i = 0; i < f.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(f[i]);
        if (is_sjis_lead(b)) {
            if (i + 1 >= f.size() || !is_sjis_trail(static_cast<std::uint8_t>(f[i + 1]))) return false;
            ++i;
        } else if (!valid_name_byte(b)) {
            return false;
        }
    }
    return true;
}

// The first valid characters of a CP932 text, upper-cased, within `limit`
// bytes of `out`; how many bytes.
std::size_t leading_chars(std::string_view cp932, std::size_t limit, char* out) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < cp932.size() && n < limit; ++i) {
        const auto b = static_cast<std::uint8_t>(cp932[i]);
        if (is_sjis_lead(b) && i + 1 < cp932.size() && is_sjis_trail(static_cast<std::uint8_t>(cp932[i + 1]))) {
            if (n + 2 > limit) break;
            out[n++] = cp932[i];
            out[n++] = cp932[i + 1];
            ++i;
        } else if (!is_sjis_lead(b) && valid_name_byte(b)) {
            out[n++] = static_cast<char>(to_upper(b));
        }
    }
    return n;
}

// A part of a host name in CP932, each character it has not as '_'; a part
// of an ASCII name as it is.
std::string_view lossy_cp932(std::string_view utf8, bool ascii, std::string& converted) {
    if (ascii) return utf8;
    converted = utf8_to_cp932_lossy(utf8, '_');
    return converted;
}

std::uint32_t fnv1a(std::string_view s, unsigned salt) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    for (int i = 0; i < 4; ++i) {
        h ^= (salt >> (8 * i)) & 0xFF;
        h *= 16777619u;
    }
    // Final mixing so that nearby names spread over the short field.
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

bool fill_field(std::string_view f, std::uint8_t* out, std::size_t width) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(f[i]);
        if (b == '*') {
            while (n < width) out[n++] = '?';
            return true;  // DOS ignores what follows a star in its field
        }
        if (is_sjis_lead(b)) {
            if (i + 1 >= f.size() || n + 2 > width) return false;
            out[n++] = b;
            out[n++] = static_cast<std::uint8_t>(f[++i]);
            continue;
        }
        if (n >= width || (b != '?' && !valid_name_byte(b))) return false;
        out[n++] = to_upper(b);
    }
    while (n < width) out[n++] = ' ';
    return true;
}

}  // namespace

namespace {

// Every name is checked against these, so the answer is a look-up.
constexpr std::array<bool, 256> name_bytes = [] {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<std::uint8_t>(b);
        t[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               (c >= 0x80 && is_halfwidth_kana(c));
    }
    for (const char c : std::string_view("!#$%&'()-@^_`{}~")) t[static_cast<std::uint8_t>(c)] = true;
    return t;
}();

// Up to seven bytes and their count in one word: a device name is one comparison.
constexpr std::uint64_t packed_upper(std::string_view s) {
    std::uint64_t v = s.size();
    for (std::size_t i = 0; i < s.size(); ++i) v |= std::uint64_t{to_upper(static_cast<std::uint8_t>(s[i]))} << (8 * i + 8);
    return v;
}

// Whether the base part of a split name is a device's, in any case.
bool is_device_base(std::string_view base) {
    if (base.size() < 3 || base.size() > 6) return false;
    // Most names part here, at a first letter no device has.
    switch (to_upper(static_cast<std::uint8_t>(base[0]))) {
    case 'A': case 'C': case 'L': case 'N': case 'P': break;
    default: return false;
    }
    // The names are ASCII, so a byte of a double-byte character never matches.
    static constexpr std::array<std::uint64_t, 12> devices = {
        packed_upper("CON"),  packed_upper("PRN"),  packed_upper("AUX"),  packed_upper("NUL"),
        packed_upper("COM1"), packed_upper("COM2"), packed_upper("COM3"), packed_upper("COM4"),
        packed_upper("LPT1"), packed_upper("LPT2"), packed_upper("LPT3"), packed_upper("CLOCK$")};
    const std::uint64_t v = packed_upper(base);
    return std::find(devices.begin(), devices.end(), v) != devices.end();
}

bool valid_short_parts(std::string_view base, std::string_view ext, bool dot) {
    if (base.empty() || base.size() > 8 || ext.size() > 3 || (dot && ext.empty())) return false;
    return valid_field(base) && valid_field(ext);
}

}  // namespace

bool valid_name_byte(std::uint8_t b) { return name_bytes[b]; }

bool is_device_name(std::string_view cp932) {
    std::string_view base, ext;
    bool dot;
    return split(cp932, base, ext, dot) && is_device_base(base);
}

bool valid_short_name(std::string_view cp932) {
    std::string_view base, ext;
    bool dot;
    return split(cp932, base, ext, dot) && valid_short_parts(base, ext, dot);
}

bool has_wildcards(std::string_view cp932) {
    for (std::size_t i = 0; i < cp932.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(cp932[i]);
        if (is_sjis_lead(b)) {
            ++i;
            continue;
        }
        if (b == '*' || b == '?') return true;
    }
    return false;
}

std::string upper(std::string_view cp932) { return convert_case<to_upper>(cp932); }
std::string lower(std::string_view cp932) { return convert_case<to_lower>(cp932); }

bool valid_long_name(std::string_view cp932) {
    if (cp932.empty() || cp932 == "." || cp932 == ".." || is_device_name(cp932)) return false;
    for (std::size_t i = 0; i < cp932.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(cp932[i]);
        if (is_sjis_lead(b)) {
            if (i + 1 >= cp932.size() || !is_sjis_trail(static_cast<std::uint8_t>(cp932[i + 1]))) return false;
            ++i;
        } else if (b < 0x20 || b == 0x7F || std::strchr("\\/:*?\"<>|", static_cast<char>(b))) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> new_host_name(std::string_view cp932, NewName rule) {
    const bool short_name = valid_short_name(cp932) && !is_device_name(cp932);
    std::string name;
    if (rule != NewName::stored && short_name) {
        // DOS sees every name in upper case; the host gets the usual lower case.
        name = lower(cp932);
    } else if (rule != NewName::dos && (short_name || valid_long_name(cp932))) {
        name = std::string(cp932);
    } else {
        return std::nullopt;
    }
    return cp932_to_utf8(name);
}

bool same(std::string_view a, std::string_view b) {
    // upper(lookup_form(a)) == upper(lookup_form(b)), without making either.
    if (a.size() != b.size()) return false;
    bool trail = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<std::uint8_t>(a[i]);
        auto y = static_cast<std::uint8_t>(b[i]);
        if (i == 0) {
            if (x == 0x05) x = 0xE5;
            if (y == 0x05) y = 0xE5;
        }
        if (trail) {
            trail = false;
            if (x != y) return false;
            continue;
        }
        // Bytes that differ only in ASCII case are letters, so both strings
        // agree on where their double-byte characters start.
        if (x != y && to_upper(x) != to_upper(y)) return false;
        trail = is_sjis_lead(x);
    }
    return true;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (to_upper(static_cast<std::uint8_t>(a[i])) != to_upper(static_cast<std::uint8_t>(b[i]))) return false;
    return true;
}

namespace {

// Each byte as the quick path takes it: a valid name byte upper-cased, or
// one of the three that need a look.
constexpr std::uint8_t invalid_byte = 0, dot_byte = 1, not_ascii = 2;
constexpr std::array<std::uint8_t, 256> plain_bytes = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<std::uint8_t>(b);
        t[c] = c >= 0x80 ? not_ascii : c == '.' ? dot_byte : name_bytes[c] ? to_upper(c) : invalid_byte;
    }
    return t;
}();

// An ASCII name of 12 bytes at most, as most host names are, checked and
// upper-cased in one pass into `up`: its size, 0 for no plain name, or
// nothing when a byte is not ASCII, so that the caller converts the name.
// A bad ASCII byte or a second dot rules a plain name out either way.
std::optional<std::size_t> plain_ascii_name(std::string_view host_name, char* up) {
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = 0; i < host_name.size(); ++i) {
        const std::uint8_t u = plain_bytes[static_cast<std::uint8_t>(host_name[i])];
        up[i] = static_cast<char>(u);
        if (u > not_ascii) continue;
        if (u == not_ascii) return std::nullopt;
        if (u == invalid_byte || dot != std::string_view::npos) return 0;
        dot = i;
        up[i] = '.';
    }
    const std::size_t base = dot == std::string_view::npos ? host_name.size() : dot;
    const std::size_t ext = dot == std::string_view::npos ? 0 : host_name.size() - dot - 1;
    if (base == 0 || base > 8 || ext > 3 || (dot != std::string_view::npos && ext == 0) ||
        is_device_base(std::string_view(up, base)))
        return 0;
    return host_name.size();
}

}  // namespace

std::size_t plain_name(std::string_view host_name, std::span<char, longest_name> out) {
    // No 8.3 name is longer: 12 bytes of Shift-JIS, three of UTF-8 at most for each.
    if (host_name.size() > longest_name * 3) return 0;
    if (host_name.size() <= longest_name) {
        if (const auto ascii = plain_ascii_name(host_name, out.data())) return *ascii;
    } else if (formats::words::is_ascii(host_name)) {
        return 0;  // ASCII is the same in both encodings: too long
    }
    std::string up;
    {
        const auto cp = utf8_to_cp932(host_name);
        if (!cp) return 0;
        const auto back = cp932_to_utf8(*cp);
        if (!back || *back != host_name) return 0;
        up = upper(*cp);
    }
    std::string_view base, ext;
    bool dot;
    if (!split(up, base, ext, dot) || !valid_short_parts(base, ext, dot) || is_device_base(base)) return 0;
    std::copy(up.begin(), up.end(), out.begin());
    return up.size();
}

std::optional<std::string> plain_name(std::string_view host_name) {
    std::array<char, longest_name> name;
    const std::size_t n = plain_name(host_name, name);
    if (n == 0) return std::nullopt;
    return std::string(name.data(), n);
}

std::size_t alias(std::string_view host_name, unsigned salt, std::span<char, longest_name> out) {
    // The extension is what follows the last dot, unless that dot starts the name.
    std::string_view stem = host_name, ext;
    const std::size_t dot = host_name.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < host_name.size()) {
        stem = host_name.substr(0, dot);
        ext = host_name.substr(dot + 1);
    }
    const bool ascii = formats::words::is_ascii(host_name);
    std::string converted;
    std::size_t n = leading_chars(lossy_cp932(stem, ascii, converted), 2, out.data());
    if (n == 0) out[n++] = '_';
    out[n++] = '~';
    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    std::uint32_t h = fnv1a(host_name, salt);
    for (int i = 0; i < 5; ++i) {
        out[n++] = digits[h & 31];
        h >>= 5;
    }
    char e[3];
    const std::size_t e_size = leading_chars(lossy_cp932(ext, ascii, converted), sizeof e, e);
    if (e_size > 0) {
        out[n++] = '.';
        std::copy(e, e + e_size, out.begin() + static_cast<std::ptrdiff_t>(n));
        n += e_size;
    }
    return n;
}

std::string alias(std::string_view host_name, unsigned salt) {
    std::array<char, longest_name> name;
    return std::string(name.data(), alias(host_name, salt, name));
}

std::string stored_form(std::string name) {
    if (!name.empty() && static_cast<std::uint8_t>(name[0]) == 0xE5) name[0] = 0x05;
    return name;
}

std::string lookup_form(std::string name) {
    if (!name.empty() && name[0] == 0x05) name[0] = static_cast<char>(0xE5);
    return name;
}

std::optional<Pattern> make_pattern(std::string_view component) {
    Pattern p;
    p.fill(' ');
    if (component == "." || component == "..") {
        std::memcpy(p.data(), component.data(), component.size());
        return p;
    }
    const std::string c = lookup_form(std::string(component));
    std::string_view base, ext;
    bool dot;
    if (!split(c, base, ext, dot) || base.empty()) return std::nullopt;
    if (!fill_field(base, p.data(), 8) || !fill_field(ext, p.data() + 8, 3)) return std::nullopt;
    return p;
}

bool matches(const Pattern& pattern, std::string_view dos_name) {
    Pattern n;
    n.fill(' ');
    if (dos_name == "." || dos_name == "..") {
        std::memcpy(n.data(), dos_name.data(), dos_name.size());
    } else {
        const std::string up = upper(lookup_form(std::string(dos_name)));
        std::string_view base, ext;
        bool dot;
        if (!split(up, base, ext, dot) || base.size() > 8 || ext.size() > 3) return false;
        // An empty part may have no data at all, which memcpy must not be given.
        std::copy(base.begin(), base.end(), n.begin());
        std::copy(ext.begin(), ext.end(), n.begin() + 8);
    }
    for (std::size_t i = 0; i < n.size(); ++i)
        if (pattern[i] != '?' && pattern[i] != n[i]) return false;
    return true;
}

}  // namespace machine::dosname
