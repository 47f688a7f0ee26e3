#pragma once
// The interrupt vector table (kept in memory at 0000:0000, so a vector can be
// read by address as the PC allows) and the native code behind far addresses.
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>

#include "machine/pc/memory.hpp"
#include "machine/pc/regs.hpp"

namespace machine {

using InterruptHandler = std::function<void(Regs&)>;

class InterruptVectors {
public:
    explicit InterruptVectors(Memory& memory);

    FarPtr get(std::uint8_t number) const;
    void set(std::uint8_t number, FarPtr handler);

    // Places a native handler at a fresh address in the given code segment and
    // returns that address, ready to be put in a vector.
    FarPtr add_code(std::uint16_t segment, InterruptHandler handler);
    // Places a handler at a chosen address (a resident's entry point).
    void add_code_at(FarPtr at, InterruptHandler handler);
    void remove_code(FarPtr at);

    // Runs the code at an address; false when nothing runs there (a vector
    // that points at data, or at nothing).
    bool call(FarPtr target, Regs& regs) const;

private:
    static constexpr std::size_t table_size = 0x400;
    std::span<std::uint8_t> table_;
    std::unordered_map<std::uint32_t, InterruptHandler> code_;
    std::unordered_map<std::uint16_t, std::uint16_t> next_offset_;
};

// Code segments of this machine.
namespace seg {
inline constexpr std::uint16_t dos = 0x0070;
inline constexpr std::uint16_t bios = 0xF000;
inline constexpr std::uint16_t program = 0x1000;
}  // namespace seg

}  // namespace machine
