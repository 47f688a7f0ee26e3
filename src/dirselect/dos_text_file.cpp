/*
 * Reads go through a 512-byte buffer that next_byte refills and read_line cuts into pieces, while
 * writes go straight to DOS. The object owns its handle: a move passes it on with the unread
 * bytes, and only the holder closes it.
 */
#include "dirselect/dos_text_file.hpp"

#include <algorithm>

#include "machine/pc/machine.hpp"

namespace dirselect {

std::optional<DosTextFile> DosTextFile::open_for_reading(std::string_view path) {
    machine::FileHandle handle = 0;
    if (machine::pc().dos().open(path, machine::OpenMode::read, handle) != machine::DosError::ok) return std::nullopt;
    return DosTextFile(handle);
}

std::optional<DosTextFile> DosTextFile::create(std::string_view path) {
    machine::FileHandle handle = 0;
    if (machine::pc().dos().create(path, 0, handle) != machine::DosError::ok) return std::nullopt;
    return DosTextFile(handle);
}

DosTextFile::DosTextFile(DosTextFile&& other) noexcept
    : handle_(other.handle_), buffered_(other.buffered_), next_(other.next_), held_(other.held_) {
    std::copy(std::begin(other.buffer_), std::end(other.buffer_), std::begin(buffer_));
    other.handle_.reset();
}

DosTextFile::~DosTextFile() {
    if (handle_) machine::pc().dos().close(*handle_);
}

// Gives 0 to 255, or -1 at the end of the file and equally on a read error. A held byte goes
// first, as it precedes the buffer's next one.
int DosTextFile::next_byte() {
    if (held_ >= 0) {
        const int b = held_;
        held_ = -1;
        return b;
    }
    if (next_ == buffered_) {
        std::size_t got = 0;
        if (!handle_ || machine::pc().dos().read(*handle_, buffer_, got) != machine::DosError::ok || got == 0) return -1;
        buffered_ = got;
        next_ = 0;
    }
    return buffer_[next_++];
}

std::size_t DosTextFile::read_line(std::span<char> line) {
    if (line.empty()) return 0;
    // One place is kept for the NUL. With a large enough buffer, a line of 100 characters comes as
    // 79, then as 22 with its line feed.
    const std::size_t limit = std::min(text_line_limit, line.size() - 1);
    std::size_t n = 0;
    while (n < limit) {
        int b = next_byte();
        if (b < 0) break;
        if (b == '\r') {
            const int after = next_byte();
            if (after == '\n') b = '\n';
            else held_ = after;
        }
        line[n++] = static_cast<char>(b);
        if (b == '\n') break;
    }
    line[n] = '\0';
    return n;
}

bool DosTextFile::write(std::string_view text) {
    std::size_t written = 0;
    if (!handle_ || machine::pc().dos().write(*handle_, text, written) != machine::DosError::ok) return false;
    // DOS reports a full disk as a successful write of fewer bytes, so the count is compared too.
    return written == text.size();
}

}  // namespace dirselect
