#include "machine/pc/clock.hpp"

#include <algorithm>
#include <cmath>

#include "machine/pc/machine.hpp"

namespace machine {

namespace {

using steady = std::chrono::steady_clock;

std::uint8_t bcd(int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }

// A tick's moment is rounded late by this much, so that a wait until it
// finds the tick due whatever the rounding of the seconds elapsed.
constexpr auto tick_rounding = std::chrono::microseconds(1);
// A wait for the host clock's next second ends this much after it, so that
// the time read then has surely moved on.
constexpr auto second_margin = std::chrono::milliseconds(1);

}  // namespace

Clock::Clock(Machine& m, const ClockConfig& config) : started_(std::chrono::steady_clock::now()) {
    if (config.fixed_start) {
        std::tm t = *config.fixed_start;
        t.tm_isdst = -1;
        fixed_start_ = std::mktime(&t);
    }
    m.vectors().set(0x1A, m.vectors().add_code(seg::bios, [this](Regs& r) { int1a(r); }));
    // The BIOS's own tick hook does nothing; programs chain in front of it.
    const FarPtr own_tick_hook = m.vectors().add_code(seg::bios, [](Regs&) {});
    m.vectors().set(0x1C, own_tick_hook);
    describe_tick_handler(own_tick_hook, TickUse::none);
}

void Clock::count_ticks(unsigned n) {
    ticks_ += n;
    // Noted before the handlers read the time: a second that turns while
    // they run is looked at again by the next tick.
    if (!fixed_start_) second_at_last_tick_ = std::time(nullptr);
}

unsigned Clock::take_due_ticks() {
    if (fixed_start_) return 0;
    const auto elapsed = std::chrono::steady_clock::now() - started_;
    const auto total = static_cast<std::uint64_t>(std::chrono::duration<double>(elapsed).count() * ticks_per_second);
    const std::uint64_t due = total - host_ticks_seen_;
    host_ticks_seen_ = total;
    return static_cast<unsigned>(due);
}

steady::time_point Clock::tick_at(std::uint64_t n) const {
    const std::chrono::duration<double> since_start(static_cast<double>(n) / ticks_per_second);
    return started_ + std::chrono::ceil<steady::duration>(since_start) + tick_rounding;
}

steady::time_point Clock::next_tick_at() const { return tick_at(host_ticks_seen_ + 1); }

steady::time_point Clock::first_tick_from(steady::time_point t) const {
    const double ticks = std::ceil(std::chrono::duration<double>(t - started_).count() * ticks_per_second);
    return tick_at(std::max(host_ticks_seen_ + 1, static_cast<std::uint64_t>(std::max(ticks, 0.0))));
}

void Clock::describe_tick_handler(FarPtr entry, TickUse use, std::optional<FarPtr> passes_on) {
    // A handler just put in has seen no second yet.
    second_at_last_tick_ = -1;
    const auto known = std::find_if(tick_handlers_.begin(), tick_handlers_.end(),
                                    [&](const TickHandler& h) { return h.entry == entry; });
    if (known != tick_handlers_.end()) *known = {entry, use, passes_on};
    else tick_handlers_.push_back({entry, use, passes_on});
}

std::optional<steady::time_point> Clock::next_tick_that_matters(FarPtr entry) const {
    if (fixed_start_) return std::nullopt;
    bool reads_second = false;
    std::optional<FarPtr> at = entry;
    // A chain longer than the handlers described goes round in a circle.
    for (std::size_t steps = 0; at; ++steps) {
        const auto known = std::find_if(tick_handlers_.begin(), tick_handlers_.end(),
                                        [&](const TickHandler& h) { return h.entry == *at; });
        if (known == tick_handlers_.end() || steps > tick_handlers_.size()) return next_tick_at();
        if (known->use == TickUse::clock_second) reads_second = true;
        at = known->passes_on;
    }
    if (!reads_second) return std::nullopt;
    const auto wall = std::chrono::system_clock::now();
    const auto now = steady::now();
    const std::time_t second = std::chrono::system_clock::to_time_t(wall);
    // A second the handlers have not seen yet shows at the next tick.
    if (second != second_at_last_tick_) return next_tick_at();
    const auto next_second = now + (std::chrono::system_clock::from_time_t(second + 1) - wall) + second_margin;
    return first_tick_from(std::chrono::time_point_cast<steady::duration>(next_second));
}

std::tm Clock::local_now() const {
    std::time_t now = fixed_start_ ? *fixed_start_ + static_cast<std::time_t>(ticks_ / ticks_per_second)
                                   : std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

void Clock::int1a(Regs& r) {
    const std::tm t = local_now();
    r.carry = false;
    switch (r.ah()) {
    case 0x00: {
        const double seconds = t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec;
        const auto since_midnight = static_cast<std::uint32_t>(seconds * ticks_per_second);
        r.cx = static_cast<std::uint16_t>(since_midnight >> 16);
        r.dx = static_cast<std::uint16_t>(since_midnight & 0xFFFF);
        r.set_al(0);
        break;
    }
    case 0x02:
        r.set_ch(bcd(t.tm_hour));
        r.set_cl(bcd(t.tm_min));
        r.set_dh(bcd(t.tm_sec));
        r.set_dl(t.tm_isdst > 0 ? 1 : 0);
        break;
    case 0x04: {
        const int year = t.tm_year + 1900;
        r.set_ch(bcd(year / 100));
        r.set_cl(bcd(year % 100));
        r.set_dh(bcd(t.tm_mon + 1));
        r.set_dl(bcd(t.tm_mday));
        break;
    }
    default:
        r.carry = true;
        break;
    }
}

}  // namespace machine
