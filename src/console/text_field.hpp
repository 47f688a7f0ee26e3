#pragma once
// The one-line text field: Shift-JIS aware editing in place of a caller's
// buffer, insert and overwrite modes, and a result that names the key that
// closed it, so that callers can give Up, Down and End meanings of their own.
#include <cstdint>
#include <span>

namespace console {

// Results of edit_line.
inline constexpr int field_enter = 0;
inline constexpr int field_up = 1;
inline constexpr int field_down = 2;
inline constexpr int field_end = 3;
inline constexpr int field_esc = 9;

// Start positions: the cursor after the text (on the first cell when the
// text fills the field), or on the first cell.
inline constexpr int field_cursor_after_text = 0;
inline constexpr int field_cursor_at_start = -1;

// Edits the zero-terminated text in buffer over width cells from (column,
// row). buffer holds at least width + 1 bytes (a smaller one narrows the
// field). style: the field_style values of the settings, framed or not,
// inserting or overwriting; anything beyond them unframed overwrite. Rows 1 and 25 are put back on return;
// the frame stays. Esc empties the buffer.
int edit_line(int column, int row, int width, int start_position, std::span<char> buffer, char style);

}  // namespace console
