/*
 * Each test builds a page of cells, has a painter turn it into terminal bytes, feeds those bytes
 * to a model terminal and compares the model with the page cell by cell. The painter remembers the
 * page it last painted and writes only differences, so a painter and its model belong together and
 * what is painted must also be fed, in order. The model draws characters of ambiguous width in one
 * or two columns, while the painter is told the width separately, so the two can disagree on
 * purpose. Columns and rows count from 1.
 */
#include "frontends/terminal_painter.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

#include "frontends/terminal_charset.hpp"
#include "frontends/vt_model.hpp"

namespace {

using frontends::AmbiguousWidth;
using frontends::CellPlace;
using frontends::TerminalCharset;
using frontends::TerminalPainter;
using frontends_test::VtModel;
using machine::ScreenCell;
using machine::ScreenText;

// Asking for cursor also sets underline in the cell that place() builds, so a cursor cell is
// compared as an underlined one.
struct Look {
    bool reverse = false, bold = false, underline = false, cursor = false;
};

// A character in one cell or across two, as the decoder reports it.
void place(ScreenText& s, int column, int row, std::string_view text, int cells, int columns, bool ambiguous,
           Look look = {}) {
    // A character over two cells also fills column + 1, so it may start no further right than
    // column 79.
    ScreenCell c;
    c.text = text;
    c.cells = static_cast<std::uint8_t>(cells);
    c.columns = static_cast<std::uint8_t>(columns);
    c.ambiguous = ambiguous;
    c.reverse = look.reverse;
    c.bold = look.bold;
    c.underline = look.underline || look.cursor;
    c.cursor = look.cursor;
    s.at(column, row) = c;
    // The right half keeps the attributes but has no text and zero cells. That zero is what makes
    // expect_shows skip it and judge it from the left half instead.
    if (cells == 2) {
        ScreenCell right = c;
        right.text = {};
        right.cells = 0;
        right.columns = 0;
        right.ambiguous = false;
        s.at(column + 1, row) = right;
    }
}

void ascii(ScreenText& s, int column, int row, std::string_view text, Look look = {}) {
    // Holds the characters 0x20 to 0x7E in order and lasts as long as the program, so a view into
    // it stays valid after ascii() returns, whatever string the caller passed.
    static const std::string letters = [] {
        std::string l;
        for (int c = 0x20; c < 0x7F; ++c) l += static_cast<char>(c);
        return l;
    }();
    // A character's index in the table is its code less 0x20: 'A' is 0x41, so it is found at 33.
    // Text must be printable ASCII, as a code below 0x20 would wrap to a huge index and make
    // substr throw.
    for (std::size_t i = 0; i < text.size(); ++i)
        place(s, column + static_cast<int>(i), row, std::string_view(letters).substr(static_cast<std::size_t>(text[i] - 0x20), 1), 1, 1,
              false, look);
}

// A page with every kind of cell: wide Japanese, box drawing over two cells,
// one-cell graphics of ambiguous width, half-width katakana, attributes, and
// characters against the right edge.
ScreenText sample_page() {
    ScreenText s;
    ascii(s, 1, 1, "ZARVO");
    place(s, 7, 1, "日", 2, 2, false);
    place(s, 9, 1, "本", 2, 2, false);
    // Two cells on the page but one column by the character's own width: a narrow terminal leaves
    // column 13 blank, a wide one covers it.
    place(s, 12, 1, "─", 2, 1, true);
    place(s, 14, 1, "○", 2, 1, true);
    place(s, 16, 1, "▌", 1, 1, true);
    place(s, 17, 1, "ｱ", 1, 1, false);
    place(s, 18, 1, "▗", 1, 1, false);
    place(s, 19, 1, "▓", 1, 1, true);
    place(s, 20, 1, "▓", 1, 1, true);
    ascii(s, 22, 1, "ABC", {.reverse = true});
    ascii(s, 26, 1, "B", {.bold = true});
    ascii(s, 28, 1, "U", {.underline = true});
    ascii(s, 30, 1, " ", {.cursor = true});
    place(s, 32, 1, "語", 2, 2, false, {.reverse = true});
    ascii(s, 1, 2, "NEXT ROW");  // reached from the end of row 1 by a line feed, which keeps the column
    for (int c = 1; c <= 80; ++c) place(s, c, 3, "▂", 1, 1, true);
    for (int r = 4; r <= 22; ++r) {
        place(s, 1, r, "▐", 1, 1, true);
        place(s, 80, r, "▌", 1, 1, true);
        ascii(s, 4, r, "MEMBER  .TXT");
        place(s, 20, r, "メ", 2, 2, false);
        place(s, 22, r, "モ", 2, 2, false);
    }
    // A wide character that ends exactly at the right edge, in columns 79 and 80.
    place(s, 79, 24, "字", 2, 2, false);
    // The last cell of the page. Moving on past it with wrapping on would scroll the picture up.
    ascii(s, 80, 25, "X", {.reverse = true});
    return s;
}

// What the terminal must show in a cell: the character, or its narrow
// stand-in where a one-cell character would be drawn two columns wide.
std::string expected_text(const ScreenCell& cell, bool wide_terminal) {
    if (cell.cells == 1 && cell.ambiguous && wide_terminal) return std::string(frontends::narrow_stand_in(cell.text));
    return std::string(cell.text);
}

void expect_shows(const VtModel& vt, const ScreenText& s, bool wide_terminal) {
    for (int r = 1; r <= ScreenText::height; ++r) {
        for (int c = 1; c <= ScreenText::width; ++c) {
            const ScreenCell& cell = s.at(c, r);
            if (cell.cells == 0) continue;
            SCOPED_TRACE("column " + std::to_string(c) + ", row " + std::to_string(r));
            // Covered would mean that a wide character drawn one column to the left lies over this
            // one.
            EXPECT_FALSE(vt.at(c, r).covered);
            EXPECT_EQ(vt.at(c, r).text, expected_text(cell, wide_terminal));
            EXPECT_EQ(vt.at(c, r).reverse, cell.reverse);
            EXPECT_EQ(vt.at(c, r).bold, cell.bold);
            EXPECT_EQ(vt.at(c, r).underline, cell.underline);
            // For example, 日 has two columns and covers its right cell on both terminals, while ─
            // has one and covers it only on a wide terminal, leaving a blank on a narrow one.
            if (cell.cells == 2) {
                // The right cell is the character's other half or a blank, never another character.
                const bool drawn_wide = cell.columns == 2 || (cell.ambiguous && wide_terminal);
                EXPECT_EQ(vt.at(c + 1, r).covered, drawn_wide);
                if (!drawn_wide) {
                    EXPECT_EQ(vt.at(c + 1, r).text, " ");
                }
            }
        }
    }
}

// How the model really draws is kept apart from what the painter is told, so that a painter which
// does not know the width yet can be tried too.
struct Terminal {
    const char* what;
    bool wide_terminal;
    AmbiguousWidth told;  // what the terminal told the painter
};

TEST(TerminalPainter, EveryCellLandsWhereThePageHasIt) {
    // A wide terminal that has not told its width is left out here: only part of its picture is
    // expected to be right, which the next test checks.
    const Terminal terminals[] = {
        {"narrow terminal", false, AmbiguousWidth::narrow},
        {"wide terminal", true, AmbiguousWidth::wide},
        {"narrow terminal not yet asked", false, AmbiguousWidth::unknown},
    };
    const ScreenText page = sample_page();
    for (const Terminal& t : terminals) {
        SCOPED_TRACE(t.what);
        TerminalCharset utf8;
        TerminalPainter painter(utf8);
        painter.set_ambiguous_width(t.told);
        VtModel vt(80, 25, t.wide_terminal);
        // Set before the first byte is fed, because the page has rows that reach column 80 and a
        // wrap there would move what follows to another row.
        vt.autowrap = false;
        std::string out;
        painter.paint(page, std::nullopt, out);
        vt.feed(out);
        expect_shows(vt, page, t.wide_terminal);
        EXPECT_FALSE(vt.cursor_visible);
    }
}

TEST(TerminalPainter, AWideTerminalNotYetAskedIsRightOnceItTells) {
    const ScreenText page = sample_page();
    TerminalCharset utf8;
    TerminalPainter painter(utf8);
    VtModel vt(80, 25, true);
    std::string out;
    painter.paint(page, std::nullopt, out);
    vt.feed(out);
    // Characters over two cells are right even before the terminal tells.
    for (int c : {7, 9, 12, 14}) EXPECT_EQ(vt.at(c, 1).text, std::string(page.at(c, 1).text)) << c;
    // The one-cell graphics in columns 16, 19 and 20 each take two columns on this terminal. The A
    // still stands in column 22 only if the painter does not let them push later text to the
    // right.
    EXPECT_EQ(vt.at(22, 1).text, "A");

    out.clear();
    // The page painted next is the same one, so the wrong cells are put right only if learning the
    // width makes the painter write them again.
    painter.set_ambiguous_width(AmbiguousWidth::wide);
    painter.paint(page, std::nullopt, out);
    vt.feed(out);
    expect_shows(vt, page, true);
}

TEST(TerminalPainter, OnlyChangedCellsAreWritten) {
    TerminalCharset utf8;
    TerminalPainter painter(utf8);
    painter.set_ambiguous_width(AmbiguousWidth::narrow);
    VtModel vt(80, 25, false);

    ScreenText before = sample_page();
    ScreenText after = before;
    // The cursor bar moves down a row; a character changes further along.
    ascii(after, 4, 5, "MEMBER  .TXT", {.reverse = true});
    // Blanks the O of ZARVO, a change to a space rather than to another letter.
    ascii(after, 5, 1, " ");
    place(after, 50, 12, "漢", 2, 2, false);

    struct Step {
        const char* what;
        const ScreenText* screen;
    };
    const Step steps[] = {{"first picture", &before}, {"changes", &after}, {"and back", &before}};
    const ScreenText* previous = nullptr;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The model gathers writes across feeds, so they are emptied to leave only those of this
        // step.
        vt.writes.clear();
        std::string out;
        painter.paint(*step.screen, std::nullopt, out);
        vt.feed(out);
        expect_shows(vt, *step.screen, false);
        if (previous) {
            // Every cell written changed, or lies in a short run between two
            // changed cells of its row (rewritten where that is shorter than a move).
            const ScreenText& was = *previous;
            const ScreenText& now = *step.screen;
            for (const auto& w : vt.writes) {
                // A changed cell may be written freely. For an unchanged one, the loops below find
                // the whole run of unchanged cells around it.
                if (!(now.at(w.column, w.row) == was.at(w.column, w.row))) continue;
                int left = w.column, right = w.column;
                while (left > 1 && now.at(left - 1, w.row) == was.at(left - 1, w.row)) --left;
                while (right < 80 && now.at(right + 1, w.row) == was.at(right + 1, w.row)) ++right;
                // The run must have a changed cell on both sides and be at most eight cells long:
                // columns 10 to 17 give 7 and pass, 10 to 18 give 8 and fail. A run that reaches
                // either edge of the row fails, since nothing beyond it needed writing.
                EXPECT_TRUE(left > 1 && right < 80 && right - left < 8)
                    << "unchanged cell " << w.column << "," << w.row << " rewritten";
            }
        }
        previous = step.screen;
    }

    std::string again;
    // The last step painted this same page with the cursor hidden, so not even a cursor sequence
    // may come out.
    painter.paint(before, std::nullopt, again);
    EXPECT_EQ(again, "") << "an unchanged page writes nothing";
}

// Turns EUC-JP bytes (escape sequences are ASCII) into UTF-8 for the model.
std::string euc_to_utf8(const std::string& euc) {
    iconv_t cd = iconv_open("UTF-8", "EUC-JP");
    // A two-byte EUC-JP character becomes three bytes of UTF-8 and ASCII stays one byte, so twice
    // the input leaves room.
    std::string out(euc.size() * 2 + 16, '\0');
    // iconv takes a pointer to non-const input, though it does not change the bytes.
    char* in = const_cast<char*>(euc.data());
    std::size_t in_left = euc.size();
    char* dst = out.data();
    std::size_t out_left = out.size();
    iconv(cd, &in, &in_left, &dst, &out_left);
    iconv_close(cd);
    // iconv lowers out_left by what it writes, so the difference is the length of the converted
    // text.
    out.resize(out.size() - out_left);
    return out;
}

// Changes that the painter makes with its shorter ways: unchanged cells
// written again between changes, attributes turned off one by one, blank
// runs erased, the cursor taken up, back and across rows. Each must read
// back exactly, on every kind of terminal, both ways.
TEST(TerminalPainter, ShortWaysReadBackAsThePage) {
    // make is a plain function pointer, so the lambdas cannot capture. Each fills before, copies
    // it to after and then edits after, so the edits are the only differences. The cursor is asked
    // for only with the after page.
    struct Case {
        const char* what;
        void (*make)(ScreenText& before, ScreenText& after);
        std::optional<CellPlace> cursor;
    };
    const Case cases[] = {
        {"a one-column graphic of two bytes between two changes",
         [](ScreenText& b, ScreenText& a) {
             ascii(b, 10, 2, "A B");
             // Replaces the blank between A and B. It stays the same while columns 10 and 12
             // change, so a painter that writes across the gap must send it again whole.
             place(b, 11, 2, "×", 1, 1, true);
             a = b;
             ascii(a, 10, 2, "X");
             ascii(a, 12, 2, "Y");
         },
         std::nullopt},
        {"wide characters and a two-cell graphic between two changes",
         [](ScreenText& b, ScreenText& a) {
             // The unchanged gaps are columns 11 to 12, 14 to 15 and 17: a wide character, a
             // graphic whose drawn width depends on the terminal, and a half-width one.
             ascii(b, 10, 3, "A");
             place(b, 11, 3, "日", 2, 2, false);
             ascii(b, 13, 3, "B");
             place(b, 14, 3, "─", 2, 1, true);
             ascii(b, 16, 3, "C");
             place(b, 17, 3, "ｱ", 1, 1, false);
             ascii(b, 18, 3, "D");
             a = b;
             ascii(a, 10, 3, "X");
             ascii(a, 13, 3, "Y");
             ascii(a, 16, 3, "Z");
             ascii(a, 18, 3, "W");
         },
         std::nullopt},
        {"gaps in the attributes of the next change, of the last, and of both",
         [](ScreenText& b, ScreenText& a) {
             ascii(b, 1, 4, "n");
             ascii(b, 2, 4, "gR", {.reverse = true});
             ascii(b, 4, 4, "hS");
             ascii(b, 6, 4, "j");
             ascii(b, 7, 4, "i", {.reverse = true});
             ascii(b, 8, 4, "T");
             a = b;
             // The gaps left are column 2, reverse like the change after it, column 4, plain like
             // the change after it, and columns 6 to 7, which begin plain like both neighbours and
             // then turn reverse like neither.
             ascii(a, 1, 4, "N");
             ascii(a, 3, 4, "r", {.reverse = true});
             ascii(a, 5, 4, "s");
             ascii(a, 8, 4, "t");
         },
         std::nullopt},
        {"attributes turned off one at a time",
         [](ScreenText& b, ScreenText& a) {
             ascii(b, 1, 5, "abcdefgh");
             a = b;
             // From B to C only reverse ends and from D to E only bold, while from G to H reverse
             // and underline end together. An attribute left on would show in the next cell.
             ascii(a, 1, 5, "AB", {.reverse = true, .bold = true});
             ascii(a, 3, 5, "C", {.bold = true});
             ascii(a, 4, 5, "D", {.bold = true, .underline = true});
             ascii(a, 5, 5, "E", {.underline = true});
             ascii(a, 6, 5, " ", {.cursor = true});
             ascii(a, 7, 5, "G", {.reverse = true, .underline = true});
             ascii(a, 8, 5, "H");
         },
         std::nullopt},
        {"blank runs: to the end of rows, inside a row, cutting wide characters, underlined",
         [](ScreenText& b, ScreenText& a) {
             for (int r = 6; r <= 9; ++r) ascii(b, 1, r, "LEFT THE TEXT OF A ROW THAT GOES AWAY AND THE REST STAYS AS IT IS NOW");
             place(b, 20, 7, "日", 2, 2, false);
             place(b, 40, 7, "本", 2, 2, false);
             a = b;
             // Columns 6 to 80, so the blanks run to the end of the row.
             ascii(a, 6, 6, std::string(75, ' '));
             // The A takes the left half of 日 and the blanks from 21 to 40 take its right half and
             // the left half of 本, whose right half goes to the Z in 41. No half may stay behind.
             ascii(a, 20, 7, "A", {.reverse = true});
             ascii(a, 21, 7, std::string(20, ' '));
             ascii(a, 41, 7, "Z");
             ascii(a, 45, 7, std::string(17, ' '));
             // Blank but underlined, so simply erasing these cells would lose the line under them.
             ascii(a, 30, 8, std::string(16, ' '), {.underline = true});
             ascii(a, 1, 9, std::string(80, ' '));
         },
         std::nullopt},
        {"the cursor taken up and back",
         [](ScreenText& b, ScreenText& a) {
             ascii(b, 1, 20, "ROW TWENTY");
             a = b;
             // Writing ends with the cursor in column 7 of row 20, and the place asked for is
             // straight above it.
             ascii(a, 5, 20, "20");
         },
         CellPlace{7, 19}},
        {"the cursor taken far up",
         [](ScreenText& b, ScreenText& a) {
             ascii(b, 1, 22, "ROW TWENTY-TWO");
             a = b;
             // Again only the row differs, but by 19 rows, from 22 up to 3.
             ascii(a, 5, 22, "22");
         },
         CellPlace{7, 3}},
        {"the cursor taken a little back",
         [](ScreenText& b, ScreenText& a) {
             ascii(b, 1, 21, "ROW TWENTY-ONE");
             a = b;
             // Writing ends in column 7 and the cursor is wanted in column 4 of the same row,
             // three back.
             ascii(a, 5, 21, "21");
         },
         CellPlace{4, 21}},
        {"the bar moves down a row and the row the cursor is on changes",
         [](ScreenText& b, ScreenText& a) {
             ascii(b, 4, 5, "MEMBER01.TXT", {.reverse = true});
             ascii(b, 4, 6, "MEMBER02.TXT");
             place(b, 2, 23, "▐", 1, 1, true);
             ascii(b, 4, 23, "MEMBER01.TXT    1234   2001-09-09", {.reverse = true});
             a = b;
             ascii(a, 4, 5, "MEMBER01.TXT");
             ascii(a, 4, 6, "MEMBER02.TXT", {.reverse = true});
             // Three separate changes in one reverse row: the name becomes MEMBER02, 1234 becomes
             // 5634 and the day 09 becomes 10, with unchanged reverse cells between them.
             ascii(a, 11, 23, "2", {.reverse = true});
             ascii(a, 20, 23, "56", {.reverse = true});
             ascii(a, 35, 23, "10", {.reverse = true});
         },
         std::nullopt},
        {"changes down a column, each on the next row",
         [](ScreenText& b, ScreenText& a) {
             for (int r = 10; r <= 19; ++r) {
                 place(b, 1, r, "▐", 1, 1, true);
                 ascii(b, 2, r, "  MEMBER" + std::to_string(r) + ".TXT");
                 place(b, 80, r, "▌", 1, 1, true);
             }
             a = b;
             // The columns go 5, 6, 4 and round again. After the X in column 5 the cursor is in
             // column 6, right above the next change; after the one in column 6 it is three too
             // far right. Reverse alternates by row, so attributes change on the way as well.
             for (int r = 10; r <= 19; ++r) ascii(a, 4 + r % 3, r, "X", {.reverse = r % 2 == 0});
         },
         std::nullopt},
    };
    struct Terminal {
        const char* what;
        const char* codeset;
        bool wide_terminal;
        AmbiguousWidth told;
    };
    // The EUC-JP terminal is expected to look wide although its painter is told unknown, so that
    // call must not undo the width the charset implies.
    const Terminal terminals[] = {
        {"narrow terminal", "UTF-8", false, AmbiguousWidth::narrow},
        {"wide terminal", "UTF-8", true, AmbiguousWidth::wide},
        {"narrow terminal not yet asked", "UTF-8", false, AmbiguousWidth::unknown},
        {"EUC-JP terminal", "EUC-JP", true, AmbiguousWidth::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenText before, after;
        c.make(before, after);
        for (const Terminal& t : terminals) {
            SCOPED_TRACE(t.what);
            TerminalCharset charset(t.codeset);
            TerminalPainter painter(charset);
            painter.set_ambiguous_width(t.told);
            VtModel vt(80, 25, t.wide_terminal);
            vt.autowrap = false;
            // The model reads UTF-8, so the bytes for an EUC-JP terminal are converted first.
            auto paint = [&](const ScreenText& s, std::optional<CellPlace> cursor) {
                std::string out;
                painter.paint(s, cursor, out);
                vt.feed(charset.utf8() ? out : euc_to_utf8(out));
            };
            // The first paint only sets the scene. The short ways are used by the next one, and
            // again by the way back, which starts from wherever the cursor was left.
            paint(before, std::nullopt);
            paint(after, c.cursor);
            {
                SCOPED_TRACE("after");
                expect_shows(vt, after, t.wide_terminal);
            }
            if (c.cursor) {
                EXPECT_EQ(vt.column, c.cursor->column);
                EXPECT_EQ(vt.row, c.cursor->row);
            }
            paint(before, std::nullopt);
            {
                SCOPED_TRACE("and back");
                expect_shows(vt, before, t.wide_terminal);
            }
            // A line feed used to move down from the last row would scroll the picture and count
            // here.
            EXPECT_EQ(vt.scrolls, 0);
        }
    }
}

TEST(TerminalPainter, CursorShownWhereAsked) {
    TerminalCharset utf8;
    TerminalPainter painter(utf8);
    VtModel vt(80, 25, false);
    const ScreenText page = sample_page();
    std::string out;
    painter.paint(page, CellPlace{30, 1}, out);
    vt.feed(out);
    EXPECT_TRUE(vt.cursor_visible);
    EXPECT_EQ(vt.column, 30);
    EXPECT_EQ(vt.row, 1);
    out.clear();
    // No cell differs from the last paint, yet the cursor must still be hidden, so a change of
    // cursor alone has to produce output.
    painter.paint(page, std::nullopt, out);
    vt.feed(out);
    EXPECT_FALSE(vt.cursor_visible);
}

TEST(TerminalPainter, MultibyteTerminalGetsItsOwnBytes) {
    TerminalCharset euc("EUC-JP");
    ASSERT_FALSE(euc.utf8());
    TerminalPainter painter(euc);
    // Nothing has told the painter a width, so this one comes from the charset.
    EXPECT_EQ(painter.ambiguous_width(), AmbiguousWidth::wide);
    ScreenText page;
    place(page, 1, 1, "日", 2, 2, false);
    place(page, 3, 1, "─", 2, 1, true);
    place(page, 5, 1, "ｱ", 1, 1, false);
    place(page, 6, 1, "▌", 1, 1, true);
    ascii(page, 7, 1, "A");
    // Has no form in EUC-JP. Its two cells must become a question mark and a blank, or the Z in
    // column 10 would move.
    place(page, 8, 1, "📁", 2, 2, false);
    ascii(page, 10, 1, "Z");
    std::string out;
    painter.paint(page, std::nullopt, out);
    // Looks at the raw bytes before conversion, which shows that the painter itself wrote EUC-JP.
    EXPECT_NE(out.find("\xc6\xfc"), std::string::npos) << "日 in EUC-JP";
    EXPECT_NE(out.find("\x8e\xb1"), std::string::npos) << "ｱ in EUC-JP";
    VtModel vt(80, 25, true);
    vt.feed(euc_to_utf8(out));
    EXPECT_EQ(vt.at(1, 1).text, "日");
    EXPECT_EQ(vt.at(3, 1).text, "─");
    EXPECT_TRUE(vt.at(4, 1).covered);
    EXPECT_EQ(vt.at(5, 1).text, "ｱ");
    EXPECT_EQ(vt.at(6, 1).text, "|");
    EXPECT_EQ(vt.at(7, 1).text, "A");
    EXPECT_EQ(vt.at(8, 1).text, "?") << "no EUC-JP form";
    EXPECT_EQ(vt.at(9, 1).text, " ");
    EXPECT_EQ(vt.at(10, 1).text, "Z");
}

TEST(TerminalPainter, NoticeThenThePictureComesBack) {
    TerminalCharset utf8;
    TerminalPainter painter(utf8);
    painter.set_ambiguous_width(AmbiguousWidth::narrow);
    const ScreenText page = sample_page();
    VtModel vt(80, 25, false);
    std::string out;
    painter.paint(page, std::nullopt, out);
    // The 5 is the room in columns: "too small" is cut to "too s", and the check below wants a
    // blank after it.
    painter.paint_notice("too small", 5, out);
    vt.feed(out);
    EXPECT_EQ(vt.row_text(1).substr(0, 6), "too s ");
    // The notice has overwritten part of the picture, so the painter must stop trusting its memory
    // of the page. Otherwise painting the same page again would write nothing and the notice would
    // stay.
    EXPECT_FALSE(painter.valid());
    out.clear();
    painter.paint(page, std::nullopt, out);
    vt.feed(out);
    expect_shows(vt, page, false);
}

TEST(TerminalPainter, PageLinesForTheScrollback) {
    ScreenText blank;
    EXPECT_EQ(frontends::page_lines(blank), "");
    ScreenText usage;
    ascii(usage, 1, 2, "usage: x");
    ascii(usage, 3, 4, "more");
    place(usage, 1, 5, "─", 2, 1, true);
    // The empty first row and those after the last text are dropped, while the empty row 3 between
    // texts stays as an empty line. The indent of row 4 is kept, and the two-cell line character
    // is written once with nothing for its right half.
    EXPECT_EQ(frontends::page_lines(usage), "usage: x\n\n  more\n\xe2\x94\x80\n");
}

}  // namespace
