// The main loop: the two status items, the key wait and the key chain. The
// chain is a sequence of tests, not a switch: a row may change the key so
// that a later row acts on it (Space toggles and then moves down), and the
// key that closes the help goes on down the chain from the quit keys.
#include "core/main_loop.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "catalogue/arc_reader.hpp"
#include "catalogue/entry.hpp"
#include "catalogue/lzh_reader.hpp"
#include "catalogue/sort.hpp"
#include "catalogue/zip_reader.hpp"
#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "console/sjis_text.hpp"
#include "core/commands.hpp"
#include "core/loop_texts.hpp"
#include "core/member_dir.hpp"
#include "core/startup.hpp"
#include "listview/cursor.hpp"
#include "listview/dialogs.hpp"
#include "listview/help_window.hpp"
#include "listview/list_screen.hpp"
#include "listview/screen_texts.hpp"
#include "state/program_state.hpp"

namespace core {

using state::program;

ChainCommands chain_commands;

namespace {

namespace scan = console::scan;
namespace shift = console::shift;

// Scan codes the chain tests that the keyboard header does not name.
constexpr std::uint8_t scan_q = 0x10;
constexpr std::uint8_t scan_w = 0x11;
constexpr std::uint8_t scan_u = 0x16;
constexpr std::uint8_t scan_h = 0x23;
constexpr std::uint8_t scan_z = 0x2C;
constexpr std::uint8_t scan_v = 0x2F;
constexpr std::uint8_t scan_comma = 0x33;
constexpr std::uint8_t scan_full_stop = 0x34;
constexpr std::uint8_t scan_f3 = 0x3D;
constexpr std::uint8_t scan_f6 = 0x40;
constexpr std::uint8_t scan_f7 = 0x41;
constexpr std::uint8_t scan_f8 = 0x42;
constexpr std::uint8_t scan_f9 = 0x43;
constexpr std::uint8_t scan_ctrl_home = 0x77;

constexpr std::uint8_t shift_keys = shift::right_shift | shift::left_shift;
constexpr std::uint8_t modifier_keys = shift_keys | shift::ctrl | shift::alt;

// Row 2 holds at most this much of a directory, from column 5.
constexpr int directory_cells = 57;
constexpr std::uint8_t bottom_line_code = 12;

struct KeyEvent {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
    std::uint8_t shift = 0;

    bool ctrl() const { return (shift & shift::ctrl) != 0; }
    bool shifted() const { return (shift & shift_keys) != 0; }
    bool none() const { return character == 0 && scan == 0; }
    void consume() { character = scan = 0; }
};

enum class Next { loop_top, key_wait };

Next after(AfterCommand a) { return a == AfterCommand::key_wait ? Next::key_wait : Next::loop_top; }

std::int16_t count() { return program.core.entry_count; }

bool has_current() {
    const int i = program.catalogue.cursor_index;
    return i >= 0 && i < count() && i < catalogue::max_entries;
}

catalogue::ArchiveEntry& current() {
    return program.catalogue.entries[static_cast<std::size_t>(program.catalogue.cursor_index)];
}

bool current_name_has(std::initializer_list<std::string_view> parts) {
    if (!has_current()) return false;
    const std::string_view name = catalogue::name_of(current());
    for (std::string_view p : parts)
        if (name.find(p) != std::string_view::npos) return true;
    return false;
}

// Polls until a key arrives or a modifier is held. A modifier state that has
// already had its pass with nothing to do (resting) does not end the wait
// again until it changes, so that a key held alone leaves the machine idle.
KeyEvent wait_for_key(std::uint8_t resting) {
    KeyEvent k;
    for (;;) {
        console::get_key(k.character, k.scan);
        k.shift = console::get_shift_state();
        if (!k.none()) return k;
        const std::uint8_t held = k.shift & modifier_keys;
        if (held != 0 && held != resting) return k;
        if (held == 0) resting = 0;
    }
}

// A directory cut to the cells of row 2, never inside a double-byte character.
void cut_to_cells(char* text, int cells) {
    int i = 0;
    while (text[i] != '\0') {
        const int width = console::is_lead_byte(static_cast<std::uint8_t>(text[i])) && text[i + 1] != '\0' ? 2 : 1;
        if (i + width > cells) break;
        i += width;
    }
    text[i] = '\0';
}

// Row 1: the current member's stored directory on row 2 while Shift is held.
// Hands back the key that ended the wait, with its shift flags.
void show_directory_while_shifted(KeyEvent& k) {
    console::ScreenSave saved = console::save_region(1, 2, 80, 2);
    char dir[directory_text_size];
    member_dir(program.catalogue.cursor_index, dir);
    cut_to_cells(dir, directory_cells);
    listview::apply_name_case(dir);
    console::clear_cells(5, 2, directory_cells);
    console::put_text(5, 2, dir, console::ATTR_NORMAL);
    console::put_box_glyph(2, 2, 78, bottom_line_code);
    do {
        console::get_key(k.character, k.scan);
        k.shift = console::get_shift_state();
    } while (k.scan == 0 && (k.shift & shift_keys) != 0);
    console::restore_region(1, 2, 80, 2, std::move(saved));
}

[[noreturn]] void quit() {
    if (program.core.level > 0) chain_commands.leave_nested();
    program.core.quit_requested = 1;
    shut_down(0);
}

void toggle_tag() {
    if (!has_current()) return;
    auto& cat = program.catalogue;
    catalogue::ArchiveEntry& e = current();
    const std::int16_t column = static_cast<std::int16_t>(program.view.cursor_col - 2);
    if (e.tag == '1') {
        e.tag = '0';
        --cat.tagged_count;
        console::put_text(column, program.view.cursor_row, listview::texts::wide_blank, console::ATTR_NORMAL);
    } else {
        e.tag = '1';
        ++cat.tagged_count;
        listview::draw_tag_mark(column, program.view.cursor_row);
    }
}

void tag_all_or_none() {
    auto& cat = program.catalogue;
    const char tag = cat.tagged_count == 0 ? '1' : '0';
    for (int i = 0; i < count() && i < catalogue::max_entries; ++i) cat.entries[static_cast<std::size_t>(i)].tag = tag;
    cat.tagged_count = tag == '1' ? count() : 0;
    listview::draw_tag_marks(count());
}

void invert_tags() {
    auto& cat = program.catalogue;
    cat.tagged_count = 0;
    for (int i = 0; i < count() && i < catalogue::max_entries; ++i) {
        char& tag = cat.entries[static_cast<std::size_t>(i)].tag;
        tag = tag == '1' ? '0' : '1';
        if (tag == '1') ++cat.tagged_count;
    }
    listview::draw_tag_marks(count());
}

void show_bar() {
    const state::ViewState& view = program.view;
    listview::invert_cursor_bar(view.cursor_col, view.cursor_row, view.bar_width);
}

void sort_list() {
    if (catalogue::choose_sort_order(program.catalogue.sort_order) != 1) return;
    if (program.catalogue.sort_order == catalogue::order::none) {
        // File order comes back by reading the archive again; the tags go.
        save_view();
        program.core.entry_count = read_catalogue_again();
        listview::place_cursor(count());
        // An archive that can no longer be read ends the run as at loading.
        if (count() < 1) {
            if (count() == -1) listview::show_error(listview::message_file_not_found);
            shut_down(1);
        }
        listview::draw_list_page(count());
        program.catalogue.tagged_count = 0;
        show_bar();
        return;
    }
    // The tags move with their members; the bar stays on its cell.
    catalogue::sort_catalogue(count());
    listview::draw_list_page(count());
    listview::draw_tag_marks(count());
    show_bar();
}

// Rows 1 to 24 of the key chain.
Next key_chain(KeyEvent& k) {
    // 1. Shift held alone: the stored directory.
    if (k.shifted() && k.scan == 0 && has_current() && current().header_pos != -1) show_directory_while_shifted(k);

    // 2. Help; the key that closes it goes on from row 3.
    if (k.scan == scan::f1 || (k.scan == scan_h && !k.ctrl())) listview::show_help(k.character, k.scan, k.shift);

    // 3 and 4. Quit, at once or after the question.
    if (k.scan == scan_q) quit();
    if (k.scan == scan::esc) {
        if (listview::ask_yes_no(loop_texts::quit_question, loop_texts::quit_title) == listview::answer_yes) quit();
        return Next::loop_top;
    }

    // 5. Toggle the tag; Space then moves down through row 14.
    if (k.scan == scan::tab || k.scan == scan::space) {
        toggle_tag();
        if (k.scan == scan::tab) return Next::loop_top;
        k.scan = scan::down;
    }

    // 6 and 7. All or none; invert.
    if (k.scan == scan::home || (k.ctrl() && k.scan == scan_w)) {
        tag_all_or_none();
        return Next::loop_top;
    }
    if ((k.ctrl() && k.scan == scan_ctrl_home) || (k.ctrl() && k.scan == scan_z)) {
        invert_tags();
        return Next::loop_top;
    }

    // 8. Back to the enclosing archive, or out at the top depth.
    if (k.scan == scan::backspace || (k.ctrl() && k.scan == scan_h)) {
        if (program.core.level == 0) {
            program.core.quit_requested = 1;
            shut_down(0);
        }
        chain_commands.return_to_parent();
        return Next::loop_top;
    }

    // 9 and 10. First and last member of the page.
    if (k.scan == scan_comma) listview::cursor_to_page_start();
    if (k.scan == scan_full_stop) listview::cursor_to_page_end();

    // 11 to 16. The cursor and the pages.
    if (k.scan == scan::up || (k.ctrl() && k.scan == scan::e)) {
        listview::cursor_up(count());
        return Next::loop_top;
    }
    if (k.scan == scan::left || (k.ctrl() && k.scan == scan::s)) {
        listview::cursor_left(count());
        return Next::loop_top;
    }
    if (k.scan == scan::right || (k.ctrl() && k.scan == scan::d)) {
        listview::cursor_right(count());
        return Next::loop_top;
    }
    if (k.scan == scan::down || (k.ctrl() && k.scan == scan::x)) {
        listview::cursor_down(count());
        return Next::loop_top;
    }
    if (k.scan == scan::pgdn || (k.ctrl() && k.scan == scan::c)) {
        listview::next_page(count());
        return Next::loop_top;
    }
    if (k.scan == scan::pgup || (k.ctrl() && k.scan == scan::r)) {
        listview::previous_page(count());
        return Next::loop_top;
    }

    // 17 to 24. The commands.
    const bool enter = k.scan == scan::enter;
    if (enter && program.core.level < state::max_level && current_name_has({".LZH", ".ARC", ".ZIP"}))
        return after(chain_commands.open_nested());
    if (k.scan == scan::r || k.scan == scan_f3 || k.scan == scan::x ||
        (enter && !k.shifted() && current_name_has({".COM", ".EXE"})))
        return after(chain_commands.execute());
    if ((enter && !k.shifted()) || k.scan == scan_v || k.scan == scan_f6) return after(chain_commands.view());
    if ((enter && k.shifted()) || k.scan == scan::e || k.scan == scan_f7) return after(chain_commands.edit());
    if (k.scan == scan::d || k.scan == scan_f8) return after(chain_commands.remove());
    if (k.scan == scan::s) {
        sort_list();
        return Next::loop_top;
    }
    if (k.scan == scan_f9) {
        if (program.core.tools.tool_family != catalogue::kind_lzh) return Next::loop_top;
        return after(chain_commands.self_extract());
    }
    if (k.scan == scan_u || k.scan == scan::f10) return after(chain_commands.extract());
    return Next::loop_top;
}

}  // namespace

void save_view() {
    state::LevelState& slot = program.core.current_level();
    slot.saved_index = program.catalogue.cursor_index;
    slot.saved_page = program.view.page_first;
    slot.saved_row = program.view.cursor_row;
    slot.saved_col = program.view.cursor_col;
}

std::int16_t read_catalogue_again() {
    const char* path = program.core.current_level().path;
    switch (program.core.tools.tool_family) {
    case catalogue::kind_arc:
    case catalogue::kind_arc_pak: return catalogue::read_arc_catalogue(path);
    case catalogue::kind_zip: return catalogue::read_zip_catalogue(path);
    default: return catalogue::read_lzh_catalogue(path);
    }
}

void run_main_loop() {
    std::uint8_t resting = 0;
    for (;;) {
        listview::draw_tagged_count();
        if (count() > listview::detail_limit) listview::draw_status_row(count());
        Next next = Next::key_wait;
        while (next == Next::key_wait) {
            KeyEvent k = wait_for_key(resting);
            next = key_chain(k);
            // Nothing but a modifier was held and nothing came of it.
            resting = k.none() ? static_cast<std::uint8_t>(k.shift & modifier_keys) : 0;
        }
        if (program.core.quit_requested) shut_down(0);
    }
}

}  // namespace core
