#include "catalogue/lzh_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "console/sjis_text.hpp"
#include "formats/byte_order.hpp"
#include "formats/byte_words.hpp"
#include "formats/lzh_layout.hpp"
#include "formats/mz_layout.hpp"

namespace catalogue {

namespace lzh = formats::lzh;
using formats::le16;
using formats::le32;

namespace {

// The texts of level-2 time stamps. Members packed on one day share the
// date's text, which is worked out once for them.
class StampTexts {
public:
    explicit StampTexts(const TimeZone& zone) : zone_(zone) {}

    void format(std::uint32_t stamp, ArchiveEntry& e)
    {
        constexpr std::int64_t day_seconds = 86400;
        const std::int64_t local = to_local_seconds(stamp, zone_);
        std::int64_t day = local / day_seconds;
        std::int64_t rest = local % day_seconds;
        if (rest < 0) {
            rest += day_seconds;
            --day;
        }
        if (!date_.has_value() || day != day_) {
            const CivilTime t = to_civil(local);
            date_.emplace();
            format_date(static_cast<unsigned>(t.year), static_cast<unsigned>(t.month), static_cast<unsigned>(t.day),
                        *date_);
            day_ = day;
        }
        std::memcpy(e.date_text, date_->data(), sizeof e.date_text);
        const auto seconds = static_cast<unsigned>(rest);
        format_time(seconds / 3600, seconds / 60 % 60, seconds % 60, e.time_text);
    }

private:
    const TimeZone& zone_;
    std::int64_t day_ = 0;
    std::optional<std::array<char, 11>> date_;
};

struct Extended {
    std::int64_t total = 0;  // sizes of the chain, the closing size field included
    std::string file_name;   // data of the type-1 header
    bool has_file_name = false;
    std::string directory;   // data of the type-2 header
    // Sizes of a member of 4 GiB or more (the 0x42 header).
    std::optional<std::uint64_t> packed;
    std::optional<std::uint64_t> original;

    // Ready for the next member; the texts keep their room.
    void clear()
    {
        total = 0;
        file_name.clear();
        has_file_name = false;
        directory.clear();
        packed.reset();
        original.reset();
    }
};

// Appends a stored path with its separators (FFh, "/" and "\") as "\",
// double-byte characters left whole: the form the archivers compare.
void append_dos_path(std::string& path, std::string_view stored)
{
    if (stored.empty())
        return;
    const std::size_t at = path.size();
    path.append(stored);
    char* p = path.data() + at;
    char* const end = p + stored.size();
    if (formats::words::is_ascii(stored)) {
        // Neither double-byte characters nor FFh: only "/" is changed.
        while ((p = static_cast<char*>(std::memchr(p, '/', static_cast<std::size_t>(end - p)))) != nullptr)
            *p++ = '\\';
        return;
    }
    while (p != end) {
        const auto b = static_cast<std::uint8_t>(*p);
        if (console::is_lead_byte(b) && end - p > 1) {
            p += 2;
            continue;
        }
        if (b == lzh::directory_separator || b == '/')
            *p = '\\';
        ++p;
    }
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

// The member's whole path into path: directory and name joined as the
// archivers join them; a directory entry without its closing separator.
void whole_path(std::string_view directory, std::string_view name, std::string_view method, std::string& path)
{
    path.clear();
    append_dos_path(path, directory);
    if (!path.empty() && !name.empty() && !ends_with_separator(path))
        path += '\\';
    append_dos_path(path, name);
    if (method == "-lhd-" && ends_with_separator(path))
        path.pop_back();
}

// Walks the extended headers that follow the OS id byte. Every step moves on
// by the header's own size of at least 3 bytes, so the walk always ends.
void walk_extended(ByteCursor& c, ArchiveEntry& e, std::int64_t header_start, Extended& ext)
{
    ext.clear();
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
}

}  // namespace

std::int64_t find_lzh_start(ByteSource& source)
{
    ByteCursor c(source);
    return find_lzh_start(c);
}

std::int64_t find_lzh_start(ByteCursor& c)
{
    // The program's headers come through the cursor too, so that the first
    // block is read once for them, the search and the walk.
    std::int64_t pos = static_cast<std::int64_t>(formats::mz::program_end([&c](std::uint64_t at, std::span<std::uint8_t> into) {
        c.seek(static_cast<std::int64_t>(at));
        return c.read(into);
    }));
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
    ByteCursor c(source);
    const std::int64_t first = find_lzh_start(c);
    if (first < 0)
        return {WalkStatus::no_header, 0};
    c.seek(first);
    const int limit = static_cast<int>(std::min<std::size_t>(entries.size(), max_entries));
    int count = 0;
    bool result_more = false;
    // Kept across members so that their room is made once for the walk.
    std::string stored_path;
    Extended ext;
    StampTexts stamps(zone);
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
        stored_path.clear();
        if (level < 2) {
            const int length = h[lzh::name_length_at];
            stored_path.resize(static_cast<std::size_t>(length));
            c.read(std::span(reinterpret_cast<std::uint8_t*>(stored_path.data()), stored_path.size()));
            if (has_separator(stored_path.c_str(), '\\'))
                e.header_pos = static_cast<std::int32_t>(start);
            skip = static_cast<std::int64_t>(packed) + h[lzh::size_at] - length - static_cast<std::int64_t>(lzh::name_at);
            format_dos_date(le16(h, lzh::dos_date_at), e.date_text);
            format_dos_time(le16(h, lzh::dos_time_at), e.time_text);
        } else {
            stamps.format(le32(h, lzh::stamp_at), e);
        }
        std::memcpy(e.method_text, method, sizeof e.method_text);
        format_attributes(h[lzh::attributes_at], e.attr_text);

        std::uint8_t crc_first = 0, crc_second = 0;
        if (level == 2) {
            crc_first = h[lzh::level2_crc_at];
            crc_second = static_cast<std::uint8_t>(std::max(c.read_byte(), 0));
        } else {
            set_entry_name_from_path(e, stored_path, '\\');
            std::array<std::uint8_t, 2> crc;
            c.read(crc);
            crc_first = crc[0];
            crc_second = crc[1];
        }
        format_crc16(crc_first, crc_second, e.crc_text);

        const std::string_view method_id(reinterpret_cast<const char*>(method), lzh::method_length);
        if (level == 0)
            whole_path({}, stored_path, method_id, e.whole_name);
        std::uint64_t shown_packed = packed;
        std::uint64_t shown_original = le32(h, lzh::original_size_at);
        if (level >= 1) {
            c.skip(1);  // OS id
            walk_extended(c, e, start, ext);
            whole_path(ext.directory, ext.has_file_name ? ext.file_name : stored_path, method_id, e.whole_name);
            if (level == 2) {
                set_entry_name_from_path(e, ext.file_name, '\\');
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
