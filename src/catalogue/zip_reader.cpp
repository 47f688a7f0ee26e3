#include "catalogue/zip_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "machine/display/sjis.hpp"
#include "machine/tools/zip_names.hpp"

namespace catalogue {

namespace {

constexpr std::size_t local_header = 30;
constexpr std::size_t central_header = 46;
constexpr std::size_t end_record = 22;
constexpr std::uint8_t flag_descriptor = 0x08;  // low flag byte: sizes follow the data
constexpr std::uint8_t flag_utf8 = 0x08;        // high flag byte: the name is UTF-8

struct MethodName {
    const char* four;
    const char* five;
};

MethodName method_name(std::uint8_t method)
{
    static constexpr MethodName names[] = {
        {"Stor", "ed   "}, {"Shru", "nk   "}, {"Redu", "ce1  "}, {"Redu", "ce2  "}, {"Redu", "ce3  "},
        {"Redu", "ce4  "}, {"Impl", "ode  "}, {"Toke", "n    "}, {"Defl", "ate  "},
    };
    if (method < std::size(names))
        return names[method];
    return {"Unkn", "own  "};
}

bool is_type(std::span<const std::uint8_t> h, std::uint8_t a, std::uint8_t b)
{
    return h[2] == a && h[3] == b;
}

std::optional<std::int64_t> find_end_record(ByteSource& source)
{
    const std::uint64_t size = source.size();
    if (size < end_record)
        return std::nullopt;
    // The record is followed by a comment of at most 65535 bytes.
    const std::uint64_t span = std::min<std::uint64_t>(size, end_record + 0xFFFF);
    std::vector<std::uint8_t> tail(span);
    const std::uint64_t from = size - span;
    if (source.read_at(from, tail) != tail.size())
        return std::nullopt;
    for (std::size_t i = tail.size() - end_record + 1; i-- > 0;) {
        if (tail[i] == 'P' && tail[i + 1] == 'K' && tail[i + 2] == 5 && tail[i + 3] == 6)
            return static_cast<std::int64_t>(from + i);
    }
    return std::nullopt;
}

}  // namespace

std::vector<CentralRecord> read_central_directory(ByteSource& source)
{
    std::vector<CentralRecord> records;
    const auto end_pos = find_end_record(source);
    if (!end_pos)
        return records;
    ByteCursor c(source);
    c.seek(*end_pos);
    std::array<std::uint8_t, end_record> end;
    if (!c.read_exact(end))
        return records;
    const std::uint16_t total = get_u16(end, 10);
    const std::int64_t dir_size = get_u32(end, 12);
    const std::int64_t dir_offset = get_u32(end, 16);
    // Where the directory really starts tells how far the recorded offsets are off.
    const std::int64_t dir_start = *end_pos - dir_size >= 0 ? *end_pos - dir_size : dir_offset;
    const std::int64_t shift = dir_start - dir_offset;
    c.seek(dir_start);
    for (unsigned i = 0; i < total && c.tell() < *end_pos; ++i) {
        std::array<std::uint8_t, central_header> h;
        if (!c.read_exact(h) || h[0] != 'P' || h[1] != 'K' || !is_type(h, 1, 2))
            break;
        CentralRecord r;
        std::memcpy(r.crc, &h[16], 4);
        r.made_on = h[5];
        r.packed = get_u32(h, 20);
        r.size = get_u32(h, 24);
        r.local_pos = static_cast<std::int64_t>(get_u32(h, 42)) + shift;
        records.push_back(r);
        c.skip(static_cast<std::int64_t>(get_u16(h, 28)) + get_u16(h, 30) + get_u16(h, 32));
    }
    return records;
}

namespace {

bool has_non_ascii(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char ch) { return static_cast<std::uint8_t>(ch) >= 0x80; });
}

// A name with bytes above ASCII and no UTF-8 flag: the central directory
// tells where the member was made, and so how its name is written. The
// directory is read once, when first needed.
bool stored_name_is_utf8(ByteSource& source, std::int64_t local_pos, std::uint8_t high_flags, std::string_view name,
                         std::optional<std::vector<CentralRecord>>& central)
{
    if (high_flags & flag_utf8)
        return true;
    if (!has_non_ascii(name))
        return false;
    if (!central)
        central = read_central_directory(source);
    const auto found = std::find_if(central->begin(), central->end(),
                                    [local_pos](const CentralRecord& r) { return r.local_pos == local_pos; });
    return found != central->end() && machine::zip_name_is_utf8(0, found->made_on, name);
}

}  // namespace

bool zip_name_is_utf8_at(ByteSource& source, std::int64_t local_pos, std::uint8_t high_flags, std::string_view name)
{
    std::optional<std::vector<CentralRecord>> central;
    return stored_name_is_utf8(source, local_pos, high_flags, name, central);
}

std::string zip_member_name(std::string_view stored, bool utf8)
{
    if (!utf8)
        return std::string(stored);
    return machine::utf8_to_cp932_lossy(stored, '_');
}

WalkResult walk_zip(ByteSource& source, std::span<ArchiveEntry> entries)
{
    ByteCursor c(source);
    const int limit = static_cast<int>(std::min<std::size_t>(entries.size(), max_entries));
    int count = 0;
    int records = 0;
    std::optional<std::vector<CentralRecord>> central;
    while (count < limit) {
        const std::int64_t start = c.tell();
        std::array<std::uint8_t, local_header> h;
        if (!c.read_exact(h) || h[6] == 0x0A)
            break;
        const bool signed_pk = h[0] == 'P' && h[1] == 'K';
        if (records++ == 0 && !signed_pk) {
            // A 128-byte block in front of the archive.
            c.skip(128 - static_cast<std::int64_t>(local_header));
            continue;
        }
        if (!signed_pk)
            return {WalkStatus::format_error, count};
        if (is_type(h, 1, 2) || is_type(h, 5, 6))
            break;

        std::string name(get_u16(h, 26), '\0');
        c.read(std::span(reinterpret_cast<std::uint8_t*>(name.data()), name.size()));
        std::uint32_t packed = get_u32(h, 18);
        std::uint32_t size = get_u32(h, 22);
        std::array<std::uint8_t, 4> crc{h[14], h[15], h[16], h[17]};

        // Sizes kept after the data: the central directory knows them.
        const bool descriptor = (h[6] & flag_descriptor) != 0;
        if (descriptor && packed == 0) {
            if (!central)
                central = read_central_directory(source);
            const auto found = std::find_if(central->begin(), central->end(),
                                            [start](const CentralRecord& r) { return r.local_pos == start; });
            if (found != central->end()) {
                packed = found->packed;
                size = found->size;
                std::copy(std::begin(found->crc), std::end(found->crc), crc.begin());
            }
        }

        const bool utf8 = stored_name_is_utf8(source, start, h[7], name, central);

        const bool directory = is_type(h, 3, 4) && !name.empty() && name.back() == '/';
        if (!directory) {
            ArchiveEntry& e = entries[count];
            format_dos_date(get_u16(h, 12), e.date_text);
            format_dos_time(get_u16(h, 10), e.time_text);
            format_size(packed, e.packed_text);
            format_size(size, e.size_text);
            e.header_pos = has_separator(name, '/') ? static_cast<std::int32_t>(start) : -1;
            std::string shown = zip_member_name(name, utf8);
            strip_zip_path(shown.data());
            set_entry_name(e, shown);
            const MethodName method = method_name(h[8]);
            set_method_name(e, method.four, method.five);
            format_crc32(crc, e.crc_text);
            e.tag = '0';
            ++count;
        }

        std::int64_t next = c.tell() + packed + get_u16(h, 28);
        if (descriptor) {
            std::array<std::uint8_t, 4> sig;
            c.seek(next);
            const bool signed_descriptor = c.read_exact(sig) && sig[0] == 'P' && sig[1] == 'K' && sig[2] == 7 && sig[3] == 8;
            next += signed_descriptor ? 16 : 12;
        }
        c.seek(next);
    }
    return {WalkStatus::listed, count};
}

std::int16_t read_zip_catalogue(const char* path)
{
    return read_catalogue(path, walk_zip, 2);
}

}  // namespace catalogue
