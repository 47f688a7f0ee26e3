/*
 * Walks an ARC archive header by header, turning each into a catalogue entry and skipping the
 * packed data to reach the next. The cursor carries the position from one step to the next, so the
 * skip must follow a whole header. An end marker, a full list or bytes that run out finish the
 * walk as listed; a wrong marker byte makes it a format error.
 */
#include "catalogue/arc_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/arc_layout.hpp"
#include "formats/byte_order.hpp"

namespace catalogue {

namespace arc = formats::arc;
using formats::le16;
using formats::le32;

namespace {

// Returns a reference to a static constant, so it stays valid after the call. Any method outside 1
// to 9 gets the unknown text.
const MethodName& method_name(std::uint8_t method)
{
    static constexpr MethodName stored = method_columns("Stored   ");
    static constexpr MethodName packed = method_columns("Packed   ");
    static constexpr MethodName squeezed = method_columns("Squeezed ");
    static constexpr MethodName crunched_old = method_columns("crunched ");
    static constexpr MethodName crunched = method_columns("Crunched ");
    static constexpr MethodName squashed = method_columns("Squashed ");
    static constexpr MethodName unknown = method_columns("Unknown  ");
    switch (method) {
    case 1:
    case 2: return stored;
    case 3: return packed;
    case 4: return squeezed;
    case 5:
    case 6:
    case 7: return crunched_old;
    case 8: return crunched;
    case 9: return squashed;
    default: return unknown;
    }
}

}  // namespace

WalkResult walk_arc(ByteSource& source, std::span<ArchiveEntry> entries)
{
    ByteCursor c(source);
    const int limit = static_cast<int>(std::min<std::size_t>(entries.size(), max_entries));
    int count = 0;
    bool more = false;
    while (count < limit) {
        std::array<std::uint8_t, arc::header_size> h{};
        // The header's length depends on its method, so the bytes before the name are read first,
        // and the end marker is recognised without asking for more.
        if (!c.read_exact(std::span(h).first<arc::name_at>()) || h[arc::method_at] == arc::method_end)
            break;
        if (h[arc::marker_at] != arc::marker)
            return {WalkStatus::format_error, count};
        const std::uint8_t method = h[arc::method_at];
        const std::size_t length = arc::header_size_of(method);
        if (!c.read_exact(std::span(h).subspan(arc::name_at, length - arc::name_at)))
            break;

        ArchiveEntry& e = entries[count];
        format_dos_date(le16(h, arc::date_at), e.date_text);
        format_dos_time(le16(h, arc::time_at), e.time_text);
        const std::uint32_t packed = le32(h, arc::packed_size_at);
        format_size(packed, e.packed_text);
        // The old stored method takes its packed size for both texts.
        format_size(method == arc::method_old_stored ? packed : le32(h, arc::original_size_at), e.size_text);
        const auto* stored = reinterpret_cast<const char*>(&h[arc::name_at]);
        const void* nul = std::memchr(stored, '\0', arc::name_size);
        // A name that fills its field without a NUL is taken at full width.
        const std::string_view name(
            stored, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - stored) : arc::name_size);
        e.whole_name.assign(name);
        set_upper_entry_name(e, name);
        set_method_name(e, method_name(method));
        format_crc16(h[arc::crc_at], h[arc::crc_at + 1], e.crc_text);
        e.tag = '0';
        e.header_pos = -1;
        ++count;
        // A size reaching past the end does no harm here: the entry stays counted and the next
        // read fails, ending the walk.
        c.skip(packed);
        // Only a full list needs this look ahead, to tell whether another member follows; the loop
        // ends afterwards, so moving the cursor is harmless.
        if (count == limit) {
            std::array<std::uint8_t, 2> next;
            more = c.read_exact(next) && next[0] == arc::marker && next[1] != arc::method_end;
        }
    }
    return {WalkStatus::listed, count, more};
}

std::int16_t read_arc_catalogue(const char* path)
{
    return read_catalogue(path, walk_arc, 1);
}

}  // namespace catalogue
