#pragma once
// The 640x400 page as a one-bit grayscale PNG: a set pixel is white, a clear
// one black, as the screen shows them.
#include <cstdint>
#include <filesystem>
#include <span>

namespace frontends {

// vram is the 32 KiB page in its four banks. Throws std::runtime_error when
// the file cannot be written.
void write_png(const std::filesystem::path& file, std::span<const std::uint8_t> vram);

}  // namespace frontends
