#include "console/screen.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "console/dos_output.hpp"
#include "console/font_cache.hpp"
#include "console/glyph_tables.hpp"
#include "console/sjis_text.hpp"
#include "formats/byte_words.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace console {

using state::program;

namespace {

using machine::pc;

constexpr std::uint8_t font_driver = 0x60;
constexpr std::uint8_t video_bios = 0x10;
constexpr std::uint16_t halfwidth_code_base = 0x849F;  // + byte: 8540h-857Eh
constexpr std::uint16_t backslash_code = 0x80DA;

// The 16 scan lines of one cell, scan line 0 first.
using CellBits = std::array<std::uint8_t, cell_scan_lines>;
// Two cells side by side, scan line 0 first, the left cell's byte first.
using PairBits = std::array<std::uint8_t, 2 * cell_scan_lines>;

// A cell's bytes lie from its scan line 0 up to this many bytes on.
constexpr std::uint32_t cell_extent = ScanOffset[cell_scan_lines - 1] + 1u;

// Where scan line 0 of a cell is, as cell_offset counts it but signed: off
// the page (row 0, column 0) it is before the page's first byte.
std::int32_t cell_base(int column, int row) { return static_cast<std::int32_t>(cell_offset(column, row, 0)); }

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
    // The bytes from `at` on when all `count` lie on the page, else null.
    std::uint8_t* run(std::int64_t at, std::int64_t count) {
        if (at < 0 || count < 0 || at + count > static_cast<std::int64_t>(vram_.size())) return nullptr;
        return vram_.data() + at;
    }
    // Calls edit(scan, byte) for each scan line of the cell whose scan line 0
    // is at `at`, on the bytes that lie on the page (the others would be
    // lost, and read as 0: no edit shows there).
    template <typename Edit>
    void edit_cell(std::int32_t at, Edit edit) {
        if (std::uint8_t* p = run(at, cell_extent)) {
            for (int scan = 0; scan < cell_scan_lines; ++scan) edit(scan, p[ScanOffset[scan]]);
            return;
        }
        for (int scan = 0; scan < cell_scan_lines; ++scan)
            if (std::uint8_t* p = run(std::int64_t{at} + ScanOffset[scan], 1)) edit(scan, *p);
    }
    void put_cell(std::int32_t at, const CellBits& bits) {
        if (std::uint8_t* p = run(at, cell_extent)) {
            store_cell(p, bits, std::make_index_sequence<cell_scan_lines>{});
            return;
        }
        edit_cell(at, [&](int scan, std::uint8_t& b) { b = bits[scan]; });
    }
    // The two cells of a double-byte character, from `at` on: each scan
    // line's pair of bytes lies side by side on the page as in `pair`.
    void put_pair(std::int32_t at, const PairBits& pair) {
        if (std::uint8_t* p = run(at, cell_extent + 1)) {
            for (int scan = 0; scan < cell_scan_lines; ++scan) std::memcpy(p + ScanOffset[scan], pair.data() + 2 * scan, 2);
            return;
        }
        edit_cell(at, [&](int scan, std::uint8_t& b) { b = pair[2 * scan]; });
        edit_cell(at + 1, [&](int scan, std::uint8_t& b) { b = pair[2 * scan + 1]; });
    }
    // As blend_cell on `count` cells side by side, a scan line at a time,
    // eight cells to a machine word.
    void blend_run(std::int32_t at, int count, const CellBits& keep, const CellBits& ink) {
        std::uint8_t* cells = count > 1 ? run(at, std::int64_t{cell_extent} - 1 + count) : nullptr;
        if (!cells) {
            for (int c = 0; c < count; ++c) blend_cell(at + c, keep, ink);
            return;
        }
        const auto n = static_cast<std::size_t>(count);
        for (int scan = 0; scan < cell_scan_lines; ++scan) {
            std::uint8_t* p = cells + ScanOffset[scan];
            const std::uint64_t k = keep[scan] * formats::words::ones, i = ink[scan] * formats::words::ones;
            std::size_t c = 0;
            for (; c + 8 <= n; c += 8) {
                std::uint64_t w;
                std::memcpy(&w, p + c, sizeof w);
                w = (w & k) | i;
                std::memcpy(p + c, &w, sizeof w);
            }
            for (; c < n; ++c) p[c] = static_cast<std::uint8_t>((p[c] & keep[scan]) | ink[scan]);
        }
    }
    // Each scan line becomes (what is there AND keep) OR ink.
    void blend_cell(std::int32_t at, const CellBits& keep, const CellBits& ink) {
        if (std::uint8_t* p = run(at, cell_extent)) {
            blend_cell(p, keep, ink, std::make_index_sequence<cell_scan_lines>{});
            return;
        }
        edit_cell(at, [&](int scan, std::uint8_t& b) { b = static_cast<std::uint8_t>((b & keep[scan]) | ink[scan]); });
    }

private:
    // Spelt out, so that each scan line's offset is a constant.
    template <std::size_t... Scan>
    static void store_cell(std::uint8_t* p, const CellBits& bits, std::index_sequence<Scan...>) {
        ((p[ScanOffset[Scan]] = bits[Scan]), ...);
    }
    template <std::size_t... Scan>
    static void blend_cell(std::uint8_t* p, const CellBits& keep, const CellBits& ink, std::index_sequence<Scan...>) {
        ((p[ScanOffset[Scan]] = static_cast<std::uint8_t>((p[ScanOffset[Scan]] & keep[Scan]) | ink[Scan])), ...);
    }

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

bool inverts(std::uint8_t attribute, int scan) {
    if (attribute == ATTR_REVERSE) return true;
    if (attribute == ATTR_CURSOR) return scan >= cursor_first_scan_line;
    return false;
}

// A glyph's 16 bytes XORed with the mask, eight at a time.
CellBits masked(const std::uint8_t* glyph, const CellBits& mask) {
    std::array<std::uint64_t, 2> g, m;
    std::memcpy(g.data(), glyph, sizeof g);
    std::memcpy(m.data(), mask.data(), sizeof m);
    g[0] ^= m[0];
    g[1] ^= m[1];
    CellBits out;
    std::memcpy(out.data(), g.data(), sizeof out);
    return out;
}

// A double-byte character's two cells as drawn: its pattern (none: blank),
// made bold as one 16-pixel line, XORed with the mask.
PairBits drawn_pair(const DriverPattern* pattern, const CellBits& mask, bool bold) {
    PairBits out{};
    if (pattern) std::copy(pattern->begin(), pattern->end(), out.begin());
    for (int scan = 0; scan < cell_scan_lines; ++scan) {
        std::uint8_t& left = out[2 * scan];
        std::uint8_t& right = out[2 * scan + 1];
        if (bold) {
            right = static_cast<std::uint8_t>(right | right >> 1 | (left & 1) << 7);
            left = static_cast<std::uint8_t>(left | left >> 1);
        }
        left ^= mask[scan];
        right ^= mask[scan];
    }
    return out;
}

// XORed onto each scan line of a glyph drawn with the attribute.
CellBits attribute_mask(std::uint8_t attribute) {
    CellBits mask{};
    for (int scan = 0; scan < cell_scan_lines; ++scan) mask[scan] = inverts(attribute, scan) ? 0xFF : 0x00;
    return mask;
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

// Visits the rectangle's scan lines in saved order: each one's page offset,
// the index of its first byte in the save, and its width in bytes.
template <typename Visit>
void for_each_region_line(int left, int top, int right, int bottom, Visit visit) {
    if (right < left) return;
    const int width = right - left + 1;
    std::size_t index = 0;
    for (int row = top; row <= bottom; ++row)
        for (int scan = 0; scan < cell_scan_lines; ++scan) {
            visit(cell_offset(left, row, scan), index, width);
            index += static_cast<std::size_t>(width);
        }
}

void copy_out(int left, int top, int right, int bottom, std::span<std::uint8_t> into) {
    Page page;
    for_each_region_line(left, top, right, bottom, [&](std::uint32_t at, std::size_t index, int width) {
        const std::uint8_t* line = page.run(at, width);
        if (line && index + static_cast<std::size_t>(width) <= into.size()) {
            std::memcpy(into.data() + index, line, static_cast<std::size_t>(width));
            return;
        }
        for (int k = 0; k < width; ++k)
            if (index + k < into.size()) into[index + k] = page.get(at + static_cast<std::uint32_t>(k));
    });
}

void copy_in(int left, int top, int right, int bottom, std::span<const std::uint8_t> from) {
    Page page;
    for_each_region_line(left, top, right, bottom, [&](std::uint32_t at, std::size_t index, int width) {
        std::uint8_t* line = page.run(at, width);
        if (line && index + static_cast<std::size_t>(width) <= from.size()) {
            std::memcpy(line, from.data() + index, static_cast<std::size_t>(width));
            return;
        }
        for (int k = 0; k < width; ++k)
            if (index + k < from.size()) page.put(at + static_cast<std::uint32_t>(k), from[index + k]);
    });
}

void copy_cell_row(Page& page, int left, int right, int from_row, int to_row) {
    const int width = right - left + 1;
    for (int scan = 0; scan < cell_scan_lines; ++scan) {
        const std::uint32_t from = cell_offset(left, from_row, scan);
        const std::uint32_t to = cell_offset(left, to_row, scan);
        const std::uint8_t* source = page.run(from, width);
        std::uint8_t* target = page.run(to, width);
        // Lines that overlap (wider than the row's distance) copy byte by byte.
        const bool apart = (from > to ? from - to : to - from) >= static_cast<std::uint32_t>(std::max(width, 0));
        if (source && target && apart) {
            std::memcpy(target, source, static_cast<std::size_t>(std::max(width, 0)));
            continue;
        }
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
    std::optional<DriverFont> driver;
    auto font = [&]() -> DriverFont& {
        if (!driver) driver.emplace();
        return *driver;
    };
    std::span<const std::uint8_t> single_font = CharFont;
    if (from_driver) single_font = font().single_byte_font();

    if (length == 0) length = static_cast<int>(std::strlen(text));

    Page page;
    const CellBits mask = attribute_mask(attribute);
    std::int32_t at = cell_base(column, row);
    // The double-byte character drawn last, as drawn: a run of one character
    // (the bars of full-width blanks) asks the font for it once. No code is 0.
    std::uint16_t last_code = 0;
    PairBits last_pair;
    CellBits left;
    for (int i = 0; i < length;) {
        std::uint8_t b = static_cast<std::uint8_t>(text[i]);
        if (is_lead_byte(b)) {
            // Takes its second byte even when that lies past the counted length.
            const auto code = static_cast<std::uint16_t>(b << 8 | static_cast<std::uint8_t>(text[i + 1]));
            if (code != last_code) {
                const DriverPattern* pattern = font().pattern(code);
                last_pair = drawn_pair(pattern, mask, bold);
                // One the driver had none for is asked for again.
                last_code = pattern ? code : 0;
            }
            page.put_pair(at, last_pair);
            at += 2;
            i += 2;
            continue;
        }
        if (is_halfwidth(b)) {
            // Another pattern asked for may take the kept one's place.
            last_code = 0;
            const DriverPattern* pattern = font().pattern(static_cast<std::uint16_t>(halfwidth_code_base + b));
            for (int scan = 0; scan < cell_scan_lines; ++scan) {
                std::uint8_t bits = pattern ? (*pattern)[2 * scan] : 0;
                if (bold) bits = static_cast<std::uint8_t>(bits | bits >> 1);
                left[scan] = static_cast<std::uint8_t>(bits ^ mask[scan]);
            }
        } else {
            if (b < 0x19 || b > 0x7E) b = 0x20;
            if (b == 0x5C && from_driver) {
                last_code = 0;
                const DriverPattern* pattern = font().pattern(backslash_code);
                for (int scan = 0; scan < cell_scan_lines; ++scan)
                    left[scan] = static_cast<std::uint8_t>((pattern ? (*pattern)[2 * scan] : 0) ^ mask[scan]);
            } else if (single_font.empty()) {
                left = mask;
            } else {
                left = masked(single_font.data() + glyph_bytes * b, mask);
            }
        }
        page.put_cell(at, left);
        ++at;
        ++i;
    }
}

void clear_cells(int column, int row, int count) {
    Page page;
    const std::int32_t at = cell_base(column, row);
    if (std::uint8_t* p = count > 0 ? page.run(at, std::int64_t{cell_extent} - 1 + count) : nullptr) {
        for (std::uint16_t scan_offset : ScanOffset) std::memset(p + scan_offset, 0, static_cast<std::size_t>(count));
        return;
    }
    for (int scan = 0; scan < cell_scan_lines; ++scan) page.fill(cell_offset(column, row, scan), count, 0);
}

void draw_glyph(int column, int row, int count, int glyph) {
    if (glyph < 1 || glyph > frame_glyph_count) return;
    const auto pattern = frame_glyph(glyph);
    const bool overlay = glyph <= 16;  // the frame is drawn around what is there
    CellBits ink, keep;
    for (int scan = 0; scan < cell_scan_lines; ++scan) {
        ink[scan] = pattern[scan];
        keep[scan] = overlay && pattern[scan] == 0 ? 0xFF : 0x00;
    }
    Page page;
    page.blend_run(cell_base(column, row), count, keep, ink);
}

void put_box_glyph(int column, int row, int count, std::uint8_t code) {
    Page page;
    switch (code) {
    case 0x4D: {
        const std::uint32_t start = cell_offset(column, row, cell_scan_lines - 1);
        for (int k = 0; k < count; ++k) page.put(start + k, UnderlineRow[k % UnderlineRow.size()]);
        return;
    }
    case 0x63: {
        const std::int32_t at = cell_base(column, row);
        if (std::uint8_t* cell = count > 0 ? page.run(at, std::int64_t{cell_extent} - 1 + count) : nullptr) {
            for (std::uint16_t scan_offset : ScanOffset) {
                std::uint8_t* p = cell + scan_offset;
                for (int k = 0; k < count; ++k) p[k] = static_cast<std::uint8_t>(~p[k]);
            }
            return;
        }
        for (int scan = 0; scan < cell_scan_lines; ++scan) {
            const std::uint32_t start = cell_offset(column, row, scan);
            for (int k = 0; k < count; ++k) page.put(start + k, static_cast<std::uint8_t>(~page.get(start + k)));
        }
        return;
    }
    default:
        break;
    }
    const int glyph = code + 4;
    if (glyph >= char_font_glyph_count) return;
    const auto pattern = char_glyph(glyph);
    // Thin lines combine with the lines already in the cell.
    const bool thin_line = glyph >= 0x0F && glyph <= 0x14;
    CellBits ink, keep;
    std::copy(pattern.begin(), pattern.end(), ink.begin());
    keep.fill(thin_line ? 0xFF : 0x00);
    page.blend_run(cell_base(column, row), count, keep, ink);
}

void draw_folder_icon(int column, int row) {
    Page page;
    const std::int32_t at = cell_base(column, row);
    page.edit_cell(at, [](int scan, std::uint8_t& b) { b = FolderIcon[2 * scan]; });
    page.edit_cell(at + 1, [](int scan, std::uint8_t& b) { b = FolderIcon[2 * scan + 1]; });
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
