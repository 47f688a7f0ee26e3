#pragma once
// The video BIOS (INT 10h) and the 640x400 one-bit page at B800:0000: four
// banks of 2000h bytes, pixel row y in bank y mod 4 at 50h * (y div 4).
#include <cstdint>
#include <span>

#include "machine/pc/regs.hpp"

namespace machine {

class Machine;

class Video {
public:
    explicit Video(Machine& m);

    std::span<std::uint8_t> memory() {
        handed_out_ = true;
        return vram_;
    }
    std::span<const std::uint8_t> memory() const { return vram_; }

    std::uint8_t mode() const { return mode_; }
    bool shown() const { return mode_ == 0x74; }
    std::uint8_t cursor_start() const { return cursor_start_; }
    std::uint8_t cursor_end() const { return cursor_end_; }
    // Text cursor as the BIOS keeps it, 0-based.
    std::uint8_t cursor_row() const { return cursor_row_; }
    std::uint8_t cursor_col() const { return cursor_col_; }
    bool cursor_visible() const { return cursor_start_ <= cursor_end_ && cursor_start_ < 0x10; }

    // The page must be set up again (a host program had the terminal).
    void require_setup() { needs_setup_ = true; }
    bool needs_setup() const { return needs_setup_; }

    // Counts every mode set, so a front end can tell that the page was set up.
    unsigned mode_sets() const { return mode_sets_; }

    static constexpr int width = 640;
    static constexpr int height = 400;
    static bool pixel(std::span<const std::uint8_t> vram, int x, int y);

private:
    void int10(Regs& r);

    Machine& machine_;
    std::span<std::uint8_t> vram_;
    std::uint8_t mode_ = 0x03;
    std::uint8_t cursor_start_ = 0x0F, cursor_end_ = 0x0F;
    std::uint8_t cursor_row_ = 0, cursor_col_ = 0;
    bool needs_setup_ = false;
    unsigned mode_sets_ = 0;
    bool handed_out_ = false;  // the page's bytes given out for writing
};

}  // namespace machine
