#pragma once
// The match finder of the LZSS encoders: a binary tree of the window's
// positions ordered by the bytes that follow them, rooted per four-byte
// prefix, and the latest position of each three-byte one. Walking from a
// root visits ever older positions, so each longer match found on the way
// is the nearest one of its length.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

namespace machine::lzh {

namespace lz_detail {

// Few heads keep the tables in the nearest cache; the tree sorts out what
// shares one.
inline constexpr int hash_bits = 14;
inline constexpr int hash3_bits = 12;
inline constexpr std::int32_t nil = std::numeric_limits<std::int32_t>::min();
// Stored positions are 32-bit; past this they are moved down.
inline constexpr std::size_t rebase_at = std::size_t{1} << 30;

// Four bytes at p in the machine's order; the hashes take three or all four.
inline std::uint32_t load4(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline unsigned hash3(std::uint32_t four) {
    const std::uint32_t three = std::endian::native == std::endian::little ? four & 0xFFFFFFu : four >> 8;
    return (three * 0x9E3779B1u) >> (32 - hash3_bits);
}

inline unsigned hash4(std::uint32_t four) { return (four * 0x9E3779B1u) >> (32 - hash_bits); }

// How far a and b agree, from `len` up to `limit`.
inline std::size_t extend(const std::uint8_t* a, const std::uint8_t* b, std::size_t len, std::size_t limit) {
    while (len + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (const std::uint64_t diff = x ^ y; diff != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return len + static_cast<std::size_t>(std::countr_zero(diff) >> 3);
            else
                return len + static_cast<std::size_t>(std::countl_zero(diff) >> 3);
        }
        len += 8;
    }
    while (len < limit && a[len] == b[len]) ++len;
    return len;
}

}  // namespace lz_detail

struct MatchCandidate {
    std::uint16_t length;
    std::uint16_t distance_minus_one;  // 0 .. window - 1
};

class TreeMatchFinder {
public:
    // Positions are handed in order, each exactly once, through find or skip.
    // `window` is a power of two and the largest distance reported.
    TreeMatchFinder(std::span<const std::uint8_t> data, std::size_t window, std::size_t max_match);

    // The matches at `pos` of three bytes or more, lengths rising (none past
    // the end of the data), at most one for each bit length of the distance
    // (the nearest that long), written to `out`, which has room for
    // max_match entries; then `pos` joins the tree. Returns how many were
    // written. The search stops at a match of `nice` bytes or after `depth`
    // steps.
    std::size_t find(std::size_t pos, std::size_t nice, int depth, MatchCandidate* out) {
        return advance<true>(pos, nice, depth, out);
    }

    // `pos` joins the tree without a search being reported.
    void skip(std::size_t pos, std::size_t nice, int depth) { advance<false>(pos, nice, depth, nullptr); }

private:
    template <bool Record>
    std::size_t advance(std::size_t pos, std::size_t nice, int depth, MatchCandidate* out);
    void rebase(std::size_t pos);

    std::span<const std::uint8_t> data_;
    std::size_t window_;
    std::size_t max_match_;
    std::size_t ring_mask_;  // the tree keeps two windows of nodes
    std::size_t base_ = 0;   // stored positions count from here
    std::vector<std::int32_t> head3_;
    std::vector<std::int32_t> head_;
    std::vector<std::int32_t> child_;  // left and right of each node
};

template <bool Record>
inline std::size_t TreeMatchFinder::advance(std::size_t pos, std::size_t nice, int depth, MatchCandidate* out) {
    const std::size_t max_len = std::min(max_match_, data_.size() - pos);
    if (max_len < 3) return 0;  // nothing later can match it either
    nice = std::min(nice, max_len);
    if (pos - base_ >= lz_detail::rebase_at) rebase(pos);

    const std::uint8_t* const in = data_.data() + pos;
    const std::uint8_t* const origin = data_.data() + base_;
    const auto here = static_cast<std::int32_t>(pos - base_);
    const std::int64_t cutoff = std::int64_t{here} - static_cast<std::int64_t>(window_);
    std::size_t found = 0;
    std::size_t best = 2;
    // Three-byte matches come from the nearest position of the same hash;
    // the tree holds the positions by their first four bytes.
    // At the very end only three bytes are left; the fourth is made up.
    const std::uint8_t last[4] = {in[0], in[1], in[2], 0};
    const std::uint32_t four = lz_detail::load4(max_len >= 4 ? in : last);
    std::int32_t& head3 = head3_[lz_detail::hash3(four)];
    if constexpr (Record) {
        if (head3 >= cutoff) {
            const std::uint8_t* const match = origin + head3;
            if (match[0] == in[0] && match[1] == in[1] && match[2] == in[2]) {
                out[found++] = {3, static_cast<std::uint16_t>(here - head3 - 1)};
                best = 3;
            }
        }
    }
    head3 = here;
    std::int32_t* pending_lt = &child_[2 * (static_cast<std::size_t>(here) & ring_mask_)];
    std::int32_t* pending_gt = pending_lt + 1;
    if (max_len < 4) {
        *pending_lt = *pending_gt = lz_detail::nil;
        return found;
    }
    std::int32_t& head = head_[lz_detail::hash4(four)];
    std::int32_t node = head;
    head = here;
    if (node < cutoff) {
        *pending_lt = *pending_gt = lz_detail::nil;
        return found;
    }

    std::size_t best_lt = 0, best_gt = 0;
    std::size_t len = 0;
    for (;;) {
        const std::uint8_t* const match = origin + node;
        std::int32_t* const children = &child_[2 * (static_cast<std::size_t>(node) & ring_mask_)];
        if (match[len] == in[len]) {
            len = lz_detail::extend(in, match, len + 1, max_len);
            if constexpr (Record) {
                if (len > best) {
                    best = len;
                    const auto distance = static_cast<std::uint16_t>(here - node - 1);
                    // A longer match in the same power-of-two band of
                    // distances makes the shorter one useless to the encoders.
                    if (found > 0 && std::bit_width(out[found - 1].distance_minus_one) == std::bit_width(distance))
                        --found;
                    out[found++] = {static_cast<std::uint16_t>(len), distance};
                }
            }
            if (len >= nice) {
                *pending_lt = children[0];
                *pending_gt = children[1];
                return found;
            }
        }
        if (match[len] < in[len]) {
            *pending_lt = node;
            pending_lt = &children[1];
            node = *pending_lt;
            best_lt = len;
            len = std::min(len, best_gt);
        } else {
            *pending_gt = node;
            pending_gt = &children[0];
            node = *pending_gt;
            best_gt = len;
            len = std::min(len, best_lt);
        }
        if (node < cutoff || --depth <= 0) {
            *pending_lt = *pending_gt = lz_detail::nil;
            return found;
        }
    }
}

}  // namespace machine::lzh
