/*
 * Runs built command lines in one of two ways: with the list screen saved and put back around
 * them, or with their output left on view. run_batch picks the way by command, then runs the
 * parameter line for execute and last the job's follow-up. The console hooks come off before each
 * line runs.
 */
#include "core/run_batch.hpp"

#include <string>

#include "console/dos_output.hpp"
#include "console/interrupt_hooks.hpp"
#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "core/command_texts.hpp"
#include "core/run_command.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "machine/pc/regs.hpp"
#include "state/program_state.hpp"

namespace core {

using state::program;

namespace {

// BIOS video function 02h on page 0; DX = 0 is the top left corner.
void home_hardware_cursor() {
    machine::Regs r;
    r.set_ah(0x02);
    r.set_bh(0);
    r.dx = 0;
    machine::pc().int86(0x10, r);
}

bool file_exists(const std::string& path) {
    machine::FindData found;
    return machine::pc().dos().find_first(path, machine::dos_attr::all, found) == machine::DosError::ok;
}

void run_keeping_screen(std::string line) {
    line += kept_screen_suffix();
    run_with_screen_kept(line);
}

void run_parameter_line(std::string_view parameter_line, const std::string& member_path, bool member_existed) {
    auto& dos = machine::pc().dos();
    console::remove_hooks();
    console::clear_screen();
    console::show_cursor();
    std::string dir = program.core.temp_dir;
    // DOS chdir takes no closing backslash: "C:\TMP\" is passed as "C:\TMP".
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    dos.chdir(dir);
    dos.set_drive(program.core.temp_dir[0] - 'A');
    run_command_line(parameter_line);
    // Only a copy that was not there before the batch is deleted; its attributes are cleared first
    // because DOS refuses to delete a read-only file.
    if (!member_existed) {
        dos.set_attributes(member_path, 0);
        dos.unlink(member_path);
    }
    wait_for_any_key();
}

}  // namespace

void run_with_screen_kept(std::string_view line, const std::function<void()>& before) {
    console::remove_hooks();
    home_hardware_cursor();
    console::ScreenSave saved = console::save_region(1, 1, 80, 25);
    if (before) before();
    run_command_line(line);
    // The display must be back in graphics mode before the saved region is drawn on it.
    if (console::display_needs_setup()) console::enter_graphics_mode();
    console::hide_cursor();
    console::restore_region(1, 1, 80, 25, std::move(saved));
}

bool output_shown(Command command) {
    return command == Command::extract || (command == Command::delete_members && program.core.auto_delete_pending != 1);
}

// LZH lines keep their output; for the other families it goes to the null device.
std::string_view kept_screen_suffix() { return program.core.tools.tool_family == state::kind_lzh ? "" : ">nul"; }

void wait_for_any_key() {
    console::dos_print("\n\r");
    console::dos_print(texts::press_any_key);
    console::discard_key();
}

void run_batch(const Batch& batch, const BatchJob& job) {
    const bool single_member = job.command == Command::view || job.command == Command::execute;
    const std::string member_path = std::string(program.core.temp_dir) + std::string(job.member_name);
    // Looked up before the line runs, since extraction would create the file and make it seem to
    // have been there already.
    const bool member_existed = single_member && file_exists(member_path);

    if (output_shown(job.command)) {
        console::remove_hooks();
        console::show_cursor();
        run_command_line(batch.line);
    } else {
        run_keeping_screen(batch.line);
    }

    if (job.command == Command::execute) run_parameter_line(job.target_text, member_path, member_existed);
    if (job.follow_up) job.follow_up(batch, member_existed);
}

}  // namespace core
