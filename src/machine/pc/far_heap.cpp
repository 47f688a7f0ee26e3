/*
 * Charges each block's size to the heap's used_ and takes it off once, since a moved-from or
 * released block has a null heap_.
 */
#include "machine/pc/far_heap.hpp"

namespace machine {

FarBlock::FarBlock(FarBlock&& other) noexcept : heap_(other.heap_), bytes_(std::move(other.bytes_)) {
    other.heap_ = nullptr;
    other.bytes_.clear();
}

FarBlock& FarBlock::operator=(FarBlock&& other) noexcept {
    if (this != &other) {
        release();
        heap_ = other.heap_;
        bytes_ = std::move(other.bytes_);
        other.heap_ = nullptr;
        other.bytes_.clear();
    }
    return *this;
}

FarBlock::~FarBlock() { release(); }

void FarBlock::release() {
    // Must precede the clear, as the size to give back is read from bytes_.
    if (heap_) heap_->used_ -= bytes_.size();
    heap_ = nullptr;
    bytes_.clear();
}

std::optional<FarBlock> FarHeap::allocate(std::size_t size) {
    if (size > available()) return std::nullopt;
    used_ += size;
    return FarBlock(this, size);
}

}  // namespace machine
