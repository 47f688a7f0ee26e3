#pragma once
// src/frontends: how a person sees and drives the machine: the launcher and the front ends. It builds
// a machine, starts the program through core/program.hpp, and is the one part above the machine that uses the host.
//
// The launcher: reads its options, builds the machine, picks a front end and
// runs the program on it, turning the way the program ended into an exit code.
#include <functional>
#include <iosfwd>
#include <span>
#include <string>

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
int run_program(const ProgramEntry& entry, std::span<const std::string> args, std::ostream& err);
// The same with err made only when something is reported on it.
int run_program(const ProgramEntry& entry, std::span<const std::string> args,
                const std::function<std::ostream&()>& err);

// The launcher's streams, each asked for when it is first written or read,
// so that a run that reports nothing makes none.
class LaunchIo {
public:
    using Input = std::function<std::istream&()>;
    using Output = std::function<std::ostream&()>;
    LaunchIo(std::istream& in, std::ostream& out, std::ostream& err, bool stdout_is_terminal = false,
             bool has_display = false);
    LaunchIo(Input in, Output out, Output err, bool stdout_is_terminal, bool has_display);

    std::istream& in() const { return in_(); }  // a key script given as "-"
    std::ostream& out() const { return out_(); }
    std::ostream& err() const { return err_(); }
    const Output& err_source() const { return err_; }

    bool stdout_is_terminal = false;
    bool has_display = false;  // the desktop's display is named (DISPLAY or WAYLAND_DISPLAY)

private:
    Input in_;
    Output out_, err_;
};

// args excludes the launcher's own name. A run that a signal ends
// (SIGTERM, SIGHUP, SIGQUIT, SIGINT), on either front end, ends as a quit
// does and gives 128 plus the signal's number.
int launch(std::span<const std::string> args, const ProgramEntry& program, LaunchIo io);

}  // namespace frontends
