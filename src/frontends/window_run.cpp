/*
 * Opens the window, builds the machine, connects the two for the length of run_driven, and reports
 * an exception on the way through report_machine_failure.
 */
#include "frontends/window_run.hpp"

#include <memory>

#include "frontends/driven_run.hpp"
#include "frontends/quit_signals.hpp"
#include "frontends/window_front_end.hpp"

namespace frontends {

std::optional<int> run_in_window(std::span<const std::string>, LaunchOptions& options, const ProgramEntry& program,
                                 LaunchIo& io) {
    try {
        // The window is given a pointer to signals, so signals is declared first and destroyed
        // last.
        QuitSignals signals;
        std::string why;
        const std::unique_ptr<WindowFrontEnd> front_end =
            WindowFrontEnd::open(WindowSettings{options.scale, options.terminal_command, &signals}, why);
        if (!front_end) {
            io.err() << "zarvoj: cannot open a window (" << why << ")\n";
            return std::nullopt;
        }
        // Built only once the window is there, and declared after it, so that it is destroyed
        // first.
        machine::Machine m(options.config);
        machine::MachineScope scope(m);
        m.set_front_end(front_end.get());
        front_end->attach(m);
        const int code = run_driven(m, options, program, io.err());
        m.set_front_end(nullptr);
        front_end->detach(m);
        return code;
    } catch (...) {
        return report_machine_failure(io.err());
    }
}

}  // namespace frontends
