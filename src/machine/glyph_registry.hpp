#pragma once
// Every pattern the font driver or the program's glyph tables hand out, with
// the text a person reads in its cell(s), so the screen can be read back from
// video memory alone.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace machine {

class GlyphRegistry {
public:
    GlyphRegistry();
    ~GlyphRegistry();

    // pattern: 16 bytes (one cell, scan line 0 first) or 32 bytes (two cells,
    // 16 rows of two bytes, left byte first). text: UTF-8, one character or a
    // stand-in. A pattern registered twice keeps its first text.
    void add(std::span<const std::uint8_t> pattern, std::string_view text);

    std::optional<std::string_view> find(std::span<const std::uint8_t> pattern) const;

private:
    struct Impl;
    Impl* impl_;  // placeholder until the decoder is built
};

}  // namespace machine
