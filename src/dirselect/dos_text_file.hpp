#pragma once
// A DOS file read or written as text, the way the history and the tree cache
// keep their lines: CR LF ends a line, and a line is read at most 79
// characters at a time.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "machine/dos/dos.hpp"

namespace dirselect {

// The longest piece of a line one read takes.
inline constexpr std::size_t text_line_limit = 79;

class DosTextFile {
public:
    // Empty when DOS will not open or create the file.
    static std::optional<DosTextFile> open_for_reading(std::string_view path);
    static std::optional<DosTextFile> create(std::string_view path);

    DosTextFile(DosTextFile&& other) noexcept;
    DosTextFile& operator=(DosTextFile&&) = delete;
    DosTextFile(const DosTextFile&) = delete;
    DosTextFile& operator=(const DosTextFile&) = delete;
    ~DosTextFile();

    // The next piece of a line, NUL-terminated in line: characters up to
    // and including the line feed (CR LF reads as a line feed), at most
    // text_line_limit of them and never more than line can hold. Returns the
    // number of characters, 0 at the end of the file.
    std::size_t read_line(std::span<char> line);

    // Writes text as it stands; false when DOS took less than all of it.
    bool write(std::string_view text);

private:
    explicit DosTextFile(machine::FileHandle handle) : handle_(handle) {}
    int next_byte();

    std::optional<machine::FileHandle> handle_;
    std::uint8_t buffer_[512] = {};
    std::size_t buffered_ = 0;
    std::size_t next_ = 0;
    int held_ = -1;  // a byte read ahead to see whether a CR begins a CR LF
};

}  // namespace dirselect
