/*
 * Converts between UTF-8, used inside the program, and the character set of the user's terminal. A
 * TerminalCharset without a converter_ speaks UTF-8, and its methods branch on that; otherwise a
 * pair of iconv handles does the work, one for each direction. Output goes through encode and
 * columns, which remember earlier answers, while decode picks one character at a time from the
 * bytes typed.
 */
#include "frontends/terminal_charset.hpp"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cerrno>

#include "machine/display/text_width.hpp"

namespace frontends {

namespace {

// Owns one iconv handle. Copying is barred because two owners would close it twice. Check ok()
// before convert, as iconv_open may not know the set.
class Iconv {
public:
    Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(handle_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in; false (and errno) when iconv stops short.
    bool convert(std::string_view in, std::string& out, std::size_t* left = nullptr) {
        // Puts the handle back in its initial state, so that a conversion that stopped midway
        // cannot affect this one.
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t src_left = in.size();
        char buffer[64];
        bool done = true;
        while (src_left > 0) {
            char* dst = buffer;
            std::size_t dst_left = sizeof buffer;
            const std::size_t rc = iconv(handle_, &src, &src_left, &dst, &dst_left);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            // E2BIG only means the 64-byte buffer is full: its content has been appended, src has
            // moved on and the loop continues. Other errors, an invalid sequence (EILSEQ) or a
            // cut-off one (EINVAL), end the conversion, and out keeps what came before.
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                done = false;
                break;
            }
        }
        if (left) *left = src_left;
        // Sets with shift states, such as ISO-2022-JP, may need closing bytes to return to the
        // initial state; this call writes them.
        if (done) {
            char* dst = buffer;
            std::size_t dst_left = sizeof buffer;
            iconv(handle_, nullptr, nullptr, &dst, &dst_left);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
        }
        return done;
    }

private:
    iconv_t handle_;
};

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Expects a name already in upper case; an empty one counts as UTF-8.
bool is_utf8_name(const std::string& upper_name) {
    return upper_name.empty() || upper_name == "UTF-8" || upper_name == "UTF8";
}

// The Shift-JIS that terminals speak is the vendor set the program's own
// texts are in; iconv's strict form lacks characters those texts use.
std::string iconv_name(const std::string& upper_name) {
    if (upper_name == "SHIFT_JIS" || upper_name == "SJIS" || upper_name == "SHIFT-JIS" || upper_name == "WINDOWS-31J")
        return "CP932";
    return upper_name;
}

// ASCII and the half-width katakana, U+FF61 to U+FF9F, take one column in the East Asian
// multi-byte sets.
bool single_column_in_multibyte_set(char32_t c) { return c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F); }

}  // namespace

struct TerminalCharset::Converter {
    Converter(const std::string& name) : to_terminal(name.c_str(), "UTF-8"), from_terminal("UTF-8", name.c_str()) {}
    Iconv to_terminal;
    Iconv from_terminal;
};

TerminalCharset::TerminalCharset(std::string_view codeset) : name_(upper(codeset)) {
    if (is_utf8_name(name_)) {
        name_ = "UTF-8";
        return;
    }
    auto converter = std::make_unique<Converter>(iconv_name(name_));
    // Both directions must open. When iconv lacks either one, the terminal is treated as UTF-8
    // rather than left half working.
    if (converter->to_terminal.ok() && converter->from_terminal.ok()) {
        converter_ = std::move(converter);
    } else {
        name_ = "UTF-8";
    }
}

// Defined here because destroying or moving the converter's owner needs Converter to be a complete
// type.
TerminalCharset::~TerminalCharset() = default;
TerminalCharset::TerminalCharset(TerminalCharset&&) noexcept = default;
TerminalCharset& TerminalCharset::operator=(TerminalCharset&&) noexcept = default;

TerminalCharset TerminalCharset::from_locale() {
    // Reads the character set from the user's environment without changing the locale of the
    // process.
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (!user) return TerminalCharset("UTF-8");
    // Copied into a string before freelocale, after which the returned pointer may no longer be
    // valid.
    const std::string codeset = nl_langinfo_l(CODESET, user);
    freelocale(user);
    // The C locale reports ASCII; a terminal of today speaks UTF-8 there.
    const std::string name = upper(codeset);
    if (name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII") return TerminalCharset("UTF-8");
    return TerminalCharset(codeset);
}

// Converts a given text once and answers later requests for it from encoded_.
const std::string& TerminalCharset::encode(std::string_view utf8_text, std::string_view fallback) {
    auto found = encoded_.find(utf8_text);
    if (found != encoded_.end()) return found->second;
    return encoded_.emplace(std::string(utf8_text), convert(utf8_text, fallback)).first->second;
}

// Works character by character, so that one the terminal's set lacks is replaced by fallback while
// its neighbours are kept.
std::string TerminalCharset::convert(std::string_view utf8_text, std::string_view fallback) {
    std::string out;
    if (!converter_) {
        out.assign(utf8_text);
    } else {
        std::size_t at = 0;
        while (at < utf8_text.size()) {
            const std::size_t start = at;
            const char32_t c = machine::next_utf8(utf8_text, at);
            const std::string_view one = utf8_text.substr(start, at - start);
            if (c < 0x80) {
                out.append(one);
                continue;
            }
            std::string converted;
            if (converter_->to_terminal.convert(one, converted)) out += converted;
            else out.append(fallback);
        }
    }
    return out;
}

// Measures the first character only. With a converter, one outside the single-column ranges takes
// 2 columns if the terminal's set has it and 0 if not; the answer is kept in columns_ either way.
int TerminalCharset::columns(std::string_view utf8_character) {
    std::size_t at = 0;
    const char32_t c = machine::next_utf8(utf8_character, at);
    if (!converter_) return machine::is_east_asian_wide(c) ? 2 : 1;
    if (single_column_in_multibyte_set(c)) return 1;
    const std::string_view one = utf8_character.substr(0, at);
    auto found = columns_.find(one);
    if (found != columns_.end()) return found->second;
    std::string converted;
    const int n = converter_->to_terminal.convert(one, converted) ? 2 : 0;
    columns_.emplace(std::string(one), n);
    return n;
}

// Takes one character from the front of bytes. The outcome is done with the bytes used, incomplete
// when more input could finish the character, or used = 1 to step over a byte that cannot begin
// one.
TerminalCharset::Decoded TerminalCharset::decode(std::string_view bytes) {
    Decoded d;
    if (bytes.empty()) {
        d.status = Decoded::Status::incomplete;
        return d;
    }
    if (!converter_) {
        const auto b = static_cast<unsigned char>(bytes[0]);
        // The lead byte gives the length. Continuation bytes and the overlong leads 0xC0 and 0xC1
        // give 0; bytes above 0xF4 come out as 3 and are turned away by the next test.
        const std::size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
        if (length == 0 || b > 0xF4) {
            d.used = 1;
            return d;
        }
        // E3 81 alone is incomplete, as a third byte may follow, but E3 41 is refused at once and
        // only E3 is dropped, so the 41 is read afresh.
        for (std::size_t i = 1; i < length; ++i) {
            if (i >= bytes.size()) {
                d.status = Decoded::Status::incomplete;
                return d;
            }
            if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
                d.used = 1;
                return d;
            }
        }
        std::size_t at = 0;
        // A genuine U+FFFD (EF BF BD) gives the same value but uses all its bytes, so only a stop
        // at another position counts as malformed.
        if (machine::next_utf8(bytes.substr(0, length), at) == 0xFFFD && at != length) {
            d.used = 1;
            return d;
        }
        d.status = Decoded::Status::done;
        d.utf8.assign(bytes.substr(0, length));
        d.used = length;
        return d;
    }
    // A multi-byte set: the shortest prefix that converts is one character.
    for (std::size_t n = 1; n <= 4 && n <= bytes.size(); ++n) {
        std::string converted;
        std::size_t left = 0;
        // In CP932, 82 alone fails as cut off, then 82 A0 converts on the second pass and used is
        // 2.
        if (converter_->from_terminal.convert(bytes.substr(0, n), converted, &left)) {
            d.status = Decoded::Status::done;
            d.utf8 = std::move(converted);
            d.used = n;
            return d;
        }
        // An invalid sequence stays invalid with more bytes, whereas a cut-off one is worth trying
        // with a longer prefix.
        if (errno == EILSEQ) {
            d.used = 1;
            return d;
        }
    }
    // No prefix has converted yet. Below 4 bytes, more input may still complete the character;
    // with 4 at hand the first byte is given up, so decoding cannot wait forever.
    if (bytes.size() < 4) {
        d.status = Decoded::Status::incomplete;
        return d;
    }
    d.used = 1;
    return d;
}

}  // namespace frontends
