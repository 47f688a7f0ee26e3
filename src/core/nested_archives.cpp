// Opening a member that is an archive as the next depth, and leaving depths
// again, each changed archive moved back into its parent on the way out.
#include "core/nested_archives.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/entry.hpp"
#include "console/dos_environment.hpp"
#include "console/sjis_text.hpp"
#include "core/archive_check.hpp"
#include "core/command_line_builder.hpp"
#include "core/command_texts.hpp"
#include "core/commands.hpp"
#include "core/kept_copy.hpp"
#include "core/main_loop.hpp"
#include "core/member_dir.hpp"
#include "core/run_batch.hpp"
#include "core/startup.hpp"
#include "core/temp_tree.hpp"
#include "listview/dialogs.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace core {

using state::program;

namespace {

// The first characters of a child path: the temporary directory, the
// depth digit and "\"; the rest is the member's path inside its parent.
constexpr std::size_t depth_prefix_length = 13;

state::LevelState& level_slot(int d) { return program.core.levels[static_cast<std::size_t>(d)]; }

std::string depth_directory(int digit) { return std::string(program.core.temp_dir) + static_cast<char>('0' + digit); }

void make_start_dir_current() {
    auto& dos = machine::pc().dos();
    dos.set_drive(program.core.start_dir[0] - 'A');
    dos.chdir(program.core.start_dir);
}

void remove_depth_directory(int digit) {
    const std::string dir = depth_directory(digit);
    console::monitor_set_recording(0);
    remove_tree(dir.c_str());
    console::monitor_set_recording(1);
}

bool found_along_path(const char* name) { return machine::pc().dos().search_file(name).has_value(); }

// Moves depth d's archive into depth d - 1's; true once the parent is seen
// to hold it, byte for byte by its CRC.
bool move_into_parent(int d, bool wait) {
    auto& dos = machine::pc().dos();
    state::LevelState& parent = level_slot(d - 1);
    const std::string child = level_slot(d).path;
    console::sjis_upper(parent.path);
    const char parent_family = catalogue::choose_archive_kind(parent.path, false);
    const std::string inside = child.substr(depth_prefix_length);
    const std::optional<std::string> crc = file_crc_text(child, parent_family);

    std::string line = move_in_command(parent.path, found_along_path("PKPAK.EXE")) + parent.path + " " + inside;
    if (line[0] != 'L') line += ">nul";
    const std::string working = child.substr(0, depth_prefix_length - 1);
    if (wait) listview::show_wait();
    run_with_screen_kept(line, [&] {
        dos.set_drive(working[0] - 'A');
        dos.chdir(working);
    });
    make_start_dir_current();

    const std::optional<std::vector<ListedMember>> held = list_archive(parent.path, parent_family);
    return crc && held && holds_member(*held, inside, *crc);
}

// Steps 2 to 4 of leaving depth d: the move-back when it is marked, the
// child copy gone (or kept, when its parent did not take it), its depth
// directory removed.
void leave_depth(int d, bool clear_flag, bool wait) {
    auto& dos = machine::pc().dos();
    state::LevelState& slot = level_slot(d);
    bool keep = false;
    if (slot.modified == 1) {
        if (move_into_parent(d, wait)) {
            if (clear_flag) slot.modified = 0;
        } else {
            keep = true;
        }
    }
    if (keep) {
        keep_copy_and_tell(slot.path);
    } else {
        dos.set_attributes(slot.path, 0);
        dos.unlink(slot.path);
    }
    remove_depth_directory(d - 1);
}

// The member under the cursor as the tools and the depth directory name it.
struct NestedMember {
    std::string stored;  // its whole stored path
    MemberName name;
};

NestedMember cursor_member() {
    const int index = program.catalogue.cursor_index;
    const auto& entry = program.catalogue.entries[static_cast<std::size_t>(index)];
    NestedMember m;
    bool whole = true;
    if (!entry.whole_name.empty()) {
        m.stored = entry.whole_name;
    } else {
        std::array<char, directory_text_size> dir{};
        whole = member_dir(index, dir);
        m.stored = std::string(dir.data()) + std::string(catalogue::name_of(entry));
    }
    m.name = split_member_path(m.stored);
    m.name.whole = whole;
    return m;
}

}  // namespace

AfterCommand open_nested_archive() {
    auto& core = program.core;
    const NestedMember member = cursor_member();
    if (!safe_on_line(member.name)) return AfterCommand::key_wait;
    const char family = core.tools.tool_family;
    const bool with_dir = family == state::kind_lzh || family == state::kind_zip;

    // 1 and 4: the depth directory and the child path, which must fit its field.
    const std::string depth_dir = depth_directory(core.level);
    std::string child = depth_dir + "\\";
    if (with_dir)
        for (char c : member.name.dir) child += c == '/' ? '\\' : c;
    child += member.name.name;
    if (child.size() >= sizeof(state::LevelState::path)) {
        show_notice(texts::path_too_long, member.stored);
        return AfterCommand::key_wait;
    }
    // A line that cannot run would leave nothing to read, and a depth that
    // cannot be read ends the program: such a member is not opened either.
    std::string line = command_prefix(Command::open_nested, core.tools, false) + core.current_level().path + " " +
                       depth_dir + "\\ " + member_on_line(member.name);
    line += kept_screen_suffix();
    if (line.size() > max_line_length) {
        show_notice(texts::line_too_long, member.stored);
        return AfterCommand::key_wait;
    }

    // 2 and 3.
    console::monitor_set_recording(0);
    machine::pc().dos().mkdir(depth_dir);
    console::monitor_set_recording(1);
    listview::show_wait();
    run_with_screen_kept(line);

    // 5 to 7.
    save_view();
    ++core.level;
    state::LevelState& slot = core.current_level();
    slot = state::LevelState{};
    slot.saved_col = 4;
    slot.saved_row = 4;
    std::copy(child.begin(), child.end(), slot.path);
    load_level();
    return AfterCommand::loop_top;
}

void return_to_parent_archive() {
    make_start_dir_current();
    leave_depth(program.core.level, true, true);
    --program.core.level;
    load_level();
}

void leave_every_depth() {
    make_start_dir_current();
    listview::show_wait();
    for (int d = program.core.level; d >= 1; --d) leave_depth(d, false, false);
}

void move_back_depths_above() {
    make_start_dir_current();
    for (int d = program.core.level - 1; d >= 1; --d) leave_depth(d, false, false);
}

}  // namespace core
