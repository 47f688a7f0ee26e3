#pragma once
// Every glyph the font driver hands out, rendered once from the fonts and
// kept as a file of plain rows in a cache folder: a start maps the file
// instead of inflating and parsing the fonts. The file names the fonts it
// was made from (size, time, inode) and is made anew when one changed.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace machine {

// A font file as it was found: its path, and the size, inode and time that
// tell whether it changed since a table was made from it.
struct FontFile {
    std::string path;
    std::uint64_t size = 0, inode = 0;
    std::int64_t seconds = 0, nanoseconds = 0;
};

class GlyphTable {
public:
    static constexpr std::size_t kanji_cells = 94 * 94;

    // What a table is made of: fills the 256 single-byte glyphs (16 bytes
    // each), the backslash (16) and the JIS X 0208 glyphs (32 bytes each, row
    // and cell order); false when a font could not be read, and then no
    // table is written.
    using Maker = std::function<bool(std::span<std::uint8_t> single, std::span<std::uint8_t> backslash,
                                     std::span<std::uint8_t> kanji)>;

    // The table for these fonts (kanji, roman, ascii), mapped from the cache
    // folder, made there first when it is missing or stale. Null when it can
    // be neither mapped nor made.
    static std::unique_ptr<GlyphTable> open(const std::string& cache_directory, std::span<const FontFile, 3> fonts,
                                            const Maker& make);
    ~GlyphTable();
    GlyphTable(const GlyphTable&) = delete;
    GlyphTable& operator=(const GlyphTable&) = delete;

    std::span<const std::uint8_t> single() const;
    std::span<const std::uint8_t, 16> backslash() const;
    // Blank where the font has no glyph.
    std::span<const std::uint8_t, 32> kanji(std::size_t index) const;

    struct Made;  // only open() makes tables
    GlyphTable(Made, const std::uint8_t* mapped, std::vector<std::uint8_t> kept);

private:
    const std::uint8_t* mapped_;      // the cache file mapped, or null
    std::vector<std::uint8_t> kept_;  // else the table made in this run
    const std::uint8_t* bytes_;
};

}  // namespace machine
