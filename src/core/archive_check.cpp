/*
 * Checks an archive against a file by CRC text and path: one function lists the members from the
 * archive's headers, one computes the CRC of a file's bytes, and one looks for a member that
 * matches both. The same family letter has to be given to the first two, because it picks the
 * header walker as well as the width of the CRC. Both return nothing on failure, so a caller must
 * test them before comparing.
 */
#include "core/archive_check.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "catalogue/arc_reader.hpp"
#include "catalogue/byte_source.hpp"
#include "catalogue/dos_file_source.hpp"
#include "catalogue/entry.hpp"
#include "catalogue/local_time.hpp"
#include "catalogue/lzh_reader.hpp"
#include "catalogue/zip_reader.hpp"
#include "console/sjis_text.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"

namespace core {

namespace {

// Works from the low bit up: 0u - (crc & 1u) is all ones when that bit is set and zero otherwise,
// so the polynomial is mixed in without a branch. From 0, the byte 01h gives C0C1h.
std::uint16_t crc16_step(std::uint16_t crc, std::uint8_t byte) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = static_cast<std::uint16_t>((crc >> 1) ^ (0xA001u & (0u - (crc & 1u))));
    return crc;
}

// Neither presets nor inverts the register; the caller starts at FFFFFFFFh and complements the
// final value.
std::uint32_t crc32_step(std::uint32_t crc, std::uint8_t byte) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    return crc;
}

std::string hex(std::uint32_t value, int digits) {
    static constexpr char digit[] = "0123456789ABCDEF";
    std::string out(static_cast<std::size_t>(digits), '0');
    // Filling from the right keeps leading zeros: 1Fh with four digits gives "001F". holds_member
    // compares CRCs as plain text, so the width matters.
    for (int i = digits - 1; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = digit[value & 0xF];
    return out;
}

// Upper case outside double-byte characters, every "/" a "\".
std::string comparable(std::string_view path) {
    std::string out(path);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(out[i]);
        // The second byte of a pair can have the code of an ASCII letter, so both bytes are
        // stepped over. A lead byte at the very end has no partner and passes through unchanged.
        if (console::is_lead_byte(b) && i + 1 < out.size()) {
            ++i;
            continue;
        }
        if (b == '/') out[i] = '\\';
        if (b >= 'a' && b <= 'z') out[i] = static_cast<char>(b - 'a' + 'A');
    }
    return out;
}

}  // namespace

std::optional<std::vector<ListedMember>> list_archive(const char* path, char family) {
    auto file = catalogue::DosFileSource::open(path);
    if (!file) return std::nullopt;
    std::vector<catalogue::ArchiveEntry> entries(catalogue::max_entries);
    catalogue::WalkResult result;
    switch (family) {
    case catalogue::kind_arc:
    case catalogue::kind_arc_pak: result = catalogue::walk_arc(*file, entries); break;
    case catalogue::kind_zip: result = catalogue::walk_zip(*file, entries); break;
    default: result = catalogue::walk_lzh(*file, entries, catalogue::current_time_zone()); break;
    }
    if (result.status == catalogue::WalkStatus::format_error) return std::nullopt;
    std::vector<ListedMember> members;
    for (int i = 0; i < result.count; ++i) {
        const catalogue::ArchiveEntry& e = entries[static_cast<std::size_t>(i)];
        // The whole stored path is preferred, since the list's name may be cut; that name serves
        // only when no path was recorded.
        members.push_back({e.whole_name.empty() ? std::string(catalogue::name_of(e)) : e.whole_name,
                           std::string(catalogue::crc_of(e, family))});
    }
    return members;
}

std::optional<std::string> file_crc_text(std::string_view dos_path, char family) {
    auto& dos = machine::pc().dos();
    machine::FileHandle handle = 0;
    if (dos.open(dos_path, machine::OpenMode::read, handle) != machine::DosError::ok) return std::nullopt;
    const bool zip = family == catalogue::kind_zip;
    // With no bytes read these starting values give "00000000" for ZIP and "0000" for the others.
    std::uint32_t crc32 = 0xFFFFFFFFu;
    std::uint16_t crc16 = 0;
    std::array<std::uint8_t, 16384> buffer{};
    bool read_whole = false;
    for (;;) {
        std::size_t got = 0;
        // A read error leaves read_whole false, so the handle is still closed but a CRC over part
        // of the file is never returned.
        if (dos.read(handle, buffer, got) != machine::DosError::ok) break;
        if (got == 0) {
            read_whole = true;
            break;
        }
        for (std::uint8_t b : std::span(buffer).first(got)) {
            if (zip)
                crc32 = crc32_step(crc32, b);
            else
                crc16 = crc16_step(crc16, b);
        }
    }
    dos.close(handle);
    if (!read_whole) return std::nullopt;
    return zip ? hex(~crc32, 8) : hex(crc16, 4);
}

bool holds_member(const std::vector<ListedMember>& members, std::string_view stored_path, std::string_view crc) {
    const std::string wanted = comparable(stored_path);
    for (const ListedMember& m : members)
        if (m.crc == crc && comparable(m.path) == wanted) return true;
    return false;
}

}  // namespace core
