#include "catalogue/arc_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/sjis_text.hpp"

namespace catalogue {

namespace {

constexpr std::uint8_t marker = 0x1A;
constexpr std::uint8_t method_old_stored = 1;  // no uncompressed-size field
constexpr std::size_t full_header = 29;
constexpr std::size_t short_header = 25;

struct MethodName {
    const char* four;
    const char* five;
};

MethodName method_name(std::uint8_t method)
{
    switch (method) {
    case 1:
    case 2: return {"Stor", "ed   "};
    case 3: return {"Pack", "ed   "};
    case 4: return {"Sque", "ezed "};
    case 5:
    case 6:
    case 7: return {"crun", "ched "};
    case 8: return {"Crun", "ched "};
    case 9: return {"Squa", "shed "};
    default: return {"Unkn", "own  "};
    }
}

}  // namespace

WalkResult walk_arc(ByteSource& source, std::span<ArchiveEntry> entries)
{
    ByteCursor c(source);
    const int limit = static_cast<int>(std::min<std::size_t>(entries.size(), max_entries));
    int count = 0;
    while (count < limit) {
        std::array<std::uint8_t, full_header> h{};
        if (!c.read_exact(std::span(h).first<2>()) || h[1] == 0)
            break;
        if (h[0] != marker)
            return {WalkStatus::format_error, count};
        const std::size_t length = h[1] == method_old_stored ? short_header : full_header;
        if (!c.read_exact(std::span(h).subspan(2, length - 2)))
            break;

        ArchiveEntry& e = entries[count];
        format_dos_date(get_u16(h, 19), e.date_text);
        format_dos_time(get_u16(h, 21), e.time_text);
        const std::uint32_t packed = get_u32(h, 15);
        format_size(packed, e.packed_text);
        format_size(h[1] == method_old_stored ? packed : get_u32(h, 25), e.size_text);
        char name[14] = {};
        std::memcpy(name, &h[2], 13);
        console::sjis_upper(name);
        set_entry_name(e, name);
        const MethodName method = method_name(h[1]);
        set_method_name(e, method.four, method.five);
        format_crc16(h[23], h[24], e.crc_text);
        e.tag = '0';
        e.header_pos = -1;
        ++count;
        c.skip(packed);
    }
    return {WalkStatus::listed, count};
}

std::int16_t read_arc_catalogue(const char* path)
{
    return read_catalogue(path, walk_arc, 1);
}

}  // namespace catalogue
