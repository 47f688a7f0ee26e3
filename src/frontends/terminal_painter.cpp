/*
 * Draws the page on the terminal with as few bytes as it can find. paint compares the wanted
 * screen with shown_, the cells believed to be on the terminal, and has paint_row write the cells
 * that differ. reach moves there by the shortest way and sets the attributes. shown_, at_ and
 * attributes_ mirror the terminal and must follow every byte sent; at_ is empty when the cursor's
 * place is not known, which forces an absolute move. After anything else has written to the
 * terminal, invalidate makes the next paint clear and redraw it all.
 */
#include "frontends/terminal_painter.hpp"

#include <cstdlib>
#include <vector>

#include "frontends/terminal_charset.hpp"
#include "machine/display/text_width.hpp"

namespace frontends {

namespace {

using machine::ScreenCell;
using machine::ScreenText;

// Columns and rows count from 1 throughout, as they do in the terminal's own sequences.
constexpr int page_columns = ScreenText::width;
constexpr int page_rows = ScreenText::height;

// A parameter left out means 1, so column 1 needs no column and the top left corner needs neither.
std::string cursor_position(int column, int row) {
    if (column == 1 && row == 1) return "\x1b[H";
    if (column == 1) return "\x1b[" + std::to_string(row) + "H";
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// A control sequence of one count, left out where it is the default of one.
std::string csi(int n, char final_byte) {
    return n == 1 ? std::string("\x1b[") + final_byte : "\x1b[" + std::to_string(n) + final_byte;
}

std::string repeated(std::string_view bytes, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += bytes;
    return out;
}

}  // namespace

// Gives one ASCII character for a character that would take two columns where the page has one
// cell for it. Only the first character of the argument counts, and one without a likeness becomes
// "?".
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
            // Corners, tees, crossings and diagonals, single or double, end here.
            return "+";
        }
    }
    // The single tests come before the catch-all, which turns the remaining blocks solid: the
    // lower half, 0x2584, is still "_", but 0x2585 is "#".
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

// The page as plain text: trailing spaces and the blank rows above and below the text go, blank
// rows within it stay. With text on rows 3 and 5 the result is three lines, the middle one empty;
// a blank page gives an empty string.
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

// The next paint then clears the terminal and trusts nothing drawn before.
void TerminalPainter::invalidate() { valid_ = false; }

void TerminalPainter::set_ambiguous_width(AmbiguousWidth width) {
    // In another character set the width follows from the set and stays as the constructor chose
    // it.
    if (!charset_.utf8() || width == ambiguous_) return;
    // What was drawn before the terminal told is right on a narrow one.
    if (!(ambiguous_ == AmbiguousWidth::unknown && width == AmbiguousWidth::narrow)) valid_ = false;
    ambiguous_ = width;
}

// Text for a cell that must take one column. certain turns false when the character may take two,
// since the terminal has not yet told; the caller then cannot know where the cursor ends up.
std::string_view TerminalPainter::single_cell_text(const ScreenCell& cell, bool& certain) {
    certain = true;
    if (!charset_.utf8()) {
        // The set draws this character in two columns, which would spill over the next cell.
        if (charset_.columns(cell.text) != 1) return narrow_stand_in(cell.text);
        return charset_.encode(cell.text);
    }
    if (cell.ambiguous) {
        if (ambiguous_ == AmbiguousWidth::wide) return narrow_stand_in(cell.text);
        if (ambiguous_ == AmbiguousWidth::unknown) certain = false;
    }
    return cell.text;
}

// Appends the cell's text only if it is sure to fill exactly the cell's columns. On false nothing
// has been appended, and draw_cell takes another way.
bool TerminalPainter::certain_text(const ScreenCell& cell, std::string& out) {
    if (cell.cells == 1) {
        bool certain = true;
        const std::string_view text = single_cell_text(cell, certain);
        if (certain) out += text;
        return certain;
    }
    bool wide = cell.columns == 2;
    bool ambiguous = cell.ambiguous;
    std::string_view text = cell.text;
    if (!charset_.utf8()) {
        wide = charset_.columns(cell.text) == 2;
        // The set's own width settles the matter, so the cell's mark for ambiguous characters no
        // longer counts.
        ambiguous = false;
        text = charset_.encode(cell.text);
    }
    if (wide || (ambiguous && ambiguous_ == AmbiguousWidth::wide)) {
        out += text;
        return true;
    }
    // The character is one column wide in a place of two. The space covers the second, where
    // something older could still show.
    if (!ambiguous || ambiguous_ == AmbiguousWidth::narrow) {
        out += text;
        out += ' ';
        return true;
    }
    return false;
}

// Builds the change in two ways, from a reset and as a difference, and takes the shorter. Bold and
// underline to bold alone: "0;1" against "24", so the difference wins. Bold to nothing: the empty
// reset beats "22".
std::string TerminalPainter::attribute_change(Attributes from, Attributes to) {
    if (from == to) return {};
    auto add = [](std::string& params, const char* p) {
        if (!params.empty()) params += ';';
        params += p;
    };
    // From nothing: "0" alone is left out.
    std::string reset;
    if (to.bold) add(reset, "1");
    if (to.underline) add(reset, "4");
    if (to.reverse) add(reset, "7");
    if (!reset.empty()) reset.insert(0, "0;");
    std::string delta;
    if (from.bold != to.bold) add(delta, to.bold ? "1" : "22");
    if (from.underline != to.underline) add(delta, to.underline ? "4" : "24");
    if (from.reverse != to.reverse) add(delta, to.reverse ? "7" : "27");
    return "\x1b[" + (delta.size() < reset.size() ? delta : reset) + "m";
}

// Collects the text that moves the cursor from column from up to column to by typing again what is
// already there. It fails if a cell has changed, a wide character is cut at either end, the
// attributes are mixed, a width is not certain or the text reaches limit bytes. After a failure
// text may hold a part and is of no use.
bool TerminalPainter::rewrite(const ScreenText& screen, int row, int from, int to, std::size_t limit, std::string& text,
                              Attributes& attributes) {
    text.clear();
    for (int c = from; c < to;) {
        const ScreenCell& cell = screen.at(c, row);
        if (cell.cells == 0 || c + cell.cells > to || !(cell == shown_.at(c, row))) return false;
        if (cell.cells == 2 && !(screen.at(c + 1, row) == shown_.at(c + 1, row))) return false;
        const Attributes a = attributes_of(cell);
        if (c == from) attributes = a;
        else if (a != attributes) return false;
        if (!certain_text(cell, text) || text.size() >= limit) return false;
        c += cell.cells;
    }
    return true;
}

// Finds the shortest bytes that bring the cursor to a cell and set the attributes in want, if
// given. It leaves at_ and attributes_ alone, so paint_nearest_first can use it to compare costs.
// From column 10 to 12 on row 5, CSI 5;12H takes 7 bytes and CSI 2C takes 4, but two unchanged
// ASCII cells in the current attributes can be typed again in 2.
std::string TerminalPainter::way(const ScreenText& screen, int column, int row, std::optional<Attributes> want) {
    const std::string change = want ? attribute_change(attributes_, *want) : std::string();
    const bool there = at_ && *at_ == CellPlace{column, row};
    // The absolute move works from anywhere, so it is the one to beat; the others need a known
    // starting place.
    std::string best = there ? change : cursor_position(column, row) + change;
    if (at_ && !there) {
        // Up or down first, keeping the column or going to the first; then
        // along the row.
        struct Vertical {
            std::string bytes;
            int column;
        };
        std::vector<Vertical> verticals;
        const int rows = std::abs(row - at_->row);
        if (rows == 0) {
            verticals.push_back({"", at_->column});
        } else {
            std::string v = csi(rows, row > at_->row ? 'B' : 'A');
            // Esc D and Esc M move one row down or up in two bytes, which beats CSI B and CSI A
            // for a single row and ties for two.
            const std::string index = repeated(row > at_->row ? "\x1b" "D" : "\x1b" "M", rows);
            if (index.size() < v.size()) v = index;
            // Pays off when the row number has fewer digits than the distance: from row 15 to 5,
            // CSI 5d is a byte shorter than CSI 10A.
            const std::string absolute = "\x1b[" + std::to_string(row) + "d";
            if (absolute.size() < v.size()) v = absolute;
            verticals.push_back({v, at_->column});
            // Each pair of bytes goes down a row and ends in column 1, which suits targets near
            // the left edge.
            if (row > at_->row && rows <= 3) verticals.push_back({repeated("\r\n", rows), 1});
        }
        std::string fill;
        Attributes fill_attributes;
        for (const Vertical& v : verticals) {
            auto consider = [&](std::string_view along) {
                if (v.bytes.size() + along.size() + change.size() < best.size()) best = v.bytes + std::string(along) + change;
            };
            // Writing again what the terminal shows up to the cell, in the
            // attributes it has or the ones wanted.
            auto consider_rewrite = [&](std::string_view prefix, int from) {
                const std::size_t fixed = v.bytes.size() + prefix.size() + change.size();
                // The first test must stay in front: the sizes are unsigned, and best.size() -
                // fixed would wrap round if fixed were the larger.
                if (fixed >= best.size() || !rewrite(screen, row, from, column, best.size() - fixed, fill, fill_attributes)) return;
                // The typed cells must keep their look. If they have the current attributes, the
                // change comes after them; if they have the wanted ones, it comes before.
                if (fill_attributes == attributes_) best = v.bytes + std::string(prefix) + fill + change;
                else if (want && fill_attributes == *want) best = v.bytes + std::string(prefix) + change + fill;
            };
            const int x = v.column;
            if (x == column) {
                consider("");
            } else if (column < x) {
                // Beyond four backspaces CSI n D is never longer, so they are not tried.
                if (x - column <= 4) consider(repeated("\b", x - column));
                consider(csi(x - column, 'D'));
            } else {
                consider(csi(column - x, 'C'));
                consider_rewrite("", x);
            }
            if (column == 1) {
                consider("\r");
            } else if (x != 1) {
                consider("\r" + csi(column - 1, 'C'));
                consider_rewrite("\r", 1);
            }
            consider(csi(column, 'G'));
        }
    }
    return best;
}

// Writes the way and records its result. Without want the attributes stay as they are, so it
// serves for moves after which nothing new is coloured.
void TerminalPainter::reach(const ScreenText& screen, int column, int row, std::optional<Attributes> want, std::string& out) {
    out += way(screen, column, row, want);
    if (want) attributes_ = *want;
    at_ = CellPlace{column, row};
}

void TerminalPainter::draw_cell(const ScreenText& screen, int column, int row, std::string& out) {
    const ScreenCell& cell = screen.at(column, row);
    reach(screen, column, row, attributes_of(cell), out);
    if (certain_text(cell, out)) {
        // The width was certain, so the cursor is known to stand just after the cell.
        at_ = CellPlace{column + cell.cells, row};
    } else if (cell.cells == 1) {
        // The terminal chooses its width: where the cursor ends is not known.
        bool certain = true;
        out += single_cell_text(cell, certain);
        at_.reset();
    } else {
        // One column or two: blank the right cell first, so that either
        // way the character ends up covering both.
        reach(screen, column + 1, row, std::nullopt, out);
        out += ' ';
        at_ = CellPlace{column + 2, row};
        reach(screen, column, row, std::nullopt, out);
        out += cell.text;
        at_.reset();
    }
    // The right half was covered along with the left one, so both count as shown.
    if (cell.cells == 2) shown_.at(column + 1, row) = screen.at(column + 1, row);
    shown_.at(column, row) = cell;
    // After the last column terminals differ on whether the cursor waits there or wraps, so its
    // place counts as unknown and the next move is absolute.
    if (at_ && at_->column > page_columns) at_.reset();
}

// Clears a run of blank cells with one erase sequence where that is shorter than typing spaces.
// Returns the column to go on from, or 0 when it wrote nothing and the caller should draw the cell
// itself. The cell at column must be blank and changed.
int TerminalPainter::erase_blanks(const ScreenText& screen, int column, int row, std::string& out) {
    const ScreenCell blank;
    int end = column, last_dirty = column;
    while (end < page_columns && screen.at(end + 1, row) == blank) {
        ++end;
        // Blanks that are already shown at the end of the run need no bytes, so only the stretch
        // up to the last changed one counts.
        if (!(shown_.at(end, row) == blank)) last_dirty = end;
    }
    const int n = last_dirty - column + 1;
    std::string erase;
    int upto = last_dirty;
    // CSI K takes three bytes however long the rest of the row is, so it pays from four cells on.
    if (end == page_columns && n > 3) {
        erase = "\x1b[K";
        upto = page_columns;
    } else if (const std::string ech = csi(n, 'X'); static_cast<std::size_t>(n) > ech.size() + csi(n, 'C').size()) {
        erase = ech;
    } else {
        return 0;
    }
    // Erased cells take no attributes only when none are set.
    reach(screen, column, row, Attributes{}, out);
    out += erase;
    // at_ needs no change here, as an erase does not move the cursor.
    for (int c = column; c <= upto; ++c) shown_.at(c, row) = screen.at(c, row);
    return upto + 1;
}

// The column where paint_row would start writing, or 0 for a row without changes. A wide character
// counts as changed if either half differs, and its left column is returned.
int TerminalPainter::first_change(const ScreenText& screen, int row) const {
    for (int column = 1; column <= page_columns;) {
        const ScreenCell& cell = screen.at(column, row);
        if (cell.cells == 0) {
            ++column;
            continue;
        }
        const bool pair = cell.cells == 2 && column < page_columns;
        if (!(cell == shown_.at(column, row)) || (pair && !(screen.at(column + 1, row) == shown_.at(column + 1, row))))
            return column;
        column += pair ? 2 : 1;
    }
    return 0;
}

void TerminalPainter::paint_row(const ScreenText& screen, int row, std::string& out) {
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
        // Only a default cell, blank and without attributes, can be erased; a reversed or
        // underlined space has to be drawn.
        if (dirty && cell == ScreenCell{}) {
            if (const int next = erase_blanks(screen, column, row, out)) {
                column = next;
                continue;
            }
        }
        if (dirty) draw_cell(screen, column, row, out);
        column += pair ? 2 : 1;
    }
}

// Picks the row whose first change is cheapest to reach, paints it and weighs the rest again,
// since the cursor and attributes have moved on. Equal costs go to the row earlier in the list.
// Each row passed in must have a change, or first_change would give column 0.
void TerminalPainter::paint_nearest_first(const ScreenText& screen, std::vector<int> rows, std::string& out) {
    while (!rows.empty()) {
        std::size_t pick = 0, pick_cost = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int column = first_change(screen, rows[i]);
            const std::size_t cost = way(screen, column, rows[i], attributes_of(screen.at(column, rows[i]))).size();
            if (i == 0 || cost < pick_cost) {
                pick = i;
                pick_cost = cost;
            }
        }
        paint_row(screen, rows[pick], out);
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(pick));
    }
}

void TerminalPainter::paint(const ScreenText& screen, std::optional<CellPlace> cursor, std::string& out) {
    const bool fresh = !valid_;
    if (!valid_) {
        // The attributes are reset before the clear, so that the terminal is not filled with the
        // look last set. The state below then describes an empty screen, and rows that are blank
        // on the page cost nothing.
        out += "\x1b[m\x1b[H\x1b[2J";
        attributes_ = {};
        at_ = CellPlace{1, 1};
        shown_ = ScreenText{};
        // Empty means not known: both tests further down then hold, so the cursor is shown or
        // hidden explicitly once.
        cursor_shown_.reset();
        valid_ = true;
    }
    std::vector<int> rows;
    for (int row = 1; row <= page_rows; ++row)
        if (first_change(screen, row)) rows.push_back(row);
    // A fresh page is drawn from the top, and with fewer than two rows there is no order to
    // choose.
    if (fresh || rows.size() < 2) {
        for (const int row : rows) paint_row(screen, row, out);
    } else {
        // Rows top to bottom, or each time the row reached the shortest way
        // (the one the cursor is on, or the next in the attributes set):
        // whichever is shorter. The second is tried on a copy.
        TerminalPainter nearest_first(*this);
        std::string nearest;
        nearest_first.paint_nearest_first(screen, rows, nearest);
        std::string in_order;
        for (const int row : rows) paint_row(screen, row, in_order);
        if (nearest.size() < in_order.size()) {
            // The cells end the same either way; the cursor and attributes not.
            attributes_ = nearest_first.attributes_;
            at_ = nearest_first.at_;
            out += nearest;
        } else {
            out += in_order;
        }
    }
    if (cursor) {
        // This comes after all drawing, since each cell written moves the cursor. The attributes
        // are left as they are because nothing is written there.
        reach(screen, cursor->column, cursor->row, std::nullopt, out);
        if (cursor_shown_ != true) out += "\x1b[?25h";
        cursor_shown_ = true;
    } else if (cursor_shown_ != false) {
        out += "\x1b[?25l";
        cursor_shown_ = false;
    }
}

// Puts a line of text on a cleared terminal in place of the page. The cut to the terminal's width
// counts bytes, which equal columns for ASCII text; a width of zero or less means no cut.
void TerminalPainter::paint_notice(std::string_view text, int terminal_columns, std::string& out) {
    out += "\x1b[m\x1b[?25l\x1b[H\x1b[2J";
    if (terminal_columns > 0 && text.size() > static_cast<std::size_t>(terminal_columns))
        text = text.substr(0, static_cast<std::size_t>(terminal_columns));
    out += text;
    attributes_ = {};
    // The notice is not part of shown_, so the next paint must clear it away and draw the whole
    // page.
    valid_ = false;
    at_.reset();
    cursor_shown_ = false;
}

}  // namespace frontends
