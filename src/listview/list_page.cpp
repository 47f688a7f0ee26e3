// The list itself: layout, the page of names and details, tag marks, the
// cursor bar and the status items.
#include <algorithm>
#include <bit>
#include <cstring>

#include "catalogue/entry.hpp"
#include "console/dos_environment.hpp"
#include "console/interrupt_hooks.hpp"
#include "console/screen.hpp"
#include "console/sjis_text.hpp"
#include "formats/byte_words.hpp"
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

namespace {

// The general layout, for names with bytes of 80h or more: the 8.3 form of
// the name padded to 13 characters, cut to 12 cells without splitting a
// double-byte character.
void layout_any_name(std::string_view name, std::span<char, 14> out) {
    char padded[14];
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
}

// Index of the first zero byte of the 16 bytes in words.
std::size_t first_nul(const std::uint64_t (&words)[2]) {
    if constexpr (std::endian::native == std::endian::little) {
        using formats::words::zero_bytes;
        if (const std::uint64_t zero0 = zero_bytes(words[0]); zero0 != 0)
            return static_cast<std::size_t>(std::countr_zero(zero0) / 8);
        return 8 + static_cast<std::size_t>(std::countr_zero(zero_bytes(words[1])) / 8);
    } else {
        char bytes[16];
        std::memcpy(bytes, words, sizeof bytes);
        return static_cast<std::size_t>(std::find(bytes, bytes + 16, '\0') - bytes);
    }
}

// The letters of eight bytes below 80h in the case of the name_case setting,
// as sjis_upper or sjis_lower leaves them.
std::uint64_t letters_in_name_case(std::uint64_t x) {
    return program.settings.names_in_lower_case() ? formats::words::lower_ascii(x) : formats::words::upper_ascii(x);
}

// The same layout for a name of single bytes below 80h, where no character
// spans two cells, its case applied: base padded to 8 and the three
// characters after the first dot, or, without a dot (or with one first),
// the padded name's first 12. False for any other name.
bool layout_ascii_name(const catalogue::ArchiveEntry& entry, std::span<char, 14> out) {
    static_assert(sizeof entry.name == 14);
    std::uint64_t words[2] = {};
    std::memcpy(words, entry.name, sizeof entry.name);
    if (((words[0] | words[1]) & formats::words::high_bits) != 0) return false;
    char padded[16];
    std::memcpy(padded, words, sizeof padded);
    // Up to the first NUL, at most 13 characters, then blanks; bytes 14 and
    // 15 of the words are zero, so a NUL is always found.
    const std::size_t n = std::min<std::size_t>(first_nul(words), 13);
    std::memset(padded + n, ' ', sizeof padded - n);
    const void* dot = n > 1 ? std::memchr(padded + 1, '.', n - 1) : nullptr;
    char cells[16];
    if (padded[0] == '.' || dot == nullptr) {
        std::memcpy(cells, padded, sizeof cells);
    } else {
        const auto at = static_cast<std::size_t>(static_cast<const char*>(dot) - padded);
        std::memcpy(cells, padded, 8);
        if (at < 8) std::memset(cells + at, ' ', 8 - at);
        cells[8] = '.';
        std::memcpy(cells + 9, padded + at + 1, 3);
    }
    cells[name_cells] = '\0';
    std::memcpy(words, cells, sizeof words);
    words[0] = letters_in_name_case(words[0]);
    words[1] = letters_in_name_case(words[1]);
    std::memcpy(out.data(), words, name_cells + 1);
    return true;
}

}  // namespace

void layout_list_name(const catalogue::ArchiveEntry& entry, std::span<char, 14> out) {
    if (layout_ascii_name(entry, out)) return;
    layout_any_name(catalogue::name_of(entry), out);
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
