// Peak memory of a Delete from a big archive: the stand-in runs in a child
// process, which reports its own peak resident size and that of the host
// tools it ran. Run with --benchmark_filter=Delete; the archives are
// written to $TMPDIR (about three times their size while a run lasts).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>

#include "machine/pc/machine.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "machine/tools/stand_in_archivers.hpp"
#include "support/host_dir.hpp"
#include "support/lzh_headers.hpp"

namespace {

class QuietIo : public machine::StandInIo {
public:
    void write(std::string_view) override {}
    int read_byte() override { return -1; }
    bool output_is_console() const override { return false; }
};

// Incompressible bytes, a mebibyte of them repeated: real data on disk, no holes.
void write_big(std::ofstream& out, std::uint64_t size, std::uint16_t* crc) {
    // The fixed seed matters: make_lzh calls write_big twice, and the CRC summed in the first pass
    // fits the data of the second only because both produce the same bytes.
    std::mt19937 random(11);
    std::vector<std::uint8_t> block(1 << 20);
    // Setting the lowest bit makes each byte odd, so none is zero.
    for (auto& b : block) b = static_cast<std::uint8_t>(random() | 1);
    for (std::uint64_t done = 0; done < size;) {
        // The last piece is cut to what is left. The CRC is carried from piece to piece, so the
        // result is that of the whole run and not of one block.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - done));
        const auto piece = std::span<const std::uint8_t>(block.data(), n);
        if (crc) *crc = machine::lzh::crc16(piece, *crc);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        done += n;
    }
}

void make_lzh(const testing_support::HostDir& dir, std::uint64_t size) {
    // The CRC goes in front of the data, so the data is written twice over: once to sum it.
    std::uint16_t crc = 0;
    {
        std::ofstream scratch("/dev/null", std::ios::binary);
        write_big(scratch, size, &crc);
    }
    std::ofstream out(dir.path() / "A.LZH", std::ios::binary);
    const auto head = testing_support::level0_header("BIG.BIN", size, crc);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    write_big(out, size, nullptr);
    machine::lzh::Member small;
    small.name = "SMALL.TXT";
    small.data = {'s', 'm', 'a', 'l', 'l'};
    const auto tail = machine::lzh::encode_member(small);
    out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    // A zero byte where the next header would start marks the end of the archive.
    out.put('\0');
}

// Stores both files uncompressed (-0), so the archive is as big as its contents. The sources are
// then removed, leaving only A.ZIP in the folder; a failure at any step of the chain aborts the
// benchmark.
void make_zip(const testing_support::HostDir& dir, std::uint64_t size) {
    {
        std::ofstream big(dir.path() / "BIG.BIN", std::ios::binary);
        write_big(big, size, nullptr);
    }
    dir.write("SMALL.TXT", "small");
    const std::string command = "cd '" + dir.str() + "' && zip -q -0 -X A.ZIP BIG.BIN SMALL.TXT && rm BIG.BIN SMALL.TXT";
    if (std::system(command.c_str()) != 0) std::abort();
}

// Crosses the pipe as raw bytes, so it must stay a plain struct without pointers or strings. An
// exit_code of -1 stands for a child that never reported.
struct Peak {
    long stand_in_kib = 0, tools_kib = 0;
    int exit_code = -1;
};

// The peak resident size of a process never goes down again, so each Delete gets a fresh child; in
// one process a big run would hide the figures of the runs after it.
Peak delete_in_child(const testing_support::HostDir& dir, std::unique_ptr<machine::StandIn> (*make)(),
                     std::vector<std::string> args) {
    int report[2];
    if (pipe(report) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        machine::MachineConfig cfg;
        cfg.dos.drives = {{'X', dir.str()}};
        cfg.dos.host_working_directory = dir.str();
        machine::Machine m(cfg);
        QuietIo io;
        Peak p;
        p.exit_code = make()->run(m, args, io);
        rusage self{}, children{};
        getrusage(RUSAGE_SELF, &self);
        // Covers the children already waited for, and gives the largest single one, not their sum.
        getrusage(RUSAGE_CHILDREN, &children);
        p.stand_in_kib = self.ru_maxrss;
        p.tools_kib = children.ru_maxrss;
        // The struct is small enough for the pipe to hold, so the child can finish before the
        // parent reads. _exit skips the exit handlers and buffered output inherited from the
        // parent, which would otherwise run twice.
        if (::write(report[1], &p, sizeof p) != static_cast<ssize_t>(sizeof p)) _exit(2);
        _exit(0);
    }
    // The parent must drop its own write end first: if the child dies without reporting, read then
    // sees the end of the pipe instead of waiting for ever, and the short read gives -1.
    close(report[1]);
    Peak p;
    if (read(report[0], &p, sizeof p) != static_cast<ssize_t>(sizeof p)) p.exit_code = -1;
    close(report[0]);
    waitpid(pid, nullptr, 0);
    return p;
}

void run_delete(benchmark::State& state, void (*make_archive)(const testing_support::HostDir&, std::uint64_t),
                std::unique_ptr<machine::StandIn> (*make)(), std::vector<std::string> args) {
    // The argument is in MiB: 200 << 20 is 209,715,200 bytes.
    const std::uint64_t size = static_cast<std::uint64_t>(state.range(0)) << 20;
    for (auto _ : state) {
        state.PauseTiming();
        testing_support::HostDir dir;
        make_archive(dir, size);
        state.ResumeTiming();
        const Peak p = delete_in_child(dir, make, args);
        state.PauseTiming();
        if (p.exit_code != 0) state.SkipWithError("the Delete failed");
        state.counters["stand_in_MiB"] = static_cast<double>(p.stand_in_kib) / 1024.0;
        state.counters["tools_MiB"] = static_cast<double>(p.tools_kib) / 1024.0;
        state.ResumeTiming();
    }
}

void BM_DeleteFromBigLzh(benchmark::State& state) {
    // The small member goes and the big one stays, so the big data has to be carried over;
    // comparing the 200 and 2048 runs shows whether memory grows with the archive.
    run_delete(state, make_lzh, machine::make_lha_stand_in, {"d", "X:\\A.LZH", "SMALL.TXT"});
}
BENCHMARK(BM_DeleteFromBigLzh)->Arg(200)->Arg(2048)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DeleteFromBigZip(benchmark::State& state) {
    run_delete(state, make_zip, machine::make_pkzip_stand_in, {"-d", "X:\\A.ZIP", "SMALL.TXT"});
}
BENCHMARK(BM_DeleteFromBigZip)->Arg(200)->Arg(2048)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
