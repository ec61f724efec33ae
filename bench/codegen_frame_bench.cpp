// Whole frames of the game-like test ROM (tests/roms/gen_game.s): the same
// 68000 instructions in both modes (both spin in the frame wait), the same
// VDP, Z80 and sound work. The mode is the process's: run once as is
// (translated) and once with GENESIS_FORCE_INTERP=1 (interpreted). Arg 1
// composes the picture into the host frame buffer, arg 0 has no row sink.
#include <benchmark/benchmark.h>

#include "gen_frame_run.h"

namespace {

constexpr int kFramesPerBoot = 600;  // the ROM ends itself after frame 620

void BM_GameFrame(benchmark::State &state)
{
    const bool picture = state.range(0) != 0;
    state.SetLabel(genesis_force_interp() ? "interpreted" : "translated");
    GenesisSimHooks hooks = picture ? gen_frame_hooks() : GenesisSimHooks{};
    GenesisSimInput in{};
    int frame = kFramesPerBoot;
    uint64_t insns = 0, base = 0;
    for (auto _ : state) {
        if (frame == kFramesPerBoot) {
            state.PauseTiming();
            insns += g_cycles.insns - base;
            if (!gen_frame_boot(TEST_ROM_DIR "/gen_game.bin")) {
                state.SkipWithError("gen_game ROM not available");
                return;
            }
            base = g_cycles.insns;
            frame = 0;
            state.ResumeTiming();
        }
        genesis_sim_step(&in, nullptr, &hooks);
        ++frame;
    }
    insns += g_cycles.insns - base;
    state.counters["insn/s"] = benchmark::Counter((double)insns, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_GameFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
