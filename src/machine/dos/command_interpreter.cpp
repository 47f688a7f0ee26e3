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

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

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

// Where the last path component of a Shift-JIS DOS path starts.
std::size_t name_start(std::string_view path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(path[i]);
        if (is_sjis_lead(b) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (b == '\\' || b == '/' || (b == ':' && i == 1)) start = i + 1;
    }
    return start;
}

bool has_directory_part(std::string_view path) { return name_start(path) != 0; }

// A word the DOS way of naming a file: a drive ("X:") in front or a "\" in it.
bool looks_like_dos_path(std::string_view word) {
    if (word.size() >= 2 && word[1] == ':' && ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z')))
        return true;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(word[i]);
        if (is_sjis_lead(b) && i + 1 < word.size()) {
            ++i;
            continue;
        }
        if (b == '\\') return true;
    }
    return false;
}

// The extension of the last component, upper case, without the dot; empty
// when the name has none.
std::string extension_of(std::string_view path) {
    const std::string_view name = path.substr(name_start(path));
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return upper_ascii(name.substr(dot + 1));
}

bool is_dos_program_extension(std::string_view ext) { return ext == "COM" || ext == "EXE" || ext == "BAT"; }

// NUL and CON, also with an extension or a directory in front, as DOS takes them.
enum class Device { none, nul, con };
Device device_of(std::string_view path) {
    std::string name = upper_ascii(path.substr(name_start(path)));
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
        if (input_ || input_null_) return input_ ? input_.read_byte() : -1;
        Regs r;
        r.set_ah(0x00);
        machine_.int86(0x16, r);
        return r.al();
    }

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
            out.append = pending == Pending::append;
            break;
        }
        pending = Pending::none;
        word.clear();
    };

    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (is_sjis_lead(static_cast<std::uint8_t>(c)) && i + 1 < line.size()) {
            word += c;
            word += line[++i];
            continue;
        }
        if (is_blank(c)) {
            finish_word();
        } else if (c == '|') {
            finish_word();
            out.pipe = true;
        } else if (c == '>' || c == '<') {
            finish_word();
            if (pending != Pending::none) out.missing_target = true;
            if (c == '<') {
                pending = Pending::input;
            } else if (i + 1 < line.size() && line[i + 1] == '>') {
                pending = Pending::append;
                ++i;
            } else {
                pending = Pending::output;
            }
        } else {
            word += c;
        }
    }
    finish_word();
    if (pending != Pending::none) out.missing_target = true;
    return out;
}

std::string_view command_line_of_tail(std::string_view tail) {
    if (const std::size_t cr = tail.find('\r'); cr != std::string_view::npos) tail = tail.substr(0, cr);
    std::size_t i = 0;
    while (i < tail.size() && is_blank(tail[i])) ++i;
    if (i + 1 < tail.size() && (tail[i] == '/' || tail[i] == '-') && upper(tail[i + 1]) == 'C') {
        i += 2;
        if (i < tail.size() && tail[i] == ' ') ++i;
        return tail.substr(i);
    }
    return tail;
}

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
    for (const auto& program : registry_.programs()) install_file(*program);
}

CommandInterpreter::~CommandInterpreter() = default;

void CommandInterpreter::add_stand_in(std::unique_ptr<StandIn> program) {
    const StandIn& added = *program;
    registry_.add(std::move(program));
    install_file(added);
}

void CommandInterpreter::install_file(const StandIn& program) {
    // The file only makes the program visible; what runs is the stand-in.
    const std::string path = "Z:\\" + std::string(program.file_name());
    std::uint8_t attributes = 0;
    if (!failed(machine_.dos().get_attributes(path, attributes))) return;
    FileHandle handle = 0;
    if (failed(machine_.dos().create(path, 0, handle))) return;
    std::size_t written = 0;
    machine_.dos().write(handle, "ZARVO machine program " + std::string(program.name()) + "\r\n", written);
    machine_.dos().close(handle);
}

void CommandInterpreter::message(std::string_view sjis_line) {
    std::string line(sjis_line);
    line += "\r\n";
    machine_.console().write(line);
}

int CommandInterpreter::run(std::string_view command_tail) {
    const std::string_view line = command_line_of_tail(command_tail);
    if (const std::string& log = machine_.config().dos.command_log; !log.empty()) append_host_line(log, line);
    return run_parsed(parse_command_line(line));
}

int CommandInterpreter::run_parsed(const ParsedCommand& command) {
    if (command.pipe) {
        message(text::no_pipe);
        return 1;
    }
    if (command.missing_target) {
        message(text::no_redirect_target);
        return 1;
    }
    if (command.words.empty()) return 0;
    Redirection redirection{command.input, command.output, command.append};
    return run_words(command.words, redirection);
}

int CommandInterpreter::execute(std::string_view program, std::string_view tail) {
    if (upper_ascii(program.substr(name_start(program))) == interpreter_file) return run(tail);
    if (const std::size_t cr = tail.find('\r'); cr != std::string_view::npos) tail = tail.substr(0, cr);
    std::vector<std::string> words{std::string(program)};
    std::string word;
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
    std::vector<std::string> words{std::string(program)};
    words.insert(words.end(), args.begin(), args.end());
    return run_words(words, Redirection{});
}

namespace {

struct Found {
    enum class Kind { none, stand_in, host_program, dos_program } kind = Kind::none;
    StandIn* stand_in = nullptr;
    std::string host_path;
};

}  // namespace

int CommandInterpreter::run_words(std::span<const std::string> words, const Redirection& redirection) {
    Dos& dos = machine_.dos();
    const std::string& program = words.front();
    const std::span<const std::string> args = words.subspan(1);

    // Looks at one candidate file; a Z: file of a registered stand-in is that
    // stand-in even if its file could not be made.
    auto look_at = [&](const std::string& candidate, Found& found) {
        const std::string ext = extension_of(candidate);
        std::string full;
        if (!failed(dos.full_path(candidate, full)) && full.size() > 3 && upper(full[0]) == 'Z' &&
            full.compare(1, 2, ":\\") == 0 && !has_directory_part(std::string_view(full).substr(3))) {
            const std::string file = upper_ascii(std::string_view(full).substr(3));
            for (const auto& p : registry_.programs()) {
                if (upper_ascii(p->file_name()) == file) {
                    found.kind = Found::Kind::stand_in;
                    found.stand_in = p.get();
                    return true;
                }
            }
        }
        const std::optional<std::string> host = dos.dos_to_host_path(candidate);
        if (!host) return false;
        switch (classify_host_file(*host)) {
        case HostFileKind::host_program:
            found.kind = Found::Kind::host_program;
            found.host_path = *host;
            return true;
        case HostFileKind::dos_program:
            found.kind = Found::Kind::dos_program;
            return true;
        case HostFileKind::other:
            // A batch file or a COM image, which has no header of its own.
            if (!is_dos_program_extension(ext)) return false;
            found.kind = Found::Kind::dos_program;
            return true;
        case HostFileKind::missing:
        case HostFileKind::directory:
            return false;
        }
        return false;
    };

    // In one directory ("" the current one): the name as given when it has an
    // extension, else .COM, .EXE, .BAT and then the bare name, which counts
    // only when it is a host program.
    const bool has_extension = !extension_of(program).empty();
    auto look_in = [&](const std::string& dir, Found& found) {
        std::string base = dir;
        if (!base.empty() && base.back() != '\\' && base.back() != '/' && base.back() != ':') base += '\\';
        base += program;
        if (has_extension) return look_at(base, found);
        for (const char* ext : {".COM", ".EXE", ".BAT"})
            if (look_at(base + ext, found)) return true;
        Found bare;
        if (look_at(base, bare) && bare.kind == Found::Kind::host_program) {
            found = bare;
            return true;
        }
        return false;
    };

    Found found;
    bool located = false;
    // The machine's own programs are never shadowed by a file of the same
    // name elsewhere: an archive extracted into the current directory must not
    // be able to plant what the next archiver command runs.
    if (!has_directory_part(program)) {
        const std::string wanted = upper_ascii(program);
        for (const auto& p : registry_.programs()) {
            const std::string file = upper_ascii(p->file_name());
            if (wanted == upper_ascii(p->name()) || wanted == file) {
                found.kind = Found::Kind::stand_in;
                found.stand_in = p.get();
                located = true;
                break;
            }
        }
    }
    if (located) {
    } else if (has_directory_part(program)) {
        located = look_in("", found);
    } else {
        located = look_in("", found);
        if (!located) {
            const std::string path = dos.getenv("PATH").value_or("");
            std::size_t start = 0;
            while (!located && start < path.size()) {
                std::size_t end = path.find(';', start);
                if (end == std::string::npos) end = path.size();
                std::string dir = path.substr(start, end - start);
                start = end + 1;
                while (!dir.empty() && is_blank(dir.back())) dir.pop_back();
                while (!dir.empty() && is_blank(dir.front())) dir.erase(dir.begin());
                if (!dir.empty()) located = look_in(dir, found);
            }
        }
        if (!located) {
            // Not on a DOS drive: a host program along the host PATH, under its
            // own name or, for a name typed the DOS way in capitals, in lower case.
            const std::string name = cp932_to_utf8_lossy(program);
            std::optional<std::string> host = find_on_host_path(name);
            if (!host) {
                std::string lower = name;
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
                if (lower != name) host = find_on_host_path(lower);
            }
            if (host) {
                found.kind = Found::Kind::host_program;
                found.host_path = *host;
                located = true;
            }
        }
    }

    switch (found.kind) {
    case Found::Kind::none:
        message(text::bad_command);
        return 1;
    case Found::Kind::dos_program:
        message(text::dos_program);
        return 1;
    case Found::Kind::stand_in: {
        CommandIo io(machine_);
        if (redirection.output) {
            const Device device = device_of(*redirection.output);
            if (device == Device::nul) {
                io.discard_ = true;
            } else if (device == Device::none) {
                const auto host = dos.dos_to_host_path(*redirection.output);
                if (host) io.output_ = HostFile::open_for_output(*host, redirection.append);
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
                const auto host = dos.dos_to_host_path(*redirection.input);
                if (host) io.input_ = HostFile::open_for_input(*host);
                if (!io.input_) {
                    message(text::file_not_found);
                    return 1;
                }
            }
        }
        return found.stand_in->run(machine_, args, io);
    }
    case Found::Kind::host_program:
        break;
    }

    HostCommand command;
    command.argv.push_back(found.host_path);
    for (const std::string& word : args) {
        std::optional<std::string> host;
        if (looks_like_dos_path(word)) host = dos.dos_to_host_path(word);
        command.argv.push_back(host ? *host : cp932_to_utf8_lossy(word));
    }
    command.working_directory = dos.dos_to_host_path(dos.current_path()).value_or("");
    auto target = [&](const std::string& dos_name, std::optional<std::string>& out) {
        switch (device_of(dos_name)) {
        case Device::nul: out = host_null_device; return true;
        case Device::con: return true;
        case Device::none: break;
        }
        out = dos.dos_to_host_path(dos_name);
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
    const HostResult result = run_host_program(machine_, command);
    if (!result.started) {
        message(std::string(text::cannot_run) + " " + utf8_to_cp932_lossy(result.error, '?'));
        return 1;
    }
    return result.exit_code;
}

}  // namespace machine
