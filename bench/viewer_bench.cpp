// The viewer against the host's own tools on the same bytes: the time to the
// first page of a 1 KiB and of a 1 GiB file (sparse past its text), loading
// a whole 32,000-line store beside one run of `wc -l`, and a search that
// finds nothing in the full store beside one run of `grep -c`.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "machine/pc/front_end.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"
#include "viewer/line_store.hpp"
#include "viewer/viewer.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int store_lines = 32000;
constexpr std::uintmax_t big_size = std::uintmax_t{1} << 30;

std::string text_lines(int count) {
    std::string out;
    char line[96];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(line, sizeof line, "line %05d the quick brown fox jumps over the lazy dog\r\n", i);
        out += line;
    }
    return out;
}

// The files, made once in a scratch folder that goes when the run ends.
class Files {
public:
    Files() {
        std::string templ = (std::filesystem::temp_directory_path() / "zarvo-viewer-bench-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        dir_ = templ;
        write("small.txt", text_lines(1000).substr(0, 1024));
        // The same first kilobytes, then zeros up to 1 GiB without taking the disk.
        write("big.txt", text_lines(1000));
        std::filesystem::resize_file(dir_ / "big.txt", big_size);
        write("store.txt", text_lines(store_lines));
    }
    ~Files() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& dir() const { return dir_; }
    std::string host(const char* name) const { return (dir_ / name).string(); }

private:
    void write(const char* name, const std::string& bytes) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path dir_;
};

const Files& files() {
    static const Files f;
    return f;
}

machine::MachineConfig config() {
    machine::MachineConfig cfg;
    cfg.dos.drives = {{'C', files().dir().string()}};
    cfg.dos.host_working_directory = files().dir().string();
    // Room in EMS for all 32,000 lines of the store's file.
    cfg.residents.ems_free_pages = 256;
    return cfg;
}

machine::KeyStroke key(std::uint8_t character, std::uint8_t scan) { return {character, scan, 0}; }

// At each wait, notes the time and types the next group of keys.
class Typist : public machine::FrontEnd {
public:
    explicit Typist(std::vector<std::vector<machine::KeyStroke>> groups) : groups_(std::move(groups)) {}
    void wait_for_input(machine::Machine& m, bool) override {
        waits.push_back(Clock::now());
        if (on_wait && waits.size() == 1) on_wait();
        if (next_ >= groups_.size()) throw machine::ScriptExhausted{};
        for (const auto& k : groups_[next_]) m.keyboard().push(k);
        ++next_;
    }
    std::vector<Clock::time_point> waits;
    std::function<void()> on_wait;  // at the first wait

private:
    std::vector<std::vector<machine::KeyStroke>> groups_;
    std::size_t next_ = 0;
};

double seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Esc typed ahead: the loader takes it at its first look after the first page.
void first_page(benchmark::State& state, const char* path) {
    machine::Machine m(config());
    machine::MachineScope scope(m);
    for (auto _ : state) {
        m.keyboard().push(key(0x1B, 0x01));
        viewer::view_file(path);
    }
}

void BM_FirstPage1KiB(benchmark::State& state) { first_page(state, "C:\\SMALL.TXT"); }
BENCHMARK(BM_FirstPage1KiB)->Unit(benchmark::kMicrosecond);

void BM_FirstPage1GiB(benchmark::State& state) { first_page(state, "C:\\BIG.TXT"); }
BENCHMARK(BM_FirstPage1GiB)->Unit(benchmark::kMicrosecond);

// From the call to the first wait, which comes once loading has ended.
void BM_LoadWholeStore(benchmark::State& state) {
    machine::Machine m(config());
    machine::MachineScope scope(m);
    for (auto _ : state) {
        Typist typist({{key(0x1B, 0x01)}});
        typist.on_wait = [&] { state.counters["lines"] = viewer::line_store().stored_lines(); };
        m.set_front_end(&typist);
        const auto start = Clock::now();
        viewer::view_file("C:\\STORE.TXT");
        state.SetIterationTime(seconds(start, typist.waits.at(0)));
        m.set_front_end(nullptr);
    }
}
BENCHMARK(BM_LoadWholeStore)->UseManualTime()->Unit(benchmark::kMillisecond);

// From the Enter that starts the search to the wait on its "not found".
void BM_SearchFullStoreNoHit(benchmark::State& state) {
    machine::Machine m(config());
    machine::MachineScope scope(m);
    for (auto _ : state) {
        Typist typist({{key('f', 0x21)},
                       {key('z', 0x2C), key('q', 0x10), key('x', 0x2D), key(0x0D, 0x1C)},
                       {key(0x1B, 0x01)}});
        m.set_front_end(&typist);
        viewer::view_file("C:\\STORE.TXT");
        state.SetIterationTime(seconds(typist.waits.at(2 - 1), typist.waits.at(2)));
        m.set_front_end(nullptr);
    }
}
BENCHMARK(BM_SearchFullStoreNoHit)->UseManualTime()->Unit(benchmark::kMillisecond);

// One run of a host tool on the store's file, its output thrown away.
void run_tool(benchmark::State& state, std::vector<std::string> args) {
    const std::string path = files().host("store.txt");
    args.push_back(path);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) state.SkipWithError("spawn failed");
        int status = 0;
        waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
    }
}

void BM_WcLines(benchmark::State& state) { run_tool(state, {"wc", "-l"}); }
BENCHMARK(BM_WcLines)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GrepCountNoHit(benchmark::State& state) { run_tool(state, {"grep", "-c", "zqx"}); }
BENCHMARK(BM_GrepCountNoHit)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
