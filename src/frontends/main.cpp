// The launcher's entry: the program is the archive shell on a machine of the
// options' making.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/program.hpp"
#include "frontends/launcher.hpp"
#include "frontends/standard_streams.hpp"
#if defined(ZARVO_WINDOW_PROGRAM)
#include "frontends/window_handoff.hpp"
#elif defined(ZARVO_HAVE_SDL)
#include "frontends/window_run.hpp"
#endif

int main(int argc, char** argv) {
    // With argc 0 there is no name to skip, and the range stays empty instead of starting past its
    // end.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // A variable that is set but empty counts as not set.
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value && *value;
    };
    frontends::LaunchIo io{frontends::standard_input(), frontends::standard_output(), frontends::standard_error(),
                           isatty(STDOUT_FILENO) == 1, named("DISPLAY") || named("WAYLAND_DISPLAY")};
#if defined(ZARVO_WINDOW_PROGRAM)
    // Captures nothing, as WindowRun is a plain function pointer. The words go on as given, the
    // parsed options unused. Without either macro run_window stays null, which launch reports when
    // a window is chosen.
    io.run_window = [](std::span<const std::string> words, frontends::LaunchOptions&, const frontends::ProgramEntry&,
                       frontends::LaunchIo& to) { return frontends::hand_window_to(ZARVO_WINDOW_PROGRAM, words, to); };
#elif defined(ZARVO_HAVE_SDL)
    io.run_window = frontends::run_in_window;
#endif
    return frontends::launch(args, core::zarvoj_main, io);
}
