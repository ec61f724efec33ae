#include "core_fixtures.h"

FixtureLog g_fx;

using namespace fx;

extern "C" {

// Grand caller: calls $001100 and goes on after it.
void func_001000(void) {
    insn(0x1000, 4, [] {});
    if (call(0x1002, 0x1006, func_001100)) return;
    insn(0x1006, 4, [] { g_fx.grand_after_call++; });
    rts(0x1008);
}

// Caller: calls $001200, whose ADDQ.L #4,A7 / RTS returns past this routine.
void func_001100(void) {
    if (call(0x1100, 0x1104, func_001200)) return;
    insn(0x1104, 4, [] { g_fx.caller_after_call++; });
    rts(0x1106);
}

// Callee: ADDQ.L #4,A7 then RTS (split count, d = 4).
void func_001200(void) {
    int32_t L = (int32_t)g_rte.split_sp_popped;
    g_rte.split_sp_popped = 0;
    g_fx.callee_ran++;
    insn(0x1200, 8, [] { A7() += 4; });
    rts_split(0x1202, L, 4);
}

// Caller whose callee replaces its return address.
void func_002000(void) {
    if (call(0x2000, 0x2004, func_002100)) return;
    insn(0x2004, 4, [] { g_fx.redirect_caller_after_call++; });
    rts(0x2006);
}

// MOVE.L #$AB002200,(A7) then RTS: the caller dispatches to $002200.
void func_002100(void) {
    insn(0x2100, 20, [] { m68k_write32(A7(), 0xAB002200); });
    rts(0x2106);
}

void func_002200(void) {
    insn(0x2200, 4, [] { g_fx.redirect_target_ran++; });
    rts(0x2202);
}

// Three instructions; an interrupt may be taken at any boundary.
void func_003000(void) {
    insn(0x3000, 4, [] {});
    insn(0x3002, 4, [] { g_fx.interrupted_after++; });
    rts(0x3004);
}

// Vertical-interrupt handler: count, then RTE.
void func_001A7A(void) {
    g_fx.master_at_handler = g_clock.cpu_master;
    g_fx.sr_in_handler = g_cpu.SR;
    g_fx.a7_in_handler = A7();
    insn(0x1A7A, 24, [] { g_fx.vblank_runs++; });
    if (g_fx.force_return) m68k_write32(A7() + 2, g_fx.force_return);
    rte(0x1A80);
}

// Horizontal-interrupt handler.
void func_00C000(void) {
    g_fx.sr_in_handler = g_cpu.SR;
    insn(0xC000, 4, [] { g_fx.hblank_runs++; });
    rte(0xC002);
}

// Falls into $004100: a direct tail transfer.
void func_004000(void) {
    insn(0x4000, 4, [] {});
    tarvex_tail_native(0x4100, func_004100);
}

void func_004100(void) {
    insn(0x4100, 4, [] { g_fx.chain_end_ran++; });
    rts(0x4102);
}

// BRA to itself through the trampoline, forever.
void func_005000(void) {
    insn(0x5000, 10, [] {});
    tarvex_tail_native(0x5000, func_005000);
}

void func_006000(void) {
    insn(0x6000, 4, [] { g_fx.stub_target_ran++; });
    rts(0x6002);
}

}  // extern "C"

// The test program's routine table.
const DispatchEntry kFixtureTable[] = {
    {0x001000, 0, func_001000}, {0x001100, 0, func_001100}, {0x001200, 0, func_001200},
    {0x001A7A, 0, func_001A7A}, {0x002000, 0, func_002000}, {0x002100, 0, func_002100},
    {0x002200, 0, func_002200}, {0x003000, 0, func_003000}, {0x004000, 0, func_004000},
    {0x004100, 0, func_004100}, {0x005000, 0, func_005000}, {0x006000, 0, func_006000},
    {0x00C000, 0, func_00C000}, {0, 0, nullptr},
};
const uint32_t kFixtureRows = sizeof kFixtureTable / sizeof kFixtureTable[0] - 1;
