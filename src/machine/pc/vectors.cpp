#include "machine/pc/vectors.hpp"

#include <stdexcept>

namespace machine {

InterruptVectors::InterruptVectors(Memory& memory) : table_(memory.view(addr::vector_table, table_size)) {
    // The table is read and written at every call: its bytes are held here
    // rather than looked up in memory each time (a region never moves).
    if (table_.empty()) table_ = memory.map(addr::vector_table, table_size);
}

FarPtr InterruptVectors::get(std::uint8_t number) const {
    const std::uint8_t* slot = table_.data() + std::size_t{number} * 4;
    return {static_cast<std::uint16_t>(slot[2] | slot[3] << 8), static_cast<std::uint16_t>(slot[0] | slot[1] << 8)};
}

void InterruptVectors::set(std::uint8_t number, FarPtr handler) {
    std::uint8_t* slot = table_.data() + std::size_t{number} * 4;
    slot[0] = static_cast<std::uint8_t>(handler.off & 0xFF);
    slot[1] = static_cast<std::uint8_t>(handler.off >> 8);
    slot[2] = static_cast<std::uint8_t>(handler.seg & 0xFF);
    slot[3] = static_cast<std::uint8_t>(handler.seg >> 8);
}

FarPtr InterruptVectors::add_code(std::uint16_t segment, InterruptHandler handler) {
    std::uint16_t& next = next_offset_[segment];
    if (next == 0) next = 0x0100;
    FarPtr at{segment, next};
    while (code_.count(at.linear())) at.off = static_cast<std::uint16_t>(at.off + 0x10);
    next = static_cast<std::uint16_t>(at.off + 0x10);
    code_[at.linear()] = std::move(handler);
    return at;
}

void InterruptVectors::add_code_at(FarPtr at, InterruptHandler handler) {
    code_[at.linear()] = std::move(handler);
}

void InterruptVectors::remove_code(FarPtr at) { code_.erase(at.linear()); }

bool InterruptVectors::call(FarPtr target, Regs& regs) const {
    auto it = code_.find(target.linear());
    if (it == code_.end()) return false;
    // A copy keeps the handler alive if it removes itself while running.
    InterruptHandler handler = it->second;
    handler(regs);
    return true;
}

}  // namespace machine
