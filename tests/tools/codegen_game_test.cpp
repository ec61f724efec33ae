// Routines generated from the game-like ROM (tests/roms/gen_game.s), run one
// at a time: the clear loop's exact cost, the overlapping restart entries and
// the horizontal-interrupt handler calling through its RAM vector.
#include <gtest/gtest.h>

#include "codegen_test_util.h"
#include "routines.h"
#include "translated.h"

namespace {

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const std::vector<uint8_t> rom = gen_read_rom("gen_game");
        ASSERT_EQ(rom.size(), 0x100000u);
        gen_machine_reset(rom, false);
        g_tarvex_native_frame = &frame_;
    }
    void TearDown() override { g_tarvex_native_frame = nullptr; }
    NativeFrame frame_{0, 0, nullptr, nullptr};
};

TEST_F(GameTest, ClearLoopChargesItsExactCyclesAndFallsIntoTheNextEntry) {
    for (uint32_t a = 0xF100; a < 0x10000; ++a) g_ram[a] = 0xA5;
    g_cpu.A[0] = 0xFFF100;
    g_cpu.D[7] = 0x3BF;
    func_000436();
    for (uint32_t a = 0xF100; a < 0x10000; ++a) ASSERT_EQ(g_ram[a], 0) << std::hex << a;
    EXPECT_EQ(g_cycles.counter, 960u * 20u + 959u * 10u + 14u);
    EXPECT_EQ(g_cycles.insns, 1920u);
    EXPECT_EQ(frame_.pending, 1);
    EXPECT_EQ(frame_.target, 0x00043Cu);
    EXPECT_EQ(g_native_direct_tails, 1u);
}

TEST_F(GameTest, OverlappingRestartEntriesDecodeDifferentFirstInstructions) {
    struct Case {
        TranslatedRoutine routine;
        uint16_t system_byte;
    };
    // $000422 starts with CMPI.L #$46FC2700,D0, which leaves the interrupt
    // mask alone; $000424 with MOVE #$2700,SR. Both then clear A7 and the
    // wait word and set A0 and D7.
    for (Case c : {Case{func_000422, 0x2000}, Case{func_000424, 0x2700}}) {
        gen_machine_reset(gen_read_rom("gen_game"), false);
        frame_ = NativeFrame{0, 0, nullptr, nullptr};
        g_tarvex_native_frame = &frame_;
        g_cpu.SR = 0x2000;
        g_cpu.D[0] = 0x46FC2700;
        g_ram[0xF304] = 0x12;
        c.routine();
        EXPECT_EQ(g_cpu.SR & 0xFF00, c.system_byte);
        EXPECT_EQ(g_cpu.A[7], 0u);
        EXPECT_EQ(gen_ram16(0xFFF304), 0);
        EXPECT_EQ(g_cpu.A[0], 0xFFFFF100u);  // LEA (xxx).W sign-extends
        EXPECT_EQ(g_cpu.D[7] & 0xFFFF, 0x3BFu);
        EXPECT_EQ(frame_.pending, 1);
        EXPECT_EQ(frame_.target, 0x000436u);
    }
}

TEST_F(GameTest, HorizontalInterruptCallsThroughTheRamVectorAndReturns) {
    struct Case {
        uint32_t vector;
        uint16_t counter;  // the work-RAM word the target counts in
        uint64_t misses;
    };
    // $00C100 and $00C120 are routines; $001084 (an RTS inside a routine) has
    // none, so the call is a dispatch miss and the handler still returns.
    for (Case c : {Case{0x00C100, 0xF0C0, 0}, Case{0x00C120, 0xF0C2, 0}, Case{0x001084, 0, 1}}) {
        gen_machine_reset(gen_read_rom("gen_game"), false);
        g_tarvex_native_frame = nullptr;
        const uint64_t misses = g_miss_count_any;
        g_ram[0xF0F8] = (uint8_t)(c.vector >> 24);
        g_ram[0xF0F9] = (uint8_t)(c.vector >> 16);
        g_ram[0xF0FA] = (uint8_t)(c.vector >> 8);
        g_ram[0xF0FB] = (uint8_t)c.vector;
        g_cpu.A[0] = 0x00ABCDEF;
        g_cpu.A[7] = 0xFFFF00 - 6;  // the interrupted SR $2000 and PC $001234
        g_ram[0xFEFA] = 0x20;
        g_ram[0xFEFD] = 0x00;
        g_ram[0xFEFE] = 0x12;
        g_ram[0xFEFF] = 0x34;
        uint32_t went = 0;
        EXPECT_EQ(tarvex_run_handler(0x00C000, g_cpu.A[7], &went), 0);
        EXPECT_EQ(g_cpu.A[0], 0x00ABCDEFu) << std::hex << c.vector;
        EXPECT_EQ(g_cpu.A[7], 0xFFFF00u);
        EXPECT_EQ(g_cpu.SR, 0x2000);
        EXPECT_EQ(g_cpu.PC, 0x001234u);
        EXPECT_EQ(g_rte.real, 1);
        if (c.counter) {
            EXPECT_EQ(gen_ram16(0xFF0000 | c.counter), 1);
        }
        EXPECT_EQ(g_miss_count_any - misses, c.misses);
    }
}

}  // namespace
