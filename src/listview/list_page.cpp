// The list itself: layout, the page of names and details, tag marks, the
// cursor bar and the status items.
#include <algorithm>
#include <cstring>

#include "catalogue/entry.hpp"
#include "console/dos_environment.hpp"
#include "console/interrupt_hooks.hpp"
#include "console/screen.hpp"
#include "console/sjis_text.hpp"
#include "core/core_state.hpp"
#include "core/settings.hpp"
#include "listview/cell_text.hpp"
#include "listview/list_screen.hpp"
#include "listview/screen_texts.hpp"
#include "machine/pc/machine.hpp"

namespace listview {

std::int16_t page_first = 0;
std::int16_t cursor_row = first_list_row;
std::int16_t cursor_col = first_name_column;
std::int16_t bar_width = detail_bar_width;
std::int16_t page_last_col = first_name_column;
std::int16_t page_last_row = first_list_row;

const std::array<std::uint8_t, 32> TagArrow = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0xC0, 0x00, 0xE0, 0x0F, 0xF0, 0x0F, 0xF8, 0x0F, 0xFC,
    0x0F, 0xFC, 0x0F, 0xF8, 0x0F, 0xF0, 0x00, 0xE0, 0x00, 0xC0, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
};

namespace {

using console::ATTR_NORMAL;
using console::ATTR_REVERSE;

constexpr int name_cells = 12;

void blank_list_area() {
    for (int row = first_list_row; row <= status_row; ++row) console::clear_cells(2, row, 78);
}

void draw_reverse_row(int row) {
    char bar[79] = {};
    for (int i = 0; i < 39; ++i) std::memcpy(bar + 2 * i, texts::wide_blank, 2);
    console::put_text(2, row, bar, ATTR_REVERSE);
}

// Sets font_mode for the time it lives and gives the former value back.
class FontModeOverride {
public:
    explicit FontModeOverride(bool active) : saved_(core::settings.font_mode), active_(active) {
        if (active_) core::settings.font_mode = '3';
    }
    ~FontModeOverride() {
        if (active_) core::settings.font_mode = saved_;
    }
    FontModeOverride(const FontModeOverride&) = delete;
    FontModeOverride& operator=(const FontModeOverride&) = delete;

private:
    char saved_;
    bool active_;
};

void draw_details(const catalogue::ArchiveEntry& e, int row, char kind) {
    put_field(19, row, catalogue::size_of(e), 8, ATTR_NORMAL, true);
    put_field(29, row, catalogue::packed_of(e), 8, ATTR_NORMAL, true);
    put_view(39, row, catalogue::date_of(e), ATTR_NORMAL);
    put_view(51, row, catalogue::time_of(e), ATTR_NORMAL);
    put_view(61, row, catalogue::attr_of(e), ATTR_NORMAL);
    put_view(kind == catalogue::kind_lzh ? 67 : 65, row, catalogue::method_of(e), ATTR_NORMAL);
    put_view(kind == catalogue::kind_zip ? 70 : 74, row, catalogue::crc_of(e, kind), ATTR_NORMAL);
}

// Visits the entries of the current page with the cell of each name, in the
// order the page is drawn; returns the cell the walk would go to next.
template <typename Visit>
void walk_page(std::int16_t count, Visit visit, int* next_column = nullptr, int* next_row = nullptr) {
    const int last_row = catalogue::state.last_list_row;
    int column = first_name_column, row = first_list_row;
    const int end = std::min<int>(count, std::min<int>(page_first + page_size, catalogue::max_entries));
    for (int i = std::max<int>(page_first, 0); i < end; ++i) {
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
    if (core::settings.name_case == '2')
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
    console::format_entry_name(out, padded, '1');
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
    auto& cat = catalogue::state;
    const core::LevelState& saved = core::state.levels[static_cast<std::size_t>(core::state.level)];
    const bool saved_fits = saved.saved_index <= count - 1;
    if (count <= detail_limit) {
        bar_width = detail_bar_width;
        page_first = 0;
        cursor_col = first_name_column;
        cat.cursor_index = saved_fits ? saved.saved_index : static_cast<std::int16_t>(count - 1);
        cursor_row = static_cast<std::int16_t>(cat.cursor_index + first_list_row);
        return;
    }
    bar_width = grid_bar_width;
    // The cell follows from the index; a view saved while the list was a
    // detail list (20 or fewer members) would put the bar off the grid.
    const int k = saved_fits && saved.saved_index >= 0 ? saved.saved_index : count - 1;
    page_first = static_cast<std::int16_t>(k / page_size * page_size);
    const int p = k - page_first;
    cursor_col = static_cast<std::int16_t>(first_name_column + group_width * (p / grid_rows));
    cursor_row = static_cast<std::int16_t>(first_list_row + p % grid_rows);
    cat.cursor_index = static_cast<std::int16_t>(k);
}

void draw_list_page(std::int16_t count) {
    console::hook_mode = console::qrvwu_present() ? '1' : '0';
    console::install_hooks();

    blank_list_area();
    if (count > detail_limit) draw_reverse_row(status_row);

    char digits[11];
    console::put_text(17, 3, "   ", ATTR_REVERSE);
    const std::string_view members = decimal_text(static_cast<std::uint32_t>(std::max<int>(count, 0)), digits);
    put_view(20 - static_cast<int>(members.size()), 3, members, ATTR_REVERSE);
    console::put_text(66, 3, "        ", ATTR_REVERSE);
    const std::string_view size = decimal_text(catalogue::state.archive_size, digits);
    put_view(74 - static_cast<int>(size.size()), 3, size, ATTR_REVERSE);

    const char kind = core::state.tools.tool_family;
    int next_column = first_name_column, next_row = first_list_row;
    int drawn = 0;
    walk_page(
        count,
        [&](int i, int column, int row) {
            const catalogue::ArchiveEntry& e = catalogue::state.entries[static_cast<std::size_t>(i)];
            char name[14];
            layout_list_name(e, name);
            ++drawn;
            const FontModeOverride face(e.header_pos != -1);
            console::put_text(column, row, name, ATTR_NORMAL);
            if (count <= detail_limit) {
                bar_width = detail_bar_width;
                draw_details(e, row, kind);
            } else {
                bar_width = grid_bar_width;
            }
        },
        &next_column, &next_row);

    if (drawn == 0) {
        page_last_col = first_name_column;
        page_last_row = first_list_row;
    } else if (next_row == first_list_row) {
        page_last_col = static_cast<std::int16_t>(next_column - group_width);
        page_last_row = catalogue::state.last_list_row;
    } else {
        page_last_col = static_cast<std::int16_t>(next_column);
        page_last_row = static_cast<std::int16_t>(next_row - 1);
    }
}

void draw_tag_marks(std::int16_t count) {
    walk_page(count, [](int i, int column, int row) {
        if (catalogue::state.entries[static_cast<std::size_t>(i)].tag == '1')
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
    const int last = row == catalogue::state.last_list_row ? 14 : 15;
    for (int scan = first; scan <= last; ++scan) {
        const std::uint32_t start = console::cell_offset(column, row, scan);
        for (int k = 0; k < width; ++k)
            if (start + k < vram.size()) vram[start + k] = static_cast<std::uint8_t>(~vram[start + k]);
    }
}

void draw_tagged_count() {
    char digits[11];
    const std::string_view tagged =
        decimal_text(static_cast<std::uint32_t>(std::max<int>(catalogue::state.tagged_count, 0)), digits);
    put_field(40, 3, tagged, 3, ATTR_REVERSE, true);
}

void draw_status_row(std::int16_t count) {
    const int index = catalogue::state.cursor_index;
    if (count <= detail_limit || index < 0 || index >= count || index >= catalogue::max_entries) return;
    const catalogue::ArchiveEntry& e = catalogue::state.entries[static_cast<std::size_t>(index)];
    const char kind = core::state.tools.tool_family;

    char name[14] = {};
    const std::string_view stored = catalogue::name_of(e);
    std::memcpy(name, stored.data(), std::min<std::size_t>(stored.size(), name_cells));
    apply_name_case(name);
    put_field(4, status_row, name, name_cells, ATTR_REVERSE, false);
    put_field(19, status_row, catalogue::size_of(e), 8, ATTR_REVERSE, true);
    put_field(29, status_row, catalogue::packed_of(e), 8, ATTR_REVERSE, true);
    put_field(39, status_row, catalogue::date_of(e), 10, ATTR_REVERSE, false);
    put_field(51, status_row, catalogue::time_of(e), 8, ATTR_REVERSE, false);
    put_field(61, status_row, catalogue::attr_of(e), 4, ATTR_REVERSE, false);
    put_field(kind == catalogue::kind_lzh ? 67 : 65, status_row, catalogue::method_of(e), 5, ATTR_REVERSE, false);
    if (kind == catalogue::kind_zip)
        put_field(70, status_row, catalogue::crc_of(e, kind), 8, ATTR_REVERSE, false);
    else
        put_field(74, status_row, catalogue::crc_of(e, kind), 4, ATTR_REVERSE, false);
}

}  // namespace listview
