/*
 * Checks the basic parts of the emulated PC: memory regions, the interrupt vector table, keyboard,
 * video page, clock, and the calls made to a front end. Except for the plain memory test, each
 * builds a machine, raises interrupts with a register set and compares registers, memory and
 * device objects. Handlers are hooked by storing a code address in the vector table, and those
 * that chain call the address they replaced. Time comes either from a fixed start moved on by
 * passed ticks, or from the host's steady clock, where tests sleep and allow some tolerance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "machine/pc/clock.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"
#include "machine/pc/video.hpp"

using namespace machine;

TEST(Memory, UnmappedReadsZeroAndViewsStayInsideOneRegion) {
    Memory mem;
    auto block = mem.map({0x2000, 0}, 16);
    block[15] = 0xAB;
    EXPECT_EQ(mem.peek({0x2000, 15}), 0xAB);
    // 1FFFh:001Fh is 1FFF0h + 1Fh = 2000Fh, the same linear address as 2000h:000Fh.
    EXPECT_EQ(mem.peek({0x1FFF, 0x1F}), 0xAB) << "another segment:offset form of the same byte";
    EXPECT_EQ(mem.peek({0x2000, 16}), 0);
    // Nine bytes from offset 8 would end one past the 16-byte region. The view comes back empty
    // rather than cut short.
    EXPECT_TRUE(mem.view({0x2000, 8}, 9).empty());
    mem.poke({0x3000, 0}, 1);  // ignored
    EXPECT_EQ(mem.peek({0x3000, 0}), 0);
    // Bytes 8 to 11 already belong to the first region, and overlapping regions are refused.
    EXPECT_THROW(mem.map({0x2000, 8}, 4), std::logic_error);
}

TEST(Vectors, TableLivesInMemoryAndHooksChain) {
    Machine m;
    std::vector<int> calls;
    const FarPtr bios = m.vectors().get(0x1B);
    // The hook calls the address it replaced, so that address must be read before the vector is
    // changed.
    const FarPtr hook = m.vectors().add_code(seg::program, [&](Regs& r) {
        calls.push_back(1);
        m.call_far(bios, r);
    });
    m.vectors().set(0x1B, hook);
    // Vector n lies at 0000h:n*4, offset word first and segment word after it: 1Bh is at 006Ch and
    // 006Eh.
    EXPECT_EQ(m.memory().peek_word({0, 0x1B * 4}), hook.off);
    EXPECT_EQ(m.memory().peek_word({0, 0x1B * 4 + 2}), hook.seg);
    Regs r;
    m.int86(0x1B, r);
    EXPECT_EQ(calls.size(), 1u);
    m.vectors().set(0x1B, bios);
    m.int86(0x1B, r);
    EXPECT_EQ(calls.size(), 1u);
}

TEST(Keyboard, PollReadAndTypeAheadCount) {
    Machine m;
    Regs r;
    r.set_ah(0x01);
    m.int86(0x16, r);
    EXPECT_TRUE(r.zero);
    // 'e' & 1Fh is 05h, the control code that Ctrl+E types.
    m.keyboard().push({'e' & 0x1F, 0x12, shift_bits::ctrl});
    m.keyboard().push({'a', 0x1E, 0});
    r = {};
    r.set_ah(0xF6);
    m.int86(0x16, r);
    // Both pushed keys are waiting; the count takes none of them out, as the read below still gets
    // the first.
    EXPECT_EQ(r.ax, 2);
    r = {};
    r.set_ah(0x00);
    m.int86(0x16, r);
    EXPECT_EQ(r.ah(), 0x12);
    r = {};
    r.set_ah(0x02);
    m.int86(0x16, r);
    // The key pushed last carries no shift bits, yet Ctrl is reported, because the key just read
    // was typed with it.
    EXPECT_EQ(r.al() & shift_bits::ctrl, shift_bits::ctrl);
}

TEST(Video, ModeSetClearsThePageAndSetupQueryFollowsIt) {
    // A lit byte anywhere, the ends of the page and of its blocks of bytes
    // included, is cleared; a clear page stays clear.
    for (const std::size_t lit : {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{100},
                                  video_memory_size - 1}) {
        SCOPED_TRACE(lit);
        Machine m;
        m.video_memory()[lit] = 0xFF;
        // After this the setup query AX=8300h answers nonzero until a mode has been set.
        m.video().require_setup();
        Regs r = Regs::with_ax(0x8300);
        m.int86(0x10, r);
        EXPECT_NE(r.ax, 0);
        r = Regs::with_ax(0x0074);
        m.int86(0x10, r);
        EXPECT_EQ(m.video_memory()[lit], 0);
        EXPECT_TRUE(std::ranges::all_of(m.video_memory(), [](std::uint8_t b) { return b == 0; }));
        r = Regs::with_ax(0x8300);
        m.int86(0x10, r);
        EXPECT_EQ(r.ax, 0);
        r = Regs::with_ax(0x0074);
        m.int86(0x10, r);
        EXPECT_TRUE(std::ranges::all_of(m.video_memory(), [](std::uint8_t b) { return b == 0; }));
        // The second mode set finds nothing to clear but still counts.
        EXPECT_EQ(m.video().mode_sets(), 2u);
    }
}

TEST(Video, FirstModeSetClearsWhatAnyRouteWroteBeforeIt) {
    // The page straight after power-on is known clear; a byte written there
    // by any route still makes the first mode set clear it.
    struct Case {
        const char* route;
        void (*write)(Machine&);
    };
    // The routes write at different offsets. The word 0100h has a low byte of 0, so looking at
    // that byte alone would miss the write.
    const Case cases[] = {
        {"video span", [](Machine& m) { m.video_memory()[0x1FFF] = 0x80; }},
        {"memory view", [](Machine& m) { m.memory().view(addr::video + 0x4000, 2)[1] = 0x01; }},
        {"poked byte", [](Machine& m) { m.memory().poke(addr::video + 0x6000, 0x10); }},
        {"poked word", [](Machine& m) { m.memory().poke_word(addr::video + 0x7FFE, 0x0100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        Machine m;
        c.write(m);
        // A const view cannot write, so this look at the page does not become a further writing
        // route beside the one under test.
        const auto page = std::as_const(m.memory()).view(addr::video, video_memory_size);
        // Without this, a write that missed the page would let the check after the mode set pass
        // for nothing.
        ASSERT_FALSE(std::ranges::all_of(page, [](std::uint8_t b) { return b == 0; }));
        Regs r = Regs::with_ax(0x0074);
        m.int86(0x10, r);
        EXPECT_TRUE(std::ranges::all_of(page, [](std::uint8_t b) { return b == 0; }));
    }
}

TEST(Clock, FixedClockReadsAsBcdAndAdvancesByTicks) {
    MachineConfig cfg;
    // std::tm counts years from 1900 and months from 0, so this is 7 March 1995, 09:05:02. BCD
    // then gives century 19h, year 95h, month 03h.
    std::tm start{};
    start.tm_year = 95;
    start.tm_mon = 2;
    start.tm_mday = 7;
    start.tm_hour = 9;
    start.tm_min = 5;
    start.tm_sec = 2;
    cfg.clock.fixed_start = start;
    Machine m(cfg);
    int ticks = 0;
    const FarPtr bios = m.vectors().get(0x1C);
    m.vectors().set(0x1C, m.vectors().add_code(seg::program, [&](Regs& r) { ++ticks; m.call_far(bios, r); }));
    Regs r;
    r.set_ah(0x02);
    m.int86(0x1A, r);
    EXPECT_EQ(r.ch(), 0x09);
    EXPECT_EQ(r.cl(), 0x05);
    EXPECT_EQ(r.dh(), 0x02);
    r = {};
    r.set_ah(0x04);
    m.int86(0x1A, r);
    EXPECT_EQ(r.ch(), 0x19);
    EXPECT_EQ(r.cl(), 0x95);
    EXPECT_EQ(r.dh(), 0x03);
    EXPECT_EQ(r.dl(), 0x07);
    // Ticks come about 18.2 times a second: 18 of them fall just short of a second and 19 pass it,
    // so the seconds go from 02 to 03.
    m.pass_ticks(19);
    EXPECT_EQ(ticks, 19);
    r = {};
    r.set_ah(0x02);
    m.int86(0x1A, r);
    EXPECT_EQ(r.dh(), 0x03);
}

// An idle machine sleeps until the next tick a timer handler acts on: none
// when nobody acts on ticks, the next one for a handler nobody described, the
// first after the next second of the host clock for one that draws seconds.
TEST(Clock, IdleWaitsEndAtTheNextTickThatMatters) {
    using steady = std::chrono::steady_clock;
    enum class Expect { none, next_tick, next_second };
    struct Case {
        const char* name;
        bool fixed;
        // Put in front of the BIOS's own handler, the first on top.
        std::vector<std::optional<TickUse>> chain;  // nullopt: not described
        Expect expect;
    };
    const Case cases[] = {
        {"the BIOS's own handler alone", false, {}, Expect::none},
        {"a handler that counts ticks", false, {std::nullopt}, Expect::next_tick},
        {"a clock of seconds", false, {TickUse::clock_second}, Expect::next_second},
        {"a clock in front of a counter", false, {TickUse::clock_second, std::nullopt}, Expect::next_tick},
        {"a counter in front of a clock", false, {std::nullopt, TickUse::clock_second}, Expect::next_tick},
        {"a handler that does nothing", false, {TickUse::none}, Expect::none},
        {"a fixed clock's counter", true, {std::nullopt}, Expect::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineConfig cfg;
        if (c.fixed) {
            // A zeroed std::tm has day 0 of the month, which is no date, so the year and the day
            // are filled in to give 1 January 2000.
            cfg.clock.fixed_start = std::tm{};
            cfg.clock.fixed_start->tm_year = 100;
            cfg.clock.fixed_start->tm_mday = 1;
        }
        Machine m(cfg);
        // Each new handler goes on top of those before it, so the list is installed from its end
        // to leave its first entry on top.
        for (auto use = c.chain.rbegin(); use != c.chain.rend(); ++use) {
            const FarPtr below = m.vectors().get(0x1C);
            const FarPtr entry = m.vectors().add_code(seg::program, [&m, below](Regs& r) { m.call_far(below, r); });
            m.vectors().set(0x1C, entry);
            // A described handler also names the one below it, which lets the clock follow the
            // chain down. An entry of nullopt stays undescribed.
            if (*use) m.clock().describe_tick_handler(entry, **use, below);
        }
        // A handler just put in has seen no second yet: the next tick shows it one.
        if (c.expect == Expect::next_second) {
            ASSERT_TRUE(m.next_timer_event());
            EXPECT_EQ(*m.next_timer_event(), m.clock().next_tick_at());
        }
        // One tick lets a clock handler see the current second, so its next event moves on to the
        // following second.
        m.pass_ticks(1);
        const auto now = steady::now();
        // The event falls on the first tick after the second changes, and ticks are about 55 ms
        // apart; 60 ms covers that gap.
        const auto next_second = now + std::chrono::seconds(1) + std::chrono::milliseconds(60);
        const std::optional<steady::time_point> event = m.next_timer_event();
        switch (c.expect) {
        case Expect::none:
            EXPECT_FALSE(event);
            break;
        case Expect::next_tick:
            ASSERT_TRUE(event);
            EXPECT_EQ(*event, m.clock().next_tick_at());
            break;
        case Expect::next_second:
            ASSERT_TRUE(event);
            EXPECT_GE(*event, m.clock().next_tick_at());
            EXPECT_LE(*event, next_second);
            break;
        }
    }
}

// Ticks slept through are all counted, though one INT 1Ch stands for them.
TEST(Clock, TicksSleptThroughAreCounted) {
    using steady = std::chrono::steady_clock;
    // Taken before the machine is built, so that the measured time covers the whole life of its
    // clock.
    const auto before = steady::now();
    Machine m;
    int timer_calls = 0;
    const FarPtr bios = m.vectors().get(0x1C);
    m.vectors().set(0x1C, m.vectors().add_code(seg::program, [&](Regs& r) { ++timer_calls; m.call_far(bios, r); }));
    // About seven ticks fall due during this sleep, with no call into the machine to run them.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Regs r;
    r.set_ah(0x02);
    // The shift state query does not wait for a key; it only gives the machine a call in which to
    // catch up.
    m.int86(0x16, r);
    const double elapsed = std::chrono::duration<double>(steady::now() - before).count();
    EXPECT_NEAR(static_cast<double>(m.clock().ticks()), elapsed * Clock::ticks_per_second, 1.5);
    EXPECT_EQ(timer_calls, 1);
}

TEST(FrontEndContact, ABusyProgramIsLookedAtEveryFewTicksButNotDuringAWait) {
    MachineConfig cfg;
    cfg.clock.fixed_start = std::tm{};
    cfg.clock.fixed_start->tm_year = 100;
    cfg.clock.fixed_start->tm_mday = 1;
    Machine m(cfg);
    struct Counting : FrontEnd {
        int busy = 0;
        void wait_for_input(Machine& mm, bool) override {
            // 40 ticks are far more than the gap between looks, so counting them as busy time
            // would show at once.
            mm.pass_ticks(40);  // a script's wait:40 passes inside the wait
            mm.keyboard().push({'a', 0x1E, 0});
        }
        void while_busy(Machine&) override { ++busy; }
    } fe;
    m.set_front_end(&fe);
    m.pass_ticks(1);
    EXPECT_EQ(fe.busy, 0) << "not after a single tick";
    m.pass_ticks(4);
    EXPECT_EQ(fe.busy, 1);
    Regs r;
    r.set_ah(0x00);
    // The keyboard is empty, so this read goes through wait_for_input, which has to push a key for
    // it to return.
    m.int86(0x16, r);
    EXPECT_EQ(fe.busy, 1) << "ticks passed while waiting are no busy work";
    // The count starts afresh at the wait: three ticks bring no look, and the fourth does.
    m.pass_ticks(3);
    EXPECT_EQ(fe.busy, 1) << "the wait counts as a look";
    m.pass_ticks(1);
    EXPECT_EQ(fe.busy, 2);
}

TEST(FrontEndContact, TurningInterruptsBackOnRunsTheTicksButLeavesTheLookToTheNextCall) {
    // Scopes turn interrupts back on from destructors; a look that ends the
    // run (a signal) must not throw from there.
    Machine m;
    struct EndsTheRun : FrontEnd {
        void wait_for_input(Machine&, bool) override {}
        void while_busy(Machine&) override { throw std::runtime_error("run ended"); }
    } fe;
    int timer_calls = 0;
    m.vectors().set(0x1C, m.vectors().add_code(seg::program, [&](Regs&) { ++timer_calls; }));
    // These ticks pass before the front end is set, as its look would throw. They bring the next
    // look close, so the ticks slept through below make it due.
    m.pass_ticks(3);
    m.set_front_end(&fe);
    m.disable_interrupts();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // a tick or two falls due
    EXPECT_NO_THROW(m.enable_interrupts());
    EXPECT_GT(timer_calls, 3) << "the ticks that fell due ran";
    EXPECT_THROW(m.pass_ticks(1), std::runtime_error) << "the next call looks";
}
