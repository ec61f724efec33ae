// Interpreter drivers: framed runs, interrupt-handler runs and the
// forced-interpreter main loop, with the time each interpreted instruction
// costs.
//
// In forced-interpreter mode and on the dispatch-miss floor the interpreter
// stands in for translated code: the instruction boundary runs before every
// instruction, exact costs are charged in the same order translated code
// charges them, interrupts are entered at the boundary, and STOP waits for the
// next interrupt (unless it began traced). A test ROM then gives the same
// per-frame state interpreted and translated, with or without routines
// missing from the translation.
// Other framed runs (tests, tools) charge the fixed estimate without a
// boundary.
#include "m68k_interp.h"

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "bad_value.h"
#include "crash_report.h"
#include "bus.h"
#include "dispatch.h"
#include "fiber.h"
#include "game_fiber.h"
#include "handover/handover.h"
#include "m68k_bus_mem.h"
#include "m68k_exec.h"
#include "m68k_icache.h"
#include "machine_records.h"
#include "time_keeping.h"
#include "translated.h"

uint64_t g_m68ki_insn_count;

namespace {

using BusMem = M68kBusMem;

// The exact steps' operand accesses take translated code's inline paths for
// ROM and work RAM, which do what the accessors do there.
struct ExactMem : TrMem {
    static uint16_t peek16(uint32_t a) { return M68kBusMem::peek16(a); }
    static void sr_written() { M68kBusMem::sr_written(); }
    static void dummy_read(int on) { M68kBusMem::dummy_read(on); }
};

// How the interpreter drives the game.
struct InterpDrive {
    int force_interp = -1;  // GENESIS_FORCE_INTERP, -1 until read
    // The last instruction run by the inline loop was plain (see plain_op).
    bool after_plain = false;
    int64_t waitvbl_pc = -1;  // GENESIS_COSIM_WAITVBL_PC, -1 until read
};
InterpDrive s_drive;

// Where the 68000 goes on: ROM and work RAM, or any odd address, whose fetch
// takes the address error rather than running what lies there.
inline bool pc_in_code(uint32_t pc) { return (pc & 1) || pc <= 0x3FFFFF || pc >= 0xFF0000; }

// Accounting of translated code's form 1 (the budget check only when it would
// do anything).
inline void account(uint32_t cycles) { tr_account(cycles); }

void charge_estimate(const DecodedInsn &in)
{
    int c = interp_estimate_cycles(in);
    account(c < 0 ? 4u : (uint32_t)c);
}

inline int fail_illegal_ea(const DecodedInsn &in)
{
    g_m68ki_bad_pc = in.pc;
    g_m68ki_bad_op = in.words[0];
    return 1;
}

// An instruction at an odd address is never fetched: the address error is
// taken there instead. kExecDone or kExecHalted.
template <class Mem> int fetch_fault(uint32_t pc, M68kExecFacts &facts)
{
    uint32_t next = 0;
    const int r = m68k_exec_fetch_fault_t<Mem>(pc, &next, &facts);
    if (r != kExecDone) return r;
    g_cpu.PC = next & 0xFFFFFF;
    account((uint32_t)kAddressErrorCycles);
    return kExecDone;
}

// After an instruction that began with T set in `sr_before`: the trace
// exception, at its time. kExecDone or kExecHalted.
template <class Mem> int trace_after(uint16_t sr_before, M68kExecFacts &facts)
{
    if (__builtin_expect(!(sr_before & kSrT), 1)) return kExecDone;
    int st = kExecDone;
    const uint32_t pc = g_cpu.PC;
    const uint32_t to = m68k_exec_trace_t<Mem>(pc, facts, &st);
    if (st != kExecDone || to == pc) return st;
    g_cpu.PC = to & 0xFFFFFF;
    account((uint32_t)kTraceCycles);
    if (!facts.exception) facts.exception = (uint8_t)kVecTrace;  // a frame was pushed
    return kExecDone;
}

// Floor step: execute, then charge the estimate (an exception taken costs its
// exact time). 0, or a kExec... status (stop).
int step_estimate(const DecodedInsn &in, M68kExecFacts &facts)
{
    if (__builtin_expect(in.pc & 1, 0)) return fetch_fault<BusMem>(in.pc, facts);
    const uint16_t sr_before = g_cpu.SR;
    s_illegal_ea = 0;
    uint32_t next = 0;
    if (const int r = m68k_exec_one(in, &next, &facts)) return r;
    if (s_illegal_ea) return fail_illegal_ea(in);
    g_cpu.PC = next & 0xFFFFFF;
    if (facts.exception) account((uint32_t)m68k_charged_cycles(in, facts));
    else charge_estimate(in);
    return trace_after<BusMem>(sr_before, facts);
}

// A register-count shift's extra time may cross the refresh point.
void shift_refresh_lookahead(uint32_t n) { qz5_refresh_lookahead(2 * n); }

// The boundary before an instruction, with its common case inline.
inline void boundary_exact(uint32_t pc, uint32_t extra, int32_t nominal) { qz5_boundary(pc, extra, nominal); }

// Forced-mode body after the boundary: the instruction, then its exact time.
// `cost` gives the charged cost from the run-time facts.
template <class Cost> int body_exact(const DecodedInsn &in, M68kExecFacts &facts, Cost cost)
{
    // A STOP begun with T set does not wait: it runs as the instruction it
    // is, with the trace as its exception.
    if (in.op == kOpStop && (g_cpu.SR & (kSrS | kSrT)) == kSrS) {
        const uint32_t pc = in.pc;
        g_cpu.SR = (uint16_t)(in.imm & kSrImplemented);
        account(4);
        g_clock.current_pc = pc;  // the interrupt taken returns past the STOP
        genesis_stop_until_interrupt();  // leaves PC where the 68000 goes on
        g_cpu.PC &= 0xFFFFFF;
        return 0;
    }

    const uint16_t sr_before = g_cpu.SR;
    const bool call = in.op == kOpJsr || in.op == kOpBsr;
    if (call) account((uint32_t)cost(facts));  // calls account before the push
    s_illegal_ea = 0;
    uint32_t next = 0;
    if (const int r = m68k_exec_one_t<ExactMem>(in, &next, &facts)) return r;
    if (s_illegal_ea) return fail_illegal_ea(in);
    g_cpu.PC = next & 0xFFFFFF;
    if (call) {
        // A push at an odd A7: the address error's time after the call's.
        if (facts.exception) account((uint32_t)kAddressErrorCycles);
        return trace_after<ExactMem>(sr_before, facts);
    }

    if (facts.exception) {
        // taken instead of the rest of the instruction: its own time only
    } else if (in.op == kOpDivu) {
        qz5_divu_timing(facts.dividend, facts.divisor);
    } else if (in.op == kOpDivs) {
        qz5_divs_timing((int32_t)facts.dividend, (int16_t)facts.divisor);
    } else if (in.op >= kOpAsr && in.op <= kOpRol && in.reg >= 0 && facts.shift_count) {
        shift_refresh_lookahead(facts.shift_count);
    }
    account((uint32_t)cost(facts));
    return trace_after<ExactMem>(sr_before, facts);
}

// Forced-mode step, in translated code's order: boundary, body, accounting.
int step_exact(const DecodedInsn &in, M68kExecFacts &facts)
{
    s_drive.after_plain = false;
    if (__builtin_expect(in.pc & 1, 0)) {
        boundary_exact(in.pc, 0, kAddressErrorCycles);
        return fetch_fault<ExactMem>(in.pc, facts);
    }
    boundary_exact(in.pc, (uint32_t)m68k_extra_cycles(in), m68k_nominal_cycles(in));
    return body_exact(in, facts, [&](const M68kExecFacts &f) { return m68k_charged_cycles(in, f); });
}

// True for an instruction that, run without an exception, changes nothing the
// boundary's stop note rests on except through the accessors' slow paths and
// the budget check (which note again or clear it): no SR write, no
// exception, no extra time after its charge.
inline bool plain_op(uint32_t op)
{
    return !m68k_privileged(op) && op != kOpTrap && op != kOpTrapv && op != kOpChk && op != kOpDivu &&
           op != kOpDivs;
}

// The boundary of the inline loop. After a plain instruction run by this loop,
// the stop noted at the last full boundary (or slow access) still holds, and
// the common case takes only the clock comparison with it: what translated
// code's runs do, with the cycles taken from the counter.
__attribute__((always_inline)) inline void boundary_after(uint32_t pc, uint32_t extra, int32_t nominal)
{
    const uint32_t counter = g_cycles.counter, stamp = g_clock.last_stamp;
    const uint64_t master = qz5_master_after(counter - stamp);
    if (__builtin_expect(s_drive.after_plain && counter >= stamp && master < g_clock.run_stop, 1)) {
        g_clock.last_stamp = counter;
        qz5_boundary_pass(pc, extra, nominal, master);
        return;
    }
    qz5_boundary(pc, extra, nominal);
    g_clock.run_stop = tr_run_stop();
}

// The same step for the instruction at pc, decoded once and kept. It runs on
// a copy: the boundary may run handlers that reuse the slot, and the game may
// be suspended inside the instruction and resumed on a restored stack.
// `facts` and `op` tell the caller what ran.
__attribute__((always_inline)) inline int step_exact_at(uint32_t pc, M68kExecFacts &facts, uint32_t &op)
{
    if (__builtin_expect(pc & 1, 0)) {
        s_drive.after_plain = false;
        op = kOpNone;
        boundary_exact(pc, 0, kAddressErrorCycles);
        if (g_cpu.PC != pc) {  // an interrupt's RTE went elsewhere
            facts = M68kExecFacts{};
            return 0;
        }
        return fetch_fault<ExactMem>(pc, facts);
    }
    const M68kCachedInsn *e = m68k_icache_fetch(pc);
    const M68kInsnRun run = e->run;
    op = run.in.op;

    boundary_after(pc, (uint32_t)e->extra, e->nominal);
    s_drive.after_plain = false;  // until this one has run
    if (__builtin_expect(g_cpu.PC != pc, 0)) {
        // An interrupt's RTE went elsewhere: the 68000 goes on there.
        op = kOpNone;
        facts = M68kExecFacts{};
        return 0;
    }
    facts = M68kExecFacts{};
    const int r = body_exact(run.in, facts, [&](const M68kExecFacts &f) { return m68k_icache_charged(run, f); });
    s_drive.after_plain = r == 0 && !facts.exception && plain_op(op);
    return r;
}

// The floor stands in for a missing translated routine, so it keeps its time.
inline bool exact_mode() { return s_in_floor || genesis_force_interp(); }

// One instruction; `facts` tells the caller whether it took an exception.
inline int step(const DecodedInsn &in, M68kExecFacts &facts)
{
    facts = M68kExecFacts{};
    return exact_mode() ? step_exact(in, facts) : step_estimate(in, facts);
}

// Exception frames and RTEs nest: +1 for an exception taken, -1 for an RTE
// executed. Returns the instruction's change of that depth.
inline int exception_nesting(uint32_t op, const M68kExecFacts &facts)
{
    if (facts.exception) return 1;
    return op == kOpRte ? -1 : 0;
}

// A floor run's closing RTS or RTR, as a translated return performs it: the
// boundary, RTR's condition codes, the native callers to unwind for `popped`
// bytes beyond the return slot (with the displacement the transfer handed
// over), the charge; the return address stays on the stack for the native
// caller.
void return_boundary(const DecodedInsn &in)
{
    const LineSliceBudget &b = g_line_slice_budget;
    if (b.interleave && !b.irq_service)
        qz5_instruction_boundary(in.pc, (uint32_t)m68k_extra_cycles(in), m68k_nominal_cycles(in));
    if (in.op == kOpRtr) {
        g_cpu.SR = m68k_ccr_replace(g_cpu.SR, (uint16_t)m68k_read16(g_cpu.A[7]));
        g_cpu.A[7] += 2;
    }
}

void finish_return_exact(const DecodedInsn &in, int32_t popped)
{
    return_boundary(in);
    g_rte.split_sp_popped = 0;
    if (popped > 3) *g_rte.pending = popped >> 2;
    account((uint32_t)m68k_charged_cycles(in, M68kExecFacts{}));
}

// The interpreter cannot go on: a double fault halts the 68000; PC outside
// ROM and work RAM, or an operand the decoder let through that the 68000
// never sees, park the game where it stopped.
// An exception the floor's code took, by its frame (where the SR lies) and
// the PC it pushed.
struct ExceptionTaken {
    uint32_t frame;
    uint32_t pushed;
};

// A handler whose RTE sends the floor's code elsewhere than the PC its
// exception pushed (one that skips an inline argument, or catches an error)
// names code translated routines should start at: the next build gets it as
// a found address, as the floor's jump targets are.
void note_exception_return(const DecodedInsn &in, const M68kExecFacts &facts, uint32_t before_sp, uint32_t next_pc,
                           ExceptionTaken *taken, int &count)
{
    while (count > 0 && g_cpu.A[7] > taken[count - 1].frame + 6) --count;
    if (facts.exception) {
        if (count < 16) {
            const uint32_t frame = m68k_frame_sr_at(facts.exception, g_cpu.A[7]);
            // Instructions that fault stack their own PC; the rest the next one's.
            const bool own = in.op == kOpInvalid;
            taken[count++] = {frame, own ? in.pc : next_pc};
        }
        return;
    }
    if (in.op != kOpRte || count == 0 || before_sp != taken[count - 1].frame) return;
    const uint32_t pushed = taken[--count].pushed;
    if ((g_cpu.PC & 0xFFFFFF) != pushed) m68k_discover_add(g_cpu.PC);
}

// Has the 68000 left the handler the floor's level runs in (A7 above its
// frame: the frame dropped, or A7 moved to another task's stack)? A floor run
// that outlived it would take every later interrupt a native level deeper.
bool floor_left_handler(const NativeFrame *level, uint32_t a7)
{
    for (const NativeFrame *f = level; f; f = f->enclosing) {
        if (f->exc_top) return !tarvex_level_lives(f, a7);
        if (!f->slot) return false;  // an entry or a plain native call: no handler beneath
    }
    return false;
}

[[noreturn]] void halt_and_park(int st)
{
    if (st == kInterpHalted) m68k_halt_double_fault(g_m68ki_bad_pc, g_cpu.PC);
    std::fprintf(stderr, "[FORCE_INTERP] HALT at PC=$%06X op=$%04X \xE2\x80\x94 parking (%s)\n", g_m68ki_bad_pc,
                 g_m68ki_bad_op,
                 st == kInterpLeftCode ? "the 68000 left ROM and work RAM" : "an operand the decoder let through");
    std::fflush(stderr);
    for (;;) {
        g_game.yield_site = kYieldReturnedEntry;
        if (!s_main_fiber || s_current == s_main_fiber) std::abort();  // no scheduler to park on
        fiber_switch(s_main_fiber);
    }
}

uint32_t waitvbl_pc()
{
    if (s_drive.waitvbl_pc < 0) {
        // The 68000's 24 address lines.
        s_drive.waitvbl_pc =
            bad_value_hex("GENESIS_COSIM_WAITVBL_PC", std::getenv("GENESIS_COSIM_WAITVBL_PC"), 0, 0xFFFFFF, 0, "none");
    }
    return (uint32_t)s_drive.waitvbl_pc;
}

}  // namespace

int m68k_exec_one(const DecodedInsn &insn, uint32_t *next, M68kExecFacts *facts)
{
    return m68k_exec_one_t<BusMem>(insn, next, facts);
}

int exec_one(const DecodedInsn &insn, uint32_t *next)
{
    M68kExecFacts facts{};
    return m68k_exec_one_t<BusMem>(insn, next, &facts);
}

int m68k_interp_step_exact(const DecodedInsn &in, M68kExecFacts *facts)
{
    *facts = M68kExecFacts{};
    return step_exact(in, *facts);
}

void m68k_interp_return_exact(const DecodedInsn &in)
{
    return_boundary(in);
    account((uint32_t)m68k_charged_cycles(in, M68kExecFacts{}));
}

int genesis_force_interp_parse(const char *value) { return value && *value && *value != '0'; }

int genesis_force_interp()
{
    if (s_drive.force_interp < 0) {
        s_drive.force_interp = genesis_force_interp_parse(std::getenv("GENESIS_FORCE_INTERP"));
        if (s_drive.force_interp)
            std::fprintf(stderr, "[FORCE_INTERP] enabled \xE2\x80\x94 m68k_interp drives the game\n");
    }
    return s_drive.force_interp;
}

int m68k_interp_run_framed(uint32_t entry, uint32_t *out)
{
    busview_install();
    g_cpu.PC = entry & 0xFFFFFF;
    g_m68ki_insn_count = 0;
    g_m68ki_discover_count = 0;
    *out = 0;
    int depth = 0;
    // The floor stands in for a translated routine: its run ends at the return
    // that pops at or above the stack slot it started with, so a PEA+RTS jump
    // inside it runs on. It keeps the machine's time and yields every line, so
    // a routine that never returns (a main loop) runs on too; the
    // instruction watchdog still ends a run that stops yielding.
    const bool floor = s_in_floor != 0;
    const uint32_t entry_sp = g_cpu.A[7];
    const int32_t entry_split = floor ? (int32_t)g_rte.split_sp_popped : 0;
    // A level with a native caller ends the run at the return that reaches
    // its slot, however the missed code was reached (a call, or a jump with
    // words pushed over the slot): A7 says it, not the split count.
    const NativeFrame *level = floor ? g_tarvex_native_frame : nullptr;
    const bool at_slot = level && level->slot;
    // Exceptions the floor's code took, by frame, with where they return.
    ExceptionTaken taken[16];
    int taken_count = 0;
    DecodedInsn in;
    while (pc_in_code(g_cpu.PC)) {
        m68k_decode(g_cpu.PC, &in);
        // At an odd PC nothing is fetched: the step takes the address error.
        if (!(in.pc & 1) && (in.op == kOpRts || in.op == kOpRtr)) {
            const uint32_t slot = in.op == kOpRts ? g_cpu.A[7] : g_cpu.A[7] + 2;
            if (floor && at_slot && (int32_t)(slot - level->slot) >= 0) {
                // As a translated return, by the one RTS rule: the levels
                // whose slots lie below the one it pops leave; a slot no
                // level holds leaves them all, and the floor's caller makes
                // the return a transfer.
                const HandoverRts r = handover_rts_rule(level, slot);
                const int32_t sites = r.way == HandoverRts::kLeaves ? kUnwindAll : r.sites;
                finish_return_exact(in, sites * 4);
                *out = glue_peek32(g_cpu.A[7]) & 0xFFFFFF;  // the caller reads it again
                return kInterpReturned;
            }
            if (floor && !at_slot && (int32_t)(slot - entry_sp) >= 0) {
                // As a translated return: bytes popped beyond the entry's
                // return slot (with the displacement handed over by the
                // transfer) unwind that many native callers.
                finish_return_exact(in, entry_split + (int32_t)(slot - entry_sp));
                *out = glue_peek32(g_cpu.A[7]) & 0xFFFFFF;  // the caller reads it again
                return kInterpReturned;
            }
            if (!floor && depth == 0) {
                *out = m68k_read32(slot) & 0xFFFFFF;
                return kInterpReturned;
            }
        }
        M68kExecFacts facts;
        const uint32_t before_sp = g_cpu.A[7];
        const uint32_t next_pc = (in.pc + (uint32_t)in.length) & 0xFFFFFF;
        // An RTE popping a frame the floor's own code took returns inside the run.
        const bool own_frame = taken_count > 0 && before_sp == taken[taken_count - 1].frame;
        if (const int r = step(in, facts)) return r == kExecHalted ? kInterpHalted : kInterpUnsupported;
        if (in.op == kOpJsr || in.op == kOpBsr) ++depth;
        else if (in.op == kOpRts || in.op == kOpRtr) --depth;
        if (floor && in.op == kOpRte && !facts.exception && !own_frame) {
            // As a translated RTE, by the one RTE rule; one that sets T
            // leaves traced code to the interpreter, as translated code does.
            const HandoverRte r = handover_rte_rule(level, before_sp);
            if ((g_cpu.SR & kSrT) && game_fiber_bottom_armed()) return kInterpHandOver;
            if (r.way == HandoverRte::kEndsHandler) {
                *g_rte.pending = r.sites + 1;
                return kInterpRteEnded;
            }
            if (r.way == HandoverRte::kReturns) {
                g_cpu.A[7] = r.slot;  // the call site pops it, as after an RTS
                g_rte.split_sp_popped = 0;
                *g_rte.pending = r.sites;
                *out = glue_peek32(r.slot) & 0xFFFFFF;
                return kInterpReturned;
            }
            if (game_fiber_bottom_armed()) return kInterpHandOver;
        } else if (floor && !facts.exception && (g_cpu.PC & 0xFFFFFF) != next_pc &&
                   floor_left_handler(level, g_cpu.A[7]) && game_fiber_bottom_armed()) {
            return kInterpHandOver;
        }
        if (floor) note_exception_return(in, facts, before_sp, next_pc, taken, taken_count);
        if (++g_m68ki_insn_count > kInterpInsnLimit && !floor) {
            g_m68ki_bad_pc = g_cpu.PC;
            return kInterpLimit;
        }
    }
    g_m68ki_bad_pc = g_cpu.PC;
    return kInterpLeftCode;
}

void m68k_interp_take_interrupt(int level)
{
    busview_install();
    s_drive.after_plain = false;
    // The vector is read without bus bookkeeping, as a translated entry has none.
    g_cpu.PC = glue_peek32((uint32_t)(24 + level) * 4) & 0xFFFFFF;
    const uint32_t exc_top = g_cpu.A[7];  // the stacked SR
    // Exceptions the handler takes (TRAPs) are known by where their frames
    // lie: a frame is gone once A7 rises above it, by an RTE or by a handler
    // that pops SR and returns with RTS, as the 68000 has no other record.
    uint32_t nested[32];
    int depth = 0;
    for (;;) {
        const uint32_t pc = g_cpu.PC;
        if (!pc_in_code(pc)) {
            g_m68ki_bad_pc = pc;
            halt_and_park(kInterpLeftCode);
        }
        M68kExecFacts facts;
        uint32_t op;
        if (const int r = step_exact_at(pc, facts, op))
            halt_and_park(r == kExecHalted ? kInterpHalted : kInterpUnsupported);
        const int nest = exception_nesting(op, facts);
        const int was = depth;
        while (depth > 0 && g_cpu.A[7] > nested[depth - 1]) --depth;
        if (nest > 0 && depth < (int)(sizeof nested / sizeof nested[0])) {
            nested[depth++] = m68k_frame_sr_at(facts.exception, g_cpu.A[7]);
        } else if (nest < 0 && was == 0) {
            return;  // the handler's own RTE: interrupted state restored
        }
        // A7 raised above its frame (a stack reset, a soft reset): the
        // handler ends without an RTE and the 68000 goes on where it is.
        if (depth == 0 && g_cpu.A[7] > exc_top) return;
    }
}

namespace {

// True for an instruction that may have transferred control elsewhere than
// the next instruction without pushing a level.
inline bool transfer_op(uint32_t op)
{
    return op == kOpJmp || op == kOpBra || op == kOpBcc || op == kOpDbcc || op == kOpRts || op == kOpRtr ||
           op == kOpRte;
}

// The loop; `kWatched` keeps `*live_top` and hands the game back.
template <bool kWatched> [[noreturn]] void drive_mainloop(uint32_t start, uint32_t *live_top)
{
    static_assert(std::is_trivially_destructible_v<DecodedInsn> && std::is_trivially_destructible_v<M68kExecFacts>,
                  "a restart from the fiber's bottom skips this frame");
    busview_install();
    s_drive.after_plain = false;
    g_cpu.PC = start & 0xFFFFFF;
    const uint32_t wait = waitvbl_pc();
    // Forced, the interpreter runs everything; else it is the net beneath
    // the translated routines and hands each call to one back to them.
    const bool native_calls = !genesis_force_interp() && s_dispatch_rows != 0;
    int st;
    for (;;) {
        const uint32_t pc = g_cpu.PC & 0xFFFFFF;
        if (wait && pc == wait) {
            s_drive.after_plain = false;
            g_cpu.SR = 0x2300;
            if (!g_line_slice_budget.irq_service && !g_slice.irq_in_progress) {
                g_bus_watch.accesses = 0;
                g_slice.native_vblank_completed = 0;
                glue_yield_for_vblank();
            }
            g_cpu.PC = glue_peek32(g_cpu.A[7]) & 0xFFFFFF;
            g_cpu.A[7] += 4;
            continue;
        }
        if (!pc_in_code(pc)) {
            g_m68ki_bad_pc = pc;
            st = kInterpLeftCode;
            break;
        }
        M68kExecFacts facts;
        uint32_t op;
        if (const int r = step_exact_at(pc, facts, op)) {
            st = r == kExecHalted ? kInterpHalted : kInterpUnsupported;
            break;
        }
        if ((op == kOpJsr || op == kOpBsr) && native_calls) {
            // A call to a translated routine's entry runs natively, with this
            // loop's level beneath it; its return comes back here.
            if (const DispatchEntry *e = tarvex_lookup(g_cpu.PC & 0xFFFFFF)) {
                if constexpr (kWatched) {
                    if (g_cpu.A[7] > *live_top) *live_top = g_cpu.A[7];
                }
                s_drive.after_plain = false;
                handover_interp_call(e->address, e->routine);
                continue;
            }
        }
        if constexpr (kWatched) {
            // A level lives while A7 is at or below the highest address one
            // holds; once A7 is above it, a new level's is the highest.
            const uint32_t a7 = g_cpu.A[7];
            if (op == kOpJsr || op == kOpBsr || facts.exception) {
                if (a7 > *live_top) *live_top = a7;
            } else if (a7 > *live_top && transfer_op(op) && tarvex_lookup(g_cpu.PC & 0xFFFFFF)) {
                s_drive.after_plain = false;
                handover_back_native(g_cpu.PC);
            }
        }
    }
    halt_and_park(st);
}

}  // namespace

void interp_drive_mainloop(uint32_t start, uint32_t *live_top)
{
    if (live_top) drive_mainloop<true>(start, live_top);
    drive_mainloop<false>(start, nullptr);
}
