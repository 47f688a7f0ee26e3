#include "machine/tools/archiver_support.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "machine/display/sjis.hpp"
#include "machine/dos/dos.hpp"
#include "machine/dos/host_fs.hpp"
#include "machine/dos/host_process.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/member_match.hpp"

namespace machine::archiver {

namespace {

// Gives the directory a partial file must go in to share a file system with its destination:
// "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".".
std::string parent_of(const std::string& host_path) {
    const std::size_t slash = host_path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return host_path.substr(0, slash);
}

// The umask can only be read by setting it, so it is set to 0 and put straight back. A mask of 022
// gives 0644, the mode a newly created plain file would get.
unsigned default_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

// A fresh hidden file in `dir` (DOS does not list names that begin with
// "."), open for writing; its name in `path`.
int make_partial(const std::string& dir, std::string& path) {
    std::string name = host::join(dir, ".zarvo-part-XXXXXX");
    // mkstemp fills in the X's in the string itself, so the name must be a writable copy. The file
    // is created with access for its owner only, which is why the callers set default_mode()
    // afterwards. The caller closes the descriptor and removes or renames the file.
    const int fd = ::mkstemp(name.data());
    if (fd >= 0) path = name;
    return fd;
}

}  // namespace

std::string sjis(std::string_view utf8) { return utf8_to_cp932_lossy(utf8, '?'); }

// Only the text is converted; the name is already Shift-JIS and a second conversion would garble
// it. Verbosity is not looked at here, so the callers must check level_ first.
void Messages::line(std::string_view utf8_text, std::string_view sjis_name) {
    std::string out = sjis(utf8_text);
    if (!sjis_name.empty()) {
        out += ' ';
        out += sjis_name;
    }
    out += "\r\n";
    io_.write(out);
}

void Messages::file(std::string_view utf8_text, std::string_view sjis_name) {
    if (level_ == 0) line(utf8_text, sjis_name);
}

void Messages::summary(std::string_view utf8_text) {
    if (level_ <= 1) line(utf8_text, {});
}

void Messages::error(std::string_view utf8_text, std::string_view sjis_name) {
    if (level_ <= 1) line(utf8_text, sjis_name);
}

// The result depends on the choice alone, not on what was shown: at level 2 nothing is printed and
// true still comes back.
bool report_choice(Messages& out, const MemberChoice& choice, std::string_view not_done) {
    for (const std::string& name : choice.not_found) out.error("書庫にありません:", name);
    for (const AmbiguousName& name : choice.ambiguous) out.error(ambiguous_name_message(name, not_done), name.name);
    return !choice.not_found.empty() || !choice.ambiguous.empty();
}

void Messages::usage(std::string_view utf8_text, std::string_view sjis_detail) { line(utf8_text, sjis_detail); }

// Splits at "\n", drops one "\r" before it and ends each line with "\r\n", so "a\r\nb" becomes two
// full lines. Output that ends in a newline gets no extra blank line, as start then equals the
// size.
void Messages::tool_output(std::string_view utf8_output) {
    if (level_ > 1) return;
    std::string out;
    std::size_t start = 0;
    while (start < utf8_output.size()) {
        std::size_t end = utf8_output.find('\n', start);
        if (end == std::string_view::npos) end = utf8_output.size();
        std::string_view l = utf8_output.substr(start, end - start);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        out += utf8_to_cp932_lossy(l, '?');
        out += "\r\n";
        start = end + 1;
    }
    io_.write(out);
}

// Stops at the first word that is no switch, so switches after the archive name are not taken
// here. Groups read before a bad one have already been added to `switches` when nothing is
// returned.
std::optional<std::size_t> take_switch_words(std::span<const std::string> args, std::size_t start, Switches& switches,
                                             Messages& out) {
    std::size_t i = start;
    for (; i < args.size() && is_switch_word(args[i]); ++i) {
        const auto group = parse_switch_group(std::string_view(args[i]).substr(1));
        if (!group) {
            out.usage("スイッチが違います:", args[i]);
            return std::nullopt;
        }
        switches.add(*group);
    }
    return i;
}

std::optional<Operands> take_operands(std::span<const std::string> args, std::size_t at, bool takes_target,
                                      std::string_view usage, Messages& out) {
    if (at >= args.size()) {
        out.usage(usage);
        return std::nullopt;
    }
    Operands o;
    o.archive = args[at++];
    if (takes_target && at < args.size() && is_target_word(args[at])) o.target = args[at++];
    o.words.assign(args.begin() + static_cast<std::ptrdiff_t>(at), args.end());
    return o;
}

bool ask_yes_no(StandInIo& io, std::string_view utf8_question, std::string_view sjis_name) {
    io.write(std::string(sjis_name) + sjis(utf8_question) + " [Y/N] ");
    for (;;) {
        const int c = io.read_byte();
        if (c == 'y' || c == 'Y') {
            io.write("Y\r\n");
            return true;
        }
        // Escape and the end of the input (a negative value) count as no, so the loop cannot wait
        // on an input that has ended. Other keys are ignored and the question stays open.
        if (c == 'n' || c == 'N' || c == 0x1B || c < 0) {
            io.write("N\r\n");
            return false;
        }
    }
}

// An empty file gives an empty vector, a failure gives nothing. The handle is closed on both ways
// out of the loop.
std::optional<std::vector<std::uint8_t>> read_dos_file(Dos& dos, std::string_view path) {
    FileHandle handle = 0;
    if (failed(dos.open(path, OpenMode::read, handle))) return std::nullopt;
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[65536];
    for (;;) {
        std::size_t n = 0;
        if (failed(dos.read(handle, buffer, n))) {
            dos.close(handle);
            return std::nullopt;
        }
        if (n == 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    dos.close(handle);
    return out;
}

std::optional<std::string> writable_archive(Dos& dos, const std::string& path, Messages& out) {
    std::uint8_t attributes = 0;
    // Attributes that cannot be read are no reason to refuse: an archive about to be made has none
    // yet, and its name is still checked by the mapping to a host path below.
    if (!failed(dos.get_attributes(path, attributes)) && (attributes & dos_attr::read_only)) {
        out.error("書庫が読み出し専用です:", path);
        return std::nullopt;
    }
    auto host = dos.dos_to_host_path(path);
    if (!host) out.error("書庫の名前が違います:", path);
    return host;
}

std::optional<Scratch> Scratch::make() {
    auto dir = host::make_private_directory("zarvo-tool-");
    if (!dir) return std::nullopt;
    return Scratch(*dir);
}

Scratch::~Scratch() {
    // An empty path marks an object whose directory has passed to another one, so there is nothing
    // to remove.
    if (!path_.empty()) host::remove_tree(path_);
}

// The standard does not promise that a moved-from string is empty. Without the clear(), the old
// object's destructor could remove the directory the new one now owns.
Scratch::Scratch(Scratch&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

bool tool_available(std::string_view name) { return find_on_host_path(name).has_value(); }

void show_lines_now(Machine& m) { m.show_work(true); }

// When the program is not found, has no scratch directory or does not start, `started` stays
// false, exit_code stays 0 and the reason is in `output`. Callers must therefore look at `started`
// before the exit code. `argv` needs at least one word, the tool's name.
ToolResult run_tool(Machine& m, std::vector<std::string> argv, const std::string& working_directory) {
    ToolResult result;
    const auto program = find_on_host_path(argv.front());
    if (!program) {
        result.output = argv.front() + ": not found\n";
        return result;
    }
    auto scratch = Scratch::make();
    if (!scratch) {
        result.output = "no scratch directory\n";
        return result;
    }
    // Copied before argv is moved into the command, whose first word then becomes the full path;
    // the message for an ended tool uses this short name.
    const std::string name = argv.front();
    HostCommand command;
    command.argv = std::move(argv);
    command.argv.front() = *program;
    command.working_directory = working_directory;
    command.input = std::string(host_null_device);
    command.output = scratch->file("output");
    command.keep_terminal = true;
    const HostResult r = run_host_program(m, command);
    result.started = r.started;
    result.exit_code = r.exit_code;
    if (!r.started) {
        result.output = r.error + "\n";
        return result;
    }
    // The output file lies in the scratch directory, which goes when this function returns, so it
    // has to be read into the result here.
    if (auto bytes = read_host_file(*command.output)) result.output.assign(bytes->begin(), bytes->end());
    // Whatever it answered as it went, it did not finish: what it left half
    // done goes with the work copy.
    if (r.ended_by_user) {
        result.exit_code = 255;
        result.output += name + ": 中断しました.\n";
    }
    return result;
}

std::optional<std::vector<std::uint8_t>> read_host_file(const std::string& host_path) {
    host::File f;
    if (f.open(host_path, host::File::Access::read) != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[65536];
    for (;;) {
        std::size_t n = 0;
        if (f.read(buffer, n) != 0) return std::nullopt;
        out.insert(out.end(), buffer, buffer + n);
        // A read that does not fill the buffer is taken as the end. A file of exactly 65536 bytes
        // needs a second read, which yields 0 bytes.
        if (n < sizeof buffer) break;
    }
    return out;
}

// On failure a half-written `to` may be left, and the caller has to remove it, as move_over does
// with its partial file. Keeping the time is an extra: failing to read or set it does not make the
// copy fail.
bool copy_host_file(const std::string& from, const std::string& to, bool keep_time) {
    host::File in;
    if (in.open(from, host::File::Access::read) != 0) return false;
    host::File out;
    if (out.create(to, false, false) != 0) return false;
    std::uint8_t buffer[65536];
    for (;;) {
        std::size_t n = 0;
        if (in.read(buffer, n) != 0) return false;
        std::size_t written = 0;
        if (n > 0 && out.write(std::span<const std::uint8_t>(buffer, n), written) != 0) return false;
        if (n < sizeof buffer) break;
    }
    if (keep_time) {
        host::Status st;
        if (in.stat(st) == 0) out.set_mtime(st.mtime);
    }
    return true;
}

bool move_over(const std::string& from_host, const std::string& host_path) {
    if (::rename(from_host.c_str(), host_path.c_str()) == 0) return true;
    // rename cannot cross file systems and says so with EXDEV; only then is copying worth trying.
    // Any other error would be met again at the destination, so it ends the move.
    if (errno != EXDEV) return false;
    std::string partial;
    const int fd = make_partial(parent_of(host_path), partial);
    if (fd < 0) return false;
    ::close(fd);
    // The copy lies beside the destination, so the second rename stays on one file system and
    // replaces the old file in one step. The source is deleted only after that; if a step fails,
    // the partial file is removed and the source is kept.
    if (copy_host_file(from_host, partial, true) && ::chmod(partial.c_str(), default_mode()) == 0 &&
        ::rename(partial.c_str(), host_path.c_str()) == 0) {
        ::unlink(from_host.c_str());
        return true;
    }
    ::unlink(partial.c_str());
    return false;
}

std::time_t dos_time_to_host(std::uint16_t date, std::uint16_t time) { return host::from_dos_time(date, time).tv_sec; }

void host_time_to_dos(std::time_t t, std::uint16_t& date, std::uint16_t& time) {
    std::timespec ts{};
    ts.tv_sec = t;
    host::to_dos_time(ts, date, time);
}

std::optional<std::time_t> host_file_time(const std::string& host_path) {
    host::Status st;
    if (host::status(host_path, st, true) != 0) return std::nullopt;
    return st.mtime.tv_sec;
}

bool host_is_directory(const std::string& host_path) {
    host::Status st;
    return host::status(host_path, st, true) == 0 && st.type == host::Type::directory;
}

namespace {

// One directory of a DOS path, made when it is not there. False when it
// cannot be made or a file holds its name.
bool make_one_directory(Dos& dos, std::string_view path, dosname::NewName rule) {
    std::uint8_t attributes = 0;
    // Attributes that cannot be read are taken to mean that nothing is there, and making the
    // directory then decides. A name that exists passes only with the directory bit set.
    if (failed(dos.get_attributes(path, attributes))) return !failed(dos.make_directory(path, rule));
    return (attributes & dos_attr::directory) != 0;
}

}  // namespace

// Works in two passes: first each level of `target`, then each level of `stored` below it. Parents
// come before children because each call makes a single level. A bare "C:" has no levels of its
// own, so the first pass makes nothing.
std::optional<std::string> make_directories(Dos& dos, std::string_view target, std::span<const std::string> stored) {
    std::size_t i = 0;
    if (target.size() >= 2 && target[1] == ':') i = 2;
    while (i < target.size() && (target[i] == '\\' || target[i] == '/')) ++i;
    while (i < target.size()) {
        std::size_t next = i;
        while (next < target.size()) {
            const auto b = static_cast<std::uint8_t>(target[next]);
            // The second byte of a double-byte character can be 0x5C, the code of "\", as in 表
            // (0x95 0x5C). Stepping over both bytes keeps such a name from being cut in two.
            if (is_sjis_lead(b) && next + 1 < target.size()) {
                next += 2;
                continue;
            }
            if (b == '\\' || b == '/') break;
            ++next;
        }
        const std::string_view part = target.substr(i, next - i);
        // The prefix runs from the start of the target, drive included: "C:\A\B\" yields "C:\A"
        // and then "C:\A\B". Empty parts from doubled separators, "." and ".." are not made but
        // stay in the later prefixes.
        const std::string_view prefix = target.substr(0, next);
        if (!part.empty() && part != "." && part != ".." && !make_one_directory(dos, prefix, dosname::NewName::typed))
            return std::string(prefix);
        i = next + 1;
    }
    for (std::size_t k = 1; k <= stored.size(); ++k) {
        // With the target "C:\A\" and the stored parts X and Y, this makes "C:\A\X" and then
        // "C:\A\X\Y".
        const std::string path = target_path(target, join_dos_path(stored.first(k)));
        if (!make_one_directory(dos, path, dosname::NewName::stored)) return path;
    }
    return std::nullopt;
}

bool is_target_word(std::string_view word) {
    if (word.empty()) return false;
    if (word.back() == '/') return true;
    if (word.back() == '\\') {
        // A "\" that is the second byte of a double-byte character ends a name.
        return last_component_start(word) == word.size();
    }
    // Exactly a letter and a colon; "C:OUT" is not a target word.
    return word.size() == 2 && word[1] == ':' &&
           ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
}

std::string target_path(std::string_view target, std::string_view relative) {
    std::string out(target);
    // No "\" is put after a drive's colon: "C:" and "A.TXT" give "C:A.TXT", in the drive's current
    // directory, where "C:\A.TXT" would mean its root. "OUT" gives "OUT\A.TXT", and an empty
    // target leaves the relative path as it is.
    if (!out.empty() && out.back() != ':' && !is_target_word(out)) out += '\\';
    out += relative;
    return out;
}

// `inside` must hold at least one component, since its last one is the file name and the rest are
// directories. The checks on an existing file and the question to the user come before `produce`,
// so a skipped member is never unpacked.
Delivered deliver_member(Machine& m, Messages& messages, std::string_view target, std::span<const std::string> inside,
                         std::time_t member_time, Replace replace,
                         const std::function<bool(const std::string& host_file)>& produce,
                         std::string_view host_name) {
    Dos& dos = m.dos();
    const std::string relative = join_dos_path(inside);
    const std::string dest = target_path(target, relative);
    // The target drive is asked through DOS first: one whose directory is
    // gone is not ready, and the critical-error handler decides (retry once
    // it is back, give up, or end the run), as for the program's own calls.
    const int drive = dest.size() >= 2 && dest[1] == ':' ? std::toupper(static_cast<unsigned char>(dest[0])) - 'A' + 1 : 0;
    // Drive 0 is the default drive and 1 is A, so a destination on C: asks about drive 3. Only
    // fail_on_int24 ends the delivery here; after any other answer the steps below go on.
    if (std::string current; dos.current_directory(drive, current) == DosError::fail_on_int24) {
        messages.error("ファイルが作成できません:", relative);
        return Delivered::failed;
    }
    if (const auto dir = make_directories(dos, target, inside.first(inside.size() - 1))) {
        messages.error("ディレクトリが作成できません:", *dir);
        return Delivered::failed;
    }
    std::optional<std::string> host;
    // A host name that contains "/" or is "." or ".." matches neither branch, leaves `host` empty
    // and is refused below, so the file cannot land outside the directory the DOS path leads to.
    if (host_name.empty()) {
        host = dos.dos_to_host_path(dest);
    } else if (host_name.find('/') == std::string_view::npos && host_name != "." && host_name != "..") {
        std::string dir = target_path(target, join_dos_path(inside.first(inside.size() - 1)));
        // The directory is looked up without its closing "\": "C:\OUT\" becomes "C:\OUT". The
        // length test keeps the "\" of a root such as "C:\", which without it would mean the
        // drive's current directory.
        if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
        if (dir.empty()) dir = ".";
        if (const auto host_dir = dos.dos_to_host_path(dir))
            host = *host_dir + "/" + std::string(host_name);
    }
    if (!host) {
        messages.error("このマシンでは使えない名前です:", relative);
        return Delivered::failed;
    }
    host::Status st;
    if (host::status(*host, st, false) == 0) {
        if (st.type == host::Type::directory) {
            messages.error("同じ名前のディレクトリがあります:", relative);
            return Delivered::failed;
        }
        std::uint8_t attributes = 0;
        if (!failed(dos.get_attributes(dest, attributes)) && (attributes & dos_attr::read_only)) {
            messages.error("読み出し専用のファイルは置き換えられません:", relative);
            return Delivered::failed;
        }
        // Equal times count as not older, so a member extracted a second time with its time
        // unchanged is skipped.
        if (replace == Replace::when_older && st.mtime.tv_sec >= member_time) {
            messages.file("新しいファイルがあります:", relative);
            return Delivered::skipped;
        }
        if (replace == Replace::ask && !ask_yes_no(messages.io(), " は既にあります. 上書きしますか?", relative))
            return Delivered::skipped;
    }
    std::string partial;
    // Made in the destination's directory so that the rename at the end stays on one file system.
    // The descriptor is closed again because `produce` gets the path and writes through that.
    const int fd = make_partial(parent_of(*host), partial);
    if (fd < 0) {
        messages.error("ファイルが作成できません:", relative);
        return Delivered::failed;
    }
    ::fchmod(fd, default_mode());
    ::close(fd);
    // Should the run end while the data is written, the partial file goes too.
    struct RemovedUnlessMoved {
        // A reference to `partial`, which is declared earlier and so outlives this guard. Every
        // return before `moved` is set removes the file.
        const std::string& path;
        bool moved = false;
        ~RemovedUnlessMoved() {
            if (!moved) ::unlink(path.c_str());
        }
    } removal{partial};
    if (!produce(partial)) {
        messages.error("解凍できません:", relative);
        return Delivered::failed;
    }
    // A host program that comes out of an archive must be able to run, as
    // a DOS program would: DOS has no permission bits to keep it from that.
    if (classify_host_file(partial) == HostFileKind::host_program) {
        // Each read bit is copied two places down to its execute bit: 0644 gives 0755, and 0600
        // gives 0700.
        const unsigned mode = default_mode();
        ::chmod(partial.c_str(), mode | ((mode & 0444u) >> 2));  // executable by whoever may read it
    }
    // Set after the data is written, since writing would change the time again; the rename keeps
    // it.
    std::timespec times[2] = {};
    times[0].tv_sec = times[1].tv_sec = member_time;
    ::utimensat(AT_FDCWD, partial.c_str(), times, 0);
    if (::rename(partial.c_str(), host->c_str()) != 0) {
        messages.error("ファイルが作成できません:", relative);
        return Delivered::failed;
    }
    removal.moved = true;
    return Delivered::written;
}

namespace {

// Lists one pattern and calls itself for each directory found. `pattern` says where to look, while
// `stored_dir` is the prefix of the stored names and grows only when `with_directories` is set.
void walk(Dos& dos, const std::string& pattern, const std::string& stored_dir, bool with_directories, bool recurse,
          std::vector<IncomingFile>& files, Messages& messages, bool& complete, int depth) {
    const std::string dir = pattern.substr(0, last_component_start(pattern));
    // Each level has its own search record, which find_next carries on from, so a nested walk does
    // not disturb the search around it.
    FindData data;
    bool any = false;
    for (DosError e = dos.find_first(pattern, dos_attr::all, data); !failed(e); e = dos.find_next(data)) {
        std::string name = data.name;
        // DOS directories keep a name that begins with byte 0xE5 as 0x05, because 0xE5 there marks
        // a deleted entry. The real first byte is put back, or the Shift-JIS character would be
        // wrong.
        if (!name.empty() && name[0] == '\x05') name[0] = '\xE5';
        if (name == "." || name == "..") continue;
        any = true;
        if (data.attrib & dos_attr::directory) {
            // The directory is reported and passed over, but `complete` is left alone: it does not
            // count as a name that found nothing.
            if (!recurse) {
                messages.error("ディレクトリは格納しません:", dir + name);
                continue;
            }
            // Deeper than any real tree: a loop of links.
            if (depth >= 32) continue;
            walk(dos, dir + name + "\\*.*", with_directories ? stored_dir + name + "\\" : stored_dir, with_directories,
                 recurse, files, messages, complete, depth + 1);
            continue;
        }
        files.push_back({dir + name, stored_dir + name, data.wr_date, data.wr_time, data.attrib});
    }
    // Only a pattern the user gave starts at depth 0. Directories are walked from depth 1 on, so
    // an empty one is no error.
    if (!any && depth == 0) {
        messages.error("ファイルが見つかりません:", pattern);
        complete = false;
    }
}

}  // namespace

bool collect_files(Dos& dos, std::span<const std::string> words, bool with_directories, bool recurse,
                   std::string_view archive, std::vector<IncomingFile>& out, Messages& messages) {
    bool complete = true;
    WantedNames wanted = expand_wanted_names(dos, words);
    for (const std::string& list : wanted.unreadable_lists) messages.error("リストファイルが読めません:", list);
    // Returns before anything is added to `out`: with a list unread, the set of files would be
    // short without the caller seeing which.
    if (!wanted.unreadable_lists.empty()) return false;
    std::vector<IncomingFile> files;
    for (const std::string& word : wanted.names) {
        const std::string dir = word.substr(0, last_component_start(word));
        // The "X" stands in for a file name so that the directory part can be checked as a whole
        // member path, even when it is empty. For "SUB\*.TXT", "SUB\X" is split into SUB and X, X
        // is dropped again, and the stored prefix becomes "SUB\".
        auto inside = member_path_inside(dir + "X");
        if (!inside) {
            messages.error("書庫に入れられない名前です:", word);
            complete = false;
            continue;
        }
        inside->pop_back();
        std::string stored_dir = with_directories ? join_dos_path(*inside) : std::string();
        if (!stored_dir.empty()) stored_dir += '\\';
        std::uint8_t attributes = 0;
        const bool is_dir = !failed(dos.get_attributes(word, attributes)) && (attributes & dos_attr::directory);
        // A directory named outright is walked from the inside, with its own name added to the
        // stored prefix. Without `recurse` it goes to the other branch, where the search finds the
        // directory itself and reports it.
        if (is_dir && recurse) {
            const std::string name = word.substr(last_component_start(word));
            walk(dos, word + "\\*.*", with_directories ? stored_dir + name + "\\" : stored_dir, with_directories, recurse,
                 files, messages, complete, 1);
        } else {
            walk(dos, word, stored_dir, with_directories, recurse, files, messages, complete, 0);
        }
    }
    std::string archive_full;
    // Full paths are compared, so the archive is recognised however it was typed, for example when
    // "*.*" takes in its own directory. If its full path cannot be had, no file is left out.
    const bool know_archive = !failed(dos.full_path(archive, archive_full));
    for (IncomingFile& f : files) {
        std::string full;
        if (know_archive && !failed(dos.full_path(f.dos_path, full)) && same_member_name(full, archive_full)) continue;
        // The same stored name twice: the last one given stands.
        auto same = std::find_if(out.begin(), out.end(),
                                 [&](const IncomingFile& o) { return same_member_name(o.stored, f.stored); });
        // Entries the caller already had in `out` are compared too, and a replaced one keeps its
        // position. Without directories, A\F.TXT and B\F.TXT are both stored as F.TXT, and the
        // later B\F.TXT takes the place.
        if (same != out.end())
            *same = std::move(f);
        else
            out.push_back(std::move(f));
    }
    // False does not mean that `out` is empty: the files that were found are in it, and the caller
    // decides whether to go on with them.
    return complete;
}

}  // namespace machine::archiver
