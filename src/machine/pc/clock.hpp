#pragma once
// The timer (18.2 ticks a second, INT 1Ch) and the real-time clock (INT 1Ah,
// host local time as BCD, or a fixed time that advances only by ticks).
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

#include "machine/pc/config.hpp"
#include "machine/pc/regs.hpp"

namespace machine {

class Machine;

// What a timer-tick handler (INT 1Ch) does with the ticks it gets, so that an
// idle machine sleeps until the next tick that matters rather than waking
// for each. A handler nobody described may count ticks: every one matters.
enum class TickUse {
    none,          // does nothing with them
    clock_second,  // acts only in a tick in which the real-time clock's second changed
};

class Clock {
public:
    Clock(Machine& m, const ClockConfig& config);

    static constexpr double ticks_per_second = 1193182.0 / 65536.0;

    // Ticks fallen due on the host clock since the last call (none with a fixed clock).
    unsigned take_due_ticks();
    void count_ticks(unsigned n);
    std::uint64_t ticks() const { return ticks_; }
    bool fixed() const { return fixed_start_.has_value(); }

    // Local time now: the fixed start plus the ticks counted, or the host's.
    std::tm local_now() const;
    // The next host moment at which a tick falls due.
    std::chrono::steady_clock::time_point next_tick_at() const;

    // The handler at entry uses ticks so, and passes each on to passes_on.
    void describe_tick_handler(FarPtr entry, TickUse use, std::optional<FarPtr> passes_on = std::nullopt);
    // The host moment at which the next tick falls due that a handler of the
    // chain from entry on acts on; none when no tick would change anything
    // (a fixed clock's ticks pass only when a script lets them).
    std::optional<std::chrono::steady_clock::time_point> next_tick_that_matters(FarPtr entry) const;

private:
    struct TickHandler {
        FarPtr entry;
        TickUse use;
        std::optional<FarPtr> passes_on;
    };

    void int1a(Regs& r);
    std::chrono::steady_clock::time_point tick_at(std::uint64_t n) const;
    std::chrono::steady_clock::time_point first_tick_from(std::chrono::steady_clock::time_point t) const;

    std::optional<std::time_t> fixed_start_;
    std::uint64_t ticks_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::uint64_t host_ticks_seen_ = 0;
    // The host clock's second as the last tick delivered found it.
    std::time_t second_at_last_tick_ = -1;
    std::vector<TickHandler> tick_handlers_;
};

}  // namespace machine
