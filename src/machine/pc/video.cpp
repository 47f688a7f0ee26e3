#include "machine/pc/video.hpp"

#include <algorithm>
#include <cstring>

#include "machine/pc/machine.hpp"

namespace machine {

namespace {

// Read a block of words at a time: a page that is clear already (the first
// mode set after the power-on clear) is then read once and not written.
bool all_clear(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t block = 64;
    std::size_t at = 0;
    for (; at + block <= bytes.size(); at += block) {
        std::uint64_t seen = 0;
        for (std::size_t k = 0; k < block; k += sizeof seen) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + at + k, sizeof word);
            seen |= word;
        }
        if (seen != 0) return false;
    }
    for (; at < bytes.size(); ++at)
        if (bytes[at] != 0) return false;
    return true;
}

}  // namespace

Video::Video(Machine& m) : machine_(m) {
    vram_ = m.memory().map(addr::video, video_memory_size);
    const FarPtr entry = m.vectors().add_code(seg::bios, [this](Regs& r) { int10(r); });
    m.vectors().set(0x10, entry);
}

bool Video::pixel(std::span<const std::uint8_t> vram, int x, int y) {
    const std::size_t at = 0x2000u * (y % 4) + 0x50u * (y / 4) + x / 8;
    return (vram[at] >> (7 - x % 8)) & 1;
}

void Video::int10(Regs& r) {
    switch (r.ah()) {
    case 0x00:
        mode_ = r.al();
        // A page nothing could write since the power-on clear is not read:
        // reading it would only bring in pages the drawing writes next.
        if ((handed_out_ || machine_.memory().written(addr::video)) && !all_clear(vram_))
            std::fill(vram_.begin(), vram_.end(), 0);
        needs_setup_ = false;
        ++mode_sets_;
        break;
    case 0x01:
        cursor_start_ = r.ch();
        cursor_end_ = r.cl();
        break;
    case 0x02:
        cursor_row_ = r.dh();
        cursor_col_ = r.dl();
        break;
    case 0x03:
        r.set_dh(cursor_row_);
        r.set_dl(cursor_col_);
        r.set_ch(cursor_start_);
        r.set_cl(cursor_end_);
        break;
    case 0x83:
        if (r.al() == 0x00) r.ax = needs_setup_ ? 1 : 0;
        break;
    case 0x82:
        // Hands the display back to the text screen on the PC; nothing to see here.
        break;
    default:
        break;
    }
}

}  // namespace machine
