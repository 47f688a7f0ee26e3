#pragma once
// Turns the decoded page into what a terminal needs to show it: it keeps
// the picture the terminal has and writes only the cells that differ, with
// the shortest cursor moves and attribute changes (writing unchanged cells
// again, or erasing blank runs, where that is shorter), and places each
// character so that it takes exactly the cells it takes on the page, however
// wide the terminal draws characters of ambiguous width. It uses only
// sequences of ECMA-48 that every common terminal knows: absolute and
// relative moves, index, erase in line and of characters, and single
// attributes turned off (22, 24, 27). Tab stops are not used: they are the
// user's, and the line discipline may turn tabs into spaces.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/display/screen_decoder.hpp"

namespace frontends {

class TerminalCharset;

// How the terminal draws East Asian ambiguous characters, once it has told.
enum class AmbiguousWidth : std::uint8_t { unknown, narrow, wide };

struct CellPlace {
    int column = 1;  // 1-based
    int row = 1;
    friend bool operator==(CellPlace, CellPlace) = default;
};

class TerminalPainter {
public:
    explicit TerminalPainter(TerminalCharset& charset);

    // The terminal's picture is unknown: the next paint clears it and draws
    // every cell that is not blank.
    void invalidate();
    bool valid() const { return valid_; }

    AmbiguousWidth ambiguous_width() const { return ambiguous_; }
    // A change of width invalidates the picture, unless the terminal turns
    // out narrow, for which the picture drawn without knowing is right.
    void set_ambiguous_width(AmbiguousWidth width);

    // Appends to out what makes the terminal show screen, with its cursor
    // at cursor or hidden.
    void paint(const machine::ScreenText& screen, std::optional<CellPlace> cursor, std::string& out);

    // A screen of one line for a terminal too small for the page; the
    // picture is then unknown.
    void paint_notice(std::string_view text, int terminal_columns, std::string& out);

private:
    struct Attributes {
        bool reverse = false, bold = false, underline = false;
        friend bool operator==(Attributes, Attributes) = default;
    };
    static Attributes attributes_of(const machine::ScreenCell& cell) {
        return {cell.reverse, cell.bold, cell.underline || cell.cursor};
    }

    // The shortest attribute change, by a reset or by turning single
    // attributes on and off.
    static std::string attribute_change(Attributes from, Attributes to);

    // The first cell of a row that differs from the terminal's, or 0.
    int first_change(const machine::ScreenText& screen, int row) const;
    void paint_row(const machine::ScreenText& screen, int row, std::string& out);
    // The rows, each time the one whose first change is reached the shortest way.
    void paint_nearest_first(const machine::ScreenText& screen, std::vector<int> rows, std::string& out);
    void draw_cell(const machine::ScreenText& screen, int column, int row, std::string& out);
    // Blanks a run of plain blank cells from column by erasing, where that is
    // shorter than writing them; the column after what it did, or 0.
    int erase_blanks(const machine::ScreenText& screen, int column, int row, std::string& out);
    // The shortest bytes found that take the cursor to the cell and, when
    // asked, the attributes to want; reach writes them.
    std::string way(const machine::ScreenText& screen, int column, int row, std::optional<Attributes> want);
    void reach(const machine::ScreenText& screen, int column, int row, std::optional<Attributes> want, std::string& out);
    // The bytes that write again the cells from..to-1 of a row as the
    // terminal shows them, all in one set of attributes (returned in
    // attributes); false where a cell is not the same on the page, its width
    // is uncertain, attributes differ or the text would reach limit bytes.
    bool rewrite(const machine::ScreenText& screen, int row, int from, int to, std::size_t limit, std::string& text,
                 Attributes& attributes);
    // The bytes of a cell whose width on the terminal is certain and takes
    // exactly its cells; false for one whose width the terminal chooses.
    bool certain_text(const machine::ScreenCell& cell, std::string& out);
    // Bytes and terminal columns of a one-cell character as this terminal gets it.
    std::string_view single_cell_text(const machine::ScreenCell& cell, bool& certain);

    TerminalCharset& charset_;
    machine::ScreenText shown_;
    bool valid_ = false;
    AmbiguousWidth ambiguous_ = AmbiguousWidth::unknown;
    Attributes attributes_;
    // Where the terminal's cursor stands; unknown after a character whose
    // width the terminal chooses.
    std::optional<CellPlace> at_;
    // Whether the terminal shows its cursor; unknown after a clear.
    std::optional<bool> cursor_shown_;
};

// A one-column stand-in from ASCII for a character of ambiguous width, for
// terminals that draw those two columns wide.
std::string_view narrow_stand_in(std::string_view utf8_character);

// The page as plain lines for a terminal's scrollback: trailing blanks cut,
// blank lines at the top and bottom left out, each line ended by a line feed.
std::string page_lines(const machine::ScreenText& screen);

}  // namespace frontends
