/*
 * Gets a drive letter from the user and makes that drive the current one in DOS. choose_drive
 * takes the letter either from a scan code or from the small window of ask_letter, then asks DOS
 * about the drive before switching to it. The outcome goes back as one of two codes.
 */
#include "dirselect/drive_dialog.hpp"

#include <string>

#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "dirselect/dirselect_texts.hpp"
#include "listview/dialogs.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"

namespace dirselect {

namespace {

// The letter typed in the dialog, '\0' for Esc.
char ask_letter() {
    const char current = static_cast<char>('A' + machine::pc().dos().current_drive());
    console::ScreenSave save = console::open_window(22, 11, 59, 16);
    console::put_text(34, 11, texts::drive_title, console::ATTR_REVERSE);
    console::put_text(27, 13, texts::drive_prompt, console::ATTR_NORMAL);
    // A small box around the letter's cell, over the last character of the prompt.
    console::put_box_glyph(53, 13, 1, 0x11);
    console::put_box_glyph(53, 12, 1, 0x0B);
    console::put_box_glyph(54, 12, 1, 0x0C);
    console::put_box_glyph(55, 12, 1, 0x0D);
    console::put_box_glyph(53, 14, 1, 0x0E);
    console::put_box_glyph(54, 14, 1, 0x0F);
    console::put_box_glyph(55, 14, 1, 0x10);
    console::put_box_glyph(55, 13, 1, 0x12);
    console::put_text(37, 15, texts::drive_escape, console::ATTR_NORMAL);
    const char shown[2] = {current, '\0'};
    console::put_text(54, 13, shown, console::ATTR_REVERSE);

    char letter = '\0';
    for (;;) {
        std::uint8_t ch = 0, sc = 0;
        console::get_key(ch, sc);
        if (sc == console::scan::esc) break;
        if (sc == console::scan::enter) {
            letter = current;
            break;
        }
        // Digits become letters by their distance in ASCII: '1' (31h) + 10h gives 'A' (41h), and
        // '9' (39h) gives 'I' (49h). A key that ends up as no letter leaves the loop running.
        if (ch >= '1' && ch <= '9') ch = static_cast<std::uint8_t>(ch + 0x10);
        if (ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - 0x20);
        if (ch >= 'A' && ch <= 'Z') {
            letter = static_cast<char>(ch);
            break;
        }
    }
    console::restore_region(21, 10, 60, 17, std::move(save));
    return letter;
}

}  // namespace

int choose_drive(int direct, std::uint8_t key) {
    char letter;
    if (direct != 0) {
        if (key < 0x02 || key > 0x0A) return drive_unchanged;
        // Scan code 02h belongs to the digit 1, so 04h gives 'A' + 2, drive C.
        letter = static_cast<char>('A' + (key - 2));
    } else {
        letter = ask_letter();
        if (letter == '\0') return drive_unchanged;
    }
    auto& dos = machine::pc().dos();
    const int drive = letter - 'A';
    std::string directory;
    // current_directory counts drives from 1 and set_drive from 0, so C: is 3 here and 2 there.
    // The directory is read first, so a drive that cannot be read does not become current.
    if (dos.current_directory(drive + 1, directory) == machine::DosError::ok &&
        dos.set_drive(drive) == machine::DosError::ok)
        return drive_changed;
    if (direct == 0) listview::show_error(listview::message_no_drive);
    return drive_unchanged;
}

}  // namespace dirselect
