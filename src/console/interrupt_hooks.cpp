/*
 * Takes over BIOS vectors, passes on what the hooks do not swallow, and draws a clock from the
 * timer hook straight into video memory. Installing saves each old vector in the hooks table; the
 * hook bodies chain through that saved address, and removal writes it back. The keyboard hook
 * shares ime_row_saved with get_key: the hook saves the bottom screen row and sets the flag, and
 * get_key later restores the row and clears it. The clock keeps the last second and day it drew,
 * so most ticks end after one time read.
 */
#include "console/interrupt_hooks.hpp"

#include <algorithm>

#include "console/keyboard_input.hpp"
#include "machine/display/glyph_registry.hpp"
#include "machine/pc/clock.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace console {

using state::program;

namespace {

using machine::FarPtr;
using machine::Regs;
using machine::pc;

constexpr int columns = 80;
constexpr int rows = 25;
constexpr int scan_lines = 16;

// The hooks' entry points in the program's code segment, below where the
// machine hands out addresses of its own.
constexpr FarPtr hook_1b{machine::seg::program, 0x0010};
constexpr FarPtr hook_15{machine::seg::program, 0x0020};
constexpr FarPtr hook_16{machine::seg::program, 0x0030};
constexpr FarPtr hook_1c{machine::seg::program, 0x0040};

// One vector and its replacement; saved holds the earlier handler and is meaningful only while
// taken is set.
struct Hook {
    std::uint8_t vector;
    FarPtr entry;
    bool taken = false;
    FarPtr saved{};
};

// The order must match the initializer of hooks, because take and pass_on use these values as
// indexes into it.
enum HookIndex { i1b, i15, i16, i1c };
// What the install found in the vectors it took; read only while the
// machine's vectors are this program's (hooks_installed).
std::array<Hook, 4> hooks = {{{0x1B, hook_1b}, {0x15, hook_15}, {0x16, hook_16}, {0x1C, hook_1c}}};

// Seconds and days arrive as BCD, which can never be FFh, so this value makes the next tick draw.
std::uint8_t last_second = 0xFF;
std::uint8_t last_day = 0xFF;

std::array<std::uint8_t, columns * scan_lines> bottom_row{};

std::size_t vram_offset(int row, int line, int column) {
    const int y = row * scan_lines + line;
    return 0x2000u * static_cast<std::size_t>(y % 4) + 0x50u * static_cast<std::size_t>(y / 4) + static_cast<std::size_t>(column);
}

void pass_on(HookIndex i, Regs& r) { pc().call_far(hooks[i].saved, r); }

// An interrupt raised from inside a hook goes straight to its handler.
void raise(std::uint8_t number, Regs& r) { pc().call_far(pc().vectors().get(number), r); }

void on_1b(Regs&) {}

void on_15(Regs& r) {
    // Returning without pass_on swallows SysReq; every other INT 15h function must reach the saved
    // handler.
    if (r.ah() == 0x85) return;
    pass_on(i15, r);
}

void on_16(Regs& r) {
    const std::uint8_t flags = pc().memory().peek(machine::addr::shift_flags);
    // The low four bits must be exactly Alt (08h) plus left Shift (02h); with Ctrl or right Shift
    // also down it does not match.
    const bool alt_left_shift = (flags & 0x0F) == 0x0A;
    state::ConsoleState& shared = program.console;
    // The row is copied before the input method is called, while it still shows the program's own
    // screen. A set ime_row_saved keeps further INT 16h calls from overwriting that copy with the
    // input method's line.
    if (alt_left_shift && shared.input_method_state != '1' && shared.ime_row_saved != '1') {
        save_bottom_row();
        shared.ime_row_saved = '1';
        Regs call;
        switch (shared.input_method_kind) {
        case InputMethodKind::atok: call.set_ah(0x12); raise(0x6F, call); break;
        case InputMethodKind::mttk: call.set_ah(0x02); raise(0x6F, call); break;
        case InputMethodKind::aisoft: call.ax = 0x5300; raise(0x6C, call); break;
        case InputMethodKind::none: break;
        }
    }
    pass_on(i16, r);
}

void on_1c(Regs& r) {
    clock_tick();
    pass_on(i1c, r);
}

void take(HookIndex i, void (*body)(Regs&)) {
    Hook& h = hooks[i];
    pc().vectors().add_code_at(h.entry, body);
    // The old vector has to be read before it is replaced; otherwise saved would be the hook
    // itself and pass_on would call it without end.
    h.saved = pc().vectors().get(h.vector);
    pc().vectors().set(h.vector, h.entry);
    h.taken = true;
}

ClockGlyph digit(int n, bool thick) {
    // Segments: top, upper right, lower right, bottom, lower left, upper left, middle.
    static constexpr std::uint8_t segments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const std::uint8_t s = segments[n];
    const bool top = s & 0x01, upper_right = s & 0x02, lower_right = s & 0x04, bottom = s & 0x08;
    const bool lower_left = s & 0x10, upper_left = s & 0x20, middle = s & 0x40;
    const std::uint8_t left = thick ? 0x60 : 0x40;
    const std::uint8_t right = thick ? 0x06 : 0x02;
    ClockGlyph g{};
    if (top) g[2] = 0x3C;
    if (middle) g[7] = 0x3C;
    if (bottom) g[12] = 0x3C;
    // A stroke reaches the outer line where no bar closes that end.
    for (int line = top ? 3 : 2; line <= 6; ++line) g[line] |= (upper_left ? left : 0) | (upper_right ? right : 0);
    for (int line = 8; line <= (bottom ? 11 : 12); ++line) g[line] |= (lower_left ? left : 0) | (lower_right ? right : 0);
    return g;
}

std::array<ClockGlyph, clock_glyph_count> make_clock_glyphs() {
    std::array<ClockGlyph, clock_glyph_count> all{};
    for (int cut = 0; cut < 2; ++cut) {
        const bool thick = cut == 1;
        // The heavier cut starts 13 glyphs later. The blank needs no step of its own, since the
        // array starts zeroed.
        const int base = cut * 13;
        for (int n = 0; n < 10; ++n) all[base + n] = digit(n, thick);
        const std::uint8_t dot = thick ? 0x18 : 0x10;
        for (int line : {4, 5, 10, 11}) all[base + clock_colon][line] = dot;
        all[base + clock_dash][7] = 0xFE;
        if (thick) all[base + clock_dash][8] = 0xFE;
    }
    return all;
}

void register_clock_glyphs() {
    static constexpr const char* texts[13] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", "-", " "};
    const auto& all = clock_glyphs();
    for (int i = 0; i < clock_glyph_count; ++i) pc().glyphs().add(all[i], texts[i % 13]);
}

void draw_bcd(std::uint8_t value, int column_index, int row_index) {
    draw_clock_glyph(value >> 4, column_index, row_index);
    draw_clock_glyph(value & 0x0F, column_index + 1, row_index);
}

}  // namespace

const std::array<ClockGlyph, clock_glyph_count>& clock_glyphs() {
    static const std::array<ClockGlyph, clock_glyph_count> all = make_clock_glyphs();
    return all;
}

void install_hooks() {
    pc().disable_interrupts();
    if (!hooks_installed()) {
        // Marks left from an earlier machine or mode would make remove_hooks write back stale
        // addresses.
        for (Hook& h : hooks) h.taken = false;
        take(i1b, on_1b);
        take(i15, on_15);
        // hooks_basic stops at the two vectors above, hooks_clock leaves out INT 16h,
        // hooks_keyboard leaves out INT 1Ch, and any other value takes all four.
        const char mode = program.console.hook_mode;
        if (mode != state::hooks_basic) {
            if (mode != state::hooks_clock) take(i16, on_16);
            if (mode != state::hooks_keyboard) {
                last_second = 0xFF;
                last_day = 0xFF;
                register_clock_glyphs();
                take(i1c, on_1c);
                // The clock draws only when the second changes: an idle
                // machine need not wake for the ticks in between.
                pc().clock().describe_tick_handler(hook_1c, machine::TickUse::clock_second, hooks[i1c].saved);
            }
        }
    }
    pc().enable_interrupts();
}

void remove_hooks() {
    pc().disable_interrupts();
    if (hooks_installed()) {
        for (Hook& h : hooks) {
            if (!h.taken) continue;
            pc().vectors().set(h.vector, h.saved);
            h.taken = false;
        }
    }
    pc().enable_interrupts();
}

// Every mode takes 1Bh, so the machine's own vector tells: a machine that
// never saw this program's install (a fresh one) has none of its hooks.
bool hooks_installed() { return pc().vectors().get(0x1B) == hook_1b; }

// There is one buffer, so a second save before the restore replaces the first.
void save_bottom_row() {
    auto vram = pc().video_memory();
    for (int line = 0; line < scan_lines; ++line)
        for (int column = 0; column < columns; ++column)
            bottom_row[static_cast<std::size_t>(line * columns + column)] = vram[vram_offset(rows - 1, line, column)];
}

void restore_bottom_row() {
    auto vram = pc().video_memory();
    for (int line = 0; line < scan_lines; ++line)
        for (int column = 0; column < columns; ++column)
            vram[vram_offset(rows - 1, line, column)] = bottom_row[static_cast<std::size_t>(line * columns + column)];
}

void draw_clock_glyph(int glyph, int column_index, int row_index) {
    const int column = column_index + 1;
    if (glyph < 0 || glyph > clock_blank || column < 0 || column >= columns || row_index < 0 || row_index >= rows) return;
    // Only font_mode equal to font_from_driver selects the thin cut; the heavier glyph is 13
    // places on.
    const bool thin = program.settings.font_mode == state::font_from_driver;
    const ClockGlyph& g = clock_glyphs()[static_cast<std::size_t>(thin ? glyph : glyph + 13)];
    auto vram = pc().video_memory();
    for (int line = 0; line < scan_lines; ++line) vram[vram_offset(row_index, line, column)] = g[static_cast<std::size_t>(line)];
}

void clock_tick() {
    Regs t;
    t.set_ah(0x02);
    raise(0x1A, t);
    if (t.dh() == last_second) return;
    last_second = t.dh();
    // draw_clock_glyph adds 1 to the column. With clock_col = 70, c is 69, the time fills byte
    // columns 71-78 and the blank takes 79.
    const int c = program.console.clock_col - 1;
    const int r = program.console.clock_row - 1;
    draw_bcd(t.ch(), c + 1, r);
    draw_clock_glyph(clock_colon, c + 3, r);
    draw_bcd(t.cl(), c + 4, r);
    draw_clock_glyph(clock_colon, c + 6, r);
    draw_bcd(t.dh(), c + 7, r);
    draw_clock_glyph(clock_blank, c + 9, r);

    Regs d;
    d.set_ah(0x04);
    raise(0x1A, d);
    // The date is read once a second but drawn only when the day differs, so at midnight it
    // follows the new time within the same tick.
    if (d.dl() == last_day) return;
    last_day = d.dl();
    // With clock_col = 70 the date part starts at byte column 58 and its last blank falls on 70,
    // directly before the time. CH and CL are century and year, which together give four digits.
    const int first = program.console.clock_col - 13;
    draw_clock_glyph(clock_blank, first, r);
    draw_bcd(d.ch(), first + 1, r);
    draw_bcd(d.cl(), first + 3, r);
    draw_clock_glyph(clock_dash, first + 5, r);
    draw_bcd(d.dh(), first + 6, r);
    draw_clock_glyph(clock_dash, first + 8, r);
    draw_bcd(d.dl(), first + 9, r);
    draw_clock_glyph(clock_blank, first + 11, r);
    draw_clock_glyph(clock_blank, first + 12, r);
}

}  // namespace console
