// LHA, and LFD and LHE for extraction: LZH archives read with liblhasa's
// decoders and written with our own writer. Member names always come from
// our own header walk (scan_archive), never from liblhasa, which changes
// the names of MS-DOS members.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "formats/byte_order.hpp"
#include "formats/lzh_layout.hpp"
#include "formats/mz_layout.hpp"
#include "machine/dos/dos.hpp"
#include "machine/dos/host_fs.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/archiver_support.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "machine/tools/member_match.hpp"
#include "machine/tools/stand_in_archivers.hpp"
#include "machine/tools/switches.hpp"

#ifdef ZARVO_HAVE_LHASA
extern "C" {
#include <lhasa.h>
}
#endif

namespace machine {

namespace {

using archiver::Messages;

struct LhaLine {
    char command = 0;  // e, d, s or m (lower case)
    Switches switches;
    std::string archive;
    std::string target;              // e: a target directory word, when given
    std::vector<std::string> words;  // members or files
};

// Levels 0 and 1 keep a local DOS date and time; level 2 seconds since 1970.
std::time_t member_time(std::span<const std::uint8_t> archive, const lzh::Entry& e) {
    namespace layout = formats::lzh;
    if (e.offset + layout::level_at + 1 > archive.size()) return 0;
    const auto h = archive.subspan(e.offset);
    if (e.level == 2) return static_cast<std::time_t>(formats::le32(h, layout::stamp_at));
    return archiver::dos_time_to_host(formats::le16(h, layout::dos_date_at), formats::le16(h, layout::dos_time_at));
}

std::string_view last_component(std::string_view path) { return path.substr(last_component_start(path)); }

// Switch letters each command takes, and the values each may have.
struct SwitchRule {
    char letter;
    int max_value;
};
constexpr SwitchRule rules[] = {{'m', 1}, {'x', 1}, {'n', 2}, {'p', 1}, {'r', 2}};

std::string_view known_switches(char command) {
    switch (command) {
    case 'e': return "mxnp";
    case 'd': return "np";
    case 's': return "nmrxp";
    case 'm': return "nxrp";
    }
    return "";
}

std::optional<LhaLine> parse_lha_line(std::span<const std::string> args, bool extract_only, Messages& out) {
    LhaLine line;
    if (args.empty()) {
        out.usage(extract_only ? "使い方: e [-m0|m1 x0|x1 n0|n1|n2 p] 書庫 [解凍先\\] [ファイル名|*.*|@リスト]..."
                               : "使い方: e|d|s|m [-スイッチ] 書庫 [解凍先\\] [ファイル名|*.*|@リスト]...");
        return std::nullopt;
    }
    const std::string& cmd = args[0];
    const char c = cmd.size() == 1 ? static_cast<char>(cmd[0] | 0x20) : 0;
    if (known_switches(c).empty() || (extract_only && c != 'e')) {
        out.usage("コマンドが違います:", cmd);
        return std::nullopt;
    }
    line.command = c;
    std::size_t i = 1;
    for (; i < args.size() && is_switch_word(args[i]); ++i) {
        const auto group = parse_switch_group(std::string_view(args[i]).substr(1));
        if (!group) {
            out.usage("スイッチが違います:", args[i]);
            return std::nullopt;
        }
        line.switches.add(*group);
    }
    if (const Switch* s = line.switches.first_unknown(known_switches(c))) {
        out.usage("このコマンドには使えないスイッチです:", switch_text(*s));
        return std::nullopt;
    }
    for (const Switch& s : line.switches.all()) {
        const char l = static_cast<char>(s.letter | 0x20);
        for (const SwitchRule& r : rules) {
            if (r.letter == l && s.value > r.max_value) {
                out.usage("スイッチの値が違います:", switch_text(s));
                return std::nullopt;
            }
        }
    }
    if (i == args.size()) {
        out.usage("書庫の名前がありません.");
        return std::nullopt;
    }
    line.archive = args[i++];
    if (c == 'e' && i < args.size() && archiver::is_target_word(args[i])) line.target = args[i++];
    line.words.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return line;
}

struct OpenArchive {
    std::vector<std::uint8_t> bytes;
    lzh::Listing listing;
    std::vector<std::vector<std::string>> forms;
};

std::optional<OpenArchive> open_archive(Dos& dos, const std::string& path, Messages& out, bool may_be_missing) {
    OpenArchive a;
    auto file = archiver::read_archive_file(dos, path, out, may_be_missing);
    if (!file) return std::nullopt;
    if (file->missing) return a;
    a.bytes = std::move(file->bytes);
    try {
        a.listing = lzh::scan_archive(a.bytes);
    } catch (const lzh::FormatError&) {
        out.error("LZH 書庫ではありません:", path);
        return std::nullopt;
    }
    for (const lzh::Entry& e : a.listing.entries) a.forms.push_back(member_name_forms(e.path, true));
    return a;
}

// The chosen members, with a message for every name that matched nothing.
std::optional<MemberChoice> choose(Dos& dos, const LhaLine& line, const OpenArchive& a, Messages& out,
                                   bool refuse_ambiguous) {
    Messages& msg = out;
    WantedNames wanted = expand_wanted_names(dos, line.words);
    for (const std::string& list : wanted.unreadable_lists) msg.error("リストファイルが読めません:", list);
    if (!wanted.unreadable_lists.empty()) return std::nullopt;
    if (wanted.names.empty()) wanted.names.push_back("*.*");
    MemberChoice choice = choose_members(wanted.names, a.forms, line.switches.has('p'), refuse_ambiguous);
    for (const std::string& name : choice.not_found) msg.error("書庫にありません:", name);
    return choice;
}

#ifdef ZARVO_HAVE_LHASA

struct DecoderFree {
    void operator()(LHADecoder* d) const { lha_decoder_free(d); }
};

struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

size_t source_read(void* buf, size_t len, void* user) {
    auto* s = static_cast<Source*>(user);
    const std::size_t n = std::min(len, s->bytes.size() - s->pos);
    if (n > 0) std::memcpy(buf, s->bytes.data() + s->pos, n);
    s->pos += n;
    return n;
}

// Decodes one member into a host file; false on an unknown method, short
// data, a CRC that does not match, or a write that fails.
bool decode_member(std::span<const std::uint8_t> archive, const lzh::Entry& e, const std::string& host_file,
                   Messages& out) {
    if (e.offset + e.header_size + e.data_size > archive.size()) return false;
    Source source{archive.subspan(e.offset + e.header_size, e.data_size)};
    std::string method = e.method;
    LHADecoderType* type = lha_decoder_for_name(method.data());
    if (type == nullptr) {
        out.error("この圧縮法は解凍できません:", e.method);
        return false;
    }
    std::unique_ptr<LHADecoder, DecoderFree> decoder(lha_decoder_new(type, source_read, &source, e.original_size));
    if (!decoder) return false;
    host::File file;
    if (file.create(host_file, false, false) != 0) return false;
    std::uint8_t buffer[16384];
    std::size_t total = 0;
    std::uint16_t crc = 0;
    while (total < e.original_size) {
        const std::size_t n = lha_decoder_read(decoder.get(), buffer, sizeof buffer);
        if (n == 0) break;
        const std::size_t take = std::min<std::size_t>(n, e.original_size - total);
        std::size_t written = 0;
        if (file.write(std::span<const std::uint8_t>(buffer, take), written) != 0) {
            out.error("書き込めません (ディスクが一杯です):", last_component(e.path));
            return false;
        }
        crc = lzh::crc16(std::span<const std::uint8_t>(buffer, take), crc);
        total += take;
    }
    if (total != e.original_size || crc != e.crc) {
        out.error("CRC エラーです:", e.path);
        return false;
    }
    return true;
}

#endif

int extract(Machine& m, const LhaLine& line, Messages& out) {
    Dos& dos = m.dos();
    const auto a = open_archive(dos, line.archive, out, false);
    if (!a) return exit_codes::bad_archive;
    const auto choice = choose(dos, line, *a, out, false);
    if (!choice) return exit_codes::some_failed;
#ifndef ZARVO_HAVE_LHASA
    out.error("LZH の解凍はこのマシンではできません.");
    return exit_codes::bad_archive;
#else
    const bool with_directories = line.switches.value('x', 0, 1) == 1;
    const archiver::Replace replace =
        line.switches.value('m', 0, 1) == 1 ? archiver::Replace::always : archiver::Replace::ask;
    int written = 0;
    bool trouble = !choice->not_found.empty();
    for (std::size_t index : choice->chosen) {
        const lzh::Entry& e = a->listing.entries[index];
        std::optional<std::vector<std::string>> inside = member_path_inside(e.path);
        if (!inside) {
            out.error("解凍先の外を指す名前なので解凍しません:", e.path);
            trouble = true;
            continue;
        }
        if (e.is_directory()) {
            if (!with_directories) continue;
            if (const auto dir = archiver::make_directories(dos, line.target, *inside)) {
                out.error("ディレクトリが作成できません:", *dir);
                trouble = true;
            }
            continue;
        }
        if (!with_directories) inside = std::vector<std::string>{inside->back()};
        const auto result = archiver::deliver_member(
            m, out, line.target, *inside, member_time(a->bytes, e), replace,
            [&](const std::string& host_file) { return decode_member(a->bytes, e, host_file, out); });
        if (result == archiver::Delivered::written) {
            ++written;
            out.file("解凍:", join_dos_path(*inside));
        } else if (result == archiver::Delivered::failed) {
            trouble = true;
        }
    }
    out.summary(std::to_string(written) + " 個のファイルを解凍しました.");
    return trouble ? exit_codes::some_failed : exit_codes::ok;
#endif
}

int remove_members(Machine& m, const LhaLine& line, Messages& out) {
    Dos& dos = m.dos();
    if (line.words.empty()) {
        out.usage("削除するファイルの名前がありません.");
        return exit_codes::bad_command;
    }
    const auto a = open_archive(dos, line.archive, out, false);
    if (!a) return exit_codes::bad_archive;
    const auto choice = choose(dos, line, *a, out, true);
    if (!choice) return exit_codes::some_failed;
    if (!choice->ambiguous.empty()) {
        // Deleting two members for one cut name could lose the wrong one.
        for (const std::string& name : choice->ambiguous) out.error("複数のファイルに当てはまるので削除しません:", name);
        return exit_codes::some_failed;
    }
    if (choice->chosen.empty()) return exit_codes::some_failed;
    const auto host = archiver::writable_archive(dos, line.archive, out);
    if (!host) return exit_codes::bad_archive;
    std::set<std::size_t> offsets;
    for (std::size_t index : choice->chosen) offsets.insert(a->listing.entries[index].offset);
    const std::vector<std::uint8_t> rewritten =
        lzh::rewrite_archive(a->bytes, [&](const lzh::Entry& e) { return offsets.count(e.offset) != 0; });
    if (!archiver::replace_host_file(*host, rewritten)) {
        out.error("書庫が書き換えられません. 書庫はそのままです:", line.archive);
        return exit_codes::bad_archive;
    }
    for (std::size_t index : choice->chosen) out.file("削除:", a->listing.entries[index].path);
    out.summary(std::to_string(choice->chosen.size()) + " 個のファイルを削除しました.");
    return choice->not_found.empty() ? exit_codes::ok : exit_codes::some_failed;
}

// "C:\WORK\A.LZH" -> "C:\WORK\A.EXE"; a name without extension gets one.
std::string exe_name(std::string_view archive) {
    const std::size_t start = last_component_start(archive);
    const std::size_t dot = archive.rfind('.');
    std::string out(archive.substr(0, (dot != std::string_view::npos && dot > start) ? dot : archive.size()));
    return out + ".EXE";
}

int self_extracting(Machine& m, const LhaLine& line, Messages& out) {
    Dos& dos = m.dos();
    const auto a = open_archive(dos, line.archive, out, false);
    if (!a) return exit_codes::bad_archive;
    const auto choice = choose(dos, line, *a, out, false);
    if (!choice) return exit_codes::some_failed;
    if (choice->chosen.empty()) return exit_codes::some_failed;
    std::set<std::size_t> keep;
    for (std::size_t index : choice->chosen) keep.insert(a->listing.entries[index].offset);
    const std::vector<std::uint8_t> members =
        lzh::rewrite_archive(a->bytes, [&](const lzh::Entry& e) { return keep.count(e.offset) == 0; });
    std::vector<std::uint8_t> image = self_extractor_stub();
    // The rewritten archive still starts with whatever the old one had in
    // front (a self-extracting file's program); that part is replaced.
    image.insert(image.end(), members.begin() + static_cast<std::ptrdiff_t>(a->listing.first_header), members.end());

    const std::string exe = exe_name(line.archive);
    const auto host = dos.dos_to_host_path(exe);
    if (!host) {
        out.error("ファイル名が違います:", exe);
        return exit_codes::bad_archive;
    }
    std::uint8_t attributes = 0;
    if (!failed(dos.get_attributes(exe, attributes))) {
        if (attributes & (dos_attr::read_only | dos_attr::directory)) {
            out.error("置き換えられません:", exe);
            return exit_codes::some_failed;
        }
        if (line.switches.value('m', 0, 1) != 1 && !archiver::ask_yes_no(out.io(), " は既にあります. 上書きしますか?", exe))
            return exit_codes::ok;
    }
    if (!archiver::replace_host_file(*host, image)) {
        out.error("ファイルが作成できません:", exe);
        return exit_codes::bad_archive;
    }
    out.summary("自己解凍ファイルを作成しました:");
    out.file("", exe);
    return exit_codes::ok;
}

int move_in(Machine& m, const LhaLine& line, Messages& out) {
    Dos& dos = m.dos();
    if (line.words.empty()) {
        out.usage("格納するファイルの名前がありません.");
        return exit_codes::bad_command;
    }
    const bool with_directories = line.switches.value('x', 0, 1) == 1;
    const bool recurse = line.switches.value('r', 0, 2) > 0;
    auto a = open_archive(dos, line.archive, out, true);
    if (!a) return exit_codes::bad_archive;
    std::vector<archiver::IncomingFile> files;
    bool trouble = !archiver::collect_files(dos, line.words, with_directories, recurse, line.archive, files, out);

    std::vector<lzh::Member> members;
    std::vector<const archiver::IncomingFile*> taken;
    for (const archiver::IncomingFile& f : files) {
        auto bytes = archiver::read_dos_file(dos, f.dos_path);
        if (!bytes) {
            out.error("ファイルが読めません:", f.dos_path);
            trouble = true;
            continue;
        }
        lzh::Member member;
        member.name = f.stored;
        member.data = std::move(*bytes);
        member.time = static_cast<std::uint32_t>(archiver::dos_time_to_host(f.date, f.time));
        member.attributes = static_cast<std::uint8_t>(f.attributes & 0x27);
        members.push_back(std::move(member));
        taken.push_back(&f);
    }
    if (members.empty()) return trouble ? exit_codes::some_failed : exit_codes::ok;

    const auto host = archiver::writable_archive(dos, line.archive, out);
    if (!host) return exit_codes::bad_archive;
    std::vector<std::uint8_t> rewritten;
    try {
        rewritten = lzh::rewrite_archive(
            a->bytes,
            [&](const lzh::Entry& e) {
                return std::any_of(members.begin(), members.end(),
                                   [&](const lzh::Member& n) { return same_member_name(n.name, e.path); });
            },
            members);
    } catch (const std::invalid_argument&) {
        out.error("書庫に入れられない名前があります.");
        return exit_codes::some_failed;
    }
    if (!archiver::replace_host_file(*host, rewritten)) {
        out.error("書庫が書き換えられません. 書庫も元のファイルもそのままです:", line.archive);
        return exit_codes::bad_archive;
    }
    // Only now that the archive holds them are the originals removed.
    for (const archiver::IncomingFile* f : taken) {
        if (failed(dos.unlink(f->dos_path))) {
            out.error("元のファイルが削除できません:", f->dos_path);
            trouble = true;
        }
        out.file("格納:", f->stored);
    }
    out.summary(std::to_string(taken.size()) + " 個のファイルを格納しました.");
    return trouble ? exit_codes::some_failed : exit_codes::ok;
}

int run_lha(Machine& m, std::span<const std::string> args, StandInIo& io, bool extract_only) {
    Messages out(io, 0);
    auto line = parse_lha_line(args, extract_only, out);
    if (!line) return exit_codes::bad_command;
    out.set_level(line->switches.value('n', 0, 1));
    switch (line->command) {
    case 'e': return extract(m, *line, out);
    case 'd': return remove_members(m, *line, out);
    case 's': return self_extracting(m, *line, out);
    case 'm': return move_in(m, *line, out);
    }
    return exit_codes::bad_command;
}

}  // namespace

std::vector<std::uint8_t> self_extractor_stub() {
    // mov ax,cs / mov ds,ax / mov dx,message / mov ah,09h / int 21h /
    // mov ax,4C01h / int 21h, then the message.
    std::vector<std::uint8_t> code = {0x8C, 0xC8, 0x8E, 0xD8, 0xBA, 0x10, 0x00, 0xB4,
                                      0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
    const std::string message = archiver::sjis("このファイルは LZH 書庫です. LHA e で解凍して下さい.") + "\r\n$";
    code.insert(code.end(), message.begin(), message.end());
    constexpr std::size_t header = 32;
    const std::size_t size = header + code.size();
    std::vector<std::uint8_t> out(size, 0);
    std::copy(code.begin(), code.end(), out.begin() + header);
    auto put16 = [&](std::size_t at, std::size_t v) { formats::put_le16(out, at, static_cast<std::uint16_t>(v)); };
    out[0] = 'M';
    out[1] = 'Z';
    put16(formats::mz::last_page_bytes_at, size % formats::mz::page_size);
    put16(formats::mz::pages_at, (size + formats::mz::page_size - 1) / formats::mz::page_size);
    put16(8, header / 16);              // header paragraphs
    put16(10, 0x11);                    // minimum extra paragraphs: the stack
    put16(12, 0xFFFF);                  // maximum extra paragraphs
    put16(14, (code.size() + 15) / 16); // SS, just above the code
    put16(16, 0x100);                   // SP
    put16(24, 0x1C);                    // relocation table (empty)
    return out;
}

std::unique_ptr<StandIn> make_lha_stand_in() {
    return make_stand_in("LHA", "LHA.EXE", [](Machine& m, std::span<const std::string> args, StandInIo& io) {
        return run_lha(m, args, io, false);
    });
}

std::unique_ptr<StandIn> make_lfd_stand_in() {
    return make_stand_in("LFD", "LFD.EXE", [](Machine& m, std::span<const std::string> args, StandInIo& io) {
        return run_lha(m, args, io, true);
    });
}

std::unique_ptr<StandIn> make_lhe_stand_in() {
    return make_stand_in("LHE", "LHE.COM", [](Machine& m, std::span<const std::string> args, StandInIo& io) {
        return run_lha(m, args, io, true);
    });
}

}  // namespace machine
