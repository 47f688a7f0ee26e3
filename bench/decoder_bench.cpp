/*
 * Times the decoding of a whole graphics screen back into text. Each benchmark writes pixels
 * straight into a Machine's video memory before its loop starts, so filling the screen costs
 * nothing in the result. Two of them share a screen of kanji drawn from the machine's own font,
 * one stopping at the decoded cells and the other going on to a string; the third decodes noise.
 */
#include <benchmark/benchmark.h>

#include <array>

#include "machine/display/font_driver.hpp"
#include "machine/display/glyph_registry.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/display/sjis.hpp"
#include "machine/pc/machine.hpp"

using namespace machine;

namespace {

// Column and row count from 1, and col may be at most 79 because each line is two bytes wide.
// Lines go round four banks 0x2000 apart, 0x50 bytes per line within a bank: row 2, col 3, j = 5
// lands at 0x140 + 2 + 0x2000 + 0x50 = 0x2192.
void draw_pattern(std::span<std::uint8_t> vram, int col, int row, const std::array<std::uint8_t, 32>& p, bool reverse) {
    for (int j = 0; j < 16; ++j) {
        const std::size_t at = static_cast<std::size_t>((row - 1) * 0x140 + (col - 1) + 0x2000 * (j % 4) + 0x50 * (j / 4));
        vram[at] = static_cast<std::uint8_t>(reverse ? ~p[2 * j] : p[2 * j]);
        vram[at + 1] = static_cast<std::uint8_t>(reverse ? ~p[2 * j + 1] : p[2 * j + 1]);
    }
}

// 25 rows of 40 different kanji, every third row reversed: the decoder's
// usual case is a list of names, and kanji make it try pairs everywhere.
void fill_with_kanji(Machine& m) {
    auto vram = m.video_memory();
    unsigned jis = 0x3021;
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col < 80; col += 2) {
            draw_pattern(vram, col, row, m.font().pattern(*jis_to_sjis(static_cast<std::uint16_t>(jis))), row % 3 == 0);
            // The low byte runs from 0x21 to 0x7E, then the high byte steps on: 0x307E + 1 would
            // leave the table, so it becomes 0x3000 + 0x121 = 0x3121.
            jis = (jis & 0xFF) == 0x7E ? (jis & 0xFF00) + 0x121 : jis + 1;
        }
    }
}

void BM_DecodeKanjiScreen(benchmark::State& state) {
    Machine m;
    MachineScope scope(m);
    fill_with_kanji(m);
    ScreenText text;
    for (auto _ : state) {
        decode_screen(m.video_memory(), m.glyphs(), text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_DecodeKanjiScreen);

void BM_DecodeKanjiScreenToText(benchmark::State& state) {
    Machine m;
    MachineScope scope(m);
    fill_with_kanji(m);
    for (auto _ : state) benchmark::DoNotOptimize(decode_screen(m).to_text());
}
BENCHMARK(BM_DecodeKanjiScreenToText);

// The worst case: nothing registered, so every form of every cell is tried
// before the block stand-in.
void BM_DecodeUnknownPatterns(benchmark::State& state) {
    Machine m;
    MachineScope scope(m);
    auto vram = m.video_memory();
    for (std::size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    ScreenText text;
    for (auto _ : state) {
        decode_screen(m.video_memory(), m.glyphs(), text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_DecodeUnknownPatterns);

}  // namespace
