#include "frontends/terminal_painter.hpp"

#include <vector>

#include "frontends/terminal_charset.hpp"
#include "machine/display/text_width.hpp"

namespace frontends {

namespace {

using machine::ScreenCell;
using machine::ScreenText;

constexpr int page_columns = ScreenText::width;
constexpr int page_rows = ScreenText::height;

std::string cursor_position(int column, int row) {
    if (column == 1 && row == 1) return "\x1b[H";
    if (column == 1) return "\x1b[" + std::to_string(row) + "H";
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string cursor_forward(int n) { return n == 1 ? std::string("\x1b[C") : "\x1b[" + std::to_string(n) + "C"; }

bool is_ascii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::string_view narrow_stand_in(std::string_view utf8_character) {
    std::size_t at = 0;
    const char32_t c = machine::next_utf8(utf8_character, at);
    if (c >= 0x2500 && c <= 0x257F) {
        switch (c) {
        case 0x2500: case 0x2501: case 0x2504: case 0x2505: case 0x2508: case 0x2509: case 0x254C: case 0x254D:
        case 0x2550: case 0x2574: case 0x2576: case 0x2578: case 0x257A: case 0x257C: case 0x257E:
            return "-";
        case 0x2502: case 0x2503: case 0x2506: case 0x2507: case 0x250A: case 0x250B: case 0x254E: case 0x254F:
        case 0x2551: case 0x2575: case 0x2577: case 0x2579: case 0x257B: case 0x257D: case 0x257F:
            return "|";
        default:
            return "+";
        }
    }
    if (c >= 0x2580 && c <= 0x259F) {
        if (c == 0x2580 || c == 0x2594) return "~";           // upper half, upper eighth
        if (c >= 0x2581 && c <= 0x2584) return "_";           // lower eighths to half
        if (c >= 0x258C && c <= 0x2590) return "|";           // left and right halves, thin left
        if (c == 0x2595) return "|";
        if (c == 0x2591) return ".";
        if (c == 0x2592) return ":";
        return "#";                                            // dark shade, full and wide blocks
    }
    switch (c) {
    case 0x2190: return "<";
    case 0x2191: return "^";
    case 0x2192: return ">";
    case 0x2193: return "v";
    case 0x203E: return "~";
    case 0x25E2: case 0x25E4: return "/";
    case 0x25E3: case 0x25E5: return "\\";
    case 0x25CB: case 0x25EF: return "o";
    case 0x25CF: return "*";
    case 0x00D7: return "x";
    default: return "?";
    }
}

std::string page_lines(const ScreenText& screen) {
    std::vector<std::string> lines;
    for (int r = 1; r <= page_rows; ++r) {
        std::string line = screen.line(r);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(std::move(line));
    }
    std::size_t first = 0, last = lines.size();
    while (first < last && lines[first].empty()) ++first;
    while (last > first && lines[last - 1].empty()) --last;
    std::string out;
    for (std::size_t i = first; i < last; ++i) {
        out += lines[i];
        out += '\n';
    }
    return out;
}

TerminalPainter::TerminalPainter(TerminalCharset& charset) : charset_(charset) {
    // A terminal of a Japanese multi-byte set draws all of JIS X 0208 wide.
    if (!charset_.utf8()) ambiguous_ = AmbiguousWidth::wide;
}

void TerminalPainter::invalidate() { valid_ = false; }

void TerminalPainter::set_ambiguous_width(AmbiguousWidth width) {
    if (!charset_.utf8() || width == ambiguous_) return;
    // What was drawn before the terminal told is right on a narrow one.
    if (!(ambiguous_ == AmbiguousWidth::unknown && width == AmbiguousWidth::narrow)) valid_ = false;
    ambiguous_ = width;
}

std::string_view TerminalPainter::single_cell_text(const ScreenCell& cell, bool& certain) {
    certain = true;
    if (!charset_.utf8()) {
        if (charset_.columns(cell.text) != 1) return narrow_stand_in(cell.text);
        return charset_.encode(cell.text);
    }
    if (cell.ambiguous) {
        if (ambiguous_ == AmbiguousWidth::wide) return narrow_stand_in(cell.text);
        if (ambiguous_ == AmbiguousWidth::unknown) certain = false;
    }
    return cell.text;
}

void TerminalPainter::set_attributes(Attributes a, std::string& out) {
    if (a == attributes_) return;
    const bool dropping = (attributes_.reverse && !a.reverse) || (attributes_.bold && !a.bold) ||
                          (attributes_.underline && !a.underline);
    const Attributes from = dropping ? Attributes{} : attributes_;
    std::string params = dropping ? "0" : "";
    auto add = [&params](const char* p) {
        if (!params.empty()) params += ';';
        params += p;
    };
    if (a.bold && !from.bold) add("1");
    if (a.underline && !from.underline) add("4");
    if (a.reverse && !from.reverse) add("7");
    if (params == "0") params.clear();
    out += "\x1b[" + params + "m";
    attributes_ = a;
}

void TerminalPainter::move_to(const ScreenText& screen, int column, int row, std::string& out) {
    if (at_ && *at_ == CellPlace{column, row}) return;
    std::string best = cursor_position(column, row);
    if (at_ && at_->row == row && column == 1) best = "\r";
    if (at_ && at_->row + 1 == row && column == 1) best = "\r\n";
    if (at_ && at_->row == row && at_->column < column) {
        const std::string forward = cursor_forward(column - at_->column);
        if (forward.size() < best.size()) best = forward;
        // Writing the unchanged cells in between again may be shorter still.
        std::string fill;
        bool plain = true;
        for (int c = at_->column; c < column && plain; ++c) {
            const ScreenCell& cell = screen.at(c, row);
            const Attributes a{cell.reverse, cell.bold, cell.underline || cell.cursor};
            plain = cell.cells == 1 && !cell.ambiguous && a == attributes_ && is_ascii(cell.text);
            if (plain) fill += cell.text;
            if (fill.size() >= best.size()) plain = false;
        }
        if (plain) best = fill;
    }
    out += best;
    at_ = CellPlace{column, row};
}

void TerminalPainter::draw_cell(const ScreenText& screen, int column, int row, std::string& out) {
    const ScreenCell& cell = screen.at(column, row);
    move_to(screen, column, row, out);
    set_attributes({cell.reverse, cell.bold, cell.underline || cell.cursor}, out);
    if (cell.cells == 1) {
        bool certain = true;
        out += single_cell_text(cell, certain);
        at_ = certain ? std::optional<CellPlace>(CellPlace{column + 1, row}) : std::nullopt;
    } else {
        bool wide = cell.columns == 2;
        bool ambiguous = cell.ambiguous;
        std::string_view text = cell.text;
        if (!charset_.utf8()) {
            wide = charset_.columns(cell.text) == 2;
            ambiguous = false;
            text = charset_.encode(cell.text);
        }
        if (wide || (ambiguous && ambiguous_ == AmbiguousWidth::wide)) {
            out += text;
            at_ = CellPlace{column + 2, row};
        } else if (!ambiguous || ambiguous_ == AmbiguousWidth::narrow) {
            out += text;
            out += ' ';
            at_ = CellPlace{column + 2, row};
        } else {
            // One column or two: blank the right cell first, so that either
            // way the character ends up covering both.
            move_to(screen, column + 1, row, out);
            out += ' ';
            at_ = CellPlace{column + 2, row};
            move_to(screen, column, row, out);
            out += text;
            at_.reset();
        }
        shown_.at(column + 1, row) = screen.at(column + 1, row);
    }
    shown_.at(column, row) = cell;
    if (at_ && at_->column > page_columns) at_.reset();
}

void TerminalPainter::paint(const ScreenText& screen, std::optional<CellPlace> cursor, std::string& out) {
    if (!valid_) {
        out += "\x1b[m\x1b[H\x1b[2J";
        attributes_ = {};
        at_ = CellPlace{1, 1};
        shown_ = ScreenText{};
        cursor_shown_.reset();
        valid_ = true;
    }
    for (int row = 1; row <= page_rows; ++row) {
        for (int column = 1; column <= page_columns;) {
            const ScreenCell& cell = screen.at(column, row);
            if (cell.cells == 0) {
                shown_.at(column, row) = cell;
                ++column;
                continue;
            }
            const bool pair = cell.cells == 2 && column < page_columns;
            const bool dirty = !(cell == shown_.at(column, row)) ||
                               (pair && !(screen.at(column + 1, row) == shown_.at(column + 1, row)));
            if (dirty) draw_cell(screen, column, row, out);
            column += pair ? 2 : 1;
        }
    }
    if (cursor) {
        move_to(screen, cursor->column, cursor->row, out);
        if (cursor_shown_ != true) out += "\x1b[?25h";
        cursor_shown_ = true;
    } else if (cursor_shown_ != false) {
        out += "\x1b[?25l";
        cursor_shown_ = false;
    }
}

void TerminalPainter::paint_notice(std::string_view text, int terminal_columns, std::string& out) {
    out += "\x1b[m\x1b[?25l\x1b[H\x1b[2J";
    if (terminal_columns > 0 && text.size() > static_cast<std::size_t>(terminal_columns))
        text = text.substr(0, static_cast<std::size_t>(terminal_columns));
    out += text;
    attributes_ = {};
    valid_ = false;
    at_.reset();
    cursor_shown_ = false;
}

}  // namespace frontends
