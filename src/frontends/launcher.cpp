#include "frontends/launcher.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "frontends/driven_run.hpp"
#include "frontends/front_end_choice.hpp"
#include "frontends/key_script.hpp"
#include "frontends/none_front_end.hpp"
#include "frontends/options.hpp"
#include "frontends/quit_signals.hpp"
#include "frontends/run_interrupted.hpp"
#include "frontends/screen_dump.hpp"
#include "frontends/terminal_front_end.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/dos/dos.hpp"
#include "machine/dos/dos_names.hpp"
#include "machine/dos/host_fs.hpp"
#include "machine/pc/machine.hpp"

namespace frontends {

namespace {

// The user's cache folder for what the machine makes once and keeps.
std::string cache_directory() {
    if (const auto xdg = machine::host::environment_variable("XDG_CACHE_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
        return *xdg + "/zarvo";
    return machine::host::home_directory() + "/.cache/zarvo";
}

constexpr std::string_view program_name = "ZARVOJ";

// A file read whole by the system's own calls: the C library's stream would
// add a buffer and a look at the file's size to the few bytes a key script
// holds.
std::optional<std::string> read_file(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ::close(fd);
            if (n < 0) return std::nullopt;
            return text;
        }
    }
}

// The script named by --keys, parsed; a script that cannot be read or run is
// a usage error, reported before the machine starts.
std::optional<KeyScript> load_script(const LaunchOptions& options, LaunchIo& io) {
    if (!options.keys) return KeyScript{};
    const std::string& name = *options.keys;
    std::optional<std::string> text;
    if (name == "-") {
        text = io.in().read_all();
    } else {
        text = read_file(name);
    }
    if (!text) {
        io.err() << "zarvoj: cannot read the key script " << name << "\n";
        return std::nullopt;
    }
    try {
        return parse_key_script(*text);
    } catch (const ScriptError& e) {
        io.err() << "zarvoj: " << (name == "-" ? "standard input" : name) << ": " << e.what() << "\n";
        return std::nullopt;
    }
}

// The archive argument (and, in the parent mode, the directory argument) is
// a host path in any form: a bare name, non-ASCII, blanks. The program gets
// its DOS form, aliases where names are not 8.3, so that it names the same
// file whichever drive maps it and stays one word on a DOS command line. A
// word that names no host entry stays as it is when it is in DOS form (a
// drive letter, a "\\") or an option word ("/T", "/Evi": a "/" and no other);
// a plain ASCII 8.3 name already means the same to DOS.
void translate_host_paths(std::vector<std::string>& args, machine::Dos& dos) {
    auto keep = [](const std::string& a) {
        if (a.empty()) return true;
        if (std::all_of(a.begin(), a.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
            machine::dosname::valid_short_name(a) && !machine::dosname::is_device_name(a))
            return true;
        machine::host::Status st;
        if (const int e = machine::host::status(a, st, false); e != ENOENT && e != ENOTDIR) return false;
        const bool drive = a.size() >= 2 && a[1] == ':' && std::isalpha(static_cast<unsigned char>(a[0]));
        if (drive || a.find('\\') != std::string::npos) return true;
        return a[0] == '/' && a.find('/', 1) == std::string::npos;
    };
    const bool parent_mode = args.size() >= 2 && args.back() == "/C";
    const std::size_t count = std::min<std::size_t>(args.size(), parent_mode ? 2 : 1);
    for (std::size_t i = 0; i < count; ++i) {
        if (keep(args[i])) continue;
        std::string dos_path = dos.host_to_dos_path(args[i]);
        // The parent's directory is passed with its final "\\".
        if (i == 1 && !dos_path.empty() && dos_path.back() != '\\') dos_path += '\\';
        args[i] = dos_path;
    }
}

// A run a signal ended ends as a quit would: the program's exit handlers
// run here, with the front end let go so that none of them is interrupted
// again, and leaving the machine removes its private drives.
int end_as_quit(machine::Machine& m, const RunInterrupted& interrupted) {
    const int code = 128 + interrupted.signal;
    m.set_front_end(nullptr);
    try {
        m.exit(code);
    } catch (...) {
    }
    return code;
}

// The run on the terminal. Whatever the program or the machine reports
// waits until the terminal is back as it was, so that it stays readable.
int run_on_terminal(LaunchOptions& options, const ProgramEntry& program, LaunchIo& io) {
    std::unique_ptr<TerminalDevice> device = TerminalDevice::open_controlling();
    if (!device) {
        io.err() << "zarvoj: there is no terminal to show the screen on; use --display=none\n";
        return exit_code::usage;
    }
    StringSink errors;
    int code = exit_code::failure;
    std::string last_page;
    {
        TerminalFrontEnd front_end(*device, TerminalCharset::from_locale());
        try {
            machine::Machine m(options.config);
            machine::MachineScope scope(m);
            m.set_front_end(&front_end);
            code = run_driven(m, options, program, errors, [&](int ended) {
                // What the program left on its screen stays readable after the run.
                if (ended != exit_code::failure) last_page = page_lines(machine::decode_screen(m));
            });
            m.set_front_end(nullptr);
        } catch (...) {
            code = report_machine_failure(errors);
        }
        front_end.finish(last_page);
    }
    io.err() << errors.str();
    io.err().flush();
    return code;
}

}  // namespace

int run_driven(machine::Machine& m, const LaunchOptions& options, const ProgramEntry& program,
               TextSink& err, const std::function<void(int)>& when_done) {
    std::vector<std::string> program_args = options.program_args;
    translate_host_paths(program_args, m.dos());
    try {
        const int code = run_program(program, program_args, err);
        if (when_done) when_done(code);
        return code;
    } catch (const RunInterrupted& interrupted) {
        return end_as_quit(m, interrupted);
    }
}

int report_machine_failure(TextSink& err) {
    try {
        throw;
    } catch (const std::exception& e) {
        err << "zarvoj: " << e.what() << "\n";
    } catch (...) {
        err << "zarvoj: the machine failed\n";
    }
    return exit_code::failure;
}

int run_program(const ProgramEntry& entry, std::span<const std::string> args, TextSink& err) {
    std::vector<std::string> words;
    words.emplace_back(program_name);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    try {
        return entry(static_cast<int>(words.size()), argv.data());
    } catch (const RunInterrupted&) {
        throw;
    } catch (const machine::ProgramExit& e) {
        return e.code;
    } catch (const machine::ScriptExhausted&) {
        return exit_code::script_exhausted;
    } catch (const std::exception& e) {
        err << "zarvoj: " << e.what() << "\n";
    } catch (...) {
        err << "zarvoj: the program ended by an unknown failure\n";
    }
    return exit_code::failure;
}

int launch(std::span<const std::string> args, const ProgramEntry& program, LaunchIo io) {
    LaunchOptions options;
    try {
        options = parse_options(args);
    } catch (const OptionError& e) {
        io.err() << "zarvoj: " << e.what() << "\n";
        return exit_code::usage;
    }
    if (options.help) {
        io.out() << help_text();
        return 0;
    }
    if (options.version) {
        io.out() << version_text() << "\n";
        return 0;
    }
    if (options.config.font.cache_directory.empty()) options.config.font.cache_directory = cache_directory();

    // A dump asks for a headless run, even on a desktop.
    const FrontEndChoice choice = choose_front_end(options.display, io.stdout_is_terminal, options.keys.has_value(),
                                                   io.has_display && !options.dump_dir);
    if (choice == FrontEndChoice::window) {
        if (options.keys || options.dump_dir) {
            io.err() << "zarvoj: " << (options.keys ? "--keys" : "--dump") << " goes with --display=none, not with the window\n";
            return exit_code::usage;
        }
        options.config.dos.host_working_directory = machine::host::working_directory();
        options.config.dos.program_directory.clear();
        if (!io.run_window) {
            io.err() << "zarvoj: this build has no window display\n";
        } else if (const std::optional<int> code = io.run_window(args, options, program, io)) {
            return *code;
        }
        if (options.display == Display::window) return exit_code::usage;
    }
    if (choice == FrontEndChoice::terminal) {
        std::string refusal;
        if (!io.stdout_is_terminal) refusal = "the terminal display needs standard output to be a terminal";
        else if (options.keys) refusal = "--keys goes with --display=none, not with the terminal display";
        else if (options.dump_dir) refusal = "--dump goes with --display=none, not with the terminal display";
        if (!refusal.empty()) {
            io.err() << "zarvoj: " << refusal << "\n";
            return exit_code::usage;
        }
        options.config.dos.host_working_directory = machine::host::working_directory();
        options.config.dos.program_directory.clear();
        return run_on_terminal(options, program, io);
    }

    std::optional<KeyScript> script = load_script(options, io);
    if (!script) return exit_code::usage;

    std::optional<std::filesystem::path> dump_dir;
    if (options.dump_dir) {
        dump_dir = *options.dump_dir;
        std::error_code ec;
        std::filesystem::create_directories(*dump_dir, ec);
        if (ec) {
            io.err() << "zarvoj: cannot make the dump folder " << *options.dump_dir << ": " << ec.message() << "\n";
            return exit_code::usage;
        }
    }

    options.config.dos.host_working_directory = machine::host::working_directory();
    // Left empty: the DOS service decides where its program directory lies.
    options.config.dos.program_directory.clear();

    try {
        // Caught before the machine makes its private drives, so that every
        // signalled run removes them. The front end outlives the machine
        // that points at it.
        QuitSignals signals;
        NoneFrontEnd front_end(std::move(*script), dump_dir, &signals);
        machine::Machine m(options.config);
        machine::MachineScope scope(m);
        m.set_front_end(&front_end);
        int code = run_driven(m, options, program, io.err());
        try {
            front_end.final_dump(m);
        } catch (const std::exception& e) {
            io.err() << "zarvoj: " << e.what() << "\n";
            code = exit_code::failure;
        }
        m.set_front_end(nullptr);
        if (choice == FrontEndChoice::none_then_show_screen) {
            io.out() << screen_text(m);
            io.out().flush();
        }
        return code;
    } catch (...) {
        return report_machine_failure(io.err());
    }
}

}  // namespace frontends
