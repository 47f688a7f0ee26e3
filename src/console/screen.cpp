#include "console/screen.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

#include "console/dos_output.hpp"
#include "console/glyph_tables.hpp"
#include "console/sjis_text.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace console {

using state::program;

namespace {

using machine::pc;

// 16 rows of two bytes, left byte first, as the font driver hands them out.
using DriverPattern = std::array<std::uint8_t, 32>;

constexpr std::uint8_t font_driver = 0x60;
constexpr std::uint8_t video_bios = 0x10;
constexpr std::uint16_t halfwidth_code_base = 0x849F;  // + byte: 8540h-857Eh
constexpr std::uint16_t backslash_code = 0x80DA;
constexpr std::size_t single_byte_font_size = 256 * glyph_bytes;

// The page as the program writes it. Offsets outside the 32 KiB page would
// be outside video memory on the PC too: writes there are lost, reads give 0.
class Page {
public:
    Page() : vram_(pc().video_memory()) {}
    std::uint8_t get(std::uint32_t at) const { return at < vram_.size() ? vram_[at] : 0; }
    void put(std::uint32_t at, std::uint8_t value) {
        if (at < vram_.size()) vram_[at] = value;
    }
    // As put on `count` bytes from `at` on.
    void fill(std::uint32_t at, int count, std::uint8_t value) {
        if (count <= 0) return;
        const std::uint64_t end = std::uint64_t{at} + static_cast<std::uint64_t>(count);
        if (end > std::uint64_t{UINT32_MAX}) {
            for (int k = 0; k < count; ++k) put(at + static_cast<std::uint32_t>(k), value);
            return;
        }
        if (at >= vram_.size()) return;
        std::fill(vram_.begin() + at, vram_.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(end, vram_.size())),
                  value);
    }

private:
    std::span<std::uint8_t> vram_;
};

// put_text is not to be interrupted by the clock, which draws into the page too.
class InterruptsOff {
public:
    InterruptsOff() { pc().disable_interrupts(); }
    ~InterruptsOff() { pc().enable_interrupts(); }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;
};

// Bytes behind a far pointer the font driver returned; empty when it gave
// none (a null pointer: no driver answered) or the bytes are not there.
std::span<const std::uint8_t> driver_bytes(std::uint16_t seg, std::uint16_t off, std::size_t size) {
    const machine::FarPtr at{seg, off};
    if (at == machine::FarPtr{}) return {};
    auto bytes = pc().memory().view(at, size);
    if (bytes.size() != size) return {};
    return bytes;
}

// A code with no pattern draws blank.
DriverPattern driver_pattern(std::uint16_t code) {
    machine::Regs r;
    r.ax = 0x0300;
    r.dx = code;
    pc().int86(font_driver, r);
    DriverPattern pattern{};
    auto bytes = driver_bytes(r.es, r.si, pattern.size());
    std::copy(bytes.begin(), bytes.end(), pattern.begin());
    return pattern;
}

std::span<const std::uint8_t> driver_single_byte_font() {
    machine::Regs r;
    r.ax = 0x1000;
    pc().int86(font_driver, r);
    return driver_bytes(r.es, r.bx, single_byte_font_size);
}

bool inverts(std::uint8_t attribute, int scan) {
    if (attribute == ATTR_REVERSE) return true;
    if (attribute == ATTR_CURSOR) return scan >= cursor_first_scan_line;
    return false;
}

void set_bios_cursor_home() {
    machine::Regs r;
    r.ax = 0x0200;
    r.bx = 0;
    r.dx = 0;
    pc().int86(video_bios, r);
}

[[noreturn]] void out_of_memory() {
    clear_screen();
    dos_print(out_of_memory_message);
    show_cursor();
    pc().exit(0);
}

// Visits the bytes of a rectangle in saved order, with their page offset and
// their index in the save.
template <typename Visit>
void for_each_region_byte(int left, int top, int right, int bottom, Visit visit) {
    std::size_t index = 0;
    for (int row = top; row <= bottom; ++row)
        for (int scan = 0; scan < cell_scan_lines; ++scan) {
            const std::uint32_t start = cell_offset(left, row, scan);
            for (int column = left; column <= right; ++column)
                visit(start + static_cast<std::uint32_t>(column - left), index++);
        }
}

void copy_out(int left, int top, int right, int bottom, std::span<std::uint8_t> into) {
    Page page;
    for_each_region_byte(left, top, right, bottom, [&](std::uint32_t at, std::size_t i) {
        if (i < into.size()) into[i] = page.get(at);
    });
}

void copy_in(int left, int top, int right, int bottom, std::span<const std::uint8_t> from) {
    Page page;
    for_each_region_byte(left, top, right, bottom, [&](std::uint32_t at, std::size_t i) {
        if (i < from.size()) page.put(at, from[i]);
    });
}

void copy_cell_row(Page& page, int left, int right, int from_row, int to_row) {
    for (int scan = 0; scan < cell_scan_lines; ++scan) {
        const std::uint32_t from = cell_offset(left, from_row, scan);
        const std::uint32_t to = cell_offset(left, to_row, scan);
        for (int k = 0; k <= right - left; ++k) page.put(to + k, page.get(from + k));
    }
}

// Upward moves go in ascending row order, downward ones descending, so each
// row is read before it is overwritten.
void scroll(int left, int top, int right, int bottom, int by) {
    Page page;
    if (by < 0)
        for (int row = top; row <= bottom; ++row) copy_cell_row(page, left, right, row, row + by);
    else
        for (int row = bottom; row >= top; --row) copy_cell_row(page, left, right, row, row + by);
}

}  // namespace

void put_text(int column, int row, const char* text, std::uint8_t attribute, int length) {
    put_text(column, row, text, attribute, length, program.settings.font_mode);
}

void put_text(int column, int row, const char* text, std::uint8_t attribute, int length, char font_mode) {
    InterruptsOff interrupts_off;
    const bool bold = font_mode == state::font_bold;
    const bool from_driver = font_mode == state::font_from_driver;
    std::span<const std::uint8_t> single_font = CharFont;
    if (from_driver) single_font = driver_single_byte_font();

    if (length == 0) length = static_cast<int>(std::strlen(text));

    Page page;
    auto draw_line = [&](int cell, int scan, std::uint8_t bits) {
        page.put(cell_offset(cell, row, scan), inverts(attribute, scan) ? static_cast<std::uint8_t>(~bits) : bits);
    };

    int cell = column;
    for (int i = 0; i < length;) {
        std::uint8_t b = static_cast<std::uint8_t>(text[i]);
        if (is_lead_byte(b)) {
            // Takes its second byte even when that lies past the counted length.
            const auto code = static_cast<std::uint16_t>(b << 8 | static_cast<std::uint8_t>(text[i + 1]));
            const DriverPattern pattern = driver_pattern(code);
            for (int scan = 0; scan < cell_scan_lines; ++scan) {
                auto bits = static_cast<std::uint16_t>(pattern[2 * scan] << 8 | pattern[2 * scan + 1]);
                if (bold) bits = static_cast<std::uint16_t>(bits | bits >> 1);
                draw_line(cell, scan, static_cast<std::uint8_t>(bits >> 8));
                draw_line(cell + 1, scan, static_cast<std::uint8_t>(bits));
            }
            cell += 2;
            i += 2;
            continue;
        }
        if (is_halfwidth(b)) {
            const DriverPattern pattern = driver_pattern(static_cast<std::uint16_t>(halfwidth_code_base + b));
            for (int scan = 0; scan < cell_scan_lines; ++scan) {
                std::uint8_t bits = pattern[2 * scan];
                if (bold) bits = static_cast<std::uint8_t>(bits | bits >> 1);
                draw_line(cell, scan, bits);
            }
        } else {
            if (b < 0x19 || b > 0x7E) b = 0x20;
            if (b == 0x5C && from_driver) {
                const DriverPattern pattern = driver_pattern(backslash_code);
                for (int scan = 0; scan < cell_scan_lines; ++scan) draw_line(cell, scan, pattern[2 * scan]);
            } else {
                const std::size_t at = glyph_bytes * b;
                for (int scan = 0; scan < cell_scan_lines; ++scan)
                    draw_line(cell, scan, single_font.empty() ? 0 : single_font[at + scan]);
            }
        }
        ++cell;
        ++i;
    }
}

void clear_cells(int column, int row, int count) {
    Page page;
    for (int scan = 0; scan < cell_scan_lines; ++scan) page.fill(cell_offset(column, row, scan), count, 0);
}

void draw_glyph(int column, int row, int count, int glyph) {
    if (glyph < 1 || glyph > frame_glyph_count) return;
    const auto pattern = frame_glyph(glyph);
    const bool overlay = glyph <= 16;  // the frame is drawn around what is there
    Page page;
    for (int k = 0; k < count; ++k)
        for (int scan = 0; scan < cell_scan_lines; ++scan) {
            if (overlay && pattern[scan] == 0) continue;
            page.put(cell_offset(column + k, row, scan), pattern[scan]);
        }
}

void put_box_glyph(int column, int row, int count, std::uint8_t code) {
    Page page;
    switch (code) {
    case 0x4D: {
        const std::uint32_t start = cell_offset(column, row, cell_scan_lines - 1);
        for (int k = 0; k < count; ++k) page.put(start + k, UnderlineRow[k % UnderlineRow.size()]);
        return;
    }
    case 0x63:
        for (int scan = 0; scan < cell_scan_lines; ++scan) {
            const std::uint32_t start = cell_offset(column, row, scan);
            for (int k = 0; k < count; ++k) page.put(start + k, static_cast<std::uint8_t>(~page.get(start + k)));
        }
        return;
    default:
        break;
    }
    const int glyph = code + 4;
    if (glyph >= char_font_glyph_count) return;
    const auto pattern = char_glyph(glyph);
    // Thin lines combine with the lines already in the cell.
    const bool thin_line = glyph >= 0x0F && glyph <= 0x14;
    for (int k = 0; k < count; ++k)
        for (int scan = 0; scan < cell_scan_lines; ++scan) {
            const std::uint32_t at = cell_offset(column + k, row, scan);
            page.put(at, thin_line ? static_cast<std::uint8_t>(page.get(at) | pattern[scan]) : pattern[scan]);
        }
}

void draw_folder_icon(int column, int row) {
    Page page;
    for (int scan = 0; scan < cell_scan_lines; ++scan) {
        page.put(cell_offset(column, row, scan), FolderIcon[2 * scan]);
        page.put(cell_offset(column + 1, row, scan), FolderIcon[2 * scan + 1]);
    }
}

ScreenSave save_region(int left, int top, int right, int bottom) {
    auto block = pc().far_heap().allocate(region_size(left, top, right, bottom));
    if (!block) out_of_memory();
    ScreenSave save(std::move(*block));
    copy_out(left, top, right, bottom, save.bytes());
    return save;
}

void restore_region(int left, int top, int right, int bottom, ScreenSave save) {
    copy_in(left, top, right, bottom, save.bytes());
    save = ScreenSave{};
    set_bios_cursor_home();
}

void save_region_into(int left, int top, int right, int bottom, std::span<std::uint8_t> buffer) {
    copy_out(left, top, right, bottom, buffer);
}

void restore_region_from(int left, int top, int right, int bottom, std::span<const std::uint8_t> buffer) {
    copy_in(left, top, right, bottom, buffer);
    set_bios_cursor_home();
}

void draw_window_frame(int left, int top, int right, int bottom) {
    const int outer_left = left - 1, outer_right = right + 1;
    const int above = top - 1, below = bottom + 1;
    const int middle = right - left - 3;  // the cells left + 2 ... right - 2

    draw_glyph(outer_left, above, 1, 1);
    draw_glyph(left, above, 1, 2);
    draw_glyph(left + 1, above, 1, 3);
    draw_glyph(left + 2, above, middle, 2);
    draw_glyph(right - 1, above, 1, 4);
    draw_glyph(right, above, 1, 2);
    draw_glyph(outer_right, above, 1, 5);

    draw_glyph(outer_left, top, 1, 6);
    draw_glyph(outer_right, top, 1, 16);
    for (int row = top + 1; row <= bottom - 1; ++row) {
        draw_glyph(outer_left, row, 1, 7);
        draw_glyph(outer_right, row, 1, 15);
    }
    draw_glyph(outer_left, bottom, 1, 8);
    draw_glyph(outer_right, bottom, 1, 14);

    draw_glyph(outer_left, below, 1, 9);
    draw_glyph(left, below, 1, 11);
    draw_glyph(left + 1, below, 1, 10);
    draw_glyph(left + 2, below, middle, 11);
    draw_glyph(right - 1, below, 1, 12);
    draw_glyph(right, below, 1, 11);
    draw_glyph(outer_right, below, 1, 13);

    draw_glyph(left, top, 1, 17);
    draw_glyph(left + 1, top, 1, 18);
    draw_glyph(left + 2, top, right - left - 5, 19);
    draw_glyph(right - 3, top, 1, 20);
    draw_glyph(right - 2, top, 1, 21);
    draw_glyph(right - 1, top, 1, 22);
    draw_glyph(right, top, 1, 23);
}

ScreenSave open_window(int left, int top, int right, int bottom) {
    ScreenSave save = save_region(left - 1, top - 1, right + 1, bottom + 1);
    for (int row = top; row <= bottom; ++row) clear_cells(left, row, right - left + 1);
    draw_window_frame(left, top, right, bottom);
    return save;
}

ScreenSave open_hatched_frame(int left, int top, int right, int bottom) {
    ScreenSave save = save_region(left, top, right, bottom);
    const int inner = right - left - 1;
    for (int row = top + 1; row <= bottom - 1; ++row) clear_cells(left + 1, row, inner);
    put_box_glyph(left, top, 1, 0x7B);
    put_box_glyph(left + 1, top, inner, 0x7C);
    put_box_glyph(right, top, 1, 0x7D);
    for (int row = top + 1; row <= bottom - 1; ++row) {
        put_box_glyph(left, row, 1, 0x7E);
        put_box_glyph(right, row, 1, 0x7F);
    }
    put_box_glyph(left, bottom, 1, 0x80);
    put_box_glyph(left + 1, bottom, inner, 0x81);
    put_box_glyph(right, bottom, 1, 0x82);
    return save;
}

void scroll_up_one(int left, int top, int right, int bottom) { scroll(left, top, right, bottom, -1); }
void scroll_down_one(int left, int top, int right, int bottom) { scroll(left, top, right, bottom, 1); }
void scroll_up_two(int left, int top, int right, int bottom) { scroll(left, top, right, bottom, -2); }
void scroll_down_two(int left, int top, int right, int bottom) { scroll(left, top, right, bottom, 2); }

void enter_graphics_mode() {
    machine::Regs r;
    r.ax = 0x0074;
    pc().int86(video_bios, r);
    register_glyphs();
}

void hide_cursor() {
    machine::Regs r;
    r.ax = 0x0100;
    r.cx = 0x0F00;
    pc().int86(video_bios, r);
}

void show_cursor() {
    machine::Regs r;
    r.ax = 0x0100;
    r.cx = 0x0F0F;
    pc().int86(video_bios, r);
}

void clear_screen() { dos_print("\x1B[2J"); }

void display_driver_0c() {
    machine::Regs r;
    r.ax = 0x0C00;
    pc().int86(font_driver, r);
}

std::uint16_t display_needs_setup() {
    machine::Regs r;
    r.ax = 0x8300;
    pc().int86(video_bios, r);
    return r.ax;
}

void video_bios_82() {
    show_cursor();
    machine::Regs r;
    r.ax = 0x8204;
    r.bx = 0x0000;
    pc().int86(video_bios, r);
}

}  // namespace console
