// LHA, and LFD and LHE for extraction: LZH archives read with liblhasa's
// decoders and written with our own writer. Member names always come from
// our own header walk (scan_archive), never from liblhasa, which changes
// the names of MS-DOS members. A rewrite copies the members it keeps in
// pieces and reads every member it adds back from the new file.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include "formats/byte_order.hpp"
#include "formats/lzh_layout.hpp"
#include "machine/dos/dos.hpp"
#include "machine/dos/host_fs.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/archive_access.hpp"
#include "machine/tools/archiver_support.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "machine/tools/member_match.hpp"
#include "machine/tools/sfx/extractor_image.hpp"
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

// Filled by parse_lha_line, which has already refused unknown commands, switches a command does
// not take and values that are too high. The command functions therefore read it without checking
// those again; an empty word list is left for each of them to judge.
struct LhaLine {
    char command = 0;  // e, d, s or m (lower case)
    Switches switches;
    std::string archive;
    std::string target;              // e: a target directory word, when given
    std::vector<std::string> words;  // members or files
};

// The result is a view into the argument and must not outlive the string behind it.
std::string_view last_component(std::string_view path) { return path.substr(last_component_start(path)); }

// Switch letters each command takes, and the values each may have.
struct SwitchRule {
    char letter;
    // An upper bound only, and the same for each command that takes the letter.
    int max_value;
};
// With these limits -n2 passes and -n3 is refused.
constexpr SwitchRule rules[] = {{'m', 1}, {'x', 1}, {'n', 2}, {'p', 1}, {'r', 2}};

// Doubles as the test for a valid command: a letter outside the four gives an empty string, which
// parse_lha_line takes as an unknown command.
std::string_view known_switches(char command) {
    switch (command) {
    case 'e': return "mxnp";
    case 'd': return "np";
    case 's': return "nmrxp";
    case 'm': return "nxrp";
    }
    return "";
}

// Words are consumed from left to right: command, switches, archive, then the operands. Each way
// to nullopt ends in the exit code bad_command in run_lha, before an archive has been opened.
std::optional<LhaLine> parse_lha_line(std::span<const std::string> args, bool extract_only, Messages& out) {
    LhaLine line;
    if (args.empty()) {
        out.usage(extract_only ? "使い方: e [-m0|m1 x0|x1 n0|n1|n2 p] 書庫 [解凍先\\] [ファイル名|*.*|@リスト]..."
                               : "使い方: e|d|s|m [-スイッチ] 書庫 [解凍先\\] [ファイル名|*.*|@リスト]...");
        return std::nullopt;
    }
    const std::string& cmd = args[0];
    // Setting bit 0x20 folds an ASCII capital to lower case, so 'E' (0x45) becomes 'e' (0x65). An
    // empty word or one of several letters becomes 0, which has no switches and is refused below.
    const char c = cmd.size() == 1 ? static_cast<char>(cmd[0] | 0x20) : 0;
    if (known_switches(c).empty() || (extract_only && c != 'e')) {
        out.usage("コマンドが違います:", cmd);
        return std::nullopt;
    }
    line.command = c;
    // The value is the index of the first word after the switches, where the operands begin.
    const std::optional<std::size_t> after = archiver::take_switch_words(args, 1, line.switches, out);
    if (!after) return std::nullopt;
    if (const Switch* s = line.switches.first_unknown(known_switches(c))) {
        out.usage("このコマンドには使えないスイッチです:", switch_text(*s));
        return std::nullopt;
    }
    // The letters have passed by now; this looks at the values. For the command e, -x2 has a known
    // letter but is refused here because 2 is above the limit of 1.
    for (const Switch& s : line.switches.all()) {
        const char l = static_cast<char>(s.letter | 0x20);
        for (const SwitchRule& r : rules) {
            if (r.letter == l && s.value > r.max_value) {
                out.usage("スイッチの値が違います:", switch_text(s));
                return std::nullopt;
            }
        }
    }
    // Only e may have a target directory among its operands; for the other commands target is not
    // looked for.
    auto operands = archiver::take_operands(args, *after, c == 'e', "書庫の名前がありません.", out);
    if (!operands) return std::nullopt;
    line.archive = std::move(operands->archive);
    line.target = std::move(operands->target);
    line.words = std::move(operands->words);
    return line;
}

// An archive together with its member list. When the source is missing, listing and forms stay
// empty, so loops over the members simply do nothing.
struct OpenArchive {
    archiver::ArchiveSource source;
    lzh::Listing listing;
    // Runs parallel to listing.entries: forms[i] holds the names under which entry i can be asked
    // for. The indices in a MemberChoice count into both, so neither may be reordered or filtered
    // alone.
    std::vector<std::vector<std::string>> forms;
};

// The returned function holds a reference to the file, which must outlive it. A read error is
// given as 0 bytes, so the scanner sees it like the end of the data.
lzh::ReadAt reader_of(const host::File& file) {
    return [&file](std::uint64_t offset, std::span<std::uint8_t> into) {
        std::size_t n = 0;
        return file.read_at(offset, into, n) == 0 ? n : 0;
    };
}

// `to_change`: locked first, for a command that rewrites it.
std::optional<OpenArchive> open_archive(Dos& dos, const std::string& path, Messages& out, bool may_be_missing,
                                        bool to_change) {
    auto source = to_change ? archiver::open_archive_to_change(dos, path, out, may_be_missing)
                            : archiver::open_archive_source(dos, path, out, may_be_missing);
    if (!source) return std::nullopt;
    OpenArchive a;
    a.source = std::move(*source);
    // Possible only with may_be_missing, which move_in sets in order to start a new archive. There
    // is no file to scan then.
    if (a.source.missing()) return a;
    try {
        // Scanning happens once, here; the commands work from the offsets and sizes in this
        // listing, which hold as long as the file is not changed.
        a.listing = lzh::scan_archive(reader_of(a.source.file()), a.source.size());
    } catch (const lzh::FormatError&) {
        out.error("LZH 書庫ではありません:", path);
        return std::nullopt;
    }
    for (const lzh::Entry& e : a.listing.entries) a.forms.push_back(member_name_forms(e.path, true));
    return a;
}

// Levels 0 and 1 keep a local DOS date and time; level 2 seconds since 1970.
// Levels 0 and 1 keep a local DOS date and time; level 2 seconds since 1970.
std::time_t member_time(const archiver::ArchiveSource& archive, const lzh::Entry& e) {
    namespace layout = formats::lzh;
    // The time fields lie before the level byte, so reading the header up to and including that
    // byte is enough for all levels. An unreadable header gives time 0.
    const auto h = archive.bytes(e.offset, layout::level_at + 1);
    if (!h) return 0;
    if (e.level == 2) return static_cast<std::time_t>(formats::le32(*h, layout::stamp_at));
    return archiver::dos_time_to_host(formats::le16(*h, layout::dos_date_at), formats::le16(*h, layout::dos_time_at));
}

// The chosen members, with a message for every name that matched nothing.
std::optional<MemberChoice> choose(Dos& dos, const LhaLine& line, const OpenArchive& a, Messages& out,
                                   std::string_view not_done) {
    Messages& msg = out;
    WantedNames wanted = expand_wanted_names(dos, line.words);
    for (const std::string& list : wanted.unreadable_lists) msg.error("リストファイルが読めません:", list);
    // One unreadable list stops the command, after all such lists have been named. Going on with
    // the remaining names would do only part of what was asked for.
    if (!wanted.unreadable_lists.empty()) return std::nullopt;
    // Without names, "*.*" takes their place, so that the matching below needs no special case.
    if (wanted.names.empty()) wanted.names.push_back("*.*");
    MemberChoice choice = choose_members(wanted.names, a.forms, line.switches.has('p'));
    archiver::report_choice(msg, choice, not_done);
    return choice;
}

// The outcome of decode_member. broken covers short data, a wrong CRC and a decoder that could not
// be set up; sink_failed means that the receiver of the data refused a piece, so the archive
// itself may be sound.
enum class Decode { ok, unknown_method, broken, sink_failed };

#ifdef ZARVO_HAVE_LHASA

// Lets a unique_ptr own the C library's decoder, so that each early return in decode_member frees
// it.
struct DecoderFree {
    void operator()(LHADecoder* d) const { lha_decoder_free(d); }
};

// The state behind source_read: the stretch of the archive file that holds one member's packed
// data.
struct Source {
    const host::File* file;
    // Absolute offsets in the file. pos moves towards end as the decoder reads, and end itself is
    // not read.
    std::uint64_t pos, end;
};

// The callback through which liblhasa fetches packed data. The end of the member and a read error
// both give 0; decode_member then notices the missing data by the length or the CRC.
size_t source_read(void* buf, size_t len, void* user) {
    auto* s = static_cast<Source*>(user);
    // Keeps the decoder inside its member: with 10 bytes left, a request for 64 reads 10 and does
    // not run into the next header.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(len, s->end - s->pos));
    std::size_t n = 0;
    if (want == 0 || s->file->read_at(s->pos, std::span<std::uint8_t>(static_cast<std::uint8_t*>(buf), want), n) != 0)
        return 0;
    s->pos += n;
    return n;
}

#endif

// Decodes one member of the archive in `file`, handing the data to `sink`
// piece by piece; broken when the data is short or its CRC or length is not
// the header's.
Decode decode_member(const host::File& file, const lzh::Entry& e,
                     const std::function<bool(std::span<const std::uint8_t>)>& sink) {
#ifdef ZARVO_HAVE_LHASA
    // Packed data follows the header directly. A member at offset 100 with a header of 40 bytes
    // and 500 bytes of data is read from 140 up to 640.
    Source source{&file, e.offset + e.header_size, e.offset + e.header_size + e.data_size};
    // A copy, because the library takes a pointer to non-const characters and the entry is const.
    std::string method = e.method;
    LHADecoderType* type = lha_decoder_for_name(method.data());
    if (type == nullptr) return Decode::unknown_method;
    // The decoder keeps a pointer to source. source is declared first and so is destroyed after
    // it.
    std::unique_ptr<LHADecoder, DecoderFree> decoder(lha_decoder_new(type, source_read, &source, e.original_size));
    if (!decoder) return Decode::broken;
    std::vector<std::uint8_t> buffer(1 << 16);
    std::uint64_t total = 0;
    std::uint16_t crc = 0;
    while (total < e.original_size) {
        const std::size_t n = lha_decoder_read(decoder.get(), buffer.data(), buffer.size());
        // A decoder that stops early leaves total short, which the final comparison turns into
        // broken.
        if (n == 0) break;
        // Cuts off whatever a decoder gives beyond the header's length, so the sink receives at
        // most original_size bytes.
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, e.original_size - total));
        const auto piece = std::span<const std::uint8_t>(buffer.data(), take);
        // Pieces go out before the CRC is known. A caller must therefore treat what its sink
        // received as valid only when the result is ok.
        if (!sink(piece)) return Decode::sink_failed;
        crc = lzh::crc16(piece, crc);
        total += take;
    }
    return total == e.original_size && crc == e.crc ? Decode::ok : Decode::broken;
#else
    return Decode::unknown_method;
#endif
}

// Goes through the chosen members one by one; a member that fails is reported and remembered in
// trouble, and the rest are still extracted. Only a bad archive, an unreadable list or a build
// without liblhasa ends the work early.
int extract(Machine& m, const LhaLine& line, Messages& out) {
    Dos& dos = m.dos();
    const auto a = open_archive(dos, line.archive, out, false, false);
    if (!a) return exit_codes::bad_archive;
    out.file(archiver::extract_opening, line.archive);
    const auto choice = choose(dos, line, *a, out, "解凍しません");
    if (!choice) return exit_codes::some_failed;
#ifndef ZARVO_HAVE_LHASA
    out.error("LZH の解凍はこのマシンではできません.");
    return exit_codes::bad_archive;
#else
    const bool with_directories = line.switches.value('x', 0, 1) == 1;
    const archiver::Replace replace =
        line.switches.value('m', 0, 1) == 1 ? archiver::Replace::always : archiver::Replace::ask;
    int written = 0;
    // Names that matched nothing or were ambiguous do not stop the others, but the exit code will
    // be some_failed.
    bool trouble = !choice->not_found.empty() || !choice->ambiguous.empty();
    for (std::size_t index : choice->chosen) {
        const lzh::Entry& e = a->listing.entries[index];
        // Checked before anything is created, so a stored path that leads out of the target
        // directory is skipped and counted as trouble.
        std::optional<std::vector<std::string>> inside = member_path_inside(e.path);
        if (!inside) {
            out.error("解凍先の外を指す名前なので解凍しません:", e.path);
            trouble = true;
            continue;
        }
        if (e.is_directory()) {
            // Without -x1 the files all land in one directory, so directory members have no use
            // and are passed over without a message.
            if (!with_directories) continue;
            // A value here means failure: it is the path that could not be made.
            if (const auto dir = archiver::make_directories(dos, line.target, *inside)) {
                out.error("ディレクトリが作成できません:", *dir);
                trouble = true;
            }
            continue;
        }
        // Drops the stored directories, so SUB\A.TXT is written as A.TXT.
        if (!with_directories) inside = std::vector<std::string>{inside->back()};
        // Handed to deliver_member, which supplies the host file to fill. True comes back only for
        // a member with the right length and CRC; every other outcome has been reported here,
        // except a file that could not be created.
        const auto produce = [&](const std::string& host_file) {
            host::File file;
            if (file.create(host_file, false, false) != 0) return false;
            // Set inside the sink and read after decoding, because Decode::sink_failed alone does
            // not tell a full disk from another write error.
            int write_error = 0;
            const Decode d = decode_member(a->source.file(), e, [&](std::span<const std::uint8_t> piece) {
                std::size_t n = 0;
                write_error = file.write(piece, n);
                // A long member: the lines before it show while it is written.
                m.show_work(false);
                return write_error == 0;
            });
            if (d == Decode::unknown_method) out.error("この圧縮法は解凍できません:", e.method);
            if (d == Decode::broken) out.error("CRC エラーです:", e.path);
            if (d == Decode::sink_failed)
                out.error(host::no_room(write_error) ? archiver::disk_full_message : "書き込めません:", last_component(e.path));
            return d == Decode::ok;
        };
        const auto result =
            archiver::deliver_member(m, out, line.target, *inside, member_time(a->source, e), replace, produce);
        // A result other than written or failed changes neither the count nor the exit code.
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

// What a rewritten archive must hold, member by member: a kept member as it
// was, an added one with its source's length and CRC.
struct Expected {
    std::string path;
    // Empty also switches off the comparison of data_size in holds_what_was_written.
    std::string method;  // empty for an added member: whatever it was written with
    std::uint64_t original_size = 0;
    std::uint16_t crc = 0;
    // The packed size, meaningful for kept members only; an added one carries 0.
    std::size_t data_size = 0;
};

Expected expect_kept(const lzh::Entry& e) { return {e.path, e.method, e.original_size, e.crc, e.data_size}; }

// A new archive being written: the old one's front part and kept members
// copied in pieces, new members encoded one at a time.
class LzhRewrite {
public:
    // Takes over the new file. The order of use is the front part, then members, then
    // finish_rewrite, and only after that replace or put_at; until then the old archive has not
    // been touched.
    explicit LzhRewrite(archiver::NewFile file) : file_(std::move(file)) {}

    // Carries over the bytes before the first header, such as the program of a self-extracting
    // file, so that deleting or adding members leaves it in place.
    void copy_front(const OpenArchive& a) {
        if (!a.source.missing()) file_.copy(a.source.file(), 0, a.listing.first_header);
    }
    // Header and packed data are copied as they are, without decoding, so members with a method we
    // cannot decode survive a rewrite.
    void copy_kept(const OpenArchive& a, const lzh::Entry& e) {
        file_.copy(a.source.file(), e.offset, e.header_size + e.data_size);
        expected_.push_back(expect_kept(e));
    }
    // The outcome is not passed on here; finish_rewrite asks the file for it.
    void write(std::span<const std::uint8_t> bytes) { file_.write(bytes); }

    // Encodes one member and reads it back from the file: one that does not
    // decode to its data is written again stored. False when even that fails
    // or the file cannot be written.
    bool add(const lzh::Member& member) {
        // Both attempts begin here. If a member at 1000 does not read back after lh5, the file is
        // rewound to 1000 and the lh0 form overwrites it.
        const std::uint64_t start = file_.position();
        const std::uint16_t crc = lzh::crc16(member.data);
        for (const lzh::Method method : {lzh::Method::lh5, lzh::Method::lh0}) {
            if (!file_.rewind_to(start) || !file_.write(lzh::encode_member(member, method))) return false;
            // A directory has no data to decode, so writing it is enough.
            if (member.directory || written_back_whole(start, crc, member.data.size())) {
                expected_.push_back({member.name, {}, member.data.size(), member.directory ? std::uint16_t{0} : crc, 0});
                return true;
            }
        }
        // Both forms were written and neither read back. A caller tells this from a write failure
        // by the file's error code, as move_in does.
        return false;
    }

    archiver::NewFile& file() { return file_; }

    // The finished file walked again: the expected members in order, and
    // nothing else.
    bool holds_what_was_written() const {
        lzh::Listing listing;
        try {
            listing = lzh::scan_archive(reader_of(file_.file()), file_.position());
        } catch (const lzh::FormatError&) {
            return false;
        }
        if (listing.entries.size() != expected_.size()) return false;
        for (std::size_t i = 0; i < expected_.size(); ++i) {
            const lzh::Entry& e = listing.entries[i];
            const Expected& x = expected_[i];
            if (!lzh::same_path(e.path, x.path) || e.original_size != x.original_size || e.crc != x.crc) return false;
            // A kept member must also have its old method and packed size; an added one may have
            // ended up as lh5 or lh0.
            if (!x.method.empty() && (e.method != x.method || e.data_size != x.data_size)) return false;
        }
        return true;
    }

private:
    bool written_back_whole(std::uint64_t start, std::uint16_t crc, std::uint64_t size) const {
        lzh::Listing one;
        try {
            // The scanner is shown a window that begins at the new member, so it finds an archive
            // with exactly this one entry and does not walk the earlier members again.
            one = lzh::scan_archive(
                [&](std::uint64_t offset, std::span<std::uint8_t> into) {
                    return reader_of(file_.file())(start + offset, into);
                },
                file_.position() - start);
        } catch (const lzh::FormatError&) {
            return false;
        }
        if (one.entries.size() != 1) return false;
        lzh::Entry e = one.entries[0];
        // The scan counted from the window's beginning, while decode_member reads by offsets in
        // the whole file: entry offset 0 with start 1000 becomes 1000.
        e.offset += start;
        if (e.crc != crc || e.original_size != size) return false;
        // The data is thrown away; only the length and CRC check inside decode_member matters.
        return decode_member(file_.file(), e, [](std::span<const std::uint8_t>) { return true; }) == Decode::ok;
    }

    archiver::NewFile file_;
    std::vector<Expected> expected_;
};

// A rewrite of `archive` beside it (or beside `host_path`); reported when
// the file cannot be made.
std::optional<LzhRewrite> begin_rewrite(const std::string& host_path, Messages& out, std::string_view name) {
    auto file = archiver::NewFile::beside(host_path);
    if (!file) {
        out.error("ファイルが作成できません:", name);
        return std::nullopt;
    }
    return LzhRewrite(std::move(*file));
}

// Finishes a rewrite and checks it; false (reported with `failure`) when
// it cannot be written or does not read back as written.
bool finish_rewrite(LzhRewrite& r, Messages& out, std::string_view failure, std::string_view name) {
    // A zero byte where the next header would begin ends an LZH archive.
    const std::uint8_t end_mark = 0;
    r.write(std::span<const std::uint8_t>(&end_mark, 1));
    if (!r.file().finish()) {
        archiver::report_write_error(out, r.file().error(), failure, name);
        return false;
    }
    // Done on the finished file and before any caller puts it in place, so an archive that does
    // not read back never replaces a good one.
    if (!r.holds_what_was_written()) {
        out.error("書き込んだ書庫が読み出せません:", name);
        out.error(failure, name);
        return false;
    }
    return true;
}

// Deletes by writing a new archive without the chosen members and then exchanging the files. Every
// failure before the exchange leaves the old archive as it was.
int remove_members(Machine& m, const LhaLine& line, Messages& out) {
    Dos& dos = m.dos();
    if (line.words.empty()) {
        out.usage("削除するファイルの名前がありません.");
        return exit_codes::bad_command;
    }
    // The last argument locks the archive before it is listed, so the offsets stay true until the
    // exchange.
    const auto a = open_archive(dos, line.archive, out, false, true);
    if (!a) return exit_codes::bad_archive;
    const auto choice = choose(dos, line, *a, out, "削除しません");
    if (!choice) return exit_codes::some_failed;
    // Deleting two members for one name could lose the wrong one.
    if (!choice->ambiguous.empty()) return exit_codes::some_failed;
    // Nothing to delete, so the archive is not rewritten; choose has given the messages.
    if (choice->chosen.empty()) return exit_codes::some_failed;
    // Members are told apart by header offset, which is unique even when two of them have the same
    // name.
    std::set<std::size_t> offsets;
    for (std::size_t index : choice->chosen) offsets.insert(a->listing.entries[index].offset);
    // Each member is named as the work begins; the summary tells it was done.
    for (std::size_t index : choice->chosen) out.file("削除:", a->listing.entries[index].path);
    archiver::show_lines_now(m);
    constexpr std::string_view failure = "書庫が書き換えられません. 書庫はそのままです:";
    auto r = begin_rewrite(a->source.host_path(), out, line.archive);
    if (!r) return exit_codes::bad_archive;
    r->copy_front(*a);
    for (const lzh::Entry& e : a->listing.entries)
        if (offsets.count(e.offset) == 0) r->copy_kept(*a, e);
    if (!finish_rewrite(*r, out, failure, line.archive)) return exit_codes::bad_archive;
    if (!r->file().replace(a->source, out, line.archive)) {
        out.error(failure, line.archive);
        return exit_codes::bad_archive;
    }
    out.summary(std::to_string(choice->chosen.size()) + " 個のファイルを削除しました.");
    return choice->not_found.empty() ? exit_codes::ok : exit_codes::some_failed;
}

// "C:\WORK\A.LZH" -> "C:\WORK\A.EXE"; a name without extension gets one.
std::string exe_name(std::string_view archive) {
    const std::size_t start = last_component_start(archive);
    const std::size_t dot = archive.rfind('.');
    // A dot counts only behind the start of the last component. In C:\A.B\FILE the dot is at 4 and
    // the name starts at 7, so the result is C:\A.B\FILE.EXE.
    std::string out(archive.substr(0, (dot != std::string_view::npos && dot > start) ? dot : archive.size()));
    return out + ".EXE";
}

// Reads the archive without changing it and writes the chosen members, still packed, behind our
// own extractor program.
int self_extracting(Machine& m, const LhaLine& line, Messages& out) {
    Dos& dos = m.dos();
    const auto a = open_archive(dos, line.archive, out, false, false);
    if (!a) return exit_codes::bad_archive;
    const auto choice = choose(dos, line, *a, out, "入れません");
    if (!choice) return exit_codes::some_failed;
    if (choice->chosen.empty()) return exit_codes::some_failed;
    std::set<std::size_t> keep;
    for (std::size_t index : choice->chosen) keep.insert(a->listing.entries[index].offset);

    const std::string exe = exe_name(line.archive);
    const auto host = dos.dos_to_host_path(exe);
    if (!host) {
        out.error("ファイル名が違います:", exe);
        return exit_codes::bad_archive;
    }
    std::uint8_t attributes = 0;
    // Success means that something with this name exists; a failure is taken as a free name.
    if (!failed(dos.get_attributes(exe, attributes))) {
        if (attributes & (dos_attr::read_only | dos_attr::directory)) {
            out.error("置き換えられません:", exe);
            return exit_codes::some_failed;
        }
        // With -m1 the question is left out. Answering no ends with ok and writes nothing.
        if (line.switches.value('m', 0, 1) != 1 && !archiver::ask_yes_no(out.io(), " は既にあります. 上書きしますか?", exe))
            return exit_codes::ok;
    }
    // Whatever the archive had in front (a self-extracting file's program)
    // is replaced by our own.
    auto r = begin_rewrite(*host, out, exe);
    if (!r) return exit_codes::bad_archive;
    // Must come first, since the extractor looks for the archive directly behind its own image.
    r->write(self_extractor());
    // Walks the listing, so the members keep their archive order whatever order the names were
    // given in.
    for (const lzh::Entry& e : a->listing.entries)
        if (keep.count(e.offset) != 0) r->copy_kept(*a, e);
    if (!finish_rewrite(*r, out, "ファイルが作成できません:", exe)) return exit_codes::bad_archive;
    if (!r->file().put_at(*host)) {
        out.error("ファイルが作成できません:", exe);
        return exit_codes::bad_archive;
    }
    out.summary("自己解凍ファイルを作成しました:");
    out.file("", exe);
    return exit_codes::ok;
}

// Rewrites the archive with the kept members first and the incoming files after them, then deletes
// the originals. The deletion comes last, so a failure on the way loses neither the archive nor a
// source file.
int move_in(Machine& m, const LhaLine& line, Messages& out) {
    Dos& dos = m.dos();
    if (line.words.empty()) {
        out.usage("格納するファイルの名前がありません.");
        return exit_codes::bad_command;
    }
    const bool with_directories = line.switches.value('x', 0, 1) == 1;
    const bool recurse = line.switches.value('r', 0, 2) > 0;
    auto a = open_archive(dos, line.archive, out, true, true);
    if (!a) return exit_codes::bad_archive;
    std::vector<archiver::IncomingFile> files;
    bool trouble = !archiver::collect_files(dos, line.words, with_directories, recurse, line.archive, files, out);
    // A file that cannot be read leaves its old member in the archive.
    std::erase_if(files, [&](const archiver::IncomingFile& f) {
        FileHandle handle = 0;
        if (!failed(dos.open(f.dos_path, OpenMode::read, handle))) {
            dos.close(handle);
            return false;
        }
        out.error("ファイルが読めません:", f.dos_path);
        trouble = true;
        return true;
    });
    // Nothing left to store, so the archive is neither rewritten nor created.
    if (files.empty()) return trouble ? exit_codes::some_failed : exit_codes::ok;

    constexpr std::string_view failure = "書庫が書き換えられません. 書庫も元のファイルもそのままです:";
    auto r = begin_rewrite(a->source.host_path(), out, line.archive);
    if (!r) return exit_codes::bad_archive;
    r->copy_front(*a);
    for (const lzh::Entry& e : a->listing.entries) {
        // An old member with the name of an incoming file is left out here; its new version is
        // appended below, so it moves to the end of the archive.
        const bool replaced = std::any_of(files.begin(), files.end(), [&](const archiver::IncomingFile& f) {
            return same_member_name(f.stored, e.path);
        });
        if (!replaced) r->copy_kept(*a, e);
    }
    // One file in memory at a time.
    std::vector<const archiver::IncomingFile*> taken;
    for (const archiver::IncomingFile& f : files) {
        // Named as its work begins, which for a big file takes a while.
        out.file("格納:", f.stored);
        archiver::show_lines_now(m);
        auto bytes = archiver::read_dos_file(dos, f.dos_path);
        // The file could be opened earlier but cannot be read now. Its old member has already been
        // left out of the new archive, so the whole rewrite is given up instead of skipping this
        // file.
        if (!bytes) {
            out.error("ファイルが読めません:", f.dos_path);
            out.error(failure, line.archive);
            return exit_codes::bad_archive;
        }
        lzh::Member member;
        member.name = f.stored;
        member.data = std::move(*bytes);
        member.time = static_cast<std::uint32_t>(archiver::dos_time_to_host(f.date, f.time));
        // Keeps the DOS bits read-only, hidden, system and archive, and drops volume label and
        // directory: 0x31 becomes 0x21.
        member.attributes = static_cast<std::uint8_t>(f.attributes & 0x27);
        try {
            if (!r->add(member)) {
                // A write error is left to finish_rewrite, which words it by its cause.
                if (r->file().error() != 0) break;
                out.error("書庫に正しく書き込めません:", f.stored);
                out.error(failure, line.archive);
                return exit_codes::bad_archive;
            }
        } catch (const std::invalid_argument&) {
            out.error("書庫に入れられない名前があります.");
            return exit_codes::some_failed;
        }
        taken.push_back(&f);
    }
    if (!finish_rewrite(*r, out, failure, line.archive)) return exit_codes::bad_archive;
    if (!r->file().replace(a->source, out, line.archive)) {
        out.error(failure, line.archive);
        return exit_codes::bad_archive;
    }
    // Only now that the archive holds them are the originals removed.
    for (const archiver::IncomingFile* f : taken) {
        // The archive already holds the file, so an original that stays behind only changes the
        // exit code.
        if (failed(dos.unlink(f->dos_path))) {
            out.error("元のファイルが削除できません:", f->dos_path);
            trouble = true;
        }
    }
    out.summary(std::to_string(taken.size()) + " 個のファイルを格納しました.");
    return trouble ? exit_codes::some_failed : exit_codes::ok;
}

// The common entry of the three programs. With extract_only, parse_lha_line refuses every command
// but e.
int run_lha(Machine& m, std::span<const std::string> args, StandInIo& io, bool extract_only) {
    // Starts at level 0 because the -n switch is not known until the line is parsed; errors in the
    // line itself are written at this level.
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
    // Not reached after a successful parse, which lets only the four letters through.
    return exit_codes::bad_command;
}

}  // namespace

std::vector<std::uint8_t> self_extractor() {
    // Copied into a vector so that the caller owns its bytes.
    const std::span<const std::uint8_t> image = sfx::extractor_image();
    return {image.begin(), image.end()};
}

std::unique_ptr<StandIn> make_lha_stand_in() {
    return make_stand_in("LHA", "LHA.EXE", [](Machine& m, std::span<const std::string> args, StandInIo& io) {
        return run_lha(m, args, io, false);
    });
}

// The command letter is still expected as the first word here; passing true only narrows it to e.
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
