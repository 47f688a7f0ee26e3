// The wildcard matcher against names of growing length: time must grow in
// step with the name, however many stars the pattern holds.
#include <benchmark/benchmark.h>

#include <string>

#include "machine/tools/member_match.hpp"

namespace {

void BM_ManyStarsNoMatch(benchmark::State& state) {
    const std::string name(static_cast<std::size_t>(state.range(0)), 'A');
    for (auto _ : state) benchmark::DoNotOptimize(machine::wildcard_fits("***********B", name));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ManyStarsNoMatch)->RangeMultiplier(2)->Range(16, 4096)->Complexity(benchmark::oN);

void BM_StarsBetweenLetters(benchmark::State& state) {
    std::string name;
    while (name.size() < static_cast<std::size_t>(state.range(0))) name += "AB";
    for (auto _ : state) benchmark::DoNotOptimize(machine::wildcard_fits("*A*B*A*B*A*C", name));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StarsBetweenLetters)->RangeMultiplier(2)->Range(16, 4096)->Complexity(benchmark::oN);

}  // namespace
