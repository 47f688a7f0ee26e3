// Opening an archive's catalogue: the ARC walk over a full catalogue of
// small members held in memory, and the list names of one page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "catalogue/arc_reader.hpp"
#include "catalogue/entry.hpp"
#include "formats/arc_layout.hpp"
#include "listview/list_screen.hpp"

namespace {

namespace arc = formats::arc;

// Stores v least significant byte first: 0x2221 in 2 bytes at date_at leaves 0x21, then 0x22. It
// never grows b, so at + bytes must already lie inside it, and bytes must not pass 4, or the shift
// would reach the full width of v.
void put_le(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// 512 members of 40-200 bytes each, as a packer of small text files leaves them.
std::vector<std::uint8_t> small_members_arc() {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < catalogue::max_entries; ++i) {
        std::vector<std::uint8_t> h(arc::header_size, 0);
        h[arc::marker_at] = arc::marker;
        // The method byte cycles through 2 to 9, so neighbouring members differ in method.
        h[arc::method_at] = static_cast<std::uint8_t>(2 + i % 8);
        std::snprintf(reinterpret_cast<char*>(&h[arc::name_at]), arc::name_size, "FILE%03X.TXT", i);
        // The remainder is 0 to 159, so packed runs from 40 to 199: i = 5 gives 185 % 160 = 25 and
        // a size of 65. The same number sets the data bytes appended below, which keeps each
        // header in step with its data.
        const std::uint32_t packed = 40u + static_cast<std::uint32_t>(i * 37 % 160);
        put_le(h, arc::packed_size_at, packed, 4);
        put_le(h, arc::date_at, 0x2221, 2);
        put_le(h, arc::time_at, 0x0000, 2);
        // The product wraps modulo 2^32 and put_le keeps its low 16 bits: i = 1 gives 0x79B1.
        put_le(h, arc::crc_at, static_cast<std::uint32_t>(i * 2654435761u), 2);
        put_le(h, arc::original_size_at, packed * 3, 4);
        bytes.insert(bytes.end(), h.begin(), h.end());
        bytes.insert(bytes.end(), packed, static_cast<std::uint8_t>('d'));
    }
    // The end of the archive is a marker and method_end alone, with no header behind them.
    bytes.push_back(arc::marker);
    bytes.push_back(arc::method_end);
    return bytes;
}

void BM_WalkArcOfSmallMembers(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = small_members_arc();
    std::vector<catalogue::ArchiveEntry> entries(catalogue::max_entries);
    for (auto _ : state) {
        catalogue::MemorySource source(bytes);
        benchmark::DoNotOptimize(catalogue::walk_arc(source, entries));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * catalogue::max_entries);
}
BENCHMARK(BM_WalkArcOfSmallMembers);

void BM_ListNamesOfAPage(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = small_members_arc();
    std::vector<catalogue::ArchiveEntry> entries(catalogue::max_entries);
    catalogue::MemorySource source(bytes);
    // Filled once, outside the timed loop, so only the name layout is measured.
    catalogue::walk_arc(source, entries);
    constexpr int page = 95;
    for (auto _ : state) {
        for (int i = 0; i < page; ++i) {
            char out[14];
            listview::layout_list_name(entries[static_cast<std::size_t>(i)], out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * page);
}
BENCHMARK(BM_ListNamesOfAPage);

}  // namespace
