// Time keeping: interrupt entry and masks, acknowledge alignment, catch-up,
// refresh, STOP, division timings, stack notes, watchdogs.
#include <gtest/gtest.h>

#include "core_test_util.h"

namespace {

class TimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        core_reset_state();
        core_interleave_open_line();
        g_cpu.A[7] = 0xFFFF00;
        g_machine.vdp.regs[1] |= 0x20;  // vertical interrupt enable
        g_machine.vdp.regs[0] |= 0x10;  // horizontal interrupt enable
    }
};

struct MaskCase {
    uint16_t sr;
    bool vint_taken;
    bool hint_taken;
};

TEST_F(TimeTest, InterruptMasksAndPendingInterrupts) {
    const MaskCase cases[] = {
        {0x2700, false, false}, {0x2600, false, false}, {0x2500, true, false},
        {0x2400, true, false},  {0x2300, true, true},   {0x2000, true, true},
    };
    for (const MaskCase &c : cases) {
        SetUp();
        g_cpu.SR = c.sr;
        g_clock.vint_at = g_clock.cpu_master;
        qz5_instruction_boundary(0x3000, 0, 4);
        EXPECT_EQ(g_fx.vblank_runs, c.vint_taken ? 1 : 0) << std::hex << c.sr;
        EXPECT_EQ(g_clock.vint_at != 0, !c.vint_taken) << "an untaken interrupt stays pending";
        EXPECT_EQ(g_cpu.SR, c.sr);

        SetUp();
        g_cpu.SR = c.sr;
        g_clock.hint_at = g_clock.cpu_master;
        qz5_instruction_boundary(0x3000, 0, 4);
        EXPECT_EQ(g_fx.hblank_runs, c.hint_taken ? 1 : 0) << std::hex << c.sr;
        EXPECT_EQ(g_clock.hint_at != 0, !c.hint_taken);
    }
}

TEST_F(TimeTest, PendingVerticalInterruptIsTakenOnceTheMaskDrops) {
    g_cpu.SR = 0x2700;
    g_clock.vint_at = g_clock.cpu_master;
    qz5_instruction_boundary(0x3000, 0, 4);
    EXPECT_EQ(g_fx.vblank_runs, 0);
    g_cpu.SR = 0x2500;
    qz5_instruction_boundary(0x3002, 0, 4);
    EXPECT_EQ(g_fx.vblank_runs, 1);
    EXPECT_EQ(g_cpu.PC, 0x3002u);
}

// The inline boundary runs on past a pending interrupt that cannot be taken
// (one the VDP disables or the mask holds off) and stops for one that can.
struct InlineCase {
    const char *name;
    uint8_t hint_enable, vint_enable;
    uint16_t sr;
    bool hint_pending, vint_pending;
    bool inline_runs;
};

TEST_F(TimeTest, InlineBoundaryStopsOnlyForATakeableInterrupt) {
    const InlineCase cases[] = {
        {"horizontal disabled", 0x00, 0x20, 0x2000, true, false, true},
        {"horizontal enabled", 0x10, 0x20, 0x2000, true, false, false},
        {"horizontal masked", 0x10, 0x20, 0x2400, true, false, true},
        {"vertical disabled", 0x10, 0x00, 0x2000, false, true, true},
        {"vertical enabled", 0x10, 0x20, 0x2000, false, true, false},
        {"vertical masked", 0x10, 0x20, 0x2600, false, true, true},
    };
    for (const InlineCase &c : cases) {
        SetUp();
        g_cpu.SR = c.sr;
        qz5_instruction_boundary(0x3000, 0, 4);  // starts the clock
        g_machine.vdp.regs[0] = (uint8_t)((g_machine.vdp.regs[0] & ~0x10) | c.hint_enable);
        g_machine.vdp.regs[1] = (uint8_t)((g_machine.vdp.regs[1] & ~0x20) | c.vint_enable);
        if (c.hint_pending) g_clock.hint_at = g_clock.cpu_master;
        if (c.vint_pending) g_clock.vint_at = g_clock.cpu_master;
        EXPECT_EQ(qz5_boundary_fast(0x3002, 0, 4), c.inline_runs) << c.name;
    }
}

TEST_F(TimeTest, BothDueAreEnteredOneAfterTheOther) {
    g_cpu.SR = 0x2000;
    g_clock.vint_at = g_clock.hint_at = g_clock.cpu_master;
    qz5_instruction_boundary(0x3000, 0, 4);
    EXPECT_EQ(g_fx.vblank_runs, 1);
    EXPECT_EQ(g_fx.hblank_runs, 1);
    EXPECT_EQ(g_cpu.A[7], 0xFFFF00u);
}

// A 68000 takes any interrupt above its mask, in a handler too: a handler
// that lowered its mask (MOVE #$2300,SR) is interrupted, one that kept it is
// not (MC68000 user's manual, interrupt processing).
TEST_F(TimeTest, AHandlerIsInterruptedByItsMaskAlone) {
    struct Case {
        uint16_t sr;
        int hint_taken;
    } const cases[] = {{0x2300, 1}, {0x2000, 1}, {0x2400, 0}, {0x2600, 0}};
    for (const Case &c : cases) {
        SetUp();
        g_clock.irq_depth = 1;  // a handler runs
        g_cpu.SR = c.sr;
        g_clock.hint_at = g_clock.cpu_master;
        qz5_instruction_boundary(0x3000, 0, 4);
        EXPECT_EQ(g_fx.hblank_runs, c.hint_taken) << std::hex << c.sr;
    }
}

// An interrupt taken inside a handler nests as in main code (MC68000 user's
// manual, exception processing): the frame holds the handler's own SR and
// the PC it stopped at, the new SR is supervisor with the mask at the
// interrupt's level and trace off, and the handler comes from the level's
// autovector ($78 for level 6).
TEST_F(TimeTest, AnInterruptInAHandlerNestsWithTheHandlersSrOnItsFrame) {
    struct Case {
        const char *name;
        uint16_t sr;        // the running handler's SR
        uint16_t sr_after;  // in the nested handler
    } const cases[] = {
        {"a horizontal handler that lowered its mask", 0x2300, 0x2600},
        {"a horizontal handler at its own mask", 0x2400, 0x2600},
        {"a handler that set the condition codes", 0x2513, 0x2613},
    };
    for (const Case &c : cases) {
        SetUp();
        g_clock.irq_depth = 1;
        g_cpu.SR = c.sr;
        g_cpu.A[7] = 0xFFFE80;  // the running handler's stack
        g_clock.vint_at = g_clock.cpu_master;
        qz5_instruction_boundary(0xC004, 0, 4);
        EXPECT_EQ(g_fx.vblank_runs, 1) << c.name;
        EXPECT_EQ(g_fx.sr_in_handler, c.sr_after) << c.name;
        EXPECT_EQ(g_fx.a7_in_handler, 0xFFFE7Au) << c.name;
        EXPECT_EQ(g_ram[0xFE7A] << 8 | g_ram[0xFE7B], c.sr) << c.name;
        EXPECT_EQ((uint32_t)(g_ram[0xFE7C] << 24 | g_ram[0xFE7D] << 16 | g_ram[0xFE7E] << 8 | g_ram[0xFE7F]),
                  0x00C004u)
            << c.name;
        EXPECT_EQ(g_cpu.SR, c.sr) << c.name << ": the RTE gives the handler its SR back";
        EXPECT_EQ(g_cpu.A[7], 0xFFFE80u) << c.name;
        EXPECT_EQ(g_clock.irq_depth, 1) << c.name;
    }
}

// The acknowledge lasts 50-59 cycles, aligned to 10 from the frame offset,
// shifted by a MOVE #imm,SR at the boundary just before.
TEST_F(TimeTest, AcknowledgeTimeAlignment) {
    struct Case {
        uint64_t master;
        bool sr_write;
        uint32_t ack;
    };
    // t = (master mod 896040) / 7 + 10 - (charge mod 10); ack = 50 + (10 - t mod 10) mod 10.
    const Case cases[] = {
        {896040 * 3 + 7 * 100, false, 50},  // t = 110
        {896040 * 3 + 7 * 101, false, 59},  // t = 111
        {896040 * 3 + 7 * 109, false, 51},  // t = 119
        {896040 * 3 + 7 * 100, true, 56},   // t = 104
        {896040 * 3 + 7 * 106, true, 50},   // t = 110
    };
    g_rom[0x3000] = 0x46, g_rom[0x3001] = 0xFC;  // MOVE #imm,SR
    for (const Case &c : cases) {
        SetUp();
        g_rom[0x3000] = 0x46, g_rom[0x3001] = 0xFC;
        g_cpu.SR = 0x2000;
        g_clock.cpu_master = c.master;
        g_clock.started = 1;
        if (c.sr_write) {
            g_clock.current_pc = 0x3000;
            glue_sr_written();
            EXPECT_EQ(g_clock.sr_write_charge, 16u);
        }
        g_clock.vint_at = c.master;
        qz5_instruction_boundary(0x3004, 0, 4);
        ASSERT_EQ(g_fx.vblank_runs, 1);
        EXPECT_EQ(g_fx.master_at_handler, c.master + 7 * c.ack) << c.master << " sr_write=" << c.sr_write;
        EXPECT_EQ(g_clock.sr_write_charge, 0u);
    }
}

TEST_F(TimeTest, SrWriteChargeLastsOneBoundaryOnly) {
    g_rom[0x3000] = 0x46, g_rom[0x3001] = 0xFC;
    g_cpu.SR = 0x2000;
    g_clock.cpu_master = 896040 * 3 + 7 * 100;
    g_clock.started = 1;
    g_clock.current_pc = 0x3000;
    glue_sr_written();
    qz5_instruction_boundary(0x3004, 0, 4);  // nothing due: the charge is dropped
    EXPECT_EQ(g_clock.sr_write_charge, 0u);
    g_clock.vint_at = g_clock.cpu_master;
    uint64_t m = g_clock.cpu_master;
    qz5_instruction_boundary(0x3006, 0, 4);
    EXPECT_EQ(g_fx.master_at_handler, m + 7 * 50);
}

TEST_F(TimeTest, SrWrittenOnlyChargesMoveImmediateToSr) {
    g_rom[0x3000] = 0x46, g_rom[0x3001] = 0xC0;  // MOVE D0,SR
    g_clock.current_pc = 0x3000;
    glue_sr_written();
    EXPECT_EQ(g_clock.sr_write_charge, 0u);
    // Save RAM mapped over the address answers for the opcode.
    machine_set_sram_window(0x3000, 0x3FFF);
    g_machine.bus.sram_mapped = 1;
    g_machine.bus.sram[0] = 0x46, g_machine.bus.sram[1] = 0xFC;
    glue_sr_written();
    EXPECT_EQ(g_clock.sr_write_charge, 16u);
}

TEST_F(TimeTest, ClockAdvancesBySevenPerCycleAndChargesRefresh) {
    g_clock.refresh_at = g_clock.cpu_master + 100;
    qz5_instruction_boundary(0x3000, 0, 4);  // starts the clock, no advance
    EXPECT_EQ(g_clock.started, 1);
    uint64_t m = g_clock.cpu_master;
    g_cycles.counter += 10;
    qz5_instruction_boundary(0x3002, 0, 4);
    EXPECT_EQ(g_clock.cpu_master, m + 70);
    g_cycles.counter += 10;
    qz5_instruction_boundary(0x3004, 0, 4);  // past the refresh point
    EXPECT_EQ(g_clock.cpu_master, m + 140 + 14);
    EXPECT_EQ(g_clock.refresh_at, m + 140 + 896);
    EXPECT_EQ(g_clock.access_cost, 4);
}

TEST_F(TimeTest, ExtraCyclesMoveTheRefreshPoint) {
    g_clock.refresh_at = g_clock.cpu_master + 100;
    uint64_t r = g_clock.refresh_at;
    qz5_instruction_boundary(0x3000, 8, 100);  // 7 * 8 = 56 short of it
    EXPECT_EQ(g_clock.refresh_at, r);
    qz5_instruction_boundary(0x3002, 16, 100);  // 7 * 16 reaches it
    EXPECT_EQ(g_clock.refresh_at, r + 896);
}

TEST_F(TimeTest, CatchUpAllowanceHoldsTheVerticalInterruptBack) {
    g_catchup.smooth_gameplay = 1;
    g_cpu.SR = 0x2000;
    qz5_instruction_boundary(0x3000, 0, 4);
    g_clock.vint_at = g_clock.cpu_master;
    qz5_instruction_boundary(0x3002, 0, 4);
    EXPECT_EQ(g_fx.vblank_runs, 0);
    EXPECT_EQ(g_catchup.left, 125000u);
    EXPECT_EQ(g_catchup.used, 1);
    uint64_t frozen = g_clock.cpu_master;
    g_cycles.counter += 124999;
    qz5_instruction_boundary(0x3004, 0, 4);
    EXPECT_EQ(g_fx.vblank_runs, 0);
    EXPECT_EQ(g_clock.cpu_master, frozen) << "the master clock stands still during catch-up";
    EXPECT_EQ(g_catchup.left, 1u);
    g_cycles.counter += 1;
    qz5_instruction_boundary(0x3006, 0, 4);
    EXPECT_EQ(g_fx.vblank_runs, 1);
    // Once per frame: a second interrupt with the allowance used is taken at once.
    g_clock.vint_at = g_clock.cpu_master;
    qz5_instruction_boundary(0x3008, 0, 4);
    EXPECT_EQ(g_fx.vblank_runs, 2);
}

TEST_F(TimeTest, CatchUpLetsTheClockRunWhileTheZ80BusIsHeld) {
    g_catchup.left = 1000;
    g_clock.started = 1;
    g_machine.bus.z80_busreq = 1;
    uint64_t m = g_clock.cpu_master;
    g_cycles.counter += 10;
    qz5_instruction_boundary(0x3000, 0, 4);
    EXPECT_EQ(g_clock.cpu_master, m + 70);
    EXPECT_EQ(g_catchup.left, 990u);
}

// A MOVEM's extra time (120 cycles, 840 master clocks) reaches the refresh
// point 1000 master clocks on, past the handler's time (at most 59 + 24 + 20
// cycles, 721 master clocks), only when the MOVEM runs: after an RTE back to
// it, not after one that sends the 68000 elsewhere.
TEST_F(TimeTest, AnInstructionAHandlerLeftMovesNoRefresh) {
    struct Case {
        const char *name;
        uint32_t force_return;
        uint32_t pc_after;
        bool refresh_moves;
    } const cases[] = {
        {"the RTE comes back to the MOVEM", 0, 0x3000, true},
        {"the RTE goes elsewhere", 0x001234, 0x001234, false},
    };
    for (const Case &c : cases) {
        SetUp();
        g_cpu.SR = 0x2000;
        g_clock.started = 1;
        g_clock.vint_at = g_clock.cpu_master;
        g_clock.refresh_at = g_clock.cpu_master + 1000;
        const uint64_t r = g_clock.refresh_at;
        g_fx.force_return = c.force_return;
        qz5_instruction_boundary(0x3000, 120, 128);
        EXPECT_EQ(g_fx.vblank_runs, 1) << c.name;
        EXPECT_EQ(g_cpu.PC, c.pc_after) << c.name;
        EXPECT_EQ(g_clock.refresh_at, c.refresh_moves ? r + 896 : r) << c.name;
    }
}

TEST_F(TimeTest, StopTakesTheInterruptAtItsMoment) {
    g_catchup.smooth_gameplay = 1;
    g_cpu.SR = 0x2500;
    g_clock.started = 1;
    g_clock.current_pc = 0x3000;
    uint64_t moment = g_clock.cpu_master + 1000;
    g_clock.raster_master = g_clock.cpu_master + 3420;
    g_clock.vint_at = moment;
    genesis_stop_until_interrupt();
    EXPECT_EQ(g_fx.vblank_runs, 1);
    EXPECT_EQ(g_catchup.left, 0u) << "a game in STOP gets no allowance";
    EXPECT_GE(g_fx.master_at_handler, moment + 7 * 50);
    EXPECT_LE(g_fx.master_at_handler, moment + 7 * 59);
    EXPECT_EQ(g_cpu.PC, 0x3004u) << "the handler returns past the STOP";
    EXPECT_EQ(g_clock.current_pc, 0x3004u);
    EXPECT_EQ(g_catchup.waiting_for_irq, 0);
}

void stop_entry(void *) {
    genesis_stop_until_interrupt();
    for (;;) fiber_switch(s_main_fiber);
}

// A STOP whose own 4 cycles end 2 cycles (14 master clocks) past its line's
// end waits from there: the line goes back to the scheduler with the 68000's
// time as it is, none given back.
TEST_F(TimeTest, AStopEndedPastItsLinesEndKeepsItsTime) {
    Fiber *fiber = fiber_create(stop_entry, nullptr);
    ASSERT_NE(fiber, nullptr);
    s_game_fiber = fiber;
    g_cpu.SR = 0x2500;
    g_clock.started = 1;
    g_clock.current_pc = 0x3000;
    g_clock.raster_master = g_clock.cpu_master - 14;
    const uint64_t at = g_clock.cpu_master;
    fiber_switch(fiber);
    EXPECT_EQ(g_game.yield_site, kYieldIrqWait);
    EXPECT_EQ(g_clock.cpu_master, at);
    s_game_fiber = nullptr;
    fiber_destroy(fiber);
}

TEST_F(TimeTest, StopIsNotEndedByAMaskedHorizontalInterrupt) {
    g_cpu.SR = 0x2500;
    g_clock.current_pc = 0x3000;
    g_clock.hint_at = g_clock.cpu_master;
    g_clock.raster_master = g_clock.cpu_master + 3420;
    g_clock.vint_at = g_clock.cpu_master + 500;
    genesis_stop_until_interrupt();
    EXPECT_EQ(g_fx.hblank_runs, 0);
    EXPECT_EQ(g_fx.vblank_runs, 1);
}

// Translated code goes on natively after its boundary: a handler returning
// elsewhere leaves it, and the game goes on from its fiber's bottom. Without
// a fiber to go on from (a routine called directly) that is fatal.
TEST_F(TimeTest, HandlerReturningElsewhereWithoutAFiberIsFatal) {
    g_cpu.SR = 0x2000;
    g_clock.vint_at = g_clock.cpu_master;
    g_fx.force_return = 0x001234;
    NativeFrame frame{0, 0x3000, nullptr, nullptr};
    g_tarvex_native_frame = &frame;
    EXPECT_DEATH(qz5_instruction_boundary(0x3000, 0, 4), "RTE went to \\$001234, not \\$003000");
    g_tarvex_native_frame = nullptr;
}

// Without a native frame the interpreter's main loop runs, on the 68000's own
// stack: it goes on where the RTE went, also after an interrupt that ends a
// STOP.
TEST_F(TimeTest, HandlerReturningElsewhereGoesOnThereOnTheInterpreter) {
    ASSERT_EQ(g_tarvex_native_frame, nullptr);
    g_cpu.SR = 0x2000;
    g_clock.vint_at = g_clock.cpu_master;
    g_fx.force_return = 0x001234;
    qz5_instruction_boundary(0x3000, 0, 4);
    EXPECT_EQ(g_fx.vblank_runs, 1);
    EXPECT_EQ(g_cpu.PC, 0x001234u);
    EXPECT_EQ(g_clock.current_pc, 0x001234u);

    g_cpu.SR = 0x2500;
    g_clock.current_pc = 0x3000;
    g_clock.raster_master = g_clock.cpu_master + 3420;
    g_clock.vint_at = g_clock.cpu_master + 500;
    g_fx.force_return = 0x002468;
    genesis_stop_until_interrupt();
    EXPECT_EQ(g_fx.vblank_runs, 2);
    EXPECT_EQ(g_cpu.PC, 0x002468u) << "not past the STOP: the handler went elsewhere";
    EXPECT_EQ(g_clock.current_pc, 0x002468u);
}

struct DivCase {
    bool is_signed;
    int64_t dividend;
    int32_t divisor;
    uint32_t cycles;
};

TEST_F(TimeTest, DivisionCycles) {
    const DivCase cases[] = {
        {false, 0, 0, 10},           {false, 0x00010000, 1, 10},  {false, 0x000A0000, 10, 10},
        {false, 0, 1, 136},          {false, 0xFFFF, 0xFFFF, 136}, {false, 100, 10, 132},
        {false, 0x12345678, 0x5678, 120},
        {true, -1, 0, 18},           {true, 1, 0, 16},            {true, 0x10000, 1, 16},
        {true, -0x10000, 1, 18},     {true, 10, 3, 148},          {true, -10, 3, 154},
        {true, 10, -3, 150},         {true, -10, -3, 152},        {true, 0, 1, 150},
        // A quotient that only overflows the signed word is still found early.
        {true, 0x8000, 1, 16},       {true, -0x8000, 1, 154},     {true, -0x8001, 1, 18},
    };
    for (const DivCase &c : cases) {
        uint32_t got = c.is_signed ? qz5_divs_cycles((int32_t)c.dividend, (int16_t)c.divisor)
                                   : qz5_divu_cycles((uint32_t)c.dividend, (uint16_t)c.divisor);
        EXPECT_EQ(got, c.cycles) << (c.is_signed ? "DIVS " : "DIVU ") << c.dividend << " / " << c.divisor;
    }
}

TEST_F(TimeTest, DivisionTimingChargesTheCountersAndRefresh) {
    g_clock.refresh_at = g_clock.cpu_master + 7 * 10;
    uint64_t r = g_clock.refresh_at;
    qz5_divu_timing(0, 0);  // 10 cycles reach the refresh point
    EXPECT_EQ(g_cycles.accumulator, 10u);
    EXPECT_EQ(g_cycles.counter, 10u);
    EXPECT_EQ(g_clock.refresh_at, r + 896);
    qz5_divs_timing(-1, 0);
    EXPECT_EQ(g_cycles.counter, 28u);
}

TEST_F(TimeTest, InstructionWatchdogExits) {
    g_cycles.insns = 20000000;
    s_log_path = "/dev/null";
    EXPECT_EXIT(glue_check_vblank(), ::testing::ExitedWithCode(2),
                "instruction watchdog: 20000000 native insns without yielding");
    s_log_path = "last_error.log";
}

TEST_F(TimeTest, CycleBudgetYieldsWhenTheSliceIsUsed) {
    g_line_slice_budget.chunk = 100;
    g_line_slice_budget.audio_start = 0;
    g_cycles.counter = 60;
    check_cycle_budget();
    EXPECT_EQ(g_line_slice_budget.chunk, 40);
    EXPECT_EQ(g_line_slice_budget.audio_start, 60u);
    uint64_t yields = g_slice.chunk_yields;
    g_cycles.counter = 100;
    check_cycle_budget();
    EXPECT_EQ(g_line_slice_budget.chunk, 0);
    EXPECT_EQ(g_slice.chunk_yields, yields + 1);
    EXPECT_EQ(g_game.yield_site, kYieldBudget);
}

TEST_F(TimeTest, CycleBudgetSlowsADividedClock) {
    LineSliceBudget &b = g_line_slice_budget;
    b.chunk = 1000;
    b.clock_divisor = 3;
    b.audio_start = 0;
    g_slice.cpu_stalls = 4;
    g_cycles.counter = 14;  // 4 stall cycles at full speed, 10 slowed to 3 rest 1
    check_cycle_budget();
    EXPECT_EQ(g_cycles.counter, 7u);
    EXPECT_EQ(g_slice.cpu_clock, 1u);
    EXPECT_EQ(b.chunk, 993);
    EXPECT_EQ(g_slice.cpu_stalls, 0u);
}

class StackNoteTest : public ::testing::Test {
protected:
    Fiber fake{};
    Fiber *saved_game = nullptr, *saved_current = nullptr;
    uint8_t top_byte = 0;
    void SetUp() override {
        core_reset_state();
        saved_game = s_game_fiber;
        saved_current = s_current;
        s_game_fiber = s_current = &fake;
        g_game.stack_top = &top_byte + 64 * 1048576;
        g_game.stack_last_report = 0;
    }
    void TearDown() override {
        s_game_fiber = saved_game;
        s_current = saved_current;
        g_game.stack_top = nullptr;
    }
    std::string note(size_t used) {
        testing::internal::CaptureStderr();
        game_stack_note("cycle-budget", static_cast<uint8_t *>(g_game.stack_top) - used);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(StackNoteTest, ReportsAboutEveryMegabyte) {
    EXPECT_EQ(note(500000), "");
    EXPECT_NE(note(1100000).find("[STACK] reason=cycle-budget used=1100000 frame=0"), std::string::npos);
    EXPECT_EQ(note(1500000), "");
    EXPECT_EQ(note(2100000), "");
    EXPECT_NE(note(2200000).find("used=2200000"), std::string::npos);
}

TEST_F(StackNoteTest, RunawayStackExits) {
    s_log_path = "/dev/null";
    EXPECT_EXIT(game_stack_note("cycle-budget", static_cast<uint8_t *>(g_game.stack_top) - 29360128),
                ::testing::ExitedWithCode(2), "game fiber stack runaway: 29360128 bytes used at cycle-budget");
    s_log_path = "last_error.log";
}

// The yields of the boundary at a line's end and of a STOP's wait note the
// stack too: a native stack that grows line by line stops with the report,
// not on the guard page.
TEST_F(StackNoteTest, TheLineEndAndStopYieldsNoteTheStack) {
    s_log_path = "/dev/null";
    g_game.stack_top = static_cast<uint8_t *>(__builtin_frame_address(0)) + 64 * 1048576;
    core_interleave_open_line();
    g_clock.started = 1;
    g_clock.raster_master = g_clock.cpu_master;
    EXPECT_EXIT(qz5_instruction_boundary(0x3000, 0, 4), ::testing::ExitedWithCode(2),
                "game fiber stack runaway: [0-9]+ bytes used at line-end");
    g_clock.current_pc = 0x3000;
    g_cpu.SR = 0x2700;
    EXPECT_EXIT(genesis_stop_until_interrupt(), ::testing::ExitedWithCode(2),
                "game fiber stack runaway: [0-9]+ bytes used at stop");
    s_log_path = "last_error.log";
}

}  // namespace
