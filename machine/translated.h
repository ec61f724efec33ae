// What translated 68000 routines include: the instruction semantics, the bus
// accessors, the runtime services, and the small helpers of the per-instruction
// template and of the call, tail-transfer and return forms. The generated code
// passes every operand and address that the instruction encodes as a constant.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bus.h"
#include "crash_report.h"
#include "dispatch.h"
#include "fiber.h"
#include "m68k_ops.h"
#include "m68k_cycles.h"
#include "machine_records.h"
#include "time_keeping.h"
#include "wait_loop.h"

// A unit of very large routines defines TR_HELPERS_NOT_FORCED before including
// this: forced inlining there makes the compiler's time and memory grow far
// faster than the routine. The helpers are the same; only the request differs.
#ifdef TR_HELPERS_NOT_FORCED
#define TR_HOT inline
#else
#define TR_HOT __attribute__((always_inline)) inline
#endif
#define TR_COLD __attribute__((noinline, cold)) inline
#define TR_OUTLINE __attribute__((noinline)) inline

// ---- per-instruction template ----------------------------------------------

// g_clock.run_stop: where the current run of instructions must leave its
// short boundaries (see tr_run_stop below).

TR_HOT void tr_boundary(uint32_t pc, uint32_t extra, int32_t nominal) { qz5_boundary(pc, extra, nominal); }

TR_HOT void tr_account(uint32_t cycles)
{
    g_cycles.accumulator += cycles;
    g_cycles.insns += 1;
    g_cycles.counter += cycles;
    if (__builtin_expect(g_cycles.accumulator >= g_cycles.vblank_threshold, 0) && qz5_vblank_check_due()) {
        glue_check_vblank();
        g_clock.run_stop = 0;
    }
}

// A run: straight-line instructions that nothing jumps into, all but the last
// with a fixed cost and without calls, SR writes or exceptions. While such
// instructions run, only the clock moves toward the moments the boundary stops
// at: the line end and the earliest takeable interrupt. The run's first
// boundary notes the earlier of the two (0 when the boundary's common case
// does not apply at all); the later ones then only compare the clock with it
// and keep the refresh. Anything that may change what the note rests on (an
// accessor's slow path, the budget check, a full boundary, each of which can
// run other code) notes again or clears it. The forced interpreter's inline
// loop keeps the same note.

// The first moment the boundary's common case stops at: the line end or the
// earliest takeable interrupt.
TR_HOT uint64_t tr_stop_moment()
{
    const uint64_t due = qz5_takeable_due();
    const uint64_t irq = due == UINT64_MAX ? UINT64_MAX : due + 1;
    return irq < g_clock.raster_master ? irq : g_clock.raster_master;
}

// The note after a full boundary or slow path: 0 where the common case does
// not apply.
TR_HOT uint64_t tr_run_stop()
{
    if (!qz5_short_path_open()) return 0;
    const uint32_t counter = g_cycles.counter;
    if (g_clock.last_stamp != counter || g_clock.sr_write_charge != 0 || counter > UINT32_MAX - kM68kRunCyclesMax)
        return 0;
    return tr_stop_moment();
}

// After an accessor's slow path, which may have changed anything.
TR_OUTLINE void tr_run_renote() { g_clock.run_stop = tr_run_stop(); }

TR_OUTLINE void tr_step_full(uint32_t pc, uint32_t extra, int32_t nominal)
{
    qz5_boundary(pc, extra, nominal);
    g_clock.run_stop = tr_run_stop();
}

// A run's first boundary: the boundary and the note in one pass. In the common
// case the clock is short of the note's moment, which is exactly the case the
// boundary's own fast path needs; otherwise both are done in full.
TR_HOT void tr_run_begin(uint32_t pc, uint32_t extra, int32_t nominal)
{
    const uint32_t counter = g_cycles.counter, stamp = g_clock.last_stamp;
    if (__builtin_expect(qz5_short_path_open() && counter >= stamp && counter <= UINT32_MAX - kM68kRunCyclesMax, 1)) {
        const uint64_t master = qz5_master_after(counter - stamp);
        const uint64_t stop = tr_stop_moment();
        if (__builtin_expect(master < stop, 1)) {
            g_clock.last_stamp = counter;
            g_clock.sr_write_charge = 0;
            qz5_boundary_pass(pc, extra, nominal, master);
            g_clock.run_stop = stop;
            return;
        }
    }
    tr_step_full(pc, extra, nominal);
}

// A later boundary of a run; `before` is the previous instruction's cycles,
// all that the cycle counter moved since the last boundary. What the common
// case of the boundary does, with the refresh.
TR_HOT void tr_step(uint32_t pc, uint32_t extra, int32_t nominal, uint32_t before)
{
    const uint64_t master = qz5_master_after(before);
    if (__builtin_expect(master < g_clock.run_stop, 1)) {
        g_clock.last_stamp += before;
        qz5_boundary_pass(pc, extra, nominal, master);
        return;
    }
    tr_step_full(pc, extra, nominal);
}

// Inline common paths of the accessors: even work-RAM (and, for reads, ROM)
// addresses once the exact clock runs, outside an interrupt's budget checks,
// without save RAM and far from the watchdog limit. There the accessors'
// bookkeeping is the watchdog count, the ring entry and the tally: no Z80-area
// charge, no spin, mailbox or no-progress state, no budget check. Every other
// access takes the accessor itself.
TR_HOT bool tr_fast_state()
{
    return g_clock.started && g_slice.irq_in_progress != 1 && g_bus_watch.accesses < kBusWatchdogLimit - 1;
}

TR_HOT void tr_fast_note(uint32_t a24, uint8_t kind)
{
    g_bus_watch.accesses++;
    g_bus_ring.slots[g_bus_ring.head & (kBusRingSlots - 1)] = {a24, kind};
    g_bus_ring.head++;
    g_bus_ring.total++;
    g_bus_ring.hybrid_cycles += 10;
}

// `span` bytes from even a24 lie wholly in ROM or work RAM; the host byte.
template <uint32_t span> TR_HOT const uint8_t *tr_fast_src(uint32_t a24)
{
    if (a24 & 1) return nullptr;
    if (a24 >= 0xFF0000) return a24 <= 0x1000000 - span ? &g_ram[a24 & 0xFFFF] : nullptr;
    return a24 <= 0x400000 - span ? &g_rom[a24] : nullptr;
}

TR_HOT uint32_t tr_load16(const uint8_t *p)
{
    uint16_t v;
    __builtin_memcpy(&v, p, 2);
    return __builtin_bswap16(v);
}

TR_HOT uint32_t tr_load32(const uint8_t *p)
{
    uint32_t v;
    __builtin_memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

// A word or long access at an odd address, found on the accessors' slow
// path (their inline paths take even addresses only); defined below.
[[noreturn]] void tr_address_fault(uint32_t a, bool write);

template <int S> TR_HOT uint32_t tr_rd(uint32_t a)
{
    const uint32_t a24 = a & 0xFFFFFF;
    if constexpr (S == 0) {
        if (__builtin_expect((a24 < 0x400000 || a24 >= 0xFF0000) && !g_machine.bus.sram_present && tr_fast_state(), 1)) {
            tr_fast_note(a24, kRingR8);
            g_bus_watch.z80poll_addr = 0;
            g_bus_watch.z80poll_streak = 0;
            return a24 >= 0xFF0000 ? g_ram[a24 & 0xFFFF] : g_rom[a24];
        }
        const uint32_t v = m68k_read8(a);
        tr_run_renote();
        return v;
    } else if constexpr (S == 1) {
        const uint8_t *p = tr_fast_src<2>(a24);
        if (__builtin_expect(p && !g_machine.bus.sram_present && tr_fast_state(), 1)) {
            tr_fast_note(a24, kRingR16);
            return tr_load16(p);
        }
        if (a24 & 1) tr_address_fault(a, false);
        const uint32_t v = m68k_read16(a);
        tr_run_renote();
        return v;
    } else {
        const uint8_t *p = tr_fast_src<4>(a24);
        if (__builtin_expect(p && !g_machine.bus.sram_present && tr_fast_state(), 1)) {
            tr_fast_note(a24, kRingR32);
            return tr_load32(p);
        }
        if (a24 & 1) tr_address_fault(a, false);
        const uint32_t v = m68k_read32(a);
        tr_run_renote();
        return v;
    }
}

// Work-RAM writes come before any save-RAM decode.
template <int S> TR_HOT void tr_wr(uint32_t a, uint32_t v)
{
    const uint32_t a24 = a & 0xFFFFFF;
    if constexpr (S == 0) {
        if (__builtin_expect(a24 >= 0xFF0000 && tr_fast_state(), 1)) {
            tr_fast_note(a24, kRingW8);
            g_ram[a24 & 0xFFFF] = (uint8_t)v;
            return;
        }
        m68k_write8(a, v & 0xFF);
        tr_run_renote();
    } else if constexpr (S == 1) {
        if (__builtin_expect(a24 >= 0xFF0000 && !(a24 & 1) && g_dec_log.state == 1 && tr_fast_state(), 1)) {
            tr_fast_note(a24, kRingW16);
            const uint16_t w = __builtin_bswap16((uint16_t)v);
            __builtin_memcpy(&g_ram[a24 & 0xFFFF], &w, 2);
            return;
        }
        if (a24 & 1) tr_address_fault(a, true);
        m68k_write16(a, v & 0xFFFF);
        tr_run_renote();
    } else {
        if (__builtin_expect(a24 - 0xFF0000 <= 0xFFFC && !(a24 & 1) && tr_fast_state(), 1)) {
            tr_fast_note(a24, kRingW32);
            const uint32_t w = __builtin_bswap32(v);
            __builtin_memcpy(&g_ram[a24 & 0xFFFF], &w, 4);
            return;
        }
        if (a24 & 1) tr_address_fault(a, true);
        m68k_write32(a, v);
        tr_run_renote();
    }
}

TR_HOT uint32_t tr_x_w(uint32_t r) { return (uint32_t)(int32_t)(int16_t)r; }

// The accessors above as the memory policy of the shared instruction helpers.
struct TrMem {
    static uint32_t read8(uint32_t a) { return tr_rd<0>(a); }
    static uint32_t read16(uint32_t a) { return tr_rd<1>(a); }
    static uint32_t read32(uint32_t a) { return tr_rd<2>(a); }
    static void write8(uint32_t a, uint32_t v) { tr_wr<0>(a, v); }
    static void write16(uint32_t a, uint32_t v) { tr_wr<1>(a, v); }
    static void write32(uint32_t a, uint32_t v) { tr_wr<2>(a, v); }
};

// The address error in translated code: the instruction whose boundary ran
// last stops where it is, the exception is taken as the interpreter takes it
// (the same frame, SR and time), and the game goes on at the handler on the
// interpreter, as native frames cannot be left mid-instruction.
__attribute__((noinline, cold)) inline void tr_address_fault(uint32_t a, bool write)
{
    const uint32_t pc = g_clock.current_pc & 0xFFFFFF;
    const M68kAddressFault f{a & 0xFFFFFF, write, false};
    uint32_t handler = 0;
    try {
        handler = m68k_address_error_enter<TrMem>(g_cpu.A[7], g_cpu.SR, f, gbus_peek16(pc), pc + 2);
    } catch (const M68kDoubleFault &d) {
        m68k_halt_double_fault(d.address, pc);
    }
    tr_account((uint32_t)kAddressErrorCycles);
    handover_interpret_at(handler);
}

// SR was written with T set (MOVE, ANDI, ORI or EORI to SR, RTE), after the
// instruction's accounting: the instruction at `next` is traced, which the
// interpreter does.
__attribute__((noinline, cold, noreturn)) inline void tr_trace_from(uint32_t next)
{
    handover_interpret_at(next);
}

// CLR's discarded read of its memory operand.
template <int S> TR_HOT void tr_dummy_rd(uint32_t a)
{
    g_m68k_dummy_read = 1;
    (void)tr_rd<S>(a);
    g_m68k_dummy_read = 0;
}

// A register-count shift's extra 2n cycles may cross the refresh point.
TR_COLD void tr_shift_refresh(uint32_t n) { qz5_refresh_lookahead(2 * n); }

// ---- calls ------------------------------------------------------------------

TR_HOT int32_t &tr_pending() { return *g_rte.pending; }

// With "GENESIS_STRICT_JSR_STACK" present a mismatch is fatal.
TR_COLD void tr_stack_mismatch(const char *site, uint32_t pre, uint32_t slot)
{
    if (!getenv("GENESIS_STRICT_JSR_STACK")) return;
    fprintf(stderr, site, pre, slot, g_cpu.A[7]);
    fputc('\n', stderr);
    fflush(stderr);
    exit(3);
}

// Transfers that reuse the current frame: the trampoline runs the target
// next (through `routine`, or the table search when it is null), so code
// that loops through them runs in constant native stack.
TR_HOT void tr_tail_routine(uint32_t target, TranslatedRoutine routine)
{
    NativeFrame *f = g_tarvex_native_frame;
    if (!f) tarvex_tail_call(target);
    f->routine = routine;
    f->target = target & 0xFFFFFF;
    f->pending = 1;
}

TR_HOT void tr_tail_computed(uint32_t target) { tr_tail_routine(target, nullptr); }

// The slot still holds a return address: a replaced one is a computed return.
// 1 when the routine must return.
inline int tr_slot_return(uint32_t slot, uint32_t ret)
{
    uint32_t r = tr_rd<2>(slot);
    if (r != ret) {  // the rest of the calling routine's level, on its frame
        g_cpu.A[7] += 4;
        tr_tail_computed(r);
        return 1;
    }
    if (tr_pending()) {
        tr_pending() -= 1;
        return 1;
    }
    if (g_cpu.A[7] != slot + 4) g_cpu.A[7] += 4;
    return 0;
}

// The post-call stack check of a direct call. 1 when the routine must return.
TR_HOT int tr_after_direct(uint32_t pre, uint32_t slot, uint32_t ret, const char *site)
{
    if (tr_pending()) {
        tr_pending() -= 1;
        return 1;
    }
    if (g_cpu.A[7] == slot) return tr_slot_return(slot, ret);
    if (g_cpu.A[7] == slot + 4) return 0;
    tr_stack_mismatch(site, pre, slot);
    if (tr_pending()) {
        tr_pending() -= 1;
        return 1;
    }
    if (g_cpu.A[7] == slot) return tr_slot_return(slot, ret);
    if (g_cpu.A[7] != slot + 4) g_cpu.A[7] += 4;
    return 0;
}

// JSR/BSR to a translated routine, after the instruction's accounting.
// 1 when the calling routine must return at once.
TR_OUTLINE int tr_call(uint32_t ret, TranslatedRoutine callee, const char *site)
{
    uint32_t pre = g_cpu.A[7];
    g_cpu.A[7] = pre - 4;
    tr_wr<2>(g_cpu.A[7], ret);
    uint32_t saved = g_rte.split_sp_popped;
    NativeFrame frame{.pending = 0, .target = 0, .enclosing = g_tarvex_native_frame, .routine = nullptr, .slot = g_cpu.A[7]};
    g_native_direct_calls++;
    uint32_t slot = g_cpu.A[7];
    g_rte.split_sp_popped = 0;
    g_tarvex_native_frame = &frame;
    callee();
    if (frame.pending) tarvex_drain_tailcalls(&frame);
    g_rte.split_sp_popped = saved;
    g_tarvex_native_frame = frame.enclosing;
    return tr_after_direct(pre, slot, ret, site);
}

// JSR through a computed address (or one without a routine), after the
// accounting. 1 when the calling routine must return at once.
TR_OUTLINE int tr_call_computed(uint32_t target, uint32_t ret, const char *site)
{
    uint32_t pre = g_cpu.A[7];
    g_cpu.A[7] = pre - 4;
    tr_wr<2>(g_cpu.A[7], ret);
    uint32_t saved = g_rte.split_sp_popped;
    NativeFrame frame{.pending = 1, .target = target & 0xFFFFFF, .enclosing = g_tarvex_native_frame, .routine = nullptr,
                      .slot = g_cpu.A[7]};
    uint32_t slot = g_cpu.A[7];
    g_rte.split_sp_popped = 0;
    g_tarvex_native_frame = &frame;
    tarvex_drain_tailcalls(&frame);
    g_tarvex_native_frame = frame.enclosing;
    g_rte.split_sp_popped = saved;

    // A transfer already handed to a live level beneath has counted the
    // sites to leave; A7 is then the 68000's own and stays as it is.
    if (!tr_pending() && g_cpu.A[7] >= slot) {
        uint32_t k = g_cpu.A[7] - slot;
        if (k % 4 == 0 && k >= 8) {  // the callee dropped its own and k/4 - 1 more return addresses
            g_cpu.A[7] += 4;
            tr_pending() = (int32_t)(k / 4 - 1);
            return 1;
        }
    }
    return tr_after_direct(pre, slot, ret, site);
}

// ---- tail transfers and returns --------------------------------------------

// JMP d8(PC,Xn) (what a C switch compiles to): a tail transfer, counted.
// A main loop dispatching through its table every pass must not nest.
TR_HOT void tr_indexed_jump(uint32_t target)
{
    g_interp_total_calls++;
    tr_tail_computed(target);
}

// JMP d8(PC,Xn) to a target whose routine the generator knows (a jump
// table's entry): the same transfer without the table search.
TR_HOT void tr_indexed_native(uint32_t target, TranslatedRoutine routine) { tr_tail_routine(target, routine); }

// A return whose A7 lies above the current level's slot, by the one RTS
// rule: when A7 names the slot of an enclosing call (A7 reloaded from a saved
// value, a longjmp) the call levels in between leave; else the RTS goes to the
// word A7 holds, a transfer the trampoline hands to the innermost level still
// alive. 1 for the transfer.
TR_COLD int tr_rts_above_slot(uint32_t a7)
{
    const HandoverRts r = handover_rts_rule(g_tarvex_native_frame, a7);
    if (r.way != HandoverRts::kUnwinds) return 1;
    tr_pending() = r.sites;
    return 0;
}

// The RTS decision with the current level's slot known, by A7 alone: at the
// slot the plain return, below it a transfer to the word pushed over it,
// above it as tr_rts_above_slot says. The split count's guess of the levels
// to leave gives way to A7, which is the 68000's.
TR_HOT int tr_rts_at_slot(uint32_t slot)
{
    const uint32_t a7 = g_cpu.A[7];
    if (a7 == slot) return 0;
    // Below the slot the RTS pops a word pushed over it: the 68000 goes there.
    if (a7 < slot) return 1;
    return tr_rts_above_slot(a7);
}

// RTS of a routine without a split count of its own: a count above 3 unwinds
// that many return addresses; 1 when the count is below -3, so the top of the
// stack is an address this chain pushed: the RTS then goes there.
TR_HOT int tr_rts_plain()
{
    const int32_t s = (int32_t)g_rte.split_sp_popped;
    if (s > 3) g_rte.split_sp_popped = 0;  // the count is used up, whichever way returns
    const NativeFrame *f = g_tarvex_native_frame;
    if (f && f->slot) return tr_rts_at_slot(f->slot);
    if (f && (f->exc_top || f->entry)) return 1;  // no native caller to return to
    if (s > 3) tr_pending() = s >> 2;
    return s < -3;
}

// RTS of a routine that keeps the split count L, at displacement d: 1 when the
// top of the stack is an address this routine or its chain pushed (d < 0, or
// L + d below -3).
TR_HOT int tr_rts_kept(int32_t L, int32_t d)
{
    const int32_t t = L + d;
    const bool pushed = d < 0 || t < -3;
    // Without a count of its own above 3 the chain's count is used up,
    // whichever way returns.
    const bool own = d > 0 && t > 3;
    const int32_t s = (int32_t)g_rte.split_sp_popped;
    const bool chain = !pushed && !own && s > 3;
    if (chain) g_rte.split_sp_popped = 0;
    const NativeFrame *f = g_tarvex_native_frame;
    if (f && f->slot) return tr_rts_at_slot(f->slot);
    if (f && (f->exc_top || f->entry)) return 1;  // no native caller to return to
    if (own) tr_pending() = t >> 2;
    else if (chain) tr_pending() = s >> 2;
    return pushed;
}

// Pops SR and PC; returns where the popped SR lay.
TR_HOT uint32_t tr_rte()
{
    uint32_t a = g_cpu.A[7];
    uint16_t s = (uint16_t)tr_rd<1>(a);
    g_cpu.A[7] = a + 2;
    g_cpu.SR = (uint16_t)(s & kSrImplemented);
    g_cpu.PC = tr_rd<2>(g_cpu.A[7]);
    g_cpu.A[7] += 4;
    return a;
}

// An RTE whose frame is not the innermost level's own handler frame, by the
// one RTE rule: an enclosing handler's own frame ends it with the call levels
// above it; a frame whose PC lay at a call level's slot is a return from that
// level (left at its slot for its call site to pop); any other frame the
// native chain cannot follow, and the interpreter goes on at the popped PC
// (off the game fiber, with nowhere to go on from, it is a transfer here).
TR_COLD void tr_rte_other(uint32_t frame)
{
    const HandoverRte r = handover_rte_rule(g_tarvex_native_frame, frame);
    if (r.way == HandoverRte::kEndsHandler) {
        tr_pending() = r.sites + 1;
        return;
    }
    if (r.way == HandoverRte::kReturns) {
        g_cpu.A[7] = r.slot;
        tr_pending() = r.sites;
        return;
    }
    if (!handover_interpret_from(g_cpu.PC & 0xFFFFFF)) tr_tail_computed(g_cpu.PC);
}

// After an RTE that popped the frame at `frame`: the common case is the
// handler's own frame popped by the handler's own routine.
TR_HOT void tr_rte_leave(uint32_t frame)
{
    const NativeFrame *f = g_tarvex_native_frame;
    if (__builtin_expect(f && !f->slot && f->exc_top && f->exc_top == frame, 1)) {
        tr_pending() = 1;
        return;
    }
    tr_rte_other(frame);
}

// ---- special forms ----------------------------------------------------------

// A STOP begun with T set, after its accounting: it does not wait, the trace
// is taken as the interpreter takes it (the frame past the STOP, the new SR
// stacked, the same time) and the game goes on at the handler on the
// interpreter. Translated code hands T over as it sets it, so only code
// handed back with T set gets here.
__attribute__((noinline, cold, noreturn)) inline void tr_stop_traced(uint32_t pc)
{
    uint32_t handler = 0;
    try {
        handler = m68k_exception_enter<TrMem>(g_cpu.A[7], g_cpu.SR, kVecTrace, pc + 4);
    } catch (const M68kDoubleFault &d) {
        m68k_halt_double_fault(d.address, pc);
    }
    tr_account((uint32_t)kTraceCycles);
    handover_interpret_at(handler);
}

TR_HOT void tr_stop(uint32_t pc, uint16_t sr, uint32_t cycles)
{
    const bool traced = g_cpu.SR & kSrT;
    g_cpu.SR = (uint16_t)(sr & kSrImplemented);
    tr_account(cycles);
    if (__builtin_expect(traced, 0)) tr_stop_traced(pc);
    g_clock.current_pc = pc;  // the interrupt taken returns past the STOP
    genesis_stop_until_interrupt();
}

// The marked interrupt-wait loop: without the exact clock, hand the line back.
// Only the yield is out of line, so the loop's way back stays on the hot path.
TR_COLD void tr_irq_wait_yield()
{
    g_bus_watch.accesses = 0;
    if (g_game.stack_top && s_current == s_game_fiber) game_stack_note("irq-poll", __builtin_frame_address(0));
    g_game.yield_site = kYieldIrqWait;
    fiber_switch(s_main_fiber);
}

TR_HOT void tr_irq_wait_poll()
{
    if (__builtin_expect(!g_clock.started && !g_line_slice_budget.irq_service && s_main_fiber, 0))
        tr_irq_wait_yield();
}

// An exception the instruction takes (ILLEGAL, zero divide, CHK, TRAPV,
// privilege violation, lines A and F, TRAP): the frame stacked with the
// return address `ret`, SR in supervisor state. Returns the handler address
// from the vector. A7 odd halts the 68000.
TR_OUTLINE uint32_t tr_exception_enter(uint32_t vector, uint32_t ret)
{
    try {
        return m68k_exception_enter<TrMem>(g_cpu.A[7], g_cpu.SR, vector, ret);
    } catch (const M68kDoubleFault &d) {
        m68k_halt_double_fault(d.address, g_clock.current_pc);
    }
}

// After the instruction's accounting: the handler runs nested through the
// dispatch, as an interrupt handler does, until its RTE; the unwinding that
// RTE starts ends here. Returns the address the RTE went back to, or where a
// handler that dropped its frame went (`exc_top`: the stacked SR).
TR_OUTLINE uint32_t tr_exception_run(uint32_t handler, uint32_t exc_top)
{
    const HandoverBookkeeping saved = handover_handler_begin(false);
    uint32_t went = 0;
    const int dropped = tarvex_run_handler(handler, exc_top, &went);
    // A dropped frame goes on at `went` on this level, which lives: its
    // bookkeeping is back as after an RTE.
    handover_handler_rte(saved);
    return dropped ? went : g_cpu.PC & 0xFFFFFF;
}

