// The main screen's fixed parts: frame, title bar, counter labels, the
// function-key bar and the header path.
#include <string>

#include "catalogue/entry.hpp"
#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "console/sjis_text.hpp"
#include "listview/cell_text.hpp"
#include "listview/dialogs.hpp"
#include "listview/list_screen.hpp"
#include "listview/screen_texts.hpp"
#include "machine/display/glyph_registry.hpp"
#include "machine/pc/machine.hpp"
#include "machine/pc/vectors.hpp"
#include "state/program_state.hpp"

namespace listview {

using state::program;

namespace {

using console::ATTR_NORMAL;
using console::ATTR_REVERSE;

constexpr int header_path_column = 5;
constexpr int header_path_cells = 57;
constexpr std::uint8_t line_along_bottom = 12;
constexpr std::uint8_t line_along_top = 15;

// The handler behind the Ctrl+C vector, in the program's code segment below
// the addresses the machine hands out: it does nothing, so Ctrl+C never ends
// the program.
constexpr machine::FarPtr ctrl_c_entry{machine::seg::program, 0x0060};
constexpr std::uint8_t ctrl_c_vector = 0x23;

void ignore_ctrl_c() {
    auto& vectors = machine::pc().vectors();
    vectors.add_code_at(ctrl_c_entry, [](machine::Regs&) {});
    vectors.set(ctrl_c_vector, ctrl_c_entry);
}

// 39 full-width blanks: the 78 cells of columns 2-79.
std::string wide_blank_row() {
    std::string row;
    for (int i = 0; i < 39; ++i) row += texts::wide_blank;
    return row;
}

// The part of a path after its last "\" (never a second byte), else after
// its last ":", else the whole path.
std::string_view last_component(std::string_view path) {
    std::size_t after_backslash = std::string_view::npos, after_colon = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(path[i]);
        if (console::is_lead_byte(b)) {
            ++i;
            continue;
        }
        if (b == '\\') after_backslash = i + 1;
        if (b == ':') after_colon = i + 1;
    }
    if (after_backslash != std::string_view::npos) return path.substr(after_backslash);
    if (after_colon != std::string_view::npos) return path.substr(after_colon);
    return path;
}

// The archive names of every nesting level joined with "/", at most its last
// 57 bytes; the cut moves on by a byte rather than halve a character.
std::string header_path() {
    std::string joined;
    for (int level = 0; level <= program.core.level && level <= state::max_level; ++level) {
        if (level > 0) joined += '/';
        joined += last_component(program.core.levels[static_cast<std::size_t>(level)].path);
    }
    if (joined.size() <= static_cast<std::size_t>(header_path_cells)) return joined;
    const std::size_t cut = joined.size() - header_path_cells;
    std::size_t i = 0;
    while (i < cut) i += console::is_lead_byte(static_cast<std::uint8_t>(joined[i])) ? 2 : 1;
    return joined.substr(i);
}

}  // namespace

void draw_frame(int left, int top, int right, int bottom) {
    for (int row = top; row <= bottom; ++row) console::clear_cells(left, row, right - left + 1);
    console::draw_window_frame(left, top, right, bottom);
}

void draw_main_screen() {
    console::enter_graphics_mode();
    console::hide_cursor();
    // The arrow is the program's own pattern; the screen reader learns it here.
    machine::pc().glyphs().add(TagArrow, "\u25B6");
    ignore_ctrl_c();
    console::display_driver_0c();
    console::detect_input_method();
    console::input_method_off();

    console::clear_cells(1, 1, 80);
    console::clear_cells(1, 25, 80);
    draw_frame(2, 2, 79, 24);
    console::clear_cells(4, 2, 59);
    const std::string bar = wide_blank_row();
    console::put_text(2, 3, bar.c_str(), ATTR_REVERSE);
    console::put_text(2, 24, bar.c_str(), ATTR_REVERSE);
    console::put_text(64, 2, texts::title, ATTR_REVERSE);

    console::put_text(4, 3, texts::member_count_label, ATTR_REVERSE);
    console::put_text(21, 3, texts::files_label, ATTR_REVERSE);
    console::put_text(28, 3, texts::tagged_count_label, ATTR_REVERSE);
    console::put_text(44, 3, texts::files_label, ATTR_REVERSE);
    console::put_text(51, 3, texts::archive_size_label, ATTR_REVERSE);
    console::put_text(75, 3, texts::bytes_label, ATTR_REVERSE);
}

void draw_key_bar() {
    const char kind = program.core.tools.tool_family;
    console::put_text(3, 24, texts::key_help, ATTR_NORMAL);
    console::put_text(13, 24, texts::key_execute, ATTR_NORMAL);
    console::put_text(23, 24, texts::key_view, ATTR_NORMAL);
    console::put_text(33, 24, texts::key_edit, ATTR_NORMAL);
    console::put_text(43, 24, texts::key_delete, ATTR_NORMAL);
    if (kind == catalogue::kind_lzh)
        console::put_text(53, 24, texts::key_self_extract, ATTR_NORMAL);
    else
        console::put_text(53, 24, "         ", ATTR_REVERSE);
    console::put_text(63, 24, texts::key_extract, ATTR_NORMAL);
    const char* tool = texts::tool_lha;
    if (kind == catalogue::kind_arc) tool = texts::tool_arc;
    else if (kind == catalogue::kind_arc_pak) tool = texts::tool_pak;
    else if (kind == catalogue::kind_zip) tool = texts::tool_zip;
    console::put_text(74, 24, tool, ATTR_REVERSE);
    console::put_box_glyph(2, 24, 78, line_along_top);

    std::string path = header_path();
    apply_name_case(path.data());
    console::clear_cells(header_path_column, 2, header_path_cells);
    put_view(header_path_column, 2, path, ATTR_NORMAL, program.settings.font_mode);

    for (int row = 4; row <= 23; ++row) console::clear_cells(2, row, 78);
    console::put_box_glyph(2, 2, 78, line_along_bottom);
    show_wait();
}

}  // namespace listview
