#pragma once
// The expanded-memory manager on INT 67h: 16 KiB logical pages under handles,
// shown through a 64 KiB page frame of four physical pages in machine memory.
//
// The frame bytes are the mapped pages: a map copies the logical page in, and
// the next map of that physical page puts back what was written through it.
// Only bytes that changed since the page came in are put back, so one logical
// page shown in two physical pages at once loses no write made through either.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "machine/pc/regs.hpp"

namespace machine {

class Machine;

namespace addr {
// The manager's device header (its name at offset 0Ah) and entry point.
inline constexpr std::uint16_t ems_segment = 0x9F00;
inline constexpr FarPtr ems_entry{ems_segment, 0x0100};
inline constexpr std::uint16_t ems_frame_segment = 0xE000;
}  // namespace addr

// Status codes (AH) of the manager, as the LIM 4.0 interface numbers them.
namespace ems_status {
inline constexpr std::uint8_t ok = 0x00;
inline constexpr std::uint8_t bad_handle = 0x83;
inline constexpr std::uint8_t unknown_function = 0x84;
inline constexpr std::uint8_t no_handles = 0x85;
inline constexpr std::uint8_t more_than_total = 0x87;
inline constexpr std::uint8_t more_than_free = 0x88;
inline constexpr std::uint8_t zero_pages = 0x89;
inline constexpr std::uint8_t logical_out_of_range = 0x8A;
inline constexpr std::uint8_t physical_out_of_range = 0x8B;
inline constexpr std::uint8_t bad_subfunction = 0x8F;
inline constexpr std::uint8_t name_in_use = 0xA1;
}  // namespace ems_status

class ExpandedMemory {
public:
    static constexpr std::size_t page_size = 0x4000;
    static constexpr int physical_pages = 4;
    static constexpr int max_handles = 255;

    ExpandedMemory(Machine& m, unsigned total_pages);
    ExpandedMemory(const ExpandedMemory&) = delete;
    ExpandedMemory& operator=(const ExpandedMemory&) = delete;

    unsigned total_pages() const { return total_pages_; }
    unsigned free_pages() const;
    // Open handles (handle numbers start at 1).
    std::size_t open_handles() const;
    bool handle_open(std::uint16_t handle) const;
    std::size_t handle_pages(std::uint16_t handle) const;
    std::string handle_name(std::uint16_t handle) const;

    struct Mapping {
        std::uint16_t handle;
        std::uint16_t logical;
    };
    std::optional<Mapping> mapped(int physical) const;

    // A logical page's bytes as they stand (including writes made through
    // the frame). Empty for a handle or page that does not exist.
    std::vector<std::uint8_t> page_bytes(std::uint16_t handle, std::uint16_t logical);

    // The INT 67h entry.
    void int67(Regs& r);

private:
    struct Handle {
        bool open = false;
        std::array<char, 8> name{};
        // One storage block per logical page, made when first needed.
        std::vector<std::vector<std::uint8_t>> pages;
    };
    struct Frame {
        std::optional<Mapping> mapping;
        // The bytes as they came in, to tell what the program wrote since.
        std::vector<std::uint8_t> snapshot;
    };

    std::span<std::uint8_t> frame_page(int physical);
    std::vector<std::uint8_t>& storage(Handle& h, std::uint16_t logical);
    void write_back(int physical);
    void write_back_all_showing(std::uint16_t handle, std::uint16_t logical);

    std::uint8_t allocate(std::uint16_t count, std::uint16_t& handle);
    std::uint8_t map(int physical, std::uint16_t logical, std::uint16_t handle);
    std::uint8_t deallocate(std::uint16_t handle);
    std::uint8_t set_name(std::uint16_t handle, FarPtr name_at);

    Machine& machine_;
    unsigned total_pages_;
    std::span<std::uint8_t> frame_;
    std::vector<Handle> handles_;  // index = handle number; 0 is never given out
    std::array<Frame, physical_pages> frames_;
};

}  // namespace machine
