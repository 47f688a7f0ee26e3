// View and Edit: the member extracted into the temporary directory, then
// shown by the viewer or the pager, or edited and moved back in.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/dos_environment.hpp"
#include "console/interrupt_hooks.hpp"
#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "core/archive_check.hpp"
#include "core/command_flow.hpp"
#include "core/command_texts.hpp"
#include "core/commands.hpp"
#include "core/kept_copy.hpp"
#include "core/run_batch.hpp"
#include "core/run_command.hpp"
#include "listview/dialogs.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"
#include "viewer/viewer.hpp"

namespace core {

using state::program;

namespace {

// The whole text must match, in either letter case: "navik" counts, while the name with a
// directory before it or an option after it is run as an outside pager.
bool is_internal_viewer(std::string_view pager) {
    constexpr std::string_view internal = "NAVIK";
    if (pager.size() != internal.size()) return false;
    for (std::size_t i = 0; i < pager.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(pager[i])) != internal[i]) return false;
    return true;
}

// member_existed decides the clean-up: a file that was in the temporary directory before the
// extraction stays, one that came only for this view goes when the pager returns.
void show_member(const std::string& member_path, bool member_existed) {
    auto& dos = machine::pc().dos();
    if (is_internal_viewer(program.core.pager_command)) {
        console::enter_graphics_mode();
        console::hide_cursor();
        console::detect_input_method();
        console::input_method_off();
        console::remove_hooks();
        program.console.hook_mode = console::qrvwu_present() ? state::hooks_all : state::hooks_clock;
        viewer::view_file(member_path.c_str());
    } else {
        console::remove_hooks();
        console::clear_screen();
        console::show_cursor();
        run_command_line(std::string(program.core.pager_command) + " " + member_path);
    }
    if (!member_existed) {
        // DOS refuses to delete a read-only file, and an extracted member may carry that
        // attribute.
        dos.set_attributes(member_path, 0);
        dos.unlink(member_path);
    }
}

bool same_time(const machine::FindData& a, const machine::FindData& b) {
    return a.wr_date == b.wr_date && a.wr_time == b.wr_time;
}

std::optional<machine::FindData> look_up(const char* path) {
    machine::FindData found;
    if (machine::pc().dos().find_first(path, machine::dos_attr::all, found) != machine::DosError::ok)
        return std::nullopt;
    return found;
}

// Splits at blanks and drops empty pieces, so " A  B" gives "A" and "B": the leading blank ends a
// word of length zero at index 0.
std::vector<std::string> words_of(std::string_view list) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < list.size()) {
        const std::size_t end = std::min(list.find(' ', i), list.size());
        if (end > i) words.emplace_back(list.substr(i, end - i));
        i = end + 1;
    }
    return words;
}

// With level 2, depths 0, 1 and 2 are marked.
void mark_this_depth_and_above() {
    for (int d = 0; d <= program.core.level; ++d) program.core.levels[static_cast<std::size_t>(d)].modified = 1;
}

// An edited copy with the CRC its bytes had when the move-back began.
struct EditedCopy {
    std::string path;    // full DOS path in the temporary directory
    std::string stored;  // the member's path inside the archive
    std::string crc;
};

// Judges the move-back by comparing the archive before and after it, as the run reports no result.
// The order matters: the time stamp is taken before the editor, the CRCs and the member list
// between editor and tool, and stamp and list again afterwards.
void edit_and_move_back(const Batch& batch) {
    auto& dos = machine::pc().dos();
    const char family = program.core.tools.tool_family;
    // LZH and ZIP tools get member paths relative to the temporary directory, so they must be
    // started there; the other kinds get the paths of editor_list as they stand.
    const bool relative = family == state::kind_lzh || family == state::kind_zip;
    const char* archive = program.core.current_level().path;
    const std::string temp_dir = program.core.temp_dir;

    // 2 to 4: the editor.
    console::remove_hooks();
    console::clear_screen();
    console::show_cursor();
    const std::optional<machine::FindData> before = look_up(archive);
    // No blank is put between the two, so editor_list must begin with one itself.
    run_command_line(std::string(program.core.editor_command) + batch.editor_list);

    std::vector<EditedCopy> copies;
    for (const std::string& path : words_of(batch.editor_list)) {
        const std::optional<std::string> crc = file_crc_text(path, family);
        // temp_dir ends in a backslash, so cutting off its length leaves the stored path:
        // "C:\$ZARVO$\" has 11 characters, and "C:\$ZARVO$\SUB\A.TXT" becomes "SUB\A.TXT".
        if (crc) copies.push_back({path, path.substr(temp_dir.size()), *crc});
    }
    const std::optional<std::vector<ListedMember>> held_before = list_archive(archive, family);

    // 5 to 8: the move-back.
    std::string line = command_prefix(Command::edit_move_back, program.core.tools, false) + archive;
    line += relative ? batch.relative_list : batch.editor_list;
    if (family != state::kind_lzh) line += ">nul";
    console::remove_hooks();
    console::enter_graphics_mode();
    console::hide_cursor();
    listview::show_wait();
    run_with_screen_kept(line, [&] {
        if (!relative) return;
        std::string dir = temp_dir;
        if (!dir.empty() && dir.back() == '\\') dir.pop_back();
        // DOS keeps a current directory for each drive, so changing it does not change the current
        // drive, and both must be set. Drives count from A as 0: "C:" gives 2.
        dos.chdir(dir);
        dos.set_drive(temp_dir[0] - 'A');
    });

    // 9: a changed time stamp marks the depths; so does a changed member,
    // which a rewrite within the time stamp's two seconds would not show.
    const std::optional<machine::FindData> after = look_up(archive);
    const std::optional<std::vector<ListedMember>> held = list_archive(archive, family);
    bool changed = before && after && !same_time(*before, *after);
    if (held && held_before) {
        for (const ListedMember& m : *held)
            if (!holds_member(*held_before, m.path, m.crc)) changed = true;
        // The loop sees new and altered members but not a lost one: {A, B} becoming {A} passes it
        // and shows only in the count, 2 against 1.
        if (held->size() != held_before->size()) changed = true;
    }
    if (changed) mark_this_depth_and_above();

    // A copy the archive did not take is the user's edit: it must outlive
    // the temporary directory.
    for (const EditedCopy& copy : copies) {
        // When the archive could not be listed afterwards, held is empty and each copy still on
        // disk is kept.
        if (held && holds_member(*held, copy.stored, copy.crc)) continue;
        if (!look_up(copy.path.c_str())) continue;
        keep_copy_and_tell(copy.path);
    }
}

}  // namespace

AfterCommand view_member() {
    CommandRun run;
    run.command = Command::view;
    const std::string member_path = std::string(program.core.temp_dir) + std::string(cursor_member_file_name());
    run.follow_up = [member_path](const Batch&, bool member_existed) { show_member(member_path, member_existed); };
    return run_archiver_command(run);
}

AfterCommand edit_members() {
    // Asked before the extraction, so a refusal returns with nothing unpacked and no editor
    // started.
    if (listview::ask_yes_no(texts::edit_question, texts::edit_title) != listview::answer_yes)
        return AfterCommand::key_wait;
    CommandRun run;
    run.command = Command::edit;
    run.follow_up = [](const Batch& batch, bool) { edit_and_move_back(batch); };
    return run_archiver_command(run);
}

}  // namespace core
