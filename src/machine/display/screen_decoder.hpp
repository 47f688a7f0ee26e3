#pragma once
// Reads the 80x25 screen back from video memory alone: each cell, or pair of
// cells for a double-byte character, becomes the text registered for the
// pattern drawn there, with the attributes the drawing shows. One service for
// the terminal front end and the screen dumps.
//
// Per cell, in this order:
//  - an empty cell is a space, a solid one a reversed space;
//  - a pattern across this cell and the next, then one in this cell alone,
//    each tried as drawn, inverted (reverse), with scan lines 11-15 inverted
//    (the text-field cursor: cursor and underline) and, when scan line 15 is
//    solid, by scan lines 0-14 only (underline); bold comes from the
//    registered pattern;
//  - anything else: the block element nearest in pixel density (quadrant
//    blocks, half blocks, shades), marked not recognised.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace machine {

class GlyphRegistry;
class Machine;

struct ScreenCell {
    // UTF-8 of the character. A character over two cells is held by the left
    // one (cells == 2); the right one (cells == 0) holds nothing. The text
    // lives in the glyph registry or in static storage.
    std::string_view text = " ";
    std::uint8_t cells = 1;
    // Terminal columns of the text when East Asian Wide and Fullwidth count
    // two and all others one; never more than cells. A two-cell character of
    // one column (box drawing, Greek, a stand-in) is followed by a space.
    std::uint8_t columns = 1;
    // The text holds an East Asian ambiguous character, which some terminals
    // draw two columns wide: place it, then position the next cell explicitly.
    bool ambiguous = false;
    // False for a block element standing in for an unregistered pattern.
    bool recognised = true;
    bool reverse = false;
    bool bold = false;
    bool underline = false;
    // Drawn in the text-field cursor form; underline is set as well.
    bool cursor = false;

    friend bool operator==(const ScreenCell& a, const ScreenCell& b) {
        return a.text == b.text && a.cells == b.cells && a.columns == b.columns && a.reverse == b.reverse && a.bold == b.bold &&
               a.underline == b.underline && a.cursor == b.cursor && a.recognised == b.recognised && a.ambiguous == b.ambiguous;
    }
};

struct ScreenText {
    static constexpr int width = 80;
    static constexpr int height = 25;

    std::array<ScreenCell, width * height> cells;

    // 1-based, as the program counts.
    const ScreenCell& at(int column, int row) const { return cells[static_cast<std::size_t>((row - 1) * width + (column - 1))]; }
    ScreenCell& at(int column, int row) { return cells[static_cast<std::size_t>((row - 1) * width + (column - 1))]; }

    // One row as UTF-8, 80 columns wide, without a line end.
    std::string line(int row) const;
    // All 25 rows, each ended by a line feed.
    std::string to_text() const;
};

// vram: the 32 KiB page (pixel row y in bank y mod 4 at 50h * (y div 4)).
void decode_screen(std::span<const std::uint8_t> vram, const GlyphRegistry& glyphs, ScreenText& out);
ScreenText decode_screen(std::span<const std::uint8_t> vram, const GlyphRegistry& glyphs);
// The machine's own screen with its registry.
ScreenText decode_screen(Machine& m);

}  // namespace machine
