#include "frontends/png_writer.hpp"

#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "frontends/c_file.hpp"
#include "machine/pc/memory.hpp"
#include "machine/pc/video.hpp"

namespace frontends {

namespace {

constexpr int bytes_per_row = machine::Video::width / 8;

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk: its length, type, data and the CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typed_at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typed_at, static_cast<uInt>(out.size() - typed_at));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

// Made with zlib alone: a one-bit grayscale image is a header, the rows
// deflated (each behind its filter byte, none) and an end, and a run that
// dumps nothing then loads no image library and none of what it needs.
void write_png(const std::filesystem::path& file, std::span<const std::uint8_t> vram) {
    if (vram.size() < machine::video_memory_size) throw std::runtime_error("video memory is too small for a page");
    // Bit 7 is the leftmost pixel both in a bank row and in a one-bit PNG row,
    // so each pixel row is the bank's 80 bytes as they stand.
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<std::size_t>(bytes_per_row + 1) * machine::Video::height);
    for (int y = 0; y < machine::Video::height; ++y) {
        const std::size_t from = 0x2000u * (y % 4) + 0x50u * (y / 4);
        rows.push_back(0);
        rows.insert(rows.end(), vram.begin() + static_cast<std::ptrdiff_t>(from),
                    vram.begin() + static_cast<std::ptrdiff_t>(from + bytes_per_row));
    }
    uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("cannot compress the page for " + file.string());
    packed.resize(packed_size);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put_u32(header, machine::Video::width);
    put_u32(header, machine::Video::height);
    // Bit depth 1, grayscale, deflate, the standard filters, no interlace.
    header.insert(header.end(), {1, 0, 0, 0, 0});
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});

    const CFile out(std::fopen(file.c_str(), "wb"));
    if (!out) throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(errno));
    if (std::fwrite(png.data(), 1, png.size(), out.get()) != png.size() || std::fflush(out.get()) != 0 ||
        std::ferror(out.get()))
        throw std::runtime_error("cannot write " + file.string());
}

}  // namespace frontends
