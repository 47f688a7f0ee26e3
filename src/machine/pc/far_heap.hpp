#pragma once
// DOS conventional memory as the program's far heap sees it: a fixed budget,
// so that running out is a real, testable condition.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace machine {

class FarHeap;

// A zero-filled block; its bytes go back to the heap when it is destroyed.
class FarBlock {
public:
    FarBlock() = default;
    FarBlock(FarBlock&& other) noexcept;
    FarBlock& operator=(FarBlock&& other) noexcept;
    FarBlock(const FarBlock&) = delete;
    FarBlock& operator=(const FarBlock&) = delete;
    ~FarBlock();

    std::span<std::uint8_t> bytes() { return bytes_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    explicit operator bool() const { return heap_ != nullptr; }

private:
    friend class FarHeap;
    FarBlock(FarHeap* heap, std::size_t size) : heap_(heap), bytes_(size, 0) {}
    void release();

    FarHeap* heap_ = nullptr;
    std::vector<std::uint8_t> bytes_;
};

class FarHeap {
public:
    explicit FarHeap(std::size_t capacity) : capacity_(capacity) {}
    FarHeap(const FarHeap&) = delete;
    FarHeap& operator=(const FarHeap&) = delete;

    // Empty when the heap cannot give that many bytes.
    std::optional<FarBlock> allocate(std::size_t size);

    std::size_t capacity() const { return capacity_; }
    std::size_t used() const { return used_; }
    std::size_t available() const { return capacity_ - used_; }
    void set_capacity(std::size_t capacity) { capacity_ = capacity; }

private:
    friend class FarBlock;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

}  // namespace machine
