// 68000 time keeping: the instruction boundary with end-of-line yields,
// interrupt entry and DRAM refresh; the watchdogs; STOP; the division
// timings; stack-use notes. The game fiber's life is game_fiber.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fiber.h"
#include "game_fiber.h"
#include "machine_records.h"
#include "vdp.h"

// Why the game last yielded.
enum : int32_t {
    kYieldNone = 0,
    kYieldVblankWait = 1,
    kYieldBudget = 2,
    kYieldSpinRead = 3,
    kYieldZ80Poll = 4,
    kYieldIrqWait = 5,
    kYieldReturnedEntry = 7,
};

// Clock facts of the 68000 side (the console's line and frame clocks and the
// 68000's divider are in machine_records.h, where the chips see them).
// DRAM refresh: every 896 master clocks the 68000 loses 2 cycles.
inline constexpr uint32_t kRefreshPeriod = 896;
inline constexpr uint32_t kRefreshCharge = 2 * kM68kClockDivider;
// The vertical interrupt a busy game may hold back once per frame, in 68000 cycles.
inline constexpr uint32_t kCatchupCycles = 125000;
inline constexpr size_t kExecBitmapBytes = 65536;
// Instructions without a yield before the watchdog stops the game.
inline constexpr uint64_t kInsnWatchdogLimit = 20000000;
// The cycle accumulator above which a slice without an instruction boundary
// checks its budget (just under two frames' 68000 cycles; a frame has 128,005).
inline constexpr uint32_t kBudgetCheckAccumulator = 255711;

// The master clock after `cycles` more 68000 cycles at full speed.
__attribute__((always_inline)) inline uint64_t qz5_master_after(uint32_t cycles) {
    return g_clock.cpu_master + qz5_master_clocks(cycles);
}

// Charges 68000 cycles to the master clock under the catch-up rule: frozen
// during the allowance, which the cycles use up either way.
inline void qz5_charge_cycles(uint32_t cycles) {
    if (!qz5_catchup_frozen()) g_clock.cpu_master += qz5_master_clocks(cycles);
    if (g_catchup.left != 0) g_catchup.left -= g_catchup.left < cycles ? g_catchup.left : cycles;
}

// Extra cycles (a multi-register move's, a division's, a shift's) that may
// cross the refresh point before they are charged: the refresh moves on.
inline void qz5_refresh_lookahead(uint32_t cycles) {
    uint64_t add = qz5_catchup_frozen() ? 0 : qz5_master_clocks(cycles);
    if (g_clock.cpu_master + add >= g_clock.refresh_at) g_clock.refresh_at += kRefreshPeriod;
}

// Per-frame flags and slicing state of the runtime.
struct SliceState {
    int32_t native_vblank_completed;
    int32_t vblank_fired;
    int32_t vblank_executed;
    int32_t native_instruction_open;
    uint32_t native_pc_scope;
    uint32_t cpu_stalls;  // cycles that pass at full speed under a clock divisor
    uint32_t cpu_clock;   // the divisor's remainder
    uint64_t chunk_cycles;
    int32_t irq_cycle_debt;
    uint32_t irq_cycle_debt_level;
    int32_t irq_in_progress;
    int32_t host_pacing;  // set by the host: frame pacing is on
    uint64_t chunk_yields;
};

// The boundary's diagnostics.
struct TimeKeepingDiag {
    int32_t state;  // 0 = not looked up yet, 1 = none active, 2 = some active
    bool lockstep;
    uint8_t *exec_bitmap;  // executed addresses ("QZ5_EXECUTED_BITMAP"), written at exit
    FILE *exec_bitmap_file;
    FILE *trace_file;  // "QZ5_68K_TRACE", for sound frames trace_from..trace_to
    uint64_t trace_from, trace_to;
    FILE *yield_log;  // set by the host: the interpreter co-simulation's yield log
};

extern SliceState g_slice;
extern TimeKeepingDiag g_tk_diag;

void qz5_instruction_boundary(uint32_t pc, uint32_t extra_cycles, int32_t access_cost);

// The budget's two flags read as one word: 1 exactly while a slice runs
// (interleave 1) and the scheduler serves no interrupt (irq_service 0).
__attribute__((always_inline)) inline uint64_t qz5_budget_flags() {
    static_assert(offsetof(LineSliceBudget, irq_service) == offsetof(LineSliceBudget, interleave) + 4);
    uint64_t both;
    __builtin_memcpy(&both, &g_line_slice_budget.interleave, 8);
    return both;
}

// True when a boundary may take its short path: a slice runs, the clock has
// started, no catch-up allowance holds it and no diagnostics watch the
// boundary. The short paths add their own tests on the cycle counter; every
// other case is qz5_instruction_boundary's. Spelled as one early return: GCC
// lays out the callers' common case better than with a chain of &&.
__attribute__((always_inline)) inline bool qz5_short_path_open() {
    if (qz5_budget_flags() != 1 || !g_clock.started || g_catchup.left != 0 || g_tk_diag.state != 1) return false;
    return true;
}

// The moment, minus one, of the earliest pending interrupt that the VDP
// enables and the SR mask lets through; the largest value when none.
__attribute__((always_inline)) inline uint64_t qz5_takeable_due() {
    const int mask = (g_cpu.SR >> 8) & 7;
    const uint64_t v = gvdp_vint_enabled(&g_machine.vdp) && mask < 6 ? g_clock.vint_at - 1 : UINT64_MAX;
    const uint64_t h = gvdp_hint_enabled(&g_machine.vdp) && mask < 4 ? g_clock.hint_at - 1 : UINT64_MAX;
    return v < h ? v : h;
}

// True when a pending interrupt that the VDP enables and the SR mask lets
// through is due at or before `master`. An interrupt not pending has its moment
// at 0, so its moment minus one is the largest value. One held off takes a
// register or SR write to become takeable, which the next boundary sees; until
// then the out-of-line boundary would only find it untakeable (a program that
// leaves the horizontal interrupt disabled has one pending from its first line
// on). The moments are compared first: they are rarely reached.
__attribute__((always_inline)) inline bool qz5_takeable_by(uint64_t master) {
    const int mask = (g_cpu.SR >> 8) & 7;
    if (master > g_clock.vint_at - 1 && gvdp_vint_enabled(&g_machine.vdp) && mask < 6) return true;
    return master > g_clock.hint_at - 1 && gvdp_hint_enabled(&g_machine.vdp) && mask < 4;
}

// The rest of the boundary's common case once the clock, at `master`, has
// nothing to stop for: the instruction's PC and access cost, the refresh.
__attribute__((always_inline)) inline void qz5_boundary_pass(uint32_t pc, uint32_t extra_cycles, int32_t access_cost,
                                                             uint64_t master) {
    g_cpu.PC = pc;
    g_clock.current_pc = pc;
    if (__builtin_expect(master >= g_clock.refresh_at, 0)) {
        g_clock.refresh_at = master + kRefreshPeriod;
        master += kRefreshCharge;
    }
    g_clock.cpu_master = master;
    g_clock.access_cost = access_cost;
    if (extra_cycles && master + qz5_master_clocks(extra_cycles) >= g_clock.refresh_at)
        g_clock.refresh_at += kRefreshPeriod;
}

// The boundary's common case inline: the clock running without a catch-up
// allowance, no line end, no takeable interrupt due, diagnostics off. Does exactly
// what the out-of-line boundary would and answers true; answers false, with
// nothing changed, when the out-of-line boundary must run.
__attribute__((always_inline)) inline bool qz5_boundary_fast(uint32_t pc, uint32_t extra_cycles, int32_t access_cost) {
    uint32_t counter = g_cycles.counter;
    uint32_t stamp = g_clock.last_stamp;
    if (!qz5_short_path_open() || counter < stamp) return false;
    uint64_t master = qz5_master_after(counter - stamp);
    if (master >= g_clock.raster_master || qz5_takeable_by(master)) return false;
    g_clock.last_stamp = counter;
    g_clock.sr_write_charge = 0;
    qz5_boundary_pass(pc, extra_cycles, access_cost, master);
    return true;
}
void glue_check_vblank(void);

// The boundary before an instruction, as translated code and the forced
// interpreter run it: nothing while no slice runs or the scheduler serves an
// interrupt.
__attribute__((always_inline)) inline void qz5_boundary(uint32_t pc, uint32_t extra_cycles, int32_t access_cost) {
    const uint64_t both = qz5_budget_flags();
    if (__builtin_expect(both == 1, 1)) {
        if (__builtin_expect(qz5_boundary_fast(pc, extra_cycles, access_cost), 1)) return;
    } else if ((uint32_t)both == 0 || (both >> 32) != 0) {
        return;
    }
    qz5_instruction_boundary(pc, extra_cycles, access_cost);
}

// The instructions run since the slice began, for the watchdog.
__attribute__((always_inline)) inline uint64_t qz5_insns_without_yield() {
    return g_cycles.insns - g_line_slice_budget.insn_start;
}

// True when a slice that no instruction boundary drives (or an interrupt
// the scheduler serves by budget) is due a budget check.
__attribute__((always_inline)) inline bool qz5_budget_check_due() {
    const LineSliceBudget &b = g_line_slice_budget;
    return b.interleave == 1 && b.irq_service == 0 && g_cycles.accumulator > kBudgetCheckAccumulator &&
           (!g_clock.started || g_slice.irq_in_progress);
}

// True when glue_check_vblank would do anything: the instruction watchdog,
// or a budget check while no boundary drives the clock.
__attribute__((always_inline)) inline bool qz5_vblank_check_due() {
    return qz5_insns_without_yield() >= kInsnWatchdogLimit || qz5_budget_check_due();
}
void check_cycle_budget(void);
void glue_sr_written(void);
// STOP at g_clock.current_pc: returns once an interrupt was taken, with PC
// where the 68000 goes on (past the STOP, or where the handler's RTE went
// when the interpreter's main loop runs).
void genesis_stop_until_interrupt(void);
void glue_yield_for_vblank(void);

// Exact DIVU/DIVS cycle counts, and the timing calls that charge them.
uint32_t qz5_divu_cycles(uint32_t dividend, uint16_t divisor);
uint32_t qz5_divs_cycles(int32_t dividend, int16_t divisor);
void qz5_divu_timing(uint32_t dividend, uint16_t divisor);
void qz5_divs_timing(int32_t dividend, int16_t divisor);

void game_stack_note(const char *reason, const void *local);
