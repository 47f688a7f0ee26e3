/*
 * Draws the bytes written to the DOS console into graphics memory and, when the host terminal is
 * in use, passes them on as UTF-8 text. Each write loads the cursor from the video state, feeds
 * the bytes one by one through a small state machine and stores the cursor again. Bytes end up as
 * cursor moves, control sequences or glyphs fetched from the font driver. An unfinished sequence
 * or double-byte character is kept between writes, so a caller may split its text at any byte.
 */
#include "machine/dos/console_device.hpp"

#include <algorithm>
#include <cstring>

#include "machine/display/sjis.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/machine.hpp"
#include "machine/pc/video.hpp"

namespace machine {

namespace {

// Scan lines are spread over four banks: line n of a cell lies in bank n % 4.
constexpr std::size_t bank_size = 0x2000;
constexpr std::size_t row_bytes = 0x140;  // one text row in one bank: 4 scan lines of 80 bytes
constexpr std::size_t line_bytes = 0x50;

// Parameters of a control sequence; an empty one reads as absent.
struct SequenceParams {
    int values[8] = {};
    bool given[8] = {};
    int count = 0;
    bool private_marker = false;

    int get(int i, int absent) const { return i < count && given[i] ? values[i] : absent; }
};

SequenceParams parse_params(std::string_view text) {
    SequenceParams p;
    if (!text.empty() && (text.front() == '?' || text.front() == '>' || text.front() == '=')) {
        p.private_marker = true;
        text.remove_prefix(1);
    }
    // There is one field even without text, so a bare "m" sequence runs its loop once with the
    // value 0 and turns reverse off.
    p.count = 1;
    for (char c : text) {
        if (c == ';') {
            // Stops at eight, which keeps the index below inside the arrays.
            if (p.count < 8) ++p.count;
            continue;
        }
        if (c < '0' || c > '9') continue;
        int& v = p.values[p.count - 1];
        // The cap rules out overflow: the value is at most 9999 before a step, so at most 99999
        // within it.
        v = std::min(v * 10 + (c - '0'), 9999);
        p.given[p.count - 1] = true;
    }
    return p;
}

}  // namespace

ConsoleDevice::ConsoleDevice(Machine& m) : machine_(m) {}

int ConsoleDevice::row() const { return machine_.video().cursor_row() + 1; }
int ConsoleDevice::column() const { return machine_.video().cursor_col() + 1; }

bool ConsoleDevice::host_terminal() const { return host_terminal_ || machine_.video().needs_setup(); }

void ConsoleDevice::write(std::string_view bytes) {
    // Decided once, so all bytes of one write are treated alike.
    host_now_ = host_terminal() && machine_.front_end() != nullptr;
    load_cursor();
    for (char c : bytes) put_byte(static_cast<std::uint8_t>(c));
    store_cursor();
    if (host_now_) flush_host();
    machine_.show_work(false);
}

void ConsoleDevice::load_cursor() {
    row_ = std::min<int>(machine_.video().cursor_row(), rows - 1);
    col_ = std::min<int>(machine_.video().cursor_col(), columns - 1);
    // A cursor that is not where the last write left it was moved by someone else, so the wrap
    // still owed there no longer applies.
    if (row_ != left_row_ || col_ != left_col_) wrap_pending_ = false;
}

// Uses INT 10h function 02h through the vector, so a program that has hooked the interrupt sees
// the move too.
void ConsoleDevice::store_cursor() {
    Regs r;
    r.set_ah(0x02);
    r.set_bh(0);
    r.set_dh(static_cast<std::uint8_t>(row_));
    r.set_dl(static_cast<std::uint8_t>(col_));
    machine_.call_far(machine_.vectors().get(0x10), r);
    left_row_ = row_;
    left_col_ = col_;
}

void ConsoleDevice::put_byte(std::uint8_t b) {
    switch (state_) {
    case State::escape:
        if (b == '[') {
            state_ = State::sequence;
            params_.clear();
        } else {
            state_ = State::text;  // other escapes mean nothing here
        }
        return;
    case State::sequence:
        // The final byte ends a sequence; digits, ";" and "?" lie below 40h and are collected. A
        // control byte or a 33rd parameter byte abandons the sequence and is itself dropped.
        if (b >= 0x40 && b <= 0x7E) {
            state_ = State::text;
            run_sequence(static_cast<char>(b));
        } else if (b < 0x20 || params_.size() >= 32) {
            state_ = State::text;  // not a sequence after all
        } else {
            params_ += static_cast<char>(b);
        }
        return;
    case State::text:
        break;
    }
    if (lead_ != 0) {
        // Whatever follows a lead byte is its second byte.
        const std::uint16_t code = static_cast<std::uint16_t>(lead_ << 8 | b);
        // Both bytes are added only once the pair is complete, so flush_host never converts half a
        // character when a write ends after a lead byte.
        if (host_now_) {
            host_out_ += static_cast<char>(lead_);
            host_out_ += static_cast<char>(b);
        }
        lead_ = 0;
        put_char(code, true);
        return;
    }
    if (b == 0x1B) {
        state_ = State::escape;
    } else if (b < 0x20 || b == 0x7F) {
        control(b);
    } else if (is_sjis_lead(b)) {
        lead_ = b;
    } else {
        if (host_now_) host_out_ += static_cast<char>(b);
        put_char(b, false);
    }
}

void ConsoleDevice::control(std::uint8_t b) {
    switch (b) {
    case '\r':
        col_ = 0;
        wrap_pending_ = false;
        break;
    case '\n':
        wrap_pending_ = false;
        line_feed();
        break;
    case '\b':
        wrap_pending_ = false;
        if (col_ > 0) --col_;
        break;
    case '\t':
        if (host_now_) host_out_ += '\t';
        // Draws at least one blank, so a tab at column 8 goes on to 16. In the last of 80 columns
        // the cursor stays at 79, which is no multiple of 8, and only the pending wrap ends the
        // loop.
        do {
            put_char(' ', false);
        } while (!wrap_pending_ && col_ % 8 != 0);
        // Skips the line at the end that would send the tab a second time.
        return;
    case '\a':
        break;  // heard on the host terminal only
    default:
        return;  // the rest draw nothing
    }
    if (host_now_) host_out_ += static_cast<char>(b);
}

void ConsoleDevice::line_feed() {
    if (row_ < rows - 1)
        ++row_;
    else
        scroll_up();
}

void ConsoleDevice::put_char(std::uint16_t code, bool wide) {
    // The wrap waits for the next character, so text that just fills the bottom row does not
    // scroll the screen.
    if (wrap_pending_) {
        wrap_pending_ = false;
        col_ = 0;
        line_feed();
    }
    if (wide && col_ == columns - 1) {
        // A double-byte character is never split across rows.
        col_ = 0;
        line_feed();
    }

    // The font driver, asked as the program asks it (INT 60h). A driver that
    // does not answer leaves ES:SI at 0:0, which then means a blank cell.
    auto ask_font = [&](std::uint8_t function, std::uint16_t dx, std::size_t size) -> const std::uint8_t* {
        Regs r;
        r.set_ah(function);
        r.dx = dx;
        machine_.call_far(machine_.vectors().get(0x60), r);
        // Function 10h returns its table in ES:BX, the other one its pattern in ES:SI.
        const FarPtr at = function == 0x10 ? FarPtr{r.es, r.bx} : FarPtr{r.es, r.si};
        if (at.linear() == 0) return nullptr;
        auto bytes = machine_.memory().view(at, size);
        return bytes.empty() ? nullptr : bytes.data();
    };

    if (wide) {
        const std::uint8_t* pattern = ask_font(0x03, code, 32);
        // The pattern holds the left and right byte of each scan line in turn, so the left cell
        // takes bytes 0, 2, 4 and the right cell 1, 3, 5.
        draw_cell(row_, col_, pattern, 2);
        draw_cell(row_, col_ + 1, pattern ? pattern + 1 : nullptr, 2);
        col_ += 2;
    } else {
        const std::uint8_t b = static_cast<std::uint8_t>(code);
        // The sum runs from 8540h for A1h to 857Eh for DFh.
        if (b >= 0xA1 && b <= 0xDF) {
            // Half-width katakana come from the driver's half-width codes.
            draw_cell(row_, col_, ask_font(0x03, static_cast<std::uint16_t>(0x849F + b), 32), 2);
        } else if (b == 0x5C) {
            draw_cell(row_, col_, ask_font(0x03, 0x80DA, 32), 2);
        } else {
            // Codes without a glyph here become a blank. The table has 16 bytes for each code, so
            // "A", code 65, starts at byte 1040.
            const std::uint8_t shown = (b < 0x19 || b > 0x7E) ? 0x20 : b;
            const std::uint8_t* table = ask_font(0x10, 0, 256 * 16);
            draw_cell(row_, col_, table ? table + 16 * shown : nullptr, 1);
        }
        col_ += 1;
    }
    if (col_ >= columns) {
        // The cursor has to stay on the screen for store_cursor, so the flag remembers that the
        // row is full.
        col_ = columns - 1;
        wrap_pending_ = true;
    }
}

void ConsoleDevice::draw_cell(int row, int col, const std::uint8_t* scan_lines, int stride) {
    auto vram = machine_.video_memory();
    const std::size_t base = static_cast<std::size_t>(row) * row_bytes + static_cast<std::size_t>(col);
    for (int j = 0; j < 16; ++j) {
        std::uint8_t byte = scan_lines ? scan_lines[j * stride] : 0;
        if (reverse_) byte = static_cast<std::uint8_t>(~byte);
        vram[base + bank_size * (j % 4) + line_bytes * (j / 4)] = byte;
    }
}

void ConsoleDevice::scroll_up() {
    auto vram = machine_.video_memory();
    // A row has the same offset in each bank, so the banks move alike. The ranges overlap, which
    // calls for memmove.
    for (std::size_t bank = 0; bank < 4; ++bank) {
        std::uint8_t* start = vram.data() + bank * bank_size;
        std::memmove(start, start + row_bytes, row_bytes * (rows - 1));
        std::memset(start + row_bytes * (rows - 1), 0, row_bytes);
    }
}

void ConsoleDevice::clear_rows(int first_row, int last_row) {
    // Both ends are inclusive and an empty range is normal: erasing below the bottom row or above
    // the top one asks for it.
    if (first_row > last_row) return;
    auto vram = machine_.video_memory();
    for (std::size_t bank = 0; bank < 4; ++bank)
        std::memset(vram.data() + bank * bank_size + row_bytes * first_row, 0, row_bytes * (last_row - first_row + 1));
}

void ConsoleDevice::clear_cells(int row, int first_col, int last_col) {
    if (first_col > last_col) return;
    auto vram = machine_.video_memory();
    for (int j = 0; j < 16; ++j) {
        const std::size_t at = row * row_bytes + bank_size * (j % 4) + line_bytes * (j / 4) + first_col;
        std::memset(vram.data() + at, 0, last_col - first_col + 1);
    }
}

void ConsoleDevice::run_sequence(char final_byte) {
    const SequenceParams p = parse_params(params_);
    if (p.private_marker) return;  // terminal modes of other consoles
    bool known = true;
    switch (final_byte) {
    case 'H':
    case 'f':
        // Positions count from 1 in the sequence and from 0 here. On 80 columns "0;200" gives row
        // 0 and column 79.
        row_ = std::clamp(p.get(0, 1), 1, rows) - 1;
        col_ = std::clamp(p.get(1, 1), 1, columns) - 1;
        wrap_pending_ = false;
        break;
    case 'A':
        // The inner max makes an explicit 0 move one row, as an absent count does.
        row_ = std::max(row_ - std::max(p.get(0, 1), 1), 0);
        wrap_pending_ = false;
        break;
    case 'B':
        row_ = std::min(row_ + std::max(p.get(0, 1), 1), rows - 1);
        wrap_pending_ = false;
        break;
    case 'C':
        col_ = std::min(col_ + std::max(p.get(0, 1), 1), columns - 1);
        wrap_pending_ = false;
        break;
    case 'D':
        col_ = std::max(col_ - std::max(p.get(0, 1), 1), 0);
        wrap_pending_ = false;
        break;
    case 'm':
        for (int i = 0; i < p.count; ++i) {
            // Values other than 0, 7 and 27 change nothing in the drawing, but the sequence still
            // goes to the host terminal.
            const int v = p.get(i, 0);
            if (v == 0 || v == 27) reverse_ = false;
            if (v == 7) reverse_ = true;
        }
        break;
    case 'J':
        switch (p.get(0, 0)) {
        case 0:
            clear_cells(row_, col_, columns - 1);
            clear_rows(row_ + 1, rows - 1);
            break;
        case 1:
            clear_rows(0, row_ - 1);
            clear_cells(row_, 0, col_);
            break;
        default:
            clear_rows(0, rows - 1);
            // Erasing everything also sends the cursor home, which the two partial forms do not.
            row_ = col_ = 0;
            break;
        }
        wrap_pending_ = false;
        break;
    case 'K':
        switch (p.get(0, 0)) {
        case 0: clear_cells(row_, col_, columns - 1); break;
        case 1: clear_cells(row_, 0, col_); break;
        default: clear_cells(row_, 0, columns - 1); break;
        }
        break;
    case 's':
        saved_row_ = row_;
        saved_col_ = col_;
        break;
    case 'u':
        row_ = saved_row_;
        col_ = saved_col_;
        wrap_pending_ = false;
        break;
    default:
        known = false;
        break;
    }
    // Only sequences acted on here are passed on, so the terminal is not sent moves that the drawn
    // screen ignored.
    if (known && host_now_) {
        host_out_ += "\x1b[";
        host_out_ += params_;
        host_out_ += final_byte;
    }
}

void ConsoleDevice::flush_host() {
    if (host_out_.empty()) return;
    const std::string utf8 = cp932_to_utf8_lossy(host_out_);
    // Emptied even when no front end takes the text, so nothing old appears in a later write.
    host_out_.clear();
    if (FrontEnd* fe = machine_.front_end()) fe->host_text(utf8);
}

}  // namespace machine
