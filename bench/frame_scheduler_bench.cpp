// One frame of the scheduler and the frame step: the picture test ROM on the
// forced interpreter, composed into the host frame buffer, with the audio
// stage; and the bare 262-line loop with an idle game and no sink.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame_scheduler.h"
#include "genesis_sim.h"
#include "m68k_interp.h"
#include "machine.h"
#include "row_sink.h"

namespace {

bool boot_picture() {
    setenv("GENESIS_FORCE_INTERP", "1", 1);
    if (!genesis_force_interp()) return false;
    genesis_power_on();
    FILE *f = std::fopen(TEST_ROM_DIR "/sched_picture.bin", "rb");
    if (!f) return false;
    const size_t got = std::fread(g_rom, 1, 0x100000, f);
    std::fclose(f);
    if (got != 0x100000) return false;
    g_ram[0xFF02] = 1;  // animate
    if (!s_main_fiber) return machine_start_coroutines() == 1;
    glue_restart_game_fiber(0);
    return g_game.running == 1;
}

void BM_FrameStepPictureRom(benchmark::State &state) {
    if (!boot_picture()) {
        state.SkipWithError("sched_picture ROM not available");
        return;
    }
    GenesisSimHooks hooks{};
    hooks.row_sink = genesis_indexed_sink_adapter;
    hooks.row_sink_ctx = &s_direct_pixels;
    GenesisSimInput in{};
    for (int i = 0; i < 10; ++i) genesis_sim_step(&in, nullptr, &hooks);
    for (auto _ : state) benchmark::DoNotOptimize(genesis_sim_step(&in, nullptr, &hooks));
}
BENCHMARK(BM_FrameStepPictureRom)->Unit(benchmark::kMillisecond);

void BM_RunFrameIdleNoSink(benchmark::State &state) {
    genesis_power_on();
    g_game.running = 0;
    g_machine.vdp.regs[1] = 0x04;  // display off: no sprite work
    g_machine.vdp.regs[12] = 0x81;
    for (auto _ : state) machine_run_frame_ex(nullptr, nullptr, nullptr);
}
BENCHMARK(BM_RunFrameIdleNoSink)->Unit(benchmark::kMicrosecond);

}  // namespace
