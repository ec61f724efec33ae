// The routine table, native call frames, the tail-call trampoline, work-RAM
// jump stubs and dispatch misses.
#pragma once

#include <cstdint>
#include <type_traits>

#include "handover/handover.h"

struct DispatchEntry {
    uint32_t address;  // 68000 entry address
    uint32_t zero;     // always 0
    TranslatedRoutine routine;
};
static_assert(sizeof(DispatchEntry) == 16);

// The routine table: s_dispatch_rows rows sorted by strictly increasing
// address, then one all-zero row. The generated routines install theirs at
// start; until then (and in a build without generated routines) the table
// has no rows.
extern const DispatchEntry *s_dispatch_table;
extern uint32_t s_dispatch_rows;
// `rows` excludes the closing zero row.
void tarvex_set_dispatch_table(const DispatchEntry *table, uint32_t rows);

extern NativeFrame *g_tarvex_native_frame;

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
// A floor run is left without coming back (a restart skips it): what it found
// to run (its jump and call targets) is noted for the next build as its end
// would note it.
void tarvex_floor_left(void);

// The routine at exactly `address`, or null (the zero row never matches).
const DispatchEntry *tarvex_lookup(uint32_t address);

// Entry points of the game's reset routine and its two interrupt handlers.
// The addresses come from the build (the generated routines register them
// with their table; tests take them from their ROM's vectors). The reset
// routine runs through reset(); the handlers through tarvex_run_handler.
void tarvex_set_entry_points(uint32_t reset_entry, uint32_t vblank_entry, uint32_t hblank_entry);
extern uint32_t g_reset_entry, g_vblank_entry, g_hblank_entry;
void reset(void);
