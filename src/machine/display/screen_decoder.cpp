#include "machine/display/screen_decoder.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "machine/display/glyph_registry.hpp"
#include "machine/display/text_width.hpp"
#include "machine/pc/machine.hpp"

namespace machine {

namespace {

constexpr std::size_t row_stride = 0x140;

constexpr std::array<std::size_t, 16> scan_offset = [] {
    std::array<std::size_t, 16> t{};
    for (std::size_t j = 0; j < 16; ++j) t[j] = 0x2000 * (j % 4) + 0x50 * (j / 4);
    return t;
}();

using Cell = std::array<std::uint8_t, 16>;
using Pair = std::array<std::uint8_t, 32>;

bool uniform(const Cell& cell, std::uint8_t value) {
    return std::all_of(cell.begin(), cell.end(), [value](std::uint8_t b) { return b == value; });
}

struct Block {
    std::string_view text;
    bool ambiguous;
};

// Quadrant masks: 1 top left, 2 top right, 4 bottom left, 8 bottom right.
const std::array<Block, 16>& quadrant_blocks() {
    static const std::array<Block, 16> blocks = [] {
        constexpr std::string_view texts[16] = {" ", "\u2598", "\u259D", "\u2580", "\u2596", "\u258C", "\u259E", "\u259B",
                                                "\u2597", "\u259A", "\u2590", "\u259C", "\u2584", "\u2599", "\u259F", "\u2588"};
        std::array<Block, 16> b{};
        for (int i = 0; i < 16; ++i) b[i] = {texts[i], has_ambiguous_width(texts[i])};
        return b;
    }();
    return blocks;
}

const std::array<Block, 3>& shade_blocks() {
    static const std::array<Block, 3> blocks = [] {
        constexpr std::string_view texts[3] = {"\u2591", "\u2592", "\u2593"};
        std::array<Block, 3> b{};
        for (int i = 0; i < 3; ++i) b[i] = {texts[i], has_ambiguous_width(texts[i])};
        return b;
    }();
    return blocks;
}

// The block element nearest to a cell by the ink of its quarters: an even
// mid-grey everywhere is a shade, otherwise a quarter counts when at least
// half of it is set.
Block nearest_block(const Cell& cell) {
    int ink[4] = {0, 0, 0, 0};
    for (int j = 0; j < 16; ++j) {
        const int half = j < 8 ? 0 : 2;
        ink[half] += std::popcount(static_cast<unsigned>(cell[j] & 0xF0));
        ink[half + 1] += std::popcount(static_cast<unsigned>(cell[j] & 0x0F));
    }
    const bool even_grey = std::all_of(ink, ink + 4, [](int n) { return n >= 8 && n <= 24; });
    if (even_grey) {
        const int total = ink[0] + ink[1] + ink[2] + ink[3];  // of 128
        return shade_blocks()[total < 48 ? 0 : total < 80 ? 1 : 2];
    }
    int mask = 0;
    for (int q = 0; q < 4; ++q)
        if (ink[q] >= 16) mask |= 1 << q;
    return quadrant_blocks()[mask];
}

template <std::size_t N>
std::array<std::uint8_t, N> inverted(const std::array<std::uint8_t, N>& p, std::size_t from, std::size_t to = N) {
    std::array<std::uint8_t, N> out = p;
    for (std::size_t i = from; i < to; ++i) out[i] = static_cast<std::uint8_t>(~out[i]);
    return out;
}

struct Found {
    const GlyphMatch* match = nullptr;
    bool reverse = false, underline = false, cursor = false;
};

template <std::size_t N>
bool empty_pattern(const std::array<std::uint8_t, N>& p, std::size_t count = N) {
    return std::all_of(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(count), [](std::uint8_t b) { return b == 0; });
}

const GlyphMatch space{" "};
// A line along the top of a cell with nothing under it.
const GlyphMatch top_line{"\u203E", GlyphStyle::plain, 1, true};

// Tries the drawn forms of a pattern (see the header); N is 16 or 32 bytes.
// A single cell that is blank under the cursor or an underline is a space
// with that attribute (the text field's cursor on an empty position); a pair
// never is, so that such blanks stay two cells.
template <std::size_t N>
Found find_drawn(const GlyphRegistry& glyphs, const std::array<std::uint8_t, N>& p, unsigned max_columns) {
    constexpr std::size_t per_row = N / 16;
    constexpr bool single = N == 16;
    auto fits = [max_columns](const GlyphMatch* m) { return m && m->columns <= max_columns; };
    if (const GlyphMatch* m = glyphs.match(p); fits(m)) return {m};
    // The list's cursor bar leaves scan line 0 of the first list row, or 15
    // of the last one, as drawn; tried before whole inversion so that a blank
    // cell under the bar is a reversed blank, not a reversed edge line.
    const std::pair<std::size_t, std::size_t> bar_forms[] = {{per_row, N}, {0, N - per_row}, {per_row, N - per_row}};
    if (single)
        for (const auto& [from, to] : bar_forms)
            if (empty_pattern(inverted(p, from, to))) return {&space, true};
    for (const auto& [from, to] : bar_forms)
        if (const GlyphMatch* m = glyphs.match(inverted(p, from, to)); fits(m)) return {m, true};
    if (const GlyphMatch* m = glyphs.match(inverted(p, 0)); fits(m)) return {m, true};
    const auto cursor_form = inverted(p, 11 * per_row);
    if (single && empty_pattern(cursor_form)) return {&space, false, true, true};
    if (const GlyphMatch* m = glyphs.match(cursor_form); fits(m)) return {m, false, true, true};
    // A line run along the top of a row (the function-key bar) over text.
    const bool solid_first_line = std::all_of(p.begin(), p.begin() + per_row, [](std::uint8_t b) { return b == 0xFF; });
    if (solid_first_line) {
        if (single && std::all_of(p.begin() + 1, p.end(), [](std::uint8_t b) { return b == 0; })) return {&top_line};
        if (const GlyphMatch* m = glyphs.match_below_top_line(p); fits(m)) return {m};
    }
    const bool solid_last_line = std::all_of(p.end() - per_row, p.end(), [](std::uint8_t b) { return b == 0xFF; });
    if (solid_last_line) {
        if (single && empty_pattern(p, N - per_row)) return {&space, false, true};
        if (const GlyphMatch* m = glyphs.match_above_underline(p); fits(m)) return {m, false, true};
    }
    return {};
}

void set_found(ScreenCell& cell, const Found& f, std::uint8_t cells) {
    cell.text = f.match->text;
    cell.cells = cells;
    cell.columns = f.match->columns;
    cell.ambiguous = f.match->ambiguous;
    cell.recognised = true;
    cell.reverse = f.reverse;
    cell.bold = f.match->style == GlyphStyle::bold;
    cell.underline = f.underline;
    cell.cursor = f.cursor;
}

void set_plain(ScreenCell& cell, std::string_view text, bool ambiguous, bool recognised, bool reverse) {
    cell = ScreenCell{};
    cell.text = text;
    cell.ambiguous = ambiguous;
    cell.recognised = recognised;
    cell.reverse = reverse;
}

}  // namespace

void decode_screen(std::span<const std::uint8_t> vram, const GlyphRegistry& glyphs, ScreenText& out) {
    if (vram.size() < 0x8000) {
        out = ScreenText{};
        return;
    }
    std::array<Cell, ScreenText::width> row_cells;
    for (int r = 0; r < ScreenText::height; ++r) {
        // Gather the row's 80 cells, scan line by scan line.
        for (std::size_t j = 0; j < 16; ++j) {
            const std::uint8_t* line = vram.data() + static_cast<std::size_t>(r) * row_stride + scan_offset[j];
            for (int c = 0; c < ScreenText::width; ++c) row_cells[c][j] = line[c];
        }
        ScreenCell* cells = &out.cells[static_cast<std::size_t>(r * ScreenText::width)];
        for (int c = 0; c < ScreenText::width;) {
            const Cell& left = row_cells[c];
            const bool empty = uniform(left, 0x00);
            const bool solid = !empty && uniform(left, 0xFF);
            if (c + 1 < ScreenText::width) {
                const Cell& right = row_cells[c + 1];
                const bool both_blank = (empty && uniform(right, 0x00)) || (solid && uniform(right, 0xFF));
                if (!both_blank) {
                    Pair pair;
                    for (int j = 0; j < 16; ++j) {
                        pair[2 * j] = left[j];
                        pair[2 * j + 1] = right[j];
                    }
                    if (const Found f = find_drawn(glyphs, pair, 2); f.match) {
                        set_found(cells[c], f, 2);
                        ScreenCell& covered = cells[c + 1];
                        covered = cells[c];
                        covered.text = {};
                        covered.cells = 0;
                        covered.columns = 0;
                        covered.ambiguous = false;
                        c += 2;
                        continue;
                    }
                }
            }
            if (empty || solid) {
                set_plain(cells[c], " ", false, true, solid);
            } else if (const Found f = find_drawn(glyphs, left, 1); f.match) {
                set_found(cells[c], f, 1);
            } else if (const GlyphMatch* frame = glyphs.match_overlay(left)) {
                set_found(cells[c], Found{frame}, 1);
            } else {
                const Block b = nearest_block(left);
                set_plain(cells[c], b.text, b.ambiguous, false, false);
            }
            ++c;
        }
    }
}

ScreenText decode_screen(std::span<const std::uint8_t> vram, const GlyphRegistry& glyphs) {
    ScreenText out;
    decode_screen(vram, glyphs, out);
    return out;
}

ScreenText decode_screen(Machine& m) { return decode_screen(m.video_memory(), m.glyphs()); }

std::string ScreenText::line(int row) const {
    std::string out;
    out.reserve(width * 3);
    for (int c = 1; c <= width; ++c) {
        const ScreenCell& cell = at(c, row);
        if (cell.cells == 0) continue;
        out.append(cell.text);
        for (int pad = cell.columns; pad < cell.cells; ++pad) out.push_back(' ');
    }
    return out;
}

std::string ScreenText::to_text() const {
    std::string out;
    out.reserve(height * (width * 3 + 1));
    for (int r = 1; r <= height; ++r) {
        out.append(line(r));
        out.push_back('\n');
    }
    return out;
}

}  // namespace machine
