#pragma once
// src/console: the program's services over the PC: drawing, glyph tables, keys and input methods, the
// text field, the DOS environment, the interrupt hooks. It uses state/, formats/ and the machine's BIOS and DOS.
//
// Drawing straight into video memory: text, cells, glyph runs, saved
// rectangles, framed windows and row scrolling; the BIOS is asked only for
// the display mode, the cursor and the font driver's patterns.
//
// Columns 1-80 and rows 1-25. Nothing is clipped: a run past column 80
// continues in the next pixel row of the same bank, so callers keep inside.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/screen_layout.hpp"
#include "machine/pc/far_heap.hpp"

namespace console {

// Draws a Shift-JIS string from (column, row) with an attribute code
// (ATTR_NORMAL, ATTR_CURSOR, ATTR_REVERSE) in a font mode (the values of the
// font_mode setting). length counts bytes, 0 up to the terminator; a lead
// byte in the last counted position still draws its whole character. Runs
// with hardware interrupts disabled.
void put_text(int column, int row, const char* text, std::uint8_t attribute, int length, char font_mode);
// The same in the font mode of the settings.
void put_text(int column, int row, const char* text, std::uint8_t attribute, int length = 0);

// Blanks count cells (at most 80) from the column on.
void clear_cells(int column, int row, int count);

// Repeats window-frame glyph 1-23 over count cells. Frame glyphs 1-16 leave
// the screen's byte where theirs is zero; title-bar glyphs 17-23 replace the cell.
void draw_glyph(int column, int row, int count, int glyph);

// A run of count cells of one box code: 4Dh underlines (scan line 15 only),
// 63h inverts the cells, any other code draws CharFont glyph code + 4, the
// thin lines (codes 0Bh-10h) ORed into what is there.
void put_box_glyph(int column, int row, int count, std::uint8_t code);

// The folder icon in this cell and the next.
void draw_folder_icon(int column, int row);

// The pixels of a rectangle of cells, held in a far-heap block: row by row,
// each row's scan lines 0-15, each scan line the bytes of its columns. The
// block goes back to the heap when the save is restored or destroyed.
class ScreenSave {
public:
    ScreenSave() = default;
    explicit ScreenSave(machine::FarBlock block) : block_(std::move(block)) {}
    ScreenSave(ScreenSave&&) noexcept = default;
    ScreenSave& operator=(ScreenSave&&) noexcept = default;

    std::span<std::uint8_t> bytes() { return block_.bytes(); }
    std::span<const std::uint8_t> bytes() const { return block_.bytes(); }
    std::size_t size() const { return block_.size(); }
    explicit operator bool() const { return static_cast<bool>(block_); }

private:
    machine::FarBlock block_;
};

// Bytes a saved rectangle takes: 16 per cell.
constexpr std::size_t region_size(int left, int top, int right, int bottom) {
    return static_cast<std::size_t>(right - left + 1) * cell_scan_lines * static_cast<std::size_t>(bottom - top + 1);
}

// Out of far memory, the program clears the screen, says so and ends (exit code 0).
ScreenSave save_region(int left, int top, int right, int bottom);
// Puts the pixels back, frees the block and homes the BIOS cursor.
void restore_region(int left, int top, int right, int bottom, ScreenSave save);
// The same into and from a buffer of the caller's (the critical-error
// handler's), which must hold region_size bytes; nothing is allocated.
void save_region_into(int left, int top, int right, int bottom, std::span<std::uint8_t> buffer);
void restore_region_from(int left, int top, int right, int bottom, std::span<const std::uint8_t> buffer);

// The hatched frame and title bar around the inside left..right, top..bottom,
// without saving or clearing what lies beneath (the critical-error box keeps
// its own buffer).
void draw_window_frame(int left, int top, int right, int bottom);

// A blank window with a hatched frame and a title bar on its first row;
// left..right, top..bottom is the inside (at least 6 columns wide). The save
// covers one cell more on every side, and is restored with that rectangle.
ScreenSave open_window(int left, int top, int right, int bottom);
// A blank box inside the thick hatched frame; the rectangle includes the frame.
ScreenSave open_hatched_frame(int left, int top, int right, int bottom);

// Move the cell rows top..bottom of columns left..right one or two rows up
// (into top - 1 ...) or down (into ... bottom + 1). The row left behind keeps
// its old pixels.
void scroll_up_one(int left, int top, int right, int bottom);
void scroll_down_one(int left, int top, int right, int bottom);
void scroll_up_two(int left, int top, int right, int bottom);
void scroll_down_two(int left, int top, int right, int bottom);

// Sets the 640x400 graphics mode (which clears the page) and tells the
// machine's glyph registry about the program's own glyphs.
void enter_graphics_mode();
void hide_cursor();
void show_cursor();
// ESC [2J through DOS string output.
void clear_screen();
void display_driver_0c();
// Non-zero when the display must be set up again (a program had the screen).
std::uint16_t display_needs_setup();
void video_bios_82();

// What is printed when a screen region cannot be saved.
inline constexpr std::string_view out_of_memory_message =
    "\x83\x81\x83\x82\x83\x8A\x95\x73\x91\xAB\x82\xC5\x82\xB7.\n";  // "メモリ不足です." and a line feed

}  // namespace console
