#include "game_fiber.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "dispatch.h"
#include "fiber.h"
#include "le_bytes.h"
#include "m68k_interp.h"
#include "machine_records.h"
#include "machine_services.h"
#include "machine_state.h"
#include "time_keeping.h"

GameFiberState g_game;

// The bottom: where a restart goes on, on a fresh native stack.
static jmp_buf s_fiber_bottom;
static int s_bottom_armed;  // 1 while game_fiber_func holds s_fiber_bottom
static int32_t s_drive;     // kDrive...
static uint32_t s_restart_pc;
static int32_t s_restart_drive;
// Watched: the highest address a level beneath the interpreter holds (its
// return address or exception frame), 0 none; the interpreter keeps it.
static uint32_t s_live_top;

bool game_fiber_current(void) { return s_game_fiber && s_current == s_game_fiber && s_main_fiber; }

void game_fiber_yield(int32_t site) {
    g_game.yield_site = site;
    fiber_switch(s_main_fiber);
}


static void game_fiber_entry(void *) { game_fiber_func(); }

// The game goes on at `pc` from the bottom of its fiber, run as `drive` says.
[[noreturn]] static void restart_from_bottom(uint32_t pc, int32_t drive) {
    s_restart_pc = pc & 0xFFFFFF;
    s_restart_drive = drive;
    longjmp(s_fiber_bottom, 1);
}

// The interpreter drives from `pc`; watched, it hands the game back itself.
[[noreturn]] static void drive_interpreted(uint32_t pc, int32_t drive) {
    s_drive = drive;
    interp_drive_mainloop(pc, drive == kDriveWatched ? &s_live_top : nullptr);
}

// The game from `pc` at the fiber's entry level. Every return there goes
// where the 68000's RTS goes and every transfer the floor or the interpreter
// can run goes on, so the level ends only at a transfer nothing can run (a
// miss at $000000, an odd address, outside code), which the miss line named.
[[noreturn]] static void run_entry_level(uint32_t pc, const char *what) {
    s_drive = kDriveNative;
    tarvex_run_entry(pc);
    fprintf(stderr, "[GAME] %s %s returned unexpectedly!\n", "QZ5", what);
    for (;;) game_fiber_yield(kYieldReturnedEntry);
}

int create_game_fiber(uint32_t resume_address) {
    g_game.resume_pc = resume_address & 0xFFFFFF;
    Fiber *fiber = fiber_create(game_fiber_entry, nullptr);
    if (!fiber) {
        fprintf(stderr, "glue: fiber_create failed\n");
        s_game_fiber = nullptr;
        g_game.resume_pc = 0;
        g_game.running = 0;
        return 0;
    }
    s_game_fiber = fiber;
    g_game.running = 1;
    return 1;
}

void game_fiber_func(void) {
    g_game.stack_last_report = 0;
    g_game.stack_top = __builtin_frame_address(0);
    s_bottom_armed = 0;
    s_drive = kDriveNative;
    if (setjmp(s_fiber_bottom)) {
        // Every native level above here was dead in the 68000's terms, and
        // so is every native handler: none runs now.
        g_tarvex_native_frame = nullptr;
        g_clock.irq_depth = 0;
        *g_rte.pending = 0;
        g_rte.split_sp_popped = 0;
        s_in_floor = 0;  // a floor run skipped with them
        g_catchup.waiting_for_irq = 0;
        if (s_restart_drive != kDriveNative || genesis_force_interp())
            drive_interpreted(s_restart_pc, genesis_force_interp() ? kDriveAlong : s_restart_drive);
        run_entry_level(s_restart_pc, "dispatch after a restart");
    }
    s_bottom_armed = 1;
    if (g_game.resume_pc) {
        uint32_t address = g_game.resume_pc;
        g_game.resume_pc = 0;
        if (g_game.resume_along_stack) {
            // No native call chain to return into: the interpreter follows
            // the 68000's own stack, its calls run natively, and no level
            // lives beneath it, so its first transfer to a routine's entry
            // gives the game back to the translated routines.
            g_game.resume_along_stack = 0;
            s_live_top = 0;
            drive_interpreted(address, genesis_force_interp() ? kDriveAlong : kDriveWatched);
        } else if (!genesis_force_interp()) {
            run_entry_level(address, "resume/dispatch");
        } else {
            fprintf(stderr, "[FORCE_INTERP] resuming at PC $%06X\n", address);
            drive_interpreted(address, kDriveAlong);
        }
    } else {
        g_cpu.SR = 0x2700;
        g_cpu.A[7] = be_get32(g_rom);
        if (!genesis_force_interp()) {
            run_entry_level(g_reset_entry, "entry point");
        } else {
            uint32_t start = be_get32(g_rom + 4) & 0xFFFFFF;
            fprintf(stderr, "[FORCE_INTERP] driving from reset PC $%06X\n", start);
            drive_interpreted(start, kDriveAlong);
        }
    }
}

bool game_fiber_bottom_armed(void) { return s_bottom_armed && game_fiber_current(); }

int32_t game_fiber_drive(void) { return s_drive; }

uint32_t game_fiber_live_top(void) { return s_live_top; }

void game_fiber_go_on(uint32_t pc, int32_t drive, uint32_t live_top) {
    if (!game_fiber_bottom_armed()) {
        fprintf(stderr, "the game cannot go on at $%06X: no game fiber to go on from\n", pc & 0xFFFFFF);
        fflush(stderr);
        abort();
    }
    s_live_top = live_top;
    restart_from_bottom(pc, drive);
}

void glue_restart_game_fiber(uint32_t address) {
    if (!s_main_fiber) return;
    if (s_current != s_main_fiber) {
        fprintf(stderr, "glue: glue_restart_game_fiber called off the scheduler fiber\n");
        abort();
    }
    glue_sched_restart();
    g_game.resume_along_stack = 0;
    g_game.stack_top = nullptr;
    g_game.stack_last_report = 0;
    s_bottom_armed = 0;
    *g_rte.pending = 0;

    if (!s_game_fiber) {
        if (create_game_fiber(address)) {
            g_tarvex_native_frame = nullptr;
            if (g_machine_dev_notes) fprintf(stderr, "[fiber] restarted game fiber at $%06X\n", address & 0xFFFFFF);
        }
        return;
    }
    if (s_game_fiber->magic != kFiberMagic || !s_game_fiber->coro) {
        fprintf(stderr, "glue: game fiber reset failed\n");
        return;
    }
    if (s_game_fiber == s_current) as_created("fiber_reset");
    int state = fiber_coro_status(s_game_fiber->coro);
    if (state != kCoroSuspended && state != kCoroDead) {
        fprintf(stderr, "[fiber] minicoro: %s\n", fiber_coro_error_message(kCoroNotDeadOrSuspended, false));
        fprintf(stderr, "glue: game fiber reset failed\n");
        return;
    }
    if (fiber_reset(s_game_fiber, game_fiber_entry, nullptr) != kCoroOk)
        fiber_fatal("fiber_reset could not re-initialise the coroutine in place");
    g_game.running = 1;
    g_game.resume_pc = address & 0xFFFFFF;
    g_tarvex_native_frame = nullptr;
    // Every state load and rewind restore comes here: a developer's line.
    if (g_machine_dev_notes) fprintf(stderr, "[fiber] restarted game fiber at $%06X\n", address & 0xFFFFFF);
}

void glue_reseat_game_fiber(void) {
    if (!s_main_fiber || !s_game_fiber) return;
    const uint64_t frames = g_frame_count;
    const uint32_t accumulator = g_cycles.accumulator;
    const uint32_t threshold = g_cycles.vblank_threshold;
    glue_restart_game_fiber(g_cpu.PC);
    glue_timing_settle();
    g_game.resume_along_stack = 1;
    g_frame_count = frames;
    g_cycles.accumulator = accumulator;
    g_cycles.vblank_threshold = threshold;
}
