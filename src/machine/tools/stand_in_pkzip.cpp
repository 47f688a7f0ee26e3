// PKZIP and PKUNZIP through Info-ZIP zip and unzip. The archive's names are
// read from its central directory by our own code, so that they are matched
// and converted as stored: unzip would translate the names of archives made
// on DOS and could take a name for a wildcard. Extraction hands unzip a
// private copy of the chosen members under plain names of our own; changes
// are made by zip on a private copy of the archive that replaces it only
// once zip has succeeded and every member it wrote decodes (by zlib, not by
// zip's own word) to its file's CRC-32. A Delete of names zip would not find
// as they are is our own copy of the other members.
#include <zlib.h>

#include <algorithm>

#include "formats/byte_order.hpp"
#include "formats/zip_layout.hpp"
#include "formats/zip_names.hpp"
#include "machine/display/sjis.hpp"
#include "machine/dos/dos.hpp"
#include "machine/dos/host_fs.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/archiver_support.hpp"
#include "machine/tools/member_match.hpp"
#include "machine/tools/stand_in_archivers.hpp"
#include "machine/tools/switches.hpp"
#include "machine/tools/tool_rewrite.hpp"

namespace machine {

namespace {

namespace zip = formats::zip;
using archiver::Messages;
using formats::append_le16;
using formats::append_le32;
using formats::le16;
using formats::le32;

struct ZipEntry {
    std::string name;  // as stored
    std::uint16_t version_needed = 0, flags = 0, method = 0, time = 0, date = 0;
    std::uint8_t made_on = 0;  // host system of "version made by"
    std::uint32_t crc = 0, packed = 0, size = 0, external = 0;
    std::size_t local = 0;  // where its local header lies in the file
    std::uint64_t central = 0;       // where its central directory record lies
    std::size_t central_length = 0;  // and its length
    bool utf8() const { return formats::zip_name_is_utf8(flags, made_on, name); }
    bool encrypted() const { return flags & zip::flag_encrypted; }
    bool directory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\' || (external & 0x10)); }
};

// Where the central directory and its end record lie.
struct EndRecord {
    std::uint64_t at = 0;        // the end record
    std::uint64_t bias = 0;      // bytes in front of the archive, which move every offset
    std::uint64_t directory = 0; // the central directory
    std::uint32_t directory_size = 0;
    std::uint16_t count = 0;
};

std::optional<EndRecord> find_end_record(const archiver::ArchiveSource& source) {
    const std::uint64_t size = source.size();
    if (size < zip::end::size) return std::nullopt;
    const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(size, zip::end::size + zip::end::max_comment));
    const std::uint64_t tail_at = size - tail_size;
    const auto tail = source.bytes(tail_at, tail_size);
    if (!tail) return std::nullopt;
    const auto t = std::span<const std::uint8_t>(*tail);
    std::size_t end = tail_size - zip::end::size;
    for (;; --end) {
        if (le32(t, end) == zip::end_signature &&
            end + zip::end::size + le16(t, end + zip::end::comment_length_at) <= tail_size)
            break;
        if (end == 0) return std::nullopt;
    }
    const auto record = t.subspan(end);
    const std::uint16_t count = le16(record, zip::end::entries_at);
    const std::uint32_t cd_size = le32(record, zip::end::directory_size_at);
    const std::uint32_t cd_offset = le32(record, zip::end::directory_offset_at);
    if (le16(record, zip::end::disk_at) != 0 || le16(record, zip::end::directory_disk_at) != 0 ||
        cd_offset == zip::size_in_zip64)
        return std::nullopt;
    const std::uint64_t end_record = tail_at + end;
    if (static_cast<std::uint64_t>(cd_offset) + cd_size > end_record) return std::nullopt;
    const std::uint64_t bias = end_record - cd_size - cd_offset;
    return EndRecord{end_record, bias, bias + cd_offset, cd_size, count};
}

// The central directory, read from the end of the file. Empty when it is no
// ZIP archive this machine can read (ZIP64 and spanned archives included).
std::optional<std::vector<ZipEntry>> read_central_directory(const archiver::ArchiveSource& source) {
    const auto found = find_end_record(source);
    if (!found) return std::nullopt;
    const std::uint64_t bias = found->bias;
    const std::uint16_t count = found->count;
    const auto directory = source.bytes(found->directory, found->directory_size);
    if (!directory) return std::nullopt;
    const auto b = std::span<const std::uint8_t>(*directory);
    std::vector<ZipEntry> entries;
    std::size_t at = 0;
    for (unsigned i = 0; i < count; ++i) {
        namespace central = zip::central;
        if (at + central::size > b.size() || le32(b, at) != zip::central_signature) return std::nullopt;
        const auto h = b.subspan(at, central::size);
        ZipEntry e;
        e.made_on = h[central::host_at];
        e.version_needed = le16(h, central::version_needed_at);
        e.flags = le16(h, central::flags_at);
        e.method = le16(h, central::method_at);
        e.time = le16(h, central::time_at);
        e.date = le16(h, central::date_at);
        e.crc = le32(h, central::crc_at);
        e.packed = le32(h, central::packed_size_at);
        e.size = le32(h, central::original_size_at);
        const std::size_t name_len = le16(h, central::name_length_at), extra_len = le16(h, central::extra_length_at),
                          comment_len = le16(h, central::comment_length_at);
        e.external = le32(h, central::external_attributes_at);
        const std::uint32_t local = le32(h, central::local_offset_at);
        if (e.packed == zip::size_in_zip64 || e.size == zip::size_in_zip64 || local == zip::size_in_zip64)
            return std::nullopt;
        e.local = static_cast<std::size_t>(bias + local);
        if (at + central::size + name_len > b.size()) return std::nullopt;
        e.name.assign(reinterpret_cast<const char*>(b.data() + at + central::size), name_len);
        e.central = found->directory + at;
        e.central_length = central::size + name_len + extra_len + comment_len;
        if (at + e.central_length > b.size()) return std::nullopt;
        at += e.central_length;
        entries.push_back(std::move(e));
    }
    return entries;
}

// Where a member's data begins, from its local header; nothing when the
// header is not where the central directory says.
std::optional<std::uint64_t> member_data(const archiver::ArchiveSource& source, const ZipEntry& e) {
    const auto local = source.bytes(e.local, 30);
    if (!local || le32(*local, 0) != zip::local_signature) return std::nullopt;
    const std::uint64_t data = e.local + zip::local::size + le16(*local, zip::local::name_length_at) +
                               le16(*local, zip::local::extra_length_at);
    if (data > source.size() || e.packed > source.size() - data) return std::nullopt;
    return data;
}

// A member decoded from the archive file: true when the data comes out at
// the central directory's length with the CRC-32 `crc`.
bool decodes_to(const archiver::ArchiveSource& source, const ZipEntry& e, std::uint32_t crc) {
    const auto data = member_data(source, e);
    if (!data || e.encrypted() || (e.method != 0 && e.method != 8)) return false;
    std::vector<std::uint8_t> in(1 << 16), out(1 << 16);
    uLong sum = crc32(0L, Z_NULL, 0);
    std::uint64_t total = 0;
    if (e.method == 0) {
        for (std::uint64_t at = 0; at < e.packed;) {
            const std::size_t n = source.read(*data + at, std::span<std::uint8_t>(in.data(), static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), e.packed - at))));
            if (n == 0) return false;
            sum = crc32(sum, in.data(), static_cast<uInt>(n));
            at += n;
            total += n;
        }
        return total == e.size && sum == crc;
    }
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    std::uint64_t at = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (z.avail_in == 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), e.packed - at));
            const std::size_t n = want == 0 ? 0 : source.read(*data + at, std::span<std::uint8_t>(in.data(), want));
            if (n == 0) break;
            at += n;
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        const std::size_t produced = out.size() - z.avail_out;
        sum = crc32(sum, out.data(), static_cast<uInt>(produced));
        total += produced;
    }
    inflateEnd(&z);
    return status == Z_STREAM_END && total == e.size && sum == crc;
}

bool same_member(const ZipEntry& a, const ZipEntry& b) {
    return a.name == b.name && a.crc == b.crc && a.size == b.size && a.packed == b.packed && a.method == b.method;
}

std::uint32_t dos_stamp(std::uint16_t date, std::uint16_t time) { return (std::uint32_t{date} << 16) | time; }

// "\" separators to "/", leaving a "\" that is a trail byte alone.
std::string zip_separators(std::string_view dos_path) {
    std::string out;
    for (std::size_t i = 0; i < dos_path.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(dos_path[i]);
        if (is_sjis_lead(b) && i + 1 < dos_path.size()) {
            out += dos_path[i];
            out += dos_path[++i];
        } else {
            out += b == '\\' ? '/' : dos_path[i];
        }
    }
    return out;
}

// The name in Shift-JIS, as DOS would see it.
std::optional<std::string> dos_name(const ZipEntry& e) {
    if (e.utf8()) return utf8_to_cp932(e.name);
    return e.name;
}

using OpenZip = archiver::OpenedArchive<ZipEntry>;

std::optional<OpenZip> open_zip(Dos& dos, const std::string& path, Messages& out, bool may_be_missing,
                                bool to_change) {
    return archiver::open_archive_as<ZipEntry>(
        dos, path, out, may_be_missing, to_change,
        [](const archiver::ArchiveSource& s) { return read_central_directory(s); },
        "ZIP 書庫ではありません:", [](const ZipEntry& e) { return member_name_forms(e.name, true); });
}

struct ZipLine {
    Switches switches;
    std::string archive;
    std::string target;
    std::vector<std::string> words;
};

std::optional<ZipLine> parse_zip_line(std::span<const std::string> args, std::string_view known, bool takes_target,
                                      std::string_view usage, Messages& out) {
    ZipLine line;
    const std::optional<std::size_t> after = archiver::take_switch_words(args, 0, line.switches, out);
    if (!after) return std::nullopt;
    if (const Switch* s = line.switches.first_unknown(known)) {
        out.usage("使えないスイッチです:", switch_text(*s));
        return std::nullopt;
    }
    for (const Switch& s : line.switches.all()) {
        if (s.value >= 0) {
            out.usage("使えないスイッチです:", switch_text(s));
            return std::nullopt;
        }
    }
    auto operands = archiver::take_operands(args, *after, takes_target, usage, out);
    if (!operands) return std::nullopt;
    line.archive = std::move(operands->archive);
    line.target = std::move(operands->target);
    line.words = std::move(operands->words);
    return line;
}

std::string plain_member_name(std::size_t k) {
    std::string digits = std::to_string(k);
    return "F" + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
}

// A ZIP archive of the chosen members alone, each under the plain name
// "Fnnnnn" and without extra fields, so that unzip writes exactly the
// files we name; written to `host_path`. `misplaced` when a member's local
// header is not where the central directory says; the host error of a
// failed write otherwise (0: written).
struct PlainCopy {
    bool misplaced = false;
    int error = 0;
};
PlainCopy plain_name_copy(const OpenZip& z, std::span<const std::size_t> chosen, const std::string& host_path) {
    PlainCopy result;
    host::File file;
    if ((result.error = file.create(host_path, true, false)) != 0) return result;
    std::uint64_t position = 0;
    const auto write = [&](const std::vector<std::uint8_t>& bytes) {
        std::size_t n = 0;
        if (result.error == 0) result.error = file.write(bytes, n);
        position += n;
    };
    std::vector<std::uint8_t> central;
    for (std::size_t k = 0; k < chosen.size() && result.error == 0; ++k) {
        const ZipEntry& e = z.entries[chosen[k]];
        const auto data = member_data(z.source, e);
        if (!data) {
            result.misplaced = true;
            return result;
        }
        const std::string name = plain_member_name(k);
        const std::size_t name_len = name.size();
        // Sizes and CRC now stand in the header, so no data descriptor follows.
        const std::uint16_t flags = e.flags & ~(zip::flag_descriptor | zip::flag_utf8);
        const std::uint32_t offset = static_cast<std::uint32_t>(position);
        // The fields both headers hold, from "version needed" to the name's length.
        const auto append_member_fields = [&](std::vector<std::uint8_t>& header) {
            append_le16(header, e.version_needed);
            append_le16(header, flags);
            append_le16(header, e.method);
            append_le16(header, e.time);
            append_le16(header, e.date);
            append_le32(header, e.crc);
            append_le32(header, e.packed);
            append_le32(header, e.size);
            append_le16(header, name_len);
        };
        std::vector<std::uint8_t> local;
        append_le32(local, zip::local_signature);
        append_member_fields(local);
        append_le16(local, 0);
        local.insert(local.end(), name.begin(), name.end());
        write(local);
        if (result.error == 0) result.error = file.copy_from(z.source.file(), *data, e.packed);
        position += e.packed;
        append_le32(central, zip::central_signature);
        append_le16(central, 20);  // made by: MS-DOS
        append_member_fields(central);
        append_le16(central, 0);
        append_le16(central, 0);
        append_le16(central, 0);
        append_le16(central, 0);
        append_le32(central, 0x20);
        append_le32(central, offset);
        central.insert(central.end(), name.begin(), name.end());
    }
    const std::uint32_t cd_offset = static_cast<std::uint32_t>(position);
    std::vector<std::uint8_t> end = central;
    append_le32(end, zip::end_signature);
    append_le16(end, 0);
    append_le16(end, 0);
    append_le16(end, static_cast<std::uint32_t>(chosen.size()));
    append_le16(end, static_cast<std::uint32_t>(chosen.size()));
    append_le32(end, static_cast<std::uint32_t>(central.size()));
    append_le32(end, cd_offset);
    append_le16(end, 0);
    write(end);
    if (result.error == 0) result.error = file.extend_to_position();
    return result;
}

int unzip_members(Machine& m, std::span<const std::string> args, StandInIo& io) {
    Messages out(io, 0);
    const auto line = parse_zip_line(args, "dno", true,
                                     "使い方: PKUNZIP [-d] [-n] [-o] 書庫 [解凍先\\] [ファイル名|*.*|@リスト]...", out);
    if (!line) return exit_codes::bad_command;
    Dos& dos = m.dos();
    const auto z = open_zip(dos, line->archive, out, false, false);
    if (!z) return exit_codes::bad_archive;
    out.file(archiver::extract_opening, line->archive);
    WantedNames wanted = expand_wanted_names(dos, line->words);
    for (const std::string& list : wanted.unreadable_lists) out.error("リストファイルが読めません:", list);
    if (!wanted.unreadable_lists.empty()) return exit_codes::some_failed;
    if (wanted.names.empty()) wanted.names.push_back("*.*");
    const bool with_directories = line->switches.has('d');
    const MemberChoice choice = choose_members(wanted.names, z->forms, with_directories);
    bool trouble = archiver::report_choice(out, choice, "解凍しません");

    struct Planned {
        std::size_t entry;
        std::vector<std::string> inside;
        std::string host_name;  // the real name of a last component with no Shift-JIS form
    };
    std::vector<Planned> planned;
    for (std::size_t index : choice.chosen) {
        const ZipEntry& e = z->entries[index];
        std::optional<std::string> name = dos_name(e);
        std::string host_name;
        // A UTF-8 name whose last component alone has no Shift-JIS form: DOS
        // sees it as the list shows it, the host gets its real name.
        if (!name && e.utf8()) {
            const std::size_t cut = last_component_start(e.name);
            const auto dir = utf8_to_cp932(std::string_view(e.name).substr(0, cut));
            const std::string last = e.name.substr(cut);
            if (dir && !last.empty() && member_path_inside(last)) {
                name = *dir + utf8_to_cp932_lossy(last, '_');
                host_name = last;
            }
        }
        std::optional<std::vector<std::string>> inside = name ? member_path_inside(*name) : std::nullopt;
        if (!inside) {
            out.error("解凍先の外を指す名前か, 使えない名前なので解凍しません:", name.value_or(e.name));
            trouble = true;
            continue;
        }
        if (e.directory()) {
            if (!with_directories) continue;
            if (const auto dir = archiver::make_directories(dos, line->target, *inside)) {
                out.error("ディレクトリが作成できません:", *dir);
                trouble = true;
            }
            continue;
        }
        if (e.encrypted()) {
            out.error("暗号化されているので解凍できません:", join_dos_path(*inside));
            trouble = true;
            continue;
        }
        if (!with_directories) inside = std::vector<std::string>{inside->back()};
        planned.push_back({index, std::move(*inside), std::move(host_name)});
    }
    if (planned.empty()) return trouble ? exit_codes::some_failed : exit_codes::ok;

    archiver::show_lines_now(m);
    auto scratch = archiver::Scratch::make();
    if (!scratch) {
        out.error("作業用のディレクトリが作れません.");
        return exit_codes::bad_archive;
    }
    std::vector<std::size_t> indices;
    for (const Planned& p : planned) indices.push_back(p.entry);
    const PlainCopy copy = plain_name_copy(*z, indices, scratch->file("members.zip"));
    if (copy.misplaced) {
        out.error("書庫が壊れています:", line->archive);
        return exit_codes::bad_archive;
    }
    if (copy.error != 0) {
        archiver::report_write_error(out, copy.error, "作業用のファイルが作れません.", {});
        return exit_codes::bad_archive;
    }
    const std::string staged = scratch->file("out");
    const archiver::ToolResult r =
        archiver::run_tool(m, {"unzip", "-qq", "-o", scratch->file("members.zip"), "-d", staged}, scratch->path());
    if (!r.started || r.exit_code > 1) {
        // unzip still writes the members it could; those are delivered.
        out.tool_output(r.output);
        trouble = true;
    }

    const archiver::Replace replace = line->switches.has('n') ? archiver::Replace::when_older : archiver::Replace::always;
    int written = 0;
    for (std::size_t k = 0; k < planned.size(); ++k) {
        const ZipEntry& e = z->entries[planned[k].entry];
        const std::string file = staged + "/" + plain_member_name(k);
        host::Status st;
        if (host::status(file, st, false) != 0 || st.type != host::Type::file || st.size != e.size) {
            archiver::report_short_output(out, staged, e.size - std::min<std::uint64_t>(st.size, e.size), "解凍できません:",
                                          join_dos_path(planned[k].inside));
            trouble = true;
            continue;
        }
        const auto result = archiver::deliver_member(
            m, out, line->target, planned[k].inside, archiver::dos_time_to_host(e.date, e.time), replace,
            [&](const std::string& host_file) { return archiver::move_over(file, host_file); }, planned[k].host_name);
        if (result == archiver::Delivered::written) {
            ++written;
            out.file("解凍:", join_dos_path(planned[k].inside));
        } else if (result == archiver::Delivered::failed) {
            trouble = true;
        }
    }
    out.summary(std::to_string(written) + " 個のファイルを解凍しました.");
    return trouble ? exit_codes::some_failed : exit_codes::ok;
}

std::vector<ZipEntry> entries_of(const std::string& host_path, bool& readable) {
    archiver::ArchiveSource work;
    readable = false;
    if (archiver::ArchiveSource::open(host_path, work) != 0) return {};
    auto entries = read_central_directory(work);
    readable = entries.has_value();
    return entries.value_or(std::vector<ZipEntry>{});
}

// A stored name that zip -d -nw finds as it is: zip drops a leading "/" or
// "./" from the names it is given, and matches names above ASCII only in
// the host's locale. Others are left out by our own copy.
bool zip_takes_literally(std::string_view name) {
    if (name.empty() || name[0] == '/' || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The archive without the chosen members, by our own copy, written beside
// it: every other member's local record (a data descriptor included) and
// central record byte for byte, only the offsets moved; what stands in
// front of the first record and the archive comment stay. False when the
// records do not lie where the directory says or the file cannot be
// written (reported).
bool copy_without(const OpenZip& z, std::span<const std::size_t> chosen, archiver::NewFile& file,
                  const std::string& dos_name, Messages& out) {
    const archiver::ArchiveSource& source = z.source;
    const auto end = find_end_record(source);
    if (!end) return false;
    std::vector<bool> leaving(z.entries.size(), false);
    for (std::size_t index : chosen) leaving[index] = true;
    // A record runs up to the next one, or to the central directory.
    std::vector<std::size_t> order(z.entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t x, std::size_t y) { return z.entries[x].local < z.entries[y].local; });
    const std::uint64_t first = order.empty() ? end->directory : z.entries[order.front()].local;
    if (first > end->directory) return false;

    file.copy(source.file(), 0, first);
    std::vector<std::uint64_t> moved_to(z.entries.size(), 0);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const ZipEntry& e = z.entries[order[k]];
        const std::uint64_t record_end = k + 1 < order.size() ? z.entries[order[k + 1]].local : end->directory;
        if (record_end <= e.local || !member_data(source, e)) return false;
        if (leaving[order[k]]) continue;
        moved_to[order[k]] = file.position() - end->bias;
        file.copy(source.file(), e.local, record_end - e.local);
    }
    const std::uint64_t directory = file.position();
    std::uint16_t kept = 0;
    for (std::size_t i = 0; i < z.entries.size(); ++i) {
        if (leaving[i]) continue;
        auto record = source.bytes(z.entries[i].central, z.entries[i].central_length);
        if (!record) return false;
        std::vector<std::uint8_t> offset;
        append_le32(offset, static_cast<std::uint32_t>(moved_to[i]));
        std::copy(offset.begin(), offset.end(), record->begin() + zip::central::local_offset_at);
        file.write(*record);
        ++kept;
    }
    std::vector<std::uint8_t> tail;
    append_le32(tail, zip::end_signature);
    append_le16(tail, 0);
    append_le16(tail, 0);
    append_le16(tail, kept);
    append_le16(tail, kept);
    append_le32(tail, static_cast<std::uint32_t>(file.position() - directory));
    append_le32(tail, static_cast<std::uint32_t>(directory - end->bias));
    file.write(tail);
    // The comment's length and the comment, as they were.
    const std::uint64_t comment = end->at + zip::end::comment_length_at;
    file.copy(source.file(), comment, source.size() - comment);
    if (!file.finish()) {
        archiver::report_write_error(out, file.error(), "書庫が書き換えられません. 書庫はそのままです:", dos_name);
        return false;
    }
    return true;
}

int delete_members(Machine& m, const ZipLine& line, Messages& out) {
    Dos& dos = m.dos();
    if (line.words.empty()) {
        out.usage("削除するファイルの名前がありません.");
        return exit_codes::bad_command;
    }
    const auto z = open_zip(dos, line.archive, out, false, true);
    if (!z) return exit_codes::bad_archive;
    WantedNames wanted = expand_wanted_names(dos, line.words);
    for (const std::string& list : wanted.unreadable_lists) out.error("リストファイルが読めません:", list);
    if (!wanted.unreadable_lists.empty()) return exit_codes::some_failed;
    const MemberChoice choice = choose_members(wanted.names, z->forms, line.switches.has('p'));
    archiver::report_choice(out, choice, "削除しません");
    if (!choice.ambiguous.empty()) return exit_codes::some_failed;
    if (choice.chosen.empty()) return exit_codes::some_failed;
    std::vector<ZipEntry> rest;
    for (std::size_t i = 0; i < z->entries.size(); ++i)
        if (std::find(choice.chosen.begin(), choice.chosen.end(), i) == choice.chosen.end())
            rest.push_back(z->entries[i]);
    // What is left must be every other member, as it was.
    const auto holds_the_rest = [&](const std::string& host_path) {
        host::Status st;
        if (host::status(host_path, st, false) != 0) return rest.empty();
        bool readable = false;
        const std::vector<ZipEntry> left = entries_of(host_path, readable);
        return readable && std::equal(left.begin(), left.end(), rest.begin(), rest.end(), same_member);
    };
    // Each member is named as the work begins; the summary tells it was done.
    for (std::size_t index : choice.chosen) out.file("削除:", dos_name(z->entries[index]).value_or(z->entries[index].name));
    archiver::show_lines_now(m);
    const bool by_zip = std::all_of(choice.chosen.begin(), choice.chosen.end(),
                                    [&](std::size_t i) { return zip_takes_literally(z->entries[i].name); });
    if (by_zip) {
        auto work = archiver::ToolWork::make("work.zip", out);
        if (!work) return exit_codes::bad_archive;
        // Stored names exactly, taken literally: no name is a wildcard or an option.
        std::vector<std::string> argv{"zip", "-q", "-nw", "-d", work->work(), "--"};
        for (std::size_t index : choice.chosen) argv.push_back(z->entries[index].name);
        if (!archiver::delete_with_tool(m, *work, z->source, line.archive, argv,
                                        [&] { return holds_the_rest(work->work()); }, out))
            return exit_codes::bad_archive;
    } else {
        auto file = archiver::NewFile::beside(z->source.host_path());
        if (!file) {
            out.error("ファイルが作成できません:", line.archive);
            return exit_codes::bad_archive;
        }
        if (!copy_without(*z, choice.chosen, *file, line.archive, out) || !holds_the_rest(file->path())) {
            out.error("削除できませんでした. 書庫はそのままです:", line.archive);
            return exit_codes::bad_archive;
        }
        if (!file->replace(z->source, out, line.archive)) return exit_codes::bad_archive;
    }
    out.summary(std::to_string(choice.chosen.size()) + " 個のファイルを削除しました.");
    return choice.not_found.empty() ? exit_codes::ok : exit_codes::some_failed;
}

int add_files(Machine& m, const ZipLine& line, Messages& out) {
    Dos& dos = m.dos();
    if (line.words.empty()) {
        out.usage("格納するファイルの名前がありません.");
        return exit_codes::bad_command;
    }
    const bool with_paths = line.switches.has('p');
    const bool recurse = line.switches.has('r');
    const bool update = line.switches.has('u');
    const bool move = line.switches.has('m');
    const auto z = open_zip(dos, line.archive, out, true, true);
    if (!z) return exit_codes::bad_archive;
    std::vector<archiver::IncomingFile> files;
    bool trouble = !archiver::collect_files(dos, line.words, with_paths, recurse, line.archive, files, out);

    auto work = archiver::ToolWork::make("work.zip", out);
    if (!work) return exit_codes::bad_archive;
    // Each file goes in under the name it already has in the archive, so that
    // zip replaces that member; a new one is stored the DOS way, in Shift-JIS.
    const auto name_for = [&](const archiver::IncomingFile& f) -> std::optional<std::string> {
        const ZipEntry* existing = nullptr;
        for (std::size_t i = 0; i < z->entries.size() && !existing; ++i)
            for (const std::string& form : z->forms[i])
                if (same_member_name(form, f.stored)) existing = &z->entries[i];
        if (!existing) return zip_separators(f.stored);
        // -u: an archive copy as new as the file is left alone.
        if (update && dos_stamp(existing->date, existing->time) >= dos_stamp(f.date, f.time)) return std::nullopt;
        return existing->name;
    };
    const std::vector<archiver::StagedFile> staged = work->stage_files(dos, files, name_for, out, trouble);
    if (staged.empty()) return trouble ? exit_codes::some_failed : exit_codes::ok;

    archiver::AddTool tool;
    tool.command = [](const std::string& work_zip, std::span<const std::string> names, bool store) {
        std::vector<std::string> argv{"zip", "-q", "-X", "-D", "-nw"};
        if (store) argv.push_back("-0");
        argv.push_back(work_zip);
        argv.push_back("--");
        argv.insert(argv.end(), names.begin(), names.end());
        return argv;
    };
    tool.broken = [&](Machine&, const archiver::ToolWork& w,
                      std::span<const archiver::StagedFile> in) -> std::optional<std::vector<std::size_t>> {
        archiver::ArchiveSource result;
        if (archiver::ArchiveSource::open(w.work(), result) != 0) return std::nullopt;
        const auto entries = read_central_directory(result);
        if (!entries) return std::nullopt;
        const auto find = [&](const std::string& name) -> const ZipEntry* {
            for (const ZipEntry& e : *entries)
                if (e.name == name) return &e;
            return nullptr;
        };
        // The members the files did not replace are there as they were.
        for (const ZipEntry& old : z->entries) {
            const bool replaced =
                std::any_of(in.begin(), in.end(), [&](const archiver::StagedFile& s) { return s.name == old.name; });
            const ZipEntry* now = find(old.name);
            if (!replaced && (!now || !same_member(*now, old))) return std::nullopt;
        }
        std::vector<std::size_t> broken;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const ZipEntry* e = find(in[i].name);
            const auto crc = archiver::host_file_crc32(in[i].source_path);
            if (!e || !crc || e->size != in[i].size || e->crc != *crc || !decodes_to(result, *e, *crc)) broken.push_back(i);
        }
        return broken;
    };
    return archiver::add_with_tool(m, *work, z->source, line.archive, staged, tool, move, trouble, out);
}

int zip_files(Machine& m, std::span<const std::string> args, StandInIo& io) {
    Messages out(io, 0);
    const auto line = parse_zip_line(args, "admupr", false,
                                     "使い方: PKZIP -d 書庫 ファイル名... / PKZIP [-a|-m][-u][-p][-r] 書庫 ファイル名...", out);
    if (!line) return exit_codes::bad_command;
    if (line->switches.has('d')) {
        if (line->switches.first_unknown("dp")) {
            out.usage("-d と一緒には使えないスイッチがあります.");
            return exit_codes::bad_command;
        }
        return delete_members(m, *line, out);
    }
    return add_files(m, *line, out);
}

}  // namespace

std::unique_ptr<StandIn> make_pkzip_stand_in() { return make_stand_in("PKZIP", "PKZIP.EXE", zip_files); }
std::unique_ptr<StandIn> make_pkunzip_stand_in() { return make_stand_in("PKUNZIP", "PKUNZIP.EXE", unzip_members); }

}  // namespace machine
