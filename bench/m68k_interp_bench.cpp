// Interpreter throughput on a realistic instruction mix (the interp_mix test
// ROM) over a flat memory: decode, execute and cost every instruction afresh,
// as the drivers do. Reports instructions per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "m68k_cycles.h"
#include "m68k_decode.h"
#include "m68k_exec.h"
#include "m68k_flat_mem.h"

namespace {

bool load_rom()
{
    std::FILE *f = std::fopen(TEST_ROM_DIR "/interp_mix.bin", "rb");
    if (!f) return false;
    size_t n = std::fread(FlatMem::mem().data(), 1, 0x100000, f);
    std::fclose(f);
    return n == 0x100000;
}

void BM_InterpretMix(benchmark::State &state)
{
    if (!load_rom()) {
        state.SkipWithError("interp_mix.bin not built");
        return;
    }
    std::memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu.A[7] = FlatMem::read32(0);
    g_cpu.PC = FlatMem::read32(4);
    uint64_t cycles = 0, insns = 0;
    DecodedInsn in;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            m68k_decode_t<FlatMem>(g_cpu.PC, &in);
            M68kExecFacts facts{};
            uint32_t next;
            if (m68k_exec_one_t<FlatMem>(in, &next, &facts) != 0) {
                state.SkipWithError("unsupported instruction in the mix");
                return;
            }
            g_cpu.PC = next & 0xFFFFFF;
            cycles += (uint32_t)m68k_charged_cycles(in, facts);
        }
        insns += 1000;
    }
    benchmark::DoNotOptimize(cycles);
    state.counters["insn/s"] = benchmark::Counter((double)insns, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpretMix);

}  // namespace
