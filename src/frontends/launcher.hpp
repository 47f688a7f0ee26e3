#pragma once
// src/frontends: how a person sees and drives the machine: the launcher and the front ends. It builds
// a machine, starts the program through core/program.hpp, and is the one part above the machine that uses the host.
//
// The launcher: reads its options, builds the machine, picks a front end and
// runs the program on it, turning the way the program ended into an exit code.
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "frontends/text_io.hpp"

namespace frontends {

namespace exit_code {
inline constexpr int usage = 2;             // bad command line or key script
inline constexpr int script_exhausted = 3;  // the program waited for a key the script did not have
inline constexpr int failure = 70;          // the machine or the launcher failed
}  // namespace exit_code

// The program's entry point: argv[0] is its name, the rest its DOS command line.
using ProgramEntry = std::function<int(int argc, char** argv)>;

// Runs entry on the current machine with argv "ZARVOJ" followed by args. Its
// return value or DOS exit code is the result; a script that ran out gives
// exit_code::script_exhausted; a signal that ends the run (RunInterrupted)
// passes through; anything else thrown is reported on err and gives
// exit_code::failure.
int run_program(const ProgramEntry& entry, std::span<const std::string> args, TextSink& err);

struct LaunchOptions;
class LaunchIo;

// A run in a window: empty when the desktop gives none (the reason on err),
// and a run that did not ask for the window then goes on headless.
using WindowRun = std::optional<int> (*)(std::span<const std::string> args, LaunchOptions& options,
                                         const ProgramEntry& program, LaunchIo& io);

// Where the launcher reads and writes; the sink and source outlive the launch.
class LaunchIo {
public:
    LaunchIo(TextSource& in, TextSink& out, TextSink& err, bool stdout_is_terminal = false, bool has_display = false)
        : stdout_is_terminal(stdout_is_terminal), has_display(has_display), in_(&in), out_(&out), err_(&err) {}

    TextSource& in() const { return *in_; }  // a key script given as "-"
    TextSink& out() const { return *out_; }
    TextSink& err() const { return *err_; }

    bool stdout_is_terminal = false;
    bool has_display = false;  // the desktop's display is named (DISPLAY or WAYLAND_DISPLAY)
    WindowRun run_window = nullptr;  // null in a build without the window

private:
    TextSource* in_;
    TextSink* out_;
    TextSink* err_;
};

// args excludes the launcher's own name. A run that a signal ends
// (SIGTERM, SIGHUP, SIGQUIT, SIGINT), on either front end, ends as a quit
// does and gives 128 plus the signal's number.
int launch(std::span<const std::string> args, const ProgramEntry& program, LaunchIo io);

}  // namespace frontends
