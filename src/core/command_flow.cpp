#include "core/command_flow.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/entry.hpp"
#include "console/dos_output.hpp"
#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "core/command_texts.hpp"
#include "core/emptied_archive.hpp"
#include "core/main_loop.hpp"
#include "core/member_dir.hpp"
#include "core/member_list_file.hpp"
#include "core/startup.hpp"
#include "listview/dialogs.hpp"
#include "listview/list_screen.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace core {

using state::program;

namespace {

bool acts_on_cursor_member_only(Command command) { return command == Command::execute || command == Command::view; }

// "*.*" names every member of the archive, so it stands for the tagged ones
// only when the catalogue holds them all; a Self-extract file always takes
// the whole archive.
bool may_use_wildcard(Command command) {
    if (command == Command::self_extract) return true;
    return (command == Command::extract || command == Command::delete_members) && program.catalogue.all_listed;
}

bool uses_list_file(Command command) {
    const char family = program.core.tools.tool_family;
    return (command == Command::extract || command == Command::delete_members) &&
           (family == state::kind_lzh || family == state::kind_zip);
}

// The chosen members by their whole stored paths, which alone name each
// one (the list's name may be cut or changed); the texts live here for as
// long as the command runs.
struct ChosenMembers {
    std::vector<int> indices;
    std::vector<std::string> paths;
    std::vector<MemberName> names;

    void fill() {
        paths.clear();
        names.clear();
        std::vector<bool> whole(indices.size(), true);
        for (std::size_t i = 0; i < indices.size(); ++i) {
            const auto& entry = program.catalogue.entries[static_cast<std::size_t>(indices[i])];
            if (!entry.whole_name.empty()) {
                paths.push_back(entry.whole_name);
                continue;
            }
            // A record filled without its whole path: its directory and name.
            std::array<char, directory_text_size> dir{};
            whole[i] = member_dir(indices[i], dir);
            paths.push_back(std::string(dir.data()) + std::string(catalogue::name_of(entry)));
        }
        for (std::size_t i = 0; i < paths.size(); ++i) {
            MemberName name = split_member_path(paths[i]);
            name.whole = whole[i];
            names.push_back(name);
        }
    }
};

// Members that fit on no line, even alone: said before the tool's output
// is left, so that the user knows they were not handed over.
bool report_too_long(const BatchPlan& plan, const ChosenMembers& chosen) {
    for (std::size_t i : plan.too_long) {
        console::dos_print("\n\r");
        console::dos_print(texts::line_too_long);
        console::dos_print(" ");
        console::dos_print(chosen.paths[i]);
    }
    return !plan.too_long.empty();
}

ChosenMembers choose_members(Command command) {
    auto& cat = program.catalogue;
    ChosenMembers chosen;
    if (cat.tagged_count > 0 && !acts_on_cursor_member_only(command)) {
        for (int i = 0; i < program.core.entry_count; ++i)
            if (cat.entries[static_cast<std::size_t>(i)].tag == '1') chosen.indices.push_back(i);
    } else {
        chosen.indices.push_back(cat.cursor_index);
        cat.tagged_count = 0;
    }
    return chosen;
}

void make_start_dir_current() {
    auto& dos = machine::pc().dos();
    dos.set_drive(program.core.start_dir[0] - 'A');
    dos.chdir(program.core.start_dir);
}

// Runs the list-file line; nothing runs when the file could not be written
// whole or would name no member, since a tool given an empty or cut list
// could act on members nobody chose.
void run_with_list_file(Command command, std::string line, const ChosenMembers& chosen, const BatchJob& job) {
    std::vector<MemberName> listed;
    for (const MemberName& m : chosen.names)
        if (safe_in_list(m)) listed.push_back(m);
    const std::string path = member_list_path(program.core.temp_dir);
    if (listed.empty() || !write_member_list(path, listed)) return;
    line += '@';
    line += path;
    // Deleting an emptied nested archive from its parent: LZH runs silently.
    const bool lzh = program.core.tools.tool_family == state::kind_lzh;
    if (command == Command::delete_members && lzh && program.core.auto_delete_pending == 1 && line.size() > 8)
        line[8] = '2';
    Batch batch;
    batch.line = std::move(line);
    run_batch(batch, job);
}

// "C:\\A.EXE", "c:\\x.exe": a file that LHA s would write over.
bool names_an_exe(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('\\', dot) != std::string_view::npos) return false;
    const std::string_view ext = path.substr(dot + 1);
    return ext.size() == 3 && std::toupper(static_cast<unsigned char>(ext[0])) == 'E' &&
           std::toupper(static_cast<unsigned char>(ext[1])) == 'X' && std::toupper(static_cast<unsigned char>(ext[2])) == 'E';
}

void after_command(Command command, bool every_member_chosen) {
    auto& cat = program.catalogue;
    for (auto& entry : cat.entries) entry.tag = '0';

    if (command == Command::extract) wait_for_any_key();

    if (command != Command::self_extract && command != Command::edit_move_back && command != Command::open_nested) {
        make_start_dir_current();
        listview::draw_main_screen();
    }

    if (command == Command::delete_members || command == Command::edit) {
        program.core.entry_count = read_catalogue_again();
        if (program.core.entry_count >= 1) {
            program.core.auto_delete_pending = 0;
        } else if (program.core.level > 0) {
            leave_emptied_archive();
            return;
        } else {
            // The archiver leaves an emptied ZIP or ARC file behind; it goes
            // only when this Delete was to take every member, so that an
            // archive the tool failed on, or that cannot be read again, stays.
            const bool lzh = program.core.tools.tool_family == state::kind_lzh;
            if (command == Command::delete_members && !lzh && every_member_chosen) {
                auto& dos = machine::pc().dos();
                const char* archive = program.core.current_level().path;
                dos.set_attributes(archive, 0);
                dos.unlink(archive);
            }
            shut_down(1);
        }
    } else {
        // The tool writes the .EXE beside the archive, or in its place when
        // the open archive is a self-extracting file itself, whose program
        // part may then have changed size and moved every header.
        if (command == Command::self_extract && names_an_exe(program.core.current_level().path)) {
            const std::int16_t count = read_catalogue_again();
            if (count >= 1) program.core.entry_count = count;
        }
        listview::draw_key_bar();
    }

    listview::place_cursor(program.core.entry_count);
    listview::draw_list_page(program.core.entry_count);
    cat.tagged_count = 0;
    listview::invert_cursor_bar(program.view.cursor_col, program.view.cursor_row, program.view.bar_width);
}

}  // namespace

AfterCommand run_archiver_command(const CommandRun& run) {
    auto& cat = program.catalogue;
    const Command command = run.command;
    const char* archive = program.core.current_level().path;

    // 1 and 2: the prefix and the start of every line.
    const bool every_member_tagged = cat.tagged_count == program.core.entry_count && may_use_wildcard(command);
    const std::string prefix = command_prefix(command, program.core.tools, every_member_tagged);
    const std::string start =
        line_start(prefix, archive, command == Command::extract ? std::string_view(run.target) : std::string_view());

    // 3. The members.
    ChosenMembers chosen = choose_members(command);
    const bool every_member_chosen =
        static_cast<int>(chosen.indices.size()) == program.core.entry_count && cat.all_listed;

    // 4 to 6.
    listview::show_wait();
    if (output_shown(command)) console::clear_screen();
    save_view();
    console::display_driver_0c();
    console::input_method_on();

    BatchJob job;
    job.command = command;
    job.target_text = run.target;
    job.follow_up = run.follow_up;
    if (acts_on_cursor_member_only(command)) job.member_name = cursor_member_file_name();

    // 7. The members part.
    bool told = false;
    if (every_member_tagged) {
        Batch batch;
        batch.line = start + "*.*";
        run_batch(batch, job);
    } else {
        chosen.fill();
        if (uses_list_file(command)) {
            run_with_list_file(command, start, chosen, job);
        } else {
            const std::size_t reserve = output_shown(command) ? 0 : kept_screen_suffix().size();
            const BatchPlan plan = plan_batches(command, program.core.tools.tool_family, start, program.core.temp_dir,
                                                chosen.names, reserve);
            for (const Batch& batch : plan.batches) run_batch(batch, job);
            told = report_too_long(plan, chosen);
        }
    }
    // Extract waits for a key in any case.
    if (told && command != Command::extract) wait_for_any_key();

    // 8.
    after_command(command, every_member_chosen);
    return AfterCommand::loop_top;
}

std::string_view cursor_member_file_name() {
    const auto& entry = program.catalogue.entries[static_cast<std::size_t>(program.catalogue.cursor_index)];
    const std::string_view shown = catalogue::name_of(entry);
    const std::string_view stored = split_member_path(entry.whole_name).name;
    const bool plain = std::all_of(stored.begin(), stored.end(), [](char c) { return c > ' ' && c < 0x7F; });
    const bool same = std::equal(stored.begin(), stored.end(), shown.begin(), shown.end(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
    return stored.empty() || !plain || same ? shown : stored;
}

}  // namespace core
