#include "handover/handover.h"

#include <cstdio>
#include <cstdlib>

#include "dispatch.h"
#include "game_fiber.h"
#include "bus.h"
#include "m68k_interp.h"
#include "machine_records.h"
#include "time_keeping.h"

HandoverCounts g_handover_counts;

// ---- levels -----------------------------------------------------------------

bool tarvex_chain_lives(const NativeFrame *innermost, uint32_t a7, uint32_t *top) {
    *top = 0;
    bool lives = false;
    for (const NativeFrame *f = innermost; f && f->enclosing; f = f->enclosing) {
        if (!tarvex_level_lives(f, a7)) continue;
        lives = true;
        const uint32_t t = tarvex_level_top(f);
        if (!t) {  // not known: nothing above it can be told apart
            *top = 0;
            return true;
        }
        if (t > *top) *top = t;
    }
    return lives;
}

// ---- the return rules ---------------------------------------------------------

HandoverRts handover_rts_rule(const NativeFrame *innermost, uint32_t a7) {
    const NativeFrame *f = innermost;
    if (!f || !f->slot) return {HandoverRts::kNoCaller, 0};
    if (a7 == f->slot) return {HandoverRts::kAtSlot, 0};
    if (a7 < f->slot) return {HandoverRts::kPushed, 0};
    int32_t sites = 0;
    while (f && f->slot && !tarvex_level_lives(f, a7) && sites < kUnwindAll) {
        sites++;
        f = f->enclosing;
    }
    if (f && f->slot == a7) return {HandoverRts::kUnwinds, sites};
    return {HandoverRts::kLeaves, sites};
}

HandoverRte handover_rte_rule(const NativeFrame *innermost, uint32_t frame) {
    int32_t sites = 0;
    for (const NativeFrame *f = innermost; f && sites < kUnwindAll; f = f->enclosing) {
        if (f->slot) {
            if (frame + 2 == f->slot) return {HandoverRte::kReturns, sites, f->slot};
            sites++;
            continue;
        }
        if (f->exc_top && f->exc_top == frame) return {HandoverRte::kEndsHandler, sites, 0};
        break;  // the innermost handler (or the entry): no level beyond it is ours to end
    }
    return {HandoverRte::kHandOver, 0, 0};
}

// ---- the bookkeeping of a handler ----------------------------------------------

HandoverBookkeeping handover_save(void) {
    return {g_clock.irq_depth, *g_rte.pending, g_rte.split_sp_popped, s_in_floor, g_catchup.waiting_for_irq};
}

void handover_restore(const HandoverBookkeeping &saved) {
    g_clock.irq_depth = saved.irq_depth;
    *g_rte.pending = saved.unwind;
    g_rte.split_sp_popped = saved.split;
    s_in_floor = saved.in_floor;
    g_catchup.waiting_for_irq = saved.stop_wait;
}

HandoverBookkeeping handover_handler_begin(bool interrupt) {
    const HandoverBookkeeping saved = handover_save();
    handover_restore({.irq_depth = saved.irq_depth + (interrupt ? 1 : 0),
                      .unwind = 0,
                      .split = 0,
                      .in_floor = 0,
                      .stop_wait = saved.stop_wait});
    return saved;
}

void handover_handler_dropped(const HandoverBookkeeping &saved) {
    handover_restore({.irq_depth = saved.irq_depth, .unwind = 0, .split = 0, .in_floor = 0, .stop_wait = 0});
}

// ---- taking over and giving back ------------------------------------------------

// The game goes on at `pc` from the fiber's bottom. The levels alive at A7
// are followed by the interpreter, watched until A7 rises above the highest
// of them; `interpreted` asks for the interpreter even when none lives, as
// does a `pc` that is no routine's entry (it then gives back at its first
// transfer to one).
[[noreturn]] static void go_on_from_bottom(uint32_t pc, bool interpreted) {
    const uint32_t a7 = g_cpu.A[7];
    const int32_t was = game_fiber_drive();
    const uint32_t was_top = game_fiber_live_top();
    uint32_t top = 0;
    int32_t drive = kDriveNative;
    if (was == kDriveAlong) {
        drive = kDriveAlong;  // the levels beneath are not known
    } else if (tarvex_chain_lives(g_tarvex_native_frame, a7, &top)) {
        // The levels the interpreter kept lie above the native chain's.
        drive = top ? kDriveWatched : kDriveAlong;
        if (was == kDriveWatched && a7 <= was_top && was_top > top) top = was_top;
    } else if (was == kDriveWatched && a7 <= was_top) {
        drive = kDriveWatched;
        top = was_top;
    } else if (interpreted || !tarvex_lookup(pc & 0xFFFFFF)) {
        // Native code starts only at a routine's entry: elsewhere the
        // interpreter runs up to the first transfer to one.
        drive = kDriveWatched;
    }
    g_handover_counts.restarts++;
    if (drive != kDriveNative) g_handover_counts.restarts_interp++;
    tarvex_floor_left();
    game_fiber_go_on(pc, drive, top);
}

void handover_after_dropped(uint32_t went) {
    if (!game_fiber_bottom_armed()) {
        fprintf(stderr, "IRQ handler left its frame for %06x without a fiber to go on from\n", went);
        fflush(stderr);
        abort();
    }
    g_handover_counts.dropped_handler++;
    go_on_from_bottom(went, false);
}

void handover_back_native(uint32_t pc) {
    g_handover_counts.back_native++;
    tarvex_floor_left();
    game_fiber_go_on(pc, kDriveNative, 0);
}

bool handover_interpret_from(uint32_t pc) {
    if (!game_fiber_bottom_armed()) return false;
    g_handover_counts.taken_over++;
    go_on_from_bottom(pc, true);
}

void handover_interpret_at(uint32_t pc) {
    handover_interpret_from(pc);
    fprintf(stderr, "translated code handed $%06X to the interpreter without a fiber to go on from\n", pc & 0xFFFFFF);
    fflush(stderr);
    abort();
}

int handover_run_interrupt(int level, uint32_t exc_top, uint32_t *went) {
    *went = 0;
    // Forced-interpreter runs have no translated handlers: the handler is
    // interpreted from its vector until its own RTE.
    if (genesis_force_interp()) {
        m68k_interp_take_interrupt(level);
        return 0;
    }
    return tarvex_run_handler(level == 6 ? g_vblank_entry : g_hblank_entry, exc_top, went);
}

void handover_interrupt_end(const HandoverBookkeeping &saved, int dropped, uint32_t went, uint32_t return_pc) {
    if (dropped) {
        // A translated handler raised A7 above its frame and went on at
        // `went` without an RTE: the code it stopped is left too.
        handover_handler_dropped(saved);
        handover_after_dropped(went);
    }
    handover_handler_rte(saved);
    // Native code stopped at a boundary goes on after it, so an RTE that
    // went elsewhere (a frame's PC rewritten, another task's frame) leaves
    // it: the interpreter goes on where the RTE went. Without a native
    // frame the interpreter's own loop runs and follows the PC itself.
    const uint32_t pc = g_cpu.PC & 0xFFFFFF;
    if (pc == (return_pc & 0xFFFFFF) || !g_tarvex_native_frame) return;
    if (handover_interpret_from(pc)) return;
    fprintf(stderr, "an interrupt's RTE went to $%06X, not $%06X, with no game fiber to go on from\n", pc,
            return_pc & 0xFFFFFF);
    fflush(stderr);
    abort();
}

void handover_interp_call(uint32_t target, TranslatedRoutine routine) {
    g_handover_counts.interp_calls++;
    NativeFrame frame{.pending = 1, .target = target & 0xFFFFFF, .enclosing = g_tarvex_native_frame, .routine = routine,
                      .slot = g_cpu.A[7]};
    const uint32_t split = g_rte.split_sp_popped;
    g_rte.split_sp_popped = 0;
    g_tarvex_native_frame = &frame;
    tarvex_drain_tailcalls(&frame);
    g_tarvex_native_frame = frame.enclosing;
    g_rte.split_sp_popped = split;
    // No native caller beneath: whatever the level's return unwound ends here,
    // and the word its RTS pops is at A7, as a call site would pop it.
    *g_rte.pending = 0;
    const uint32_t a7 = g_cpu.A[7];
    g_cpu.PC = glue_peek32(a7) & 0xFFFFFF;
    g_cpu.A[7] = a7 + 4;
}
