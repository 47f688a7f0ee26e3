// The launcher's entry: the program is the archive shell on a machine of the
// options' making.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/program.hpp"
#include "frontends/launcher.hpp"
#include "frontends/standard_streams.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value && *value;
    };
    const frontends::LaunchIo io{frontends::standard_input(), frontends::standard_output(), frontends::standard_error(),
                                 isatty(STDOUT_FILENO) == 1, named("DISPLAY") || named("WAYLAND_DISPLAY")};
    return frontends::launch(args, core::zarvoj_main, io);
}
