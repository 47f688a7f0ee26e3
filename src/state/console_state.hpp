#pragma once
// What the console shares with its interrupt hooks: which vectors to take,
// where the clock goes, and the input method's flags.
#include <cstdint>

namespace state {

// hook_mode: which vectors install_hooks takes. Ctrl+Break (1Bh) and SysReq
// (15h) always; the keyboard (16h) too for the list; the timer (1Ch) too for
// the viewer's clock; all four, and so does any other value.
inline constexpr char hooks_basic = '0';
inline constexpr char hooks_keyboard = '1';
inline constexpr char hooks_clock = '2';
inline constexpr char hooks_all = '3';

enum class InputMethodKind { none, atok, mttk, aisoft };

struct ConsoleState {
    char hook_mode = hooks_basic;
    // Where the clock is drawn (1-based): the time starts two columns to the
    // right of clock_col, the date ends at clock_col.
    std::int16_t clock_row = 1;
    std::int16_t clock_col = 50;
    // The kind found by the last detect_input_method.
    InputMethodKind input_method_kind = InputMethodKind::none;
    // '1' while the input method is switched on by this program, else '0'.
    char input_method_state = '0';
    // '1' while the keyboard hook holds the saved bottom row, else '0'.
    char ime_row_saved = '0';
};

}  // namespace state
