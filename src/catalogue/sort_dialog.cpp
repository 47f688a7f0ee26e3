// The sort dialog: first the key (name, extension, size, date or none), then,
// unless none was chosen, the direction.
#include <array>
#include <cstdint>

#include "catalogue/sort.hpp"
#include "catalogue/sort_texts.hpp"
#include "console/keyboard_input.hpp"
#include "console/screen.hpp"

namespace catalogue {

namespace {

namespace scan = console::scan;
using console::ATTR_NORMAL;
using console::ATTR_REVERSE;

constexpr std::uint8_t scan_n = 0x31;
constexpr std::uint8_t scan_u = 0x16;
constexpr std::uint8_t invert_code = 99;

constexpr int labels_row = 12;
constexpr int direction_row = 14;

// One choice on the labels row: the scan code that picks it, and the column and cell count used to
// highlight it.
struct KeyLabel {
    std::uint8_t scan;
    int column;
    int cells;
};
// N, E, S, D, X: key numbers 1 to 5.
constexpr std::array<KeyLabel, 5> key_labels = {{
    {scan_n, 20, 6},
    {scan::e, 28, 8},
    {scan::s, 38, 8},
    {scan::d, 48, 6},
    {scan::x, 56, 6},
}};
// Index 4 becomes code 5 when 1 is added, which is order::none.
constexpr int key_none = 4;  // X, as an index

struct Key {
    std::uint8_t scan = 0;
    bool ctrl = false;
};

// Waits until a key arrives with a nonzero scan code. Ctrl is sampled right after each key, so the
// phases can tell Ctrl+D from D.
Key next_key() {
    Key k;
    std::uint8_t character = 0;
    do {
        console::get_key(character, k.scan);
        k.ctrl = (console::get_shift_state() & console::shift::ctrl) != 0;
    } while (k.scan == 0);
    return k;
}

// Gives the index into key_labels, or -1 for a key that is not one of the letters.
int key_of(std::uint8_t code) {
    for (std::size_t i = 0; i < key_labels.size(); ++i)
        if (key_labels[i].scan == code) return static_cast<int>(i);
    return -1;
}

void invert_label(int key) {
    console::put_box_glyph(key_labels[key].column, labels_row, key_labels[key].cells, invert_code);
}

void draw_key_labels() {
    for (std::size_t i = 0; i < key_labels.size(); ++i)
        console::put_text(key_labels[i].column, labels_row, sort_texts::key_labels[i], ATTR_NORMAL);
}

// The order matters: the first inversion acts on the old label, the redraw puts all five back to
// normal, and the second inversion acts on the new one because selected has changed in between.
void select_key(int& selected, int key) {
    invert_label(selected);
    draw_key_labels();
    selected = key;
    invert_label(selected);
}

// With shown false both texts are drawn normal, so neither direction looks chosen.
void draw_direction(bool ascending, bool shown) {
    console::put_text(20, direction_row, sort_texts::ascending, shown && ascending ? ATTR_REVERSE : ATTR_NORMAL);
    console::put_text(28, direction_row, sort_texts::descending, shown && !ascending ? ATTR_REVERSE : ATTR_NORMAL);
}

// Ends on Enter, Esc, Down or a key letter (Ctrl with it too, but Ctrl+S and
// Ctrl+D only move the selection).
std::uint8_t key_phase(int& selected) {
    // Wipes columns 20 to 33, which hold both direction texts, when the user comes back from the
    // direction phase.
    console::clear_cells(20, direction_row, 14);
    const int count = static_cast<int>(key_labels.size());
    for (;;) {
        const Key k = next_key();
        const int letter = key_of(k.scan);
        const bool ctrl_move = k.ctrl && (k.scan == scan::s || k.scan == scan::d);
        // The arrow moves wrap round: right from 4 gives 5 % 5 = 0, left from 0 gives (0 + 5 - 1)
        // % 5 = 4.
        if (letter >= 0 && !k.ctrl)
            select_key(selected, letter);
        else if (k.scan == scan::right || (k.ctrl && k.scan == scan::d))
            select_key(selected, (selected + 1) % count);
        else if (k.scan == scan::left || (k.ctrl && k.scan == scan::s))
            select_key(selected, (selected + count - 1) % count);
        if (k.scan == scan::enter || k.scan == scan::esc || k.scan == scan::down || (letter >= 0 && !ctrl_move))
            return k.scan;
    }
}

// Ends on Enter, Esc, Up, U or D (Ctrl+U too; Ctrl+D only switches).
std::uint8_t direction_phase(bool& ascending) {
    draw_direction(ascending, true);
    for (;;) {
        const Key k = next_key();
        // D has two meanings: alone it picks descending and ends the phase, with Ctrl it flips the
        // direction and stays.
        if ((k.scan == scan_u || k.scan == scan::d) && !k.ctrl) {
            ascending = k.scan == scan_u;
            draw_direction(ascending, true);
        } else if (k.scan == scan::right || k.scan == scan::left || (k.ctrl && (k.scan == scan::d || k.scan == scan::s))) {
            ascending = !ascending;
            draw_direction(ascending, true);
        }
        if (k.scan == scan::enter || k.scan == scan::esc || k.scan == scan::up || k.scan == scan_u ||
            (k.scan == scan::d && !k.ctrl))
            return k.scan;
    }
}

}  // namespace

int choose_sort_order(std::int16_t& out) {
    console::ScreenSave saved = console::open_window(18, 10, 63, 17);
    console::put_text(31, 10, sort_texts::title, ATTR_REVERSE);
    console::put_text(37, 16, sort_texts::cancel, ATTR_NORMAL);
    draw_key_labels();
    // Each opening starts at name, ascending; the code already in out is not consulted.
    int selected = 0;
    bool ascending = true;
    invert_label(selected);

    std::uint8_t last = 0;
    for (;;) {
        last = key_phase(selected);
        // Choosing none skips the direction phase, as there is nothing to turn round.
        if (last == scan::esc || selected == key_none) break;
        last = direction_phase(ascending);
        // Only Up returns to the key phase; selected and ascending keep their values for the next
        // round.
        if (last != scan::up) break;
        draw_direction(ascending, false);
    }
    // A descending choice made before going back with Up would otherwise turn none into 4 + 1 + 5
    // = 10 instead of 5.
    if (selected == key_none) ascending = true;

    int result = 0;
    if (last != scan::esc) {
        // Size is index 2, so ascending gives 3 and descending 2 + 1 + 5 = 8.
        out = static_cast<std::int16_t>(selected + 1 + (ascending ? 0 : order::descending));
        result = 1;
    }
    console::restore_region(17, 9, 64, 18, std::move(saved));
    return result;
}

}  // namespace catalogue
