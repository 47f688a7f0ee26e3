#pragma once
// Running the whole program on the current machine, as the launcher does.
#include <string>
#include <vector>

#include "core/program.hpp"
#include "frontends/launcher.hpp"

namespace testing_support {

struct ProgramOutcome {
    int code = -1;           // the exit code, when the program ended
    bool exhausted = false;  // the script ran out while the program waited
};

// args: the program's own arguments, without its name.
inline ProgramOutcome run_zarvoj(const std::vector<std::string>& args) {
    frontends::StringSink err;
    const int code = frontends::run_program(core::zarvoj_main, args, err);
    if (code == frontends::exit_code::script_exhausted) return {-1, true};
    return {code, false};
}

}  // namespace testing_support
