#include "machine/pc/video.hpp"

#include <algorithm>

#include "machine/pc/machine.hpp"

namespace machine {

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
