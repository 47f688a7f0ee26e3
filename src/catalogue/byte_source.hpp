#pragma once
// What the header readers read from: bytes at an offset, and a length. The
// readers walk an archive through a ByteCursor over one of these, so they run
// the same over a DOS file and over bytes a test has built.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace catalogue {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to out.size() bytes from offset; returns how many were copied
    // (0 at or after the end, or when the read fails).
    virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    virtual std::uint64_t size() = 0;
};

// Bytes held in memory (tests, and anything already loaded).
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
    std::uint64_t size() override { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
};

// Farther than any source reaches, yet far from overflowing a position: a
// stated size clamped to it still ends a walk at the next read.
inline constexpr std::uint64_t max_skip = std::uint64_t{1} << 48;

// A file position over a source, as the readers use a DOS file handle: reads
// advance by what they got, seeks may go anywhere (before 0 or past the end,
// where nothing can be read).
//
// The cursor keeps one block of the source, read from where a read found
// nothing held, so that the small reads of a header walk cost a copy each and
// the source is asked once a block; reads of a block or more go straight to
// the source.
class ByteCursor {
public:
    static constexpr std::size_t block_size = 4096;

    explicit ByteCursor(ByteSource& source) : source_(source) {}
    ByteCursor(const ByteCursor&) = delete;
    ByteCursor& operator=(const ByteCursor&) = delete;

    std::int64_t tell() const { return pos_; }
    void seek(std::int64_t pos) { pos_ = pos; }
    void skip(std::int64_t amount) { pos_ += amount; }

    // Reads up to out.size() bytes, zero-fills what it could not read, and
    // returns how many it read.
    std::size_t read(std::span<std::uint8_t> out)
    {
        if (!holds(out.size()))
            return read_through(out);
        take(out);
        return out.size();
    }
    // Reads out.size() bytes; false (and the position unchanged) when fewer exist.
    bool read_exact(std::span<std::uint8_t> out)
    {
        if (!holds(out.size()))
            return read_exact_through(out);
        take(out);
        return true;
    }
    // One byte; -1 at the end.
    int read_byte()
    {
        if (!holds(1))
            return read_byte_through();
        return block_[static_cast<std::size_t>(pos_++ - block_start_)];
    }

private:
    // Whether the block holds the n bytes from the position on.
    bool holds(std::size_t n) const
    {
        return pos_ >= block_start_ && static_cast<std::uint64_t>(pos_ - block_start_) + n <= block_fill_;
    }
    void take(std::span<std::uint8_t> out)
    {
        if (!out.empty())
            std::memcpy(out.data(), block_.data() + (pos_ - block_start_), out.size());
        pos_ += static_cast<std::int64_t>(out.size());
    }
    std::size_t read_through(std::span<std::uint8_t> out);
    bool read_exact_through(std::span<std::uint8_t> out);
    int read_byte_through();
    // Copies from the position on, refilling the block where it runs out; the
    // count copied, the position unchanged.
    std::size_t fetch(std::span<std::uint8_t> out);

    ByteSource& source_;
    std::int64_t pos_ = 0;
    std::int64_t block_start_ = 0;
    std::size_t block_fill_ = 0;
    std::array<std::uint8_t, block_size> block_;
};

}  // namespace catalogue
