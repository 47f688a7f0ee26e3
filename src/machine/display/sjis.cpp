#include "machine/display/sjis.hpp"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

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

// One conversion descriptor per direction and thread, opened on first use;
// glibc's iconv_open is too costly to repeat for every host name.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can into out; returns false and leaves `in` at
    // the offending sequence when the input cannot be converted.
    bool run(std::string_view& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[1024];
        while (!in.empty()) {
            char* src = const_cast<char*>(in.data());
            std::size_t src_left = in.size();
            char* dst = buffer;
            std::size_t dst_left = sizeof buffer;
            const std::size_t done = iconv(cd_, &src, &src_left, &dst, &dst_left);
            const int error = done == static_cast<std::size_t>(-1) ? errno : 0;
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            in.remove_prefix(in.size() - src_left);
            if (error == E2BIG) continue;
            if (error != 0) return false;
        }
        return true;
    }

private:
    iconv_t cd_;
};

Converter& from_cp932() {
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

Converter& to_cp932() {
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

// ASCII is the same in both, and most host names are ASCII: converting them
// needs no conversion module loaded.
bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::optional<std::string> cp932_to_utf8(std::string_view cp932) {
    if (ascii(cp932)) return std::string(cp932);
    Converter& c = from_cp932();
    if (!c.ok()) return std::nullopt;
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    if (!c.run(cp932, out)) return std::nullopt;
    return out;
}

std::string cp932_to_utf8_lossy(std::string_view cp932, std::string_view replacement) {
    if (ascii(cp932)) return std::string(cp932);
    Converter& c = from_cp932();
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    while (!cp932.empty()) {
        if (c.ok() && c.run(cp932, out)) break;
        // Skip one byte only: the byte after a bad lead byte may start a good character.
        out.append(replacement);
        cp932.remove_prefix(1);
    }
    return out;
}

std::optional<std::string> utf8_to_cp932(std::string_view utf8) {
    if (ascii(utf8)) return std::string(utf8);
    Converter& c = to_cp932();
    if (!c.ok()) return std::nullopt;
    std::string out;
    out.reserve(utf8.size());
    if (!c.run(utf8, out)) return std::nullopt;
    return out;
}

std::string utf8_to_cp932_lossy(std::string_view utf8, char replacement) {
    if (ascii(utf8)) return std::string(utf8);
    Converter& c = to_cp932();
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        if (c.ok() && c.run(utf8, out)) break;
        // Skip the whole character that failed (one byte when malformed).
        std::size_t at = 0;
        next_utf8(utf8, at);
        out.push_back(replacement);
        utf8.remove_prefix(at);
    }
    return out;
}

}  // namespace machine
