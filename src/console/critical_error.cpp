/*
 * Handles DOS critical errors by asking the user what to do. The installed entry point takes the
 * error code and drive from the registers, the handler draws a box over the screen and waits for a
 * key, and the answer goes back to DOS in AL. The cells under the box are saved before drawing and
 * restored before any answer is acted on.
 */
#include "console/critical_error.hpp"

#include <string>

#include "console/dos_output.hpp"
#include "console/interrupt_hooks.hpp"
#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "machine/pc/machine.hpp"

namespace console {

// Indexed directly by the error code, 0 to 12, so the order must not change. Some literals are
// split, as in "\x83" "f", because a hex escape would otherwise swallow a following hex digit such
// as f or B.
const std::array<std::string_view, 13> critical_messages = {
    " \x8F\x91\x8D\x9E\x82\xDD\x8B\xD6\x8E~\x82\xC9\x82\xC8\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7.",  // " 書込み禁止になっています."
    "   \x91\x95\x92u\x82\xCC\x8Ew\x92\xE8\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7.",  // "   装置の指定が違います."
    "\x91\x95\x92u\x82\xCC\x8F\x80\x94\xF5\x82\xAA\x82\xC5\x82\xAB\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1.",  // "装置の準備ができていません."
    "    \x96\xB3\x8C\xF8\x82\xC8\x83R\x83}\x83\x93\x83h\x82\xC5\x82\xB7.",  // "    無効なコマンドです."
    "     \x83" "f\x81[\x83^\x83G\x83\x89\x81[\x82\xC5\x82\xB7.",  // "     データエラーです."
    "    \x97v\x8B\x81\x8C`\x8E\xAE\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7.",  // "    要求形式が違います."
    "     \x83V\x81[\x83N\x83G\x83\x89\x81[\x82\xC5\x82\xB7.",  // "     シークエラーです."
    "   \x83" "f\x83" "B\x83X\x83N\x82\xAA\x88\xB5\x82\xA6\x82\xDC\x82\xB9\x82\xF1.",  // "   ディスクが扱えません."
    "  \x83Z\x83N\x83^\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1.",  // "  セクタが見つかりません."
    "     \x97p\x8E\x86\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1.",  // "     用紙がありません."
    "   \x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x82\xAA\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.",  // "   書き込みができません."
    "   \x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xAA\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.",  // "   読み込みができません."
    "   \x83" "f\x83" "B\x83X\x83N\x82\xAA\x88\xB5\x82\xA6\x82\xDC\x82\xB9\x82\xF1.",  // "   ディスクが扱えません."
};

namespace {

using machine::Regs;

constexpr std::string_view title = " \x83G\x83\x89\x81[  ";     // " エラー  "
constexpr std::string_view retry_button = "R:\x8D\xC4\x8E\x8E\x8Ds";  // "R:再試行"
constexpr std::string_view abort_button = "A:\x92\x86\x8E~";          // "A:中止"
constexpr std::string_view reverse = "\x1B[7m";
constexpr std::string_view normal = "\x1B[0m";

// The box: frame on columns 20 and 60, rows 10 and 17.
constexpr int box_left = 20, box_top = 10, box_right = 60, box_bottom = 17;
// Sized from the same four box constants that the save and the restore use; all three must
// describe the same rectangle.
std::array<std::uint8_t, region_size(box_left, box_top, box_right, box_bottom)> saved_box{};

// The end choice has no button in the box and is reached only with X.
enum class Choice { retry, give_up, end };

// Redraws both buttons, so the old highlight disappears with the same output that sets the new
// one. Each ends with the normal attribute to keep reverse video from spreading to later text.
void show_buttons(Choice highlighted) {
    std::string s;
    s += "\x1B[15;31H";
    s += highlighted == Choice::retry ? reverse : normal;
    s += retry_button;
    s += normal;
    s += "\x1B[15;44H";
    s += highlighted == Choice::give_up ? reverse : normal;
    s += abort_button;
    s += normal;
    dos_print(s);
}

Choice ask() {
    // Matches the handler's first drawing of the buttons, where retry is the highlighted one;
    // Enter straight away therefore retries.
    Choice choice = Choice::retry;
    for (;;) {
        std::uint8_t character = 0, key = 0;
        get_key(character, key);
        const bool ctrl = (get_shift_state() & shift::ctrl) != 0;
        switch (key) {
        case scan::enter: return choice;
        case scan::r: return Choice::retry;
        case scan::a:
        case scan::esc: return Choice::give_up;
        case scan::x: return Choice::end;
        default: break;
        }
        // With two buttons, left and right both simply flip the choice. S and D count as arrows
        // only with Ctrl, and do nothing alone.
        const bool right = key == scan::right || (ctrl && key == scan::d);
        const bool left = key == scan::left || (ctrl && key == scan::s);
        if (right) {
            choice = choice != Choice::retry ? Choice::retry : Choice::give_up;
            show_buttons(choice);
        } else if (left) {
            choice = choice != Choice::give_up ? Choice::give_up : Choice::retry;
            show_buttons(choice);
        }
    }
}

}  // namespace

int critical_error_handler(int error_code, std::uint16_t ax) {
    save_region_into(box_left, box_top, box_right, box_bottom, saved_box);
    // Clears rows 11 to 16, 39 cells each from column 21 to 59, leaving the outermost cells of the
    // saved rectangle alone.
    for (int row = box_top + 1; row <= box_bottom - 1; ++row) clear_cells(box_left + 1, row, box_right - box_left - 1);
    draw_window_frame(box_left + 1, box_top + 1, box_right - 1, box_bottom - 1);

    std::string line = "\x1B[11;36H";
    line += reverse;
    line += title;
    line += "< ";
    // The low byte of AX is the drive number counted from 0, so 2 shows as "C".
    line += static_cast<char>('A' + (ax & 0xFF));
    line += ": > ";
    dos_print(line);
    std::string message = "\x1B[13;27H";
    message += normal;
    // A code outside the table leaves the message line empty, but the box still asks for an
    // answer.
    if (error_code >= 0 && error_code < static_cast<int>(critical_messages.size())) message += critical_messages[static_cast<std::size_t>(error_code)];
    dos_print(message);
    std::string buttons = "\x1B[15;31H";
    buttons += reverse;
    buttons += retry_button;
    buttons += normal;
    buttons += "\x1B[15;44H";
    buttons += abort_button;
    dos_print(buttons);

    keyboard_bios_f0();
    const Choice choice = ask();
    // Done before the switch so that retry and ignore both return to the screen as it was.
    restore_region_from(box_left, box_top, box_right, box_bottom, saved_box);

    switch (choice) {
    case Choice::retry: return critical_retry;
    case Choice::give_up: return critical_ignore;
    case Choice::end: break;
    }
    // Only the end choice gets here. The console is handed back and the hooks are removed before
    // the abort answer reaches DOS, which then ends the program.
    video_bios_82();
    display_driver_0c();
    input_method_on();
    keyboard_bios_f2();
    remove_hooks();
    clear_screen();
    return critical_abort;
}

void install_critical_error_handler() {
    // Below the addresses the machine hands out, beside the other hooks.
    constexpr machine::FarPtr entry{machine::seg::program, 0x0050};
    // DOS passes the error code in the low byte of DI, hence the mask, and reads the answer from
    // AL. The code is placed at the entry address before vector 0x24 is pointed at it.
    machine::pc().vectors().add_code_at(entry, [](Regs& r) {
        r.set_al(static_cast<std::uint8_t>(critical_error_handler(r.di & 0xFF, r.ax)));
    });
    machine::pc().vectors().set(0x24, entry);
}

}  // namespace console
