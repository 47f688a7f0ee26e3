#pragma once
// The launcher's run of the program on a machine that a front end drives,
// shared by the front ends' runs.
#include <functional>

#include "frontends/launcher.hpp"
#include "frontends/options.hpp"
#include "machine/pc/machine.hpp"

namespace frontends {

// The program on m, with the host paths among its arguments in DOS form.
// `when_done` sees the code of a run that ended by itself; a signalled one
// ends as a quit.
int run_driven(machine::Machine& m, const LaunchOptions& options, const ProgramEntry& program, TextSink& err,
               const std::function<void(int)>& when_done = {});

// Inside a catch block: reports what a run's machine threw on err and gives
// exit_code::failure.
int report_machine_failure(TextSink& err);

}  // namespace frontends
