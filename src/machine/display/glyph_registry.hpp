#pragma once
// Every pattern the font driver or the program's glyph tables hand out, with
// the text a person reads in its cell(s), so the screen can be read back from
// video memory alone.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace machine {

enum class GlyphStyle : std::uint8_t { plain, bold };

struct GlyphMatch {
    std::string_view text;  // stays valid as long as the registry
    GlyphStyle style = GlyphStyle::plain;
    // Terminal columns of the text (East Asian Wide and Fullwidth count two).
    std::uint8_t columns = 1;
    // The text holds a character of ambiguous East Asian width.
    bool ambiguous = false;
};

class GlyphRegistry {
public:
    GlyphRegistry();
    ~GlyphRegistry();
    GlyphRegistry(const GlyphRegistry&) = delete;
    GlyphRegistry& operator=(const GlyphRegistry&) = delete;

    // pattern: 16 bytes (one cell, scan line 0 first) or 32 bytes (two cells,
    // 16 rows of two bytes, left byte first). text: UTF-8, one character or a
    // stand-in. A pattern registered twice keeps its first text. Patterns of
    // other sizes, and the empty and solid patterns (which the screen decoder
    // reads as blanks itself), are ignored.
    void add(std::span<const std::uint8_t> pattern, std::string_view text);
    void add(std::span<const std::uint8_t> pattern, std::string_view text, GlyphStyle style);
    // As add, for a pattern whose bytes stay where they are, unchanged, for
    // as long as the registry (the program's own tables): they are not
    // copied.
    void add_lasting(std::span<const std::uint8_t> pattern, std::string_view text);
    // As add, the text being the character of a double-byte Shift-JIS code,
    // converted only when the screen is first read back.
    void add_sjis(std::span<const std::uint8_t> pattern, std::uint16_t code, GlyphStyle style = GlyphStyle::plain);

    std::optional<std::string_view> find(std::span<const std::uint8_t> pattern) const;
    const GlyphMatch* match(std::span<const std::uint8_t> pattern) const;
    // As match, but compares scan lines 0-14 only: what remains of a glyph
    // after an underline run overwrote its scan line 15.
    const GlyphMatch* match_above_underline(std::span<const std::uint8_t> pattern) const;
    // As match, but compares scan lines 1-15 only: a glyph under a line
    // drawn along the top of its row.
    const GlyphMatch* match_below_top_line(std::span<const std::uint8_t> pattern) const;

    // A one-cell glyph drawn over what was there: only its non-zero bytes are
    // written (the window frame pieces), so a cell matches it when those
    // bytes match, whatever the rest holds.
    void add_overlay(std::span<const std::uint8_t> pattern, std::string_view text);
    const GlyphMatch* match_overlay(std::span<const std::uint8_t> pattern) const;

    std::size_t size() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The program's bold forms: each pixel row ORed with itself shifted right by
// one pixel. A 16-pixel row carries the bit leaving its left byte into its
// right byte; a half-width glyph is one byte per row.
std::array<std::uint8_t, 32> embolden_double(std::span<const std::uint8_t, 32> pattern);
std::array<std::uint8_t, 16> embolden_single(std::span<const std::uint8_t, 16> pattern);

}  // namespace machine
