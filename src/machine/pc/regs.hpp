/*
 * Carries register values into and out of interrupt handlers and names memory by segment and
 * offset. The 16-bit registers are stored whole and the byte halves are cut out by shift and mask,
 * so a change to a half shows in the full register at once.
 */
#pragma once
// The register image of an int86-style call and real-mode far addresses.
#include <cstdint>

namespace machine {

struct FarPtr {
    std::uint16_t seg = 0;
    std::uint16_t off = 0;
    // B800:0010 gives B8010h. Nothing wraps at 1 MB: FFFF:FFFF gives 10FFEFh.
    constexpr std::uint32_t linear() const { return (std::uint32_t{seg} << 4) + off; }
    // Only the offset moves, and it wraps within the segment: 0040:FFFF + 1 is 0040:0000.
    constexpr FarPtr operator+(std::uint16_t n) const { return {seg, static_cast<std::uint16_t>(off + n)}; }
    // Compares segment and offset, not the place they name: 0040:0017 and 0000:0417 differ though
    // both are linear 417h.
    friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

struct Regs {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    std::uint16_t si = 0, di = 0, ds = 0, es = 0;
    bool carry = false;
    bool zero = false;

    static constexpr std::uint8_t hi(std::uint16_t r) { return static_cast<std::uint8_t>(r >> 8); }
    static constexpr std::uint8_t lo(std::uint16_t r) { return static_cast<std::uint8_t>(r & 0xFF); }
    // The other half stays as it was: 1234h with v = ABh becomes AB34h here and 12ABh in set_lo.
    static constexpr void set_hi(std::uint16_t& r, std::uint8_t v) { r = static_cast<std::uint16_t>((r & 0x00FF) | (v << 8)); }
    static constexpr void set_lo(std::uint16_t& r, std::uint8_t v) { r = static_cast<std::uint16_t>((r & 0xFF00) | v); }

    constexpr std::uint8_t ah() const { return hi(ax); }
    constexpr std::uint8_t al() const { return lo(ax); }
    constexpr std::uint8_t bh() const { return hi(bx); }
    constexpr std::uint8_t bl() const { return lo(bx); }
    constexpr std::uint8_t ch() const { return hi(cx); }
    constexpr std::uint8_t cl() const { return lo(cx); }
    constexpr std::uint8_t dh() const { return hi(dx); }
    constexpr std::uint8_t dl() const { return lo(dx); }
    constexpr void set_ah(std::uint8_t v) { set_hi(ax, v); }
    constexpr void set_al(std::uint8_t v) { set_lo(ax, v); }
    constexpr void set_bh(std::uint8_t v) { set_hi(bx, v); }
    constexpr void set_bl(std::uint8_t v) { set_lo(bx, v); }
    constexpr void set_ch(std::uint8_t v) { set_hi(cx, v); }
    constexpr void set_cl(std::uint8_t v) { set_lo(cx, v); }
    constexpr void set_dh(std::uint8_t v) { set_hi(dx, v); }
    constexpr void set_dl(std::uint8_t v) { set_lo(dx, v); }

    static constexpr Regs with_ax(std::uint16_t ax_value) { Regs r; r.ax = ax_value; return r; }
};

}  // namespace machine
