#include "catalogue/entry.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "console/sjis_text.hpp"
#include "formats/byte_words.hpp"

namespace catalogue {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// "00" to "99", so that each pair of digits costs one look-up.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[2 * i] = static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// "00" to "FF".
constexpr std::array<char, 512> hex_pairs = [] {
    std::array<char, 512> t{};
    for (int i = 0; i < 256; ++i) {
        t[2 * i] = hex_digits[i >> 4];
        t[2 * i + 1] = hex_digits[i & 0x0F];
    }
    return t;
}();

// "----" with 'a' (bit 5 of an attribute byte, 8 here), 's' (bit 2), 'h'
// (bit 1), and 'o'/'w' for bit 0, for each of the sixteen combinations.
constexpr std::array<char, 64> attribute_texts = [] {
    std::array<char, 64> t{};
    for (unsigned i = 0; i < 16; ++i) {
        t[4 * i] = (i & 0x08) ? 'a' : '-';
        t[4 * i + 1] = (i & 0x04) ? 's' : '-';
        t[4 * i + 2] = (i & 0x02) ? 'h' : '-';
        t[4 * i + 3] = (i & 0x01) ? 'o' : 'w';
    }
    return t;
}();

// The last two decimal digits of value.
void two_digits(unsigned value, char* out)
{
    std::memcpy(out, &digit_pairs[2 * (value % 100)], 2);
}

// text in a field of fixed width: cut to it, or filled up with blanks.
template <std::size_t Width>
void pad_copy(std::span<char, Width> field, std::string_view text)
{
    const std::size_t n = std::min(text.size(), Width);
    std::fill(field.begin(), field.end(), ' ');
    if (n != 0)
        std::memcpy(field.data(), text.data(), n);
}

std::string_view terminated(const char* text, std::size_t width)
{
    return {text, static_cast<std::size_t>(std::find(text, text + width, '\0') - text)};
}

}  // namespace

int put_decimal(std::uint32_t value, char* out)
{
    static constexpr std::uint32_t tens[] = {10u, 100u, 1'000u, 10'000u, 100'000u, 1'000'000u, 10'000'000u,
                                             100'000'000u, 1'000'000'000u};
    int n = 1;
    while (n < 10 && value >= tens[n - 1])
        ++n;
    out[n] = '\0';
    char* p = out + n;
    for (; value >= 100; value /= 100) {
        p -= 2;
        two_digits(value, p);
    }
    if (value >= 10)
        two_digits(value, p - 2);
    else
        p[-1] = static_cast<char>('0' + value);
    return n;
}

char choose_archive_kind(std::string_view path, bool pkunpak_found)
{
    char upper[256];
    const std::size_t n = std::min(path.size(), sizeof upper - 1);
    std::memcpy(upper, path.data(), n);
    upper[n] = '\0';
    console::sjis_upper(upper);
    const std::string_view text(upper);
    if (text.find(".ARC") != std::string_view::npos)
        return pkunpak_found ? kind_arc_pak : kind_arc;
    if (text.find(".ZIP") != std::string_view::npos)
        return kind_zip;
    return kind_lzh;
}

std::int16_t list_last_row(int count)
{
    return count <= 20 ? 23 : 22;
}

void format_date(unsigned year, unsigned month, unsigned day, std::span<char, 11> out)
{
    two_digits(year / 100, out.data());
    two_digits(year, out.data() + 2);
    out[4] = '-';
    two_digits(month, out.data() + 5);
    out[7] = '-';
    two_digits(day, out.data() + 8);
    out[10] = '\0';
}

void format_time(unsigned hour, unsigned minute, unsigned second, std::span<char, 9> out)
{
    two_digits(hour, out.data());
    out[2] = ':';
    two_digits(minute, out.data() + 3);
    out[5] = ':';
    two_digits(second, out.data() + 6);
    out[8] = '\0';
}

void format_dos_date(std::uint16_t date, std::span<char, 11> out)
{
    format_date((date >> 9) + 1980u, (date >> 5) & 0x0Fu, date & 0x1Fu, out);
}

void format_dos_time(std::uint16_t time, std::span<char, 9> out)
{
    format_time(time >> 11, (time >> 5) & 0x3Fu, (time & 0x1Fu) * 2u, out);
}

namespace {

// The steps of a size text past 8 digits: each used while the count of its
// unit has at most 7 digits, so that it fits 8 characters with the letter.
struct SizeUnit {
    char letter;
    std::uint64_t bytes;
};
constexpr SizeUnit size_units[] = {
    {'K', 1'000u}, {'M', 1'000'000u}, {'G', 1'000'000'000u}, {'T', 1'000'000'000'000u}, {'P', 1'000'000'000'000'000u},
};
constexpr std::uint64_t plain_size_limit = 100'000'000u;
constexpr std::uint64_t unit_count_limit = 10'000'000u;

}  // namespace

void format_size(std::uint64_t value, std::span<char, 9> out)
{
    // Thousands rather than 1024s, and each unit taken only where the one
    // before it runs out of digits: every text of a unit then stands for
    // more than every text before it, so the size order holds across the steps.
    if (value < plain_size_limit) {
        put_decimal(static_cast<std::uint32_t>(value), out.data());
        return;
    }
    const SizeUnit* unit = std::begin(size_units);
    while (value / unit->bytes >= unit_count_limit && unit + 1 != std::end(size_units))
        ++unit;
    const int n = put_decimal(static_cast<std::uint32_t>(value / unit->bytes), out.data());
    out[n] = unit->letter;
    out[n + 1] = '\0';
}

std::uint64_t size_text_value(std::string_view text)
{
    std::uint64_t value = 0;
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint64_t>(text[i] - '0');
    if (i < text.size()) {
        for (const SizeUnit& unit : size_units)
            if (text[i] == unit.letter)
                value *= unit.bytes;
    }
    return negative ? 0u - value : value;
}

void format_hex_byte(std::uint8_t value, std::span<char, 2> out)
{
    std::memcpy(out.data(), &hex_pairs[2 * value], 2);
}

void format_attributes(std::uint8_t attributes, std::span<char, 4> out)
{
    // Bits 0-2 and 5 as one index into the sixteen texts.
    const unsigned index = (attributes & 0x07u) | ((attributes >> 2) & 0x08u);
    std::memcpy(out.data(), &attribute_texts[4 * index], 4);
}

void format_crc16(std::uint8_t first, std::uint8_t second, std::span<char, 8> out)
{
    format_hex_byte(second, out.subspan<0, 2>());
    format_hex_byte(first, out.subspan<2, 2>());
}

void format_crc32(std::span<const std::uint8_t, 4> stored, std::span<char, 8> out)
{
    format_hex_byte(stored[3], out.subspan<0, 2>());
    format_hex_byte(stored[2], out.subspan<2, 2>());
    format_hex_byte(stored[1], out.subspan<4, 2>());
    format_hex_byte(stored[0], out.subspan<6, 2>());
}

namespace {

using formats::words::high_bits;
using formats::words::zero_bytes;
using formats::words::load;

// The record's name field as set_entry_name fills it: the first 12 bytes of
// text up to a NUL, and zeros after them, as two words of the 16 bytes.
struct NameWords {
    std::uint64_t first;  // bytes 0-7
    std::uint64_t last;   // bytes 8-15
};

// Everything from the first NUL of the 16 bytes on made zero; bytes 12-15
// always are.
NameWords up_to_nul(NameWords w)
{
    if (const std::uint64_t z = zero_bytes(w.first); z != 0) {
        w.first &= (z & (0 - z)) - 1;
        w.last = 0;
    } else {
        const std::uint64_t z_last = zero_bytes(w.last);
        w.last &= (z_last & (0 - z_last)) - 1;
    }
    return w;
}

std::uint64_t load4(const char* p)
{
    std::uint32_t x;
    std::memcpy(&x, p, 4);
    return x;
}

NameWords cut_name(std::string_view text)
{
    const std::size_t n = std::min<std::size_t>(text.size(), name_length);
    const char* p = text.data();
    NameWords w{0, 0};
    if constexpr (std::endian::native == std::endian::little) {
        // Loads within the text only: the tail of a length that is not a
        // whole word comes from a load ending at the text's end, shifted
        // down past the bytes the first load already holds.
        if (n >= 8) {
            w.first = load(p);
            if (n > 8)
                w.last = load(p + n - 8) >> (8 * (16 - n));
        } else if (n >= 4) {
            w.first = load4(p) | (load4(p + n - 4) >> (8 * (8 - n))) << 32;
        } else {
            for (std::size_t i = 0; i < n; ++i)
                w.first |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
        }
        return up_to_nul(w);
    } else {
        unsigned char bytes[16] = {};
        if (n != 0)
            std::memcpy(bytes, p, n);
        const auto nul = std::find(bytes, bytes + 16, 0);
        std::fill(nul, bytes + 16, 0);
        std::memcpy(&w.first, bytes, 8);
        std::memcpy(&w.last, bytes + 8, 8);
        return w;
    }
}

void store_name(ArchiveEntry& entry, const NameWords& w)
{
    static_assert(sizeof entry.name == 14);
    std::memcpy(entry.name, &w.first, 8);
    std::memcpy(entry.name + 8, &w.last, 6);
}

}  // namespace

void set_entry_name(ArchiveEntry& entry, std::string_view text)
{
    store_name(entry, cut_name(text));
}

void set_upper_entry_name(ArchiveEntry& entry, std::string_view text)
{
    // Upper-casing looks only at the bytes before each one, so the name cut
    // first comes out as the whole one would; a name of ASCII bytes only, the
    // usual one, in two words at once.
    NameWords w = cut_name(text);
    if (((w.first | w.last) & high_bits) != 0) {
        store_name(entry, w);
        console::sjis_upper(entry.name);
        return;
    }
    w.first = formats::words::upper_ascii(w.first);
    w.last = formats::words::upper_ascii(w.last);
    store_name(entry, w);
}

void set_method_name(ArchiveEntry& entry, const MethodName& name)
{
    std::memcpy(entry.attr_text, name.four, sizeof entry.attr_text);
    std::memcpy(entry.method_text, name.five, sizeof entry.method_text);
}

void set_method_name(ArchiveEntry& entry, std::string_view four, std::string_view five)
{
    pad_copy(std::span(entry.attr_text), four);
    pad_copy(std::span(entry.method_text), five);
}

std::string_view name_of(const ArchiveEntry& entry) { return terminated(entry.name, sizeof entry.name); }
std::string_view size_of(const ArchiveEntry& entry) { return terminated(entry.size_text, sizeof entry.size_text); }
std::string_view packed_of(const ArchiveEntry& entry) { return terminated(entry.packed_text, sizeof entry.packed_text); }
std::string_view date_of(const ArchiveEntry& entry) { return terminated(entry.date_text, sizeof entry.date_text); }
std::string_view time_of(const ArchiveEntry& entry) { return terminated(entry.time_text, sizeof entry.time_text); }
std::string_view attr_of(const ArchiveEntry& entry) { return {entry.attr_text, sizeof entry.attr_text}; }
std::string_view method_of(const ArchiveEntry& entry) { return {entry.method_text, sizeof entry.method_text}; }

std::string_view crc_of(const ArchiveEntry& entry, char kind)
{
    return {entry.crc_text, kind == kind_zip ? std::size_t{8} : std::size_t{4}};
}

namespace {

// Index just after the last separator; 0 when there is none.
std::size_t after_last(std::string_view text, char separator)
{
    const std::size_t at = text.rfind(separator);
    return at == std::string_view::npos ? 0 : at + 1;
}

// Index just after the last separator that is not the second byte of a
// double-byte character; 0 when there is none.
std::size_t after_last_separator(std::string_view text, char separator)
{
    // A byte below 40h is never a second byte, so such a separator is found
    // by plain search, which also holds for names that are not Shift-JIS.
    if (static_cast<unsigned char>(separator) < 0x40)
        return after_last(text, separator);
    std::size_t after = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (console::is_lead_byte(b)) {
            ++i;
            continue;
        }
        if (text[i] == separator)
            after = i + 1;
    }
    return after;
}

}  // namespace

bool has_separator(std::string_view text, char separator)
{
    if (static_cast<unsigned char>(separator) < 0x40)
        return text.find(separator) != std::string_view::npos;
    return after_last_separator(text, separator) != 0;
}

void strip_path(char* text, char separator)
{
    const std::size_t from = after_last_separator(std::string_view(text), separator);
    const std::size_t length = std::strlen(text + from);
    std::memmove(text, text + from, length + 1);
    console::sjis_upper(text);
}

namespace {

// What set_entry_name_from_path needs of a path, found in one pass over it.
struct PathShape {
    std::size_t end;    // the first NUL, or the size
    std::size_t after;  // just after the last separator before end; 0 for none
    bool ascii;         // every byte before end is below 80h
};

PathShape shape_of(std::string_view path, char separator)
{
    const std::size_t size = path.size();
    const char* p = path.data();
    PathShape shape{size, 0, true};
    if constexpr (std::endian::native == std::endian::little) {
        if (size >= 8) {
            const std::uint64_t separators = formats::words::ones * static_cast<unsigned char>(separator);
            std::uint64_t high = 0;
            // The word of bytes base to base + 7, those of them in valid
            // (80h bits) not seen before; true at a NUL.
            const auto scan = [&](std::size_t base, std::uint64_t valid) {
                const std::uint64_t w = load(p + base);
                const std::uint64_t nul = zero_bytes(w) & valid;
                // Only the bytes before a NUL count.
                const std::uint64_t before = (nul != 0 ? (nul & (0 - nul)) - 1 : ~std::uint64_t{0}) & valid;
                high |= w & before;
                if (const std::uint64_t seps = zero_bytes(w ^ separators) & before; seps != 0)
                    shape.after = base + static_cast<std::size_t>((63 - std::countl_zero(seps)) / 8) + 1;
                if (nul == 0)
                    return false;
                shape.end = base + static_cast<std::size_t>(std::countr_zero(nul) / 8);
                return true;
            };
            bool ended = false;
            std::size_t i = 0;
            for (; i + 8 <= size && !ended; i += 8)
                ended = scan(i, high_bits);
            // The last bytes in a word that ends with the text, less those seen.
            if (!ended && i < size)
                scan(size - 8, high_bits << (8 * (i - (size - 8))));
            shape.ascii = (high & high_bits) == 0;
            return shape;
        }
    }
    for (std::size_t i = 0; i < size; ++i) {
        const char ch = p[i];
        if (ch == '\0') {
            shape.end = i;
            break;
        }
        if (static_cast<unsigned char>(ch) >= 0x80)
            shape.ascii = false;
        if (ch == separator)
            shape.after = i + 1;
    }
    return shape;
}

}  // namespace

void set_entry_name_from_path(ArchiveEntry& entry, std::string_view path, char separator)
{
    // The text ends at its first NUL, or at its end. Without double-byte
    // characters every separator counts.
    const PathShape shape = shape_of(path, separator);
    path = path.substr(0, shape.end);
    const std::size_t from = shape.ascii ? shape.after : after_last_separator(path, separator);
    // The separator's next byte starts a character whether or not the
    // separator was itself one, so the rest upper-cases as on its own.
    set_upper_entry_name(entry, path.substr(from));
}

}  // namespace catalogue
