#pragma once
// The program's own glyphs: the character font (frame pieces, hatching, the
// arrow and a JIS-Roman set), the window-frame glyphs, the folder icon and
// the underline row.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace console {

inline constexpr std::size_t glyph_bytes = 16;
inline constexpr int char_font_glyph_count = 135;  // codes 00h-86h
inline constexpr int frame_glyph_count = 23;       // numbered 1-23

// Glyph k (00h-86h) at byte 16 * k, scan line 0 first. Its first 80 bytes are zero.
extern const std::array<std::uint8_t, char_font_glyph_count * glyph_bytes> CharFont;
// Glyph n (1-23) at byte 16 * (n - 1). 1-16 frame a window, 17-23 its title bar.
extern const std::array<std::uint8_t, frame_glyph_count * glyph_bytes> FrameGlyphs;
// 16 x 16 pixels, two bytes per scan line, left byte first.
extern const std::array<std::uint8_t, 32> FolderIcon;
// The source of the underline run (put_box_glyph code 4Dh).
extern const std::array<std::uint8_t, 80> UnderlineRow;

// Code must be below char_font_glyph_count, number within 1-23.
std::span<const std::uint8_t, glyph_bytes> char_glyph(int code);
std::span<const std::uint8_t, glyph_bytes> frame_glyph(int number);

// Tells the machine's glyph registry what each of these patterns shows, so
// the screen can be read back. Each machine starts with an empty registry,
// which is told once.
void register_glyphs();

}  // namespace console
