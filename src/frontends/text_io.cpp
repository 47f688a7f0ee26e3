/*
 * Moves text straight to and from C streams, which it never closes.
 */
#include "frontends/text_io.hpp"

#include <array>

namespace frontends {

void CStreamSink::write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), file_); }

void CStreamSink::flush() { std::fflush(file_); }

std::optional<std::string> CStreamSource::read_all() {
    std::string text;
    std::array<char, 4096> buffer;
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file_);
        text.append(buffer.data(), n);
        // A short count means end or error; exactly 4096 bytes take a second read, of 0.
        if (n < buffer.size()) break;
    }
    // Text read before an error is dropped.
    if (std::ferror(file_)) return std::nullopt;
    return text;
}

}  // namespace frontends
