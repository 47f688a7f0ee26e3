/*
 * Plants signature bytes in machine memory and hooks interrupt vectors for the residents that the
 * configuration turns on. Calls through INT 6Fh and INT 6Ch reach per-kind handlers, which log the
 * registers and may flip a conversion switch and tell the listener. The directory monitor has no
 * handler of its own: its state is bytes in machine memory, raised when DOS reports a directory
 * change. The installed handlers hold a pointer to the object, so it must live as long as they can
 * be called.
 */
#include "machine/dos/residents.hpp"

#include <algorithm>
#include <string_view>

#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"

namespace machine {

namespace {

constexpr std::size_t resident_size = 0x200;
// Room for the signature at 0-3, the recording byte at 4 and the 26 drive flags at 5-30.
constexpr std::size_t monitor_block_size = 0x40;
constexpr std::uint8_t monitor_recording_byte = 4;
constexpr std::uint8_t monitor_flags_at = 5;

// Writes no terminating zero and checks no bounds, so the caller must leave room for the whole
// text.
void put(std::span<std::uint8_t> bytes, std::size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// The enumerators count up from 0 and index on_, so a new kind needs a larger array there.
std::size_t index(InputMethod kind) { return static_cast<std::size_t>(kind); }

}  // namespace

Residents::Residents(Machine& m, const ResidentConfig& config) : machine_(m), config_(config) {
    if (config_.qrvwu) install_qrvwu();
    install_input_methods();
    if (config_.directory_monitor) install_monitor();
    if (config_.ems_free_pages > 0) ems_ = std::make_unique<ExpandedMemory>(m, config_.ems_free_pages);
}

Residents::~Residents() = default;

void Residents::install_qrvwu() {
    auto bytes = machine_.memory().map({addr::qrvwu_segment, 0}, resident_size);
    put(bytes, 0x0153, "QRVWU");
    // It sits in front of DOS and hands every call on unchanged.
    dos_before_qrvwu_ = machine_.vectors().get(0x21);
    machine_.vectors().add_code_at(addr::qrvwu_entry, [this](Regs& r) { machine_.call_far(dos_before_qrvwu_, r); });
    // Set only after the old vector was saved; the other way round, the handler would call itself
    // without end.
    machine_.vectors().set(0x21, addr::qrvwu_entry);
}

void Residents::install_input_methods() {
    Memory& mem = machine_.memory();
    InterruptVectors& vec = machine_.vectors();
    // MTTK loads first, so that with both kinds ATOK stands in front on
    // INT 6Fh and hands the calls it does not know on to MTTK.
    if (config_.mttk) {
        auto bytes = mem.map({addr::mttk_segment, 0}, resident_size);
        put(bytes, 0x12, "MTTK");
        vec.add_code_at(addr::mttk_entry, [this](Regs& r) { mttk_call(r); });
        vec.set(0x6F, addr::mttk_entry);
    }
    if (config_.atok) {
        auto bytes = mem.map({addr::atok_segment, 0}, resident_size);
        put(bytes, addr::atok_entry.off + 3u, "ATOK");
        // Captured by value before the vector is replaced: MTTK's entry when that is loaded,
        // otherwise whatever INT 6Fh held.
        const FarPtr before = vec.get(0x6F);
        vec.add_code_at(addr::atok_entry, [this, before](Regs& r) {
            const std::uint8_t ah = r.ah();
            // MTTK's functions 01h and 02h are not among these, so they pass through ATOK and
            // still reach it.
            if (ah == 0x0B || ah == 0x11 || ah == 0x12)
                atok_call(r);
            else
                machine_.call_far(before, r);
        });
        vec.set(0x6F, addr::atok_entry);
    }
    if (config_.aisoft) {
        auto bytes = mem.map({addr::aisoft_segment, 0}, resident_size);
        put(bytes, 0x12, "A.I.Soft");
        vec.add_code_at(addr::aisoft_entry, [this](Regs& r) { aisoft_call(r); });
        vec.set(0x6C, addr::aisoft_entry);
    }
}

void Residents::install_monitor() {
    auto bytes = machine_.memory().map(addr::monitor_block, monitor_block_size);
    put(bytes, 0, "KIVO");
    // Recording is on from the start. The byte is read back from machine memory at each check, so
    // writing zero there turns it off.
    bytes[monitor_recording_byte] = 0xFF;
    // The vector points at the data block itself; nothing runs there.
    machine_.vectors().set(0xEB, addr::monitor_block);
    // DOS tells of every directory made, removed or renamed (stand-in
    // programs tell DOS).
    machine_.dos().on_directory_change = [this](int drive) { note_directory_change(drive); };
}

bool Residents::loaded(InputMethod kind) const {
    switch (kind) {
    case InputMethod::atok: return config_.atok;
    case InputMethod::mttk: return config_.mttk;
    case InputMethod::aisoft: return config_.aisoft;
    }
    return false;
}

bool Residents::input_method_on(InputMethod kind) const { return on_[index(kind)]; }

void Residents::set_input_method_on(InputMethod kind, bool on) { on_[index(kind)] = on; }

// The state is stored first, so a listener that asks input_method_on sees the new value. It is
// told even when the switch already stood that way.
void Residents::switch_to(InputMethod kind, bool on) {
    on_[index(kind)] = on;
    if (listener_) listener_(kind, on);
}

void Residents::atok_call(Regs& r) {
    calls_.push_back({InputMethod::atok, r.ax, r.cx});
    switch (r.ah()) {
    case 0x12: switch_to(InputMethod::atok, true); break;
    case 0x11: switch_to(InputMethod::atok, false); break;
    default: break;  // 0Bh: asked for at detection; nothing to report here
    }
}

// Switching on takes AH=02h alone, but switching off takes AH=01h with CL=01h. Other calls are
// logged and change nothing.
void Residents::mttk_call(Regs& r) {
    calls_.push_back({InputMethod::mttk, r.ax, r.cx});
    switch (r.ah()) {
    case 0x02: switch_to(InputMethod::mttk, true); break;
    case 0x01:
        if (r.cl() == 0x01) switch_to(InputMethod::mttk, false);
        break;
    default: break;
    }
}

void Residents::aisoft_call(Regs& r) {
    // Logged before function 42h overwrites AL, so the record keeps AX as the program passed it.
    calls_.push_back({InputMethod::aisoft, r.ax, r.cx});
    switch (r.ah()) {
    case 0x42: r.set_al(aisoft_pending_); break;
    case 0x00: aisoft_pending_ = 0; break;
    // AL runs opposite to a usual flag here: 00h switches on and 01h switches off.
    case 0x53:
        if (r.al() == 0x00)
            switch_to(InputMethod::aisoft, true);
        else if (r.al() == 0x01)
            switch_to(InputMethod::aisoft, false);
        break;
    default: break;
    }
}

bool Residents::monitor_recording() const {
    // Presence is tested first because the block is mapped only when the monitor is installed.
    return monitor_present() && machine_.memory().peek(addr::monitor_block + monitor_recording_byte) != 0;
}

std::uint8_t Residents::monitor_drive_flag(int drive) const {
    // An absent monitor or a drive outside 0-25 reads as 0, the same as a drive without changes.
    if (!monitor_present() || drive < 0 || drive >= monitor_drives) return 0;
    return machine_.memory().peek(addr::monitor_block + static_cast<std::uint16_t>(monitor_flags_at + drive));
}

void Residents::note_directory_change(int drive) {
    if (!monitor_recording() || drive < 0 || drive >= monitor_drives) return;
    // Drive 2 (C:) has its flag at offset 5 + 2 = 7. Nothing in this class lowers a flag again.
    machine_.memory().poke(addr::monitor_block + static_cast<std::uint16_t>(monitor_flags_at + drive), 0xFF);
}

}  // namespace machine
