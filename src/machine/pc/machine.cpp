#include "machine/pc/machine.hpp"

#include "machine/pc/clock.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/video.hpp"

namespace machine {

namespace {
Machine* current_machine = nullptr;
}  // namespace

std::span<std::uint8_t> Machine::video_memory() { return video_->memory(); }

void Machine::leave_current() {
    if (current_machine == this) current_machine = nullptr;
}

void Machine::int86(std::uint8_t number, Regs& regs) {
    deliver_due_ticks();
    const bool keyboard_poll = number == 0x16 && (regs.ah() == 0x01 || regs.ah() == 0x11 || regs.ah() == 0x02);
    if (!keyboard_poll) note_activity();
    call_far(vectors_.get(number), regs);
}

void Machine::call_far(FarPtr target, Regs& regs) { vectors_.call(target, regs); }

void Machine::disable_interrupts() {
    note_activity();
    interrupts_enabled_ = false;
}

void Machine::enable_interrupts() {
    interrupts_enabled_ = true;
    // Reached from destructors (a scope that turned interrupts off), where
    // nothing may throw: the ticks run now, the look at the front end (which
    // may end the run) waits for the program's next call.
    if (interrupt_depth_ == 0) run_ticks(take_due_ticks());
}

unsigned Machine::take_due_ticks() {
    const unsigned due = clock_->take_due_ticks();
    if (due <= 2) return due;
    // After a long stall (a host program, a suspended terminal, an idle wait
    // through ticks no handler acts on) one INT 1Ch stands for all; the count
    // keeps every one.
    clock_->count_ticks(due - 1);
    return 1;
}

std::optional<std::chrono::steady_clock::time_point> Machine::next_timer_event() const {
    return clock_->next_tick_that_matters(vectors_.get(0x1C));
}

void Machine::deliver_due_ticks() {
    if (!interrupts_enabled_ || interrupt_depth_ > 0) return;
    pass_ticks(take_due_ticks());
}

namespace {

// Sets a flag for the life of a call and puts the old value back.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = old_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool old_;
};

// About a fifth of a second between looks at a busy program's screen.
constexpr std::uint64_t busy_look_ticks = 4;

}  // namespace

void Machine::wait_on_front_end(bool must_get_key) {
    if (!front_end_) throw ScriptExhausted{};
    FlagScope busy(with_front_end_);
    front_end_->wait_for_input(*this, must_get_key);
    // The ticks the wait slept through belong to it, not to busy work.
    deliver_due_ticks();
    front_end_seen_at_tick_ = clock_->ticks();
}

HostProgramWatch Machine::wait_on_host(int ended) {
    if (!front_end_) return HostProgramWatch::not_watched;
    FlagScope busy(with_front_end_);
    return front_end_->wait_on_host(*this, ended);
}

void Machine::look_for_keys() {
    if (!front_end_ || with_front_end_ || interrupt_depth_ > 0) return;
    FlagScope busy(with_front_end_);
    front_end_->look_for_keys(*this);
}

void Machine::show_work(bool starting) {
    if (!front_end_ || with_front_end_ || interrupt_depth_ > 0) return;
    FlagScope busy(with_front_end_);
    front_end_->show_work(*this, starting);
}

void Machine::pass_ticks(unsigned n) {
    run_ticks(n);
    if (n > 0 && front_end_ && !with_front_end_ && clock_->ticks() - front_end_seen_at_tick_ >= busy_look_ticks) {
        FlagScope busy(with_front_end_);
        front_end_seen_at_tick_ = clock_->ticks();
        front_end_->while_busy(*this);
    }
}

void Machine::run_ticks(unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        clock_->count_ticks(1);
        ++interrupt_depth_;
        try {
            Regs r;
            call_far(vectors_.get(0x1C), r);
        } catch (...) {
            --interrupt_depth_;
            throw;
        }
        --interrupt_depth_;
    }
}

void Machine::note_activity() {
    if (interrupt_depth_ == 0) activity_since_poll_ = true;
}

bool Machine::take_idle_poll() {
    const bool idle = !activity_since_poll_;
    activity_since_poll_ = false;
    return idle;
}

namespace {

// Last in, first out, each taken off before it runs. Out of line, so that
// the throw after it leaves a frame with nothing to clean up.
[[gnu::noinline]] void run_exit_handlers(std::vector<std::function<void()>>& handlers) {
    while (!handlers.empty()) {
        auto handler = std::move(handlers.back());
        handlers.pop_back();
        handler();
    }
}

}  // namespace

void Machine::exit(int code) {
    run_exit_handlers(exit_handlers_);
    throw ProgramExit{code};
}

void Machine::at_exit(std::function<void()> handler) { exit_handlers_.push_back(std::move(handler)); }

Machine& pc() { return *current_machine; }

MachineScope::MachineScope(Machine& m) : previous_(current_machine) { current_machine = &m; }

MachineScope::~MachineScope() { current_machine = previous_; }

}  // namespace machine
