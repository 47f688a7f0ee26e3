// PKARC and PKPAK (put in, delete) and PKXARC and PKUNPAK (extract) through
// arc. Our own walk over the ARC headers finds the members, so that arc only
// ever gets the exact names it stores, and a stored name that would lead
// out of the target ("/ETC/X", "..\X") never reaches arc, which writes the
// names it stores as host paths. arc works in a private directory on a
// private copy of the archive; the results are put in place by us.
#include <algorithm>

#include "formats/arc_layout.hpp"
#include "formats/byte_order.hpp"
#include "machine/dos/dos.hpp"
#include "machine/dos/host_fs.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/archiver_support.hpp"
#include "machine/tools/member_match.hpp"
#include "machine/tools/stand_in_archivers.hpp"
#include "machine/tools/switches.hpp"

namespace machine {

namespace {

using archiver::Messages;

struct ArcEntry {
    std::string name;
    std::uint8_t method = 0;
    std::uint32_t packed = 0, size = 0;
    std::uint16_t date = 0, time = 0;
};

// The members in order; empty when the headers cannot be walked. An empty
// file, or one that ends without the end mark after whole members, is read.
std::optional<std::vector<ArcEntry>> read_arc(std::span<const std::uint8_t> b) {
    namespace arc = formats::arc;
    std::vector<ArcEntry> out;
    std::size_t at = 0;
    while (at < b.size()) {
        if (b[at + arc::marker_at] != arc::marker || at + arc::name_at > b.size()) return std::nullopt;
        const std::uint8_t method = b[at + arc::method_at];
        if (method == arc::method_end) break;
        const std::size_t header = arc::header_size_of(method);
        if (at + header > b.size()) return std::nullopt;
        const auto h = b.subspan(at, header);
        ArcEntry e;
        e.method = method;
        const auto* name = reinterpret_cast<const char*>(&h[arc::name_at]);
        e.name.assign(name, std::find(name, name + arc::name_size, '\0'));
        e.packed = formats::le32(h, arc::packed_size_at);
        e.date = formats::le16(h, arc::date_at);
        e.time = formats::le16(h, arc::time_at);
        e.size = method == arc::method_old_stored ? e.packed : formats::le32(h, arc::original_size_at);
        at += header;
        if (e.packed > b.size() - at) return std::nullopt;
        at += e.packed;
        out.push_back(std::move(e));
    }
    return out;
}

// A stored name that arc may be given and that stays inside the target:
// one plain component, no wildcard.
bool plain_name(std::string_view name) {
    const auto inside = member_path_inside(name);
    if (!inside || inside->size() != 1 || (*inside)[0] != name) return false;
    return name.find_first_of("*?[]") == std::string_view::npos;
}

using OpenArc = archiver::OpenedArchive<ArcEntry>;

std::optional<OpenArc> open_arc(Dos& dos, const std::string& path, Messages& out, bool may_be_missing) {
    return archiver::open_archive_as<ArcEntry>(
        dos, path, out, may_be_missing, [](std::span<const std::uint8_t> b) { return read_arc(b); },
        "ARC 書庫ではありません:", [](const ArcEntry& e) { return member_name_forms(e.name, false); });
}

std::optional<WantedNames> wanted_names(Dos& dos, std::span<const std::string> words, Messages& out) {
    WantedNames wanted = expand_wanted_names(dos, words);
    for (const std::string& list : wanted.unreadable_lists) out.error("リストファイルが読めません:", list);
    if (!wanted.unreadable_lists.empty()) return std::nullopt;
    return wanted;
}

int extract(Machine& m, std::span<const std::string> args, StandInIo& io, std::string_view program) {
    Messages out(io, 0);
    Switches switches;
    std::size_t i = 0;
    for (; i < args.size() && is_switch_word(args[i]); ++i) {
        const auto group = parse_switch_group(std::string_view(args[i]).substr(1));
        if (!group) {
            out.usage("スイッチが違います:", args[i]);
            return exit_codes::bad_command;
        }
        switches.add(*group);
    }
    if (const Switch* s = switches.first_unknown("no"); s || i == args.size()) {
        out.usage(std::string("使い方: ") + std::string(program) + " [-n] [-o] 書庫 [解凍先\\] [ファイル名|*.*]...",
                  s ? switch_text(*s) : std::string());
        return exit_codes::bad_command;
    }
    const std::string archive = args[i++];
    std::string target;
    if (i < args.size() && archiver::is_target_word(args[i])) target = args[i++];
    Dos& dos = m.dos();
    const auto a = open_arc(dos, archive, out, false);
    if (!a) return exit_codes::bad_archive;
    auto wanted = wanted_names(dos, args.subspan(i), out);
    if (!wanted) return exit_codes::some_failed;
    if (wanted->names.empty()) wanted->names.push_back("*.*");
    const MemberChoice choice = choose_members(wanted->names, a->forms, false, false);
    bool trouble = !choice.not_found.empty();
    for (const std::string& name : choice.not_found) out.error("書庫にありません:", name);

    std::vector<std::size_t> planned;
    for (std::size_t index : choice.chosen) {
        const ArcEntry& e = a->entries[index];
        if (!plain_name(e.name)) {
            out.error("解凍先の外を指す名前か, 使えない名前なので解凍しません:", e.name);
            trouble = true;
            continue;
        }
        // Two members of one name: the later one is what arc leaves.
        planned.erase(std::remove_if(planned.begin(), planned.end(),
                                     [&](std::size_t k) { return a->entries[k].name == e.name; }),
                      planned.end());
        planned.push_back(index);
    }
    if (planned.empty()) return trouble ? exit_codes::some_failed : exit_codes::ok;

    auto scratch = archiver::Scratch::make();
    if (!scratch || !archiver::replace_host_file(scratch->file("WORK.ARC"), a->bytes)) {
        out.error("作業用のディレクトリが作れません.");
        return exit_codes::bad_archive;
    }
    const std::string stage = scratch->file("stage");
    host::make_directory(stage);
    std::vector<std::string> argv{"arc", "xo", scratch->file("WORK.ARC")};
    for (std::size_t index : planned) argv.push_back(a->entries[index].name);
    const archiver::ToolResult r = archiver::run_tool(m, argv, stage);
    if (!r.started || r.exit_code != 0) {
        out.tool_output(r.output);
        trouble = true;
    }
    const archiver::Replace replace = switches.has('n') ? archiver::Replace::when_older : archiver::Replace::always;
    int written = 0;
    for (std::size_t index : planned) {
        const ArcEntry& e = a->entries[index];
        const std::string file = stage + "/" + e.name;
        host::Status st;
        if (host::status(file, st, false) != 0 || st.type != host::Type::file || st.size != e.size) {
            out.error("解凍できません:", e.name);
            trouble = true;
            continue;
        }
        const std::vector<std::string> inside{e.name};
        const auto result =
            archiver::deliver_member(m, out, target, inside, archiver::dos_time_to_host(e.date, e.time), replace,
                                     [&](const std::string& host_file) { return archiver::move_over(file, host_file); });
        if (result == archiver::Delivered::written) {
            ++written;
            out.file("解凍:", e.name);
        } else if (result == archiver::Delivered::failed) {
            trouble = true;
        }
    }
    out.summary(std::to_string(written) + " 個のファイルを解凍しました.");
    return trouble ? exit_codes::some_failed : exit_codes::ok;
}

// What arc left in the private copy replaces the archive, an emptied one
// included, once it reads as an archive.
bool install_result(const std::string& host, const std::string& work) {
    const auto bytes = archiver::read_host_file(work);
    return bytes && read_arc(*bytes) && archiver::replace_host_file(host, *bytes);
}

int delete_members(Machine& m, const std::string& archive, std::span<const std::string> words, Messages& out) {
    Dos& dos = m.dos();
    if (words.empty()) {
        out.usage("削除するファイルの名前がありません.");
        return exit_codes::bad_command;
    }
    const auto a = open_arc(dos, archive, out, false);
    if (!a) return exit_codes::bad_archive;
    auto wanted = wanted_names(dos, words, out);
    if (!wanted) return exit_codes::some_failed;
    const MemberChoice choice = choose_members(wanted->names, a->forms, false, true);
    for (const std::string& name : choice.not_found) out.error("書庫にありません:", name);
    if (!choice.ambiguous.empty()) {
        for (const std::string& name : choice.ambiguous) out.error("複数のファイルに当てはまるので削除しません:", name);
        return exit_codes::some_failed;
    }
    std::vector<std::string> names;
    for (std::size_t index : choice.chosen) {
        const std::string& name = a->entries[index].name;
        if (name.empty() || name.find_first_of("*?[]") != std::string::npos) {
            out.error("この名前は削除できません:", name);
            return exit_codes::some_failed;
        }
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    if (names.empty()) return exit_codes::some_failed;
    const auto host = archiver::writable_archive(dos, archive, out);
    if (!host) return exit_codes::bad_archive;
    auto scratch = archiver::Scratch::make();
    const std::string work = scratch ? scratch->file("WORK.ARC") : std::string();
    if (!scratch || !archiver::replace_host_file(work, a->bytes)) {
        out.error("作業用のファイルが作れません.");
        return exit_codes::bad_archive;
    }
    std::vector<std::string> argv{"arc", "d", work};
    argv.insert(argv.end(), names.begin(), names.end());
    const archiver::ToolResult r = archiver::run_tool(m, argv, scratch->path());
    if (!r.started || r.exit_code != 0 || !install_result(*host, work)) {
        out.tool_output(r.output);
        out.error("削除できませんでした. 書庫はそのままです:", archive);
        return exit_codes::bad_archive;
    }
    for (const std::string& name : names) out.file("削除:", name);
    out.summary(std::to_string(names.size()) + " 個のファイルを削除しました.");
    return choice.not_found.empty() ? exit_codes::ok : exit_codes::some_failed;
}

int add_files(Machine& m, const std::string& archive, std::span<const std::string> words, bool move, bool update,
              Messages& out) {
    Dos& dos = m.dos();
    if (words.empty()) {
        out.usage("格納するファイルの名前がありません.");
        return exit_codes::bad_command;
    }
    const auto a = open_arc(dos, archive, out, true);
    if (!a) return exit_codes::bad_archive;
    std::vector<archiver::IncomingFile> files;
    bool trouble = !archiver::collect_files(dos, words, false, false, archive, files, out);
    auto scratch = archiver::Scratch::make();
    if (!scratch) {
        out.error("作業用のディレクトリが作れません.");
        return exit_codes::bad_archive;
    }
    const std::string stage = scratch->file("stage");
    host::make_directory(stage);
    struct Staged {
        const archiver::IncomingFile* file;
        std::string name;
    };
    std::vector<Staged> staged;
    for (const archiver::IncomingFile& f : files) {
        // Under the name the archive already has for it, so that arc replaces it.
        std::string name = f.stored;
        const ArcEntry* existing = nullptr;
        for (const ArcEntry& e : a->entries)
            if (same_member_name(e.name, f.stored)) existing = &e;
        if (existing) {
            const auto stamp = [](std::uint16_t d, std::uint16_t t) { return (std::uint32_t{d} << 16) | t; };
            if (update && stamp(existing->date, existing->time) >= stamp(f.date, f.time)) continue;
            name = existing->name;
        }
        if (name.size() > 12 || !plain_name(name)) {
            out.error("書庫に入れられない名前です:", f.stored);
            trouble = true;
            continue;
        }
        const auto source = dos.dos_to_host_path(f.dos_path);
        if (!source || !archiver::copy_host_file(*source, stage + "/" + name, true)) {
            out.error("ファイルが読めません:", f.dos_path);
            trouble = true;
            continue;
        }
        staged.push_back({&f, name});
    }
    if (staged.empty()) return trouble ? exit_codes::some_failed : exit_codes::ok;
    const auto host = archiver::writable_archive(dos, archive, out);
    if (!host) return exit_codes::bad_archive;
    const std::string work = scratch->file("WORK.ARC");
    if (!a->bytes.empty() && !archiver::replace_host_file(work, a->bytes)) {
        out.error("作業用のファイルが作れません.");
        return exit_codes::bad_archive;
    }
    std::vector<std::string> argv{"arc", "a", work};
    for (const Staged& s : staged) argv.push_back(s.name);
    const archiver::ToolResult r = archiver::run_tool(m, argv, stage);
    if (!r.started || r.exit_code != 0 || !install_result(*host, work)) {
        out.tool_output(r.output);
        out.error("格納できませんでした. 書庫も元のファイルもそのままです:", archive);
        return exit_codes::bad_archive;
    }
    for (const Staged& s : staged) {
        if (move && failed(dos.unlink(s.file->dos_path))) {
            out.error("元のファイルが削除できません:", s.file->dos_path);
            trouble = true;
        }
        out.file("格納:", s.name);
    }
    out.summary(std::to_string(staged.size()) + " 個のファイルを格納しました.");
    return trouble ? exit_codes::some_failed : exit_codes::ok;
}

// "-d", "-mu", "mu", "a": one command group, with or without the dash.
int pack(Machine& m, std::span<const std::string> args, StandInIo& io, std::string_view program) {
    Messages out(io, 0);
    const std::string usage = std::string("使い方: ") + std::string(program) + " a|m|u|mu|d 書庫 ファイル名...";
    if (args.size() < 2) {
        out.usage(usage);
        return exit_codes::bad_command;
    }
    std::string_view group = args[0];
    if (!group.empty() && group[0] == '-') group.remove_prefix(1);
    const auto parsed = parse_switch_group(group);
    Switches command;
    if (parsed) command.add(*parsed);
    const Switch* unknown = command.first_unknown("amud");
    if (!parsed || parsed->empty() || unknown || std::any_of(parsed->begin(), parsed->end(), [](const Switch& s) { return s.value >= 0; })) {
        out.usage(usage, args[0]);
        return exit_codes::bad_command;
    }
    const std::string& archive = args[1];
    const auto words = args.subspan(2);
    if (command.has('d')) {
        if (command.first_unknown("d")) {
            out.usage(usage, args[0]);
            return exit_codes::bad_command;
        }
        return delete_members(m, archive, words, out);
    }
    return add_files(m, archive, words, command.has('m'), command.has('u'), out);
}

}  // namespace

std::unique_ptr<StandIn> make_pkarc_stand_in() {
    return make_stand_in("PKARC", "PKARC.EXE", [](Machine& m, std::span<const std::string> args, StandInIo& io) {
        return pack(m, args, io, "PKARC");
    });
}

std::unique_ptr<StandIn> make_pkpak_stand_in() {
    return make_stand_in("PKPAK", "PKPAK.EXE", [](Machine& m, std::span<const std::string> args, StandInIo& io) {
        return pack(m, args, io, "PKPAK");
    });
}

std::unique_ptr<StandIn> make_pkxarc_stand_in() {
    return make_stand_in("PKXARC", "PKXARC.EXE", [](Machine& m, std::span<const std::string> args, StandInIo& io) {
        return extract(m, args, io, "PKXARC");
    });
}

std::unique_ptr<StandIn> make_pkunpak_stand_in() {
    return make_stand_in("PKUNPAK", "PKUNPAK.EXE", [](Machine& m, std::span<const std::string> args, StandInIo& io) {
        return extract(m, args, io, "PKUNPAK");
    });
}

}  // namespace machine
