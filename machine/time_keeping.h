// The game coroutine and 68000 time keeping: the instruction boundary with
// end-of-line yields, interrupt entry and DRAM refresh; the watchdogs; STOP;
// the division timings; stack-use notes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fiber.h"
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

// During the catch-up allowance the 68000's clock stands still, except while
// an interrupt handler runs or the 68000 holds the Z80's bus.
inline bool qz5_catchup_frozen() { return catchup_left != 0 && qz5_irq_depth == 0 && g_machine.bus.z80_busreq == 0; }

inline constexpr uint32_t kRefreshPeriod = 896;
inline constexpr uint32_t kRefreshCharge = 14;
inline constexpr uint32_t kCatchupCycles = 125000;
inline constexpr size_t kExecBitmapBytes = 65536;

extern int32_t s_game_running;
extern uint32_t s_game_fiber_resume_pc;  // 0 = cold start
extern int32_t s_yield_site;
extern int32_t s_game_yielded_vblank;
extern uint32_t s_watchdog_counter;
extern void *s_game_stack_top;
extern size_t s_game_stack_last_report;

// Per-frame flags and slicing state of the runtime.
extern int32_t s_native_vblank_completed;
extern int32_t s_vblank_fired_this_frame;
extern int32_t s_vblank_executed_this_frame;
extern int32_t s_native_instruction_open;
extern uint32_t s_native_pc_scope;
extern uint32_t s_main_cpu_stalls;
extern uint32_t s_main_cpu_clock;
extern uint64_t s_chunk_cycles;
extern int32_t s_irq_cycle_debt;
extern uint32_t s_irq_cycle_debt_level;
extern int32_t s_irq_in_progress;
extern uint64_t g_chunk_yield_count;

// Executed-address bitmap ("QZ5_EXECUTED_BITMAP"), written at exit.
extern uint8_t *s_exec_bitmap;
extern FILE *s_exec_bitmap_file;

// Set by the host: the yield log of the interpreter co-simulation, and
// whether frame pacing is on.
extern FILE *s_yield_log;
extern int32_t s_host_pacing;

int create_game_fiber(uint32_t resume_address);
void game_fiber_func(void);
void glue_restart_game_fiber(uint32_t address);
// After a state-file load, which holds no coroutine: restarts the game in
// place at the loaded PC, run by the interpreter along the 68000 stack.
void glue_reseat_game_fiber(void);
// The instruction an end-of-line yield stopped before (g_cpu.PC still names
// the one before it while the game waits there).
extern uint32_t s_yield_pending_pc;
extern int32_t s_game_resume_along_stack;

void qz5_instruction_boundary(uint32_t pc, uint32_t extra_cycles, int32_t access_cost);

// Boundary diagnostics: 0 = not looked up yet, 1 = none active, 2 = some active.
extern int32_t s_diag_state;

// The moment, minus one, of the earliest pending interrupt that the VDP
// enables and the SR mask lets through; the largest value when none.
__attribute__((always_inline)) inline uint64_t qz5_takeable_due() {
    const int mask = (g_cpu.SR >> 8) & 7;
    const uint64_t v = gvdp_vint_enabled(&g_machine.vdp) && mask < 6 ? qz5_vint_at - 1 : UINT64_MAX;
    const uint64_t h = gvdp_hint_enabled(&g_machine.vdp) && mask < 4 ? qz5_hint_at - 1 : UINT64_MAX;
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
    if (master > qz5_vint_at - 1 && gvdp_vint_enabled(&g_machine.vdp) && mask < 6) return true;
    return master > qz5_hint_at - 1 && gvdp_hint_enabled(&g_machine.vdp) && mask < 4;
}

// The rest of the boundary's common case once the clock, at `master`, has
// nothing to stop for: the instruction's PC and access cost, the refresh.
__attribute__((always_inline)) inline void qz5_boundary_pass(uint32_t pc, uint32_t extra_cycles, int32_t access_cost,
                                                             uint64_t master) {
    g_cpu.PC = pc;
    qz5_current_pc = pc;
    if (__builtin_expect(master >= qz5_refresh_at, 0)) {
        qz5_refresh_at = master + kRefreshPeriod;
        master += kRefreshCharge;
    }
    qz5_cpu_master = master;
    qz5_access_cost = access_cost;
    if (extra_cycles && master + 7ull * extra_cycles >= qz5_refresh_at) qz5_refresh_at += kRefreshPeriod;
}

// The boundary's common case inline: the clock running without a catch-up
// allowance, no line end, no takeable interrupt due, diagnostics off. Does exactly
// what the out-of-line boundary would and answers true; answers false, with
// nothing changed, when the out-of-line boundary must run.
__attribute__((always_inline)) inline bool qz5_boundary_fast(uint32_t pc, uint32_t extra_cycles, int32_t access_cost) {
    uint32_t counter = g_audio_cycle_counter;
    uint32_t stamp = qz5_last_stamp;
    if (!qz5_clock_started || catchup_left != 0 || counter < stamp || s_diag_state != 1) return false;
    uint64_t master = qz5_cpu_master + 7ull * (counter - stamp);
    if (master >= qz5_raster_master || qz5_takeable_by(master)) return false;
    qz5_last_stamp = counter;
    qz5_last_sr_write_charge = 0;
    qz5_boundary_pass(pc, extra_cycles, access_cost, master);
    return true;
}
void glue_check_vblank(void);

// The boundary before an instruction, as translated code and the forced
// interpreter run it: nothing while no slice runs or the scheduler serves an
// interrupt. The two budget words are read as one.
__attribute__((always_inline)) inline void qz5_boundary(uint32_t pc, uint32_t extra_cycles, int32_t access_cost) {
    static_assert(offsetof(NativeRegisterBudget, irq_service) == offsetof(NativeRegisterBudget, interleave) + 4);
    uint64_t both;
    __builtin_memcpy(&both, &g_native_register_budget.interleave, 8);
    if (__builtin_expect(both == 1, 1)) {
        if (__builtin_expect(qz5_boundary_fast(pc, extra_cycles, access_cost), 1)) return;
    } else if ((uint32_t)both == 0 || (both >> 32) != 0) {
        return;
    }
    qz5_instruction_boundary(pc, extra_cycles, access_cost);
}

// True when glue_check_vblank would do anything: the instruction watchdog,
// or a budget check while no boundary drives the clock.
__attribute__((always_inline)) inline bool qz5_vblank_check_due() {
    const NativeRegisterBudget &b = g_native_register_budget;
    if (g_native_insn_count - b.insn_start > 19999999) return true;
    return b.interleave == 1 && b.irq_service == 0 && g_cycle_accumulator > 255711 &&
           (!qz5_clock_started || s_irq_in_progress);
}
void check_cycle_budget(void);
void glue_sr_written(void);
void genesis_stop_until_interrupt(void);
void glue_yield_for_vblank(void);

// Exact DIVU/DIVS cycle counts, and the timing calls that charge them.
uint32_t qz5_divu_cycles(uint32_t dividend, uint16_t divisor);
uint32_t qz5_divs_cycles(int32_t dividend, int16_t divisor);
void qz5_divu_timing(uint32_t dividend, uint16_t divisor);
void qz5_divs_timing(int32_t dividend, int16_t divisor);

void game_stack_note(const char *reason, const void *local);
