#include "core/member_dir.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/byte_source.hpp"
#include "catalogue/dos_file_source.hpp"
#include "catalogue/entry.hpp"
#include "catalogue/zip_reader.hpp"
#include "console/sjis_text.hpp"
#include "formats/byte_order.hpp"
#include "formats/lzh_layout.hpp"
#include "formats/zip_layout.hpp"
#include "state/program_state.hpp"

namespace core {

namespace lzh = formats::lzh;
namespace zip = formats::zip;
using state::program;

namespace {

// Where the last separator of text stands outside any double-byte
// character; npos when there is none.
std::size_t last_separator(std::string_view text, char separator) {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (console::is_lead_byte(b) && i + 1 < text.size()) {
            i += 2;
            continue;
        }
        if (text[i] == separator) last = i;
        ++i;
    }
    return last;
}

// Copies text into out, cut at a character boundary when it does not fit.
bool store(std::string_view text, DirectoryText out) {
    const std::size_t room = out.size() - 1;
    std::size_t n = 0;
    while (n < text.size()) {
        const std::size_t width = console::is_lead_byte(static_cast<std::uint8_t>(text[n])) && n + 1 < text.size() ? 2 : 1;
        if (n + width > room) break;
        n += width;
    }
    text.copy(out.data(), n);
    out[n] = '\0';
    return n == text.size();
}

// A stored text up to a NUL in it, which would end it as a C string and
// lose the closing "\" put after it.
std::string_view until_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

// The part of a stored path before its last separator, followed by "\";
// empty when there is no separator.
std::string directory_part(std::string_view stored, char separator) {
    const std::string_view path = until_nul(stored);
    const std::size_t cut = last_separator(path, separator);
    if (cut == std::string_view::npos) return {};
    std::string dir(path.substr(0, cut));
    dir += '\\';
    return dir;
}

const catalogue::ArchiveEntry* entry_at(int index) {
    if (index < 0 || index >= catalogue::max_entries) return nullptr;
    const catalogue::ArchiveEntry& e = program.catalogue.entries[static_cast<std::size_t>(index)];
    return e.header_pos == -1 ? nullptr : &e;
}

bool read_bytes(catalogue::ByteCursor& c, std::string& text, std::size_t length) {
    text.assign(length, '\0');
    return c.read_exact(std::span(reinterpret_cast<std::uint8_t*>(text.data()), length));
}

// The directory of an LZH header whose fixed part has been read, the cursor
// standing right after it.
std::string lzh_directory(catalogue::ByteCursor& c, std::span<const std::uint8_t, lzh::common_size> fixed) {
    const int level = fixed[lzh::level_at];
    std::string name;
    if (level == 0 || level == 1) {
        if (!read_bytes(c, name, fixed[lzh::name_length_at])) return {};
        if (level == 0) return directory_part(name, '\\');
        c.skip(2);  // the CRC
    } else if (level == 2) {
        c.skip(1);  // the CRC's second byte
    } else {
        return {};
    }
    c.skip(1);  // the OS id

    for (;;) {
        std::array<std::uint8_t, 2> size_field;
        if (!c.read_exact(size_field)) return {};
        const std::uint16_t size = formats::le16(size_field, 0);
        // A size below 3 cannot hold itself and a type: the chain ends there.
        if (size < lzh::ext_overhead) break;
        const int type = c.read_byte();
        if (type < 0) return {};
        const std::size_t data = size - lzh::ext_overhead;
        if (type != lzh::ext_directory) {
            c.skip(static_cast<std::int64_t>(data));
            continue;
        }
        std::string dir;
        if (!read_bytes(c, dir, data)) return {};
        dir.resize(until_nul(dir).size());
        // The parts are each closed by FFh; a last part left open keeps its
        // final character.
        if (!dir.empty() && static_cast<std::uint8_t>(dir.back()) == lzh::directory_separator) dir.pop_back();
        if (dir.empty()) return {};
        dir += '\\';
        for (char& ch : dir)
            if (static_cast<std::uint8_t>(ch) == lzh::directory_separator) ch = '\\';
        return dir;
    }
    // Level 1 without a directory header: some archivers keep the path in the name field.
    return level == 1 ? directory_part(name, '\\') : std::string{};
}

}  // namespace

bool lzh_member_dir(int index, const char* archive_path, DirectoryText out) {
    out[0] = '\0';
    const catalogue::ArchiveEntry* e = entry_at(index);
    if (!e) return true;
    auto file = catalogue::DosFileSource::open(archive_path);
    if (!file) return true;
    catalogue::ByteCursor c(*file);
    c.seek(e->header_pos);
    std::array<std::uint8_t, lzh::common_size> fixed{};
    if (!c.read_exact(fixed)) return true;
    return store(lzh_directory(c, fixed), out);
}

bool zip_member_dir(int index, const char* archive_path, DirectoryText out) {
    out[0] = '\0';
    const catalogue::ArchiveEntry* e = entry_at(index);
    if (!e) return true;
    auto file = catalogue::DosFileSource::open(archive_path);
    if (!file) return true;
    catalogue::ByteCursor c(*file);
    c.seek(e->header_pos);
    std::array<std::uint8_t, zip::local::size> fixed{};
    if (!c.read_exact(fixed)) return true;
    std::string stored;
    if (!read_bytes(c, stored, formats::le16(fixed, zip::local::name_length_at))) return true;
    // The same conversion as the catalogue's name, so that the two fit together.
    const bool utf8 =
        catalogue::zip_name_is_utf8_at(*file, e->header_pos, formats::le16(fixed, zip::local::flags_at), stored);
    const std::string name = catalogue::zip_member_name(stored, utf8);
    std::string dir = directory_part(name, '/');
    for (char& ch : dir)
        if (ch == '/') ch = '\\';
    return store(dir, out);
}

bool member_dir(int index, DirectoryText out) {
    const char* path = program.core.current_level().path;
    switch (program.core.tools.tool_family) {
    case catalogue::kind_lzh: return lzh_member_dir(index, path, out);
    case catalogue::kind_zip: return zip_member_dir(index, path, out);
    default: out[0] = '\0'; return true;
    }
}

}  // namespace core
