/*
 * Measures the LZH writer's throughput on generated data. One generator supplies either repetitive
 * words or noise, the two ends of what the compressor meets, and the deletion benchmark fills its
 * members from it too. Inputs are built before the timed loops, and the rates count input bytes:
 * the raw data for compression, the whole archive for deletion.
 */
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "machine/tools/lh5_encoder.hpp"
#include "machine/tools/lzh_writer.hpp"

namespace {

std::vector<std::uint8_t> sample_data(bool text, std::size_t n) {
    static const std::string_view words[] = {"archive ", "member ", "header ", "level ",
                                             "window ", "tree\r\n", "code ", "length "};
    // The fixed start value makes each call return the same bytes for the same arguments, so runs
    // can be compared.
    std::uint32_t state = 5;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<std::uint8_t> out;
    // The last word may overshoot n by up to 7 bytes; the spare 16 avoid a reallocation, and the
    // resize below cuts the excess off.
    out.reserve(n + 16);
    while (out.size() < n) {
        if (text) {
            const auto w = words[next() % 8];
            out.insert(out.end(), w.begin(), w.end());
        } else {
            out.push_back(static_cast<std::uint8_t>(next()));
        }
    }
    out.resize(n);
    return out;
}

void BM_CompressText(benchmark::State& state) {
    const auto data = sample_data(true, 1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(machine::lzh::compress_lh5(data));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_CompressText);

void BM_CompressRandom(benchmark::State& state) {
    const auto data = sample_data(false, 1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(machine::lzh::compress_lh5(data));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_CompressRandom);

// Deleting one member of many: the scan and the copying, no compression.
void BM_CopyWithout(benchmark::State& state) {
    std::vector<machine::lzh::Member> members(200);
    for (std::size_t i = 0; i < members.size(); ++i) {
        members[i].name = "DIR\\FILE" + std::to_string(i) + ".TXT";
        members[i].data = sample_data(true, 4096);
    }
    const auto archive = machine::lzh::write_archive(members, machine::lzh::Method::lh0);
    // Member 100 of 0 to 199 has neighbours to be copied on both sides.
    const std::vector<std::string> names = {"DIR\\FILE100.TXT"};
    for (auto _ : state) benchmark::DoNotOptimize(machine::lzh::copy_without(archive, names));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(archive.size()));
}
BENCHMARK(BM_CopyWithout);

}  // namespace
