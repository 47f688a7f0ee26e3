#include "machine/pc/clock.hpp"

#include "machine/pc/machine.hpp"

namespace machine {

namespace {
std::uint8_t bcd(int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }
}  // namespace

Clock::Clock(Machine& m, const ClockConfig& config) : started_(std::chrono::steady_clock::now()) {
    if (config.fixed_start) {
        std::tm t = *config.fixed_start;
        t.tm_isdst = -1;
        fixed_start_ = std::mktime(&t);
    }
    m.vectors().set(0x1A, m.vectors().add_code(seg::bios, [this](Regs& r) { int1a(r); }));
    // The BIOS's own tick hook does nothing; programs chain in front of it.
    m.vectors().set(0x1C, m.vectors().add_code(seg::bios, [](Regs&) {}));
}

unsigned Clock::take_due_ticks() {
    if (fixed_start_) return 0;
    const auto elapsed = std::chrono::steady_clock::now() - started_;
    const auto total = static_cast<std::uint64_t>(std::chrono::duration<double>(elapsed).count() * ticks_per_second);
    const std::uint64_t due = total - host_ticks_seen_;
    host_ticks_seen_ = total;
    return static_cast<unsigned>(due);
}

std::chrono::steady_clock::time_point Clock::next_tick_at() const {
    const double next = static_cast<double>(host_ticks_seen_ + 1) / ticks_per_second;
    return started_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(next));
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
