#include "game_fiber.h"

#include <cassert>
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

// How the game runs above the bottom of its fiber.
enum : int32_t {
    kDriveNative = 0,  // translated routines on a native call chain
    kDriveAlong = 1,   // the interpreter along the 68000's stack, for good
    kDriveWatched = 2, // the interpreter, until the levels beneath are left
};

// The bottom: where a restart goes on, on a fresh native stack.
static jmp_buf s_fiber_bottom;
static int s_bottom_armed;  // 1 while game_fiber_func holds s_fiber_bottom
static int32_t s_drive;     // kDrive...
static uint32_t s_restart_pc;
static int32_t s_restart_drive;
// Watched: the highest address a level beneath the interpreter holds (its
// return address or exception frame), 0 none; the interpreter keeps it.
static uint32_t s_live_top;
static int s_locks_held;  // locks taken on the game fiber and not released

bool game_fiber_current(void) { return s_game_fiber && s_current == s_game_fiber && s_main_fiber; }

void game_fiber_yield(int32_t site) {
    g_game.yield_site = site;
    fiber_switch(s_main_fiber);
}

void game_fiber_lock_note(int delta) {
    if (game_fiber_current()) s_locks_held += delta;
}

static void game_fiber_entry(void *) { game_fiber_func(); }

// The game goes on at `pc` from the bottom of its fiber, run as `drive` says.
[[noreturn]] static void restart_from_bottom(uint32_t pc, int32_t drive) {
    assert(s_locks_held == 0 && "a restart from the fiber's bottom would skip a frame holding a lock");
    s_restart_pc = pc & 0xFFFFFF;
    s_restart_drive = drive;
    longjmp(s_fiber_bottom, 1);
}

// The interpreter drives from `pc`; watched, it hands the game back itself.
[[noreturn]] static void drive_interpreted(uint32_t pc, int32_t drive) {
    s_drive = drive;
    interp_drive_mainloop(pc, drive == kDriveWatched ? &s_live_top : nullptr);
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
    s_locks_held = 0;
    if (setjmp(s_fiber_bottom)) {
        // Every native level above here was dead in the 68000's terms.
        g_tarvex_native_frame = nullptr;
        if (s_restart_drive != kDriveNative || genesis_force_interp())
            drive_interpreted(s_restart_pc, genesis_force_interp() ? kDriveAlong : s_restart_drive);
        s_drive = kDriveNative;
        tarvex_run_entry(s_restart_pc);
        fprintf(stderr, "[GAME] %s dispatch after a dropped handler frame returned unexpectedly!\n", "QZ5");
        for (;;) game_fiber_yield(kYieldReturnedEntry);
    }
    s_bottom_armed = 1;
    if (g_game.resume_pc) {
        uint32_t address = g_game.resume_pc;
        g_game.resume_pc = 0;
        if (g_game.resume_along_stack) {
            // No native call chain to return into: the interpreter follows
            // the 68000's own stack from here on.
            g_game.resume_along_stack = 0;
            drive_interpreted(address, kDriveAlong);
        } else if (!genesis_force_interp()) {
            tarvex_run_entry(address);
            fprintf(stderr, "[GAME] %s resume/dispatch returned unexpectedly!\n", "QZ5");
        } else {
            fprintf(stderr, "[FORCE_INTERP] resuming at PC $%06X\n", address);
            uint32_t out = 0;
            int status = m68k_interp_run_framed(address, &out);
            if (status == kInterpReturned)
                fprintf(stderr, "[GAME] %s interpreted resume returned to $%06X unexpectedly!\n", "QZ5", out);
            else
                fprintf(stderr, "[FORCE_INTERP] resume HALT st=%d at PC=$%06X op=$%04X\n", status, g_m68ki_bad_pc,
                        g_m68ki_bad_op);
        }
    } else {
        g_cpu.SR = 0x2700;
        g_cpu.A[7] = be_get32(g_rom);
        if (!genesis_force_interp()) {
            reset();
            fprintf(stderr, "[GAME] %s entry point returned unexpectedly!\n", "QZ5");
        } else {
            uint32_t start = be_get32(g_rom + 4) & 0xFFFFFF;
            fprintf(stderr, "[FORCE_INTERP] driving from reset PC $%06X\n", start);
            drive_interpreted(start, kDriveAlong);
        }
    }
    for (;;) game_fiber_yield(kYieldReturnedEntry);
}

void game_fiber_restart_dropped(uint32_t went) {
    if (!s_bottom_armed || !game_fiber_current()) {
        fprintf(stderr, "IRQ handler left its frame for %06x without a fiber to go on from\n", went);
        fflush(stderr);
        abort();
    }
    g_handover_counts.dropped_handler++;
    g_handover_counts.restarts++;
    const uint32_t a7 = g_cpu.A[7];
    uint32_t top = 0;
    int32_t drive = kDriveNative;
    if (s_drive == kDriveAlong) {
        drive = kDriveAlong;  // the levels beneath are not known
    } else if (tarvex_chain_lives(g_tarvex_native_frame, a7, &top)) {
        // The levels the interpreter kept lie above the native chain's.
        drive = top ? kDriveWatched : kDriveAlong;
        if (s_drive == kDriveWatched && a7 <= s_live_top && s_live_top > top) top = s_live_top;
    } else if (s_drive == kDriveWatched && a7 <= s_live_top) {
        drive = kDriveWatched;
        top = s_live_top;
    }
    if (drive != kDriveNative) g_handover_counts.restarts_interp++;
    s_live_top = top;
    restart_from_bottom(went, drive);
}

void game_fiber_back_native(uint32_t pc) {
    g_handover_counts.back_native++;
    restart_from_bottom(pc, kDriveNative);
}

// Every native level is left: the interpreter follows the 68000's own stack
// from here on.
void game_fiber_interpret_from(uint32_t pc) {
    if (!s_bottom_armed || !game_fiber_current()) {
        fprintf(stderr, "translated code handed $%06X to the interpreter without a fiber to go on from\n",
                pc & 0xFFFFFF);
        fflush(stderr);
        abort();
    }
    restart_from_bottom(pc, kDriveAlong);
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
