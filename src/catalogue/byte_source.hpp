#pragma once
// What the header readers read from: bytes at an offset, and a length. The
// readers walk an archive through a ByteCursor over one of these, so they run
// the same over a DOS file and over bytes a test has built.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// Keeps one block of another source, so that a byte-by-byte scan costs one
// read of the underlying source per block rather than one per byte.
class BlockCache final : public ByteSource {
public:
    explicit BlockCache(ByteSource& inner, std::size_t block_size = 4096);
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
    std::uint64_t size() override { return inner_.size(); }

private:
    ByteSource& inner_;
    std::vector<std::uint8_t> block_;
    std::uint64_t block_start_ = 0;
    std::size_t block_fill_ = 0;
};

// Farther than any source reaches, yet far from overflowing a position: a
// stated size clamped to it still ends a walk at the next read.
inline constexpr std::uint64_t max_skip = std::uint64_t{1} << 48;

// A file position over a source, as the readers use a DOS file handle: reads
// advance by what they got, seeks may go anywhere (before 0 or past the end,
// where nothing can be read).
class ByteCursor {
public:
    explicit ByteCursor(ByteSource& source) : source_(source) {}

    std::int64_t tell() const { return pos_; }
    void seek(std::int64_t pos) { pos_ = pos; }
    void skip(std::int64_t amount) { pos_ += amount; }

    // Reads up to out.size() bytes, zero-fills what it could not read, and
    // returns how many it read.
    std::size_t read(std::span<std::uint8_t> out);
    // Reads out.size() bytes; false (and the position unchanged) when fewer exist.
    bool read_exact(std::span<std::uint8_t> out);
    // One byte; -1 at the end.
    int read_byte();

private:
    ByteSource& source_;
    std::int64_t pos_ = 0;
};

}  // namespace catalogue
