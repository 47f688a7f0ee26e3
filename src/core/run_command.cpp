/*
 * Checks the length and COMSPEC before anything starts, so false means that no program ran, while
 * true only means that the interpreter was called, not that the tool succeeded.
 */
#include "core/run_command.hpp"

#include <string>

#include "core/command_line_builder.hpp"
#include "machine/dos/command_interpreter.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"

namespace core {

bool run_command_line(std::string_view line) {
    if (line.size() > max_line_length) return false;
    auto& pc = machine::pc();
    const auto comspec = pc.dos().getenv("COMSPEC");
    if (!comspec || comspec->empty()) return false;
    std::string tail = "/c ";
    tail += line;
    pc.interpreter().execute(*comspec, tail);
    return true;
}

}  // namespace core
