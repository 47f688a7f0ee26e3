#include "machine/dos/command_interpreter.hpp"

#include <algorithm>

#include "machine/display/sjis.hpp"
#include "machine/dos/console_device.hpp"
#include "machine/dos/dos.hpp"
#include "machine/dos/host_process.hpp"
#include "machine/pc/machine.hpp"

namespace machine {

namespace {

namespace text {
// パイプは使えません.
constexpr std::string_view no_pipe = "\x83p\x83" "C\x83v\x82\xCD\x8Eg\x82\xA6\x82\xDC\x82\xB9\x82\xF1.";
// コマンドまたはファイル名が違います.
constexpr std::string_view bad_command =
    "\x83R\x83}\x83\x93\x83h\x82\xDC\x82\xBD\x82\xCD\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7.";
// このマシンでは DOS のプログラムは実行できません.
constexpr std::string_view dos_program =
    "\x82\xB1\x82\xCC\x83}\x83V\x83\x93\x82\xC5\x82\xCD DOS \x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xCD\x8E\xC0"
    "\x8Ds\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.";
// リダイレクトのファイル名がありません.
constexpr std::string_view no_redirect_target =
    "\x83\x8A\x83_\x83" "C\x83\x8C\x83N\x83g\x82\xCC\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1.";
// ファイルが作成できません.
constexpr std::string_view cannot_create = "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8D\xEC\x90\xAC\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.";
// ファイルが見つかりません.
constexpr std::string_view file_not_found = "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1.";
// プログラムを実行できません.
constexpr std::string_view cannot_run = "\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xF0\x8E\xC0\x8Ds\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.";
}  // namespace text

constexpr std::string_view interpreter_file = "COMMAND.COM";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// ASCII letters only and no locale, so bytes from 80h up come back unchanged.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Steps over double-byte characters whole, because a second byte may have the value of a small
// letter: 83h 61h stays as it is, while 61h alone becomes 41h. A lead byte at the very end has no
// partner and passes through upper unchanged.
std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (is_sjis_lead(static_cast<std::uint8_t>(out[i])) && i + 1 < out.size()) {
            ++i;
            continue;
        }
        out[i] = upper(out[i]);
    }
    return out;
}

// The extension of the last component, upper case, without the dot; empty
// when the name has none.
std::string extension_of(std::string_view path) {
    // Cutting the directory off first keeps a dot in a directory name from counting.
    const std::string_view name = path.substr(dos_name_start(path));
    const std::size_t dot = name.rfind('.');
    // A dot in first place begins a name, not an extension, so ".RC" has none. "A.TAR.GZ" gives
    // "GZ", and "NAME." gives an empty string like a name without a dot.
    if (dot == std::string_view::npos || dot == 0) return {};
    return upper_ascii(name.substr(dot + 1));
}

bool is_dos_program_extension(std::string_view ext) { return ext == "COM" || ext == "EXE" || ext == "BAT"; }

// NUL and CON, also with an extension or a directory in front, as DOS takes them.
enum class Device { none, nul, con };
Device device_of(std::string_view path) {
    std::string name = upper_ascii(path.substr(dos_name_start(path)));
    // Cut at the first dot, so NUL.A.B is still the device. The rest must match in full, which
    // keeps CONFIG.SYS a file.
    if (const std::size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    if (name == "NUL") return Device::nul;
    if (name == "CON") return Device::con;
    return Device::none;
}

// The console and keyboard, or the redirected files, of one stand-in run.
class CommandIo : public StandInIo {
public:
    explicit CommandIo(Machine& m) : machine_(m) {}

    void write(std::string_view bytes) override {
        if (discard_) return;
        if (output_)
            output_.write(bytes);
        else
            machine_.console().write(bytes);
    }

    int read_byte() override {
        // NUL as input leaves input_ closed, so each read reports the end with -1 and never falls
        // through to the keyboard.
        if (input_ || input_null_) return input_ ? input_.read_byte() : -1;
        // INT 16h function 00h waits for a key, so an unredirected read blocks until one is
        // pressed. By the BIOS convention a key without a character, such as an arrow, leaves 0 in
        // AL.
        Regs r;
        r.set_ah(0x00);
        machine_.int86(0x16, r);
        return r.al();
    }

    // Redirected input plays no part here. Output sent to CON sets neither member, so it still
    // counts as the console.
    bool output_is_console() const override { return !discard_ && !output_; }

    bool discard_ = false;
    HostFile output_;
    bool input_null_ = false;
    HostFile input_;

private:
    Machine& machine_;
};

}  // namespace

ParsedCommand parse_command_line(std::string_view line) {
    ParsedCommand out;
    enum class Pending { none, input, output, append };
    Pending pending = Pending::none;
    std::string word;

    auto finish_word = [&] {
        // An empty word leaves pending as it is, which is what allows blanks between a sign and
        // its file name.
        if (word.empty()) return;
        switch (pending) {
        case Pending::none:
            out.words.push_back(std::move(word));
            break;
        case Pending::input:
            out.input = std::move(word);
            break;
        case Pending::output:
        case Pending::append:
            out.output = std::move(word);
            // The last output redirection wins together with its own mode: "X >>A >B" ends with
            // output B and append false.
            out.append = pending == Pending::append;
            break;
        }
        pending = Pending::none;
        // A moved-from string has no defined content, so it is emptied before the next word
        // starts.
        word.clear();
    };

    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // The pair is copied unread. A lead byte that ends the line has no partner and falls
        // through as plain text.
        if (is_sjis_lead(static_cast<std::uint8_t>(c)) && i + 1 < line.size()) {
            word += c;
            word += line[++i];
            continue;
        }
        if (is_blank(c)) {
            finish_word();
        } else if (c == '|') {
            finish_word();
            // Words after the sign still join the same list, but run_parsed refuses the line by
            // this flag before it looks at them.
            out.pipe = true;
        } else if (c == '>' || c == '<') {
            finish_word();
            // The earlier sign is still waiting for its file, as in "> < FILE". The flag stays set
            // although FILE then becomes the input.
            if (pending != Pending::none) out.missing_target = true;
            if (c == '<') {
                pending = Pending::input;
            } else if (i + 1 < line.size() && line[i + 1] == '>') {
                pending = Pending::append;
                // Skips the second ">", which would otherwise count as a new redirection and mark
                // the first as lacking its file.
                ++i;
            } else {
                pending = Pending::output;
            }
        } else {
            word += c;
        }
    }
    // No blank need end the line, so the last word is filed here. This must come before the check
    // below, or ">FILE" at the end would count as lacking its file.
    finish_word();
    if (pending != Pending::none) out.missing_target = true;
    return out;
}

// The result is a view into tail, so the caller's buffer must outlive it. " /C DIR" followed by a
// carriage return gives "DIR". Without the switch, leading blanks stay and the parser drops them.
std::string_view command_line_of_tail(std::string_view tail) {
    if (const std::size_t cr = tail.find('\r'); cr != std::string_view::npos) tail = tail.substr(0, cr);
    std::size_t i = 0;
    while (i < tail.size() && is_blank(tail[i])) ++i;
    // Nothing has to separate the switch from the command: "/cdir" gives "dir". A bare "/c" gives
    // an empty line, which run treats as success.
    if (i + 1 < tail.size() && (tail[i] == '/' || tail[i] == '-') && upper(tail[i + 1]) == 'C') {
        i += 2;
        if (i < tail.size() && tail[i] == ' ') ++i;
        return tail.substr(i);
    }
    return tail;
}

// The redirection part of a ParsedCommand on its own, so that execute and spawn can pass an empty
// one.
struct CommandInterpreter::Redirection {
    std::optional<std::string> input;
    std::optional<std::string> output;
    bool append = false;
};

CommandInterpreter::CommandInterpreter(Machine& m) : machine_(m) {
    registry_.add(make_stand_in("COMMAND", std::string(interpreter_file),
                                [this](Machine&, std::span<const std::string> args, StandInIo&) {
                                    std::string tail;
                                    for (const std::string& a : args) {
                                        if (!tail.empty()) tail += ' ';
                                        tail += a;
                                    }
                                    return run(tail);
                                }));
    // Comes after the add above, so COMMAND gets its file as well.
    for (const auto& program : registry_.programs()) install_file(*program);
}

CommandInterpreter::~CommandInterpreter() = default;

void CommandInterpreter::add_stand_in(std::unique_ptr<StandIn> program) {
    // Taken before the move, which leaves program empty. The object itself stays at the same
    // address, so the reference is still good for install_file.
    const StandIn& added = *program;
    registry_.add(std::move(program));
    install_file(added);
}

void CommandInterpreter::install_file(const StandIn& program) {
    // The file only makes the program visible; what runs is the stand-in.
    const std::string contents = "ZARVO machine program " + std::string(program.name()) + "\r\n";
    if (machine_.dos().install_program_file(program.file_name(), contents)) return;
    const std::string path = "Z:\\" + std::string(program.file_name());
    std::uint8_t attributes = 0;
    // The attributes are asked for only to learn whether the path exists; a file already there is
    // left as it is.
    if (!failed(machine_.dos().get_attributes(path, attributes))) return;
    FileHandle handle = 0;
    if (failed(machine_.dos().create(path, 0, handle))) return;
    std::size_t written = 0;
    machine_.dos().write(handle, contents, written);
    machine_.dos().close(handle);
}

void CommandInterpreter::message(std::string_view sjis_line) {
    std::string line(sjis_line);
    // Both are needed: on this console a line feed keeps the column and only the carriage return
    // goes back to the first one.
    line += "\r\n";
    machine_.console().write(line);
}

int CommandInterpreter::run(std::string_view command_tail) {
    const std::string_view line = command_line_of_tail(command_tail);
    // Logged before parsing, so a line that is then refused still leaves an entry. An empty log
    // name turns logging off.
    if (const std::string& log = machine_.config().dos.command_log; !log.empty()) append_host_line(log, line);
    return run_parsed(parse_command_line(line));
}

// Refuses a bad line before any lookup or opening of files, so it has no effect beyond its
// message. A line with both faults gets the one about pipes.
int CommandInterpreter::run_parsed(const ParsedCommand& command) {
    if (command.pipe) {
        message(text::no_pipe);
        return 1;
    }
    if (command.missing_target) {
        message(text::no_redirect_target);
        return 1;
    }
    // A line of redirections alone, such as ">FILE", succeeds here without making the file.
    if (command.words.empty()) return 0;
    Redirection redirection{command.input, command.output, command.append};
    return run_words(command.words, redirection);
}

int CommandInterpreter::execute(std::string_view program, std::string_view tail) {
    // A directory in front is ignored, so C:\DOS\COMMAND.COM also means this interpreter. COMMAND
    // without its extension does not match and takes the ordinary lookup.
    if (upper_ascii(program.substr(dos_name_start(program))) == interpreter_file) return run(tail);
    if (const std::size_t cr = tail.find('\r'); cr != std::string_view::npos) tail = tail.substr(0, cr);
    std::vector<std::string> words{std::string(program)};
    std::string word;
    // Double-byte characters need no care here, since a second byte is at least 40h and cannot be
    // a blank. Signs such as ">" stay part of their word.
    for (char c : tail) {
        if (is_blank(c)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return run_words(words, Redirection{});
}

int CommandInterpreter::spawn(std::string_view program, std::span<const std::string> args) {
    // Each argument stays one word, so it may contain blanks, unlike in a tail that has to be
    // split.
    std::vector<std::string> words{std::string(program)};
    words.insert(words.end(), args.begin(), args.end());
    return run_words(words, Redirection{});
}

namespace {

// What a program's name leads to.
struct Found {
    // The kind says which other member counts: stand_in, which the registry owns, or host_path. A
    // refused DOS program sets neither.
    enum class Kind { none, stand_in, host_program, dos_program } kind = Kind::none;
    StandIn* stand_in = nullptr;
    std::string host_path;

    explicit operator bool() const { return kind != Kind::none; }
};

// One candidate file. A file in Z:'s root that belongs to a stand-in is that
// stand-in, even if the file itself could not be made.
Found look_at(Dos& dos, const StandInRegistry& registry, const std::string& candidate) {
    // The name must start at index 3, which means Z:'s root: Z:\COMMAND.COM is looked up in the
    // registry, while in Z:\BIN\COMMAND.COM the name starts at 7 and is not.
    std::string full;
    if (!failed(dos.full_path(candidate, full)) && full.size() > 3 && upper(full[0]) == 'Z' &&
        full.compare(1, 2, ":\\") == 0 && dos_name_start(full) == 3)
        if (StandIn* program = registry.find(std::string_view(full).substr(3)))
            return {Found::Kind::stand_in, program, {}};
    // Z: that only the machine holds has nothing else to run.
    if (dos.machine_only(candidate)) return {};
    const std::optional<std::string> host = dos.dos_to_host_path(candidate);
    if (!host) return {};
    switch (classify_host_file(*host)) {
    case HostFileKind::host_program: return {Found::Kind::host_program, nullptr, *host};
    // Counts as found although it cannot run. It ends the search, and the user is told about DOS
    // programs instead of an unknown command.
    case HostFileKind::dos_program: return {Found::Kind::dos_program, nullptr, {}};
    case HostFileKind::other:
        // A batch file or a COM image, which has no header of its own.
        if (is_dos_program_extension(extension_of(candidate))) return {Found::Kind::dos_program, nullptr, {}};
        return {};
    case HostFileKind::missing:
    case HostFileKind::directory: return {};
    }
    return {};
}

// In one search directory: the name as given when it has an extension, else
// .COM, .EXE, .BAT and then the bare name, which counts only when it is a
// host program.
Found look_in(Dos& dos, const StandInRegistry& registry, const std::string& directory, std::string_view program) {
    // Joined with nothing in between, so the directory has to bring its own separator.
    const std::string base = directory + std::string(program);
    // A name with an extension is tried only as written; A.EXE is never tried as A.EXE.COM.
    if (!extension_of(program).empty()) return look_at(dos, registry, base);
    for (const char* ext : {".COM", ".EXE", ".BAT"})
        if (Found found = look_at(dos, registry, base + ext)) return found;
    Found bare = look_at(dos, registry, base);
    return bare.kind == Found::Kind::host_program ? bare : Found{};
}

// Not on a DOS drive: a host program along the host PATH, under its own name
// or, for a name typed the DOS way in capitals, in lower case.
Found on_host_path(std::string_view program) {
    const std::string name = cp932_to_utf8_lossy(program);
    std::optional<std::string> host = find_on_host_path(name);
    if (!host) {
        std::string lower = name;
        // Done on the UTF-8 form, where a byte in the range of A to Z is always that letter and
        // never part of a longer character.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
        // Tried second, so a host program whose name really is in capitals comes first.
        if (lower != name) host = find_on_host_path(lower);
    }
    if (!host) return {};
    return {Found::Kind::host_program, nullptr, *host};
}

// Looks in up to three places in order: the registry, the DOS search directories and the host
// PATH. A name with a drive or directory in front skips the first and the last.
Found locate(Dos& dos, const StandInRegistry& registry, std::string_view program) {
    const bool bare_name = dos_name_start(program) == 0;
    // The machine's own programs are never shadowed by a file of the same
    // name elsewhere: an archive extracted into the current directory must not
    // be able to plant what the next archiver command runs.
    if (bare_name)
        if (StandIn* own = registry.find(program)) return {Found::Kind::stand_in, own, {}};
    // The first hit of any kind ends the search, so an earlier directory hides the same name in a
    // later one.
    for (const std::string& directory : dos.search_directories(program))
        if (Found found = look_in(dos, registry, directory, program)) return found;
    return bare_name ? on_host_path(program) : Found{};
}

bool has_drive(std::string_view word) {
    return word.size() >= 2 && word[1] == ':' && ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
}

// A word for a host program. One that names a DOS file or directory becomes
// its host path under the host's own name, relative to the program's working
// directory when the word was relative; one with a drive also when only its
// directory is there, as a file the program is to make. Every other word (an
// option, a format, text, and anything starting with "/", which is a host
// path or a switch already) goes as it stands.
std::string host_argument(Dos& dos, const std::string& word, std::string_view working_directory) {
    const bool full = has_drive(word);
    std::optional<Dos::HostPlace> place;
    if (word.front() != '/') place = dos.host_place(word);
    if (!place || !(place->exists || full)) return cp932_to_utf8_lossy(word);
    const std::string_view host = place->host_path;
    // Without a known working directory there is nothing to be relative to, so the whole host path
    // is given.
    if (full || working_directory.empty()) return place->host_path;
    // Cutting the prefix off the directory itself would leave an empty argument.
    if (host == working_directory) return ".";
    // With the working directory /w/c, the path /w/c/SUB/A.TXT becomes SUB/A.TXT. The test for "/"
    // keeps /w/c2/A.TXT from passing as something inside /w/c.
    if (host.size() > working_directory.size() && host.substr(0, working_directory.size()) == working_directory &&
        host[working_directory.size()] == '/')
        return std::string(host.substr(working_directory.size() + 1));
    return place->host_path;
}

// For the length of a program's run outside DOS.
class OutsideWork {
public:
    // The destructor pairs this call with its end on each way out of the scope, an exception
    // included. A copy would report the end twice, so copying is barred.
    explicit OutsideWork(Dos& dos) : dos_(dos) { dos_.outside_work(true); }
    ~OutsideWork() { dos_.outside_work(false); }
    OutsideWork(const OutsideWork&) = delete;
    OutsideWork& operator=(const OutsideWork&) = delete;

private:
    Dos& dos_;
};

}  // namespace

int CommandInterpreter::run_words(std::span<const std::string> words, const Redirection& redirection) {
    // The words must not be empty, as the first is the program. run_parsed checks that, and
    // execute and spawn put the program in front themselves.
    const Found found = locate(machine_.dos(), registry_, words.front());
    switch (found.kind) {
    case Found::Kind::none:
        message(text::bad_command);
        return 1;
    case Found::Kind::dos_program:
        message(text::dos_program);
        return 1;
    case Found::Kind::stand_in: return run_stand_in(*found.stand_in, words.subspan(1), redirection);
    case Found::Kind::host_program: return run_host(found.host_path, words.subspan(1), redirection);
    }
    return 1;
}

// The redirections are settled before the program starts, so one that fails returns 1 without
// running it. The output is handled first, then the input.
int CommandInterpreter::run_stand_in(StandIn& program, std::span<const std::string> args,
                                     const Redirection& redirection) {
    Dos& dos = machine_.dos();
    CommandIo io(machine_);
    if (redirection.output) {
        // CON needs no branch, since CommandIo uses the console when nothing is set.
        const Device device = device_of(*redirection.output);
        if (device == Device::nul) {
            io.discard_ = true;
        } else if (device == Device::none) {
            if (const auto host = dos.host_path_to_create(*redirection.output))
                io.output_ = HostFile::open_for_output(*host, redirection.append);
            // Covers both a path that has no host place and a file that would not open.
            if (!io.output_) {
                message(text::cannot_create);
                return 1;
            }
        }
    }
    if (redirection.input) {
        const Device device = device_of(*redirection.input);
        if (device == Device::nul) {
            io.input_null_ = true;
        } else if (device == Device::none) {
            if (const auto host = dos.dos_to_host_path(*redirection.input)) io.input_ = HostFile::open_for_input(*host);
            if (!io.input_) {
                message(text::file_not_found);
                return 1;
            }
        }
    }
    // Comes after the checks above because a message written to the console calls
    // show_work(false). The program's own first console output ends the display in the same way.
    machine_.show_work(true);
    const OutsideWork outside(dos);
    return program.run(machine_, args, io);
}

int CommandInterpreter::run_host(const std::string& host_path, std::span<const std::string> args,
                                               const Redirection& redirection) {
    Dos& dos = machine_.dos();
    HostCommand command;
    // Must be set before the arguments are converted, since host_argument shortens paths against
    // it. When the directory has no host path it is empty, and those paths stay whole.
    command.working_directory = dos.dos_to_host_path(dos.current_path()).value_or("");
    command.argv.push_back(host_path);
    for (const std::string& word : args) command.argv.push_back(host_argument(dos, word, command.working_directory));
    // Returns whether the redirection is settled. For CON it leaves out unset, the same as no
    // redirection at all.
    auto target = [&](const std::string& dos_name, std::optional<std::string>& out) {
        switch (device_of(dos_name)) {
        case Device::nul: out = host_null_device; return true;
        case Device::con: return true;
        case Device::none: break;
        }
        out = dos.host_path_to_create(dos_name);
        return out.has_value();
    };
    if (redirection.output && !target(*redirection.output, command.output)) {
        message(text::cannot_create);
        return 1;
    }
    command.append = redirection.append;
    if (redirection.input && !target(*redirection.input, command.input)) {
        message(text::file_not_found);
        return 1;
    }
    // The lambda ends OutsideWork as soon as the program is done, so DOS is already told of it
    // when the message below is written.
    const HostResult result = [&] {
        const OutsideWork outside(dos);
        return run_host_program(machine_, command);
    }();
    if (!result.started) {
        // The error text is UTF-8 and the console takes CP932, so a character without a CP932 form
        // shows as "?".
        message(std::string(text::cannot_run) + " " + utf8_to_cp932_lossy(result.error, '?'));
        return 1;
    }
    return result.exit_code;
}

}  // namespace machine
