/*
 * Calls DOS and works on fixed memory to fit the program to the system it runs under, and edits
 * file names held in byte buffers. DOS calls go through one wrapper that loads AX and DX and hands
 * back the registers. The monitor functions touch the block behind INT EBh only once its signature
 * matches. No state is kept here between calls.
 */
#include "console/dos_environment.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/sjis_text.hpp"
#include "formats/sjis_bytes.hpp"
#include "machine/pc/machine.hpp"

namespace console {

namespace {

using machine::FarPtr;
using machine::Regs;
using machine::pc;

constexpr FarPtr dbcs_mode_byte{0x0040, 0x00D0};
constexpr std::uint8_t dbcs_mode_on = 0x41;
// DOS's double-byte table: the lead-byte ranges as pairs, closed by 0, 0.
constexpr auto lead_byte_ranges = [] {
    // Two bytes per range plus two more: t starts zeroed and the loop leaves the last two alone,
    // so they form the closing pair.
    std::array<std::uint8_t, 2 * formats::sjis::lead_ranges.size() + 2> t{};
    for (std::size_t i = 0; i < formats::sjis::lead_ranges.size(); ++i) {
        t[2 * i] = formats::sjis::lead_ranges[i].first;
        t[2 * i + 1] = formats::sjis::lead_ranges[i].last;
    }
    return t;
}();

constexpr std::uint8_t monitor_recording_byte = 4;
constexpr std::uint8_t monitor_flags_at = 5;

Regs dos(std::uint16_t ax, std::uint16_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.dx = dx;
    pc().int86(0x21, r);
    return r;
}

// The monitor's block when its signature stands behind INT EBh.
bool monitor_block(FarPtr& block) {
    block = pc().vectors().get(0xEB);
    const auto& mem = pc().memory();
    return mem.peek(block) == 'K' && mem.peek(block + 1) == 'I' && mem.peek(block + 2) == 'V' && mem.peek(block + 3) == 'O';
}

}  // namespace

void enable_dbcs_mode() {
    pc().memory().poke(dbcs_mode_byte, dbcs_mode_on);
    // DS:SI from function 6300h becomes a write address below, so a DOS too old for it must not
    // get that far.
    if (dos_major_version() < 4) return;
    const Regs r = dos(0x6300);
    const FarPtr table{r.ds, r.si};
    for (std::uint16_t i = 0; i < lead_byte_ranges.size(); ++i) pc().memory().poke(table + i, lead_byte_ranges[i]);
}

std::uint8_t dos_major_version() {
    const Regs r = dos(0x3306);
    if (r.al() == 0xFF) return dos(0x3000).al();
    return r.bl();
}

int qrvwu_present() {
    // The INT 21h vector lies at 0000:0084 (21h * 4), offset word first, so 0086h holds its
    // segment.
    const std::uint16_t segment = pc().memory().peek_word({0x0000, 0x0086});
    static constexpr char signature[] = "QRVWU";
    for (std::uint16_t i = 0; i < 5; ++i)
        if (pc().memory().peek({segment, static_cast<std::uint16_t>(0x0153 + i)}) != static_cast<std::uint8_t>(signature[i]))
            return 0;
    return 1;
}

void monitor_set_recording(std::uint16_t on) {
    FarPtr block;
    if (!monitor_block(block)) return;
    pc().memory().poke(block + monitor_recording_byte, on ? 0xFF : 0x00);
}

int monitor_drive_changed(int drive) {
    FarPtr block;
    if (drive < 0 || drive > 0xFF - monitor_flags_at || !monitor_block(block)) return 0;
    auto& mem = pc().memory();
    const FarPtr flag = block + static_cast<std::uint16_t>(monitor_flags_at + drive);
    if (mem.peek(block + monitor_recording_byte) == 0 || mem.peek(flag) == 0) return 0;
    // Reading a change consumes it: the next call returns 0 unless the flag has been set again.
    mem.poke(flag, 0);
    return 1;
}

void replace_file_name(std::span<char> path, std::string_view name) {
    if (path.empty()) return;
    const std::size_t length = std::find(path.begin(), path.end(), '\0') - path.begin();
    std::size_t last_separator = length, last_colon = length;
    for (std::size_t i = 0; i < length; ++i) {
        const auto b = static_cast<std::uint8_t>(path[i]);
        if (is_lead_byte(b) && i + 1 < length) {
            ++i;  // its second byte, whatever it is, belongs to the character
            continue;
        }
        if (b == '\\') last_separator = i;
        if (b == ':') last_colon = i;
    }
    // The value length stands for "not found". In "C:\A\X.TXT" the last "\" is at 4, so the name
    // goes in from 5; in "C:X" the colon at 1 gives 2.
    std::size_t at = 0;
    if (last_separator != length)
        at = last_separator + 1;
    else if (last_colon != length)
        at = last_colon + 1;
    // One byte is held back for the terminator: a 13-byte buffer with at = 5 leaves room for 7,
    // and the zero lands at 12 at the latest.
    const std::size_t room = path.size() - 1 - std::min(at, path.size() - 1);
    const std::size_t n = std::min(name.size(), room);
    std::copy_n(name.begin(), n, path.begin() + static_cast<std::ptrdiff_t>(at));
    path[std::min(at + n, path.size() - 1)] = '\0';
}

// DOS stores a leading E5h of a name as 05h in its directory, where E5h marks a deleted entry.
void repair_e5(std::span<char> name) {
    for (char& c : name) {
        if (c == '\0') break;
        if (c == '\x05') c = '\xE5';
    }
}

std::uint16_t get_break_state() { return dos(0x3300).dl(); }

void break_checking_off() { dos(0x3301, 0x0000); }

void restore_break_state(std::uint16_t state) { dos(0x3301, static_cast<std::uint16_t>(state & 0xFF)); }

}  // namespace console
