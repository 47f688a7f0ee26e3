#include "catalogue/lzh_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "console/sjis_text.hpp"
#include "formats/byte_order.hpp"
#include "formats/lzh_layout.hpp"
#include "formats/mz_layout.hpp"

namespace catalogue {

namespace lzh = formats::lzh;
using formats::le16;
using formats::le32;

namespace {

void put_digits(unsigned value, int width, char* out)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = static_cast<char>('0' + value % 10);
}

void format_local_time(std::uint32_t stamp, const TimeZone& zone, ArchiveEntry& e)
{
    const CivilTime t = to_local_time(stamp, zone);
    put_digits(static_cast<unsigned>(t.year), 4, e.date_text);
    e.date_text[4] = '-';
    put_digits(static_cast<unsigned>(t.month), 2, e.date_text + 5);
    e.date_text[7] = '-';
    put_digits(static_cast<unsigned>(t.day), 2, e.date_text + 8);
    e.date_text[10] = '\0';
    put_digits(static_cast<unsigned>(t.hour), 2, e.time_text);
    e.time_text[2] = ':';
    put_digits(static_cast<unsigned>(t.minute), 2, e.time_text + 3);
    e.time_text[5] = ':';
    put_digits(static_cast<unsigned>(t.second), 2, e.time_text + 6);
    e.time_text[8] = '\0';
}

struct Extended {
    std::int64_t total = 0;  // sizes of the chain, the closing size field included
    std::string file_name;   // data of the type-1 header
    bool has_file_name = false;
    std::string directory;   // data of the type-2 header
    // Sizes of a member of 4 GiB or more (the 0x42 header).
    std::optional<std::uint64_t> packed;
    std::optional<std::uint64_t> original;
};

// A stored path with its separators (FFh, "/" and "\") as "\", double-byte
// characters left whole: the form the archivers compare.
std::string dos_path(std::string_view stored)
{
    std::string path;
    path.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(stored[i]);
        if (console::is_lead_byte(b) && i + 1 < stored.size()) {
            path += stored[i];
            path += stored[++i];
        } else {
            path += (b == lzh::directory_separator || b == '/') ? '\\' : stored[i];
        }
    }
    return path;
}

// Whether the last character is "\" (not the second byte of a double-byte one).
bool ends_with_separator(std::string_view path)
{
    bool last = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (console::is_lead_byte(static_cast<std::uint8_t>(path[i])) && i + 1 < path.size()) {
            ++i;
            last = false;
        } else {
            last = path[i] == '\\';
        }
    }
    return last;
}

// The member's whole path: directory and name joined as the archivers join
// them; a directory entry without its closing separator.
std::string whole_path(std::string directory, std::string_view name, std::string_view method)
{
    directory = dos_path(directory);
    if (!directory.empty() && !name.empty() && !ends_with_separator(directory))
        directory += '\\';
    std::string path = directory + dos_path(name);
    if (method == "-lhd-" && ends_with_separator(path))
        path.pop_back();
    return path;
}

// Walks the extended headers that follow the OS id byte. Every step moves on
// by the header's own size of at least 3 bytes, so the walk always ends.
Extended walk_extended(ByteCursor& c, ArchiveEntry& e, std::int64_t header_start)
{
    Extended ext;
    for (;;) {
        std::array<std::uint8_t, 2> size_field;
        if (!c.read_exact(size_field))
            break;
        const std::uint16_t size = le16(size_field, 0);
        if (size == 0) {
            ext.total += 2;
            break;
        }
        // Too small to hold its own size and type: nothing sensible follows.
        if (size < lzh::ext_overhead)
            break;
        const int type = c.read_byte();
        if (type < 0)
            break;
        const std::size_t data = size - lzh::ext_overhead;
        if (type == lzh::ext_file_name) {
            ext.file_name.assign(data, '\0');
            c.read(std::span(reinterpret_cast<std::uint8_t*>(ext.file_name.data()), data));
            ext.has_file_name = true;
        } else if (type == lzh::ext_directory) {
            e.header_pos = static_cast<std::int32_t>(header_start);
            ext.directory.assign(data, '\0');
            c.read(std::span(reinterpret_cast<std::uint8_t*>(ext.directory.data()), data));
        } else if (type == lzh::ext_sizes_64 && data >= lzh::ext_sizes_length) {
            std::array<std::uint8_t, lzh::ext_sizes_length> sizes;
            std::size_t rest = data;
            if (c.read_exact(sizes)) {
                ext.packed = formats::le64(sizes, lzh::ext_sizes_packed_at);
                ext.original = formats::le64(sizes, lzh::ext_sizes_original_at);
                rest -= sizes.size();
            }
            c.skip(static_cast<std::int64_t>(rest));
        } else if (type == lzh::ext_attributes && data > 0) {
            const int attributes = c.read_byte();
            if (attributes >= 0)
                format_attributes(static_cast<std::uint8_t>(attributes), e.attr_text);
            c.skip(static_cast<std::int64_t>(data) - 1);
        } else {
            c.skip(static_cast<std::int64_t>(data));
        }
        ext.total += size;
    }
    return ext;
}

}  // namespace

std::int64_t find_lzh_start(ByteSource& source)
{
    ByteCursor c(source);
    std::int64_t pos = static_cast<std::int64_t>(
        formats::mz::program_end([&source](std::uint64_t at, std::span<std::uint8_t> into) { return source.read_at(at, into); }));
    c.seek(pos);
    for (;;) {
        const int b = c.read_byte();
        if (b < 0)
            return -1;
        pos = c.tell();
        // A '-' at offset 0 or 1 cannot follow a header's size and checksum bytes.
        if (b != '-' || pos <= 2)
            continue;
        if (c.read_byte() == 'l') {
            const int kind = c.read_byte();
            if (kind == 'h' || kind == 'z') {
                c.read_byte();
                if (c.read_byte() == '-')
                    return pos - 3;
            }
        }
        c.seek(pos);
    }
}

WalkResult walk_lzh(ByteSource& source, std::span<ArchiveEntry> entries, const TimeZone& zone)
{
    const std::int64_t first = find_lzh_start(source);
    if (first < 0)
        return {WalkStatus::no_header, 0};
    ByteCursor c(source);
    c.seek(first);
    const int limit = static_cast<int>(std::min<std::size_t>(entries.size(), max_entries));
    int count = 0;
    bool result_more = false;
    while (count < limit) {
        const std::int64_t start = c.tell();
        std::array<std::uint8_t, lzh::common_size> h;
        if (!c.read_exact(h) || lzh::is_end_mark(h))
            break;
        const auto* method = &h[lzh::method_at];
        const bool method_ok =
            (method[0] == '-' && method[1] == 'l' && (method[2] == 'h' || method[2] == 'z')) || method[4] == '-';
        const int level = h[lzh::level_at];
        if (!method_ok || level > lzh::max_level)
            return {WalkStatus::format_error, count};

        ArchiveEntry& e = entries[count];
        e.header_pos = -1;
        const std::uint32_t packed = le32(h, lzh::packed_size_at);
        std::int64_t skip = 0;
        char path[256];
        std::string stored_path;
        if (level < 2) {
            const int length = h[lzh::name_length_at];
            c.read(std::span(reinterpret_cast<std::uint8_t*>(path), static_cast<std::size_t>(length)));
            path[length] = '\0';
            stored_path.assign(path, static_cast<std::size_t>(length));
            if (has_separator(path, '\\'))
                e.header_pos = static_cast<std::int32_t>(start);
            skip = static_cast<std::int64_t>(packed) + h[lzh::size_at] - length - static_cast<std::int64_t>(lzh::name_at);
            format_dos_date(le16(h, lzh::dos_date_at), e.date_text);
            format_dos_time(le16(h, lzh::dos_time_at), e.time_text);
        } else {
            format_local_time(le32(h, lzh::stamp_at), zone, e);
        }
        std::memcpy(e.method_text, method, sizeof e.method_text);
        format_attributes(h[lzh::attributes_at], e.attr_text);

        std::uint8_t crc_first = 0, crc_second = 0;
        if (level == 2) {
            crc_first = h[lzh::level2_crc_at];
            crc_second = static_cast<std::uint8_t>(std::max(c.read_byte(), 0));
        } else {
            strip_lzh_path(path);
            set_entry_name(e, path);
            std::array<std::uint8_t, 2> crc;
            c.read(crc);
            crc_first = crc[0];
            crc_second = crc[1];
        }
        format_crc16(crc_first, crc_second, e.crc_text);

        const std::string_view method_id(reinterpret_cast<const char*>(method), lzh::method_length);
        if (level == 0)
            e.whole_name = whole_path({}, stored_path, method_id);
        std::uint64_t shown_packed = packed;
        std::uint64_t shown_original = le32(h, lzh::original_size_at);
        if (level >= 1) {
            c.skip(1);  // OS id
            Extended ext = walk_extended(c, e, start);
            e.whole_name = whole_path(ext.directory, ext.has_file_name ? ext.file_name : stored_path, method_id);
            if (level == 2) {
                strip_lzh_path(ext.file_name.data());
                set_entry_name(e, ext.file_name);
                shown_packed = ext.packed.value_or(packed);
                shown_original = ext.original.value_or(shown_original);
                skip = static_cast<std::int64_t>(le16(h, lzh::size_at)) - static_cast<std::int64_t>(lzh::level2_next_size_at) -
                       ext.total + static_cast<std::int64_t>(std::min(shown_packed, max_skip));
            } else {
                skip = skip - ext.total - 1;
            }
        }
        format_size(shown_packed, e.packed_text);
        format_size(shown_original, e.size_text);
        e.tag = '0';
        ++count;
        if (count == limit) {
            std::array<std::uint8_t, lzh::common_size> next_header;
            c.seek(c.tell() + skip);
            const std::size_t n = c.read(next_header);
            result_more = n > 0 && !lzh::is_end_mark(std::span(next_header).first(n));
            break;
        }
        // A skip that leads back to or before this header would list it again forever.
        const std::int64_t next = c.tell() + skip;
        if (next <= start)
            break;
        c.seek(next);
    }
    return {WalkStatus::listed, count, result_more};
}

std::int16_t read_lzh_catalogue(const char* path)
{
    const TimeZone zone = current_time_zone();
    return read_catalogue(
        path, [&zone](ByteSource& source, std::span<ArchiveEntry> entries) { return walk_lzh(source, entries, zone); },
        0);
}

}  // namespace catalogue
