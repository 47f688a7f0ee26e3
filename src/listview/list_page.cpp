// The list itself: layout, the page of names and details, tag marks, the
// cursor bar and the status items.
#include <algorithm>
#include <cstring>

#include "catalogue/entry.hpp"
#include "console/dos_environment.hpp"
#include "console/interrupt_hooks.hpp"
#include "console/screen.hpp"
#include "console/sjis_text.hpp"
#include "listview/cell_text.hpp"
#include "listview/list_screen.hpp"
#include "listview/screen_texts.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace listview {

using state::program;

const std::array<std::uint8_t, 32> TagArrow = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0xC0, 0x00, 0xE0, 0x0F, 0xF0, 0x0F, 0xF8, 0x0F, 0xFC,
    0x0F, 0xFC, 0x0F, 0xF8, 0x0F, 0xF0, 0x00, 0xE0, 0x00, 0xC0, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
};

namespace {

using console::ATTR_NORMAL;
using console::ATTR_REVERSE;

// The list's view in the program state.
state::ViewState& view = program.view;

constexpr int name_cells = 12;

void blank_list_area() {
    for (int row = first_list_row; row <= status_row; ++row) console::clear_cells(2, row, 78);
}

void draw_reverse_row(int row) {
    char bar[79] = {};
    for (int i = 0; i < 39; ++i) std::memcpy(bar + 2 * i, texts::wide_blank, 2);
    console::put_text(2, row, bar, ATTR_REVERSE);
}

// A member stored with a directory is drawn bold, its whole row.
char face_of(const catalogue::ArchiveEntry& e) {
    return e.header_pos != -1 ? state::font_bold : program.settings.font_mode;
}

void draw_details(const catalogue::ArchiveEntry& e, int row, char kind, char font) {
    put_field(19, row, catalogue::size_of(e), 8, ATTR_NORMAL, true, font);
    put_field(29, row, catalogue::packed_of(e), 8, ATTR_NORMAL, true, font);
    put_view(39, row, catalogue::date_of(e), ATTR_NORMAL, font);
    put_view(51, row, catalogue::time_of(e), ATTR_NORMAL, font);
    put_view(61, row, catalogue::attr_of(e), ATTR_NORMAL, font);
    put_view(kind == catalogue::kind_lzh ? 67 : 65, row, catalogue::method_of(e), ATTR_NORMAL, font);
    put_view(kind == catalogue::kind_zip ? 70 : 74, row, catalogue::crc_of(e, kind), ATTR_NORMAL, font);
}

// Visits the entries of the current page with the cell of each name, in the
// order the page is drawn; returns the cell the walk would go to next.
template <typename Visit>
void walk_page(std::int16_t count, Visit visit, int* next_column = nullptr, int* next_row = nullptr) {
    const int last_row = program.catalogue.last_list_row;
    int column = first_name_column, row = first_list_row;
    const int end = std::min<int>(count, std::min<int>(view.page_first + page_size, catalogue::max_entries));
    for (int i = std::max<int>(view.page_first, 0); i < end; ++i) {
        visit(i, column, row);
        if (++row > last_row) {
            column += group_width;
            row = first_list_row;
        }
    }
    if (next_column) *next_column = column;
    if (next_row) *next_row = row;
}

}  // namespace

void apply_name_case(char* text) {
    if (program.settings.names_in_lower_case())
        console::sjis_lower(text);
    else
        console::sjis_upper(text);
}

void layout_list_name(const catalogue::ArchiveEntry& entry, std::span<char, 14> out) {
    char padded[14];
    const std::string_view name = catalogue::name_of(entry);
    const std::size_t n = std::min<std::size_t>(name.size(), 13);
    std::memcpy(padded, name.data(), n);
    std::fill(padded + n, padded + 13, ' ');
    padded[13] = '\0';
    console::format_entry_name(out, padded, state::names_upper);
    std::size_t length = std::strlen(out.data());
    while (length < name_cells) out[length++] = ' ';
    // Twelve cells: a character whose second byte would fall outside goes.
    std::size_t i = 0;
    while (i < name_cells) {
        if (console::is_lead_byte(static_cast<std::uint8_t>(out[i]))) {
            if (i + 1 >= name_cells) {
                out[i] = ' ';
                break;
            }
            i += 2;
        } else {
            ++i;
        }
    }
    out[name_cells] = '\0';
    apply_name_case(out.data());
}

void place_cursor(std::int16_t count) {
    auto& cat = program.catalogue;
    const state::LevelState& saved = program.core.current_level();
    const bool saved_fits = saved.saved_index <= count - 1;
    if (count <= detail_limit) {
        view.bar_width = detail_bar_width;
        view.page_first = 0;
        view.cursor_col = first_name_column;
        cat.cursor_index = saved_fits ? saved.saved_index : static_cast<std::int16_t>(count - 1);
        view.cursor_row = static_cast<std::int16_t>(cat.cursor_index + first_list_row);
        return;
    }
    view.bar_width = grid_bar_width;
    // The cell follows from the index; a view saved while the list was a
    // detail list (20 or fewer members) would put the bar off the grid.
    const int k = saved_fits && saved.saved_index >= 0 ? saved.saved_index : count - 1;
    view.page_first = static_cast<std::int16_t>(k / page_size * page_size);
    const int p = k - view.page_first;
    view.cursor_col = static_cast<std::int16_t>(first_name_column + group_width * (p / grid_rows));
    view.cursor_row = static_cast<std::int16_t>(first_list_row + p % grid_rows);
    cat.cursor_index = static_cast<std::int16_t>(k);
}

void draw_list_page(std::int16_t count) {
    program.console.hook_mode = console::qrvwu_present() ? state::hooks_keyboard : state::hooks_basic;
    console::install_hooks();

    blank_list_area();
    if (count > detail_limit) draw_reverse_row(status_row);

    const char font = program.settings.font_mode;
    char digits[11];
    console::put_text(17, 3, "   ", ATTR_REVERSE);
    const std::string_view members = decimal_text(static_cast<std::uint32_t>(std::max<int>(count, 0)), digits);
    put_view(20 - static_cast<int>(members.size()), 3, members, ATTR_REVERSE, font);
    console::put_text(66, 3, "        ", ATTR_REVERSE);
    const std::string_view size = decimal_text(program.catalogue.archive_size, digits);
    put_view(74 - static_cast<int>(size.size()), 3, size, ATTR_REVERSE, font);

    const char kind = program.core.tools.tool_family;
    int next_column = first_name_column, next_row = first_list_row;
    int drawn = 0;
    walk_page(
        count,
        [&](int i, int column, int row) {
            const catalogue::ArchiveEntry& e = program.catalogue.entries[static_cast<std::size_t>(i)];
            char name[14];
            layout_list_name(e, name);
            ++drawn;
            const char face = face_of(e);
            console::put_text(column, row, name, ATTR_NORMAL, 0, face);
            if (count <= detail_limit) {
                view.bar_width = detail_bar_width;
                draw_details(e, row, kind, face);
            } else {
                view.bar_width = grid_bar_width;
            }
        },
        &next_column, &next_row);

    if (drawn == 0) {
        view.page_last_col = first_name_column;
        view.page_last_row = first_list_row;
    } else if (next_row == first_list_row) {
        view.page_last_col = static_cast<std::int16_t>(next_column - group_width);
        view.page_last_row = program.catalogue.last_list_row;
    } else {
        view.page_last_col = static_cast<std::int16_t>(next_column);
        view.page_last_row = static_cast<std::int16_t>(next_row - 1);
    }
}

void draw_tag_marks(std::int16_t count) {
    walk_page(count, [](int i, int column, int row) {
        if (program.catalogue.entries[static_cast<std::size_t>(i)].tag == '1')
            draw_tag_mark(static_cast<std::int16_t>(column - 2), static_cast<std::int16_t>(row));
        else
            console::put_text(column - 2, row, texts::wide_blank, ATTR_NORMAL);
    });
}

void draw_tag_mark(std::int16_t column, std::int16_t row) {
    auto vram = machine::pc().video_memory();
    for (int scan = 0; scan < console::cell_scan_lines; ++scan) {
        for (int half = 0; half < 2; ++half) {
            const std::uint32_t at = console::cell_offset(column + half, row, scan);
            if (at < vram.size()) vram[at] = TagArrow[static_cast<std::size_t>(2 * scan + half)];
        }
    }
}

void invert_cursor_bar(std::int16_t column, std::int16_t row, std::int16_t width) {
    auto vram = machine::pc().video_memory();
    const int first = row == first_list_row ? 1 : 0;
    const int last = row == program.catalogue.last_list_row ? 14 : 15;
    for (int scan = first; scan <= last; ++scan) {
        const std::uint32_t start = console::cell_offset(column, row, scan);
        for (int k = 0; k < width; ++k)
            if (start + k < vram.size()) vram[start + k] = static_cast<std::uint8_t>(~vram[start + k]);
    }
}

void draw_tagged_count() {
    char digits[11];
    const std::string_view tagged =
        decimal_text(static_cast<std::uint32_t>(std::max<int>(program.catalogue.tagged_count, 0)), digits);
    put_field(40, 3, tagged, 3, ATTR_REVERSE, true, program.settings.font_mode);
}

void draw_status_row(std::int16_t count) {
    const int index = program.catalogue.cursor_index;
    if (count <= detail_limit || index < 0 || index >= count || index >= catalogue::max_entries) return;
    const catalogue::ArchiveEntry& e = program.catalogue.entries[static_cast<std::size_t>(index)];
    const char kind = program.core.tools.tool_family;
    const char font = program.settings.font_mode;

    char name[14] = {};
    const std::string_view stored = catalogue::name_of(e);
    std::memcpy(name, stored.data(), std::min<std::size_t>(stored.size(), name_cells));
    apply_name_case(name);
    put_field(4, status_row, name, name_cells, ATTR_REVERSE, false, font);
    put_field(19, status_row, catalogue::size_of(e), 8, ATTR_REVERSE, true, font);
    put_field(29, status_row, catalogue::packed_of(e), 8, ATTR_REVERSE, true, font);
    put_field(39, status_row, catalogue::date_of(e), 10, ATTR_REVERSE, false, font);
    put_field(51, status_row, catalogue::time_of(e), 8, ATTR_REVERSE, false, font);
    put_field(61, status_row, catalogue::attr_of(e), 4, ATTR_REVERSE, false, font);
    put_field(kind == catalogue::kind_lzh ? 67 : 65, status_row, catalogue::method_of(e), 5, ATTR_REVERSE, false, font);
    if (kind == catalogue::kind_zip)
        put_field(70, status_row, catalogue::crc_of(e, kind), 8, ATTR_REVERSE, false, font);
    else
        put_field(74, status_row, catalogue::crc_of(e, kind), 4, ATTR_REVERSE, false, font);
}

}  // namespace listview
