// MOVEP, CHK, TRAPV, TRAP through its vectors, RESET and a privilege violation
// translated against interpreted: the routines generated from
// tests/roms/gen_isa.s must leave the same registers, memory and cycle counts
// as the interpreter, and the values the chip's manual gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "codegen_test_util.h"
#include "gen_run_compare.h"
#include "m68k_interp.h"
#include "m68k_ops.h"

namespace {

constexpr uint32_t kTrace = 0xFF1000;
constexpr uint32_t kScratch = 0xFF0100;
constexpr uint32_t kCounts = 0xFF0080;
constexpr uint32_t kFrames = 0xFF00A0;

using RunResult = GenRunResult;

uint32_t ram32(const RunResult &r, uint32_t a) {
    a &= 0xFFFF;
    return (uint32_t)r.ram[a] << 24 | (uint32_t)r.ram[a + 1] << 16 | (uint32_t)r.ram[a + 2] << 8 | r.ram[a + 3];
}
uint16_t ram16(const RunResult &r, uint32_t a) { return (uint16_t)(r.ram[a & 0xFFFF] << 8 | r.ram[(a + 1) & 0xFFFF]); }

class IsaTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { setenv("GENESIS_FORCE_INTERP", "1", 1); }

    static RunResult translated(bool interleave) {
        gen_machine_reset(gen_read_rom("gen_isa"), interleave);
        EXPECT_NE(tarvex_lookup(0x000400), nullptr);
        tarvex_call_addr(0x000400);
        return gen_capture();
    }
    static RunResult interpreted(bool interleave) {
        gen_machine_reset(gen_read_rom("gen_isa"), interleave);
        EXPECT_EQ(genesis_force_interp(), 1);
        uint32_t ret = 0;
        EXPECT_EQ(m68k_interp_run_framed(0x000400, &ret), kInterpReturned)
            << std::hex << "bad pc " << g_m68ki_bad_pc << " op " << g_m68ki_bad_op;
        return gen_capture();
    }
};

TEST_P(IsaTest, TranslatedMatchesInterpreted) {
    ASSERT_EQ(gen_read_rom("gen_isa").size(), 0x100000u);
    const RunResult t = translated(GetParam());
    const RunResult i = interpreted(GetParam());

    const uint32_t trace_end = i.cpu.A[5] & 0xFFFF;
    ASSERT_EQ(trace_end, (kTrace & 0xFFFF) + 88u);  // every step of the program ran
    EXPECT_EQ(t.cpu.A[5], i.cpu.A[5]);
    gen_expect_same_run(t, i);
}

// Values worked out by hand from the program and the MC68000 manual.
TEST_P(IsaTest, ResultsAreTheChips) {
    for (const RunResult &r : {translated(GetParam()), interpreted(GetParam())}) {
        // MOVEP.L $12345678 out and back, MOVEP.W $5678 at odd addresses.
        EXPECT_EQ(ram32(r, kTrace + 0), 0x12345678u);
        EXPECT_EQ(ram32(r, kTrace + 4), 0xFFFF5678u);
        EXPECT_EQ(ram32(r, kTrace + 8), 0xFFFF0000u);  // the bytes between are untouched
        EXPECT_EQ(ram32(r, kTrace + 12), 0x12345678u);
        const uint8_t want[10] = {0x34, 0x00, 0x56, 0x00, 0x78, 0x00, 0x00, 0x56, 0x00, 0x78};
        for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(r.ram[(kScratch + 2 + k) & 0xFFFF], want[k]) << k;
        // TRAP #0: stacked SR as it was, handler in supervisor state, SR back after RTE.
        EXPECT_EQ(ram16(r, kTrace + 18), 0x2715u);
        EXPECT_EQ(ram16(r, kTrace + 24), 0x2715u);
        EXPECT_EQ(ram32(r, kTrace + 30), 12u);       // (5 + 1) doubled in TRAP #1's routine
        EXPECT_EQ(ram16(r, kTrace + 34), 0x2702u);   // TRAPV stacked V
        EXPECT_EQ(ram16(r, kTrace + 44), 0x2700u);   // after CHK above the bound: N clear
        EXPECT_EQ(ram16(r, kTrace + 50), 0x2708u);   // after CHK below zero: N set
        EXPECT_EQ(ram32(r, kTrace + 56), kScratch + 2);  // CHK (A0)+ moved A0
        EXPECT_EQ(ram16(r, kTrace + 64) & 0xFF00u, 0x0700u);  // user mode
        EXPECT_EQ(ram16(r, kTrace + 70), 0x2700u);   // MOVE to SR ran again in supervisor mode
        EXPECT_EQ(ram32(r, kTrace + 72), 12u);       // on after TRAP #2 skipped a word
        EXPECT_EQ(ram16(r, kTrace + 76), 0x2704u);   // TRAP #3 from work RAM: stacked SR, then SR back
        EXPECT_EQ(ram16(r, kTrace + 78), 0x2704u);
        EXPECT_EQ(ram32(r, kTrace + 80), 19u);
        EXPECT_EQ(ram32(r, kTrace + 84), 0xFFFF00u);
        // Handlers taken: TRAP #0, TRAP #1, TRAPV, CHK (four times), privilege.
        const uint16_t counts[5] = {1, 1, 1, 4, 1};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(ram16(r, kCounts + 2 * k), counts[k]) << k;
        // CHK's N: set below zero, cleared above the bound; stacked in supervisor state.
        const bool negative[4] = {true, false, true, false};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ((ram16(r, kFrames + 2 * k) & kSrN) != 0, negative[k]) << k;
            EXPECT_TRUE(ram16(r, kFrames + 2 * k) & kSrS) << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Boundary, IsaTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "LineAccurate" : "Plain"; });

}  // namespace
