// PKARC and PKPAK (put in, delete) and PKXARC and PKUNPAK (extract) through
// arc. Our own walk over the ARC headers finds the members; to extract or
// delete them, arc is given names of our own that they get in its copy of
// the archive, so that no stored name is read as an option, a list file or
// a pattern, and a stored name that would lead out of the target ("/ETC/X",
// "..\X") never reaches arc, which writes the names it stores as host
// paths. arc works in a private directory on a private copy of the archive;
// the results are put in place by us.
#include <algorithm>
#include <cstdio>

#include "formats/arc_layout.hpp"
#include "formats/byte_order.hpp"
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

using archiver::Messages;

struct ArcEntry {
    std::uint64_t offset = 0;  // its header in the file
    std::string name;
    std::uint8_t method = 0;
    std::uint32_t packed = 0, size = 0;
    std::uint16_t date = 0, time = 0, crc = 0;
};

bool same_member(const ArcEntry& a, const ArcEntry& b) {
    return a.name == b.name && a.method == b.method && a.packed == b.packed && a.size == b.size && a.crc == b.crc;
}

// The members in order, header by header; empty when the headers cannot be
// walked. An empty file, or one that ends without the end mark after whole
// members, is read.
std::optional<std::vector<ArcEntry>> read_arc(const archiver::ArchiveSource& source) {
    namespace arc = formats::arc;
    std::vector<ArcEntry> out;
    const std::uint64_t size = source.size();
    std::uint64_t at = 0;
    while (at < size) {
        const auto head = source.bytes(at, static_cast<std::size_t>(std::min<std::uint64_t>(arc::header_size, size - at)));
        if (!head || head->size() < arc::name_at || (*head)[arc::marker_at] != arc::marker) return std::nullopt;
        const std::span<const std::uint8_t> b = *head;
        const std::uint8_t method = b[arc::method_at];
        if (method == arc::method_end) break;
        const std::size_t header = arc::header_size_of(method);
        if (b.size() < header) return std::nullopt;
        ArcEntry e;
        e.offset = at;
        e.method = method;
        const auto* name = reinterpret_cast<const char*>(&b[arc::name_at]);
        e.name.assign(name, std::find(name, name + arc::name_size, '\0'));
        e.packed = formats::le32(b, arc::packed_size_at);
        e.date = formats::le16(b, arc::date_at);
        e.time = formats::le16(b, arc::time_at);
        e.crc = formats::le16(b, arc::crc_at);
        e.size = method == arc::method_old_stored ? e.packed : formats::le32(b, arc::original_size_at);
        at += header;
        if (e.packed > size - at) return std::nullopt;
        at += e.packed;
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<std::vector<ArcEntry>> entries_of(const std::string& host_path) {
    archiver::ArchiveSource work;
    if (archiver::ArchiveSource::open(host_path, work) != 0) return std::nullopt;
    return read_arc(work);
}

// A stored name that stays inside the target: one plain component.
bool plain_name(std::string_view name) {
    const auto inside = member_path_inside(name);
    return inside && inside->size() == 1 && (*inside)[0] == name;
}

// A name arc may be given for a file we put in: no wildcard, nothing arc
// reads as an option or a list file.
bool name_for_arc(std::string_view name) {
    return plain_name(name) && name.find_first_of("*?[]") == std::string_view::npos && name[0] != '@' &&
           name[0] != '-';
}

// Gives the chosen members of the work copy names of our own ("F00000" and
// on, none that another member has), which are what arc is then given: arc
// reads a stored name as an option ("-"), a list file ("@") or a pattern,
// and takes two members of one name together. Only the name fields change.
// The names in the order of `chosen`; nothing when the copy cannot be written.
std::optional<std::vector<std::string>> rename_for_arc(const std::string& work, std::span<const ArcEntry> entries,
                                                       std::span<const std::size_t> chosen) {
    namespace arc = formats::arc;
    host::File file;
    if (file.open(work, host::File::Access::read_write) != 0) return std::nullopt;
    std::vector<std::string> names;
    unsigned next = 0;
    for (std::size_t index : chosen) {
        std::string name;
        do {
            const std::string digits = std::to_string(next++);
            name = "F" + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
        } while (std::any_of(entries.begin(), entries.end(), [&](const ArcEntry& e) { return e.name == name; }));
        std::vector<std::uint8_t> field(arc::name_size, 0);
        std::copy(name.begin(), name.end(), field.begin());
        std::int64_t position = 0;
        std::size_t written = 0;
        if (file.seek(static_cast<std::int64_t>(entries[index].offset + arc::name_at), SEEK_SET, position) != 0 ||
            file.write(field, written) != 0 || written != field.size())
            return std::nullopt;
        names.push_back(std::move(name));
    }
    return names;
}

using OpenArc = archiver::OpenedArchive<ArcEntry>;

std::optional<OpenArc> open_arc(Dos& dos, const std::string& path, Messages& out, bool may_be_missing,
                                bool to_change) {
    return archiver::open_archive_as<ArcEntry>(
        dos, path, out, may_be_missing, to_change, [](const archiver::ArchiveSource& s) { return read_arc(s); },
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
    const std::optional<std::size_t> after = archiver::take_switch_words(args, 0, switches, out);
    if (!after) return exit_codes::bad_command;
    std::size_t i = *after;
    if (const Switch* s = switches.first_unknown("no"); s || i == args.size()) {
        out.usage(std::string("使い方: ") + std::string(program) + " [-n] [-o] 書庫 [解凍先\\] [ファイル名|*.*]...",
                  s ? switch_text(*s) : std::string());
        return exit_codes::bad_command;
    }
    const std::string archive = args[i++];
    std::string target;
    if (i < args.size() && archiver::is_target_word(args[i])) target = args[i++];
    Dos& dos = m.dos();
    const auto a = open_arc(dos, archive, out, false, false);
    if (!a) return exit_codes::bad_archive;
    out.file(archiver::extract_opening, archive);
    auto wanted = wanted_names(dos, args.subspan(i), out);
    if (!wanted) return exit_codes::some_failed;
    if (wanted->names.empty()) wanted->names.push_back("*.*");
    const MemberChoice choice = choose_members(wanted->names, a->forms, false);
    bool trouble = archiver::report_choice(out, choice, "解凍しません");

    std::vector<std::size_t> planned;
    for (std::size_t index : choice.chosen) {
        const ArcEntry& e = a->entries[index];
        if (!plain_name(e.name)) {
            out.error("解凍先の外を指す名前か, 使えない名前なので解凍しません:", e.name);
            trouble = true;
            continue;
        }
        // Two members of one name: the later one is what stays.
        planned.erase(std::remove_if(planned.begin(), planned.end(),
                                     [&](std::size_t k) { return a->entries[k].name == e.name; }),
                      planned.end());
        planned.push_back(index);
    }
    if (planned.empty()) return trouble ? exit_codes::some_failed : exit_codes::ok;

    archiver::show_lines_now(m);
    const auto work = archiver::ToolWork::make("WORK.ARC", out);
    if (!work || !work->bring(a->source, out)) return exit_codes::bad_archive;
    // Every member renamed: arc refuses an archive that holds names such as "../X".
    std::vector<std::size_t> every(a->entries.size());
    for (std::size_t k = 0; k < every.size(); ++k) every[k] = k;
    const auto plain = rename_for_arc(work->work(), a->entries, every);
    if (!plain) {
        out.error("作業用のファイルが作れません.");
        return exit_codes::bad_archive;
    }
    const std::string stage = work->stage();
    std::vector<std::string> argv{"arc", "xo", work->work()};
    for (std::size_t index : planned) argv.push_back((*plain)[index]);
    const archiver::ToolResult r = archiver::run_tool(m, argv, stage);
    if (!r.started || r.exit_code != 0) {
        out.tool_output(r.output);
        trouble = true;
    }
    const archiver::Replace replace = switches.has('n') ? archiver::Replace::when_older : archiver::Replace::always;
    int written = 0;
    for (std::size_t k = 0; k < planned.size(); ++k) {
        const ArcEntry& e = a->entries[planned[k]];
        const std::string file = stage + "/" + (*plain)[planned[k]];
        host::Status st;
        if (host::status(file, st, false) != 0 || st.type != host::Type::file || st.size != e.size) {
            archiver::report_short_output(out, stage, e.size - std::min<std::uint64_t>(st.size, e.size), "解凍できません:",
                                          e.name);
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

int delete_members(Machine& m, const std::string& archive, std::span<const std::string> words, Messages& out) {
    Dos& dos = m.dos();
    if (words.empty()) {
        out.usage("削除するファイルの名前がありません.");
        return exit_codes::bad_command;
    }
    const auto a = open_arc(dos, archive, out, false, true);
    if (!a) return exit_codes::bad_archive;
    auto wanted = wanted_names(dos, words, out);
    if (!wanted) return exit_codes::some_failed;
    const MemberChoice choice = choose_members(wanted->names, a->forms, false);
    archiver::report_choice(out, choice, "削除しません");
    if (!choice.ambiguous.empty()) return exit_codes::some_failed;
    if (choice.chosen.empty()) return exit_codes::some_failed;
    // Each member is named as the work begins; the summary tells it was done.
    for (std::size_t index : choice.chosen) out.file("削除:", a->entries[index].name);
    archiver::show_lines_now(m);
    const auto work = archiver::ToolWork::make("WORK.ARC", out);
    if (!work) return exit_codes::bad_archive;
    // arc is given the names of our own that the chosen members get in the work copy.
    std::vector<std::string> argv{"arc", "d", work->work()};
    const auto prepare = [&] {
        const auto plain = rename_for_arc(work->work(), a->entries, choice.chosen);
        if (plain) argv.insert(argv.end(), plain->begin(), plain->end());
        return plain.has_value();
    };
    // What arc left must be every other member, as it was (an emptied archive included).
    const auto holds_the_rest = [&] {
        std::vector<ArcEntry> rest;
        for (std::size_t i = 0; i < a->entries.size(); ++i)
            if (std::find(choice.chosen.begin(), choice.chosen.end(), i) == choice.chosen.end())
                rest.push_back(a->entries[i]);
        host::Status st;
        if (host::status(work->work(), st, false) != 0) return rest.empty();
        const auto left = entries_of(work->work());
        return left && std::equal(left->begin(), left->end(), rest.begin(), rest.end(), same_member);
    };
    // argv is read when arc runs, after prepare has named the members in it.
    if (!archiver::delete_with_tool(m, *work, a->source, archive, argv, holds_the_rest, out, prepare))
        return exit_codes::bad_archive;
    out.summary(std::to_string(choice.chosen.size()) + " 個のファイルを削除しました.");
    return choice.not_found.empty() ? exit_codes::ok : exit_codes::some_failed;
}

int add_files(Machine& m, const std::string& archive, std::span<const std::string> words, bool move, bool update,
              Messages& out) {
    Dos& dos = m.dos();
    if (words.empty()) {
        out.usage("格納するファイルの名前がありません.");
        return exit_codes::bad_command;
    }
    const auto a = open_arc(dos, archive, out, true, true);
    if (!a) return exit_codes::bad_archive;
    std::vector<archiver::IncomingFile> files;
    bool trouble = !archiver::collect_files(dos, words, false, false, archive, files, out);
    auto work = archiver::ToolWork::make("WORK.ARC", out);
    if (!work) return exit_codes::bad_archive;
    // Under the name the archive already has for it, so that arc replaces it.
    const auto name_for = [&](const archiver::IncomingFile& f) -> std::optional<std::string> {
        std::string name = f.stored;
        const ArcEntry* existing = nullptr;
        for (const ArcEntry& e : a->entries)
            if (same_member_name(e.name, f.stored)) existing = &e;
        if (existing) {
            const auto stamp = [](std::uint16_t d, std::uint16_t t) { return (std::uint32_t{d} << 16) | t; };
            if (update && stamp(existing->date, existing->time) >= stamp(f.date, f.time)) return std::nullopt;
            name = existing->name;
        }
        if (name.size() > 12 || !name_for_arc(name)) {
            out.error("書庫に入れられない名前です:", f.stored);
            trouble = true;
            return std::nullopt;
        }
        return name;
    };
    const std::vector<archiver::StagedFile> staged = work->stage_files(dos, files, name_for, out, trouble);
    if (staged.empty()) return trouble ? exit_codes::some_failed : exit_codes::ok;

    archiver::AddTool tool;
    tool.command = [](const std::string& work_arc, std::span<const std::string> names, bool store) {
        std::vector<std::string> argv{"arc", store ? "as" : "a", work_arc};
        argv.insert(argv.end(), names.begin(), names.end());
        return argv;
    };
    // Each member written is taken out again by arc and compared with its
    // file, and its CRC with the file's.
    tool.broken = [&](Machine& machine, const archiver::ToolWork& w,
                      std::span<const archiver::StagedFile> in) -> std::optional<std::vector<std::size_t>> {
        const auto entries = entries_of(w.work());
        if (!entries) return std::nullopt;
        for (const ArcEntry& old : a->entries) {
            const bool replaced =
                std::any_of(in.begin(), in.end(), [&](const archiver::StagedFile& s) { return s.name == old.name; });
            const bool kept = std::any_of(entries->begin(), entries->end(), [&](const ArcEntry& e) { return same_member(e, old); });
            if (!replaced && !kept) return std::nullopt;
        }
        const std::string check = w.scratch().file("check");
        host::remove_tree(check);
        host::make_directory(check);
        std::vector<std::string> argv{"arc", "xo", w.work()};
        for (const archiver::StagedFile& s : in) argv.push_back(s.name);
        // A member that fails its check makes arc fail; the comparison tells which.
        archiver::run_tool(machine, argv, check);
        std::vector<std::size_t> broken;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const auto e = std::find_if(entries->begin(), entries->end(), [&](const ArcEntry& x) { return x.name == in[i].name; });
            const auto crc = archiver::host_file_crc16(in[i].source_path);
            if (e == entries->end() || e->size != in[i].size || !crc || e->crc != *crc ||
                !archiver::same_host_bytes(check + "/" + in[i].name, in[i].source_path))
                broken.push_back(i);
        }
        return broken;
    };
    return archiver::add_with_tool(m, *work, a->source, archive, staged, tool, move, trouble, out);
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
