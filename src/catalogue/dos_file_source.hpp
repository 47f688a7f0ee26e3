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
};

}  // namespace catalogue
