#pragma once
// src/machine/display: text on the PC's screen: Shift-JIS, the font driver, the glyph registry and
// the screen decoder. It uses machine/pc, formats/ and the host's font files.
//
// The resident font driver behind INT 60h: 16x16 patterns of Shift-JIS codes
// and an 8x16 single-byte font, from the 16-dot bitmap fonts of the host.
// Glyphs come from a table made once from the fonts and mapped at later
// starts; without one the fonts are opened on first use and each glyph is
// rendered when first asked for. Every pattern handed out is registered
// with its text for the screen decoder.
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "machine/display/glyph_table.hpp"
#include "machine/pc/config.hpp"
#include "machine/pc/regs.hpp"

namespace machine {

class Machine;

class FontDriver {
public:
    // Where the driver keeps what it hands out: the pattern buffer (ES:SI of
    // function 03h) and the single-byte font (ES:BX of function 10h).
    static constexpr std::uint16_t segment = 0xC000;
    static constexpr FarPtr pattern_address{segment, 0x0000};
    static constexpr FarPtr single_font_address{segment, 0x0100};
    static constexpr std::size_t single_font_size = 256 * 16;

    // Codes beyond Shift-JIS that the driver serves from its single-byte fonts.
    static constexpr std::uint16_t backslash_code = 0x80DA;
    static constexpr std::uint16_t halfwidth_first = 0x8540;  // A1h
    static constexpr std::uint16_t halfwidth_last = 0x857E;   // DFh

    FontDriver(Machine& m, const FontConfig& config);
    ~FontDriver();
    FontDriver(const FontDriver&) = delete;
    FontDriver& operator=(const FontDriver&) = delete;

    // The 16 rows of 2 bytes (left byte first) for a code: a double-byte
    // Shift-JIS code, 8540h-857Eh (half-width A1h-DFh in the left byte of each
    // row) or 80DAh (the backslash, likewise). Blank for any code without a glyph.
    std::array<std::uint8_t, 32> pattern(std::uint16_t code);

    // 256 glyphs of 16 bytes, glyph k at 16 * k: JIS X 0201 (5Ch the Yen sign,
    // 7Eh the overline). The bytes live in machine memory at single_font_address.
    std::span<const std::uint8_t> single_byte_font();

    // False once a font could not be read; its glyphs are then blank.
    bool fonts_available() const;

    // Distinct for every driver built in this process: a program that keeps
    // the patterns it was handed tells by it that it runs on another machine.
    std::uint64_t id() const { return id_; }

private:
    struct Fonts;
    void int60(Regs& r);
    Fonts& fonts();
    // The glyphs from the cache folder's table; null when there is none.
    const GlyphTable* table();

    Machine& machine_;
    std::uint64_t id_;
    FontConfig config_;
    // Found at start (an empty path where a font is missing); a table is
    // keyed by the files as they were then.
    std::array<FontFile, 3> font_files_;
    std::span<std::uint8_t> memory_;
    std::unique_ptr<Fonts> fonts_;
    std::unique_ptr<GlyphTable> table_;
    bool table_tried_ = false;
    bool backslash_registered_ = false;
    std::vector<bool> kanji_registered_;
    bool single_font_ready_ = false;
    std::bitset<halfwidth_last - halfwidth_first + 1> halfwidth_bold_registered_;
};

}  // namespace machine
