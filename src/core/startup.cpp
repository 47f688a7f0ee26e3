#include "core/startup.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "catalogue/arc_reader.hpp"
#include "catalogue/entry.hpp"
#include "catalogue/lzh_reader.hpp"
#include "catalogue/zip_reader.hpp"
#include "console/dos_environment.hpp"
#include "console/dos_output.hpp"
#include "console/interrupt_hooks.hpp"
#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "console/sjis_text.hpp"
#include "core/command_line.hpp"
#include "core/commands.hpp"
#include "core/main_loop.hpp"
#include "core/nested_archives.hpp"
#include "core/temp_tree.hpp"
#include "dirselect/path_history.hpp"
#include "listview/dialogs.hpp"
#include "listview/list_screen.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace core {

using state::program;

namespace {

// "起動方法 : ZARVOJ  圧縮ファイル名  [/Eエディタ名  /Pページャ名]"
constexpr char usage_text[] =
    "\x8b\x4e\x93\xae\x95\xfb\x96\x40\x20\x3a\x20\x5a\x41\x52\x56\x4f\x4a\x20\x20\x88\xb3\x8f\x6b\x83\x74\x83\x40"
    "\x83\x43\x83\x8b\x96\xbc\x20\x20\x5b\x2f\x45\x83\x47\x83\x66\x83\x42\x83\x5e\x96\xbc\x20\x20\x2f\x50\x83\x79"
    "\x81\x5b\x83\x57\x83\x83\x96\xbc\x5d";

template <std::size_t N>
void copy_cut(char (&field)[N], std::string_view text) {
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The program that lists and extracts each kind of archive.
std::string_view unpacker_for(char kind) {
    switch (kind) {
    case state::kind_arc_pak: return "PKUNPAK ";
    case state::kind_arc: return "PKXARC ";
    case state::kind_zip: return "PKUNZIP ";
    default: return "LHA ";
    }
}

// The tools a level's commands may call, looked for along PATH in one go.
struct ToolsFound {
    bool lfd, lhe, pkunpak;
};
ToolsFound find_tools() {
    constexpr std::string_view names[] = {"LFD.EXE", "LHE.COM", "PKUNPAK.EXE"};
    const auto found = machine::pc().dos().search_files(names);
    return {found[0].has_value(), found[1].has_value(), found[2].has_value()};
}

[[noreturn]] void usage_exit() {
    console::dos_print("\n\r");
    console::dos_print(usage_text);
    console::dos_print("\n\r");
    console::display_driver_0c();
    console::input_method_on();
    console::show_cursor();
    console::restore_break_state(program.core.saved_break);
    machine::pc().exit(1);
}

// The three fields of the parent's settings file; a file that is missing or
// too short to hold them leaves the standalone values in force.
void read_parent_settings() {
    program.core.prompt_mode = state::prompt_for_target;
    copy_cut(program.core.editor_command, default_editor);
    copy_cut(program.core.pager_command, default_pager);

    auto& dos = machine::pc().dos();
    const std::string name = std::string(program.core.home_dir) + "DOLVANJ.CNF";
    machine::FileHandle handle = 0;
    if (dos.open(name, machine::OpenMode::read, handle) != machine::DosError::ok) return;
    std::uint8_t bytes[176] = {};
    std::size_t total = 0;
    while (total < sizeof bytes) {
        std::size_t got = 0;
        if (dos.read(handle, std::span(bytes).subspan(total), got) != machine::DosError::ok || got == 0) break;
        total += got;
    }
    dos.close(handle);
    if (total < sizeof bytes) return;

    auto field = [&](std::size_t offset) {
        const char* p = reinterpret_cast<const char*>(bytes + offset);
        return std::string_view(p, strnlen(p, 54));
    };
    program.core.prompt_mode = static_cast<char>(bytes[33]);
    copy_cut(program.core.editor_command, field(61));
    if (bytes[122] == 0 || bytes[122] == ' ')
        copy_cut(program.core.pager_command, default_pager);
    else
        copy_cut(program.core.pager_command, field(122));
}

void take_parent_settings(char** argv) {
    auto& s = program.settings;
    s.field_style = argv[3][0];
    copy_cut(s.underline_setting, argv[4]);
    s.font_mode = argv[5][0];
    s.eol_mark = argv[6][0];
    s.tab_setting = argv[7][0];
    s.scan_attributes = argv[8][0];
    s.name_case = argv[9][0];
    s.tree_cache_place = argv[10][0];
}

std::string temporary_base() {
    auto tmp = machine::pc().dos().getenv("TMP");
    if (!tmp) return {};
    std::string base = *tmp;
    if (base.empty() || base.back() != '\\') base += '\\';
    return base;
}

void make_temp_dir(std::string base) {
    const char start_drive = program.core.start_dir[0];
    if (base.empty()) {
        base = {start_drive, ':'};
    } else if (base.size() < 2 || base[1] != ':') {
        base = std::string{start_drive, ':'} + base.substr(std::min<std::size_t>(2, base.size()));
    }
    std::string dir = base.substr(0, 2) + "\\$ZARVO$";
    copy_cut(program.core.temp_dir, dir);

    remove_temp_tree(program.core.temp_dir);
    console::monitor_set_recording(0);
    machine::pc().dos().mkdir(program.core.temp_dir);
    console::monitor_set_recording(1);

    copy_cut(program.core.temp_dir, dir + "\\");
    console::sjis_upper(program.core.temp_dir);
}

void read_temp_drive_dir() {
    auto& dos = machine::pc().dos();
    const int temp_drive = program.core.temp_dir[0] - 'A';
    dos.set_drive(temp_drive);
    std::string dir;
    program.core.temp_drive_dir[0] = '\0';
    if (dos.current_directory(0, dir) == machine::DosError::ok) {
        copy_cut(program.core.temp_drive_dir, std::string{program.core.temp_dir[0], ':', '\\'} + dir);
        console::repair_e5(program.core.temp_drive_dir);
    }
    dos.set_drive(program.core.start_dir[0] - 'A');
}

void create_marker_file() {
    auto& dos = machine::pc().dos();
    machine::FileHandle handle = 0;
    const std::string marker = std::string(program.core.temp_dir) + "$ZARVO$.$$$";
    if (dos.create(marker, 0, handle) == machine::DosError::ok) dos.close(handle);
}

// Out of line: the fresh record is built in this function's frame, so that
// start_up's own frame, under every call of the run, stays small and the
// stack under it is the part earlier calls have already touched.
[[gnu::noinline]] void reset_program_state() { program = state::ProgramState{}; }

}  // namespace

void read_start_dir() {
    auto& dos = machine::pc().dos();
    const char drive = static_cast<char>('A' + dos.current_drive());
    std::string dir;
    if (dos.current_directory(0, dir) != machine::DosError::ok) dir.clear();
    // A directory too long for the field leaves the drive's root, so that
    // the drive letter the temporary directory is named by is never lost.
    std::string full = std::string{drive, ':', '\\'} + dir;
    if (full.size() >= sizeof program.core.start_dir) full.resize(3);
    copy_cut(program.core.start_dir, full);
    console::repair_e5(program.core.start_dir);
}

namespace {

// Everything before the first screen, out of line: nothing it makes is
// alive under the run, so the exit thrown at its end passes start_up's
// frame with no clean-up to run.
[[gnu::noinline]] void prepare_the_run(int argc, char** argv) {
    const std::span<const char* const> args(const_cast<const char* const*>(argv), static_cast<std::size_t>(argc));

    // 1. Defaults: the whole state as a freshly loaded program has it. The
    // first start of a process finds it so already: set again, every page
    // of the member table would be touched (and the record built twice).
    static bool started_before = false;
    if (started_before) reset_program_state();
    started_before = true;

    // 2. Hooks and the critical-error handler, removed again at program end.
    program.console.hook_mode = console::qrvwu_present() ? state::hooks_keyboard : state::hooks_basic;
    console::install_hooks();
    machine::pc().at_exit([] { console::remove_hooks(); });
    console::install_critical_error_handler();

    // 3. Ctrl-Break checking off for the run.
    program.core.saved_break = console::get_break_state();
    console::break_checking_off();

    // 4. and 5.
    std::string base = temporary_base();
    program.core.parent_mode = is_parent_mode(args);
    console::enable_dbcs_mode();

    if (!program.core.parent_mode) {
        program.history.enabled = false;
        program.settings.scan_attributes = '1';
        program.settings.tree_cache_place = state::cache_in_root;
        program.settings.font_mode = state::font_from_driver;
        console::enter_graphics_mode();
        console::hide_cursor();
        const StandaloneArgs parsed = parse_standalone(args);
        if (!parsed.dropped_t) console::hide_cursor();
        program.core.prompt_mode = state::prompt_for_target;
        program.settings.field_style = state::field_framed_insert;
        copy_cut(program.settings.underline_setting, "00");
        program.settings.eol_mark = '1';
        program.settings.tab_setting = '2';
        if (!parsed.valid) usage_exit();
        copy_cut(program.core.editor_command, parsed.editor);
        copy_cut(program.core.pager_command, parsed.pager);
    } else {
        // The parent passes eleven arguments; fewer is no parent command line.
        if (argc < 12) usage_exit();
        if (base.empty()) base = argv[2];
        copy_cut(program.core.home_dir, argv[2]);
        read_parent_settings();
        take_parent_settings(argv);
        dirselect::load_history((std::string(program.core.home_dir) + "DOLVAN.PHS").c_str());
    }

    read_start_dir();
    make_temp_dir(base);
    read_temp_drive_dir();
    create_marker_file();

    program.core.level = 0;
    program.core.auto_delete_pending = 0;
    state::LevelState& top = program.core.levels[0];
    dirselect::resolve_path(argv[1], top.path);
    top.saved_col = 4;
    top.saved_row = 4;
    top.saved_page = 0;
    top.saved_index = 0;
}

}  // namespace

void start_up(int argc, char** argv) {
    prepare_the_run(argc, argv);
    listview::draw_main_screen();
    load_level();
    run_main_loop();
    shut_down(0);
}

void load_level() {
    auto& cat = program.catalogue;
    program.view.page_first = 0;
    cat.cursor_index = 0;
    cat.tagged_count = 0;
    program.view.cursor_col = 4;
    program.view.cursor_row = 4;

    const ToolsFound tools = find_tools();
    program.core.tools.has_lfd = tools.lfd ? 1 : 0;
    program.core.tools.has_lhe = tools.lhe ? 1 : 0;

    char* path = program.core.current_level().path;
    console::sjis_upper(path);
    const char kind = catalogue::choose_archive_kind(path, tools.pkunpak);
    program.core.tools.tool_family = kind;
    copy_cut(program.core.tools.unpacker, unpacker_for(kind));
    program.core.entry_count = read_catalogue_again();

    listview::place_cursor(program.core.entry_count);
    if (program.core.entry_count < 1) {
        if (program.core.entry_count == -1) listview::show_error(listview::message_file_not_found);
        if (program.core.level > 0) move_back_depths_above();
        shut_down(1);
    }
    listview::draw_list_page(program.core.entry_count);
    listview::invert_cursor_bar(program.view.cursor_col, program.view.cursor_row, program.view.bar_width);
    if (program.core.auto_delete_pending == 1) delete_without_question();
}

namespace {

// Out of line, so that nothing of it is alive when the exit is thrown: the
// throw then passes shut_down's frame with no clean-up to run on the way.
[[gnu::noinline]] void tidy_up_the_run() {
    auto& dos = machine::pc().dos();
    if (!program.core.parent_mode) {
        console::clear_screen();
        console::show_cursor();
        console::display_driver_0c();
        console::input_method_on();
    }
    console::restore_break_state(program.core.saved_break);
    dos.unlink(std::string(program.core.temp_dir) + "$ZARVO$.$$$");
    if (program.core.temp_drive_dir[0] != '\0') dos.chdir(program.core.temp_drive_dir);
    std::string dir = program.core.temp_dir;
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    if (!dir.empty()) remove_temp_tree(dir.c_str());
}

}  // namespace

void shut_down(int code) {
    tidy_up_the_run();
    machine::pc().exit(code);
}

}  // namespace core
