#include "frontends/terminal_front_end.hpp"

#include <signal.h>

#include <algorithm>

#include "frontends/interrupt_key.hpp"
#include "machine/display/sjis.hpp"
#include "machine/pc/clock.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"
#include "machine/pc/video.hpp"

namespace frontends {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto tick_period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / machine::Clock::ticks_per_second));
// How long the end of a run waits for the answers to its queries, which
// would otherwise reach the shell as typed input.
constexpr auto answer_wait = std::chrono::milliseconds(200);

// The second screen, no automatic wrap (a character in the last column
// must not scroll the page), no cursor.
constexpr std::string_view enter_page = "\x1b[?1049h\x1b[?7l\x1b[?25l";
constexpr std::string_view leave_page = "\x1b[m\x1b[?25h\x1b[?7h\x1b[?1049l";
// Disambiguated keys, press and release events, alternate keys, every key as
// an escape code (so a modifier alone is reported), and the text of a key.
constexpr std::string_view push_protocol = "\x1b[>31u\x1b[?1004h";
constexpr std::string_view pop_protocol = "\x1b[<u\x1b[?1004l";
// Where an ambiguous character takes the cursor tells its width; then
// whether the keyboard protocol is spoken; the attributes query, answered by
// every terminal, comes last and so closes the answers.
constexpr std::string_view probe_row = "\x1b[2;1H\xe2\x94\x80\x1b[6n";
constexpr std::string_view queries = "\x1b[?u\x1b[c";

// How long a wait on a host program lasts when the host cannot tell its end.
constexpr auto host_look = std::chrono::milliseconds(20);

constexpr int page_columns = machine::ScreenText::width;
constexpr int page_rows = machine::ScreenText::height;

}  // namespace

std::optional<CellPlace> cursor_place(const machine::ScreenText& screen, bool bios_cursor_visible, int bios_row,
                                      int bios_column) {
    for (int row = 1; row <= page_rows; ++row)
        for (int column = 1; column <= page_columns; ++column)
            if (screen.at(column, row).cursor && screen.at(column, row).cells != 0) return CellPlace{column, row};
    if (!bios_cursor_visible) return std::nullopt;
    return CellPlace{std::clamp(bios_column + 1, 1, page_columns), std::clamp(bios_row + 1, 1, page_rows)};
}

TerminalFrontEnd::TerminalFrontEnd(TerminalDevice& device, TerminalCharset charset)
    : device_(device), charset_(std::move(charset)), input_(&charset_), painter_(charset_) {
    device_.set_raw_modes();
}

TerminalFrontEnd::~TerminalFrontEnd() { finish(); }

void TerminalFrontEnd::write(std::string_view bytes) {
    if (!bytes.empty()) device_.write(bytes);
}

void TerminalFrontEnd::update_restore_bytes() {
    std::string bytes;
    if (protocol_pushed_) bytes += pop_protocol;
    if (phase_ == Phase::page) bytes += leave_page;
    else if (phase_ == Phase::host_output) bytes += "\x1b[m\x1b[?25h";
    device_.set_restore_bytes(bytes);
}

void TerminalFrontEnd::keys_on() {
    device_.set_raw_modes();
    if (protocol_ && !protocol_pushed_) {
        write(push_protocol);
        protocol_pushed_ = true;
    }
}

void TerminalFrontEnd::keys_off() {
    if (protocol_pushed_) {
        write(pop_protocol);
        protocol_pushed_ = false;
    }
    input_.forget_held();
    device_.restore_modes();
}

void TerminalFrontEnd::probe() {
    queried_ = true;
    answers_outstanding_ = true;
    std::string out(enter_page);
    if (charset_.utf8()) {
        out += probe_row;
        input_.expect_cursor_report();
    }
    out += queries;
    write(out);
    drain_answers();
    // Said only when the terminal answered: one that answers nothing may
    // still be reporting late.
    // The notice goes to the terminal's own screen, where it stays readable.
    if (!answers_outstanding_ && !protocol_) write("\x1b[?1049l" + std::string(no_protocol_notice));
}

void TerminalFrontEnd::page_on() {
    if (!queried_) probe();
    // Entered again after the probe: the second screen starts blank.
    write(enter_page);
    phase_ = Phase::page;
    painter_.invalidate();
    notice_shown_ = false;
    size_known_ = false;
    update_restore_bytes();
}

void TerminalFrontEnd::page_off() {
    write(leave_page);
    painter_.invalidate();
}

void TerminalFrontEnd::release_terminal() {
    if (phase_ == Phase::finished) return;
    if (phase_ == Phase::page) page_off();
    keys_off();
    // A host program starts at the top of a cleared screen, whatever the
    // last one left there.
    write("\x1b[m\x1b[H\x1b[2J");
    host_line_start_ = true;
    phase_ = Phase::host;
    device_.give_interrupt_keys(true);
    update_restore_bytes();
}

void TerminalFrontEnd::reclaim_terminal() {
    if (phase_ != Phase::host) return;
    device_.give_interrupt_keys(false);
    keys_on();
    phase_ = Phase::host_output;
    update_restore_bytes();
}

void TerminalFrontEnd::host_text(std::string_view utf8) {
    if (phase_ != Phase::host && phase_ != Phase::host_output) return;
    write(charset_.convert(utf8));
    if (!utf8.empty()) host_line_start_ = utf8.back() == '\n';
}

void TerminalFrontEnd::drain_answers() {
    const auto until = Clock::now() + answer_wait;
    std::vector<TerminalEvent> events;
    while (answers_outstanding_ && !device_.gone()) {
        if (device_.wait(until) == TerminalDevice::Wake::timeout) break;
        std::string bytes;
        if (!device_.read_available(bytes)) break;
        events.clear();
        input_.feed(bytes, events);
        handle(events);
        if (Clock::now() >= until) break;
    }
}

void TerminalFrontEnd::finish(std::string_view last_page) {
    if (phase_ == Phase::finished) return;
    if (phase_ != Phase::host) drain_answers();
    const bool show_page = phase_ == Phase::untouched || phase_ == Phase::page;
    if (phase_ == Phase::page) page_off();
    // The shell's prompt starts a line of its own after the host's text.
    if ((phase_ == Phase::host_output || phase_ == Phase::host) && !host_line_start_) write("\r\n");
    if (phase_ != Phase::host) keys_off();
    phase_ = Phase::finished;
    device_.give_interrupt_keys(false);
    device_.set_restore_bytes({});
    if (show_page && !last_page.empty()) write(charset_.convert(last_page));
}

void TerminalFrontEnd::suspend() {
    const Phase was = phase_;
    if (was == Phase::page) page_off();
    if (was != Phase::host) keys_off();
    device_.set_restore_bytes({});
    device_.stop_now();
    device_.take_continued();
    if (was != Phase::host) keys_on();
    if (was == Phase::page) page_on();
    update_restore_bytes();
}

void TerminalFrontEnd::take_signals() {
    if (const int sig = device_.take_quit_signal()) throw RunInterrupted{sig};
    if (device_.gone()) throw RunInterrupted{SIGHUP};
    if (device_.take_resize()) size_known_ = false;
    if (device_.take_suspend()) suspend();
    if (device_.take_continued() && phase_ != Phase::host) {
        // Stopped and continued from outside: whoever had the terminal
        // meanwhile may have changed its modes.
        keys_on();
        if (phase_ == Phase::page) page_on();
    }
}

void TerminalFrontEnd::refresh(machine::Machine& m) {
    switch (phase_) {
    case Phase::host:
    case Phase::finished:
        return;
    case Phase::host_output:
        if (m.video().needs_setup()) return;
        page_on();
        break;
    case Phase::untouched:
        page_on();
        break;
    case Phase::page:
        break;
    }
    if (!size_known_) {
        size_ = device_.size();
        size_known_ = true;
        painter_.invalidate();
    }
    const bool too_small = (size_.columns > 0 && size_.columns < page_columns) || (size_.rows > 0 && size_.rows < page_rows);
    if (too_small) {
        if (!notice_shown_) {
            std::string out;
            painter_.paint_notice("zarvoj needs 80x25; the terminal is " + std::to_string(size_.columns) + "x" +
                                      std::to_string(size_.rows),
                                  size_.columns, out);
            write(out);
            notice_shown_ = true;
        }
        return;
    }
    notice_shown_ = false;

    const machine::Video& video = m.video();
    const CursorState cursor{video.cursor_visible(), video.cursor_row(), video.cursor_col()};
    const std::span<const std::uint8_t> vram = video.memory();
    const bool same = painter_.valid() && cursor == last_cursor_ && last_vram_.size() == vram.size() &&
                      std::equal(vram.begin(), vram.end(), last_vram_.begin());
    if (same) return;
    last_vram_.assign(vram.begin(), vram.end());
    last_cursor_ = cursor;
    machine::decode_screen(vram, m.glyphs(), screen_);
    std::string out;
    painter_.paint(screen_, cursor_place(screen_, cursor.visible, cursor.row, cursor.column), out);
    write(out);
}

void TerminalFrontEnd::handle(const std::vector<TerminalEvent>& events) {
    for (const TerminalEvent& e : events) {
        switch (e.kind) {
        case TerminalEvent::Kind::key:
            if (e.stroke.character == sticky_shift_character) {
                sticky_shift_ = !sticky_shift_;
                modifiers_changed_ = true;
                break;
            }
            keys_.push_back(e.stroke);
            if (sticky_shift_) {
                keys_.back().shift |= machine::shift_bits::left_shift;
                sticky_shift_ = false;
            }
            break;
        case TerminalEvent::Kind::modifiers:
            modifiers_changed_ = true;
            break;
        case TerminalEvent::Kind::keyboard_protocol:
            if (!protocol_) {
                protocol_ = true;
                input_.set_protocol(true);
                if (phase_ == Phase::page || phase_ == Phase::host_output || phase_ == Phase::untouched) {
                    write(push_protocol);
                    protocol_pushed_ = true;
                }
                update_restore_bytes();
            }
            break;
        case TerminalEvent::Kind::device_attributes:
            answers_outstanding_ = false;
            break;
        case TerminalEvent::Kind::cursor_report:
            // The probe stood in column 1: a narrow character left the cursor in 2.
            painter_.set_ambiguous_width(e.column >= 3 ? AmbiguousWidth::wide : AmbiguousWidth::narrow);
            break;
        case TerminalEvent::Kind::focus_out:
            // Key releases go elsewhere now; nothing stays held.
            input_.forget_held();
            modifiers_changed_ = true;
            break;
        case TerminalEvent::Kind::focus_in:
            break;
        }
    }
}

std::uint8_t TerminalFrontEnd::held_flags() const {
    return static_cast<std::uint8_t>(input_.held() | (sticky_shift_ ? machine::shift_bits::left_shift : 0));
}

bool TerminalFrontEnd::deliver_keys(machine::Machine& m) {
    machine::KeyboardBios& keyboard = m.keyboard();
    bool delivered = false;
    while (!keys_.empty() && keyboard.room() > 0) {
        // Both bytes of a double-byte character go together.
        const machine::KeyStroke first = keys_.front();
        const bool pair = first.scan == 0 && machine::is_sjis_lead(first.character) && keys_.size() > 1 &&
                          keys_[1].scan == 0;
        if (pair && keyboard.room() < 2) break;
        keys_.pop_front();
        keyboard.push(first);
        if (!delivered) keyboard.set_shift_flags(first.shift);
        if (pair) {
            keyboard.push(keys_.front());
            keys_.pop_front();
        }
        delivered = true;
    }
    return delivered;
}

void TerminalFrontEnd::poll_terminal(std::optional<Clock::time_point> deadline, int other) {
    if (input_.waiting()) deadline = deadline ? std::min(*deadline, escape_deadline_) : escape_deadline_;
    const TerminalDevice::Wake wake = device_.wait(deadline, other);
    std::vector<TerminalEvent> events;
    if (wake == TerminalDevice::Wake::input) {
        std::string bytes;
        if (!device_.read_available(bytes)) return;
        input_.feed(bytes, events);
        if (input_.waiting() && !bytes.empty()) escape_deadline_ = Clock::now() + escape_wait;
    } else if (wake == TerminalDevice::Wake::timeout && input_.waiting() && Clock::now() >= escape_deadline_) {
        input_.time_out(events);
    }
    handle(events);
}

// A tool's output or a long scan shows as it happens, and a signal ends the
// run even while the program does not wait.
void TerminalFrontEnd::while_busy(machine::Machine& m) {
    take_signals();
    refresh(m);
}

// A long extraction writes nothing to the program between its messages:
// they reach the terminal as they are written, a few pictures a second at
// most, and the page as it stands before each tool starts.
void TerminalFrontEnd::show_work(machine::Machine& m, bool starting) {
    // Text written before the program first waits (its usage) stays on the
    // terminal's own screen.
    if (phase_ == Phase::untouched) return;
    const auto now = Clock::now();
    if (!starting && now < next_work_picture_) return;
    next_work_picture_ = now + work_picture;
    take_signals();
    refresh(m);
}

// A busy program's key check (Esc during a scan) sees what the terminal has
// sent, without waiting for more.
void TerminalFrontEnd::look_for_keys(machine::Machine& m) {
    // Before the first picture the terminal's answers to the probe may be
    // waiting; they are read with it.
    if (phase_ != Phase::page && phase_ != Phase::host_output) return;
    const auto now = Clock::now();
    if (now < next_key_look_) return;
    next_key_look_ = now + busy_key_look;
    take_signals();
    poll_terminal(now);
    take_signals();
    deliver_keys(m);
}

// A host program that has the terminal reads the keys itself, and the
// terminal sends it the interrupt key's signal; a tool working for a
// stand-in leaves the keys here, and the interrupt key ends it. Other keys
// typed meanwhile wait for the program.
machine::HostProgramWatch TerminalFrontEnd::wait_on_host(machine::Machine& m, int ended) {
    take_signals();
    const std::optional<Clock::time_point> deadline =
        ended < 0 ? std::optional(Clock::now() + host_look) : std::nullopt;
    if (phase_ == Phase::host || phase_ == Phase::finished) {
        device_.wait(deadline, ended, false);
        take_signals();
        return machine::HostProgramWatch::goes_on;
    }
    refresh(m);
    // The first picture waits for the terminal's answers, and keys typed
    // meanwhile are in already.
    if (take_interrupt_key(keys_)) return machine::HostProgramWatch::end_it;
    poll_terminal(deadline, ended);
    take_signals();
    return take_interrupt_key(keys_) ? machine::HostProgramWatch::end_it : machine::HostProgramWatch::goes_on;
}

void TerminalFrontEnd::wait_for_input(machine::Machine& m, bool must_get_key) {
    machine::KeyboardBios& keyboard = m.keyboard();
    // A modifier stays in the flags only while the terminal says it is held.
    if (keyboard.pending() == 0) keyboard.set_shift_flags(held_flags());
    for (;;) {
        take_signals();
        refresh(m);
        const bool was_empty = keyboard.pending() == 0;
        if (deliver_keys(m) && was_empty) return;
        if (keyboard.pending() > 0) return;
        if (modifiers_changed_) {
            modifiers_changed_ = false;
            keyboard.set_shift_flags(held_flags());
            if (!must_get_key) return;
        }
        // Asleep until keys come or the next tick that changes anything;
        // the ticks in between are counted when the wait ends.
        std::optional<Clock::time_point> due = m.next_timer_event();
        if (due) {
            const auto now = Clock::now();
            if (*due <= now) {
                // The end of the wait delivers a tick that fell due.
                if (!must_get_key) return;
                m.deliver_due_ticks();
                due = m.next_timer_event();
                // Interrupts are off: wait a tick's time all the same.
                if (due && *due <= now) due = now + tick_period;
            }
        }
        poll_terminal(due);
        if (due && Clock::now() >= *due && keys_.empty() && !modifiers_changed_) {
            if (!must_get_key) return;
            // A blocking read lets the timer run, as the PC's does.
            m.deliver_due_ticks();
        }
    }
}

}  // namespace frontends
