// Translated routines against the interpreter on the same program (the
// instruction mix of tests/roms/gen_ops.s): 68000 instructions per second.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "codegen_test_util.h"
#include "m68k_interp.h"

namespace {

// The interpreter charges exact costs only in forced-interpreter mode.
const int s_force = setenv("GENESIS_FORCE_INTERP", "1", 1);

const std::vector<uint8_t> &rom() {
    static const std::vector<uint8_t> r = gen_read_rom("gen_ops");
    return r;
}

void BM_Translated(benchmark::State &state) {
    uint64_t insns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gen_machine_reset(rom(), state.range(0) != 0);
        state.ResumeTiming();
        tarvex_call_addr(0x000400);
        insns += g_cycles.insns;
    }
    state.counters["insn/s"] = benchmark::Counter((double)insns, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Translated)->Arg(0)->Arg(1);

void BM_Interpreted(benchmark::State &state) {
    (void)s_force;
    uint64_t insns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gen_machine_reset(rom(), state.range(0) != 0);
        state.ResumeTiming();
        uint32_t ret = 0;
        m68k_interp_run_framed(0x000400, &ret);
        insns += g_cycles.insns;
    }
    state.counters["insn/s"] = benchmark::Counter((double)insns, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Interpreted)->Arg(0)->Arg(1);

}  // namespace
