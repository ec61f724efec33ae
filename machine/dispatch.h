// The routine table, native call frames, the tail-call trampoline, work-RAM
// jump stubs and dispatch misses.
#pragma once

#include <cstdint>
#include <type_traits>

typedef void (*TranslatedRoutine)(void);

struct DispatchEntry {
    uint32_t address;  // 68000 entry address
    uint32_t zero;     // always 0
    TranslatedRoutine routine;
};
static_assert(sizeof(DispatchEntry) == 16);

// One native level: a translated routine's run on the native stack, with the
// trampoline of its tail transfers. Every field has one meaning. A level
// holds its place on the 68000 stack by one address: `slot` for a call level
// (its return address, checked by the call site once the frame returns),
// `exc_top` for a handler level (the stacked SR of its exception frame); an
// entry (the fiber's bottom, a test's call) has neither and its hold is not
// known. Frames live on the game fiber's stack and may be skipped by a restart
// from its bottom: nothing here may need a destructor.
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

// Where the level `f` holds the 68000 stack; 0 not known (an entry).
inline uint32_t tarvex_level_top(const NativeFrame *f) { return f->slot ? f->slot : f->exc_top; }

// Is this native level still alive at A7 = `a7`: does the 68000 stack still
// hold its return address (or exception frame), at or above A7? A level
// whose hold is not known counts as alive. The one rule the trampoline, the
// returns and the fiber's restarts ask: a level whose address A7 has risen
// above was left by the 68000 (a dropped return, A7 reloaded, a stack reset),
// whatever native frames still stand for it.
inline bool tarvex_level_lives(const NativeFrame *f, uint32_t a7) {
    const uint32_t top = tarvex_level_top(f);
    return !top || a7 <= top;
}

// True when a level of the chain from `innermost` outward, the outermost
// (the fiber's bottom entry) left out, is alive at `a7`; `*top` is then the
// highest address such a level holds (0 for one whose hold is not known).
bool tarvex_chain_lives(const NativeFrame *innermost, uint32_t a7, uint32_t *top);

// The hand-over's bookkeeping of the code a handler (or a floor run) stops:
// saved as one record when the handler starts, given back at its RTE, and
// ended when the handler drops its frame and that code is left.
struct HandoverBookkeeping {
    int32_t irq_depth;  // interrupt handlers running (g_clock.irq_depth)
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

// The routine table: s_dispatch_rows rows sorted by strictly increasing
// address, then one all-zero row. The generated routines install theirs at
// start; until then (and in a build without generated routines) the table
// has no rows.
extern const DispatchEntry *s_dispatch_table;
extern uint32_t s_dispatch_rows;
// `rows` excludes the closing zero row.
void tarvex_set_dispatch_table(const DispatchEntry *table, uint32_t rows);

extern NativeFrame *g_tarvex_native_frame;

// How often the hand-over paths ran since start (statistics: tests of
// control flow count which paths their programs reached).
struct HandoverCounts {
    uint64_t dropped_handler;   // a handler left its frame without an RTE
    uint64_t left_pushed;       // a transfer left pushed frames for a live level beneath
    uint64_t ram_code;          // work-RAM code run by the dispatch
    uint64_t restarts;          // the game went on from the bottom of its fiber
    uint64_t restarts_interp;   // ... on the interpreter
    uint64_t back_native;       // the interpreter a restart left handed the game back to translated routines
};
extern HandoverCounts g_handover_counts;
extern uint64_t g_native_direct_tails;
extern uint64_t g_native_direct_calls;
extern int32_t g_interp_total_calls;

// Miss bookkeeping.
inline constexpr int kMissListMax = 64;
inline constexpr int kFloorRefusalMax = 2048;
extern uint64_t g_miss_count_any;
extern uint32_t g_miss_unique_addrs[kMissListMax];
extern int g_miss_unique_count;
extern uint32_t s_interp_seen[kMissListMax];
extern int s_interp_seen_count;
extern int32_t s_in_floor;
extern uint32_t s_floor_bl[kFloorRefusalMax];
extern int s_floor_bl_count;
extern uint32_t s_floor_unsafe_count;

void tarvex_call_addr(uint32_t address);
// The game from `address` at the fiber's entry level: a return there has no
// native caller to go back to, so it goes where the 68000's RTS goes.
void tarvex_run_entry(uint32_t address);
// Runs the handler of an exception or interrupt whose frame lies at
// `exc_top` until its RTE. Returns 0 then, or 1 when the handler dropped its
// frame instead (A7 raised above it, as a stack reset does) and a transfer
// left for `*went`: the handler's native levels have been left. The caller
// keeps the bookkeeping (handover_handler_begin and its ends).
int tarvex_run_handler(uint32_t handler, uint32_t exc_top, uint32_t *went);
void tarvex_tail_native(uint32_t target, TranslatedRoutine routine);
[[noreturn]] void tarvex_tail_call(uint32_t target);
void tarvex_push_return(uint32_t address);
void tarvex_drain_tailcalls(NativeFrame *frame);
uint32_t tarvex_resolve_ram_trampoline(uint32_t address);
void genesis_log_dispatch_miss(uint32_t miss);

// The routine at exactly `address`, or null (the zero row never matches).
const DispatchEntry *tarvex_lookup(uint32_t address);

// Entry points of the game's reset routine and its two interrupt handlers.
// The addresses come from the build (the generated routines register them
// with their table; tests take them from their ROM's vectors). The reset
// routine runs through reset(); the handlers through tarvex_run_handler.
void tarvex_set_entry_points(uint32_t reset_entry, uint32_t vblank_entry, uint32_t hblank_entry);
extern uint32_t g_reset_entry, g_vblank_entry, g_hblank_entry;
void reset(void);
