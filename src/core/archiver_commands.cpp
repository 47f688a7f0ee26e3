// Execute, Delete, Self-extract and Extract: their questions and dialogs, then the common flow.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "catalogue/entry.hpp"
#include "console/screen.hpp"
#include "console/text_field.hpp"
#include "core/command_flow.hpp"
#include "core/command_texts.hpp"
#include "core/commands.hpp"
#include "dirselect/path_history.hpp"
#include "dirselect/tree_browser.hpp"
#include "listview/dialogs.hpp"
#include "machine/dos/command_interpreter.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace core {

using state::program;

namespace {

// The target text buffer: the typed target or the parameter line.
using TargetText = std::array<char, 72>;
// Two less than the size of TargetText, so edit_line keeps the full width and its terminator at
// byte 70 stays inside the buffer.
inline constexpr int field_width = 70;

// Cuts the text to 71 bytes and always terminates it; edit_line then ends it at byte 70 at the
// latest.
void copy_into(TargetText& buffer, std::string_view text) {
    const std::size_t n = std::min(text.size(), buffer.size() - 1);
    std::memcpy(buffer.data(), text.data(), n);
    buffer[n] = '\0';
}

bool names_a_program(std::string_view name) {
    for (std::string_view ext : {".COM", ".EXE", ".BAT"})
        if (name.find(ext) != std::string_view::npos) return true;
    return false;
}

}  // namespace

// Lets the user edit a command line built around the cursor member's file name. Unlike Extract,
// whose target becomes part of the archiver's line, the edited text travels to the batch as its
// target_text.
AfterCommand execute_member() {
    const auto& entry = program.catalogue.entries[static_cast<std::size_t>(program.catalogue.cursor_index)];
    const std::string_view name = catalogue::name_of(entry);
    const std::string_view file_name = cursor_member_file_name();

    // The matching restore_region takes a rectangle one cell larger on each side, 2,14 to 79,23.
    // Change the two together.
    console::ScreenSave saved = console::open_window(3, 15, 78, 22);
    const int n = static_cast<int>(name.size());
    // Centres title and name as one strip, the name starting 20 cells after the title. For a name
    // of 12 characters, (70 - 33) / 2 + 6 puts the title at column 24 and the name at 44.
    const int x = (70 - (n + 21)) / 2 + 6;
    console::put_text(x, 15, texts::execute_title, console::ATTR_REVERSE);
    const std::string shown(name);
    console::put_text(x + 20, 15, shown.c_str(), console::ATTR_REVERSE);
    console::put_text(6, 17, texts::execute_prompt, console::ATTR_NORMAL);
    console::put_text(37, 21, texts::esc_cancel, console::ATTR_NORMAL);

    TargetText parameters{};
    // A plain file leaves the cursor on the first cell, where a command can be inserted before the
    // name. A program instead gets a blank after its name and the cursor behind it, ready for
    // arguments.
    copy_into(parameters, file_name);
    int start = console::field_cursor_at_start;
    if (names_a_program(name)) {
        copy_into(parameters, std::string(file_name) + " ");
        start = console::field_cursor_after_text;
    }
    int result = console::field_enter;
    // Up, Down and End have no meaning here, so the field reopens on the same buffer with the text
    // kept and the cursor back at its start position.
    do {
        result = console::edit_line(6, 19, field_width, start, parameters, program.settings.field_style);
    } while (result == console::field_up || result == console::field_down || result == console::field_end);
    console::restore_region(2, 14, 79, 23, std::move(saved));
    if (result == console::field_esc) return AfterCommand::key_wait;

    CommandRun run;
    run.command = Command::execute;
    run.target = parameters.data();
    return run_archiver_command(run);
}

namespace {

AfterCommand run_delete() {
    // Deleting from a nested archive also affects the archives that hold it, so each level from 0
    // to the current one is marked; at level 2 that is three. This comes before the run because
    // after_command may leave the level once the archive is empty.
    for (int d = 0; d <= program.core.level; ++d) program.core.levels[static_cast<std::size_t>(d)].modified = 1;
    CommandRun run;
    run.command = Command::delete_members;
    return run_archiver_command(run);
}

}  // namespace

AfterCommand delete_members() {
    if (listview::ask_yes_no(texts::delete_question, texts::delete_title) != listview::answer_yes)
        return AfterCommand::key_wait;
    return run_delete();
}

// Takes the same path as a confirmed Delete, redrawing included, and drops the result.
void delete_without_question() { run_delete(); }

// Setting tagged_count equal to entry_count is what makes run_archiver_command choose the wildcard
// line, as may_use_wildcard accepts Self-extract even when not all members are listed.
// after_command sets the count back to 0.
AfterCommand make_self_extracting() {
    if (listview::ask_yes_no(texts::self_extract_question, texts::self_extract_title) != listview::answer_yes)
        return AfterCommand::key_wait;
    // Every member goes, whatever is tagged: the line takes "*.*".
    program.catalogue.tagged_count = program.core.entry_count;
    CommandRun run;
    run.command = Command::self_extract;
    return run_archiver_command(run);
}

namespace {

void draw_extract_prompt() {
    console::put_text(31, 15, texts::extract_title, console::ATTR_REVERSE);
    console::put_text(6, 17, texts::extract_prompt, console::ATTR_NORMAL);
    if (!program.history.enabled) {
        console::put_text(37, 21, texts::esc_cancel, console::ATTR_NORMAL);
    } else {
        console::put_text(23, 21, texts::esc_cancel, console::ATTR_NORMAL);
        console::put_text(46, 21, texts::history_key, console::ATTR_NORMAL);
    }
}

// Whether the typed target is one word on a DOS command line: a blank,
// "|", "<" or ">" would give the tool other words than the target. A host
// directory with a blank in its name is reached by its DOS alias.
bool one_word(std::string_view target) {
    const machine::ParsedCommand parsed = machine::parse_command_line(target);
    // Empty text passes, since extract_members takes it as a request for the directory tree. The
    // length comparison catches a single word that came out shorter than the text typed.
    return parsed.words.size() <= 1 && !parsed.input && !parsed.output && !parsed.pipe && !parsed.missing_target &&
           (parsed.words.empty() || parsed.words.front().size() == target.size());
}

// The target field until Enter (true) or Esc (false); Up offers the history.
bool edit_target(TargetText& target) {
    for (;;) {
        const int result = console::edit_line(6, 19, field_width, console::field_cursor_after_text, target,
                                              program.settings.field_style);
        // A refused target stays in the buffer, so the next pass shows it again for correction.
        if (result == console::field_enter && !one_word(target.data())) {
            console::put_text(6, 22, texts::target_splits, console::ATTR_NORMAL);
            continue;
        }
        if (result == console::field_enter) return true;
        if (result == console::field_esc) return false;
        if (result != console::field_up) continue;
        // Up with the history off, or with next at 0, just reopens the field, as Down and End do.
        if (!program.history.enabled || program.history.next == 0) continue;
        const auto chosen = dirselect::choose_history_path(texts::history_title, program.history);
        if (chosen) {
            // The chosen path only replaces the text in the field; it still needs Enter and must
            // pass one_word like a typed one.
            copy_into(target, *chosen);
            console::clear_cells(6, 19, field_width);
        }
    }
}

}  // namespace

// Gets a target from the field, the tree or both, then runs Extract. Without prompting, typed
// stays empty and the tree opens at once.
AfterCommand extract_members() {
    auto& dos = machine::pc().dos();
    const bool prompting = program.core.prompt_mode == state::prompt_for_target;
    TargetText typed{};
    console::ScreenSave saved;
    if (prompting) {
        saved = console::open_window(3, 15, 78, 22);
        draw_extract_prompt();
    }

    std::string target;
    // While prompting, leaving the tree without a choice leads back to the field, so only Esc
    // there cancels. Without a field to return to, it ends the command.
    for (;;) {
        if (prompting && !edit_target(typed)) {
            console::restore_region(2, 14, 79, 23, std::move(saved));
            return AfterCommand::key_wait;
        }
        // The drive is put back whether or not a directory was chosen, so browsing the tree does
        // not change the current drive for the steps that follow.
        const int drive = dos.current_drive();
        target = typed[0] == '\0' ? dirselect::choose_directory(texts::tree_title, texts::tree_prompt) : typed.data();
        dos.set_drive(drive);
        if (!target.empty()) break;
        // The tree was left without a choice.
        if (!prompting) return AfterCommand::key_wait;
    }
    // The window stays open across all passes of the loop. saved is moved out here or on Esc,
    // never both, so the screen is restored once.
    if (prompting) console::restore_region(2, 14, 79, 23, std::move(saved));

    // A target chosen in the tree goes into the history as well, rather
    // than the empty typed text, which would stand for the current directory.
    if (program.history.enabled) dirselect::add_history_path(target.c_str());

    CommandRun run;
    run.command = Command::extract;
    // The history received the target as chosen; the command gets the form extraction_target makes
    // of it.
    run.target = extraction_target(target);
    return run_archiver_command(run);
}

}  // namespace core
