#include "machine/dos/dos_names.hpp"

#include <algorithm>
#include <cstring>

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

// The first valid characters of a CP932 text, upper-cased, within `limit` bytes.
std::string leading_chars(std::string_view cp932, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < cp932.size() && out.size() < limit; ++i) {
        const auto b = static_cast<std::uint8_t>(cp932[i]);
        if (is_sjis_lead(b) && i + 1 < cp932.size() && is_sjis_trail(static_cast<std::uint8_t>(cp932[i + 1]))) {
            if (out.size() + 2 <= limit) {
                out += cp932[i];
                out += cp932[i + 1];
            } else {
                break;
            }
            ++i;
        } else if (!is_sjis_lead(b) && valid_name_byte(b)) {
            out += static_cast<char>(to_upper(b));
        }
    }
    return out;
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

// Whether the base part of a split name is a device's, in any case.
bool is_device_base(std::string_view base) {
    if (base.size() < 3 || base.size() > 6) return false;
    // The names are ASCII, so a byte of a double-byte character never matches.
    static constexpr std::string_view devices[] = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3",
                                                   "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
    // Every name of a listing comes here: only those of its length are compared.
    for (const std::string_view d : devices)
        if (d.size() == base.size() && ascii_iequal(base, d)) return true;
    return false;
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

// An ASCII name, as most host names are, checked and upper-cased in one
// pass: a listing asks this of every entry. Nothing when any byte is not
// ASCII, so that the caller converts the name instead.
std::optional<std::optional<std::string>> plain_ascii_name(std::string_view host_name) {
    char up[12];
    std::size_t dot = std::string_view::npos;
    bool fits = true;
    for (std::size_t i = 0; i < host_name.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(host_name[i]);
        if (b >= 0x80) return std::nullopt;
        // ASCII is the same in both encodings; 8.3 is twelve bytes at most.
        if (!fits || i >= sizeof up) {
            fits = false;
            continue;
        }
        if (b == '.') {
            fits = dot == std::string_view::npos;
            dot = i;
        } else {
            fits = valid_name_byte(b);
        }
        up[i] = static_cast<char>(to_upper(b));
    }
    if (!fits) return std::optional<std::string>{};
    const std::size_t base = dot == std::string_view::npos ? host_name.size() : dot;
    const std::size_t ext = dot == std::string_view::npos ? 0 : host_name.size() - dot - 1;
    if (base == 0 || base > 8 || ext > 3 || (dot != std::string_view::npos && ext == 0) ||
        is_device_base(std::string_view(up, base)))
        return std::optional<std::string>{};
    return std::optional<std::string>(std::string(up, host_name.size()));
}

}  // namespace

std::optional<std::string> plain_name(std::string_view host_name) {
    // No 8.3 name is longer: 12 bytes of Shift-JIS, three of UTF-8 at most for each.
    if (host_name.size() > 12 * 3) return std::nullopt;
    if (auto ascii = plain_ascii_name(host_name)) return std::move(*ascii);
    std::string up;
    {
        const auto cp = utf8_to_cp932(host_name);
        if (!cp) return std::nullopt;
        const auto back = cp932_to_utf8(*cp);
        if (!back || *back != host_name) return std::nullopt;
        up = upper(*cp);
    }
    std::string_view base, ext;
    bool dot;
    if (!split(up, base, ext, dot) || !valid_short_parts(base, ext, dot) || is_device_base(base)) return std::nullopt;
    return up;
}

std::string alias(std::string_view host_name, unsigned salt) {
    // The extension is what follows the last dot, unless that dot starts the name.
    std::string_view stem = host_name, ext;
    const std::size_t dot = host_name.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < host_name.size()) {
        stem = host_name.substr(0, dot);
        ext = host_name.substr(dot + 1);
    }
    std::string prefix = leading_chars(utf8_to_cp932_lossy(stem, '_'), 2);
    if (prefix.empty()) prefix.push_back('_');
    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    std::uint32_t h = fnv1a(host_name, salt);
    std::string out = prefix + "~";
    for (int i = 0; i < 5; ++i) {
        out += digits[h & 31];
        h >>= 5;
    }
    const std::string e = leading_chars(utf8_to_cp932_lossy(ext, '_'), 3);
    if (!e.empty()) out += "." + e;
    return out;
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
