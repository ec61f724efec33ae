// Routine table, trampoline, the call/return forms on the game coroutine,
// work-RAM stubs and dispatch misses.
#include <gtest/gtest.h>

#include "core_test_util.h"
#include "machine_services.h"

namespace {

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { core_reset_state(); }
    void TearDown() override { machine_destroy_game_fiber(); }

    // Runs the code at `address` on a fresh game coroutine through the
    // trampoline until its chain returns: the entry's closing RTS pops
    // $400000, where the interpreter takes over and parks, as nothing runs
    // outside ROM and work RAM.
    void run_on_coroutine(uint32_t address) {
        const uint32_t a7 = g_cpu.A[7];
        for (int i = 0; i < 4; ++i) g_ram[(a7 + i) & 0xFFFF] = (uint8_t)(0x00400000u >> (24 - 8 * i));
        ASSERT_EQ(create_game_fiber(address), 1);
        testing::internal::CaptureStderr();
        fiber_switch(s_game_fiber);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_game.yield_site, kYieldReturnedEntry);
        EXPECT_NE(err.find("HALT at PC=$400000"), std::string::npos) << err;
        EXPECT_EQ(s_current, s_main_fiber);
    }
};

TEST_F(DispatchTest, CalleePoppingItsReturnAddressMakesItsCallerLeave) {
    g_cpu.A[7] = 0xFFFF00;
    run_on_coroutine(0x001000);
    EXPECT_EQ(g_fx.callee_ran, 1);
    EXPECT_EQ(g_fx.caller_after_call, 0) << "the caller's code after its call must not run";
    EXPECT_EQ(g_fx.grand_after_call, 1) << "the caller's caller goes on after its call";
    // The entry's closing RTS pops its word, as the 68000's does.
    EXPECT_EQ(g_cpu.A[7], 0xFFFF04u);
    EXPECT_EQ(*g_rte.pending, 0);
    EXPECT_EQ(g_tarvex_native_frame, nullptr);
}

TEST_F(DispatchTest, CalleeReplacingItsReturnAddressDispatchesThere) {
    g_cpu.A[7] = 0xFFFF00;
    run_on_coroutine(0x002000);
    EXPECT_EQ(g_fx.redirect_target_ran, 1) << "$AB002200 masked to $002200";
    EXPECT_EQ(g_fx.redirect_caller_after_call, 0) << "after the dispatched chain the caller returns at once";
    EXPECT_EQ(g_cpu.A[7], 0xFFFF04u) << "the entry's closing RTS pops its word";
}

TEST_F(DispatchTest, InterruptAtBoundaryRunsHandlerToRteAndResumes) {
    core_interleave_open_line();
    g_machine.vdp.regs[1] |= 0x20;
    g_machine.vdp.vint_pending = 1;
    g_cpu.SR = 0x2000;
    g_cpu.A[7] = 0xFFFF00;
    g_clock.vint_at = g_clock.cpu_master;  // due now
    run_on_coroutine(0x003000);
    EXPECT_EQ(g_fx.vblank_runs, 1);
    EXPECT_EQ(g_fx.interrupted_after, 1);
    EXPECT_EQ(g_fx.sr_in_handler, 0x2600) << "supervisor, mask 6";
    EXPECT_EQ(g_fx.a7_in_handler, 0xFFFEFAu);
    // The frame: SR, then the interrupted PC with a zero top byte.
    EXPECT_EQ(g_ram[0xFEFA], 0x20);
    EXPECT_EQ(g_ram[0xFEFB], 0x00);
    EXPECT_EQ(g_ram[0xFEFC], 0x00);
    EXPECT_EQ(g_ram[0xFEFD], 0x00);
    EXPECT_EQ(g_ram[0xFEFE], 0x30);
    EXPECT_EQ(g_ram[0xFEFF], 0x00);
    EXPECT_EQ(g_cpu.SR, 0x2000);
    EXPECT_EQ(g_cpu.A[7], 0xFFFF04u) << "the entry's closing RTS pops its word";
    EXPECT_EQ(g_clock.vint_at, 0u);
    EXPECT_EQ(g_machine.vdp.vint_pending, 0);
    EXPECT_EQ(g_clock.irq_depth, 0);
    EXPECT_EQ(*g_rte.pending, 0);
}

TEST_F(DispatchTest, DirectTailTransferRunsInTheTrampoline) {
    uint64_t before = g_native_direct_tails;
    tarvex_call_addr(0x004000);
    EXPECT_EQ(g_fx.chain_end_ran, 1);
    EXPECT_EQ(g_native_direct_tails, before + 1);
    EXPECT_EQ(g_tarvex_native_frame, nullptr);
}

TEST_F(DispatchTest, LookupMatchesEntriesOnly) {
    ASSERT_NE(tarvex_lookup(0x001000), nullptr);
    EXPECT_EQ(tarvex_lookup(0x001000)->routine, func_001000);
    EXPECT_EQ(tarvex_lookup(0x00C000)->routine, func_00C000);
    EXPECT_EQ(tarvex_lookup(0x001002), nullptr);
    EXPECT_EQ(tarvex_lookup(0), nullptr) << "the zero row is never matched";
    EXPECT_EQ(tarvex_lookup(0xFFFFFF), nullptr);
}

struct StubCase {
    const char *name;
    uint32_t at;
    std::vector<uint16_t> words;
    uint32_t expect;
};

TEST_F(DispatchTest, RamStubResolution) {
    const StubCase cases[] = {
        {"JMP abs.L to ROM", 0xFF8000, {0x4EF9, 0x0000, 0xC000}, 0x00C000},
        {"JSR abs.L to ROM", 0xFF8000, {0x4EB9, 0x0000, 0x6000}, 0x006000},
        {"JMP abs.W $7FFE is low ROM", 0xFF8000, {0x4EF8, 0x7FFE}, 0x007FFE},
        {"JMP abs.W $8000 is work RAM", 0xFF8100, {0x4EF8, 0x8000}, 0xFF8000},
        {"self jump stays", 0xFF9000, {0x4EF9, 0x00FF, 0x9000}, 0xFF9000},
        {"other opcode", 0xFF9100, {0x7005, 0x4E75}, 0xFF9100},
        {"below RAM unchanged", 0x012345, {}, 0x012345},
        {"top byte ignored", 0xAB012345, {}, 0x012345},
    };
    for (const StubCase &c : cases) {
        memset(g_ram, 0, sizeof g_ram);
        for (size_t i = 0; i < c.words.size(); i++) {
            g_ram[(c.at + 2 * i) & 0xFFFF] = (uint8_t)(c.words[i] >> 8);
            g_ram[(c.at + 2 * i + 1) & 0xFFFF] = (uint8_t)c.words[i];
        }
        EXPECT_EQ(tarvex_resolve_ram_trampoline(c.at), c.expect) << c.name;
    }
}

TEST_F(DispatchTest, RamStubChainsAreFollowedForFourHops) {
    // $FF8000 -> $FF8010 -> $FF8020 -> $FF8030 -> $FF8040 -> $006000
    for (uint32_t i = 0; i < 5; i++) {
        uint32_t at = 0x8000 + i * 0x10;
        uint32_t to = i < 4 ? 0xFF8010 + i * 0x10 : 0x006000;
        uint8_t *p = &g_ram[at];
        p[0] = 0x4E, p[1] = 0xF9, p[2] = (uint8_t)(to >> 24), p[3] = (uint8_t)(to >> 16);
        p[4] = (uint8_t)(to >> 8), p[5] = (uint8_t)to;
    }
    EXPECT_EQ(tarvex_resolve_ram_trampoline(0xFF8020), 0x006000u);
    EXPECT_EQ(tarvex_resolve_ram_trampoline(0xFF8000), 0xFF8040u) << "the fourth hop's target as decoded";
}

TEST_F(DispatchTest, ComputedJumpThroughRamStubRunsTheRoutine) {
    g_ram[0x8000] = 0x4E, g_ram[0x8001] = 0xF9, g_ram[0x8004] = 0x60;  // JMP $00006000
    tarvex_call_addr(0xFF8000);
    EXPECT_EQ(g_fx.stub_target_ran, 1);
}

TEST_F(DispatchTest, RealCodeInWorkRamIsInterpreted) {
    // MOVEQ #5,D0 / ADDQ.L #2,D0 / RTS
    const uint8_t code[] = {0x70, 0x05, 0x54, 0x80, 0x4E, 0x75};
    memcpy(&g_ram[0x9100], code, sizeof code);
    g_cpu.A[7] = 0xFFFF00;
    uint64_t insns = g_cycles.insns;
    const uint32_t cycles = g_cycles.counter;
    tarvex_call_addr(0xFF9100);
    EXPECT_EQ(g_cpu.D[0], 7u);
    EXPECT_EQ(g_cycles.insns, insns + 3) << "the RTS that ends the run is charged as a translated return";
    EXPECT_EQ(g_cycles.counter - cycles, 4u + 8u + 16u) << "MOVEQ, ADDQ.L to Dn and RTS, as the 68000 takes them";
    EXPECT_EQ(g_cpu.A[7], 0xFFFF00u) << "the return address stays for the native caller";
}

TEST_F(DispatchTest, DispatchMisses) {
    // With the floor switched off. The miss lists live for the process, so
    // the cases run in order in one test.
    setenv("GENESIS_FLOOR", "0", 1);
    g_cpu.A[7] = 0xFFFF00;
    g_ram[0xFF00] = 0x00, g_ram[0xFF01] = 0x01, g_ram[0xFF02] = 0x23, g_ram[0xFF03] = 0x44;
    g_rom[0x1010] = 0x60, g_rom[0x1011] = 0x00;  // BRA.W inside func_001000

    auto miss = [](uint32_t a) {
        testing::internal::CaptureStderr();
        genesis_log_dispatch_miss(a);
        return testing::internal::GetCapturedStderr();
    };
    // Odd ROM address below every routine: a plain miss, printed once.
    EXPECT_EQ(miss(0x000101), "[FLOOR] DISABLED via GENESIS_FLOOR=0\ndispatch miss: $000101 (frame 0)\n");
    EXPECT_EQ(miss(0x000101), "");
    EXPECT_TRUE(runtime_evidence_contains(kEvidenceDispatchMiss, 0x000101));
    ASSERT_NE(runtime_evidence_note(kEvidenceDispatchMiss, 0x000101), nullptr);
    EXPECT_NE(std::string(runtime_evidence_note(kEvidenceDispatchMiss, 0x000101)).find("sp_ret $012344"),
              std::string::npos);
    EXPECT_TRUE(runtime_evidence_requested_mask() & 1);

    // A BRA.W inside a routine is a plain miss; any other interior address
    // is an interior label.
    EXPECT_EQ(miss(0x001010), "dispatch miss: $001010 (frame 0)\n");
    // The advice on translating it is for developers (the host's debug switches).
    EXPECT_EQ(miss(0x001020), "[dispatch] interior-label miss: $001020 inside func $001000 at frame 0\n");
    g_machine_dev_notes = 1;
    std::string interior = miss(0x001030);
    g_machine_dev_notes = 0;
    EXPECT_NE(interior.find("[dispatch] interior-label miss: $001030 inside func $001000 at frame 0 "),
              std::string::npos);
    EXPECT_NE(interior.find("Recompiler should emit an in-function switch"), std::string::npos) << interior;
    EXPECT_TRUE(runtime_evidence_contains(kEvidenceInteriorLabel, 0x001020));
    EXPECT_EQ(miss(0x001020), "");

    // With the floor off a miss above $0FFFFF says nothing.
    EXPECT_EQ(miss(0x200000), "");

    // The trampoline turns an unknown target into a miss and goes on.
    testing::internal::CaptureStderr();
    tarvex_call_addr(0x000103);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "dispatch miss: $000103 (frame 0)\n");

    // Fill the list of 64 logged addresses; the 65th prints every time.
    for (uint32_t a = 0x000105; g_miss_unique_count < kMissListMax; a += 2) miss(a);
    EXPECT_EQ(miss(0x000301), "dispatch miss: $000301 (frame 0)\n");
    EXPECT_EQ(miss(0x000301), "dispatch miss: $000301 (frame 0)\n");
}

// Without GENESIS_FLOOR the floor is on: a ROM target without a routine runs
// on the interpreter with translated code's time, and is recorded as covered.
TEST_F(DispatchTest, TheFloorRunsAMissedRomRoutineByDefault) {
    ASSERT_EQ(getenv("GENESIS_FLOOR"), nullptr);
    const uint8_t code[] = {0x70, 0x05, 0x61, 0x00, 0x00, 0x04, 0x4E, 0x75, 0x52, 0x80, 0x4E, 0x75};
    memcpy(&g_rom[0x5800], code, sizeof code);  // MOVEQ #5,D0 / BSR $005808 / RTS / ADDQ.L #1,D0 / RTS
    g_cpu.A[7] = 0xFFFF00;
    g_ram[0xFF00] = 0x00, g_ram[0xFF01] = 0x00, g_ram[0xFF02] = 0x12, g_ram[0xFF03] = 0x34;
    const uint32_t cycles = g_cycles.counter;
    testing::internal::CaptureStderr();
    tarvex_call_addr(0x005800);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_cpu.D[0], 6u);
    EXPECT_EQ(g_cpu.A[7], 0xFFFF00u) << "the return address stays for the native caller";
    // MOVEQ 4, BSR 18, ADDQ.L 8, RTS 16, and the closing RTS 16, as translated.
    EXPECT_EQ(g_cycles.counter - cycles, 62u);
    EXPECT_EQ(g_miss_count_any, 1u);
    EXPECT_TRUE(runtime_evidence_contains(kEvidenceFloorCoverage, 0x005800));
    EXPECT_STREQ(runtime_evidence_note(kEvidenceFloorCoverage, 0x005808), "floor_entry $005800");
    EXPECT_FALSE(runtime_evidence_contains(kEvidenceDispatchMiss, 0x005800));
}

// A floor run that returns where no code can be is declined: registers
// restored, the target refused from then on, and the run recorded as unsafe
// evidence. One that drops its return address and returns to its caller's
// caller is followed, as a translated routine's return would be.
TEST_F(DispatchTest, TheFloorFollowsAnUnwindingReturnAndDeclinesAnImpossibleOne) {
    const uint8_t code[] = {0x70, 0x07, 0x58, 0x8F, 0x4E, 0x75};  // MOVEQ #7,D0 / ADDQ.L #4,A7 / RTS
    memcpy(&g_rom[0x5900], code, sizeof code);
    g_cpu.A[7] = 0xFFFF00;
    g_ram[0xFF02] = 0x12, g_ram[0xFF03] = 0x34;  // the caller's return address $001234
    g_ram[0xFF06] = 0x56, g_ram[0xFF07] = 0x78;  // its caller's, $005678
    testing::internal::CaptureStderr();
    tarvex_call_addr(0x005900);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_cpu.D[0], 7u);
    EXPECT_EQ(g_cpu.A[7], 0xFFFF04u);
    EXPECT_EQ(*g_rte.pending, 1) << "one native caller to unwind";
    *g_rte.pending = 0;

    g_ram[0xFF07] = 0x79;  // an odd return address
    g_cpu.A[7] = 0xFFFF00;
    g_cpu.D[0] = 0;
    testing::internal::CaptureStderr();
    tarvex_call_addr(0x005902);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("[FLOOR][UNSAFE] miss $005902 (ran $005902): capsule exit_pc != native loose-A7 return "
                        "\xE2\x80\x94 exit_pc=$005679 expected_ret=$001234 A7=$FFFF04"),
              std::string::npos)
        << said;
    EXPECT_EQ(*g_rte.pending, 0);
    EXPECT_EQ(g_cpu.A[7], 0xFFFF00u) << "registers restored";
    EXPECT_TRUE(runtime_evidence_contains(kEvidenceFloorUnsafe, 0x005902));
    EXPECT_EQ(s_floor_unsafe_count, 1u);
    EXPECT_EQ(s_floor_bl_count, 1);
}

TEST_F(DispatchTest, RunawayTailDispatchExits) {
    EXPECT_EXIT(tarvex_call_addr(0x005000), ::testing::ExitedWithCode(2),
                "recompiled tail-dispatch runaway at \\$005000");
}

TEST_F(DispatchTest, TailTransferWithoutFrameExits) {
    EXPECT_EXIT(tarvex_tail_native(0x123456, func_006000), ::testing::ExitedWithCode(2),
                "recompiled tail call without dispatch frame at \\$123456");
}

TEST_F(DispatchTest, PushReturnWritesThroughTheBus) {
    g_cpu.A[7] = 0xFFFF00;
    tarvex_push_return(0x00123456);
    EXPECT_EQ(g_cpu.A[7], 0xFFFEFCu);
    EXPECT_EQ(g_ram[0xFEFD], 0x12);
    EXPECT_EQ(g_ram[0xFEFF], 0x56);
    EXPECT_EQ(g_bus_ring.slots[(g_bus_ring.head - 1) & 63].kind, kRingW32);
}

}  // namespace

// The one liveness rule on a hand-built chain: the bottom entry, a call level
// whose return address lies at $FFFDFC, a handler level whose stacked SR lies
// at $FFFDF0, a call level at $FFFDE8. A level lives while A7 is at or below
// its address; the bottom is never asked.
TEST(HandoverLevels, ALevelLivesWhileA7IsAtOrBelowItsAddress) {
    NativeFrame bottom{0, 0, nullptr, nullptr};
    NativeFrame outer{0, 0, &bottom, nullptr, 0xFFFDFC};
    NativeFrame handler{0, 0, &outer, nullptr};
    handler.exc_top = 0xFFFDF0;
    NativeFrame inner{0, 0, &handler, nullptr, 0xFFFDE8};
    struct Case {
        const char *name;
        uint32_t a7;
        bool lives;
        uint32_t top;
    };
    const Case kCases[] = {
        {"inside the inner call", 0xFFFDE4, true, 0xFFFDFC},
        {"the inner return address on top", 0xFFFDE8, true, 0xFFFDFC},
        {"the inner return dropped: the handler still holds its frame", 0xFFFDEC, true, 0xFFFDFC},
        {"the handler's frame dropped, the outer call alive", 0xFFFDF6, true, 0xFFFDFC},
        {"the outer return address on top", 0xFFFDFC, true, 0xFFFDFC},
        {"a stack reset above every level", 0xFFFE00, false, 0},
    };
    for (const Case &c : kCases) {
        uint32_t top = 1;
        EXPECT_EQ(tarvex_chain_lives(&inner, c.a7, &top), c.lives) << c.name;
        EXPECT_EQ(top, c.top) << c.name;
    }
    EXPECT_TRUE(tarvex_level_lives(&bottom, 0xFFFFFE)) << "an entry's hold is not known";
    EXPECT_FALSE(tarvex_level_lives(&handler, 0xFFFDF1));
    EXPECT_TRUE(tarvex_level_lives(&handler, 0xFFFDF0));
    NativeFrame unknown{0, 0, &outer, nullptr};  // an entry between: nothing above it can be told
    uint32_t top = 1;
    EXPECT_TRUE(tarvex_chain_lives(&unknown, 0xFFFE00, &top));
    EXPECT_EQ(top, 0u);
}

// The RTS rule on a hand-built chain: a handler level whose frame's SR lies
// at $FFFDF0 (PC at $FFFDF2), on it a call level with its return address at
// $FFFDE8, on that one at $FFFDE0. What the 68000's RTS popping the word at
// A7 means for the native levels, worked out by hand.
TEST(HandoverLevels, TheRtsRuleDecidesByA7) {
    NativeFrame bottom{0, 0, nullptr, nullptr};
    bottom.entry = 1;
    NativeFrame handler{0, 0, &bottom, nullptr};
    handler.exc_top = 0xFFFDF0;
    NativeFrame outer{0, 0, &handler, nullptr, 0xFFFDE8};
    NativeFrame inner{0, 0, &outer, nullptr, 0xFFFDE0};
    struct Case {
        const char *name;
        uint32_t a7;
        HandoverRts::Way way;
        int32_t sites;
    };
    const Case kCases[] = {
        {"at the inner slot: a plain return", 0xFFFDE0, HandoverRts::kAtSlot, 0},
        {"below it: a word pushed over the slot", 0xFFFDDC, HandoverRts::kPushed, 0},
        {"at the outer slot: the inner level leaves", 0xFFFDE8, HandoverRts::kUnwinds, 1},
        {"between the slots: no level holds the word", 0xFFFDE4, HandoverRts::kLeaves, 1},
        {"above both slots: both leave", 0xFFFDEC, HandoverRts::kLeaves, 2},
    };
    for (const Case &c : kCases) {
        const HandoverRts r = handover_rts_rule(&inner, c.a7);
        EXPECT_EQ(r.way, c.way) << c.name;
        EXPECT_EQ(r.sites, c.sites) << c.name;
    }
    EXPECT_EQ(handover_rts_rule(&handler, 0xFFFDEC).way, HandoverRts::kNoCaller) << "a handler has no native caller";
    EXPECT_EQ(handover_rts_rule(&bottom, 0xFFFDEC).way, HandoverRts::kNoCaller) << "nor has the entry";
}

// The RTE rule on the same chain, by the frame it pops (where its SR lay).
TEST(HandoverLevels, TheRteRuleDecidesByTheFramePopped) {
    NativeFrame bottom{0, 0, nullptr, nullptr};
    bottom.entry = 1;
    NativeFrame outer_handler{0, 0, &bottom, nullptr};
    outer_handler.exc_top = 0xFFFE80;
    NativeFrame handler{0, 0, &outer_handler, nullptr};
    handler.exc_top = 0xFFFDF0;
    NativeFrame outer{0, 0, &handler, nullptr, 0xFFFDE8};
    NativeFrame inner{0, 0, &outer, nullptr, 0xFFFDE0};
    struct Case {
        const char *name;
        const NativeFrame *innermost;
        uint32_t frame;
        HandoverRte::Way way;
        int32_t sites;
        uint32_t slot;
    };
    const Case kCases[] = {
        {"the handler's own frame, from its own routine", &handler, 0xFFFDF0, HandoverRte::kEndsHandler, 0, 0},
        {"the handler's own frame, two calls deep", &inner, 0xFFFDF0, HandoverRte::kEndsHandler, 2, 0},
        {"SR pushed over the inner return address: RTE as RTS", &inner, 0xFFFDDE, HandoverRte::kReturns, 0, 0xFFFDE0},
        {"SR pushed over the outer return address", &inner, 0xFFFDE6, HandoverRte::kReturns, 1, 0xFFFDE8},
        {"a frame pushed to jump", &inner, 0xFFFDD0, HandoverRte::kHandOver, 0, 0},
        {"another task's frame on a lower stack", &handler, 0xFFC000, HandoverRte::kHandOver, 0, 0},
        {"the enclosing handler's frame: not the innermost's", &handler, 0xFFFE80, HandoverRte::kHandOver, 0, 0},
        {"in main code: no handler to end", &bottom, 0xFFFDF0, HandoverRte::kHandOver, 0, 0},
    };
    for (const Case &c : kCases) {
        const HandoverRte r = handover_rte_rule(c.innermost, c.frame);
        EXPECT_EQ(r.way, c.way) << c.name;
        EXPECT_EQ(r.sites, c.sites) << c.name;
        EXPECT_EQ(r.slot, c.slot) << c.name;
    }
}

// A handler's run puts the stopped code's bookkeeping aside as one record:
// its RTE gives all of it back; a dropped frame keeps only the depth.
TEST(HandoverLevels, AHandlerSavesTheStoppedCodesBookkeepingAsOneRecord) {
    core_reset_state();
    g_clock.irq_depth = 0;
    *g_rte.pending = 2;
    g_rte.split_sp_popped = 8;
    s_in_floor = 1;
    g_catchup.waiting_for_irq = 1;
    const HandoverBookkeeping saved = handover_handler_begin(true);
    EXPECT_EQ(g_clock.irq_depth, 1);
    EXPECT_EQ(*g_rte.pending, 0);
    EXPECT_EQ(g_rte.split_sp_popped, 0u);
    EXPECT_EQ(s_in_floor, 0);
    EXPECT_EQ(g_catchup.waiting_for_irq, 1) << "the STOP it ends stays noted until the wait returns";
    *g_rte.pending = 5;  // the handler's own unwinding
    handover_handler_rte(saved);
    EXPECT_EQ(g_clock.irq_depth, 0);
    EXPECT_EQ(*g_rte.pending, 2);
    EXPECT_EQ(g_rte.split_sp_popped, 8u);
    EXPECT_EQ(s_in_floor, 1);
    EXPECT_EQ(g_catchup.waiting_for_irq, 1);

    const HandoverBookkeeping again = handover_handler_begin(true);
    handover_handler_dropped(again);
    EXPECT_EQ(g_clock.irq_depth, 0);
    EXPECT_EQ(*g_rte.pending, 0);
    EXPECT_EQ(g_rte.split_sp_popped, 0u);
    EXPECT_EQ(s_in_floor, 0);
    EXPECT_EQ(g_catchup.waiting_for_irq, 0);
    core_reset_state();
}
