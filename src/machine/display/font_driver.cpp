#include "machine/display/font_driver.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GZIP_H
#include FT_SYSTEM_H
#include FT_MODULE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "machine/display/glyph_registry.hpp"
#include "machine/display/sjis.hpp"
#include "machine/pc/machine.hpp"

namespace machine {

namespace {

constexpr const char* kanji_font = "shnmk16";     // JIS X 0208
constexpr const char* roman_font = "shnm8x16r";   // JIS X 0201
constexpr const char* ascii_font = "shnm8x16a";   // its 5Ch is the backslash

constexpr int jis_cells = 94;

// The drivers built in this process so far.
std::atomic<std::uint64_t> next_driver_id{1};

// Each distinct complaint once per run: a machine is built per test, and the
// terminal must not fill with the same line.
void report_once(const std::string& message) {
    static std::mutex lock;
    static std::set<std::string> said;
    std::lock_guard guard(lock);
    if (said.insert(message).second) std::fprintf(stderr, "zarvoj: %s\n", message.c_str());
}

// The font file of that name, with what a glyph table keys it by; an
// empty path when there is none.
FontFile find_font(const std::string& directory, const char* name) {
    for (const char* suffix : {".pcf.gz", ".pcf"}) {
        std::string path = directory + "/" + name + suffix;
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return {std::move(path), static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino),
                    static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
    }
    return {};
}

std::string font_path(const std::string& directory, const char* name) { return find_font(directory, name).path; }

// The file's bytes, as many as can be read; false when it cannot be opened.
// By the system's own calls: a C++ file stream would bring the C++ locale.
bool read_whole(const std::string& path, std::vector<FT_Byte>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // One byte over the size, so that the read that finds the end needs no
    // more room.
    std::size_t room = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096;
    std::size_t done = 0;
    bytes.resize(room);
    for (;;) {
        if (done == room) bytes.resize(room *= 2);
        const ssize_t n = ::read(fd, bytes.data() + done, room - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(fd);
    bytes.resize(done);
    return true;
}

// The text of a single-byte JIS X 0201 code, empty where it has none. 7Eh
// is drawn as an overline but reads as the tilde typed. Made for 158 codes
// at the first use of the font, so it needs no string of its own.
class RomanText {
public:
    explicit RomanText(unsigned code) {
        if (code == 0x5C)
            put(U'\u00A5');
        else if (code >= 0x20 && code <= 0x7E)
            put(static_cast<char32_t>(code));
        else if (code >= 0xA1 && code <= 0xDF)
            put(U'\uFF61' + (code - 0xA1));
    }
    std::string_view view() const { return {bytes_.data(), size_}; }

private:
    // UTF-8 of a character of the Basic Multilingual Plane.
    void put(char32_t c) {
        if (c < 0x80) {
            bytes_[size_++] = static_cast<char>(c);
        } else if (c < 0x800) {
            bytes_[size_++] = static_cast<char>(0xC0 | c >> 6);
            bytes_[size_++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes_[size_++] = static_cast<char>(0xE0 | c >> 12);
            bytes_[size_++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            bytes_[size_++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    std::array<char, 3> bytes_{};
    std::size_t size_ = 0;
};

// Glyphs are 16 or 32 bytes: looked at a machine word at a time.
std::uint64_t word_at(std::span<const std::uint8_t> bytes, std::size_t i) {
    std::uint64_t w;
    std::memcpy(&w, bytes.data() + i, sizeof w);
    return w;
}

bool blank(std::span<const std::uint8_t> bytes) {
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 8) any |= word_at(bytes, i);
    return any == 0;
}

// What a line drawn across a cell looks like: the same bits on every scan
// line (a bar from top to bottom), or one solid scan line. g is 16 bytes.
bool line_like(std::span<const std::uint8_t> g) {
    const std::uint64_t a = word_at(g, 0), b = word_at(g, 8);
    const std::uint64_t same = std::uint64_t{g[0]} * 0x0101010101010101ull;
    if (a == same && b == same) return true;
    // Else one byte inked, and that one solid: one word empty, the other a
    // single 0xFF byte.
    const auto one_solid_byte = [](std::uint64_t w) { return w != 0 && w == 0xFFull << (std::countr_zero(w) & ~7); };
    return (a == 0 && one_solid_byte(b)) || (b == 0 && one_solid_byte(a));
}

// A glyph of ours that could be taken for a line (the program draws its
// frames with such pieces, and the screen read-back takes a bare line for a
// line), or whose pattern is already known as another text, is redrawn a
// little differently so that both read back as themselves: a scan line or
// the rightmost pixel column left off, or the ink moved by one line.
void make_distinct(std::span<std::uint8_t> glyph, const GlyphRegistry& glyphs, std::string_view text) {
    auto taken = [&](std::span<const std::uint8_t> g) {
        const auto found = glyphs.find(g);
        return line_like(g) || (found && *found != text);
    };
    if (blank(glyph) || !taken(glyph)) return;
    std::array<std::uint8_t, 16> original;
    std::copy_n(glyph.begin(), 16, original.begin());
    for (int variant = 0; variant < 5; ++variant) {
        std::array<std::uint8_t, 16> g = original;
        switch (variant) {
        case 0: g[0] = 0; break;
        case 1: g[15] = 0; break;
        case 2: for (auto& b : g) b &= 0xFE; break;
        case 3: std::copy_backward(original.begin(), original.end() - 1, g.end()), g[0] = 0; break;
        case 4: std::copy(original.begin() + 1, original.end(), g.begin()), g[15] = 0; break;
        }
        if (!blank(g) && !taken(g)) {
            std::copy(g.begin(), g.end(), glyph.begin());
            return;
        }
    }
}

// FreeType's gzip helper wants an allocator of its own.
void* ft_alloc(FT_Memory, long size) { return std::malloc(static_cast<std::size_t>(size)); }
void ft_free(FT_Memory, void* block) { std::free(block); }
void* ft_realloc(FT_Memory, long, long size, void* block) { return std::realloc(block, static_cast<std::size_t>(size)); }
FT_MemoryRec_ ft_memory{nullptr, ft_alloc, ft_free, ft_realloc};

#ifdef ZARVO_FREETYPE_PCF_DRIVER
// The module's class, by the name FreeType's own module lists give it.
extern "C" const FT_Module_Class pcf_driver_class;
#endif

// The fonts are PCF: where FreeType is linked in, its PCF driver alone, so
// that no other driver's tables are linked and relocated at every start.
// (FREETYPE_PROPERTIES, which FT_Init_FreeType would read, names nothing a
// PCF bitmap depends on.)
FT_Error start_freetype(FT_Library* library) {
#ifdef ZARVO_FREETYPE_PCF_DRIVER
    if (const FT_Error e = FT_New_Library(&ft_memory, library)) return e;
    if (const FT_Error e = FT_Add_Module(*library, &pcf_driver_class)) {
        FT_Done_Library(*library);
        *library = nullptr;
        return e;
    }
    return FT_Err_Ok;
#else
    return FT_Init_FreeType(library);
#endif
}

struct LibraryDeleter {
#ifdef ZARVO_FREETYPE_PCF_DRIVER
    void operator()(FT_Library lib) const { FT_Done_Library(lib); }
#else
    void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
#endif
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

void register_kanji(GlyphRegistry& glyphs, std::uint16_t code, std::span<const std::uint8_t, 32> rows) {
    if (blank(rows)) return;
    glyphs.add_sjis(rows, code);
    glyphs.add_sjis(embolden_double(rows), code, GlyphStyle::bold);
}

}  // namespace

// One bitmap font, opened on first use. FreeType reads gzip-compressed PCF
// by streaming, and every backward seek restarts the inflation, so the file
// is inflated into memory once and glyphs are then cheap in any order.
class BitmapFont {
public:
    BitmapFont(std::string directory, const char* name) : directory_(std::move(directory)), name_(name) {}

    // Renders a glyph into rows of `width` pixels (8 or 16), MSB leftmost,
    // placed on the font's baseline. False (rows untouched) when there is none.
    bool render(FT_Library lib, unsigned long code, int width, std::span<std::uint8_t> rows) {
        if (!open(lib)) return false;
        const FT_UInt index = FT_Get_Char_Index(face_.get(), code);
        if (index == 0) return false;
        if (FT_Load_Glyph(face_.get(), index, FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO) != 0) return false;
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int bytes_per_row = width / 8;
        for (unsigned r = 0; r < bitmap.rows; ++r) {
            const int y = ascent_ - slot->bitmap_top + static_cast<int>(r);
            if (y < 0 || y >= 16) continue;
            const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
            for (unsigned x = 0; x < bitmap.width; ++x) {
                const bool set = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (src[x / 8] >> (7 - x % 8) & 1) != 0 : src[x] >= 0x80;
                const int px = slot->bitmap_left + static_cast<int>(x);
                if (!set || px < 0 || px >= width) continue;
                rows[static_cast<std::size_t>(y * bytes_per_row + px / 8)] |= static_cast<std::uint8_t>(0x80 >> (px % 8));
            }
        }
        return true;
    }

    bool failed() const { return failed_; }

private:
    bool open(FT_Library lib) {
        if (face_) return true;
        if (failed_ || !lib) return false;
        failed_ = true;
        const std::string path = font_path(directory_, name_);
        if (path.empty()) return false;  // reported when the driver started
        FT_Face face = nullptr;
        if (!load_file(path) || FT_New_Memory_Face(lib, bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0, &face) != 0) {
            // A FreeType without zlib, or an odd file: let FreeType stream it.
            bytes_.clear();
            if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
                report_once("cannot read the font " + path + "; its characters are drawn blank");
                return false;
            }
        }
        face_.reset(face);
        if (!face->charmap && face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
        if (face->num_fixed_sizes > 0) FT_Select_Size(face, 0);
        ascent_ = static_cast<int>(face->size->metrics.ascender >> 6);
        if (ascent_ <= 0 || ascent_ > 16) ascent_ = 14;
        failed_ = false;
        return true;
    }

    bool load_file(const std::string& path) {
        std::vector<FT_Byte> raw;
        if (!read_whole(path, raw)) return false;
        if (raw.size() < 18 || raw[0] != 0x1F || raw[1] != 0x8B) {
            bytes_ = std::move(raw);
            return !bytes_.empty();
        }
        // The gzip trailer holds the inflated size.
        const std::size_t n = raw.size();
        FT_ULong size = FT_ULong{raw[n - 4]} | FT_ULong{raw[n - 3]} << 8 | FT_ULong{raw[n - 2]} << 16 | FT_ULong{raw[n - 1]} << 24;
        if (size == 0 || size > (64u << 20)) return false;
        bytes_.resize(size);
        if (FT_Gzip_Uncompress(&ft_memory, bytes_.data(), &size, raw.data(), static_cast<FT_ULong>(raw.size())) != 0) return false;
        bytes_.resize(size);
        return true;
    }

    std::string directory_;
    const char* name_;
    std::vector<FT_Byte> bytes_;  // must outlive face_
    std::unique_ptr<FT_FaceRec_, FaceDeleter> face_;
    int ascent_ = 14;
    bool failed_ = false;
};

struct FontDriver::Fonts {
    explicit Fonts(const std::string& directory) : kanji(directory, kanji_font), roman(directory, roman_font), ascii(directory, ascii_font) {
        FT_Library lib = nullptr;
        if (start_freetype(&lib) == 0)
            library.reset(lib);
        else
            report_once("the font library did not start; Japanese text is drawn blank");
    }

    struct Kanji {
        std::array<std::uint8_t, 32> rows{};
        bool ready = false;
    };

    std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library;
    BitmapFont kanji, roman, ascii;
    std::vector<Kanji> kanji_cache;  // by JIS row and cell, made on first use
    std::array<std::uint8_t, 16> backslash{};
    bool backslash_ready = false;
};

FontDriver::FontDriver(Machine& m, const FontConfig& config) : machine_(m), id_(next_driver_id++), config_(config) {
    memory_ = m.memory().map(pattern_address, single_font_address.off + single_font_size);
    const FarPtr entry = m.vectors().add_code(seg::bios, [this](Regs& r) { int60(r); });
    m.vectors().set(0x60, entry);

    // Only a look for the files here: opening them waits for the first glyph.
    std::string missing;
    const char* const names[] = {kanji_font, roman_font, ascii_font};
    for (std::size_t i = 0; i < font_files_.size(); ++i) {
        font_files_[i] = find_font(config_.directory, names[i]);
        if (font_files_[i].path.empty()) missing += std::string(missing.empty() ? "" : ", ") + names[i];
    }
    if (!missing.empty())
        report_once("font driver: no " + missing + " (.pcf.gz or .pcf) in " + config_.directory + "; their characters are drawn blank");
}

FontDriver::~FontDriver() = default;

FontDriver::Fonts& FontDriver::fonts() {
    if (!fonts_) fonts_ = std::make_unique<Fonts>(config_.directory);
    return *fonts_;
}

const GlyphTable* FontDriver::table() {
    if (table_tried_) return table_.get();
    table_tried_ = true;
    for (const FontFile& font : font_files_)
        if (font.path.empty()) return nullptr;
    table_ = GlyphTable::open(config_.cache_directory, font_files_,
                              [this](std::span<std::uint8_t> single, std::span<std::uint8_t> backslash,
                                     std::span<std::uint8_t> kanji) {
                                  Fonts& f = fonts();
                                  for (unsigned code = 0; code < 256; ++code)
                                      f.roman.render(f.library.get(), code, 8, single.subspan(code * 16, 16));
                                  f.ascii.render(f.library.get(), 0x5C, 8, backslash);
                                  for (unsigned row = 0; row < jis_cells; ++row)
                                      for (unsigned cell = 0; cell < jis_cells; ++cell)
                                          f.kanji.render(f.library.get(), (row + 0x21) << 8 | (cell + 0x21), 16,
                                                         kanji.subspan((row * jis_cells + cell) * 32, 32));
                                  return f.library && !f.kanji.failed() && !f.roman.failed() && !f.ascii.failed();
                              });
    // The table holds all the fonts had to give.
    if (table_) fonts_.reset();
    return table_.get();
}

bool FontDriver::fonts_available() const {
    for (const char* name : {kanji_font, roman_font, ascii_font})
        if (font_path(config_.directory, name).empty()) return false;
    return !fonts_ || (!fonts_->kanji.failed() && !fonts_->roman.failed() && !fonts_->ascii.failed());
}

std::span<const std::uint8_t> FontDriver::single_byte_font() {
    std::span<std::uint8_t> table = memory_.subspan(single_font_address.off, single_font_size);
    if (!single_font_ready_) {
        single_font_ready_ = true;
        const GlyphTable* made = this->table();
        if (made) std::copy_n(made->single().begin(), single_font_size, table.begin());
        GlyphRegistry& glyphs = machine_.glyphs();
        for (unsigned code = 0; code < 256; ++code) {
            std::span<std::uint8_t> glyph = table.subspan(code * 16, 16);
            if (!made) fonts().roman.render(fonts().library.get(), code, 8, glyph);
            const RomanText roman(code);
            const std::string_view text = roman.view();
            if (text.empty()) continue;
            make_distinct(glyph, glyphs, text);
            glyphs.add(glyph, text);
        }
    }
    return table;
}

std::array<std::uint8_t, 32> FontDriver::pattern(std::uint16_t code) {
    std::array<std::uint8_t, 32> out{};
    GlyphRegistry& glyphs = machine_.glyphs();

    if (code >= halfwidth_first && code <= halfwidth_last) {
        const unsigned byte = code - (halfwidth_first - 0xA1);
        const auto glyph = single_byte_font().subspan(byte * 16).first<16>();
        for (int row = 0; row < 16; ++row) out[2 * row] = glyph[row];
        // The program draws these bold in one of its font modes.
        if (!halfwidth_bold_registered_[byte - 0xA1]) {
            halfwidth_bold_registered_[byte - 0xA1] = true;
            glyphs.add(embolden_single(glyph), RomanText(byte).view(), GlyphStyle::bold);
        }
        return out;
    }

    if (const GlyphTable* made = table()) {
        if (code == backslash_code) {
            const auto rows = made->backslash();
            if (!backslash_registered_) {
                backslash_registered_ = true;
                glyphs.add(rows, "\\");
            }
            for (int row = 0; row < 16; ++row) out[2 * row] = rows[row];
            return out;
        }
        const auto jis = sjis_to_jis(code);
        if (!jis) return out;
        const unsigned index = ((*jis >> 8) - 0x21) * jis_cells + ((*jis & 0xFF) - 0x21);
        const auto rows = made->kanji(index);
        if (kanji_registered_.empty()) kanji_registered_.resize(jis_cells * jis_cells);
        if (!kanji_registered_[index]) {
            kanji_registered_[index] = true;
            register_kanji(glyphs, code, rows);
        }
        std::copy(rows.begin(), rows.end(), out.begin());
        return out;
    }

    Fonts& f = fonts();
    if (code == backslash_code) {
        if (!f.backslash_ready) {
            f.backslash_ready = true;
            f.ascii.render(f.library.get(), 0x5C, 8, f.backslash);
            glyphs.add(f.backslash, "\\");
        }
        for (int row = 0; row < 16; ++row) out[2 * row] = f.backslash[row];
        return out;
    }

    const auto jis = sjis_to_jis(code);
    if (!jis) return out;
    const unsigned index = ((*jis >> 8) - 0x21) * jis_cells + ((*jis & 0xFF) - 0x21);
    if (f.kanji_cache.empty()) f.kanji_cache.resize(jis_cells * jis_cells);
    Fonts::Kanji& k = f.kanji_cache[index];
    if (!k.ready) {
        k.ready = true;
        if (f.kanji.render(f.library.get(), *jis, 16, k.rows)) register_kanji(glyphs, code, k.rows);
    }
    return k.rows;
}

void FontDriver::int60(Regs& r) {
    switch (r.ah()) {
    case 0x03: {
        const auto rows = pattern(r.dx);
        std::copy(rows.begin(), rows.end(), memory_.begin() + pattern_address.off);
        r.es = pattern_address.seg;
        r.si = pattern_address.off;
        break;
    }
    case 0x10:
        single_byte_font();
        r.es = single_font_address.seg;
        r.bx = single_font_address.off;
        break;
    case 0x0C:
        // Asked for at every screen set-up and on the way out; nothing to do here.
        break;
    default:
        break;
    }
}

}  // namespace machine
