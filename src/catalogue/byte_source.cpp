#include "catalogue/byte_source.hpp"

#include <algorithm>
#include <cstring>

namespace catalogue {

std::size_t MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> out)
{
    if (offset >= bytes_.size())
        return 0;
    const std::size_t n = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
}

BlockCache::BlockCache(ByteSource& inner, std::size_t block_size) : inner_(inner), block_(block_size) {}

std::size_t BlockCache::read_at(std::uint64_t offset, std::span<std::uint8_t> out)
{
    // Large reads go straight through; small ones are served from the block.
    if (out.size() >= block_.size())
        return inner_.read_at(offset, out);
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        if (at < block_start_ || at >= block_start_ + block_fill_) {
            block_start_ = at;
            block_fill_ = inner_.read_at(at, block_);
            if (block_fill_ == 0)
                break;
        }
        const std::size_t from = static_cast<std::size_t>(at - block_start_);
        const std::size_t n = std::min(out.size() - done, block_fill_ - from);
        std::memcpy(out.data() + done, block_.data() + from, n);
        done += n;
    }
    return done;
}

std::size_t ByteCursor::read(std::span<std::uint8_t> out)
{
    std::size_t n = 0;
    if (pos_ >= 0 && !out.empty())
        n = source_.read_at(static_cast<std::uint64_t>(pos_), out);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), std::uint8_t{0});
    pos_ += static_cast<std::int64_t>(n);
    return n;
}

bool ByteCursor::read_exact(std::span<std::uint8_t> out)
{
    const std::int64_t before = pos_;
    if (read(out) == out.size())
        return true;
    pos_ = before;
    return false;
}

int ByteCursor::read_byte()
{
    std::uint8_t b = 0;
    return read(std::span(&b, 1)) == 1 ? b : -1;
}

}  // namespace catalogue
