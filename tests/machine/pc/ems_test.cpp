/*
 * Drives the expanded memory service of an emulated machine through INT 67h and checks what a DOS
 * program would see. Calls travel as register sets: the status comes back in AH, and a new handle
 * in DX. A page must be allocated before it can be mapped, and only a mapped page shows its bytes
 * in the frame, so the tests follow that order. They then compare three views of the same state:
 * the returned registers, the bytes in the page frame, and the manager object held by the
 * machine's residents.
 */
#include <gtest/gtest.h>

#include <string>

#include "machine/dos/residents.hpp"
#include "machine/pc/ems.hpp"
#include "machine/pc/machine.hpp"

using namespace machine;

namespace {

// The page count has to be in the configuration before the machine is built. A count of 0 gives a
// machine without a manager.
MachineConfig with_pages(unsigned pages) {
    MachineConfig cfg;
    cfg.residents.ems_free_pages = pages;
    return cfg;
}

// BX and DX mean different things per function: for mapping they are the logical page and the
// handle, for allocation BX is the page count. The interrupt writes its results into the same
// register set, which is returned.
Regs ems(Machine& m, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.dx = dx;
    m.int86(0x67, r);
    return r;
}

// A refused allocation is recorded as a failure but does not stop the caller, which then goes on
// with whatever DX holds.
std::uint16_t allocate(Machine& m, std::uint16_t pages) {
    const Regs r = ems(m, 0x4300, pages);
    EXPECT_EQ(r.ah(), 0);
    return r.dx;
}

// The physical page travels in AL beside function 44h, so page 3 gives AX=4403h.
std::uint8_t map(Machine& m, std::uint8_t physical, std::uint16_t logical, std::uint16_t handle) {
    return ems(m, static_cast<std::uint16_t>(0x4400 | physical), logical, handle).ah();
}

// Physical pages are 16 KiB apart: page 3 starts at offset C000h. The offset has 16 bits, so 4
// would wrap round to page 0.
FarPtr frame(int physical) { return {addr::ems_frame_segment, static_cast<std::uint16_t>(0x4000 * physical)}; }

}  // namespace

TEST(Ems, NoPagesMeansNoManager) {
    Machine m(with_pages(0));
    EXPECT_EQ(m.residents().ems(), nullptr);
    EXPECT_NE(m.vectors().get(0x67).seg, addr::ems_segment);
    EXPECT_TRUE(m.memory().view(frame(0), 1).empty()) << "no page frame either";
}

TEST(Ems, InformationCalls) {
    Machine m(with_pages(6));
    EXPECT_EQ(ems(m, 0x4000).ah(), 0);
    Regs r = ems(m, 0x4100);
    EXPECT_EQ(r.ah(), 0);
    EXPECT_EQ(r.bx, addr::ems_frame_segment);
    EXPECT_EQ(m.memory().view({r.bx, 0}, 0x10000).size(), 0x10000u) << "the frame is 64 KiB of memory";
    r = ems(m, 0x4200);
    EXPECT_EQ(r.ah(), 0);
    EXPECT_EQ(r.bx, 6);
    EXPECT_EQ(r.dx, 6);
    r = ems(m, 0x4600);
    EXPECT_EQ(r.ah(), 0);
    EXPECT_EQ(r.al(), 0x40);
    EXPECT_EQ(ems(m, 0x4700).ah(), ems_status::unknown_function);
    // Function 53h exists, as the handle name test shows, so a wrong subfunction has a status of
    // its own, apart from that of an unknown function.
    EXPECT_EQ(ems(m, 0x5302).ah(), ems_status::bad_subfunction);
}

TEST(Ems, AllocationCountsPagesAndRefusesWhatItCannotGive) {
    struct Case {
        unsigned total;
        std::uint16_t first, second;
        std::uint8_t second_status;
        std::uint16_t free_after;
    };
    // With 4 pages and 1 taken, asking for 5 exceeds both the total and the 3 left, and the total
    // decides the status. Asking for 3 with 2 left exceeds only what is free.
    const Case cases[] = {
        {4, 1, 3, ems_status::ok, 0},
        {4, 1, 0, ems_status::zero_pages, 3},
        {4, 1, 5, ems_status::more_than_total, 3},
        {4, 2, 3, ems_status::more_than_free, 2},
        {4, 4, 1, ems_status::more_than_free, 0},
    };
    for (const Case& c : cases) {
        Machine m(with_pages(c.total));
        const std::uint16_t h1 = allocate(m, c.first);
        const Regs r = ems(m, 0x4300, c.second);
        EXPECT_EQ(r.ah(), c.second_status) << c.first << " then " << c.second;
        EXPECT_EQ(ems(m, 0x4200).bx, c.free_after) << c.first << " then " << c.second;
        // A refused request must leave no handle behind, so only the first one stays open.
        const std::size_t handles = c.second_status == ems_status::ok ? 2u : 1u;
        EXPECT_EQ(m.residents().ems()->open_handles(), handles);
        if (c.second_status == ems_status::ok) {
            EXPECT_NE(r.dx, h1);
        }
    }
}

TEST(Ems, FrameBytesAreTheMappedLogicalPages) {
    Machine m(with_pages(4));
    const std::uint16_t h = allocate(m, 3);
    ASSERT_EQ(map(m, 0, 0, h), 0);
    m.memory().poke(frame(0) + 10, 0xA0);
    // Showing logical page 1 here takes page 0 out of the frame, so its A0h must survive elsewhere
    // until it is mapped again.
    ASSERT_EQ(map(m, 0, 1, h), 0);
    EXPECT_EQ(m.memory().peek(frame(0) + 10), 0) << "page 1 is fresh";
    m.memory().poke(frame(0) + 10, 0xA1);
    // 3FFFh is the last byte of a 16 KiB page; a transfer that stopped short would lose it.
    m.memory().poke(frame(0) + 0x3FFF, 0xA2);
    ASSERT_EQ(map(m, 1, 0, h), 0);
    EXPECT_EQ(m.memory().peek(frame(1) + 10), 0xA0) << "page 0 kept its byte while away";
    ASSERT_EQ(map(m, 0, 2, h), 0);
    ASSERT_EQ(map(m, 3, 1, h), 0);
    EXPECT_EQ(m.memory().peek(frame(3) + 10), 0xA1);
    EXPECT_EQ(m.memory().peek(frame(3) + 0x3FFF), 0xA2);
    // Page 1 is still shown at physical page 3, so the manager's own view has to be current
    // without an unmap first.
    EXPECT_EQ(m.residents().ems()->page_bytes(h, 1)[10], 0xA1);
}

TEST(Ems, OnePageShownTwiceLosesNoWrite) {
    Machine m(with_pages(2));
    const std::uint16_t h = allocate(m, 2);
    ASSERT_EQ(map(m, 0, 0, h), 0);
    m.memory().poke(frame(0) + 1, 0x11);  // written through page 0 ...
    ASSERT_EQ(map(m, 1, 0, h), 0);
    EXPECT_EQ(m.memory().peek(frame(1) + 1), 0x11) << "... read through page 1";
    // Both physical pages show logical page 0 now. If each held a private copy, putting one back
    // would overwrite the write made through the other.
    m.memory().poke(frame(1) + 2, 0x22);  // a write through page 1
    m.memory().poke(frame(0) + 3, 0x33);  // and a later one through page 0
    ASSERT_EQ(map(m, 1, 1, h), 0);
    ASSERT_EQ(map(m, 0, 1, h), 0);
    const auto page = m.residents().ems()->page_bytes(h, 0);
    EXPECT_EQ(page[1], 0x11);
    EXPECT_EQ(page[2], 0x22);
    EXPECT_EQ(page[3], 0x33);
}

TEST(Ems, MapErrorsAndUnmap) {
    Machine m(with_pages(4));
    const std::uint16_t h = allocate(m, 2);
    EXPECT_EQ(map(m, 0, 0, static_cast<std::uint16_t>(h + 1)), ems_status::bad_handle);
    EXPECT_EQ(map(m, 0, 0, 0), ems_status::bad_handle);
    // The handle owns logical pages 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(map(m, 0, 2, h), ems_status::logical_out_of_range);
    EXPECT_EQ(map(m, 4, 0, h), ems_status::physical_out_of_range);
    ExpandedMemory& e = *m.residents().ems();
    EXPECT_FALSE(e.mapped(0));
    ASSERT_EQ(map(m, 0, 1, h), 0);
    ASSERT_TRUE(e.mapped(0));
    EXPECT_EQ(e.mapped(0)->logical, 1);
    m.memory().poke(frame(0), 0x5A);
    // Logical page FFFFh asks for the physical page to be unmapped.
    EXPECT_EQ(map(m, 0, 0xFFFF, h), 0);
    EXPECT_FALSE(e.mapped(0));
    EXPECT_EQ(e.page_bytes(h, 1)[0], 0x5A) << "unmapping keeps what was written";
}

TEST(Ems, DeallocateGivesPagesBackAndDropsMappings) {
    Machine m(with_pages(5));
    // Taking all five pages makes the later free count of 5 prove that every one came back.
    const std::uint16_t h = allocate(m, 5);
    ASSERT_EQ(map(m, 0, 3, h), 0);
    ASSERT_EQ(map(m, 1, 4, h), 0);
    EXPECT_EQ(ems(m, 0x4500, 0, h).ah(), 0);
    ExpandedMemory& e = *m.residents().ems();
    EXPECT_FALSE(e.mapped(0));
    EXPECT_FALSE(e.mapped(1));
    EXPECT_FALSE(e.handle_open(h));
    EXPECT_EQ(ems(m, 0x4200).bx, 5);
    EXPECT_EQ(ems(m, 0x4500, 0, h).ah(), ems_status::bad_handle);
    EXPECT_EQ(map(m, 0, 0, h), ems_status::bad_handle);
    // A new allocation starts clean.
    const std::uint16_t again = allocate(m, 1);
    ASSERT_EQ(map(m, 0, 0, again), 0);
    EXPECT_EQ(m.memory().peek(frame(0)), 0);
}

TEST(Ems, HandleNameIsReadFromDsSi) {
    Machine m(with_pages(4));
    const FarPtr name_at{0x2000, 0x0010};
    auto scratch = m.memory().map({0x2000, 0}, 0x20);
    const std::string name = "DOLVAN  ";
    std::copy(name.begin(), name.end(), scratch.begin() + 0x10);

    const std::uint16_t h1 = allocate(m, 1);
    const std::uint16_t h2 = allocate(m, 1);
    Regs r;
    r.ax = 0x5301;
    r.dx = h1;
    r.ds = name_at.seg;
    r.si = name_at.off;
    m.int86(0x67, r);
    EXPECT_EQ(r.ah(), 0);
    EXPECT_EQ(m.residents().ems()->handle_name(h1), name);

    // AX is loaded again before each call because AH returned the status; DS:SI still points at
    // the name.
    r.ax = 0x5301;
    r.dx = h2;
    m.int86(0x67, r);
    EXPECT_EQ(r.ah(), ems_status::name_in_use);
    EXPECT_EQ(m.residents().ems()->handle_name(h2), std::string(8, '\0'));

    r.ax = 0x5301;
    r.dx = 0x00EE;
    m.int86(0x67, r);
    EXPECT_EQ(r.ah(), ems_status::bad_handle);

    // Once released, the name is free again.
    ems(m, 0x4500, 0, h1);
    r.ax = 0x5301;
    r.dx = h2;
    m.int86(0x67, r);
    EXPECT_EQ(r.ah(), 0);
}
