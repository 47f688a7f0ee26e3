/*
 * Feeds byte strings, as a terminal would send them, to the input decoder and compares the events
 * that come out: BIOS keystrokes, changes of the held modifiers, and answers to queries. Most
 * checks are rows of a table that run_cases passes through decode, with a new decoder for each
 * row, so that no unfinished sequence or held key leaks into the next one. The whole event list is
 * compared, so an extra, missing or reordered event fails the row. The cursor report check drives
 * a decoder by hand, since it must announce the report before the bytes arrive.
 */
#include "frontends/terminal_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/terminal_charset.hpp"

namespace {

using frontends::TerminalCharset;
using frontends::TerminalEvent;
using frontends::TerminalInput;
using Events = std::vector<TerminalEvent>;

// The BIOS keystroke: character code, scan code, shift flags.
TerminalEvent K(int character, int scan, int shift = 0) {
    // The casts let callers pass plain ints and sums such as ctrl | alt; without them the braces
    // would reject the narrowing.
    return TerminalEvent::key({static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan),
                               static_cast<std::uint8_t>(shift)});
}
// The flags are the whole state after the change, not the key that moved: held(0) means that all
// modifiers are up.
TerminalEvent held(int flags) {
    TerminalEvent e;
    e.kind = TerminalEvent::Kind::modifiers;
    e.held = static_cast<std::uint8_t>(flags);
    return e;
}
// What a row leaves out is expected as zero: the device attributes reply carries 62 and 22, yet
// its event is written without a value.
TerminalEvent answer(TerminalEvent::Kind kind, int value = 0, int row = 0, int column = 0) {
    TerminalEvent e;
    e.kind = kind;
    e.value = value;
    e.row = row;
    e.column = column;
    return e;
}

// BIOS shift flag bits, combined with |. Here 0x02 is the left Shift, which also stands for a
// Shift merely implied by a capital; the right Shift is 0x01.
constexpr int shift = 0x02, ctrl = 0x04, alt = 0x08;

// Text for failure messages: K(0x41, 0x1E, shift) becomes "[41/1E/02] ". Other kinds print all
// their fields, so a stray value shows up too.
std::string describe(const Events& events) {
    std::string s;
    char buf[64];
    for (const TerminalEvent& e : events) {
        if (e.kind == TerminalEvent::Kind::key)
            std::snprintf(buf, sizeof buf, "[%02X/%02X/%02X] ", e.stroke.character, e.stroke.scan, e.stroke.shift);
        else
            std::snprintf(buf, sizeof buf, "<kind %d held %02X v%d %d;%d> ", static_cast<int>(e.kind), e.held, e.value,
                          e.row, e.column);
        s += buf;
    }
    return s;
}

// The tables fill this by position, so the order of the members matters; time_out stands last so
// that rows can leave it off.
struct Case {
    const char* what;
    std::vector<std::string> feeds;  // each handed over as one read
    Events expected;
    bool time_out = false;  // nothing more comes after the feeds
};

// Events of all the feeds gather in one list, so a row checks what came out, not which read
// produced it. The time-out comes after the last feed, never between two.
Events decode(const Case& c, TerminalInput& input) {
    Events out;
    for (const std::string& bytes : c.feeds) input.feed(bytes, out);
    if (c.time_out) input.time_out(out);
    return out;
}

// The charset, when given, is shared by all rows of the table and must outlive the call; the
// decoders are not shared.
void run_cases(const std::vector<Case>& cases, bool protocol, TerminalCharset* charset = nullptr) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalInput input(charset);
        // Set before the first byte, since the same bytes give different events with the protocol
        // on: Ctrl+Home then has a held event ahead of its key.
        input.set_protocol(protocol);
        const Events got = decode(c, input);
        EXPECT_EQ(got, c.expected) << "got " << describe(got) << " want " << describe(c.expected);
    }
}

TEST(TerminalInput, CharactersAndControlKeys) {
    // The NUL of Ctrl+Space is built with a count, because a "\0" literal would convert to an
    // empty string and feed nothing.
    run_cases(
        {
            {"letter", {"a"}, {K(0x61, 0x1E)}},
            {"capital implies Shift", {"A"}, {K(0x41, 0x1E, shift)}},
            {"shifted symbol", {"?"}, {K(0x3F, 0x35, shift)}},
            {"digits and punctuation", {"1,."}, {K(0x31, 0x02), K(0x2C, 0x33), K(0x2E, 0x34)}},
            {"space", {" "}, {K(0x20, 0x39)}},
            {"Ctrl+E moves up", {"\x05"}, {K(0x05, 0x12, ctrl)}},
            {"Ctrl+S is a key, not flow control", {"\x13"}, {K(0x13, 0x1F, ctrl)}},
            {"Ctrl+Q", {"\x11"}, {K(0x11, 0x10, ctrl)}},
            {"Ctrl+C is a key, not a signal", {"\x03"}, {K(0x03, 0x2E, ctrl)}},
            {"Ctrl+Z is a key, not a stop", {"\x1a"}, {K(0x1A, 0x2C, ctrl)}},
            {"Ctrl+backslash", {"\x1c"}, {K(0x1C, 0x2B, ctrl)}},
            {"Ctrl+J", {"\n"}, {K(0x0A, 0x24, ctrl)}},
            {"Tab", {"\t"}, {K(0x09, 0x0F)}},
            {"Enter", {"\r"}, {K(0x0D, 0x1C)}},
            {"Back Space as DEL", {"\x7f"}, {K(0x08, 0x0E)}},
            {"Back Space as BS", {"\x08"}, {K(0x08, 0x0E)}},
            {"Ctrl+Space", {std::string(1, '\0')}, {K(0x20, 0x39, ctrl)}},
        },
        false);
}

// The modifier parameter is one more than a sum of Shift 1, Alt 2 and Ctrl 4: in "\x1b[1;5H" 5 - 1
// = 4 is Ctrl, and Home's scan code 0x47 becomes 0x77. Shifted arrows keep their scan code, while
// Shift+F1 moves from 0x3B to 0x54. Keys without a BIOS code must give no event at all.
TEST(TerminalInput, CursorEditingAndFunctionKeys) {
    run_cases(
        {
            {"arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {K(0, 0x48), K(0, 0x50), K(0, 0x4D), K(0, 0x4B)}},
            {"application-mode arrows", {"\x1bOA\x1bOD"}, {K(0, 0x48), K(0, 0x4B)}},
            {"Home and End", {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH"}, {K(0, 0x47), K(0, 0x4F), K(0, 0x47), K(0, 0x4F), K(0, 0x47)}},
            {"rxvt Home and End", {"\x1b[7~\x1b[8~"}, {K(0, 0x47), K(0, 0x4F)}},
            {"Ins Del PgUp PgDn", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, {K(0, 0x52), K(0, 0x53), K(0, 0x49), K(0, 0x51)}},
            {"F1-F4", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {K(0, 0x3B), K(0, 0x3C), K(0, 0x3D), K(0, 0x3E)}},
            {"F1-F4 of rxvt", {"\x1b[11~\x1b[14~"}, {K(0, 0x3B), K(0, 0x3E)}},
            {"F1-F5 of the console", {"\x1b[[A\x1b[[E"}, {K(0, 0x3B), K(0, 0x3F)}},
            {"F5-F10", {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
             {K(0, 0x3F), K(0, 0x40), K(0, 0x41), K(0, 0x42), K(0, 0x43), K(0, 0x44)}},
            {"F11 has no BIOS code", {"\x1b[23~"}, {}},
            {"Shift+Down", {"\x1b[1;2B"}, {K(0, 0x50, shift)}},
            {"Shift+Left and Shift+Right", {"\x1b[1;2D\x1b[1;2C"}, {K(0, 0x4B, shift), K(0, 0x4D, shift)}},
            {"Shift+Up of rxvt", {"\x1b[a"}, {K(0, 0x48, shift)}},
            {"Ctrl+Home", {"\x1b[1;5H"}, {K(0, 0x77, ctrl)}},
            {"Ctrl+Home of rxvt", {"\x1b[7^"}, {K(0, 0x77, ctrl)}},
            {"Ctrl+Left and Ctrl+Right", {"\x1b[1;5D\x1b[1;5C"}, {K(0, 0x73, ctrl), K(0, 0x74, ctrl)}},
            {"Ctrl+Left of rxvt", {"\x1bOd"}, {K(0, 0x73, ctrl)}},
            {"Ctrl+Up and Ctrl+Down: the BIOS gives nothing", {"\x1b[1;5A\x1b[1;5B"}, {}},
            {"Ctrl+PgDn", {"\x1b[6;5~"}, {K(0, 0x76, ctrl)}},
            {"Shift+F1", {"\x1b[1;2P"}, {K(0, 0x54, shift)}},
            {"Shift+F3 looks like a cursor report", {"\x1b[1;2R"}, {K(0, 0x56, shift)}},
            {"Alt+F10", {"\x1b[21;3~"}, {K(0, 0x71, alt)}},
            {"Shift+Tab", {"\x1b[Z"}, {K(0x00, 0x0F, shift)}},
            {"keypad Enter", {"\x1bOM"}, {K(0x0D, 0x1C)}},
            {"mouse and other reports are dropped", {"\x1b[?1;2$y\x1b[8;25;80t"}, {}},
        },
        false);
}

// An Esc byte may be the key, an Alt prefix or the start of a sequence, so it is held back until
// more bytes or the time-out decide. Of two in a row, the second settles the first as a key and is
// itself still open: a following "[B" makes it Down. Alt+O has the same doubt, as "\x1bO" also
// begins F1.
TEST(TerminalInput, EscAltAndSplitReads) {
    run_cases(
        {
            {"lone Esc once nothing follows", {"\x1b"}, {K(0x1B, 0x01)}, true},
            {"lone Esc waits for more", {"\x1b"}, {}},
            {"Esc pressed twice", {"\x1b\x1b"}, {K(0x1B, 0x01), K(0x1B, 0x01)}, true},
            {"Esc before a sequence", {"\x1b\x1b[B"}, {K(0x1B, 0x01), K(0, 0x50)}},
            {"Alt+X", {"\x1bx"}, {K(0x00, 0x2D, alt)}},
            {"Alt+Ctrl+E", {"\x1b\x05"}, {K(0x00, 0x12, ctrl | alt)}},
            {"Alt+O once nothing follows", {"\x1bO"}, {K(0x00, 0x18, alt)}, true},
            {"a sequence split over reads", {"\x1b", "[", "1;", "2B"}, {K(0, 0x50, shift)}},
            {"a UTF-8 character split over reads", {"\xe3\x81", "\x82"}, {K(0x82, 0), K(0xA0, 0)}},
            {"a character cut short is dropped", {"\xe3\x81"}, {}, true},
        },
        false);
}

// Text beyond ASCII comes as one keystroke per Shift-JIS byte, with scan code 0: the UTF-8 bytes
// E3 81 82 give 82 and then A0.
TEST(TerminalInput, TextArrivesAsShiftJisBytes) {
    run_cases(
        {
            {"hiragana", {"\xe3\x81\x82"}, {K(0x82, 0), K(0xA0, 0)}},
            {"kanji after ASCII", {"a\xe6\xbc\xa2"}, {K(0x61, 0x1E), K(0x8A, 0), K(0xBF, 0)}},
            {"half-width katakana is one byte", {"\xef\xbd\xb1"}, {K(0xB1, 0)}},
            {"no Shift-JIS form: nothing", {"\xf0\x9f\x98\x80"}, {}},
            {"a malformed byte is skipped", {"\xff" "a"}, {K(0x61, 0x1E)}},
        },
        false);

    TerminalCharset euc("EUC-JP");
    // Stops here if the charset turned out to be UTF-8, as the rows below would then test the
    // wrong decoding.
    ASSERT_FALSE(euc.utf8());
    run_cases(
        {
            {"EUC-JP hiragana", {"\xa4\xa2"}, {K(0x82, 0), K(0xA0, 0)}},
            {"EUC-JP half-width katakana", {"\x8e\xb1"}, {K(0xB1, 0)}},
            {"EUC-JP split over reads", {"\xb4", "\xc1"}, {K(0x8A, 0), K(0xBF, 0)}},
            {"EUC-JP keys still decode", {"\x1b[A" "\x05"}, {K(0, 0x48), K(0x05, 0x12, ctrl)}},
        },
        false, &euc);

    TerminalCharset sjis("SHIFT_JIS");
    ASSERT_FALSE(sjis.utf8());
    // The trail byte 0x40 is also ASCII "@". After the lead byte 0x8A it must stay half of the
    // character, so it is expected with scan code 0 and not as a key.
    run_cases(
        {
            {"Shift-JIS kanji with an ASCII trail byte", {"\x8a\x40"}, {K(0x8A, 0), K(0x40, 0)}},
            {"Shift-JIS half-width katakana", {"\xb1"}, {K(0xB1, 0)}},
        },
        false, &sjis);
}

// A change of modifiers is reported ahead of the key that reveals it, and not again while it
// lasts: Shift down and then Shift+Enter give a single held(shift). A key that arrives without
// Shift proves that the release was lost, so held(0) comes before it. An event type of 3 after the
// colon is a release and gives no keystroke; 2 is a repeat and does.
TEST(TerminalInput, KeyboardProtocolEvents) {
    // The character may come from the key's text (65), the layout's shifted key (50:34 gives 0x22)
    // or, with neither, the US layout (49 gives 0x21). The scan code follows the character: 0x22
    // gets 0x28, the US quote key, though the key pressed was 2. Ctrl with a Cyrillic key uses the
    // base layout key, 99, and gives 0x03.
    run_cases(
        {
            {"Esc is unambiguous", {"\x1b[27u"}, {K(0x1B, 0x01)}},
            {"Shift pressed alone, then released", {"\x1b[57441;2u", "\x1b[57441;1:3u"}, {held(shift), held(0)}},
            {"right Shift", {"\x1b[57447;2u"}, {held(0x01)}},
            {"Ctrl alone", {"\x1b[57442;5u"}, {held(ctrl)}},
            {"Shift+Enter edits", {"\x1b[13;2u"}, {held(shift), K(0x0D, 0x1C, shift)}},
            {"held Shift then Enter", {"\x1b[57441;2u\x1b[13;2u"}, {held(shift), K(0x0D, 0x1C, shift)}},
            {"a key without Shift ends a lost Shift", {"\x1b[57441;2u\x1b[97u"}, {held(shift), held(0), K(0x61, 0x1E)}},
            {"letter", {"\x1b[97u"}, {K(0x61, 0x1E)}},
            {"letter with its text", {"\x1b[97;2;65u"}, {held(shift), K(0x41, 0x1E, shift)}},
            {"shifted key of the layout", {"\x1b[50:34;2u"}, {held(shift), K(0x22, 0x28, shift)}},
            {"Shift+digit by the US layout", {"\x1b[49;2u"}, {held(shift), K(0x21, 0x02, shift)}},
            {"Ctrl+C", {"\x1b[99;5u"}, {held(ctrl), K(0x03, 0x2E, ctrl)}},
            {"Ctrl+Z", {"\x1b[122;5u"}, {held(ctrl), K(0x1A, 0x2C, ctrl)}},
            {"Ctrl by the base layout key", {"\x1b[1089::99;5u"}, {held(ctrl), K(0x03, 0x2E, ctrl)}},
            {"releases are not keys", {"\x1b[97;1:3u\x1b[1;1:3A"}, {}},
            {"repeats are", {"\x1b[1;1:2B"}, {K(0, 0x50)}},
            {"Enter Tab Back Space", {"\x1b[13u\x1b[9u\x1b[127u"}, {K(0x0D, 0x1C), K(0x09, 0x0F), K(0x08, 0x0E)}},
            {"F3 as the protocol sends it", {"\x1b[13~"}, {K(0, 0x3D)}},
            {"Ctrl+Home", {"\x1b[1;5H"}, {held(ctrl), K(0, 0x77, ctrl)}},
            {"keypad", {"\x1b[57400u\x1b[57414u\x1b[57419u"}, {K(0x31, 0x02), K(0x0D, 0x1C), K(0, 0x48)}},
            {"Caps Lock alone is nothing", {"\x1b[57358u"}, {}},
            {"Japanese text of a key", {"\x1b[12354;;12354u"}, {K(0x82, 0), K(0xA0, 0)}},
            {"committed text as plain bytes", {"\xe6\xbc\xa2"}, {K(0x8A, 0), K(0xBF, 0)}},
        },
        true);
}

TEST(TerminalInput, AnswersToQueries) {
    using Kind = TerminalEvent::Kind;
    // Run with the protocol off, because the flags reply has to be understood before the protocol
    // can be in use.
    run_cases(
        {
            {"the protocol's flags", {"\x1b[?31u"}, {answer(Kind::keyboard_protocol, 31)}},
            {"device attributes", {"\x1b[?62;22c"}, {answer(Kind::device_attributes)}},
            {"focus", {"\x1b[I\x1b[O"}, {answer(Kind::focus_in), answer(Kind::focus_out)}},
        },
        false);

    TerminalInput input;
    input.expect_cursor_report();
    Events out;
    // Both sequences share one feed, so the expectation has to end with the first report itself,
    // not with the end of the read.
    input.feed("\x1b[2;3R\x1b[1;2R", out);
    // The expected report, then Shift+F3 once none is expected any more.
    EXPECT_EQ(out, (Events{answer(Kind::cursor_report, 0, 2, 3), K(0, 0x56, shift)})) << describe(out);
}

}  // namespace
