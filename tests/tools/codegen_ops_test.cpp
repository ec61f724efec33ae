// Translated against interpreted: the routines generated from
// tests/roms/gen_ops.s must leave the same registers, memory and cycle counts
// as the interpreter running the same code with the same cost model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "codegen_test_util.h"
#include "gen_run_compare.h"
#include "m68k_interp.h"

namespace {

using RunResult = GenRunResult;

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
    RunResult t = gen_capture();

    gen_machine_reset(rom, interleave);
    ASSERT_EQ(genesis_force_interp(), 1);
    uint32_t ret = 0;
    ASSERT_EQ(m68k_interp_run_framed(0x000400, &ret), kInterpReturned)
        << std::hex << "bad pc " << g_m68ki_bad_pc << " op " << g_m68ki_bad_op;
    RunResult i = gen_capture();

    const uint32_t trace_end = i.cpu.A[5] & 0xFFFF;
    ASSERT_GT(trace_end, 0x1000u + 16 * 200);  // the trace really ran
    EXPECT_EQ(t.cpu.A[5], i.cpu.A[5]);
    gen_expect_same_run(t, i);
}

INSTANTIATE_TEST_SUITE_P(Boundary, OpsTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "LineAccurate" : "Plain"; });

}  // namespace
