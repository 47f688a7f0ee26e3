#include "frontends/png_writer.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "machine/pc/memory.hpp"
#include "machine/pc/video.hpp"

namespace frontends {

namespace {

constexpr int bytes_per_row = machine::Video::width / 8;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Owns the write and info structures for the length of one write.
class PngWrite {
public:
    PngWrite() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png_) info_ = png_create_info_struct(png_);
    }
    ~PngWrite() { png_destroy_write_struct(png_ ? &png_ : nullptr, info_ ? &info_ : nullptr); }
    PngWrite(const PngWrite&) = delete;
    PngWrite& operator=(const PngWrite&) = delete;

    bool ok() const { return png_ && info_; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// libpng reports errors by longjmp, so the rows are laid out before the jump
// point and nothing with a destructor is made after it.
bool encode(std::FILE* out, const std::vector<png_bytep>& rows) {
    PngWrite w;
    if (!w.ok()) return false;
    if (setjmp(png_jmpbuf(w.png()))) return false;
    png_init_io(w.png(), out);
    png_set_IHDR(w.png(), w.info(), machine::Video::width, machine::Video::height, 1, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png(), w.info());
    png_write_image(w.png(), const_cast<png_bytepp>(rows.data()));
    png_write_end(w.png(), nullptr);
    return true;
}

}  // namespace

void write_png(const std::filesystem::path& file, std::span<const std::uint8_t> vram) {
    if (vram.size() < machine::video_memory_size) throw std::runtime_error("video memory is too small for a page");
    // Bit 7 is the leftmost pixel both in a bank row and in a one-bit PNG row,
    // so each pixel row is the bank's 80 bytes as they stand.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(bytes_per_row) * machine::Video::height);
    std::vector<png_bytep> rows(machine::Video::height);
    for (int y = 0; y < machine::Video::height; ++y) {
        const std::size_t from = 0x2000u * (y % 4) + 0x50u * (y / 4);
        std::memcpy(&pixels[static_cast<std::size_t>(y) * bytes_per_row], &vram[from], bytes_per_row);
        rows[y] = &pixels[static_cast<std::size_t>(y) * bytes_per_row];
    }

    const std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
    if (!out) throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(errno));
    const bool written = encode(out.get(), rows);
    if (!written || std::fflush(out.get()) != 0 || std::ferror(out.get()))
        throw std::runtime_error("cannot write " + file.string());
}

}  // namespace frontends
