// The call, tail-transfer and return forms of generated code, on the routines
// generated from tests/roms/gen_forms.s.
#include <gtest/gtest.h>

#include <cstdlib>

#include "codegen_test_util.h"
#include "routines.h"
#include "translated.h"

namespace {

constexpr uint32_t kMark = 0xFF0000;
constexpr uint32_t kStack = 0xFFFF00;

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const std::vector<uint8_t> rom = gen_read_rom("gen_forms");
        ASSERT_EQ(rom.size(), 0x100000u);
        gen_machine_reset(rom, false);
        unsetenv("GENESIS_STRICT_JSR_STACK");
    }
    static bool marked(uint32_t offset) { return gen_ram16(kMark + offset) == 1; }
};

TEST_F(FormsTest, TableHoldsTheScenarioEntriesSortedWithAZeroRow) {
    ASSERT_GT(s_dispatch_rows, 10u);
    for (uint32_t i = 1; i < s_dispatch_rows; ++i) EXPECT_LT(s_dispatch_table[i - 1].address, s_dispatch_table[i].address);
    const DispatchEntry &z = s_dispatch_table[s_dispatch_rows];
    EXPECT_EQ(z.address, 0u);
    EXPECT_EQ(z.routine, nullptr);
    for (uint32_t a : {0x000200u, 0x001000u, 0x001140u, 0x001240u, 0x001340u, 0x001608u, 0x001A7Au, 0x00C000u})
        EXPECT_NE(tarvex_lookup(a), nullptr) << std::hex << a;
    EXPECT_EQ(tarvex_lookup(0x001002), nullptr);  // interior addresses have no entry
}

TEST_F(FormsTest, AddqBeforeRtsReturnsTwoLevelsUp) {
    tarvex_call_addr(0x001000);
    EXPECT_TRUE(marked(0x00));
    EXPECT_FALSE(marked(0x02));
    EXPECT_EQ(g_cpu.A[7], kStack);
    EXPECT_EQ(g_rte.real, 0);
    EXPECT_EQ(g_rte.split_sp_popped, 0u);
}

TEST_F(FormsTest, ReplacedReturnAddressDispatchesThere) {
    tarvex_call_addr(0x001100);
    EXPECT_TRUE(marked(0x08));   // the new return address ran
    EXPECT_FALSE(marked(0x06));  // the caller's rest did not
    EXPECT_TRUE(marked(0x04));   // the grand caller went on after its call
    EXPECT_EQ(g_cpu.A[7], kStack);
}

TEST_F(FormsTest, ComputedCallLeavingA7AtSlotPlus8UnwindsOneMoreLevel) {
    tarvex_call_addr(0x001200);
    EXPECT_FALSE(marked(0x0E));
    EXPECT_FALSE(marked(0x0C));
    EXPECT_TRUE(marked(0x0A));
    EXPECT_EQ(g_cpu.A[7], kStack);
    EXPECT_EQ(g_rte.real, 0);
    EXPECT_EQ(g_native_direct_calls, 2u);  // the computed call is not counted
}

TEST_F(FormsTest, SixtyBytesHandedOnAcrossATailTransferUnwindNothing) {
    tarvex_call_addr(0x001300);
    EXPECT_TRUE(marked(0x12));
    EXPECT_TRUE(marked(0x10));
    EXPECT_EQ(g_cpu.D[0], 0x11111111u);
    EXPECT_EQ(g_cpu.D[7], 0x22222222u);
    EXPECT_EQ(g_cpu.A[6], 0x33333333u);
    EXPECT_EQ(g_cpu.A[7], kStack);
    EXPECT_EQ(g_rte.split_sp_popped, 0u);
    EXPECT_EQ(g_rte.real, 0);
    EXPECT_EQ(g_native_direct_tails, 1u);
}

// The callee leaves A7 eight bytes above its return address, where no
// level's slot lies: its RTS pops the word there and goes to it, as the
// 68000's does. Here that word names the caller's next instruction.
TEST_F(FormsTest, AReturnAboveEverySlotGoesWhereTheWordThereSays) {
    const uint32_t word_at = kStack - 4 + 8;
    m68k_write32(word_at, 0x001404);
    tarvex_call_addr(0x001400);
    EXPECT_TRUE(marked(0x14));
    EXPECT_GE(g_cpu.A[7], word_at + 4) << "the RTS popped the word it went to";
}

// A mismatch a call site still sees (a callee back natively with A7 neither
// at its slot nor past it) is fatal with the switch.
TEST_F(FormsTest, StrictMismatchExitsWithTheSiteMessage) {
    EXPECT_EXIT(
        {
            setenv("GENESIS_STRICT_JSR_STACK", "", 1);
            g_cpu.A[7] = kStack + 8;
            tr_after_direct(kStack, kStack - 4, 0x001404, "JSR stack mismatch at $001400: pre=$%08X slot=$%08X post=$%08X");
        },
        ::testing::ExitedWithCode(3), "JSR stack mismatch at \\$001400: pre=\\$00FFFF00 slot=\\$00FFFEFC post=\\$00FFFF08");
}

TEST_F(FormsTest, ClearLoopChargesItsExactCycles) {
    for (uint32_t a = 0xF100; a < 0x10000; ++a) g_ram[a] = 0xA5;
    tarvex_call_addr(0x001500);
    for (uint32_t a = 0xF100; a < 0xFF00; ++a) ASSERT_EQ(g_ram[a], 0) << std::hex << a;
    // LEA (xxx).L 12, MOVE.W #imm,Dn 8, the loop, RTS 16.
    EXPECT_EQ(g_cycles.counter, 12u + 8u + 960u * 20u + 959u * 10u + 14u + 16u);
    EXPECT_EQ(g_cycles.insns, 2u + 960u * 2u + 1u);
}

TEST_F(FormsTest, FallingIntoAnotherEntryIsATailTransfer) {
    tarvex_call_addr(0x001600);
    EXPECT_TRUE(marked(0x16));
    EXPECT_TRUE(marked(0x18));
    EXPECT_EQ(g_native_direct_tails, 1u);
}

TEST_F(FormsTest, RteRestoresSrAndPcAndStartsTheUnwinding) {
    g_cpu.A[7] = 0xFFFF00 - 6;
    g_ram[0xFEFA] = 0x25;  // SR $2504
    g_ram[0xFEFB] = 0x04;
    g_ram[0xFEFC] = 0x00;
    g_ram[0xFEFD] = 0x00;
    g_ram[0xFEFE] = 0x12;
    g_ram[0xFEFF] = 0x34;
    uint32_t went = 0;
    // Entered as the machine enters a handler: its level holds the frame.
    EXPECT_EQ(tarvex_run_handler(0x001700, g_cpu.A[7], &went), 0);
    EXPECT_EQ(g_cpu.SR, 0x2504);
    EXPECT_EQ(g_cpu.PC, 0x001234u);
    EXPECT_EQ(g_cpu.A[7], kStack);
    EXPECT_EQ(g_rte.real, 1);
}

// Translated, the handler runs and its RTE comes back past the word or the
// division (the frames themselves are checked in m68k_exception_test.cpp).
TEST_F(FormsTest, LineFAndZeroDivisorTakeTheirVectorsAndReturn) {
    struct Case { uint32_t entry; uint32_t handler_mark, after_mark; } cases[] = {
        {0x001800, 0x28, 0x26}, {0x001900, 0x2C, 0x2A}};
    for (const Case &c : cases) {
        SetUp();
        tarvex_call_addr(c.entry);
        EXPECT_TRUE(marked(c.handler_mark)) << std::hex << c.entry;
        EXPECT_TRUE(marked(c.after_mark)) << std::hex << c.entry;
    }
}

TEST_F(FormsTest, IndexedJumpDispatchesThroughTheTableNested) {
    tarvex_call_addr(0x001B00);
    EXPECT_TRUE(marked(0x22));  // D0 = 4: the second BRA.W slot
    EXPECT_FALSE(marked(0x20));
    EXPECT_FALSE(marked(0x24));
    EXPECT_EQ(g_interp_total_calls, 1);
}

TEST_F(FormsTest, TailTransferWithoutAFrameExits) {
    EXPECT_EXIT(func_001600(), ::testing::ExitedWithCode(2),
                "recompiled tail call without dispatch frame at \\$001608");
}

}  // namespace
