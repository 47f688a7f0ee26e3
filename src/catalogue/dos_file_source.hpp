#pragma once
// An archive file opened read-only through DOS, as a byte source.
#include <cstdint>
#include <memory>

#include "catalogue/byte_source.hpp"

namespace catalogue {

class DosFileSource final : public ByteSource {
    struct Opened {};  // only open() makes one

public:
    DosFileSource(Opened, std::uint16_t handle, std::uint64_t size) : handle_(handle), size_(size) {}
    // Null when DOS will not open the file.
    static std::unique_ptr<DosFileSource> open(const char* path);
    ~DosFileSource() override;
    DosFileSource(const DosFileSource&) = delete;
    DosFileSource& operator=(const DosFileSource&) = delete;

    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
    std::uint64_t size() override { return size_; }

private:
    std::uint16_t handle_;
    std::uint64_t size_;
    // Where the handle's file position is: the handle is this source's alone,
    // so a read that starts there needs no seek. None when a call failed.
    static constexpr std::uint64_t unknown_position = ~std::uint64_t{0};
    std::uint64_t position_ = 0;
};

}  // namespace catalogue
