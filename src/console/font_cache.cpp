#include "console/font_cache.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "console/glyph_tables.hpp"
#include "machine/display/font_driver.hpp"
#include "machine/pc/machine.hpp"

namespace console {

namespace {

using machine::pc;

constexpr std::uint8_t font_driver = 0x60;
constexpr std::size_t single_byte_font_size = 256 * glyph_bytes;

// Direct-mapped: a code drawn again finds its pattern unless another code
// of its slot came in between, and a page of text with many kanji (the
// viewer's) costs a few kilobytes at most.
constexpr std::size_t slot_count = 256;

struct Slot {
    std::uint16_t code;
    DriverPattern pattern;
};

// The slots are filled in the order codes first come, each code's place
// found through its index: a start that draws a few dozen codes touches
// only the first kilobyte or two.
struct Kept {
    std::uint64_t driver = 0;  // the machine's driver (its id), 0 for none yet
    machine::FarPtr entry{};   // INT 60h when the glyphs were kept
    std::span<const std::uint8_t> single_font;
    std::uint16_t filled = 0;  // slots in use
    // By the code's place: its slot's number + 1, 0 for none yet.
    std::array<std::uint16_t, slot_count> index{};
    std::array<Slot, slot_count> slots;  // written before it is read
};

// On the heap, made at the first use; the slots are not cleared.
Kept& kept_glyphs() {
    static const std::unique_ptr<Kept> kept = std::make_unique_for_overwrite<Kept>();
    return *kept;
}

std::size_t slot_of(std::uint16_t code) { return (std::uint32_t{code} * 2654435761u) >> 24 & (slot_count - 1); }

// Bytes behind a far pointer the font driver returned; empty when it gave
// none (a null pointer: no driver answered) or the bytes are not there.
std::span<const std::uint8_t> driver_bytes(std::uint16_t seg, std::uint16_t off, std::size_t size) {
    const machine::FarPtr at{seg, off};
    if (at == machine::FarPtr{}) return {};
    auto bytes = pc().memory().view(at, size);
    if (bytes.size() != size) return {};
    return bytes;
}

}  // namespace

DriverFont::DriverFont() {
    Kept& kept = kept_glyphs();
    machine::Machine& m = pc();
    const std::uint64_t driver = m.font().id();
    const machine::FarPtr entry = m.vectors().get(font_driver);
    if (kept.driver == driver && kept.entry == entry) return;
    kept.driver = driver;
    kept.entry = entry;
    kept.filled = 0;
    kept.index.fill(0);
    kept.single_font = {};
}

std::span<const std::uint8_t> DriverFont::single_byte_font() {
    Kept& kept = kept_glyphs();
    if (!kept.single_font.empty()) return kept.single_font;
    machine::Regs r;
    r.ax = 0x1000;
    pc().int86(font_driver, r);
    // The font stays where the driver keeps it for the life of the machine.
    kept.single_font = driver_bytes(r.es, r.bx, single_byte_font_size);
    return kept.single_font;
}

const DriverPattern* DriverFont::pattern(std::uint16_t code) {
    Kept& kept = kept_glyphs();
    std::uint16_t& at = kept.index[slot_of(code)];
    if (at != 0 && kept.slots[at - 1].code == code) return &kept.slots[at - 1].pattern;
    machine::Regs r;
    r.ax = 0x0300;
    r.dx = code;
    pc().int86(font_driver, r);
    const auto bytes = driver_bytes(r.es, r.si, sizeof(DriverPattern));
    if (bytes.empty()) return nullptr;
    if (at == 0) at = ++kept.filled;
    Slot& slot = kept.slots[at - 1];
    slot.code = code;
    std::copy(bytes.begin(), bytes.end(), slot.pattern.begin());
    return &slot.pattern;
}

}  // namespace console
