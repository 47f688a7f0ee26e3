/*
 * Builds LZH, ARC, ZIP and program images in memory by appending fields to byte vectors, low byte
 * first. Fields go out in file order, so the sequence of put calls is the layout itself, and
 * moving one shifts whatever follows it. Lengths, offsets and checksums are computed from the
 * parts already built or about to be appended. Sizes a test sets explicitly are written as given,
 * even when they contradict the data, which is how malformed archives are made.
 */
#include "catalogue/fixtures.hpp"

namespace fixtures {

// Higher bits are dropped silently, so a length above 65535 is stored modulo 65536.
void put_u16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(Bytes& b, std::uint32_t v)
{
    put_u16(b, v & 0xFFFF);
    put_u16(b, v >> 16);
}

void put_u64(Bytes& b, std::uint64_t v)
{
    put_u32(b, static_cast<std::uint32_t>(v));
    put_u32(b, static_cast<std::uint32_t>(v >> 32));
}

std::string u64_text(std::uint64_t v)
{
    Bytes b;
    put_u64(b, v);
    return std::string(b.begin(), b.end());
}

void put_text(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
}

// The left operand is taken by value and extended, so the caller's vector stays unchanged.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Nothing is range-checked: the year has to be 1980 to 2107, and a month above 15 would spill into
// the year bits. 1994-03-15 gives (14 << 9) | (3 << 5) | 15 = 0x1C6F.
std::uint16_t dos_date(int year, int month, int day)
{
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Seconds are stored in steps of two, so an odd second loses one.
std::uint16_t dos_time(int hour, int minute, int second)
{
    return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

namespace {

// A header's size stands in front of it, at the end of the part before, and 0 closes the chain.
// The 3 counts the type byte and the two size bytes that trail the data. One header of type 1 with
// data "x" is written as 04 00, 01, 'x', 00 00.
void put_chain(Bytes& b, const std::vector<LzhExt>& ext)
{
    put_u16(b, ext.empty() ? 0 : 3 + ext[0].data.size());
    for (std::size_t i = 0; i < ext.size(); ++i) {
        b.push_back(ext[i].type);
        put_text(b, ext[i].data);
        put_u16(b, i + 1 < ext.size() ? 3 + ext[i + 1].data.size() : 0);
    }
}

// Leaves out the two size bytes in front of the first header, since those belong to the base
// header.
std::uint32_t chain_size(const std::vector<LzhExt>& ext)
{
    std::uint32_t total = 0;
    for (const LzhExt& e : ext)
        total += 3 + e.data.size();
    return total;
}

}  // namespace

Bytes lzh_member(const LzhMember& m)
{
    Bytes b;
    const std::uint32_t size = m.size.value_or(m.data.size());
    const std::uint32_t ext = m.level == 0 ? 0 : chain_size(m.ext);
    if (m.level == 2) {
        // Level 2 states the whole header length, its own two bytes included: 26 fixed bytes plus
        // the chain.
        put_u16(b, 26 + ext);
    } else {
        // Levels 0 and 1 leave the size and checksum bytes out of the count. Level 1 adds 3 for
        // the OS byte and the first chain size. One byte holds the sum, so a level-1 path may have
        // at most 230 characters.
        b.push_back(static_cast<std::uint8_t>((m.level == 0 ? 22 : 25) + m.path.size()));
        b.push_back(0);  // checksum, filled below
    }
    put_text(b, m.method);
    // At level 1 the compressed size also covers the extended headers, as they lie between the
    // base header and the data. An explicit value is stored without that addition.
    put_u32(b, m.packed.value_or(m.data.size() + (m.level == 1 ? ext : 0)));
    put_u32(b, size);
    if (m.level == 2) {
        put_u32(b, m.stamp);
    } else {
        put_u16(b, m.time);
        put_u16(b, m.date);
    }
    b.push_back(m.attributes);
    b.push_back(static_cast<std::uint8_t>(m.level));
    if (m.level != 2) {
        b.push_back(static_cast<std::uint8_t>(m.path.size()));
        put_text(b, m.path);
    }
    b.push_back(m.crc_first);
    b.push_back(m.crc_second);
    if (m.level != 0) {
        b.push_back(m.os);
        put_chain(b, m.ext);
    }
    if (m.level != 2) {
        std::uint8_t sum = 0;
        // The sum runs over the b[0] bytes after the checksum itself. At level 1 that range ends
        // with the first chain size, so the extended headers are not part of it.
        for (std::size_t i = 2; i < static_cast<std::size_t>(b[0]) + 2 && i < b.size(); ++i)
            sum = static_cast<std::uint8_t>(sum + b[i]);
        b[1] = sum;
    }
    put_text(b, m.data);
    return b;
}

Bytes lzh_archive(const std::vector<LzhMember>& members, bool end_marker)
{
    Bytes b;
    for (const LzhMember& m : members)
        b = b + lzh_member(m);
    if (end_marker)
        b.push_back(0);
    return b;
}

Bytes mz_stub(std::uint32_t image_size, const std::string& inside)
{
    // image_size must be at least 64 plus the length of inside, because the copy below does not
    // grow the vector.
    Bytes b(image_size, 0x90);
    b[0] = 'M';
    b[1] = 'Z';
    // The header gives the number of 512-byte pages, rounded up, and the bytes used in the last
    // one. 1000 bytes are 2 pages with 488 in the last; 1024 are 2 pages with 0, which stands for
    // a full page.
    const std::uint32_t last = image_size % 512;
    const std::uint32_t pages = (image_size + 511) / 512;
    b[2] = static_cast<std::uint8_t>(last);
    b[3] = static_cast<std::uint8_t>(last >> 8);
    b[4] = static_cast<std::uint8_t>(pages);
    b[5] = static_cast<std::uint8_t>(pages >> 8);
    std::copy(inside.begin(), inside.end(), b.begin() + 64);
    return b;
}

Bytes pe_program(const std::vector<std::string>& sections)
{
    // pe_at equals the stub length, so the PE signature can simply be appended after the stub.
    constexpr std::uint32_t stub = 128, pe_at = 0x80, optional_size = 0xE0, block = 512;
    Bytes b(stub, 0);
    b[0] = 'M';
    b[1] = 'Z';
    b[2] = static_cast<std::uint8_t>(stub);  // one page, 128 bytes in it
    b[4] = 1;
    b[0x3C] = static_cast<std::uint8_t>(pe_at);
    put_text(b, std::string("PE\0\0", 4));
    put_u16(b, 0x14C);  // machine
    put_u16(b, sections.size() + 1);
    put_u32(b, 0);
    put_u32(b, 0);
    put_u32(b, 0);
    put_u16(b, optional_size);
    put_u16(b, 0x010F);  // characteristics
    b.resize(b.size() + optional_size, 0);
    // Raw data starts at the first whole block after the section table, whose entries take 40
    // bytes. With two texts the headers end at 376 + 3 * 40 = 496, so the data starts at 512.
    std::uint32_t raw_at = (static_cast<std::uint32_t>(b.size() + 40 * (sections.size() + 1)) + block - 1) / block * block;
    std::vector<std::uint32_t> raw_sizes;
    for (std::size_t i = 0; i <= sections.size(); ++i) {
        // The extra last round writes the section that has a virtual size but neither raw size nor
        // raw offset.
        const bool data = i < sections.size();
        const std::uint32_t raw_size = data ? (static_cast<std::uint32_t>(sections[i].size()) + block - 1) / block * block : 0;
        std::string name = data ? ".text" + std::to_string(i) : ".bss";
        name.resize(8, '\0');
        put_text(b, name);
        put_u32(b, data ? static_cast<std::uint32_t>(sections[i].size()) : 4096);  // virtual size
        put_u32(b, 0x1000 * static_cast<std::uint32_t>(i + 1));                    // virtual address
        put_u32(b, raw_size);
        put_u32(b, data ? raw_at : 0);
        b.resize(b.size() + 16, 0);
        if (data)
            raw_sizes.push_back(raw_size);
        raw_at += raw_size;
    }
    // Pads to the offset raw_at began with; the raw data must then follow in table order to match
    // the offsets already written.
    b.resize((b.size() + block - 1) / block * block, 0);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::size_t at = b.size();
        b.resize(at + raw_sizes[i], 0);
        std::copy(sections[i].begin(), sections[i].end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return b;
}

Bytes arc_archive(const std::vector<ArcMember>& members, bool end_header)
{
    Bytes b;
    for (const ArcMember& m : members) {
        b.push_back(0x1A);
        b.push_back(m.method);
        // Cut to 12 characters so that the 13-byte field keeps a terminating NUL.
        std::string name = m.name.substr(0, 12);
        name.resize(13, '\0');
        put_text(b, name);
        put_u32(b, m.data.size());
        put_u16(b, m.date);
        put_u16(b, m.time);
        b.push_back(m.crc_first);
        b.push_back(m.crc_second);
        // Method 1 is the older header form, which ends without an uncompressed size.
        if (m.method != 1)
            put_u32(b, m.size.value_or(m.data.size()));
        put_text(b, m.data);
    }
    if (end_header) {
        b.push_back(0x1A);
        b.push_back(0);
    }
    return b;
}

Bytes zip_archive(const std::vector<ZipMember>& members, const Bytes& prefix)
{
    constexpr std::uint32_t in_zip64 = 0xFFFFFFFF;
    Bytes local;
    Bytes central;
    bool any_zip64 = false;
    for (const ZipMember& m : members) {
        // Taken before the local header is appended, so it is the position of that header without
        // the prefix.
        const std::uint32_t offset = local.size();
        const std::uint64_t size = m.size.value_or(m.data.size());
        const std::uint64_t packed = m.packed.value_or(m.data.size());
        const std::uint16_t flags = m.flags | (m.descriptor ? 0x08 : 0);
        any_zip64 = any_zip64 || m.zip64;
        Bytes local_extra(m.extra.begin(), m.extra.end());
        Bytes central_extra;
        // The extra field holds the uncompressed size before the compressed one, the reverse of
        // the 32-bit fields in the headers. The test's own extra bytes go in front of it, and into
        // the local header alone.
        if (m.zip64) {
            put_u16(local_extra, 1);
            put_u16(local_extra, 16);
            put_u64(local_extra, m.descriptor ? 0 : size);
            put_u64(local_extra, m.descriptor ? 0 : packed);
            put_u16(central_extra, 1);
            put_u16(central_extra, 16);
            put_u64(central_extra, size);
            put_u64(central_extra, packed);
        }
        put_text(local, "PK\x03\x04");
        put_u16(local, m.zip64 ? 45 : 20);
        put_u16(local, flags);
        put_u16(local, m.method);
        put_u16(local, m.time);
        put_u16(local, m.date);
        for (int i = 0; i < 4; ++i)
            local.push_back(m.descriptor ? 0 : m.crc[i]);
        if (m.zip64) {
            put_u32(local, in_zip64);
            put_u32(local, in_zip64);
        } else {
            put_u32(local, m.descriptor ? 0 : static_cast<std::uint32_t>(packed));
            put_u32(local, m.descriptor ? 0 : static_cast<std::uint32_t>(size));
        }
        put_u16(local, m.name.size());
        put_u16(local, local_extra.size());
        put_text(local, m.name);
        local = local + local_extra;
        put_text(local, m.data);
        // The descriptor follows the data directly and repeats the CRC and sizes, with 8-byte
        // sizes for zip64.
        if (m.descriptor) {
            if (m.signed_descriptor)
                put_text(local, "PK\x07\x08");
            for (int i = 0; i < 4; ++i)
                local.push_back(m.crc[i]);
            if (m.zip64) {
                put_u64(local, packed);
                put_u64(local, size);
            } else {
                put_u32(local, static_cast<std::uint32_t>(packed));
                put_u32(local, static_cast<std::uint32_t>(size));
            }
        }
        put_text(central, "PK\x01\x02");
        put_u16(central, m.zip64 ? 45 : 20);
        put_u16(central, m.zip64 ? 45 : 20);
        put_u16(central, flags);
        put_u16(central, m.method);
        put_u16(central, m.time);
        put_u16(central, m.date);
        for (int i = 0; i < 4; ++i)
            central.push_back(m.crc[i]);
        put_u32(central, m.zip64 ? in_zip64 : static_cast<std::uint32_t>(packed));
        put_u32(central, m.zip64 ? in_zip64 : static_cast<std::uint32_t>(size));
        put_u16(central, m.name.size());
        put_u16(central, central_extra.size());
        put_u16(central, 0);
        put_u16(central, 0);
        put_u16(central, 0);
        put_u32(central, 0);
        put_u32(central, offset);
        put_text(central, m.name);
        central = central + central_extra;
    }
    Bytes end;
    if (any_zip64) {
        put_text(end, "PK\x06\x06");
        // Counts what follows this field: two versions, two disk numbers and four 8-byte values, 4
        // + 8 + 32 = 44.
        put_u64(end, 44);
        put_u16(end, 45);
        put_u16(end, 45);
        put_u32(end, 0);
        put_u32(end, 0);
        put_u64(end, members.size());
        put_u64(end, members.size());
        put_u64(end, central.size());
        put_u64(end, local.size());
        put_text(end, "PK\x06\x07");
        put_u32(end, 0);
        // The locator points at the zip64 end record, which starts right after the central
        // directory.
        put_u64(end, local.size() + central.size());
        put_u32(end, 1);
    }
    put_text(end, "PK\x05\x06");
    put_u16(end, 0);
    put_u16(end, 0);
    put_u16(end, members.size());
    put_u16(end, members.size());
    put_u32(end, central.size());
    put_u32(end, local.size());
    put_u16(end, 0);
    return prefix + local + central + end;
}

std::vector<std::string> names(const Listing& l)
{
    std::vector<std::string> out;
    // The vector has max_entries slots whatever the walk found, so the count decides how many hold
    // a name.
    for (int i = 0; i < l.result.count; ++i)
        out.emplace_back(catalogue::name_of(l[i]));
    return out;
}

}  // namespace fixtures
