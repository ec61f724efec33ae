// Translated against interpreted: the routines generated from
// tests/roms/gen_ops.s must leave the same registers, memory and cycle counts
// as the interpreter running the same code with the same cost model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "codegen_test_util.h"
#include "m68k_interp.h"

namespace {

struct RunResult {
    M68kRegisters cpu;
    std::vector<uint8_t> ram;
    uint32_t cycles;
    uint64_t insns;
};

RunResult capture() {
    return {g_cpu, std::vector<uint8_t>(g_ram, g_ram + sizeof g_ram), g_audio_cycle_counter, g_native_insn_count};
}

class OpsTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { setenv("GENESIS_FORCE_INTERP", "1", 1); }
};

TEST_P(OpsTest, TranslatedMatchesInterpreted) {
    const std::vector<uint8_t> rom = gen_read_rom("gen_ops");
    ASSERT_EQ(rom.size(), 0x100000u);
    const bool interleave = GetParam();

    gen_machine_reset(rom, interleave);
    ASSERT_NE(tarvex_lookup(0x000400), nullptr);
    tarvex_call_addr(0x000400);
    RunResult t = capture();

    gen_machine_reset(rom, interleave);
    ASSERT_EQ(genesis_force_interp(), 1);
    uint32_t ret = 0;
    ASSERT_EQ(m68k_interp_run_framed(0x000400, &ret), kInterpReturned)
        << std::hex << "bad pc " << g_m68ki_bad_pc << " op " << g_m68ki_bad_op;
    RunResult i = capture();

    const uint32_t trace_end = i.cpu.A[5] & 0xFFFF;
    ASSERT_GT(trace_end, 0x1000u + 16 * 200);  // the trace really ran
    EXPECT_EQ(t.cpu.A[5], i.cpu.A[5]);
    for (uint32_t a = 0; a < 0x10000; ++a)
        ASSERT_EQ(t.ram[a], i.ram[a]) << "first difference at $" << std::hex << (0xFF0000 + a)
                                      << (a >= 0x1000 && a < trace_end ? " (trace)" : "");
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(t.cpu.D[r], i.cpu.D[r]) << "D" << r;
        EXPECT_EQ(t.cpu.A[r], i.cpu.A[r]) << "A" << r;
    }
    EXPECT_EQ(t.cpu.SR, i.cpu.SR);
    // The translated run also charges the outermost RTS, which the framed
    // interpreter run stops at.
    EXPECT_EQ(t.cycles, i.cycles + 16);
    EXPECT_EQ(t.insns, i.insns + 1);
}

INSTANTIATE_TEST_SUITE_P(Boundary, OpsTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "LineAccurate" : "Plain"; });

}  // namespace
