#include "machine/display/sjis.hpp"

#include <algorithm>

#include "machine/display/cp932_table.hpp"
#include "machine/display/text_width.hpp"

namespace machine {

std::optional<std::uint16_t> sjis_to_jis(std::uint16_t sjis) {
    unsigned lead = sjis >> 8;
    const unsigned trail = sjis & 0xFF;
    if (!is_sjis_lead(static_cast<std::uint8_t>(lead)) || !is_sjis_trail(static_cast<std::uint8_t>(trail))) return std::nullopt;
    if (lead >= 0xF0) return std::nullopt;
    if (lead >= 0xE0) lead -= 0x40;
    unsigned row = (lead - 0x81) * 2 + 0x21;
    unsigned cell;
    if (trail >= 0x9F) {
        ++row;
        cell = trail - 0x7E;
    } else {
        cell = trail - (trail >= 0x80 ? 0x20 : 0x1F);
    }
    return static_cast<std::uint16_t>(row << 8 | cell);
}

std::optional<std::uint16_t> jis_to_sjis(std::uint16_t jis) {
    const unsigned row = jis >> 8;
    const unsigned cell = jis & 0xFF;
    if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) return std::nullopt;
    unsigned lead = (row + 1) / 2 + 0x70;
    if (lead >= 0xA0) lead += 0x40;
    unsigned trail;
    if (row & 1)
        trail = cell + (cell >= 0x60 ? 0x20 : 0x1F);
    else
        trail = cell + 0x7E;
    return static_cast<std::uint16_t>(lead << 8 | trail);
}

namespace {

namespace table = cp932_table;

// The character the CP932 text at `at` begins with, `at` moved past it;
// empty, `at` unmoved, where CP932 defines none.
std::optional<char32_t> next_cp932(std::string_view text, std::size_t& at) {
    const auto b = static_cast<std::uint8_t>(text[at]);
    if (b < 0x80) {
        ++at;
        return b;
    }
    if (const char32_t c = table::single_byte[b - 0x80]) {
        ++at;
        return c;
    }
    const int row = table::lead_index[b - 0x80];
    if (row < 0 || at + 1 >= text.size()) return std::nullopt;
    const unsigned trail = static_cast<std::uint8_t>(text[at + 1]) - unsigned{table::first_trail};
    if (trail >= table::trail_count) return std::nullopt;
    const char32_t c = table::double_byte[static_cast<std::size_t>(row) * table::trail_count + trail];
    if (c == 0) return std::nullopt;
    at += 2;
    return c;
}

// The CP932 bytes of the character the UTF-8 text at `at` begins with, `at`
// moved past it; false, `at` unmoved, where the bytes are not well-formed
// UTF-8 or the character has no CP932 form.
bool append_cp932(std::string_view text, std::size_t& at, std::string& out) {
    std::size_t next = at;
    // A malformed sequence reads as U+FFFD, which has no CP932 form.
    const char32_t c = next_utf8(text, next);
    if (c >= 0x80) {
        const std::uint16_t* const end = table::back_from + table::back_count;
        const std::uint16_t* const found = std::lower_bound(table::back_from, end, c);
        if (found == end || *found != c) return false;
        const std::uint16_t bytes = table::back_to[found - table::back_from];
        if (bytes > 0xFF) out += static_cast<char>(bytes >> 8);
        out += static_cast<char>(bytes & 0xFF);
    } else {
        out += static_cast<char>(c);
    }
    at = next;
    return true;
}

// ASCII is the same in both, and most host names are ASCII.
bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::optional<std::string> cp932_to_utf8(std::string_view cp932) {
    if (ascii(cp932)) return std::string(cp932);
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    for (std::size_t at = 0; at < cp932.size();) {
        const std::optional<char32_t> c = next_cp932(cp932, at);
        if (!c) return std::nullopt;
        append_utf8(*c, out);
    }
    return out;
}

std::string cp932_to_utf8_lossy(std::string_view cp932, std::string_view replacement) {
    if (ascii(cp932)) return std::string(cp932);
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    for (std::size_t at = 0; at < cp932.size();) {
        if (const std::optional<char32_t> c = next_cp932(cp932, at)) {
            append_utf8(*c, out);
        } else {
            // Skip one byte only: the byte after a bad lead byte may start a good character.
            out.append(replacement);
            ++at;
        }
    }
    return out;
}

std::optional<std::string> utf8_to_cp932(std::string_view utf8) {
    if (ascii(utf8)) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();)
        if (!append_cp932(utf8, at, out)) return std::nullopt;
    return out;
}

std::string utf8_to_cp932_lossy(std::string_view utf8, char replacement) {
    if (ascii(utf8)) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        if (append_cp932(utf8, at, out)) continue;
        // Skip the whole character that failed (one byte when malformed).
        next_utf8(utf8, at);
        out.push_back(replacement);
    }
    return out;
}

}  // namespace machine
