/*
 * Draws boxes in text cells and, for the question and the error, waits for a key and puts the
 * screen back. open_window hands over a saved screen that restore_region later consumes. The
 * question runs a key loop that moves a highlight between two buttons until an answer is fixed.
 */
#include "listview/dialogs.hpp"

#include <iterator>

#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "listview/screen_texts.hpp"

namespace listview {

namespace {

using console::ATTR_NORMAL;
using console::ATTR_REVERSE;

constexpr std::uint8_t invert_cells = 99;
constexpr int button_row = 14;
constexpr int yes_column = 31, yes_cells = 6;
constexpr int no_column = 42, no_cells = 8;

// A toggle: inverting a button a second time gives it its former look back.
void invert_button(int answer) {
    if (answer == answer_yes)
        console::put_box_glyph(yes_column, button_row, yes_cells, invert_cells);
    else
        console::put_box_glyph(no_column, button_row, no_cells, invert_cells);
}

}  // namespace

int ask_yes_no(const char* message, const char* title) {
    console::ScreenSave saved = console::open_window(21, 10, 59, 15);
    console::put_text(23, 10, title, ATTR_REVERSE);
    console::put_text(24, 12, message, ATTR_NORMAL);
    console::put_text(yes_column, button_row, texts::yes_button, ATTR_REVERSE);
    console::put_text(no_column, button_row, texts::no_button, ATTR_NORMAL);

    // Has to agree with the attributes just drawn, Y reversed and N normal, since select only
    // toggles from there.
    int selected = answer_yes;
    auto select = [&](int answer) {
        // Without this check the same button would be inverted twice for nothing.
        if (answer == selected) return;
        invert_button(selected);
        invert_button(answer);
        selected = answer;
    };
    const auto other = [&] { return selected == answer_yes ? answer_no : answer_yes; };

    int answer = 0;
    // 0 means no answer yet; neither answer code is 0.
    while (answer == 0) {
        std::uint8_t character = 0, scan_code = 0;
        console::get_key(character, scan_code);
        const bool ctrl = (console::get_shift_state() & console::shift::ctrl) != 0;
        switch (scan_code) {
        case console::scan::y:
        case console::scan::n:
            // The answers are the scan codes of Y and N, so the key's own code serves as the
            // result, after the highlight has moved to it.
            select(scan_code);
            answer = scan_code;
            break;
        case console::scan::right:
        case console::scan::left:
            select(other());
            // With two buttons, left and right both come down to picking the other one.
            break;
        case console::scan::d:
        case console::scan::s:
            if (ctrl) select(other());
            break;
        case console::scan::enter:
            answer = selected;
            break;
        case console::scan::esc:
            // Esc means No even while Y is highlighted.
            answer = answer_no;
            break;
        default:
            break;
        }
    }

    // One cell wider on each side than the corners given to open_window (21, 10 to 59, 15); change
    // the two together.
    console::restore_region(20, 9, 60, 16, std::move(saved));
    return answer;
}

void show_error(int number) {
    // The number indexes error_messages, so one outside 0 to 5 returns before anything is drawn or
    // a key awaited.
    if (number < 0 || number >= message_count) return;
    console::ScreenSave saved = console::open_window(20, 11, 61, 16);
    console::put_text(38, 11, texts::error_title, ATTR_REVERSE);
    console::put_text(23, 13, texts::error_messages[number], ATTR_NORMAL);
    console::put_text(28, 15, texts::press_any_key, ATTR_NORMAL);
    console::keyboard_bios_f0();
    console::discard_key();
    console::restore_region(19, 10, 62, 17, std::move(saved));
}

void show_wait() {
    console::put_text(28, 12, texts::wait_top, ATTR_REVERSE);
    console::put_text(28, 13, texts::wait_middle, ATTR_REVERSE);
    console::put_text(28, 14, texts::wait_bottom, ATTR_REVERSE);
}

}  // namespace listview
