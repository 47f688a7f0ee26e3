/*
 * Builds LZH archives in memory and walks existing ones. To write, encode_member turns a member
 * into a level-2 header and its body, compressed if that makes it smaller, and write_archive
 * strings the members together. To read, scan_archive finds the first header, then has read_entry
 * take one header at a time and steps over the data to the next. rewrite_archive joins the two
 * halves: it scans, copies the byte ranges it keeps, appends new members and scans its own result
 * before returning it. Names are Shift-JIS, so the path functions step over double-byte characters
 * whole.
 */
#include "machine/tools/lzh_writer.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "formats/byte_order.hpp"
#include "formats/lzh_layout.hpp"
#include "formats/mz_layout.hpp"
#include "formats/sjis_bytes.hpp"
#include "machine/tools/lh5_encoder.hpp"

namespace machine::lzh {

namespace layout = formats::lzh;
using formats::le16;
using formats::le32;
using formats::le64;
using formats::put_le16;
using formats::put_le32;
using formats::sjis::is_lead;

namespace {

// Entry i is what remains of the byte i after eight shifts, low bit first, with the polynomial
// folded in each time a 1 drops out. Entry 1 goes A001h, F001h, D801h, CC01h, C601h, C301h, C181h
// and ends as C0C1h.
constexpr std::array<std::uint16_t, 256> make_crc_table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = i;
        for (int k = 0; k < 8; ++k) r = (r & 1u) ? (r >> 1) ^ 0xA001u : r >> 1;
        table[i] = static_cast<std::uint16_t>(r);
    }
    return table;
}

constexpr auto crc_table = make_crc_table();

using layout::directory_separator;
using layout::ext_attributes;
using layout::ext_directory;
using layout::ext_file_name;
using layout::ext_header_crc;
using layout::level2_base_size;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The path's components, split at separators that are not second bytes of
// double-byte characters; empty components are dropped.
std::vector<std::string> split_path(std::string_view path) {
    // One empty part to begin with, so that back() is valid from the first byte on.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(path[i]);
        // The second byte is taken along unseen: in 83h 5Ch the 5Ch belongs to the character and
        // must not split the name.
        if (is_lead(b) && i + 1 < path.size()) {
            parts.back() += path.substr(i, 2);
            ++i;
        } else if (is_separator(path[i])) {
            // A new part starts only after a non-empty one, so leading and doubled separators add
            // nothing: "\A\\B" gives "A" and "B".
            if (!parts.back().empty()) parts.emplace_back();
        } else {
            parts.back() += path[i];
        }
    }
    // A trailing separator leaves an empty part open, and so does an empty path, for which the
    // result is then an empty list.
    if (parts.back().empty()) parts.pop_back();
    return parts;
}

// True when the last byte of `path` is a separator and not the second byte
// of a double-byte character.
bool ends_with_separator(std::string_view path) {
    // The last byte alone cannot tell a separator from the second half of a character, so the path
    // is walked from its front.
    bool last_was_separator = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(path[i]);
        if (is_lead(b) && i + 1 < path.size()) {
            ++i;
            last_was_separator = false;
        } else {
            last_was_separator = is_separator(path[i]);
        }
    }
    return last_was_separator;
}

// Writes the size, the type and the data. The size also counts the two bytes of the size field
// that follows the data, which the next call (or the closing zero) writes; so the first call must
// find `header` ending just where its first size field belongs.
void append_ext(std::vector<std::uint8_t>& header, std::uint8_t type,
                std::span<const std::uint8_t> data) {
    const std::size_t size = layout::ext_overhead + data.size();
    if (size > 0xFFFF) throw std::invalid_argument("LZH extended header too long");
    header.push_back(static_cast<std::uint8_t>(size));
    header.push_back(static_cast<std::uint8_t>(size >> 8));
    header.push_back(type);
    header.insert(header.end(), data.begin(), data.end());
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Separators as stored (FFh, "/") become "\".
std::string dos_separators(std::span<const std::uint8_t> stored) {
    std::string path;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const std::uint8_t b = stored[i];
        if (is_lead(b) && i + 1 < stored.size()) {
            path += static_cast<char>(b);
            path += static_cast<char>(stored[++i]);
        } else if (b == directory_separator || b == '/') {
            path += '\\';
        } else {
            path += static_cast<char>(b);
        }
    }
    return path;
}

// The fourth byte of the method id is not looked at, so a member packed by an unknown method still
// counts as a header.
bool looks_like_header(std::span<const std::uint8_t> b, std::size_t at) {
    if (at + layout::common_size > b.size()) return false;
    const auto* method = &b[at + layout::method_at];
    return method[0] == '-' && method[1] == 'l' && (method[2] == 'h' || method[2] == 'z') && method[4] == '-' &&
           b[at + layout::level_at] <= layout::max_level;
}

// Bytes of the archive fetched in pieces: `at` is where `bytes` begins.
struct Piece {
    std::uint64_t at = 0;
    std::vector<std::uint8_t> bytes;
};

// The piece is cut at the end of the archive and then to what `read` delivered, so it may be
// shorter than asked or empty; callers must go by bytes.size(). `read` must not return more than
// the room it was given.
Piece fetch(const ReadAt& read, std::uint64_t size, std::uint64_t at, std::size_t length) {
    Piece p;
    p.at = at;
    if (at >= size) return p;
    p.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, size - at)));
    p.bytes.resize(read(at, p.bytes));
    return p;
}

std::uint64_t find_first_header(const ReadAt& read, std::uint64_t size) {
    // A self-extracting file: the archive follows the program image.
    const std::uint64_t start = formats::mz::program_end([&](std::uint64_t at, std::span<std::uint8_t> into) {
        const Piece p = fetch(read, size, at, into.size());
        std::copy(p.bytes.begin(), p.bytes.end(), into.begin());
        return p.bytes.size();
    });
    // Pieces overlap by a header's fixed part, so none is missed at a seam.
    constexpr std::size_t piece = 1 << 16, overlap = layout::common_size;
    // Each step is a piece less the overlap: a header starting in the last bytes of one piece, too
    // late to be checked there, is whole in the next.
    for (std::uint64_t at = start; at < size; at += piece - overlap) {
        const Piece p = fetch(read, size, at, piece);
        for (std::size_t i = 0; i < p.bytes.size(); ++i)
            if (looks_like_header(p.bytes, i)) return at + i;
        // A short piece means that the end has been reached; another step would only look at its
        // tail again.
        if (p.bytes.size() < piece) break;
    }
    // Reached only when no header was found. An archive without members is accepted here, and the
    // walk in scan_archive then stops at once on the mark.
    const Piece mark = fetch(read, size, start, 1);
    if (!mark.bytes.empty() && mark.bytes[0] == layout::end_mark) return start;  // only the end mark
    throw FormatError("no LZH header found");
}

struct ExtFields {
    // A level-1 header needs this sum, because its packed size counts the extended headers
    // together with the data.
    std::size_t total = 0;  // bytes of all extended headers walked
    std::string file_name;
    std::string directory;
    bool has_file_name = false;
    // -1 when the chain has no attributes; the byte of the fixed part then stands.
    int attributes = -1;
    // Sizes of a member of 4 GiB or more.
    std::optional<std::uint64_t> packed;
    std::optional<std::uint64_t> original;
};

// Walks a chain of extended headers that starts at `cursor` with size
// `size` (already read), staying inside [.., limit).
ExtFields walk_ext(std::span<const std::uint8_t> b, std::size_t cursor, unsigned size,
                   std::size_t limit) {
    ExtFields f;
    while (size != 0) {
        // The lower bound keeps the data length from wrapping below zero and makes each round move
        // on; the upper one keeps the header, with the size field at its end, inside the limit.
        if (size < layout::ext_overhead || cursor + size > limit) throw FormatError("broken extended header");
        const std::uint8_t type = b[cursor + layout::ext_type_at];
        const auto data = b.subspan(cursor + layout::ext_type_at + 1, size - layout::ext_overhead);
        if (type == ext_file_name) {
            f.file_name = dos_separators(data);
            f.has_file_name = true;
        } else if (type == ext_directory) {
            f.directory = dos_separators(data);
        } else if (type == ext_attributes && !data.empty()) {
            f.attributes = data[0];
        } else if (type == layout::ext_sizes_64 && data.size() >= layout::ext_sizes_length) {
            f.packed = le64(data, layout::ext_sizes_packed_at);
            f.original = le64(data, layout::ext_sizes_original_at);
        }
        f.total += size;
        cursor += size;
        // The last two bytes of the header just passed hold the size of the next one, 0 ending the
        // chain. When a type occurs twice, the later header wins.
        size = le16(b, cursor - 2);
    }
    return f;
}

// The header at `at` of `b`; the member's data may run on past `b` up to
// `end_limit`, the end of the archive counted from b's start.
Entry read_entry(std::span<const std::uint8_t> b, std::size_t at, std::uint64_t end_limit) {
    if (at + layout::common_size > b.size()) throw FormatError("truncated LZH header");
    const auto h = b.subspan(at);
    Entry e;
    // Relative to `b`; scan_archive, which passes a piece starting at the header, puts the
    // archive's own offset in its place.
    e.offset = at;
    e.level = h[layout::level_at];
    e.method.assign(reinterpret_cast<const char*>(&h[layout::method_at]), layout::method_length);
    if (e.method[0] != '-' || e.method[4] != '-') throw FormatError("not an LZH method id");
    const std::uint32_t packed = le32(h, layout::packed_size_at);
    e.original_size = le32(h, layout::original_size_at);
    e.attributes = h[layout::attributes_at];

    std::string directory;
    std::string file_name;
    if (e.level == 0 || e.level == 1) {
        const std::size_t base = std::size_t(h[layout::size_at]) + layout::size_field_overhead;
        const std::size_t name_length = h[layout::name_length_at];
        // The first test bounds the header by the bytes at hand, the second bounds the name and
        // its CRC by the header, so the reads below stay within both.
        if (base > h.size() || layout::name_crc_at(name_length) + 2 > base)
            throw FormatError("truncated LZH header");
        // At level 0 this field is all there is, so it may hold a whole path with its directories;
        // `directory` then stays empty.
        file_name = dos_separators(h.subspan(layout::name_at, name_length));
        e.crc = le16(h, layout::name_crc_at(name_length));
        e.header_size = base;
        e.data_size = packed;
        if (e.level == 1) {
            if (base < layout::level1_base_size(name_length)) throw FormatError("truncated LZH header");
            // The chain lies behind the base header, whose last two bytes give its first size. It
            // may run past the piece in `b`; the exception this raises is what makes scan_archive
            // fetch a larger one.
            const ExtFields f = walk_ext(b, at + base, le16(h, base - 2), b.size());
            // Checked before the subtraction, which would wrap. A packed size of 1000 with 40
            // bytes of extended headers leaves 960 bytes of data.
            if (f.total > packed) throw FormatError("broken extended header");
            e.header_size += f.total;
            e.data_size -= f.total;
            if (f.has_file_name) file_name = f.file_name;
            directory = f.directory;
            if (f.attributes >= 0) e.attributes = static_cast<std::uint8_t>(f.attributes);
        }
    } else if (e.level == 2) {
        const std::size_t total = le16(h, layout::size_at);
        if (total < level2_base_size || total > h.size()) throw FormatError("truncated LZH header");
        e.crc = le16(h, layout::level2_crc_at);
        // At level 2 the chain is part of the header's total, so it must end within that and not
        // just within `b`.
        const ExtFields f = walk_ext(b, at + level2_base_size, le16(h, layout::level2_next_size_at), at + total);
        file_name = f.file_name;
        directory = f.directory;
        if (f.attributes >= 0) e.attributes = static_cast<std::uint8_t>(f.attributes);
        e.header_size = total;
        e.original_size = f.original.value_or(e.original_size);
        const std::uint64_t data_size = f.packed.value_or(packed);
        // Tested while still 64 bits wide, before the cast to size_t could cut it down.
        if (data_size > end_limit) throw FormatError("LZH member runs past the end");
        e.data_size = static_cast<std::size_t>(data_size);
    } else {
        throw FormatError("unknown LZH header level");
    }

    // The stored directory may or may not end in a separator; one is added only where it is
    // missing, so "DOCS" and "README.TXT" join as "DOCS\README.TXT".
    if (!directory.empty() && !file_name.empty() && !ends_with_separator(directory))
        directory += '\\';
    e.path = directory + file_name;
    if (e.is_directory() && ends_with_separator(e.path)) e.path.pop_back();
    // The order matters: once the header is known to end within the limit, the subtraction cannot
    // go below zero, and the data size is compared without a sum that might overflow.
    if (e.offset + e.header_size > end_limit || e.data_size > end_limit - e.offset - e.header_size)
        throw FormatError("LZH member runs past the end");
    return e;
}

}  // namespace

// Feeding the result back in as `crc` carries a sum on over several pieces. A single byte 01h from
// 0 picks entry 1 and gives C0C1h.
std::uint16_t crc16(std::span<const std::uint8_t> data, std::uint16_t crc) {
    for (std::uint8_t b : data) crc = static_cast<std::uint16_t>(crc_table[(crc ^ b) & 0xFF] ^ (crc >> 8));
    return crc;
}

namespace {

struct Compressor {
    std::string_view id;
    int dictionary_bits;
};

// Method::lh0 would land in the default as well, so encode_member tests for it before asking.
Compressor compressor(Method method) {
    switch (method) {
    case Method::lh6: return {"-lh6-", lh6_dictionary_bits};
    case Method::lh7: return {"-lh7-", lh7_dictionary_bits};
    default: return {"-lh5-", lh5_dictionary_bits};
    }
}

}  // namespace

std::vector<std::uint8_t> encode_member(const Member& member, Method method) {
    std::vector<std::string> parts = split_path(member.name);
    if (parts.empty()) throw std::invalid_argument("LZH member without a name");
    std::string file_name;
    // A file's last component goes into a header of its own; for a directory entry every component
    // stays in the directory path and there is no file name.
    if (!member.directory) {
        file_name = std::move(parts.back());
        parts.pop_back();
    }
    std::vector<std::uint8_t> directory;
    for (const std::string& part : parts) {
        directory.insert(directory.end(), part.begin(), part.end());
        // Each component is closed by the separator, the last one too: "DOCS\README.TXT" stores
        // "DOCS" and FFh as the directory and "README.TXT" as the name.
        directory.push_back(directory_separator);
    }
    // The size fields written below have 32 bits, so the largest member is one byte short of 4
    // GiB.
    if (member.data.size() > 0xFFFFFFFFu) throw std::invalid_argument("LZH member too large");

    std::string_view method_id = "-lh0-";
    std::vector<std::uint8_t> packed;
    // Only a view, of the member's data or of `packed`; both must outlive the insertion at the
    // end, which is why `packed` is declared out here.
    std::span<const std::uint8_t> body = member.data;
    if (member.directory) {
        method_id = "-lhd-";
        body = {};
    } else if (method != Method::lh0 && !member.data.empty()) {
        const Compressor how = compressor(method);
        packed = compress_static_huffman(member.data, how.dictionary_bits);
        // A result of equal size is dropped too: the member is then stored and needs no decoding.
        if (packed.size() < member.data.size()) {
            method_id = how.id;
            body = packed;
        }
    }

    // The fixed part stops just before the first size field, which the first append_ext writes.
    std::vector<std::uint8_t> header(layout::level2_next_size_at, 0);
    std::copy(method_id.begin(), method_id.end(), header.begin() + layout::method_at);
    put_le32(header, layout::packed_size_at, static_cast<std::uint32_t>(body.size()));
    put_le32(header, layout::original_size_at, static_cast<std::uint32_t>(member.directory ? 0 : member.data.size()));
    put_le32(header, layout::stamp_at, member.time);
    const std::uint8_t attributes =
        member.directory ? static_cast<std::uint8_t>(member.attributes | attr_directory)
                         : member.attributes;
    header[layout::attributes_at] = attributes;
    header[layout::level_at] = 2;
    // The sum is over the data before compression, so it is the same whichever method is chosen.
    put_le16(header, layout::level2_crc_at, member.directory ? 0 : crc16(member.data));
    header[layout::level2_os_at] = os_id;

    const std::uint8_t zero_crc[2] = {0, 0};
    // Two bytes of size and one of type come before the data, so this is where the CRC will go; it
    // has to be taken before the header is appended.
    const std::size_t crc_at = header.size() + 3;
    append_ext(header, ext_header_crc, zero_crc);
    if (!file_name.empty()) append_ext(header, ext_file_name, bytes_of(file_name));
    if (!directory.empty()) append_ext(header, ext_directory, directory);
    const std::uint8_t attribute_word[2] = {attributes, 0};
    append_ext(header, ext_attributes, attribute_word);
    // A next size of 0 closes the chain.
    header.push_back(0);
    header.push_back(0);
    // A total whose low byte is 0 reads as the end mark to readers that look
    // at the first byte only; one byte of padding after the chain avoids it.
    if (header.size() % 256 == 0) header.push_back(0);
    if (header.size() > 0xFFFF) throw std::invalid_argument("LZH header too long");
    // The total includes any padding byte, and it must be in place before the CRC below, which
    // covers it.
    put_le16(header, layout::size_at, static_cast<std::uint16_t>(header.size()));
    // The sum is taken while its own field still holds zeros, and only then stored there; anyone
    // checking it has to zero these two bytes first. Nothing in the header may change after this.
    put_le16(header, crc_at, crc16(header));

    header.insert(header.end(), body.begin(), body.end());
    return header;
}

std::vector<std::uint8_t> write_archive(std::span<const Member> members, Method method) {
    std::vector<std::uint8_t> out;
    for (const Member& m : members) {
        const auto bytes = encode_member(m, method);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // The end mark; without members it is the whole archive.
    out.push_back(0);
    return out;
}

Listing scan_archive(std::span<const std::uint8_t> archive) {
    return scan_archive(
        [&](std::uint64_t offset, std::span<std::uint8_t> into) {
            // Relies on `offset` lying within the archive, or the subtraction would wrap; fetch
            // returns before calling when it does not.
            const std::size_t n = std::min<std::size_t>(into.size(), archive.size() - offset);
            std::copy_n(archive.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
            return n;
        },
        archive.size());
}

Listing scan_archive(const ReadAt& read, std::uint64_t size) {
    Listing listing;
    if (size == 0) return listing;
    listing.first_header = find_first_header(read, size);
    std::uint64_t at = listing.first_header;
    // Only the header is read: its fixed part says how long it is, except
    // for a level-1 chain of extended headers, read again in a larger piece
    // when it runs past the first.
    constexpr std::size_t fixed_part = layout::common_size, chain_guess = 4096, largest_piece = 16 << 20;
    for (;;) {
        const Piece fixed = fetch(read, size, at, fixed_part);
        // An archive may also just stop after its last member, without an end mark.
        if (fixed.bytes.empty() || layout::is_end_mark(fixed.bytes)) break;
        std::size_t length = fixed_part;
        bool chain = false;
        if (fixed.bytes.size() == fixed_part) {
            const auto b = std::span<const std::uint8_t>(fixed.bytes);
            chain = b[layout::level_at] == 1;
            // Level 2 gives its whole length in 16 bits; the older levels give only the base
            // header's in one byte, and for level 1 a guess of 4096 bytes is added for the chain.
            length = b[layout::level_at] == 2 ? le16(b, layout::size_at)
                                              : std::size_t{b[layout::size_at]} + layout::size_field_overhead +
                                                    (chain ? chain_guess : 0);
        }
        // Never less than the fixed part, which read_entry demands even when the size field claims
        // a shorter header.
        Piece p = fetch(read, size, at, std::max(length, fixed_part));
        Entry e;
        for (;;) {
            try {
                e = read_entry(p.bytes, 0, size - at);
                break;
            } catch (const FormatError&) {
                // Only a level-1 chain can fail for want of bytes. The piece grows fourfold, from
                // about 4 KiB to 16 and 64, until the header parses or the piece holds the rest of
                // the archive or has reached 16 MiB; the error then stands.
                if (!chain || p.bytes.size() >= size - at || p.bytes.size() >= largest_piece) throw;
                p = fetch(read, size, at, p.bytes.size() * 4);
            }
        }
        e.offset = static_cast<std::size_t>(at);
        // The next header follows the data directly. An accepted header is never empty, so the
        // walk always moves forward.
        at += e.header_size + e.data_size;
        listing.entries.push_back(std::move(e));
    }
    return listing;
}

bool same_path(std::string_view a, std::string_view b) {
    // Folding replaces one byte by one byte, so paths of different lengths cannot match, and `b`
    // can be indexed along with `a` below.
    if (a.size() != b.size()) return false;
    auto fold = [](char c) {
        if (c == '/') return '\\';
        if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
        return c;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (is_lead(static_cast<std::uint8_t>(a[i])) && i + 1 < a.size()) {
            // Both bytes must agree exactly: folding the second would make 83h 61h and 83h 41h,
            // two different characters, equal.
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> rewrite_archive(std::span<const std::uint8_t> archive,
                                          const std::function<bool(const Entry&)>& leave_out,
                                          std::span<const Member> add, Method method) {
    const Listing listing = scan_archive(archive);
    // Kept as it is, so a self-extracting file keeps its program.
    std::vector<std::uint8_t> out(archive.begin(), archive.begin() + listing.first_header);
    std::size_t written = 0;
    for (const Entry& e : listing.entries) {
        if (leave_out && leave_out(e)) continue;
        // The old header goes along unchanged, so members of any accepted level or method survive
        // without being unpacked.
        out.insert(out.end(), archive.begin() + e.offset, archive.begin() + e.end());
        ++written;
    }
    for (const Member& m : add) {
        const auto bytes = encode_member(m, method);
        out.insert(out.end(), bytes.begin(), bytes.end());
        ++written;
    }
    // Whatever followed the old end mark is not carried over.
    out.push_back(0);
    // Bytes kept in front of the first header may, with what now follows
    // them, look like a header of their own; or the member now first may be
    // one the search for a first header passes by.
    const Listing again = scan_archive(out);
    // Compares where the members start and how many there are, not their contents; on a mismatch
    // the caller gets no bytes at all.
    if (again.first_header != listing.first_header || again.entries.size() != written)
        throw FormatError("the rewritten archive would not read back");
    return out;
}

std::vector<std::uint8_t> copy_without(std::span<const std::uint8_t> archive,
                                       std::span<const std::string> names) {
    // A name that matches no member is passed over silently, and one that occurs several times in
    // the archive removes each of its members.
    return rewrite_archive(archive, [&](const Entry& e) {
        for (const std::string& name : names)
            if (same_path(e.path, name)) return true;
        return false;
    });
}

}  // namespace machine::lzh
