// The hand-over between translated routines and the interpreter, in the
// 68000's terms. Everything here runs on the game fiber (or a test's thread
// standing in for it); nothing takes a lock.
//
// Native levels. A translated routine runs on the native stack as one level
// (NativeFrame), with the trampoline of its tail transfers. A level holds its
// place on the 68000 stack by one address: a call level by `slot`, where its
// return address lies; a handler level by `exc_top`, where its exception
// frame's SR lies; an entry level (the fiber's bottom, a test's call) holds
// nothing known. A level lives while the 68000 stack still holds what it
// holds: A7 at or below that address (handover_level_lives). Once A7 has
// risen above it (a dropped return, A7 reloaded, a stack reset) the 68000 has
// left it, whatever native frames still stand for it.
//
// RTS (handover_rts_rule). By A7 against the innermost call level's slot: at
// the slot a plain return to the native caller (which pops the slot and
// checks the address there); below it a transfer to the word pushed over it;
// above it the call levels whose slots A7 passed leave with it, down to the
// level whose slot A7 names (or all of them: the return is then a transfer
// from the level left). At a handler or entry level, which no native caller
// waits for, the RTS goes where the 68000's RTS goes.
//
// RTE (handover_rte_rule). By the frame it pops: the innermost handler's own
// frame ends that handler (its call levels with it); a frame whose PC lay at
// a call level's slot is a return from that level (RTE used in place of RTS);
// any other frame (one pushed to jump, a task's frame on another stack, a
// frame a floor run entered) is one the native chain cannot follow: the
// interpreter takes over there. A floor run's RTE follows the same rule, but
// for the frame of an exception its own code took, which returns inside the
// run; a floor run whose handler's frame A7 has left hands over too.
//
// Exceptions. An exception an instruction takes (TRAP, zero divide, CHK ...)
// and an interrupt push their frame and run the handler natively as a handler
// level, nested in the code they stopped, until its RTE. A handler whose RTE
// comes back elsewhere than where it stopped the code, or that raised A7 above
// its frame without an RTE (a soft reset), leaves the stopped native code: the
// game goes on at the new PC from the bottom of its fiber.
//
// Taking over (handover_interpret_from). Wherever native code meets what its
// chain cannot follow, the exact 68000 state is in g_cpu with PC at the
// instruction the 68000 runs next: the native levels are skipped from the
// fiber's bottom and the interpreter goes on from there along the 68000's own
// stack. Nothing is run twice and nothing is guessed.
//
// Giving back ("safe"). The interpreter runs translated code again as soon as
// no native frame would need what the interpreter knows: (1) at a call
// (JSR/BSR) to a translated routine's entry, which runs natively on a call
// level whose slot is the return address the interpreter pushed; when that
// level returns, the interpreter pops the slot and goes on
// (handover_interp_call); (2) at a transfer to a routine's entry once A7 lies
// above every level that lived when it took over (no level of its own pushed
// since): the game goes back to translated routines from the fiber's bottom.
// After a state-file load no level lives beneath the interpreter, so (2)
// applies at its first transfer to a routine's entry that is not inside a
// call of its own.
#pragma once

#include <cstdint>
#include <type_traits>

typedef void (*TranslatedRoutine)(void);

// ---- native levels ----------------------------------------------------------

// Every field has one meaning. Frames live on the game fiber's stack and may
// be skipped by a restart from its bottom: nothing here may need a destructor.
struct NativeFrame {
    int32_t pending;  // 1 when a transfer waits to run
    uint32_t target;  // the waiting transfer's 24-bit 68000 address
    NativeFrame *enclosing;
    TranslatedRoutine routine;  // the waiting transfer's routine, or null: resolve `target`
    uint32_t slot = 0;     // a call level: where its return address lies
    uint32_t exc_top = 0;  // a handler level: where its stacked SR lies
    int32_t entry = 0;     // 1: the fiber's entry level, which no native caller waits for
    // A handler level that dropped its frame without an RTE: 1, and the
    // address the transfer that dropped it went to.
    int32_t dropped = 0;
    uint32_t went = 0;
};
static_assert(std::is_trivially_destructible_v<NativeFrame>, "a restart skips native frames");

// An unwind count that leaves every call level of the chain (a return to a
// slot no level holds): the level left last makes it a transfer.
inline constexpr int32_t kUnwindAll = 1 << 20;

// Where the level `f` holds the 68000 stack; 0 not known (an entry).
inline uint32_t tarvex_level_top(const NativeFrame *f) { return f->slot ? f->slot : f->exc_top; }

// Is this native level still alive at A7 = `a7`: does the 68000 stack still
// hold its return address (or exception frame), at or above A7? A level
// whose hold is not known counts as alive. The one liveness rule: the
// trampoline, the returns, the floor, RAM code and the restarts ask it.
inline bool tarvex_level_lives(const NativeFrame *f, uint32_t a7) {
    const uint32_t top = tarvex_level_top(f);
    return !top || a7 <= top;
}

// True when a level of the chain from `innermost` outward, the outermost
// (the fiber's bottom entry) left out, is alive at `a7`; `*top` is then the
// highest address such a level holds (0 for one whose hold is not known).
bool tarvex_chain_lives(const NativeFrame *innermost, uint32_t a7, uint32_t *top);

// ---- the return rules ---------------------------------------------------------

// What an RTS (or a return run by the interpreter for a native caller) that
// pops the word at `a7` does to the chain from `innermost`.
struct HandoverRts {
    enum Way : int32_t {
        kAtSlot,   // the innermost call level returns to its native caller
        kPushed,   // below its slot: a transfer to the word pushed over it
        kUnwinds,  // `sites` call levels leave; the next one's slot is `a7`
        kLeaves,   // no call level holds `a7`: all `sites` leave, then a transfer
        kNoCaller, // a handler or entry level: the RTS goes where the 68000's goes
    } way;
    int32_t sites;
};
HandoverRts handover_rts_rule(const NativeFrame *innermost, uint32_t a7);

// What an RTE that popped the frame whose SR lay at `frame` does.
struct HandoverRte {
    enum Way : int32_t {
        kEndsHandler,  // the innermost handler's own frame: `sites` call levels above it leave with it
        kReturns,      // the popped PC lay at a call level's slot: `sites` levels above it leave, it returns
        kHandOver,     // a frame the chain does not hold: the interpreter goes on at the popped PC
    } way;
    int32_t sites;
    uint32_t slot;  // kReturns: the slot of the level that returns
};
HandoverRte handover_rte_rule(const NativeFrame *innermost, uint32_t frame);

// ---- the bookkeeping of a handler ----------------------------------------------

// The hand-over's bookkeeping of the code a handler (or a floor run) stops:
// saved as one record when the handler starts, given back at its RTE, and
// ended when the handler drops its frame and that code is left.
struct HandoverBookkeeping {
    int32_t irq_depth;  // interrupt handlers running natively (g_clock.irq_depth)
    int32_t unwind;     // native levels an RTS was unwinding (*g_rte.pending)
    uint32_t split;     // bytes a split return popped (g_rte.split_sp_popped)
    int32_t in_floor;   // a floor run was on (s_in_floor)
    int32_t stop_wait;  // the code sat in STOP (g_catchup.waiting_for_irq)
};
static_assert(std::is_trivially_destructible_v<HandoverBookkeeping>, "a restart skips native frames");

HandoverBookkeeping handover_save(void);
void handover_restore(const HandoverBookkeeping &saved);
// A handler starts: the stopped code's bookkeeping is saved and the handler
// gets its own (nothing to unwind, no split, off the floor; an interrupt
// counts in the depth; a STOP it ends stays noted until the wait returns).
HandoverBookkeeping handover_handler_begin(bool interrupt);
// The handler's RTE: the stopped code's bookkeeping is back.
inline void handover_handler_rte(const HandoverBookkeeping &saved) { handover_restore(saved); }
// The handler dropped its frame and the stopped code is left with it: the
// depth is as before the handler, the rest ends.
void handover_handler_dropped(const HandoverBookkeeping &saved);

// ---- taking over and giving back ------------------------------------------------

// Runs an interrupt's handler (its frame pushed at `exc_top`, SR set) as the
// run's mode says: natively, or interpreted until its RTE. Returns 1 when a
// native handler dropped its frame instead (A7 raised above it) and went on
// at `*went`, else 0.
int handover_run_interrupt(int level, uint32_t exc_top, uint32_t *went);
// After the handler's time is charged: what its end means for the code it
// stopped at `return_pc`. Back there, the stopped code's bookkeeping is back;
// a dropped frame, or an RTE that went elsewhere while native code was
// stopped, leaves that code, and the game goes on at the new PC from the
// fiber's bottom (no return then).
void handover_interrupt_end(const HandoverBookkeeping &saved, int dropped, uint32_t went, uint32_t return_pc);

// A handler dropped its frame (A7 raised above it) and went on at `went`
// without an RTE: the code it stopped is left too, and the game goes on at
// `went` from the fiber's bottom, natively when no level beneath lives, else
// on the interpreter. Fatal off the game fiber.
[[noreturn]] void handover_after_dropped(uint32_t went);

// The interpreter a restart left watching found no level beneath alive at a
// transfer to `pc`, a translated routine's entry: the game goes back to the
// translated routines there, from the bottom of its fiber.
[[noreturn]] void handover_back_native(uint32_t pc);

// The interpreter takes over at `pc` with the 68000 state in g_cpu: the
// native levels are left from the fiber's bottom (those still alive at A7
// are followed on the 68000's stack). Off the game fiber (a test calling a
// routine directly) there is no bottom to go on from: false, nothing done.
bool handover_interpret_from(uint32_t pc);
// The same where native code cannot go on at all (an exception taken
// mid-instruction, the trace bit set): fatal off the game fiber.
[[noreturn]] void handover_interpret_at(uint32_t pc);

// The interpreter runs the translated routine `routine` (entry `target`)
// called by a JSR/BSR it has just executed (return address pushed at A7):
// natively, on a call level with that slot. Returns once the level returned
// with g_cpu.PC where the 68000 goes on (the return popped, as the 68000's
// RTS pops it).
void handover_interp_call(uint32_t target, TranslatedRoutine routine);

// How often the hand-over paths ran since start (statistics: tests of
// control flow count which paths their programs reached).
struct HandoverCounts {
    uint64_t dropped_handler;   // a handler left its frame without an RTE
    uint64_t left_pushed;       // a transfer left pushed frames for a live level beneath
    uint64_t ram_code;          // work-RAM code run by the dispatch
    uint64_t restarts;          // the game went on from the bottom of its fiber
    uint64_t restarts_interp;   // ... on the interpreter
    uint64_t back_native;       // the interpreter a restart left handed the game back to translated routines
    uint64_t taken_over;        // the interpreter took over where native code could not follow
    uint64_t interp_calls;      // calls the interpreter ran natively
};
extern HandoverCounts g_handover_counts;
