// Hand-written routines in the shape the code generator emits, through the
// same helpers: the per-instruction template, direct calls with the post-call
// stack check, RTS with the split count, RTE. Shared by the machine-core tests.
#pragma once

#include <cstdint>

#include "machine.h"
#include "translated.h"

// The generator's forms, from translated.h, with the instruction's cycles.
namespace fx {

// A plain instruction: boundary, body, accounting.
template <class Body> inline void insn(uint32_t pc, uint32_t cycles, Body body) {
    tr_boundary(pc, 0, (int32_t)cycles);
    body();
    tr_account(cycles);
}

inline uint32_t &A7() { return g_cpu.A[7]; }

// JSR/BSR to a known routine with the post-call stack check. True when the
// calling routine must return at once.
inline bool call(uint32_t pc, uint32_t ret, TranslatedRoutine callee) {
    tr_boundary(pc, 0, 18);
    tr_account(18);
    return tr_call(ret, callee, "JSR stack mismatch: pre=$%08X slot=$%08X post=$%08X") != 0;
}

// The RTS's end when the top of the stack is an address the chain pushed.
inline void rts_to_pushed(uint32_t popped) {
    const uint32_t t = tr_rd<2>(A7());
    A7() += 4;
    tr_account(16);
    g_rte.split_sp_popped += popped;
    tr_tail_computed(t);
}

// RTS of a routine without a split count of its own.
inline void rts(uint32_t pc) {
    tr_boundary(pc, 0, 16);
    if (tr_rts_plain()) return rts_to_pushed(4);
    tr_account(16);
}

// RTS at displacement d of a routine that keeps a split count L.
inline void rts_split(uint32_t pc, int32_t L, int32_t d) {
    tr_boundary(pc, 0, 16);
    if (tr_rts_kept(L, d)) return rts_to_pushed((uint32_t)(L + d + 4));
    tr_account(16);
}

inline void rte(uint32_t pc) {
    tr_boundary(pc, 0, 20);
    tr_rte();
    tr_account(20);
    tr_pending() = 1;
}

}  // namespace fx

// Marks and probes the fixtures leave for the tests.
struct FixtureLog {
    int grand_after_call;
    int caller_after_call;
    int callee_ran;
    int redirect_target_ran;
    int redirect_caller_after_call;
    int vblank_runs;
    int hblank_runs;
    uint16_t sr_in_handler;
    uint64_t master_at_handler;
    uint32_t a7_in_handler;
    int interrupted_after;
    int stub_target_ran;
    int chain_end_ran;
    uint32_t force_return;  // the vertical handler returns here instead
};
extern FixtureLog g_fx;
extern const DispatchEntry kFixtureTable[];
extern const uint32_t kFixtureRows;

extern "C" {
void func_001000(void);
void func_001100(void);
void func_001200(void);
void func_002000(void);
void func_002100(void);
void func_002200(void);
void func_003000(void);
void func_001A7A(void);
void func_004000(void);
void func_004100(void);
void func_005000(void);
void func_006000(void);
void func_00C000(void);
}
