#include "machine/pc/vectors.hpp"

#include <stdexcept>

namespace machine {

InterruptVectors::InterruptVectors(Memory& memory) : memory_(memory) {
    if (memory_.view(addr::vector_table, 0x400).empty()) memory_.map(addr::vector_table, 0x400);
}

FarPtr InterruptVectors::get(std::uint8_t number) const {
    const FarPtr slot{0, static_cast<std::uint16_t>(number * 4)};
    return {memory_.peek_word(slot + 2), memory_.peek_word(slot)};
}

void InterruptVectors::set(std::uint8_t number, FarPtr handler) {
    const FarPtr slot{0, static_cast<std::uint16_t>(number * 4)};
    memory_.poke_word(slot, handler.off);
    memory_.poke_word(slot + 2, handler.seg);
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
