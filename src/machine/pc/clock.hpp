#pragma once
// The timer (18.2 ticks a second, INT 1Ch) and the real-time clock (INT 1Ah,
// host local time as BCD, or a fixed time that advances only by ticks).
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>

#include "machine/pc/config.hpp"
#include "machine/pc/regs.hpp"

namespace machine {

class Machine;

class Clock {
public:
    Clock(Machine& m, const ClockConfig& config);

    static constexpr double ticks_per_second = 1193182.0 / 65536.0;

    // Ticks fallen due on the host clock since the last call (none with a fixed clock).
    unsigned take_due_ticks();
    void count_ticks(unsigned n) { ticks_ += n; }
    std::uint64_t ticks() const { return ticks_; }
    bool fixed() const { return fixed_start_.has_value(); }

    // Local time now: the fixed start plus the ticks counted, or the host's.
    std::tm local_now() const;
    // The next host moment at which a tick falls due.
    std::chrono::steady_clock::time_point next_tick_at() const;

private:
    void int1a(Regs& r);

    std::optional<std::time_t> fixed_start_;
    std::uint64_t ticks_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::uint64_t host_ticks_seen_ = 0;
};

}  // namespace machine
