/*
 * Reads keys and shift flags through INT 16h and steers the resident input method through its own
 * interrupts. Detection stores the kind found in the program state, and the on and off functions
 * choose their call by it, so detection has to run first. The on/off state they record is also
 * read by the INT 16h hook.
 */
#include "console/keyboard_input.hpp"

#include "console/interrupt_hooks.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace console {

using state::program;

namespace {

using machine::FarPtr;
using machine::Regs;
using machine::pc;

// More waiting keystrokes than this and the type-ahead is thrown away.
constexpr std::int16_t type_ahead_limit = 5;

Regs bios(std::uint16_t ax) {
    Regs r;
    r.ax = ax;
    pc().int86(0x16, r);
    return r;
}

void call(std::uint8_t number, std::uint16_t ax, std::uint16_t cx = 0) {
    Regs r;
    r.ax = ax;
    r.cx = cx;
    pc().int86(number, r);
}

bool bytes_at(FarPtr at, const char* text, int n) {
    for (int i = 0; i < n; ++i)
        if (pc().memory().peek(at + static_cast<std::uint16_t>(i)) != static_cast<std::uint8_t>(text[i])) return false;
    return true;
}

}  // namespace

void get_key(std::uint8_t& character, std::uint8_t& scan_code) {
    const Regs waiting = bios(0x0100);
    if (waiting.zero) {
        // With no key left waiting, the screen row the INT 16h hook saved is put back. Detection
        // comes first because switching off depends on the kind, and the row is restored only
        // after the input method is off.
        if (program.console.ime_row_saved == '1') {
            detect_input_method();
            input_method_off();
            restore_bottom_row();
            program.console.ime_row_saved = '0';
        }
        character = 0;
        scan_code = 0;
        return;
    }
    // Six waiting keys are thrown away, five are kept.
    if (static_cast<std::int16_t>(bios(0xF600).ax) > type_ahead_limit) flush_type_ahead();
    const Regs key = bios(0x0000);
    character = key.al();
    scan_code = key.ah();
}

std::uint8_t get_shift_state() { return bios(0x0200).al(); }

void discard_key() { bios(0x0000); }

void flush_type_ahead() {
    Regs r;
    // Function 0Ch empties the buffer and then runs the input function named in AL; 00h names
    // none, so DOS returns without reading.
    r.ax = 0x0C00;
    pc().int86(0x21, r);
}

void detect_input_method() {
    // ATOK's signature is sought 3 bytes past the handler's entry, the other two at offset 12h of
    // the handler's segment. The first match wins.
    const FarPtr im = pc().vectors().get(0x6F);
    if (bytes_at(im + 3, "ATOK", 4)) {
        program.console.input_method_kind = InputMethodKind::atok;
        call(0x6F, 0x0B00);
        return;
    }
    if (bytes_at({im.seg, 0x12}, "MTTK", 4)) {
        program.console.input_method_kind = InputMethodKind::mttk;
        call(0x6F, 0x0000);
        return;
    }
    if (bytes_at({pc().vectors().get(0x6C).seg, 0x12}, "A.I.Soft", 8)) {
        program.console.input_method_kind = InputMethodKind::aisoft;
        Regs r;
        r.set_ah(0x42);
        pc().int86(0x6C, r);
        if (r.al() != 0) call(0x6C, 0x0000);
        return;
    }
    program.console.input_method_kind = InputMethodKind::none;
}

void input_method_on() {
    switch (program.console.input_method_kind) {
    case InputMethodKind::atok: call(0x6F, 0x1200); break;
    case InputMethodKind::mttk: call(0x6F, 0x0200); break;
    case InputMethodKind::aisoft: call(0x6C, 0x5300); break;
    // With no input method the recorded state stays as it was.
    case InputMethodKind::none: return;
    }
    program.console.input_method_state = '1';
}

void input_method_off() {
    switch (program.console.input_method_kind) {
    case InputMethodKind::atok: call(0x6F, 0x1100); break;
    case InputMethodKind::mttk: call(0x6F, 0x0100, 0x0001); break;
    case InputMethodKind::aisoft: call(0x6C, 0x5301); break;
    case InputMethodKind::none: return;
    }
    program.console.input_method_state = '0';
}

void keyboard_bios_f0() {
    // The BIOS may change registers; the caller's are its own copy here.
    Regs r;
    r.set_ah(0xF0);
    r.set_bl(0x01);
    pc().int86(0x16, r);
}

void keyboard_bios_f2() { bios(0xF200); }

}  // namespace console
