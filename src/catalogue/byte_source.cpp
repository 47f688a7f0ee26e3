/*
 * Supplies the in-memory source and the cursor reads that its held block cannot serve whole. Each
 * of those reads goes through fetch, which copies bytes but leaves the position alone; the caller
 * then advances it by its own rule.
 */
#include "catalogue/byte_source.hpp"

#include <algorithm>

namespace catalogue {

std::size_t MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> out)
{
    // Checked first, since the subtraction below would wrap for an offset past the end.
    if (offset >= bytes_.size())
        return 0;
    const std::size_t n = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
}

std::size_t ByteCursor::fetch(std::span<std::uint8_t> out)
{
    if (pos_ < 0 || out.empty())
        return 0;
    // A read this large bypasses the block, which keeps what it held.
    if (out.size() >= block_.size())
        return source_.read_at(static_cast<std::uint64_t>(pos_), out);
    std::size_t done = 0;
    while (done < out.size()) {
        const std::int64_t at = pos_ + static_cast<std::int64_t>(done);
        const std::int64_t end = block_start_ + static_cast<std::int64_t>(block_fill_);
        if (at < block_start_ || at >= end) {
            // A position a little past a whole block is reached by reading on
            // from the block's end, so that a file is read straight through
            // rather than with a seek before each read.
            const bool just_past =
                block_fill_ == block_.size() && at >= end && at - end < static_cast<std::int64_t>(block_size / 2);
            // With bytes 0 to 4095 held, a read at 4100 loads from 4096, while one at 7000 loads
            // from 7000.
            block_start_ = just_past ? end : at;
            block_fill_ = source_.read_at(static_cast<std::uint64_t>(block_start_), block_);
            // Reading on from the old end may stop short of the wanted byte, as at 4100 in a
            // source of 4098 bytes.
            if (at >= block_start_ + static_cast<std::int64_t>(block_fill_))
                break;
        }
        const auto from = static_cast<std::size_t>(at - block_start_);
        const std::size_t n = std::min(out.size() - done, block_fill_ - from);
        std::memcpy(out.data() + done, block_.data() + from, n);
        done += n;
    }
    return done;
}

std::size_t ByteCursor::read_through(std::span<std::uint8_t> out)
{
    const std::size_t n = fetch(out);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), std::uint8_t{0});
    pos_ += static_cast<std::int64_t>(n);
    return n;
}

bool ByteCursor::read_exact_through(std::span<std::uint8_t> out)
{
    // On failure the bytes that were found stay in out, followed by zeros.
    const std::size_t n = fetch(out);
    if (n != out.size()) {
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), std::uint8_t{0});
        return false;
    }
    pos_ += static_cast<std::int64_t>(out.size());
    return true;
}

int ByteCursor::read_byte_through()
{
    std::uint8_t b = 0;
    if (fetch(std::span(&b, 1)) != 1)
        return -1;
    ++pos_;
    return b;
}

}  // namespace catalogue
