/*
 * A failed step here shows in the result and not as a test failure: an empty path, a Gray whose ok
 * is false, or an empty string. The calling test has to check for these. Files are opened in
 * binary mode, so text is compared byte for byte.
 */
#pragma once
// Helpers shared by the front-end tests: a private folder, a PNG read back,
// and the text of a file.
#include <png.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/display/text_width.hpp"

namespace frontends_test {

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zarvo-frontends-XXXXXX";
        // mkdtemp writes the real name over the X's in pattern, so path_ is taken only after it
        // succeeds. On failure path_ stays empty and the destructor removes nothing.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        // With an error_code, a failed removal is reported in ec and dropped, not thrown out of
        // the destructor.
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the directory while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct Gray {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // one byte a pixel, 0 or 255
    bool ok = false;
};

inline Gray read_png(const std::filesystem::path& file) {
    Gray g;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return g;
    // Has to be set before PNG_IMAGE_SIZE and the final read: libpng converts to this format, and
    // the buffer size follows from it. The stride of 0 below packs the rows, so pixel (x, y) is at
    // y * width + x.
    image.format = PNG_FORMAT_GRAY;
    g.width = static_cast<int>(image.width);
    g.height = static_cast<int>(image.height);
    g.pixels.resize(PNG_IMAGE_SIZE(image));
    g.ok = png_image_finish_read(&image, nullptr, g.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return g;
}

inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Lines of a dump, each as the terminal columns it takes.
inline std::vector<int> line_columns(const std::string& text) {
    std::vector<int> columns;
    std::size_t from = 0;
    // A final newline adds no entry: "ab\n\nc\n" gives three, for "ab", "" and "c".
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        columns.push_back(machine::text_columns(std::string_view(text).substr(from, end - from)));
        from = end + 1;
    }
    return columns;
}

}  // namespace frontends_test
