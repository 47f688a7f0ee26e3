// What the program costs while it waits at the list: the real program on a
// machine whose front end sleeps on a file descriptor, as a terminal front
// end sleeps on its input, until the next timer tick that changes anything.
// After ten seconds of waiting it presses Q. The counters give the processor
// seconds spent in those ten seconds and the times the front end slept.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/pc/clock.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "support/host_dir.hpp"
#include "support/program_run.hpp"

namespace {

using steady = std::chrono::steady_clock;

constexpr auto waiting_time = std::chrono::seconds(10);

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A pipe that nobody writes to: poll on it waits out its whole timeout.
class QuietInput {
public:
    QuietInput() {
        if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~QuietInput() {
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    QuietInput(const QuietInput&) = delete;
    QuietInput& operator=(const QuietInput&) = delete;

    void wait_until(steady::time_point deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now()).count();
        pollfd p{fds_[0], POLLIN, 0};
        poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
    }

private:
    int fds_[2];
};

class SleepingFrontEnd : public machine::FrontEnd {
public:
    // held: the shift flags a key held alone keeps set while waiting.
    explicit SleepingFrontEnd(std::uint8_t held) : held_(held) {}

    void wait_for_input(machine::Machine& m, bool must_get_key) override {
        const auto now = steady::now();
        if (!started_) {
            started_ = true;
            start_ = now;
            cpu_start_ = process_cpu_seconds();
        }
        if (now - start_ >= waiting_time) {
            if (!finished_) {
                finished_ = true;
                cpu_seconds_ = process_cpu_seconds() - cpu_start_;
                wall_seconds_ = std::chrono::duration<double>(now - start_).count();
            }
            m.keyboard().set_shift_flags(0);
            m.keyboard().push({'q', 0x10, 0});
            return;
        }
        m.keyboard().set_shift_flags(held_);
        const auto end = start_ + waiting_time;
        do {
            const auto event = m.next_timer_event();
            input_.wait_until(event ? std::min(*event, end) : end);
            ++sleeps_;
            if (must_get_key) m.deliver_due_ticks();
        } while (must_get_key && steady::now() < end);
        if (must_get_key) wait_for_input(m, true);
    }

    double cpu_seconds() const { return cpu_seconds_; }
    double wall_seconds() const { return wall_seconds_; }
    long sleeps() const { return sleeps_; }

private:
    std::uint8_t held_;
    QuietInput input_;
    bool started_ = false;
    bool finished_ = false;
    steady::time_point start_;
    double cpu_start_ = 0;
    double cpu_seconds_ = 0;
    double wall_seconds_ = 0;
    long sleeps_ = 0;
};

void idle_run(benchmark::State& state, std::uint8_t held) {
    testing_support::HostDir dir;
    std::vector<machine::lzh::Member> members(30);
    for (std::size_t i = 0; i < members.size(); ++i) {
        members[i].name = "MEMBER" + std::to_string(i) + ".TXT";
        members[i].data.assign(100 + i, 'x');
    }
    const auto bytes = machine::lzh::write_archive(members);
    std::ofstream(dir.str() + "/IDLE.LZH", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    for (auto _ : state) {
        machine::MachineConfig cfg;
        cfg.dos.drives = {{'C', dir.str()}};
        cfg.dos.host_working_directory = dir.str();
        machine::Machine m(cfg);
        machine::MachineScope scope(m);
        SleepingFrontEnd front_end(held);
        m.set_front_end(&front_end);
        if (testing_support::run_zarvoj({"IDLE.LZH"}).code != 0) state.SkipWithError("the program did not quit with Q");
        state.counters["cpu_seconds"] = front_end.cpu_seconds();
        state.counters["wall_seconds"] = front_end.wall_seconds();
        state.counters["cpu_share"] = front_end.cpu_seconds() / std::max(front_end.wall_seconds(), 1e-9);
        state.counters["sleeps"] = static_cast<double>(front_end.sleeps());
    }
}

// Nothing pressed: the key wait polls and the machine sleeps between polls.
void BM_IdleAtTheList(benchmark::State& state) { idle_run(state, 0); }
BENCHMARK(BM_IdleAtTheList)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A Shift key held alone on a member stored without a directory: a pass
// with nothing to do must not turn the wait into a busy loop.
void BM_IdleWithShiftHeld(benchmark::State& state) { idle_run(state, machine::shift_bits::left_shift); }
BENCHMARK(BM_IdleWithShiftHeld)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
