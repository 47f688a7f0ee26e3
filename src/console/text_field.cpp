#include "console/text_field.hpp"

#include <algorithm>
#include <cstring>

#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "console/sjis_text.hpp"
#include "machine/pc/machine.hpp"
#include "state/settings.hpp"

namespace console {

namespace {

using machine::pc;

// Scan codes the field knows besides those of keyboard_input.hpp.
constexpr std::uint8_t scan_ctrl_left = 0x73;
constexpr std::uint8_t scan_ctrl_right = 0x74;
constexpr std::uint8_t scan_g = 0x22;
constexpr std::uint8_t scan_h = 0x23;
constexpr std::uint8_t scan_v = 0x2F;
constexpr std::uint8_t scan_ins = 0x52;
constexpr std::uint8_t scan_del = 0x53;

void home_hardware_cursor() {
    machine::Regs r;
    r.ax = 0x0200;
    r.bx = 0;
    r.dx = 0;
    pc().int86(0x10, r);
}

struct Key {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
    std::uint8_t shift = 0;

    bool cursor_key(std::uint8_t code) const { return character == 0 && scan == code; }
    bool ctrl(std::uint8_t code) const { return scan == code && (shift & shift::ctrl) != 0; }
    bool shifted() const { return (shift & (shift::left_shift | shift::right_shift)) != 0; }
};

// The BIOS's waiting read, then the shift state as it stands after the key.
Key wait_key() {
    machine::Regs r;
    r.ax = 0x0000;
    pc().int86(0x16, r);
    Key key;
    key.character = r.al();
    key.scan = r.ah();
    key.shift = get_shift_state();
    return key;
}

class TextField {
public:
    TextField(int column, int row, int width, char* text, bool insert_mode)
        : column_(column), row_(row), width_(width), b_(text), insert_mode_(insert_mode) {}

    void open(int start_position) {
        clear_cells(column_, row_, width_);
        put_text(column_, row_, b_, ATTR_NORMAL);
        len_ = static_cast<int>(strnlen(b_, static_cast<std::size_t>(width_)));
        pos_ = (start_position == -1 || len_ >= width_) ? 0 : len_;
        std::fill(b_ + len_, b_ + width_, ' ');
    }

    int run() {
        for (;;) {
            if (!lead_pending_) draw_cursor();
            home_hardware_cursor();
            const Key key = wait_key();
            if (const int result = handle(key); result >= 0) return close(result);
        }
    }

private:
    std::uint8_t at(int i) const { return static_cast<std::uint8_t>(b_[i]); }
    bool lead_at(int i) const { return i >= 0 && i < width_ && is_lead_byte(at(i)); }

    // Cells of the character under the cursor; a pair never reaches past the field.
    int cursor_cells() const { return pos_ + 1 < width_ && lead_at(pos_) ? 2 : 1; }
    // Bytes of the text character starting at i.
    int char_size(int i) const { return i + 1 < len_ && lead_at(i) ? 2 : 1; }

    // Where the character that ends just before byte i starts, walking from
    // the start of the text (a lead byte starts a pair unless it is a pair's
    // second byte).
    int start_before(int i) const {
        int k = 0, previous = 0;
        while (k < i) {
            previous = k;
            k += is_lead_byte(at(k)) ? 2 : 1;
        }
        return previous;
    }

    void draw(int from, int count, std::uint8_t attribute) {
        if (count > 0) put_text(column_ + from, row_, b_ + from, attribute, count);
    }
    void draw_cursor() { draw(pos_, cursor_cells(), insert_mode_ ? ATTR_CURSOR : ATTR_REVERSE); }
    void erase_cursor() { draw(pos_, cursor_cells(), ATTR_NORMAL); }

    void blank(int from, int count) {
        std::fill(b_ + from, b_ + from + count, ' ');
        draw(from, count, ATTR_NORMAL);
    }

    // Makes room for one byte at p in insert mode; what is pushed past the
    // last cell is lost, and a pair that lost its second byte loses its first.
    void open_gap(int p) {
        if (p == width_ - 1) {
            b_[p] = ' ';
            // A text character that stood here is gone with it.
            if (p == len_ - 1) len_ = p;
            return;
        }
        const int last_source = std::min(len_ - 1, width_ - 2);
        for (int i = last_source; i >= p; --i) b_[i + 1] = b_[i];
        b_[p] = ' ';
        const int last_moved = last_source >= p ? last_source + 1 : p;
        bool blanked = false;
        if (last_source >= p && start_before(last_moved + 1) == last_moved && is_lead_byte(at(last_moved))) {
            b_[last_moved] = ' ';
            --len_;
            blanked = true;
        }
        draw(p, last_moved - p + 1, ATTR_NORMAL);
        if (len_ < width_ && !blanked) ++len_;
    }

    void type_single(char c) {
        if (insert_mode_) open_gap(pos_);
        const bool over_pair = !insert_mode_ && cursor_cells() == 2;
        const bool at_end = pos_ == len_;
        b_[pos_] = c;
        draw(pos_, 1, ATTR_NORMAL);
        if (at_end) {
            ++len_;
            if (pos_ + 1 < width_) b_[pos_ + 1] = ' ';
        }
        if (pos_ < width_ - 1) {
            ++pos_;
            if (over_pair) b_[pos_] = ' ';  // the orphaned second byte
        }
    }

    void type_pair(char first, char second) {
        if (insert_mode_) {
            open_gap(pos_);
            open_gap(pos_);
        }
        if (pos_ == width_ - 1) return;  // no room for both halves
        if (!lead_at(pos_) && lead_at(pos_ + 1) && pos_ + 2 < width_) {
            // The pair lands on a single-byte character and the first half of
            // the next pair: that pair's second half goes too. When it was the
            // text's last byte (in a full field: the pair written over the
            // third-last and second-last bytes) the text ends before it, so
            // the field's last byte is not part of the returned text.
            b_[pos_ + 2] = ' ';
            draw(pos_ + 2, 1, ATTR_NORMAL);
            if (pos_ + 2 == len_ - 1) --len_;
        }
        b_[pos_] = first;
        b_[pos_ + 1] = second;
        draw(pos_, 2, ATTR_NORMAL);
        // Written at or over the text's end, both halves belong to the text.
        if (pos_ + 2 > len_) {
            len_ = pos_ + 2;
            if (len_ < width_) b_[len_] = ' ';
        }
        if (pos_ + 2 < width_) pos_ += 2;
    }

    void delete_at_cursor() {
        if (pos_ >= len_) return;
        const int n = char_size(pos_);
        const int old_len = len_;
        std::memmove(b_ + pos_, b_ + pos_ + n, static_cast<std::size_t>(len_ - pos_ - n));
        std::fill(b_ + len_ - n, b_ + len_, ' ');
        len_ -= n;
        draw(pos_, old_len - pos_, ATTR_NORMAL);
    }

    void backspace() {
        if (pos_ == 0) return;
        const int before = start_before(pos_);
        if (pos_ == len_) {
            erase_cursor();
            blank(before, pos_ - before);
            len_ -= pos_ - before;
            pos_ = before;
        } else if (len_ == width_ && pos_ == start_before(len_)) {
            // On the last character of a full field: it goes, the cursor stays.
            const int n = len_ - pos_;
            blank(pos_, n);
            len_ -= n;
        } else {
            erase_cursor();
            pos_ = before;
            delete_at_cursor();
        }
    }

    // The rules in their order; -1 while the field stays open.
    int handle(const Key& key) {
        const std::uint8_t ch = key.character;
        if (key.scan == scan_ctrl_left || (key.cursor_key(scan::left) && key.shifted())) {
            erase_cursor();
            pos_ = 0;
        } else if (key.scan == scan_ctrl_right || (key.cursor_key(scan::right) && key.shifted())) {
            erase_cursor();
            pos_ = len_ < width_ ? len_ : start_before(len_);
        } else if (key.scan == scan::enter || key.ctrl(scan::m)) {
            return field_enter;
        } else if (is_lead_byte(ch) && !lead_pending_) {
            pair_[0] = static_cast<char>(ch);
            lead_pending_ = true;
        } else if (ch >= 0x20 && ch <= 0xFE) {
            if (lead_pending_) {
                lead_pending_ = false;
                pair_[1] = static_cast<char>(ch);
                type_pair(pair_[0], pair_[1]);
            } else {
                type_single(static_cast<char>(ch));
            }
        } else if (key.scan == scan::esc) {
            return field_esc;
        } else if (key.cursor_key(scan::up)) {
            return field_up;
        } else if (key.cursor_key(scan::down)) {
            return field_down;
        } else if (key.cursor_key(scan::end)) {
            return field_end;
        } else if (key.scan == scan::backspace || key.ctrl(scan_h)) {
            backspace();
        } else if (key.cursor_key(scan::home)) {
            len_ = pos_ = 0;
            clear_cells(column_, row_, width_);
            b_[0] = '\0';
            std::fill(b_ + 1, b_ + width_, ' ');
        } else if (key.cursor_key(scan_del) || key.ctrl(scan_g)) {
            delete_at_cursor();
        } else if (key.cursor_key(scan_ins) || key.ctrl(scan_v)) {
            insert_mode_ = !insert_mode_;
        } else if (key.cursor_key(scan::left) || key.ctrl(scan::s)) {
            if (pos_ > 0) {
                erase_cursor();
                pos_ = pos_ == 1 ? 0 : start_before(pos_);
            }
        } else if (key.cursor_key(scan::right) || key.ctrl(scan::d)) {
            if (pos_ < len_) {
                erase_cursor();
                const int n = char_size(pos_);
                if (pos_ + n < width_) pos_ += n;
            }
        }
        return -1;
    }

    int close(int result) {
        if (result == field_esc) b_[0] = '\0';
        else b_[len_] = '\0';
        detect_input_method();
        input_method_off();
        display_driver_0c();
        if (result != field_esc) erase_cursor();
        return result;
    }

    int column_, row_, width_;
    char* b_;
    int len_ = 0;
    int pos_ = 0;
    bool insert_mode_;
    bool lead_pending_ = false;
    char pair_[2] = {};
};

void draw_frame(int column, int row, int width) {
    put_box_glyph(column - 1, row, 1, 0x11);
    put_box_glyph(column - 1, row - 1, 1, 0x0B);
    put_box_glyph(column, row - 1, width, 0x0C);
    put_box_glyph(column + width, row - 1, 1, 0x0D);
    put_box_glyph(column - 1, row + 1, 1, 0x0E);
    put_box_glyph(column, row + 1, width, 0x0F);
    put_box_glyph(column + width, row + 1, 1, 0x10);
    put_box_glyph(column + width, row, 1, 0x12);
}

}  // namespace

int edit_line(int column, int row, int width, int start_position, std::span<char> buffer, char style) {
    if (buffer.empty()) return field_esc;
    width = std::clamp(width, 0, static_cast<int>(buffer.size()) - 1);
    ScreenSave top_row = save_region(1, 1, 80, 1);
    ScreenSave bottom_row = save_region(1, 25, 80, 25);
    input_method_on();
    if (style == state::field_framed_insert || style == state::field_framed_overwrite) draw_frame(column, row, width);

    TextField field(column, row, width, buffer.data(),
                    style == state::field_framed_insert || style == state::field_unframed_insert);
    buffer[static_cast<std::size_t>(width)] = '\0';
    field.open(start_position);
    {
        // A display BIOS service the field has always called; its answer is not used.
        machine::Regs r;
        r.ax = 0x8204;
        r.bx = 0x0000;
        pc().int86(0x10, r);
    }
    const int result = field.run();

    restore_region(1, 25, 80, 25, std::move(bottom_row));
    restore_region(1, 1, 80, 1, std::move(top_row));
    home_hardware_cursor();
    return result;
}

}  // namespace console
