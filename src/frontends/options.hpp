#pragma once
// The launcher's command line: machine options, each beginning with "--",
// then the program's own arguments (its DOS command line). The first argument
// that does not begin with "--" ends the options, and so does "--" itself.
// Options with a value take it as "--opt=value" or as the next argument.
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/pc/config.hpp"

namespace frontends {

enum class Display { automatic, terminal, window, none };

struct LaunchOptions {
    bool help = false;
    bool version = false;
    Display display = Display::automatic;
    std::optional<std::string> keys;      // the key script; "-" is standard input
    std::optional<std::string> dump_dir;
    unsigned scale = 0;                   // the window's whole factor; 0 fits the screen
    std::optional<std::string> terminal_command;  // runs host programs when no terminal started the run
    machine::MachineConfig config;        // all but the host's working directory
    std::vector<std::string> program_args;
};

// A command line the launcher refuses; the message is one line.
class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// args excludes the launcher's own name.
LaunchOptions parse_options(std::span<const std::string> args);

std::string help_text();
std::string version_text();

}  // namespace frontends
