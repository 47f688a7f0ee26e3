// PKZIP and PKUNZIP through Info-ZIP zip and unzip. The archive's names are
// read from its central directory by our own code, so that they are matched
// and converted as stored: unzip would translate the names of archives made
// on DOS and could take a name for a wildcard. Extraction hands unzip a
// private copy of the chosen members under plain names of our own; changes
// are made by zip on a private copy of the archive that replaces it only
// once zip has succeeded.
#include <algorithm>

#include "formats/byte_order.hpp"
#include "formats/zip_layout.hpp"
#include "machine/display/sjis.hpp"
#include "machine/dos/dos.hpp"
#include "machine/dos/host_fs.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/archiver_support.hpp"
#include "machine/tools/member_match.hpp"
#include "machine/tools/stand_in_archivers.hpp"
#include "machine/tools/switches.hpp"
#include "machine/tools/zip_names.hpp"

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
    bool utf8() const { return zip_name_is_utf8(flags, made_on, name); }
    bool encrypted() const { return flags & zip::flag_encrypted; }
    bool directory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\' || (external & 0x10)); }
};

// The central directory. Empty when the bytes are no ZIP archive this
// machine can read (ZIP64 and spanned archives included).
std::optional<std::vector<ZipEntry>> read_central_directory(std::span<const std::uint8_t> b) {
    if (b.size() < zip::end::size) return std::nullopt;
    std::size_t end = b.size() - zip::end::size;
    const std::size_t lowest =
        b.size() > zip::end::size + zip::end::max_comment ? b.size() - zip::end::size - zip::end::max_comment : 0;
    for (;; --end) {
        if (le32(b, end) == zip::end_signature &&
            end + zip::end::size + le16(b, end + zip::end::comment_length_at) <= b.size())
            break;
        if (end == lowest) return std::nullopt;
    }
    const auto record = b.subspan(end);
    const std::uint16_t count = le16(record, zip::end::entries_at);
    const std::uint32_t cd_size = le32(record, zip::end::directory_size_at);
    const std::uint32_t cd_offset = le32(record, zip::end::directory_offset_at);
    if (le16(record, zip::end::disk_at) != 0 || le16(record, zip::end::directory_disk_at) != 0 ||
        cd_offset == zip::size_in_zip64)
        return std::nullopt;
    if (static_cast<std::uint64_t>(cd_offset) + cd_size > end) return std::nullopt;
    // Bytes in front of the archive (a self-extracting program) move every offset.
    const std::size_t bias = end - cd_size - cd_offset;
    std::vector<ZipEntry> entries;
    std::size_t at = bias + cd_offset;
    for (unsigned i = 0; i < count; ++i) {
        namespace central = zip::central;
        if (at + central::size > end || le32(b, at) != zip::central_signature) return std::nullopt;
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
        e.local = bias + local;
        if (at + central::size + name_len > end) return std::nullopt;
        e.name.assign(reinterpret_cast<const char*>(b.data() + at + central::size), name_len);
        at += central::size + name_len + extra_len + comment_len;
        entries.push_back(std::move(e));
    }
    return entries;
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

std::optional<OpenZip> open_zip(Dos& dos, const std::string& path, Messages& out, bool may_be_missing) {
    return archiver::open_archive_as<ZipEntry>(
        dos, path, out, may_be_missing, [](std::span<const std::uint8_t> b) { return read_central_directory(b); },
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
    std::size_t i = 0;
    for (; i < args.size() && is_switch_word(args[i]); ++i) {
        const auto group = parse_switch_group(std::string_view(args[i]).substr(1));
        if (!group) {
            out.usage("スイッチが違います:", args[i]);
            return std::nullopt;
        }
        line.switches.add(*group);
    }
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
    if (i == args.size()) {
        out.usage(usage);
        return std::nullopt;
    }
    line.archive = args[i++];
    if (takes_target && i < args.size() && archiver::is_target_word(args[i])) line.target = args[i++];
    line.words.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return line;
}

std::string plain_member_name(std::size_t k) {
    std::string digits = std::to_string(k);
    return "F" + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
}

// A ZIP archive of the chosen members alone, each under the plain name
// "Fnnnnn" and without extra fields, so that unzip writes exactly the
// files we name. Empty when a member's local header is not where the
// central directory says.
std::optional<std::vector<std::uint8_t>> plain_name_copy(const OpenZip& z, std::span<const std::size_t> chosen) {
    std::vector<std::uint8_t> out, central;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const ZipEntry& e = z.entries[chosen[k]];
        const auto b = std::span<const std::uint8_t>(z.bytes);
        if (e.local + zip::local::size > b.size() || le32(b, e.local) != zip::local_signature) return std::nullopt;
        const std::size_t data = e.local + zip::local::size + le16(b, e.local + zip::local::name_length_at) +
                                 le16(b, e.local + zip::local::extra_length_at);
        if (data + e.packed > b.size()) return std::nullopt;
        const std::string name = plain_member_name(k);
        const std::size_t name_len = name.size();
        // Sizes and CRC now stand in the header, so no data descriptor follows.
        const std::uint16_t flags = e.flags & ~(zip::flag_descriptor | zip::flag_utf8);
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        append_le32(out, zip::local_signature);
        append_le16(out, e.version_needed);
        append_le16(out, flags);
        append_le16(out, e.method);
        append_le16(out, e.time);
        append_le16(out, e.date);
        append_le32(out, e.crc);
        append_le32(out, e.packed);
        append_le32(out, e.size);
        append_le16(out, name_len);
        append_le16(out, 0);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(data),
                   b.begin() + static_cast<std::ptrdiff_t>(data + e.packed));
        append_le32(central, zip::central_signature);
        append_le16(central, 20);  // made by: MS-DOS
        append_le16(central, e.version_needed);
        append_le16(central, flags);
        append_le16(central, e.method);
        append_le16(central, e.time);
        append_le16(central, e.date);
        append_le32(central, e.crc);
        append_le32(central, e.packed);
        append_le32(central, e.size);
        append_le16(central, name_len);
        append_le16(central, 0);
        append_le16(central, 0);
        append_le16(central, 0);
        append_le16(central, 0);
        append_le32(central, 0x20);
        append_le32(central, offset);
        central.insert(central.end(), name.begin(), name.end());
    }
    const std::uint32_t cd_offset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    append_le32(out, zip::end_signature);
    append_le16(out, 0);
    append_le16(out, 0);
    append_le16(out, static_cast<std::uint32_t>(chosen.size()));
    append_le16(out, static_cast<std::uint32_t>(chosen.size()));
    append_le32(out, static_cast<std::uint32_t>(central.size()));
    append_le32(out, cd_offset);
    append_le16(out, 0);
    return out;
}

int unzip_members(Machine& m, std::span<const std::string> args, StandInIo& io) {
    Messages out(io, 0);
    const auto line = parse_zip_line(args, "dno", true,
                                     "使い方: PKUNZIP [-d] [-n] [-o] 書庫 [解凍先\\] [ファイル名|*.*|@リスト]...", out);
    if (!line) return exit_codes::bad_command;
    Dos& dos = m.dos();
    const auto z = open_zip(dos, line->archive, out, false);
    if (!z) return exit_codes::bad_archive;
    WantedNames wanted = expand_wanted_names(dos, line->words);
    for (const std::string& list : wanted.unreadable_lists) out.error("リストファイルが読めません:", list);
    if (!wanted.unreadable_lists.empty()) return exit_codes::some_failed;
    if (wanted.names.empty()) wanted.names.push_back("*.*");
    const bool with_directories = line->switches.has('d');
    const MemberChoice choice = choose_members(wanted.names, z->forms, with_directories, false);
    bool trouble = !choice.not_found.empty();
    for (const std::string& name : choice.not_found) out.error("書庫にありません:", name);

    struct Planned {
        std::size_t entry;
        std::vector<std::string> inside;
    };
    std::vector<Planned> planned;
    for (std::size_t index : choice.chosen) {
        const ZipEntry& e = z->entries[index];
        const std::optional<std::string> name = dos_name(e);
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
        planned.push_back({index, std::move(*inside)});
    }
    if (planned.empty()) return trouble ? exit_codes::some_failed : exit_codes::ok;

    auto scratch = archiver::Scratch::make();
    if (!scratch) {
        out.error("作業用のディレクトリが作れません.");
        return exit_codes::bad_archive;
    }
    std::vector<std::size_t> indices;
    for (const Planned& p : planned) indices.push_back(p.entry);
    const auto copy = plain_name_copy(*z, indices);
    if (!copy || !archiver::replace_host_file(scratch->file("members.zip"), *copy)) {
        out.error("書庫が壊れています:", line->archive);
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
            out.error("解凍できません:", join_dos_path(planned[k].inside));
            trouble = true;
            continue;
        }
        const auto result = archiver::deliver_member(
            m, out, line->target, planned[k].inside, archiver::dos_time_to_host(e.date, e.time), replace,
            [&](const std::string& host_file) { return archiver::move_over(file, host_file); });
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

// zip runs on a private copy; the archive is replaced by what zip left only
// when zip succeeded, and removed should zip have removed the copy.
enum class Installed { replaced, removed, failed };
Installed install_result(Dos& dos, const std::string& archive, const std::string& host, const std::string& work) {
    host::Status st;
    if (host::status(work, st, false) != 0) return failed(dos.unlink(archive)) ? Installed::failed : Installed::removed;
    const auto bytes = archiver::read_host_file(work);
    if (!bytes || !read_central_directory(*bytes)) return Installed::failed;
    return archiver::replace_host_file(host, *bytes) ? Installed::replaced : Installed::failed;
}

int delete_members(Machine& m, const ZipLine& line, Messages& out) {
    Dos& dos = m.dos();
    if (line.words.empty()) {
        out.usage("削除するファイルの名前がありません.");
        return exit_codes::bad_command;
    }
    const auto z = open_zip(dos, line.archive, out, false);
    if (!z) return exit_codes::bad_archive;
    WantedNames wanted = expand_wanted_names(dos, line.words);
    for (const std::string& list : wanted.unreadable_lists) out.error("リストファイルが読めません:", list);
    if (!wanted.unreadable_lists.empty()) return exit_codes::some_failed;
    const MemberChoice choice = choose_members(wanted.names, z->forms, line.switches.has('p'), true);
    for (const std::string& name : choice.not_found) out.error("書庫にありません:", name);
    if (!choice.ambiguous.empty()) {
        for (const std::string& name : choice.ambiguous) out.error("複数のファイルに当てはまるので削除しません:", name);
        return exit_codes::some_failed;
    }
    if (choice.chosen.empty()) return exit_codes::some_failed;
    const auto host = archiver::writable_archive(dos, line.archive, out);
    if (!host) return exit_codes::bad_archive;
    auto scratch = archiver::Scratch::make();
    const std::string work = scratch ? scratch->file("work.zip") : std::string();
    if (!scratch || !archiver::replace_host_file(work, z->bytes)) {
        out.error("作業用のファイルが作れません.");
        return exit_codes::bad_archive;
    }
    // Stored names exactly, taken literally: no name is a wildcard or an option.
    std::vector<std::string> argv{"zip", "-q", "-nw", "-d", work, "--"};
    for (std::size_t index : choice.chosen) argv.push_back(z->entries[index].name);
    const archiver::ToolResult r = archiver::run_tool(m, argv, scratch->path());
    if (!r.started || r.exit_code != 0) {
        out.tool_output(r.output);
        out.error("削除できませんでした. 書庫はそのままです:", line.archive);
        return exit_codes::bad_archive;
    }
    const Installed installed = install_result(dos, line.archive, *host, work);
    if (installed == Installed::failed) {
        out.error("書庫が書き換えられません. 書庫はそのままです:", line.archive);
        return exit_codes::bad_archive;
    }
    for (std::size_t index : choice.chosen) out.file("削除:", dos_name(z->entries[index]).value_or(z->entries[index].name));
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
    const auto z = open_zip(dos, line.archive, out, true);
    if (!z) return exit_codes::bad_archive;
    std::vector<archiver::IncomingFile> files;
    bool trouble = !archiver::collect_files(dos, line.words, with_paths, recurse, line.archive, files, out);

    auto scratch = archiver::Scratch::make();
    if (!scratch) {
        out.error("作業用のディレクトリが作れません.");
        return exit_codes::bad_archive;
    }
    const std::string stage = scratch->file("stage");
    host::make_directory(stage);
    // Each file goes in under the name it already has in the archive, so that
    // zip replaces that member; a new one is stored the DOS way, in Shift-JIS.
    struct Staged {
        const archiver::IncomingFile* file;
        std::string name;
    };
    std::vector<Staged> staged;
    for (const archiver::IncomingFile& f : files) {
        std::string name;
        const ZipEntry* existing = nullptr;
        for (std::size_t i = 0; i < z->entries.size() && !existing; ++i)
            for (const std::string& form : z->forms[i])
                if (same_member_name(form, f.stored)) existing = &z->entries[i];
        if (existing) {
            // -u: an archive copy as new as the file is left alone.
            if (update && dos_stamp(existing->date, existing->time) >= dos_stamp(f.date, f.time)) continue;
            name = existing->name;
        } else {
            name = zip_separators(f.stored);
        }
        const auto source = dos.dos_to_host_path(f.dos_path);
        if (!source) {
            out.error("ファイルが読めません:", f.dos_path);
            trouble = true;
            continue;
        }
        // The stage holds the name's bytes as they are, directories and all.
        std::string path = stage;
        std::size_t start = 0;
        bool ok = true;
        for (std::size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
            path += "/" + name.substr(start, slash - start);
            host::make_directory(path);
        }
        path += "/" + name.substr(start);
        ok = archiver::copy_host_file(*source, path, true);
        if (!ok) {
            out.error("ファイルが読めません:", f.dos_path);
            trouble = true;
            continue;
        }
        staged.push_back({&f, name});
    }
    if (staged.empty()) return trouble ? exit_codes::some_failed : exit_codes::ok;

    const auto host = archiver::writable_archive(dos, line.archive, out);
    if (!host) return exit_codes::bad_archive;
    const std::string work = scratch->file("work.zip");
    if (!z->bytes.empty() && !archiver::replace_host_file(work, z->bytes)) {
        out.error("作業用のファイルが作れません.");
        return exit_codes::bad_archive;
    }
    std::vector<std::string> argv{"zip", "-q", "-X", "-D", "-nw", work, "--"};
    for (const Staged& s : staged) argv.push_back(s.name);
    const archiver::ToolResult r = archiver::run_tool(m, argv, stage);
    if (!r.started || r.exit_code != 0) {
        out.tool_output(r.output);
        out.error("格納できませんでした. 書庫も元のファイルもそのままです:", line.archive);
        return exit_codes::bad_archive;
    }
    if (install_result(dos, line.archive, *host, work) != Installed::replaced) {
        out.error("書庫が書き換えられません. 書庫も元のファイルもそのままです:", line.archive);
        return exit_codes::bad_archive;
    }
    for (const Staged& s : staged) {
        if (move && failed(dos.unlink(s.file->dos_path))) {
            out.error("元のファイルが削除できません:", s.file->dos_path);
            trouble = true;
        }
        out.file("格納:", s.file->stored);
    }
    out.summary(std::to_string(staged.size()) + " 個のファイルを格納しました.");
    return trouble ? exit_codes::some_failed : exit_codes::ok;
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
