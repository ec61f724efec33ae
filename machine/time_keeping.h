// The game coroutine and 68000 time keeping: the instruction boundary with
// end-of-line yields, interrupt entry and DRAM refresh; the watchdogs; STOP;
// the division timings; stack-use notes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fiber.h"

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

inline constexpr uint32_t kMasterPerFrame = 896040;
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

void qz5_instruction_boundary(uint32_t pc, uint32_t extra_cycles, int32_t access_cost);
void glue_check_vblank(void);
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
