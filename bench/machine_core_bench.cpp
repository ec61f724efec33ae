// The paths that run before and inside every translated instruction: a
// work-RAM word read, a ROM word read and the instruction boundary's common
// path (no yield, no interrupt).
#include <benchmark/benchmark.h>

#include <cstring>

#include "machine.h"

namespace {

void prepare() {
    genesis_power_on();
    for (uint32_t i = 0; i < sizeof g_ram; i++) g_ram[i] = (uint8_t)(i * 7);
    for (uint32_t i = 0; i < 0x100000; i++) g_rom[i] = (uint8_t)(i * 13);
    g_line_slice_budget = {
        .insn_start = 0, .interleave = 1, .irq_service = 0, .clock_divisor = 1, .chunk = 1 << 30, .audio_start = 0};
    g_clock.started = 1;
    g_clock.raster_master = ~0ull >> 1;
}

void BM_WorkRamWordRead(benchmark::State &state) {
    prepare();
    uint32_t a = 0xFF0000, sum = 0;
    for (auto _ : state) {
        sum += m68k_read16(a);
        a = 0xFF0000 | ((a + 2) & 0xFFFE);
        if (a == 0xFF0000) g_bus_watch.accesses = 0;  // the runtime clears it at every line end
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_WorkRamWordRead);

void BM_RomWordRead(benchmark::State &state) {
    prepare();
    uint32_t a = 0, sum = 0;
    for (auto _ : state) {
        sum += m68k_read16(a);
        a = (a + 2) & 0xFFFFE;
        if (a == 0) g_bus_watch.accesses = 0;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_RomWordRead);

void BM_InstructionBoundary(benchmark::State &state) {
    prepare();
    uint32_t pc = 0x000200;
    for (auto _ : state) {
        qz5_instruction_boundary(pc, 0, 4);
        g_cycles.counter += 4;
        pc = 0x000200 + ((pc + 2) & 0xFFFE);
    }
    benchmark::DoNotOptimize(g_clock.cpu_master);
}
BENCHMARK(BM_InstructionBoundary);

}  // namespace
