#include "catalogue/zip_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "formats/byte_order.hpp"
#include "formats/byte_words.hpp"
#include "formats/zip_layout.hpp"
#include "formats/zip_names.hpp"
#include "machine/display/sjis.hpp"

namespace catalogue {

namespace zip = formats::zip;
using formats::le16;
using formats::le32;

namespace {

// A record other than a local header whose low flag byte holds this ends
// the listing. (A local header may well hold it: a data descriptor and the
// maximum-compression bit.)
constexpr std::uint8_t end_test_flags = 0x0A;
// A block of this size in front of the archive is passed over.
constexpr std::int64_t leading_block = 128;

const MethodName& method_name(std::uint8_t method)
{
    static constexpr MethodName names[] = {
        method_columns("Stored   "), method_columns("Shrunk   "), method_columns("Reduce1  "),
        method_columns("Reduce2  "), method_columns("Reduce3  "), method_columns("Reduce4  "),
        method_columns("Implode  "), method_columns("Token    "), method_columns("Deflate  "),
    };
    static constexpr MethodName unknown = method_columns("Unknown  ");
    if (method < std::size(names))
        return names[method];
    return unknown;
}

// The 8-byte values of a zip64 block for those of `fields` that read
// 0xFFFFFFFF, in their order; the others are left as they are.
void read_zip64_values(std::span<const std::uint8_t> data, std::span<std::uint64_t* const> fields)
{
    std::size_t at = 0;
    for (std::uint64_t* field : fields) {
        if (*field != zip::size_in_zip64)
            continue;
        if (at + zip::extra::zip64_value_size > data.size())
            return;
        *field = formats::le64(data, at);
        at += zip::extra::zip64_value_size;
    }
}

// Where the central directory of a zip64 archive ends: at its own end
// record, found before the locator that precedes the end record at
// end_pos. Its position and size, when the end record has no room for them.
struct Zip64End {
    std::int64_t at;
    std::uint64_t directory_size;
    std::uint64_t directory_offset;
    std::uint64_t entries;
};

std::optional<Zip64End> find_zip64_end(ByteCursor& c, std::int64_t end_pos)
{
    std::array<std::uint8_t, zip::zip64_locator::size> locator;
    c.seek(end_pos - static_cast<std::int64_t>(locator.size()));
    if (!c.read_exact(locator) || !zip::is_record(locator, zip::zip64_locator_type))
        return std::nullopt;
    // The record lies right before the locator unless it carries data of its
    // own; only then is its recorded offset needed (and right without a prefix).
    const std::int64_t locator_pos = end_pos - static_cast<std::int64_t>(locator.size());
    const std::int64_t candidates[] = {
        locator_pos - static_cast<std::int64_t>(zip::zip64_end::size),
        static_cast<std::int64_t>(std::min(formats::le64(locator, zip::zip64_locator::end_offset_at), max_skip)),
    };
    for (const std::int64_t at : candidates) {
        std::array<std::uint8_t, zip::zip64_end::size> record;
        c.seek(at);
        if (at >= 0 && at < locator_pos && c.read_exact(record) && zip::is_record(record, zip::zip64_end_type))
            return Zip64End{at, formats::le64(record, zip::zip64_end::directory_size_at),
                            formats::le64(record, zip::zip64_end::directory_offset_at),
                            formats::le64(record, zip::zip64_end::entries_at)};
    }
    return std::nullopt;
}

std::optional<std::int64_t> find_end_record(ByteSource& source)
{
    const std::uint64_t size = source.size();
    if (size < zip::end::size)
        return std::nullopt;
    // The record is followed by a comment of at most 65535 bytes.
    const std::uint64_t span = std::min<std::uint64_t>(size, zip::end::size + zip::end::max_comment);
    std::vector<std::uint8_t> tail(span);
    const std::uint64_t from = size - span;
    if (source.read_at(from, tail) != tail.size())
        return std::nullopt;
    for (std::size_t i = tail.size() - zip::end::size + 1; i-- > 0;) {
        if (zip::is_record(std::span(tail).subspan(i), zip::end_type))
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
    std::array<std::uint8_t, zip::end::size> end;
    if (!c.read_exact(end))
        return records;
    std::uint64_t total = le16(end, zip::end::entries_at);
    std::uint64_t dir_size = le32(end, zip::end::directory_size_at);
    std::uint64_t dir_offset = le32(end, zip::end::directory_offset_at);
    std::int64_t dir_end = *end_pos;
    if (const auto zip64 = find_zip64_end(c, *end_pos)) {
        dir_end = zip64->at;
        if (total == 0xFFFF)
            total = zip64->entries;
        if (dir_size == zip::size_in_zip64)
            dir_size = zip64->directory_size;
        if (dir_offset == zip::size_in_zip64)
            dir_offset = zip64->directory_offset;
    }
    const auto size = static_cast<std::int64_t>(std::min(dir_size, max_skip));
    const auto offset = static_cast<std::int64_t>(std::min(dir_offset, max_skip));
    // Where the directory really starts tells how far the recorded offsets are off.
    const std::int64_t dir_start = dir_end - size >= 0 ? dir_end - size : offset;
    const std::int64_t shift = dir_start - offset;
    c.seek(dir_start);
    for (std::uint64_t i = 0; i < total && c.tell() < dir_end; ++i) {
        std::array<std::uint8_t, zip::central::size> h;
        if (!c.read_exact(h) || !zip::is_record(h, zip::central_type))
            break;
        CentralRecord r;
        std::memcpy(r.crc, &h[zip::central::crc_at], sizeof r.crc);
        r.made_on = h[zip::central::host_at];
        r.packed = le32(h, zip::central::packed_size_at);
        r.size = le32(h, zip::central::original_size_at);
        std::uint64_t local_offset = le32(h, zip::central::local_offset_at);
        c.skip(le16(h, zip::central::name_length_at));
        std::vector<std::uint8_t> extra(le16(h, zip::central::extra_length_at));
        c.read(extra);
        if (const auto zip64 = zip::find_extra(extra, zip::extra::zip64_id)) {
            std::uint64_t* const fields[] = {&r.size, &r.packed, &local_offset};
            read_zip64_values(*zip64, fields);
        }
        r.local_pos = static_cast<std::int64_t>(std::min(local_offset, max_skip)) + shift;
        records.push_back(r);
        c.skip(le16(h, zip::central::comment_length_at));
    }
    return records;
}

namespace {

// A name with bytes above ASCII and no UTF-8 flag: the central directory
// tells where the member was made, and so how its name is written. The
// directory is read once, when first needed.
bool stored_name_is_utf8(ByteSource& source, std::int64_t local_pos, std::uint16_t flags, std::string_view name,
                         std::optional<std::vector<CentralRecord>>& central)
{
    if (flags & zip::flag_utf8)
        return true;
    if (formats::words::is_ascii(name))
        return false;
    if (!central)
        central = read_central_directory(source);
    const auto found = std::find_if(central->begin(), central->end(),
                                    [local_pos](const CentralRecord& r) { return r.local_pos == local_pos; });
    return found != central->end() && formats::zip_name_is_utf8(0, found->made_on, name);
}

}  // namespace

bool zip_name_is_utf8_at(ByteSource& source, std::int64_t local_pos, std::uint16_t flags, std::string_view name)
{
    std::optional<std::vector<CentralRecord>> central;
    return stored_name_is_utf8(source, local_pos, flags, name, central);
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
    bool more = false;
    int records = 0;
    std::optional<std::vector<CentralRecord>> central;
    // Kept across members so that their room is made once for the walk.
    std::string name;
    std::vector<std::uint8_t> extra;
    std::string shown;
    while (count < limit) {
        const std::int64_t start = c.tell();
        std::array<std::uint8_t, zip::local::size> h;
        if (!c.read_exact(h) || (h[zip::local::flags_at] == end_test_flags && !zip::is_record(h, zip::local_type)))
            break;
        const bool signed_pk = zip::is_signed(h);
        if (records++ == 0 && !signed_pk) {
            c.skip(leading_block - static_cast<std::int64_t>(zip::local::size));
            continue;
        }
        if (!signed_pk)
            return {WalkStatus::format_error, count};
        if (zip::is_record(h, zip::central_type) || zip::is_record(h, zip::end_type))
            break;

        // The read below writes every byte: what it cannot read, as 0.
        name.resize(le16(h, zip::local::name_length_at));
        c.read(std::span(reinterpret_cast<std::uint8_t*>(name.data()), name.size()));
        const std::int64_t name_end = c.tell();
        std::uint64_t packed = le32(h, zip::local::packed_size_at);
        std::uint64_t size = le32(h, zip::local::original_size_at);
        extra.resize(le16(h, zip::local::extra_length_at));
        c.read(extra);
        const auto zip64 = zip::find_extra(extra, zip::extra::zip64_id);
        if (zip64) {
            // A local header holds both sizes once it holds one.
            if (zip64->size() >= 2 * zip::extra::zip64_value_size) {
                if (size == zip::size_in_zip64)
                    size = formats::le64(*zip64, 0);
                if (packed == zip::size_in_zip64)
                    packed = formats::le64(*zip64, zip::extra::zip64_value_size);
            } else {
                std::uint64_t* const fields[] = {&size, &packed};
                read_zip64_values(*zip64, fields);
            }
        }
        std::array<std::uint8_t, 4> crc;
        std::copy_n(&h[zip::local::crc_at], crc.size(), crc.begin());
        const std::uint16_t flags = le16(h, zip::local::flags_at);

        // Sizes kept after the data: the central directory knows them.
        const bool descriptor = (flags & zip::flag_descriptor) != 0;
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

        const bool utf8 = stored_name_is_utf8(source, start, flags, name, central);

        const bool directory = zip::is_record(h, zip::local_type) && !name.empty() && name.back() == '/';
        if (!directory) {
            ArchiveEntry& e = entries[count];
            format_dos_date(le16(h, zip::local::date_at), e.date_text);
            format_dos_time(le16(h, zip::local::time_at), e.time_text);
            format_size(packed, e.packed_text);
            format_size(size, e.size_text);
            e.header_pos = has_separator(name, '/') ? static_cast<std::int32_t>(start) : -1;
            if (utf8)
                shown = zip_member_name(name, true);
            set_entry_name_from_path(e, utf8 ? shown : name, '/');
            e.whole_name = name;
            set_method_name(e, method_name(h[zip::local::method_at]));
            format_crc32(crc, e.crc_text);
            e.tag = '0';
            ++count;
        }
        const bool at_limit = count == limit;

        std::int64_t next = name_end + static_cast<std::int64_t>(extra.size() + std::min(packed, max_skip));
        if (descriptor) {
            std::array<std::uint8_t, 4> sig;
            c.seek(next);
            const bool signed_descriptor = c.read_exact(sig) && zip::is_record(sig, zip::descriptor_type);
            if (zip64)
                next += signed_descriptor ? zip::descriptor::zip64_signed_size : zip::descriptor::zip64_unsigned_size;
            else
                next += signed_descriptor ? zip::descriptor::signed_size : zip::descriptor::unsigned_size;
        }
        c.seek(next);
        if (at_limit) {
            // Another member's header: the listing is not the whole archive.
            std::array<std::uint8_t, 4> sig;
            more = c.read_exact(sig) && zip::is_record(sig, zip::local_type);
        }
    }
    return {WalkStatus::listed, count, more};
}

std::int16_t read_zip_catalogue(const char* path)
{
    return read_catalogue(path, walk_zip, 2);
}

}  // namespace catalogue
