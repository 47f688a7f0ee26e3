#pragma once
// The few pieces of the PC's address space the program reads or writes by
// address: the vector table, the BIOS data area, video memory, DOS's lead-byte
// table, the signature blocks of residents and the font driver's buffers.
// Everything else reads as zero and ignores writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <span>
#include <utility>

#include "machine/pc/regs.hpp"

namespace machine {

class Memory {
public:
    Memory() = default;
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;

    // Backs [at, at + size) with zeroed bytes; regions never overlap.
    std::span<std::uint8_t> map(FarPtr at, std::size_t size);
    // The bytes at [at, at + size) when they lie inside one mapped region, else empty.
    std::span<std::uint8_t> view(FarPtr at, std::size_t size);
    std::span<const std::uint8_t> view(FarPtr at, std::size_t size) const;
    // Whether the region at `at` can have been written since it was mapped:
    // a writable view of it handed out, or a byte poked there. Its owner's
    // own span from map does not count.
    bool written(FarPtr at) const {
        const Region* r = find(at.linear(), 1);
        return r && r->written;
    }

    std::uint8_t peek(FarPtr at) const;
    void poke(FarPtr at, std::uint8_t value);
    std::uint16_t peek_word(FarPtr at) const;
    void poke_word(FarPtr at, std::uint16_t value);

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    // Zeroed by the allocator, which for fresh pages means not touched
    // until something writes there.
    struct Region {
        std::uint32_t start = 0;
        std::size_t size = 0;
        std::unique_ptr<std::uint8_t[], Free> bytes;
        bool written = false;
        std::uint32_t end() const { return static_cast<std::uint32_t>(start + size); }
    };
    const Region* find(std::uint32_t linear, std::size_t size) const;
    Region* find(std::uint32_t linear, std::size_t size) {
        return const_cast<Region*>(std::as_const(*this).find(linear, size));
    }
    std::map<std::uint32_t, Region> regions_;  // by start; a region never moves
    mutable const Region* last_ = nullptr;     // the region found last
};

// Fixed addresses of this machine.
namespace addr {
inline constexpr FarPtr vector_table{0x0000, 0x0000};
inline constexpr FarPtr bios_data{0x0040, 0x0000};
inline constexpr FarPtr shift_flags{0x0040, 0x0017};
inline constexpr FarPtr dbcs_mode_byte{0x0040, 0x00D0};
inline constexpr FarPtr video{0xB800, 0x0000};
}  // namespace addr

inline constexpr std::size_t video_memory_size = 0x8000;

}  // namespace machine
