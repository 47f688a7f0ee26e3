#include "catalogue/entry.hpp"

#include <algorithm>
#include <cstring>

#include "console/sjis_text.hpp"

namespace catalogue {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

void two_digits(unsigned value, char* out)
{
    out[0] = static_cast<char>('0' + (value / 10) % 10);
    out[1] = static_cast<char>('0' + value % 10);
}


std::string_view terminated(const char* text, std::size_t width)
{
    return {text, static_cast<std::size_t>(std::find(text, text + width, '\0') - text)};
}

}  // namespace

int put_decimal(std::uint32_t value, char* out)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    out[n] = '\0';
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

void format_dos_date(std::uint16_t date, std::span<char, 11> out)
{
    const unsigned year = (date >> 9) + 1980u;
    char* p = out.data() + put_decimal(year, out.data());
    *p++ = '-';
    two_digits((date >> 5) & 0x0F, p);
    p += 2;
    *p++ = '-';
    two_digits(date & 0x1F, p);
    p[2] = '\0';
}

void format_dos_time(std::uint16_t time, std::span<char, 9> out)
{
    two_digits(time >> 11, out.data());
    out[2] = ':';
    two_digits((time >> 5) & 0x3F, out.data() + 3);
    out[5] = ':';
    two_digits((time & 0x1F) * 2u, out.data() + 6);
    out[8] = '\0';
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
    out[0] = hex_digits[value >> 4];
    out[1] = hex_digits[value & 0x0F];
}

void format_attributes(std::uint8_t attributes, std::span<char, 4> out)
{
    out[0] = (attributes & 0x20) ? 'a' : '-';
    out[1] = (attributes & 0x04) ? 's' : '-';
    out[2] = (attributes & 0x02) ? 'h' : '-';
    out[3] = (attributes & 0x01) ? 'o' : 'w';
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

void set_entry_name(ArchiveEntry& entry, std::string_view text)
{
    const std::size_t end = std::min(text.find('\0'), text.size());
    const std::size_t n = std::min<std::size_t>(end, name_length);
    std::memcpy(entry.name, text.data(), n);
    std::fill(entry.name + n, entry.name + sizeof entry.name, '\0');
}

void set_method_name(ArchiveEntry& entry, std::string_view four, std::string_view five)
{
    std::fill(std::begin(entry.attr_text), std::end(entry.attr_text), ' ');
    std::fill(std::begin(entry.method_text), std::end(entry.method_text), ' ');
    std::memcpy(entry.attr_text, four.data(), std::min(four.size(), sizeof entry.attr_text));
    std::memcpy(entry.method_text, five.data(), std::min(five.size(), sizeof entry.method_text));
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

// Index just after the last separator that is not the second byte of a
// double-byte character; 0 when there is none.
std::size_t after_last_separator(std::string_view text, char separator)
{
    // A byte below 40h is never a second byte, so such a separator is found
    // by plain search, which also holds for names that are not Shift-JIS.
    if (static_cast<unsigned char>(separator) < 0x40) {
        const std::size_t at = text.rfind(separator);
        return at == std::string_view::npos ? 0 : at + 1;
    }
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
    return after_last_separator(text, separator) != 0;
}

void strip_path(char* text, char separator)
{
    const std::size_t from = after_last_separator(std::string_view(text), separator);
    const std::size_t length = std::strlen(text + from);
    std::memmove(text, text + from, length + 1);
    console::sjis_upper(text);
}

}  // namespace catalogue
