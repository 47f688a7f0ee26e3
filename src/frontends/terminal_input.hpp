#pragma once
// Bytes from the terminal turned into BIOS keystrokes: printable characters,
// control characters as Ctrl+letters, the escape sequences of the cursor,
// editing and function keys (xterm forms with their modifiers, and the
// rxvt and console variants), Alt as an Esc prefix, text in the terminal's
// character set as Shift-JIS bytes, and the key events of the progressive
// keyboard protocol, which also tells when a modifier key alone goes down
// and up. The answers to the front end's queries come out as events too.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/key_names.hpp"
#include "machine/pc/keyboard.hpp"

namespace frontends {

class TerminalCharset;

struct TerminalEvent {
    enum class Kind : std::uint8_t {
        key,                // stroke
        modifiers,          // held: the shift-flag bits of the modifier keys now down
        keyboard_protocol,  // value: the protocol's flags; the terminal speaks it
        device_attributes,  // the terminal answered the attributes query
        cursor_report,      // row, column: where the cursor stands (1-based)
        focus_in,
        focus_out,
    };
    Kind kind = Kind::key;
    machine::KeyStroke stroke{};
    std::uint8_t held = 0;
    int row = 0;
    int column = 0;
    int value = 0;

    static TerminalEvent key(machine::KeyStroke s) { return {Kind::key, s}; }
    friend bool operator==(const TerminalEvent& a, const TerminalEvent& b) {
        return a.kind == b.kind && a.stroke.character == b.stroke.character && a.stroke.scan == b.stroke.scan &&
               a.stroke.shift == b.stroke.shift && a.held == b.held && a.row == b.row && a.column == b.column &&
               a.value == b.value;
    }
};

class TerminalInput {
public:
    // charset: the terminal's, for text; null means UTF-8.
    explicit TerminalInput(TerminalCharset* charset = nullptr) : charset_(charset) {}

    // Decodes what can be decoded; bytes that may begin a longer sequence wait
    // for the next call.
    void feed(std::string_view bytes, std::vector<TerminalEvent>& out);

    // Bytes are waiting that a later byte could still complete (a lone Esc).
    bool waiting() const { return !pending_.empty(); }
    // No more bytes came in time: a lone Esc is the Esc key, Esc and one
    // more byte are Alt with that key, anything else is dropped.
    void time_out(std::vector<TerminalEvent>& out);

    // A cursor position report (CSI row;column R) is expected; without one
    // outstanding, that form is a function key with modifiers.
    void expect_cursor_report() { reports_expected_ += 1; }

    // The terminal speaks the keyboard protocol: every key reports the
    // modifiers down with it, so the held ones can be followed.
    void set_protocol(bool on) { protocol_ = on; }

    // The modifier keys held as the keyboard protocol last told.
    std::uint8_t held() const { return held_; }
    void forget_held() { held_ = 0; }

private:
    std::size_t decode_one(std::string_view buf, std::vector<TerminalEvent>& out);
    std::size_t control_sequence(std::string_view buf, std::vector<TerminalEvent>& out);
    std::size_t single_shift(std::string_view buf, std::vector<TerminalEvent>& out);
    std::size_t text(std::string_view buf, std::vector<TerminalEvent>& out);
    void protocol_key(const std::vector<std::vector<int>>& fields, std::vector<TerminalEvent>& out);
    void set_held(std::uint8_t held, std::vector<TerminalEvent>& out);
    void sync_held(Modifiers mods, std::vector<TerminalEvent>& out);

    TerminalCharset* charset_;
    std::string pending_;
    std::uint8_t held_ = 0;
    int reports_expected_ = 0;
    bool protocol_ = false;
};

// Typed text (UTF-8) as keystrokes: ASCII by its key, anything else by its
// Shift-JIS bytes (scan code 0); a character without a Shift-JIS form types nothing.
void append_text_keys(std::string_view utf8, std::vector<TerminalEvent>& out);

}  // namespace frontends
