/*
 * Backs scattered pieces of the address space with heap blocks, kept in a map ordered by linear
 * start. Byte and word access goes through view, which asks find for the one region that holds the
 * whole range. Outside the regions view gives an empty span, which peek turns into zero and poke
 * into a dropped write. The writable view marks its region as written even if the caller only
 * reads, so plain reads belong on the const path.
 */
#include "machine/pc/memory.hpp"

#include <new>
#include <stdexcept>

namespace machine {

std::span<std::uint8_t> Memory::map(FarPtr at, std::size_t size) {
    const std::uint32_t start = at.linear();
    auto next = regions_.lower_bound(start);
    if (next != regions_.end() && next->first < start + size)
        throw std::logic_error("memory region overlaps another");
    if (next != regions_.begin()) {
        auto prev = std::prev(next);
        if (prev->second.end() > start) throw std::logic_error("memory region overlaps another");
    }
    // A size of zero still asks for one byte, so a null result can only mean that memory ran out.
    std::unique_ptr<std::uint8_t[], Free> bytes(static_cast<std::uint8_t*>(std::calloc(size ? size : 1, 1)));
    if (!bytes) throw std::bad_alloc();
    auto& region = regions_[start];
    region.start = start;
    region.size = size;
    region.bytes = std::move(bytes);
    return {region.bytes.get(), size};
}

const Memory::Region* Memory::find(std::uint32_t linear, std::size_t size) const {
    // Calls come in runs on one region (the vector table, a buffer).
    if (last_ && linear >= last_->start && linear + size <= last_->end()) return last_;
    // This is the first region that starts above the address; regions do not overlap, so only the
    // one before it can hold the range.
    auto it = regions_.upper_bound(linear);
    if (it == regions_.begin()) return nullptr;
    --it;
    const Region& r = it->second;
    if (linear < r.start || linear + size > r.end()) return nullptr;
    last_ = &r;
    return &r;
}

std::span<std::uint8_t> Memory::view(FarPtr at, std::size_t size) {
    Region* r = find(at.linear(), size);
    if (!r) return {};
    r->written = true;
    return std::span<std::uint8_t>(r->bytes.get() + (at.linear() - r->start), size);
}

std::span<const std::uint8_t> Memory::view(FarPtr at, std::size_t size) const {
    const Region* r = find(at.linear(), size);
    if (!r) return {};
    return std::span<const std::uint8_t>(r->bytes.get() + (at.linear() - r->start), size);
}

std::uint8_t Memory::peek(FarPtr at) const {
    auto v = view(at, 1);
    return v.empty() ? 0 : v[0];
}

void Memory::poke(FarPtr at, std::uint8_t value) {
    auto v = view(at, 1);
    if (!v.empty()) v[0] = value;
}

std::uint16_t Memory::peek_word(FarPtr at) const {
    // Both bytes in one region: one look (the second byte wraps in its segment).
    if (at.off != 0xFFFF)
        if (const auto v = view(at, 2); v.size() == 2) return static_cast<std::uint16_t>(v[0] | (v[1] << 8));
    // Also reached when the word straddles two regions. At offset FFFFh the high byte comes from
    // offset 0 of the same segment.
    return static_cast<std::uint16_t>(peek(at) | (peek(at + 1) << 8));
}

void Memory::poke_word(FarPtr at, std::uint16_t value) {
    if (at.off != 0xFFFF)
        if (const auto v = view(at, 2); v.size() == 2) {
            v[0] = static_cast<std::uint8_t>(value & 0xFF);
            v[1] = static_cast<std::uint8_t>(value >> 8);
            return;
        }
    poke(at, static_cast<std::uint8_t>(value & 0xFF));
    poke(at + 1, static_cast<std::uint8_t>(value >> 8));
}

}  // namespace machine
