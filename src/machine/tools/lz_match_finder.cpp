/*
 * Sets up the tables of the tree search, all of them empty, and moves the stored 32-bit positions
 * down when base_ has to advance; the search itself is a template in the header.
 */
#include "machine/tools/lz_match_finder.hpp"

#include <algorithm>

namespace machine::lzh {

TreeMatchFinder::TreeMatchFinder(std::span<const std::uint8_t> data, std::size_t window, std::size_t max_match)
    : data_(data),
      window_(window),
      max_match_(max_match),
      ring_mask_(2 * window - 1),
      head3_(std::size_t{1} << lz_detail::hash3_bits, lz_detail::nil),
      head_(std::size_t{1} << lz_detail::hash_bits, lz_detail::nil),
      child_(4 * window, lz_detail::nil) {}

void TreeMatchFinder::rebase(std::size_t pos) {
    // A multiple of the ring, so that every node keeps its slot.
    const std::size_t ring = 2 * window_;
    // At least one full ring stays behind pos: with a window of 8192 and pos 2^30 past base_,
    // delta is 2^30 - 16384 and pos becomes 16384.
    const std::size_t delta = (pos - base_ - ring) / ring * ring;
    const auto move = [delta](std::int32_t& v) {
        using lz_detail::nil;
        v = (v == nil || static_cast<std::size_t>(v) < delta) ? nil : static_cast<std::int32_t>(v - delta);
    };
    std::for_each(head3_.begin(), head3_.end(), move);
    std::for_each(head_.begin(), head_.end(), move);
    std::for_each(child_.begin(), child_.end(), move);
    base_ += delta;
}

}  // namespace machine::lzh
