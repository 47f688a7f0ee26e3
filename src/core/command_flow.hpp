#pragma once
// The flow every archiver command shares once its question or dialog is
// done: the line is built, the members go by "*.*", by the member list file
// or in batches, the tool runs, and the list comes back with every tag
// cleared, read again where the archive may have changed.
#include <string>
#include <string_view>

#include "core/command_line_builder.hpp"
#include "core/commands.hpp"
#include "core/run_batch.hpp"

namespace core {

struct CommandRun {
    Command command = Command::extract;
    // Extract: the target as it goes on the line (see extraction_target).
    // Execute: the parameter line.
    std::string target;
    // View and Edit: what follows each extraction.
    BatchFollowUp follow_up;
};

// The common flow and the steps after the command. Ends at the loop top,
// unless the program ends (an archive left without members at depth 0).
AfterCommand run_archiver_command(const CommandRun& run);

// The name of the cursor member's copy once extracted without its directory:
// the last part of its stored path where the list shows that cut or changed
// (a plain ASCII name: a cut one names no file), else the list's name.
std::string_view cursor_member_file_name();

}  // namespace core
