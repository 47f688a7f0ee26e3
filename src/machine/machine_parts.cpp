// Builds the machine from its rooms: the PC's own parts, the display, DOS
// and the programs that stand in for the external tools.
#include "machine/pc/machine.hpp"

#include "machine/display/font_driver.hpp"
#include "machine/display/glyph_registry.hpp"
#include "machine/dos/command_interpreter.hpp"
#include "machine/dos/console_device.hpp"
#include "machine/dos/dos.hpp"
#include "machine/dos/residents.hpp"
#include "machine/pc/clock.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/video.hpp"
#include "machine/tools/standard_stand_ins.hpp"

namespace machine {

Machine::Machine(MachineConfig config) : config_(std::move(config)), vectors_(memory_), far_heap_(config_.memory.far_heap_bytes) {
    memory_.map(addr::bios_data, 0x100);
    // Every vector starts at a BIOS stub that does nothing, as an IRET would.
    const FarPtr iret = vectors_.add_code(seg::bios, [](Regs&) {});
    for (int n = 0; n < 256; ++n) vectors_.set(static_cast<std::uint8_t>(n), iret);

    clock_ = std::make_unique<Clock>(*this, config_.clock);
    glyphs_ = std::make_unique<GlyphRegistry>();
    video_ = std::make_unique<Video>(*this);
    font_ = std::make_unique<FontDriver>(*this, config_.font);
    keyboard_ = std::make_unique<KeyboardBios>(*this);
    dos_ = std::make_unique<Dos>(*this, config_.dos);
    residents_ = std::make_unique<Residents>(*this, config_.residents);
    console_ = std::make_unique<ConsoleDevice>(*this);
    interpreter_ = std::make_unique<CommandInterpreter>(*this);
    add_standard_stand_ins(*interpreter_, config_);
}

Machine::~Machine() { leave_current(); }

}  // namespace machine
