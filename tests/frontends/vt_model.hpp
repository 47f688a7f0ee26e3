#pragma once
// A small model of a terminal, enough to check what the terminal front end
// writes: cursor moves (absolute, relative, index, back space), erase
// (screen, line, characters), attributes, the second screen, and characters
// one or two columns wide (ambiguous ones as the terminal chooses). Writing
// over or erasing half of a wide character blanks its other half, as
// terminals do; an index past the last row scrolls, as it does there.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "machine/display/text_width.hpp"

namespace frontends_test {

struct VtCell {
    std::string text = " ";
    bool covered = false;  // the right half of a wide character
    bool reverse = false, bold = false, underline = false;
};

class VtModel {
public:
    VtModel(int columns, int rows, bool ambiguous_wide)
        : columns_(columns), rows_(rows), ambiguous_wide_(ambiguous_wide), main_(blank()), alternate_(blank()) {}

    void feed(std::string_view bytes) {
        pending_ += bytes;
        std::size_t at = 0;
        while (at < pending_.size()) {
            const std::size_t used = step(std::string_view(pending_).substr(at));
            if (used == 0) break;
            at += used;
        }
        pending_.erase(0, at);
    }

    const VtCell& at(int column, int row) const { return screen()[index(column, row)]; }
    // A row as text: a wide character once, the cells it covers left out.
    std::string row_text(int row) const {
        std::string out;
        for (int c = 1; c <= columns_; ++c)
            if (!at(c, row).covered) out += at(c, row).text;
        return out;
    }

    bool alternate = false;
    bool cursor_visible = true;
    bool autowrap = true;
    int column = 1, row = 1;
    int scrolls = 0;
    int protocol_depth = 0;  // keyboard protocol flags pushed and not popped
    bool focus_events = false;
    std::string queries;     // queries seen, by their final byte
    struct Place {
        int column, row;
    };
    std::vector<Place> writes;  // every cell a character was written to

private:
    std::vector<VtCell> blank() const { return std::vector<VtCell>(static_cast<std::size_t>(columns_ * rows_)); }
    std::size_t index(int c, int r) const { return static_cast<std::size_t>((r - 1) * columns_ + (c - 1)); }
    std::vector<VtCell>& screen() { return alternate ? alternate_ : main_; }
    const std::vector<VtCell>& screen() const { return alternate ? alternate_ : main_; }

    // Rows move up (by 1) or down (by -1); the row let in is blank.
    void scroll(int by) {
        std::vector<VtCell>& cells = screen();
        const auto width = static_cast<std::ptrdiff_t>(columns_);
        if (by > 0) {
            std::move(cells.begin() + width, cells.end(), cells.begin());
            std::fill(cells.end() - width, cells.end(), VtCell{});
        } else {
            std::move_backward(cells.begin(), cells.end() - width, cells.end());
            std::fill(cells.begin(), cells.begin() + width, VtCell{});
        }
        ++scrolls;
    }
    void down() {
        if (row < rows_) ++row;
        else scroll(1);
    }
    // Erases cells from..to of the cursor's row, and the halves of wide
    // characters cut at either end. Erased cells keep reverse video where it
    // is set, as on some terminals.
    void erase(int from, int to) {
        clear_for(from);
        clear_for(std::min(to, columns_));
        for (int c = from; c <= std::min(to, columns_); ++c) {
            blank_at(c, row);
            screen()[index(c, row)].reverse = reverse_;
        }
    }

    void blank_at(int c, int r) {
        VtCell& cell = screen()[index(c, r)];
        cell = VtCell{};
    }
    // Before a character lands on cell c: break up any wide character it cuts.
    void clear_for(int c) {
        VtCell& cell = screen()[index(c, row)];
        if (cell.covered && c > 1) blank_at(c - 1, row);
        if (!cell.covered && c < columns_ && screen()[index(c + 1, row)].covered) blank_at(c + 1, row);
    }

    void put(std::string_view text, int width) {
        if (column > columns_) column = columns_;
        if (width == 2 && column == columns_) return;  // does not fit without wrapping
        clear_for(column);
        if (width == 2) clear_for(column + 1);
        writes.push_back({column, row});
        VtCell& cell = screen()[index(column, row)];
        cell.text = std::string(text);
        cell.covered = false;
        cell.reverse = reverse_;
        cell.bold = bold_;
        cell.underline = underline_;
        if (width == 2) {
            VtCell& right = screen()[index(column + 1, row)];
            right = cell;
            right.text.clear();
            right.covered = true;
        }
        column += width;
        if (column > columns_) column = columns_ + (autowrap ? 1 : 0);
    }

    std::size_t step(std::string_view s) {
        const auto b = static_cast<unsigned char>(s[0]);
        if (b == 0x1B) return escape(s);
        if (b == '\r') {
            column = 1;
            return 1;
        }
        if (b == '\n') {
            down();
            return 1;
        }
        if (b == '\b') {
            if (column > 1) --column;
            return 1;
        }
        if (b < 0x20) return 1;
        std::size_t used = 0;
        const char32_t c = machine::next_utf8(s, used);
        if (c == 0xFFFD && used < 4 && s.size() < 4 && b >= 0xC0) return 0;  // wait for the rest
        const int width = machine::is_east_asian_wide(c) || (ambiguous_wide_ && machine::is_east_asian_ambiguous(c)) ? 2 : 1;
        put(s.substr(0, used), width);
        return used;
    }

    std::size_t escape(std::string_view s) {
        if (s.size() < 2) return 0;
        if (s[1] == 'D') down();
        if (s[1] == 'M') {
            if (row > 1) --row;
            else scroll(-1);
        }
        if (s[1] != '[') return 2;
        std::size_t j = 2;
        while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 && static_cast<unsigned char>(s[j]) <= 0x3F) ++j;
        if (j >= s.size()) return 0;
        const char final_byte = s[j];
        const std::string params(s.substr(2, j - 2));
        sequence(params, final_byte);
        return j + 1;
    }

    static std::vector<int> numbers(const std::string& p) {
        std::vector<int> out(1, 0);
        for (const char c : p) {
            if (c == ';') out.push_back(0);
            else if (c >= '0' && c <= '9') out.back() = out.back() * 10 + (c - '0');
        }
        return out;
    }

    void sequence(const std::string& params, char final_byte) {
        const char marker = params.empty() ? 0 : params[0];
        if (marker == '?' && (final_byte == 'h' || final_byte == 'l')) {
            const bool on = final_byte == 'h';
            for (const int mode : numbers(params.substr(1))) {
                if (mode == 1049) {
                    // The main screen's cursor is saved on the way in and back on the way out.
                    if (on && !alternate) {
                        alternate_ = blank();
                        saved_column_ = column;
                        saved_row_ = row;
                    }
                    if (!on && alternate) {
                        column = saved_column_;
                        row = saved_row_;
                    }
                    alternate = on;
                } else if (mode == 25) {
                    cursor_visible = on;
                } else if (mode == 7) {
                    autowrap = on;
                } else if (mode == 1004) {
                    focus_events = on;
                }
            }
            return;
        }
        if (final_byte == 'u' && marker == '>') ++protocol_depth;
        if (final_byte == 'u' && marker == '<' && protocol_depth > 0) --protocol_depth;
        if (marker == '?' || marker == '>' || marker == '<') {
            queries += final_byte;
            return;
        }
        const std::vector<int> n = numbers(params);
        switch (final_byte) {
        case 'H':
            row = std::max(1, std::min(rows_, n[0] ? n[0] : 1));
            column = std::max(1, std::min(columns_, n.size() > 1 && n[1] ? n[1] : 1));
            break;
        case 'C':
            column = std::min(columns_, column + (n[0] ? n[0] : 1));
            break;
        case 'D':
            column = std::max(1, std::min(columns_, column) - (n[0] ? n[0] : 1));
            break;
        case 'A':
            row = std::max(1, row - (n[0] ? n[0] : 1));
            break;
        case 'B':
            row = std::min(rows_, row + (n[0] ? n[0] : 1));
            break;
        case 'G':
            column = std::max(1, std::min(columns_, n[0] ? n[0] : 1));
            break;
        case 'd':
            row = std::max(1, std::min(rows_, n[0] ? n[0] : 1));
            break;
        case 'K':
            if (n[0] == 0) erase(std::min(column, columns_), columns_);
            else queries += final_byte;
            break;
        case 'X':
            erase(std::min(column, columns_), std::min(column, columns_) + (n[0] ? n[0] : 1) - 1);
            break;
        case 'J':
            if (n[0] == 2)
                for (VtCell& c : screen()) c = VtCell{};
            break;
        case 'm':
            for (const int a : n) {
                if (a == 0) reverse_ = bold_ = underline_ = false;
                if (a == 1) bold_ = true;
                if (a == 4) underline_ = true;
                if (a == 7) reverse_ = true;
                if (a == 22) bold_ = false;
                if (a == 24) underline_ = false;
                if (a == 27) reverse_ = false;
            }
            break;
        default:
            queries += final_byte;
            break;
        }
    }

    int columns_, rows_;
    bool ambiguous_wide_;
    bool reverse_ = false, bold_ = false, underline_ = false;
    int saved_column_ = 1, saved_row_ = 1;
    std::vector<VtCell> main_, alternate_;
    std::string pending_;
};

}  // namespace frontends_test
