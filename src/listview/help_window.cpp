/*
 * Opens the help box, waits for a key, then restores the cells beneath it.
 */
#include "listview/help_window.hpp"

#include <iterator>

#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "listview/screen_texts.hpp"

namespace listview {

void show_help(std::uint8_t& character, std::uint8_t& scan_code, std::uint8_t& shift) {
    console::ScreenSave saved = console::open_window(21, 5, 60, 22);
    console::put_text(34, 5, texts::help_title, console::ATTR_REVERSE);
    for (std::size_t i = 0; i < std::size(texts::help_lines); ++i)
        console::put_text(24, 7 + static_cast<int>(i), texts::help_lines[i], console::ATTR_NORMAL);

    do {
        console::get_key(character, scan_code);
        shift = console::get_shift_state();
    } while (scan_code == 0);
    // The loop ends only on a nonzero scan code, so zero afterwards means Esc.
    if (scan_code == console::scan::esc) character = scan_code = 0;

    // One cell more on each side than the window opened above.
    console::restore_region(20, 4, 61, 23, std::move(saved));
}

}  // namespace listview
