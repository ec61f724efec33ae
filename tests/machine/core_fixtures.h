// Hand-written routines in the shape the code generator emits: the
// per-instruction template, direct calls with the post-call stack check,
// RTS with the split count, RTE. Shared by the machine-core tests.
#pragma once

#include <cstdint>

#include "machine.h"

namespace fx {

inline void boundary(uint32_t pc, uint32_t cycles) {
    if (g_native_register_budget.interleave && !g_native_register_budget.irq_service)
        qz5_instruction_boundary(pc, 0, (int32_t)cycles);
}

inline void account(uint32_t cycles) {
    g_cycle_accumulator += cycles;
    g_native_insn_count += 1;
    g_audio_cycle_counter += cycles;
    if (g_cycle_accumulator >= g_vblank_threshold) glue_check_vblank();
}

// A plain instruction: boundary, body, accounting.
template <class Body> inline void insn(uint32_t pc, uint32_t cycles, Body body) {
    boundary(pc, cycles);
    body();
    account(cycles);
}

inline uint32_t &A7() { return g_cpu.A[7]; }

// JSR/BSR to a known routine with the post-call stack check. True when the
// calling routine must return at once.
inline bool call(uint32_t pc, uint32_t ret, TranslatedRoutine callee) {
    boundary(pc, 18);
    account(18);
    A7() -= 4;
    m68k_write32(A7(), ret);
    uint32_t saved = g_split_sp_popped;
    NativeFrame frame{0, 0, g_tarvex_native_frame, nullptr};
    g_native_direct_calls++;
    uint32_t slot = A7();
    g_split_sp_popped = 0;
    g_tarvex_native_frame = &frame;
    callee();
    if (frame.pending) tarvex_drain_tailcalls(&frame);
    g_split_sp_popped = saved;
    g_tarvex_native_frame = frame.enclosing;

    if (*g_rte_pending_ptr) {
        --*g_rte_pending_ptr;
        return true;
    }
    for (;;) {
        if (A7() == slot) {
            uint32_t r = m68k_read32(slot);
            if (r != ret) {  // computed return
                A7() += 4;
                tarvex_call_addr(r & 0xFFFFFF);
                return true;
            }
            if (*g_rte_pending_ptr) {
                --*g_rte_pending_ptr;
                return true;
            }
            A7() += 4;
            return false;
        }
        if (A7() == slot + 4) return false;
        if (*g_rte_pending_ptr) {
            --*g_rte_pending_ptr;
            return true;
        }
        if (A7() == slot) continue;
        A7() += 4;
        return false;
    }
}

// RTS of a routine without a split count of its own.
inline void rts(uint32_t pc) {
    boundary(pc, 16);
    if ((int32_t)g_split_sp_popped > 3) {
        *g_rte_pending_ptr = (int32_t)g_split_sp_popped >> 2;
        g_split_sp_popped = 0;
    }
    account(16);
}

// RTS at displacement d of a routine that keeps a split count L.
inline void rts_split(uint32_t pc, int32_t L, int32_t d) {
    boundary(pc, 16);
    int32_t t = L + d;
    if (d > 0 && t > 3) {
        *g_rte_pending_ptr = t >> 2;
    } else if ((int32_t)g_split_sp_popped > 3) {
        *g_rte_pending_ptr = (int32_t)g_split_sp_popped >> 2;
        g_split_sp_popped = 0;
    }
    account(16);
}

inline void rte(uint32_t pc) {
    boundary(pc, 20);
    g_cpu.SR = m68k_read16(A7());
    A7() += 2;
    g_cpu.PC = m68k_read32(A7());
    A7() += 4;
    account(20);
    *g_rte_pending_ptr = 1;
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
