/*
 * Turns the raw bytes of a terminal into TerminalEvents: keystrokes, modifier changes and answers
 * to queries. feed joins new bytes to those kept in pending_ and calls decode_one on the front of
 * the buffer until it reports 0, which means that more bytes must come first. decode_one chooses a
 * decoder by the first byte or two, and each decoder returns the count of bytes it used, even
 * where they gave no event. What stays in pending_ is completed by the next feed or settled by
 * time_out. An expected cursor report and the keyboard protocol have to be announced before the
 * bytes they concern are fed.
 */
#include "frontends/terminal_input.hpp"

#include <optional>

#include "frontends/key_names.hpp"
#include "frontends/terminal_charset.hpp"
#include "machine/display/sjis.hpp"
#include "machine/display/text_width.hpp"

namespace frontends {

namespace {

using machine::KeyStroke;
namespace bits = machine::shift_bits;

constexpr char esc = 0x1B;
// The most that an unfinished control sequence may grow to before it is dropped, so that endless
// parameters cannot keep the input waiting.
constexpr std::size_t longest_sequence = 64;

// Fields of a control sequence: ";" between fields, ":" between the parts
// of one; an empty part is -1.
using Fields = std::vector<std::vector<int>>;

// There is at least one field with one part, so back() is valid from the start. "1;5:3" gives
// {{1}, {5, 3}}, and an empty string gives {{-1}}.
Fields parse_fields(std::string_view params) {
    Fields fields(1, std::vector<int>(1, -1));
    for (const char c : params) {
        if (c == ';') {
            fields.emplace_back(1, -1);
        } else if (c == ':') {
            fields.back().push_back(-1);
        } else if (c >= '0' && c <= '9') {
            int& v = fields.back().back();
            if (v < 0) v = 0;
            // Digits stop counting once the value has eight of them, so it stays below 100,000,000
            // and cannot overflow an int.
            if (v < 10'000'000) v = v * 10 + (c - '0');
        }
    }
    return fields;
}

// A missing field, a missing part and an empty part all read as absent, so callers name the
// default that the sequence has at that place.
int field(const Fields& f, std::size_t i, std::size_t part, int absent) {
    if (i >= f.size() || part >= f[i].size() || f[i][part] < 0) return absent;
    return f[i][part];
}

// The modifier parameter of both the xterm forms and the protocol: 1 plus
// bit 0 Shift, bit 1 Alt, bit 2 Ctrl (the others have no BIOS flag).
Modifiers modifiers_of(int parameter) {
    // A parameter of 6 leaves 5, binary 101: Shift and Ctrl. Zero or less counts as no modifiers.
    const int b = parameter > 0 ? parameter - 1 : 0;
    Modifiers m;
    m.shift = (b & 1) != 0;
    m.alt = (b & 2) != 0;
    m.ctrl = (b & 4) != 0;
    return m;
}

// The event type is the second part of the modifier field: in "5:3" the 5 is Ctrl and the 3 says
// that the key went up.
constexpr int release_event = 3;

// Lets a key without a BIOS keystroke pass silently: an empty stroke adds no event.
void push(std::optional<KeyStroke> stroke, std::vector<TerminalEvent>& out) {
    if (stroke) out.push_back(TerminalEvent::key(*stroke));
}

std::optional<KeyStroke> control_key(std::uint8_t b, bool alt) {
    Modifiers m;
    m.alt = alt;
    switch (b) {
    case 0x00:
        m.ctrl = true;
        return key_stroke(NamedKey::space, m);
    case 0x08:
    case 0x7F:
        return key_stroke(NamedKey::backspace, m);
    case 0x09:
        return key_stroke(NamedKey::tab, m);
    case 0x0D:
        return key_stroke(NamedKey::enter, m);
    case 0x1B:
        return key_stroke(NamedKey::esc, m);
    case 0x1C:
        m.ctrl = true;
        return key_stroke('\\', m);
    case 0x1D:
        m.ctrl = true;
        return key_stroke(']', m);
    case 0x1E:
        m.ctrl = true;
        return key_stroke('6', m);
    case 0x1F:
        m.ctrl = true;
        return key_stroke('-', m);
    default:
        break;
    }
    if (b >= 0x01 && b <= 0x1A) {
        // The remaining codes count from Ctrl+A: 0x03 gives 'a' + 2, so Ctrl+C.
        m.ctrl = true;
        return key_stroke(static_cast<char>('a' + b - 1), m);
    }
    return std::nullopt;
}

// The keys of "CSI number ~" (and of the rxvt finals $ ^ @).
std::optional<NamedKey> tilde_key(int number) {
    // Home and End have two numbers each, since terminals differ in which they send. A number not
    // listed gives no key, and the caller drops the sequence.
    switch (number) {
    case 1: case 7: return NamedKey::home;
    case 2: return NamedKey::insert;
    case 3: return NamedKey::del;
    case 4: case 8: return NamedKey::end;
    case 5: return NamedKey::page_up;
    case 6: return NamedKey::page_down;
    case 11: return NamedKey::f1;
    case 12: return NamedKey::f2;
    case 13: return NamedKey::f3;
    case 14: return NamedKey::f4;
    case 15: return NamedKey::f5;
    case 17: return NamedKey::f6;
    case 18: return NamedKey::f7;
    case 19: return NamedKey::f8;
    case 20: return NamedKey::f9;
    case 21: return NamedKey::f10;
    default: return std::nullopt;
    }
}

// The keys named by a final letter: CSI 1;m A and SS3 A alike.
std::optional<NamedKey> letter_key(char final_byte) {
    switch (final_byte) {
    case 'A': return NamedKey::up;
    case 'B': return NamedKey::down;
    case 'C': return NamedKey::right;
    case 'D': return NamedKey::left;
    case 'H': return NamedKey::home;
    case 'F': return NamedKey::end;
    case 'P': return NamedKey::f1;
    case 'Q': return NamedKey::f2;
    case 'R': return NamedKey::f3;
    case 'S': return NamedKey::f4;
    default: return std::nullopt;
    }
}

// In these forms a small letter names the arrow and also carries a modifier: Shift after CSI, Ctrl
// after SS3. The callers add it.
std::optional<NamedKey> rxvt_arrow(char final_byte) {
    switch (final_byte) {
    case 'a': return NamedKey::up;
    case 'b': return NamedKey::down;
    case 'c': return NamedKey::right;
    case 'd': return NamedKey::left;
    default: return std::nullopt;
    }
}

// The protocol's own codes for keys without a character.
constexpr int key_escape = 27, key_enter = 13, key_tab = 9, key_backspace = 127;
constexpr int left_shift_key = 57441, left_ctrl_key = 57442, left_alt_key = 57443;
constexpr int right_shift_key = 57447, right_ctrl_key = 57448, right_alt_key = 57449;
// The Unicode private use area, from which the protocol takes codes for keys without a character.
// protocol_key keeps what it does not know in this range from being typed as text.
constexpr int first_private_key = 57344, last_private_key = 63743;

std::optional<NamedKey> protocol_named_key(int code) {
    switch (code) {
    case key_escape: return NamedKey::esc;
    case key_enter: return NamedKey::enter;
    case key_tab: return NamedKey::tab;
    case key_backspace: case 8: return NamedKey::backspace;
    case ' ': return NamedKey::space;
    case 57414: return NamedKey::enter;  // keypad
    case 57417: return NamedKey::left;
    case 57418: return NamedKey::right;
    case 57419: return NamedKey::up;
    case 57420: return NamedKey::down;
    case 57421: return NamedKey::page_up;
    case 57422: return NamedKey::page_down;
    case 57423: return NamedKey::home;
    case 57424: return NamedKey::end;
    case 57425: return NamedKey::insert;
    case 57426: return NamedKey::del;
    default: return std::nullopt;
    }
}

// The keypad keys that type a character.
int keypad_character(int code) {
    // The digits run in order: 57404 gives '0' + 5, so '5'. A result of 0 means that the code is
    // no such key.
    if (code >= 57399 && code <= 57408) return '0' + (code - 57399);
    switch (code) {
    case 57409: return '.';
    case 57410: return '/';
    case 57411: return '*';
    case 57412: return '-';
    case 57413: return '+';
    case 57415: return '=';
    case 57416: return ',';
    default: return 0;
    }
}

// The two Shift keys have a bit each, while left and right Ctrl share one, and so do left and
// right Alt. A result of 0 means that the code is not a modifier key.
std::uint8_t modifier_key_bit(int code) {
    switch (code) {
    case left_shift_key: return bits::left_shift;
    case right_shift_key: return bits::right_shift;
    case left_ctrl_key: case right_ctrl_key: return bits::ctrl;
    case left_alt_key: case right_alt_key: return bits::alt;
    default: return 0;
    }
}

bool printable_ascii(int c) { return c > 0x20 && c < 0x7F; }

}  // namespace

// next_utf8 moves at past the character, so start to at covers exactly its bytes for the
// conversion. ASCII control characters type nothing here.
void append_text_keys(std::string_view utf8, std::vector<TerminalEvent>& out) {
    std::size_t at = 0;
    while (at < utf8.size()) {
        const std::size_t start = at;
        const char32_t c = machine::next_utf8(utf8, at);
        if (c < 0x80) {
            if (c >= 0x20 && c < 0x7F) push(key_stroke(static_cast<char>(c)), out);
            continue;
        }
        const auto sjis = machine::utf8_to_cp932(utf8.substr(start, at - start));
        if (!sjis) continue;
        // Each Shift-JIS byte becomes a keystroke of its own, the lead byte first: U+3042 arrives
        // as 0x82 and then 0xA0.
        for (const char byte : *sjis) out.push_back(TerminalEvent::key(KeyStroke{static_cast<std::uint8_t>(byte), 0, 0}));
    }
}

void TerminalInput::feed(std::string_view bytes, std::vector<TerminalEvent>& out) {
    // pending_ is emptied before decoding and refilled with whatever decode_one could not finish,
    // so a sequence split over two reads is decoded as if it had come whole.
    std::string buf = std::move(pending_);
    pending_.clear();
    buf.append(bytes);
    std::size_t at = 0;
    while (at < buf.size()) {
        const std::size_t used = decode_one(std::string_view(buf).substr(at), out);
        if (used == 0) break;
        at += used;
    }
    pending_ = buf.substr(at);
}

void TerminalInput::time_out(std::vector<TerminalEvent>& out) {
    std::string waiting;
    // The waiting bytes leave pending_ first; otherwise the feed below would put them in front of
    // its own input again.
    waiting.swap(pending_);
    if (waiting.empty() || waiting.front() != esc) return;  // nothing, or a character cut short
    if (waiting.size() == 1) {
        push(key_stroke(NamedKey::esc, {}), out);
        return;
    }
    // The second byte is [ or O here, as decode_one finishes every other pair at once. So Esc and
    // [ with nothing after them become Alt+[, and bytes that followed are decoded afresh as
    // ordinary input.
    const auto next = static_cast<unsigned char>(waiting[1]);
    Modifiers alt;
    alt.alt = true;
    if (next >= 0x20 && next < 0x7F) push(key_stroke(static_cast<char>(next), alt), out);
    feed(std::string_view(waiting).substr(2), out);
    // The rest may itself end in something unfinished. Its time is up too, so nothing is waiting
    // after a time-out.
    pending_.clear();
}

// Makes one event with the whole new set of bits, and none when nothing changed, so repeated
// reports stay quiet.
void TerminalInput::set_held(std::uint8_t held, std::vector<TerminalEvent>& out) {
    if (held == held_) return;
    held_ = held;
    TerminalEvent e;
    e.kind = TerminalEvent::Kind::modifiers;
    e.held = held;
    out.push_back(e);
}

// Brings the held keys in line with the modifiers reported along with another key, so that a press
// or release that did not arrive is made good. Callers do this before they push the key, which
// puts the modifier event ahead of it.
void TerminalInput::sync_held(Modifiers mods, std::vector<TerminalEvent>& out) {
    if (!protocol_) return;
    std::uint8_t held = held_;
    // The report does not tell the sides apart: without Shift both bits go, and with Shift a side
    // already known is kept, else the left one is assumed.
    if (!mods.shift) held &= static_cast<std::uint8_t>(~(bits::left_shift | bits::right_shift));
    else if (!(held & (bits::left_shift | bits::right_shift))) held |= bits::left_shift;
    held = mods.ctrl ? (held | bits::ctrl) : (held & ~bits::ctrl);
    held = mods.alt ? (held | bits::alt) : (held & ~bits::alt);
    set_held(held, out);
}

// Returns how many bytes of buf were used, or 0 to wait for more. buf must not be empty.
std::size_t TerminalInput::decode_one(std::string_view buf, std::vector<TerminalEvent>& out) {
    const auto b = static_cast<unsigned char>(buf[0]);
    if (b == esc) {
        // A lone Esc may be the key or the start of a sequence; it waits for the next byte or for
        // time_out.
        if (buf.size() == 1) return 0;
        const auto next = static_cast<unsigned char>(buf[1]);
        if (next == '[') return control_sequence(buf, out);
        if (next == 'O') return single_shift(buf, out);
        // The first Esc is a key by itself and just that byte is used, so the byte after it can
        // begin a sequence or a character of its own.
        if (next == esc || next >= 0x80) {
            push(key_stroke(NamedKey::esc, {}), out);
            return 1;
        }
        // Esc before a control byte is Alt with that key: Esc and 0x7F give Alt+Backspace.
        if (next < 0x20 || next == 0x7F) {
            push(control_key(next, true), out);
            return 2;
        }
        Modifiers alt;
        alt.alt = true;
        push(key_stroke(static_cast<char>(next), alt), out);
        return 2;
    }
    if (b < 0x20 || b == 0x7F) {
        push(control_key(b, false), out);
        return 1;
    }
    if (b < 0x80) {
        push(key_stroke(static_cast<char>(b)), out);
        return 1;
    }
    return text(buf, out);
}

// Decodes one character in the terminal's character set. A byte that cannot begin one is skipped
// alone, so decoding picks up again at the very next byte.
std::size_t TerminalInput::text(std::string_view buf, std::vector<TerminalEvent>& out) {
    static TerminalCharset utf8_set("UTF-8");
    TerminalCharset& set = charset_ ? *charset_ : utf8_set;
    const TerminalCharset::Decoded d = set.decode(buf);
    switch (d.status) {
    case TerminalCharset::Decoded::Status::incomplete:
        return 0;
    case TerminalCharset::Decoded::Status::invalid:
        return 1;
    case TerminalCharset::Decoded::Status::done:
        append_text_keys(d.utf8, out);
        return d.used;
    }
    return 1;
}

// Takes a sequence that begins with Esc [ apart into marker, parameters, intermediate bytes and
// final byte, then acts on the final byte. Sequences it does not know are used up whole, so their
// bytes are not typed as text.
std::size_t TerminalInput::control_sequence(std::string_view buf, std::vector<TerminalEvent>& out) {
    std::size_t j = 2;
    if (j >= buf.size()) return 0;
    // The console's function keys: ESC [ [ A .. E.
    if (buf[j] == '[') {
        if (j + 1 >= buf.size()) return 0;
        const char f = buf[j + 1];
        // Counts on f1 to f5 following one another in NamedKey: 'C' is two past 'A', so F3.
        if (f >= 'A' && f <= 'E') push(key_stroke(static_cast<NamedKey>(static_cast<int>(NamedKey::f1) + (f - 'A')), {}), out);
        return j + 2;
    }
    char marker = 0;
    // The marker lies in the same byte range as the parameters, so it is taken off before they are
    // scanned.
    if (buf[j] == '<' || buf[j] == '=' || buf[j] == '>' || buf[j] == '?') marker = buf[j++];
    const std::size_t params_from = j;
    while (j < buf.size() && buf[j] >= 0x30 && buf[j] <= 0x3F) ++j;
    const std::size_t params_to = j;
    while (j < buf.size() && buf[j] >= 0x20 && buf[j] <= 0x2F) ++j;
    // No final byte yet: wait, unless the sequence is already longer than any expected one, in
    // which case what came is dropped.
    if (j >= buf.size()) return j > longest_sequence ? j : 0;
    const char final_byte = buf[j];
    // The byte that broke the sequence is not used up, because it may start something new: in Esc
    // [ 1 Esc [ A the first three bytes go and the rest is still the Up key.
    if (final_byte < 0x40 || final_byte > 0x7E) return j;  // broken off: drop what came
    const std::size_t used = j + 1;
    const Fields f = parse_fields(buf.substr(params_from, params_to - params_from));
    const bool has_params = params_to > params_from;

    // Answers to the front end's queries carry the ? marker, which keeps them apart from keys with
    // the same final letter, such as the protocol's own u.
    if (marker == '?') {
        TerminalEvent e;
        if (final_byte == 'u') {
            e.kind = TerminalEvent::Kind::keyboard_protocol;
            e.value = field(f, 0, 0, 0);
            out.push_back(e);
        } else if (final_byte == 'c') {
            e.kind = TerminalEvent::Kind::device_attributes;
            out.push_back(e);
        }
        return used;
    }
    if (marker != 0) return used;

    switch (final_byte) {
    case 'u':
        protocol_key(f, out);
        return used;
    case '~':
    case '$':
    case '^':
    case '@': {
        const auto key = tilde_key(field(f, 0, 0, 0));
        if (!key) return used;
        // Releases make no keystroke: "3;5:3" is Ctrl+Delete going up, while "3;5" is the press.
        if (field(f, 1, 1, 1) == release_event) return used;
        Modifiers m = modifiers_of(field(f, 1, 0, 1));
        if (final_byte == '$' || final_byte == '@') m.shift = true;
        // Here the final byte itself tells the modifiers: ^ adds Ctrl, and @ adds both Ctrl and
        // Shift.
        if (final_byte == '^' || final_byte == '@') m.ctrl = true;
        sync_held(m, out);
        push(key_stroke(*key, m), out);
        return used;
    }
    case 'R':
        // A report from row 1 would look just like F3 with modifiers, so the first number decides:
        // while a report is expected, CSI 5;3R is row 5, column 3, but CSI 1;5R is Ctrl+F3. The
        // cursor therefore has to stand below row 1 when its place is asked for.
        if (reports_expected_ > 0 && f.size() == 2 && field(f, 0, 0, 1) != 1) {
            --reports_expected_;
            TerminalEvent e;
            e.kind = TerminalEvent::Kind::cursor_report;
            e.row = field(f, 0, 0, 1);
            e.column = field(f, 1, 0, 1);
            out.push_back(e);
            return used;
        }
        break;
    case 'Z': {
        Modifiers m;
        m.shift = true;
        push(key_stroke(NamedKey::tab, m), out);
        return used;
    }
    case 'I':
    case 'O':
        // Focus reports have no parameters. With parameters the same letters name no key further
        // down and are dropped.
        if (!has_params) {
            TerminalEvent e;
            e.kind = final_byte == 'I' ? TerminalEvent::Kind::focus_in : TerminalEvent::Kind::focus_out;
            out.push_back(e);
            return used;
        }
        break;
    default:
        break;
    }
    if (const auto arrow = rxvt_arrow(final_byte)) {
        Modifiers m;
        m.shift = true;
        push(key_stroke(*arrow, m), out);
        return used;
    }
    if (const auto key = letter_key(final_byte)) {
        if (field(f, 1, 1, 1) == release_event) return used;
        // The first field is just a placeholder, the modifiers are in the second: CSI 1;5A is
        // Ctrl+Up, and a bare CSI A has none.
        const Modifiers m = modifiers_of(field(f, 1, 0, 1));
        sync_held(m, out);
        push(key_stroke(*key, m), out);
    }
    return used;
}

// Decodes the keys sent as Esc O and a letter, with digits between them when modifiers are down. A
// letter it does not know is used up without a keystroke.
std::size_t TerminalInput::single_shift(std::string_view buf, std::vector<TerminalEvent>& out) {
    std::size_t j = 2;
    while (j < buf.size() && ((buf[j] >= '0' && buf[j] <= '9') || buf[j] == ';')) ++j;
    if (j >= buf.size()) return 0;
    const char final_byte = buf[j];
    const Fields f = parse_fields(buf.substr(2, j - 2));
    // Some terminals put the modifier right after O, others as xterm does.
    const int parameter = f.size() > 1 ? field(f, 1, 0, 1) : field(f, 0, 0, 1);
    // Both Esc O 5 P and Esc O 1;5 P give parameter 5, so Ctrl+F1. Without digits the default of 1
    // means no modifiers.
    Modifiers m = modifiers_of(parameter);
    if (const auto key = letter_key(final_byte)) {
        push(key_stroke(*key, m), out);
    } else if (const auto arrow = rxvt_arrow(final_byte)) {
        m.ctrl = true;
        push(key_stroke(*arrow, m), out);
    } else if (final_byte == 'M') {
        push(key_stroke(NamedKey::enter, m), out);
    } else if (final_byte >= 'j' && final_byte <= 'y') {
        // The keypad's letters run from j to y in the order of this string: p is six past j and
        // gives '0'.
        constexpr std::string_view keypad = "*+,-./0123456789";
        push(key_stroke(keypad[static_cast<std::size_t>(final_byte - 'j')], m), out);
    } else if (final_byte == 'X') {
        push(key_stroke('=', m), out);
    }
    return j + 1;
}

// Field 0 holds the key's code, its shifted character and its place on the US layout; field 1 the
// modifiers and the event type; field 2 the text typed. The checks go from the most special kind
// of key to plain text.
void TerminalInput::protocol_key(const Fields& f, std::vector<TerminalEvent>& out) {
    const int code = field(f, 0, 0, 0);
    const int shifted = field(f, 0, 1, 0);
    const int base = field(f, 0, 2, 0);
    const Modifiers mods = modifiers_of(field(f, 1, 0, 1));
    const bool release = field(f, 1, 1, 1) == release_event;

    // Modifier keys come before the release check because their going up matters too: it clears
    // the bit that the press set.
    if (const std::uint8_t bit = modifier_key_bit(code)) {
        set_held(release ? (held_ & ~bit) : (held_ | bit), out);
        return;
    }
    if (release) return;
    sync_held(mods, out);

    // Named and keypad keys keep their modifiers, so they are settled before the steps that reduce
    // a key to its text.
    if (const auto named = protocol_named_key(code)) {
        push(key_stroke(*named, mods), out);
        return;
    }
    if (const int kp = keypad_character(code)) {
        push(key_stroke(static_cast<char>(kp), mods), out);
        return;
    }
    if (code >= first_private_key && code <= last_private_key) return;  // locks, media, F11 on
    if (code <= 0) return;

    // With a Cyrillic layout, Ctrl and the key at C may report code 1089 and base 99; the base
    // makes it Ctrl+C. A key with no ASCII character in either place goes on as text.
    if ((mods.ctrl || mods.alt) && (printable_ascii(code) || printable_ascii(base))) {
        // A shortcut names the key where the US layout has it.
        int key = printable_ascii(base) ? base : code;
        // Letters go out in lower case, as in control_key; whether Shift is down is told by mods.
        if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
        push(key_stroke(static_cast<char>(key), mods), out);
        return;
    }
    std::string typed;
    // The best source comes first: the text the terminal says was typed, then the shifted
    // character, then the code itself. "97:65;2" has no text field, so Shift takes 65 and types
    // 'A'.
    if (f.size() > 2 && field(f, 2, 0, 0) > 0) {
        for (const int c : f[2])
            if (c > 0) machine::append_utf8(static_cast<char32_t>(c), typed);
    } else if (mods.shift && shifted > 0) {
        machine::append_utf8(static_cast<char32_t>(shifted), typed);
    } else if (mods.shift && printable_ascii(code)) {
        // Shift is down but the terminal gave no shifted character, so key_stroke gets the plain
        // one together with the Shift flag.
        Modifiers shift;
        shift.shift = true;
        push(key_stroke(static_cast<char>(code), shift), out);
        return;
    } else {
        machine::append_utf8(static_cast<char32_t>(code), typed);
    }
    append_text_keys(typed, out);
}

}  // namespace frontends
