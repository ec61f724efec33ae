// PSG sample generation for one audio frame (895,780 master clocks, 3,732
// samples), audible and silent, and the drain of a busy frame's writes.
#include <benchmark/benchmark.h>

#include "genesis/sega_psg_genesis.h"
#include "sega_psg.h"
#include "sound_events.h"

namespace {

constexpr uint32_t kFrameClocks = 895780;

void run_frame(benchmark::State &state, std::initializer_list<uint8_t> setup, uint32_t audition = 15) {
    SegaPsg *psg = sega_psg_create(kSegaPsgGenesis, kGenesisMasterClock);
    sega_psg_audition_channels(psg, audition);
    for (uint8_t b : setup) sega_psg_write(psg, b);
    static int16_t out[8192], raw[8192];
    uint64_t samples = 0;
    for (auto _ : state) {
        // A typical driver touches a few registers per frame.
        sega_psg_advance(psg, kFrameClocks / 4);
        sega_psg_write(psg, 0x8A);
        sega_psg_advance(psg, kFrameClocks / 4);
        sega_psg_write(psg, 0x12);
        sega_psg_advance(psg, kFrameClocks - 2 * (kFrameClocks / 4));
        sega_psg_reset_leftover(psg);
        samples += sega_psg_render_pair(psg, out, raw, 8192);
        benchmark::DoNotOptimize(out[0]);
    }
    state.counters["samples/s"] = benchmark::Counter((double)samples, benchmark::Counter::kIsRate);
    sega_psg_destroy(psg);
}

void BM_PsgFrameAudible(benchmark::State &state) {
    run_frame(state, {0x90, 0x85, 0x01, 0xB3, 0xA2, 0x02, 0xD6, 0xC7, 0x03, 0xF4, 0xE4});
}
BENCHMARK(BM_PsgFrameAudible);

void BM_PsgFrameAudition(benchmark::State &state) {
    run_frame(state, {0x90, 0x85, 0x01, 0xB3, 0xF4, 0xE4}, 5);
}
BENCHMARK(BM_PsgFrameAudition);

void BM_PsgFrameSilent(benchmark::State &state) { run_frame(state, {0xE4}); }
BENCHMARK(BM_PsgFrameSilent);

void BM_DrainBusyFrame(benchmark::State &state) {
    for (auto _ : state) {
        // 600 FM pairs from the 68000 and 200 PSG writes from the Z80 caught up late.
        for (uint32_t i = 0; i < 600; ++i) {
            audio_event_push(i * 1490, (i & 1) * 2, 0x28);
            audio_event_push(i * 1490 + 30, (i & 1) * 2 + 1, 0xF0);
        }
        for (uint32_t i = 0; i < 200; ++i) audio_event_push(i * 4470 + 7, 4, 0x90);
        AudioDrain d{};
        audio_event_drain(&d);
        benchmark::DoNotOptimize(d.count);
    }
}
BENCHMARK(BM_DrainBusyFrame);

} // namespace
