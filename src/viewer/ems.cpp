/*
 * Talks to the expanded-memory manager through INT 67h and keeps the frame segment, page count and
 * handle in the shared program state. ems_open fills that state step by step and sets in_use last,
 * so a failure on the way leaves it false. ems_map and ems_close work on the stored handle and
 * belong between a successful open and the close.
 */
#include "viewer/ems.hpp"

#include <cstring>

#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace viewer {

namespace {

using machine::FarPtr;
using machine::Regs;
using machine::pc;

constexpr std::uint8_t ems_interrupt = 0x67;
constexpr FarPtr ems_vector_segment{0x0000, 0x019E};
constexpr std::uint16_t device_name_offset = 0x000A;
constexpr char device_name[] = "EMMXXXX0";
constexpr char handle_name[8] = {'D', 'O', 'L', 'V', 'A', 'N', ' ', ' '};
// Where the handle's name is put for the naming call, in the program's data.
constexpr FarPtr handle_name_at{machine::seg::program, 0x0F00};

std::uint8_t call(Regs& r) {
    pc().int86(ems_interrupt, r);
    return r.ah();
}

// The word at 0000:019E is the segment half of vector 67h (67h * 4 + 2). A manager's device header
// starts that segment and carries its name at offset 0Ah.
bool manager_present() {
    auto& memory = pc().memory();
    const std::uint16_t segment = memory.peek_word(ems_vector_segment);
    char name[9] = {};
    for (std::uint16_t i = 0; i < 8; ++i)
        name[i] = static_cast<char>(memory.peek({segment, static_cast<std::uint16_t>(device_name_offset + i)}));
    return std::strcmp(name, device_name) == 0;
}

}  // namespace

int ems_open() {
    state::EmsState& ems = state::program.viewer.ems;
    ems.in_use = false;
    if (!manager_present()) return -1;

    Regs frame = Regs::with_ax(0x4100);
    if (call(frame) != 0) return -1;
    ems.ems_frame = frame.bx;

    Regs counts = Regs::with_ax(0x4200);
    if (call(counts) != 0) return -1;
    ems.ems_pages = counts.bx;

    Regs allocate = Regs::with_ax(0x4300);
    allocate.bx = static_cast<std::uint16_t>(ems.ems_pages);
    if (call(allocate) != 0) return -1;
    ems.ems_handle = allocate.dx;

    auto name = pc().memory().view(handle_name_at, sizeof handle_name);
    if (name.empty()) name = pc().memory().map(handle_name_at, sizeof handle_name);
    std::memcpy(name.data(), handle_name, sizeof handle_name);
    // The status is ignored: a manager that refuses the name still leaves the allocation in place.
    Regs naming = Regs::with_ax(0x5301);
    naming.dx = ems.ems_handle;
    naming.ds = handle_name_at.seg;
    naming.si = handle_name_at.off;
    call(naming);

    ems.in_use = true;
    return 0;
}

std::uint8_t ems_map(int physical_page, int logical_page) {
    if (logical_page == no_ems_page || logical_page == no_ems_page_byte) return 0;
    // AL carries the physical page, so page 1 gives AX = 4401h.
    Regs r = Regs::with_ax(static_cast<std::uint16_t>(0x4400 | (physical_page & 0xFF)));
    r.bx = static_cast<std::uint16_t>(logical_page);
    r.dx = state::program.viewer.ems.ems_handle;
    return call(r);
}

void ems_close() {
    state::EmsState& ems = state::program.viewer.ems;
    for (std::uint16_t physical : {0, 1}) {
        Regs unmap = Regs::with_ax(static_cast<std::uint16_t>(0x4400 | physical));
        // Logical page FFFFh unmaps the physical page; this needs the handle, so it comes before
        // the release.
        unmap.bx = 0xFFFF;
        unmap.dx = ems.ems_handle;
        call(unmap);
    }
    Regs release = Regs::with_ax(0x4500);
    release.dx = ems.ems_handle;
    call(release);
    ems.in_use = false;
}

}  // namespace viewer
