#pragma once
// Running one archiver line of a command, and what that command does right
// after it: Extract and Delete let the tool write on a cleared screen, the
// others keep the list screen under it; Execute then runs the parameter line.
#include <functional>
#include <string_view>

#include "core/command_line_builder.hpp"

namespace core {

// What follows the extraction for View and Edit: the viewer, the pager or
// the editor and the move-back. member_existed: whether the temporary
// directory held a file of the member's name before the extraction.
using BatchFollowUp = std::function<void(const Batch& batch, bool member_existed)>;

struct BatchJob {
    Command command = Command::extract;
    // Execute: the parameter line.
    std::string_view target_text;
    // View and Execute: the member's name, found in the temporary directory.
    std::string_view member_name;
    BatchFollowUp follow_up;
};

// Whether the tool's output is shown: Extract, and Delete unless it deletes
// an emptied nested archive.
bool output_shown(Command command);

// What the screen-kept form appends to each line for the archive's family.
std::string_view kept_screen_suffix();

// Runs line with the hooks removed, over the list, which is put back
// afterwards as it was; before runs just ahead of the line (a change of the
// current directory).
void run_with_screen_kept(std::string_view line, const std::function<void()>& before = {});

// "どれかキーを押して下さい..." on a new line, and waits for a key.
void wait_for_any_key();

// The line of one batch, run as the job's command asks.
void run_batch(const Batch& batch, const BatchJob& job);

}  // namespace core
