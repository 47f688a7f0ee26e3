#pragma once
// The BIOS vectors the program takes while its screen is up: Ctrl+Break
// (INT 1Bh) and SysReq (INT 15h, 85h) are swallowed, the keyboard (INT 16h)
// is watched for Alt+left Shift, which calls the input method up over the
// screen, and the timer (INT 1Ch) drives the viewer's clock.
#include <array>
#include <cstdint>

// The critical-error handler is installed beside the hooks.
#include "console/critical_error.hpp"

namespace console {

// The vectors of the program state's hook_mode; nothing when the machine's
// vectors are already this program's.
void install_hooks();
void remove_hooks();
bool hooks_installed();

// Screen row 25, all 16 scan lines, into a static buffer and back.
void save_bottom_row();
void restore_bottom_row();

// Glyphs 0-9 digits, 10 colon, 11 dash, 12 blank; 13-25 the same in a heavier
// cut. The heavier cut is used unless font_mode is '1'.
inline constexpr int clock_glyph_count = 26;
inline constexpr int clock_colon = 10;
inline constexpr int clock_dash = 11;
inline constexpr int clock_blank = 12;
using ClockGlyph = std::array<std::uint8_t, 16>;
const std::array<ClockGlyph, clock_glyph_count>& clock_glyphs();

// Draws clock glyph `glyph` (0-12) at byte column column_index + 1 of text
// row row_index, both 0-based. Cells off the page are left alone.
void draw_clock_glyph(int glyph, int column_index, int row_index);

// One timer tick's work of the clock (the INT 1Ch hook's body).
void clock_tick();

}  // namespace console
