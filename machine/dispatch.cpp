#include "dispatch.h"

#include <cstdio>
#include <cstdlib>

#include "bus.h"
#include "m68k_exec.h"
#include "m68k_interp.h"
#include "machine_records.h"
#include "machine_services.h"
#include "ram_code.h"
#include "time_keeping.h"

static const DispatchEntry kNoRoutines[1] = {{0, 0, nullptr}};
const DispatchEntry *s_dispatch_table = kNoRoutines;
uint32_t s_dispatch_rows = 0;

void tarvex_set_dispatch_table(const DispatchEntry *table, uint32_t rows) {
    s_dispatch_table = table ? table : kNoRoutines;
    s_dispatch_rows = table ? rows : 0;
}

NativeFrame *g_tarvex_native_frame;
uint64_t g_native_direct_tails;
uint64_t g_native_direct_calls;
int32_t g_interp_total_calls;

uint64_t g_miss_count_any;
uint32_t g_miss_unique_addrs[kMissListMax];
int g_miss_unique_count;
uint32_t s_interp_seen[kMissListMax];
int s_interp_seen_count;
int32_t s_in_floor;
uint32_t s_floor_bl[kFloorRefusalMax];
int s_floor_bl_count;
uint32_t s_floor_unsafe_count;

static int s_floor_state = -1;  // -1 not read yet, then 0 off or 1 on
static uint32_t s_last_unrunnable_ram = 0xFFFFFFFF;
// Floor runs the interpreter took over from, said on the terminal up to a few.
static constexpr int kFloorStopsSaid = 8;
static int s_floor_stops_said;
// The miss a floor run open on the native stack runs (a handler it took may
// have put s_in_floor aside), 0 none.
static uint32_t s_floor_miss;

// The code a floor run for `miss` found (its jump targets) goes to the next build.
static void note_floor_found(uint32_t miss) {
    if (!g_machine_evidence.add_coverage) return;
    for (int i = 0; i < g_m68ki_discover_count; i++) g_machine_evidence.add_coverage(g_m68ki_discover[i], miss);
    g_machine_evidence.sync(kEvidenceFloorCoverage);
}

void tarvex_floor_left(void) {
    const uint32_t miss = s_floor_miss;
    s_floor_miss = 0;
    if (miss) note_floor_found(miss);
}

// ---- calls and tail transfers ---------------------------------------------

void tarvex_call_addr(uint32_t address) {
    NativeFrame frame{.pending = 1, .target = address & 0xFFFFFF, .enclosing = g_tarvex_native_frame, .routine = nullptr};
    g_tarvex_native_frame = &frame;
    tarvex_drain_tailcalls(&frame);
    g_tarvex_native_frame = frame.enclosing;
}

int tarvex_run_handler(uint32_t handler, uint32_t exc_top, uint32_t *went) {
    NativeFrame frame{.pending = 1,
                      .target = handler & 0xFFFFFF,
                      .enclosing = g_tarvex_native_frame,
                      .routine = nullptr,
                      .exc_top = exc_top};
    g_tarvex_native_frame = &frame;
    tarvex_drain_tailcalls(&frame);
    g_tarvex_native_frame = frame.enclosing;
    *went = frame.went;
    return frame.dropped;
}

void tarvex_tail_native(uint32_t target, TranslatedRoutine routine) {
    NativeFrame *f = g_tarvex_native_frame;
    if (!f) tarvex_tail_call(target);
    f->target = target & 0xFFFFFF;
    f->pending = 1;
    f->routine = routine;
    g_native_direct_tails++;
}

void tarvex_tail_call(uint32_t target) {
    fprintf(stderr, "recompiled tail call without dispatch frame at $%06X\n", target & 0xFFFFFF);
    fflush(stderr);
    exit(2);
}

void tarvex_push_return(uint32_t address) {
    g_cpu.A[7] -= 4;
    m68k_write32(g_cpu.A[7], address);
}

const DispatchEntry *tarvex_lookup(uint32_t address) {
    uint32_t lo = 0, hi = s_dispatch_rows;  // first row whose address is not below `address`
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (s_dispatch_table[mid].address < address)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < s_dispatch_rows && s_dispatch_table[lo].address == address && s_dispatch_table[lo].routine)
        return &s_dispatch_table[lo];
    return nullptr;
}

// The row of the routine that would contain `address`, or null.
static const DispatchEntry *containing_routine(uint32_t address) {
    uint32_t lo = 0, hi = s_dispatch_rows;  // first row above `address`
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (s_dispatch_table[mid].address <= address)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo ? &s_dispatch_table[lo - 1] : nullptr;
}

// A transfer into work RAM: the JMPs of the jump stubs there run as the
// interpreter runs them (boundary and 12 or 10 cycles each), so the code they
// lead to starts at the same clock in both modes; an interrupt vector that
// points at such a JMP is the common case. Returns where they lead: ROM, or
// work RAM that is not a JMP (a JSR stub is a call, run as RAM code).
static uint32_t run_ram_jumps(uint32_t target) {
    uint32_t a = target & 0xFFFFFF;
    busview_install();
    for (int hop = 0; hop < 4 && a > 0xFEFFFF; hop++) {
        const uint32_t op = (uint32_t)g_ram[a & 0xFFFF] << 8 | g_ram[(a + 1) & 0xFFFF];
        if (op != 0x4EF9 && op != 0x4EF8) break;
        if (tarvex_resolve_ram_trampoline(a) == a) break;  // jumps to itself: RAM code
        DecodedInsn in;
        m68k_decode(a, &in);
        M68kExecFacts facts{};
        if (m68k_interp_step_exact(in, &facts) != 0) break;
        a = g_cpu.PC & 0xFFFFFF;
    }
    return a;
}

// A transfer about to run on `frame` while A7 lies above the return address
// of its level: the 68000 has dropped it (ADDQ #4,SP and a jump, a callee
// that pops its own return, A7 reloaded from a saved value), so no RTS comes
// back to the native call sites beneath. The transfer goes to the innermost
// level whose return address A7 still holds, and the call sites in between
// leave as an unwinding RTS's do (P). A handler that drops its exception
// frame stops there: its entry sees `dropped` and `went`. True when the transfer was
// handed on.
static bool hand_to_live_level(NativeFrame *frame, uint32_t target, TranslatedRoutine routine) {
    const uint32_t a7 = g_cpu.A[7];
    int32_t sites = 0;
    NativeFrame *f = frame;
    while (f->slot && !tarvex_level_lives(f, a7) && f->enclosing) {
        sites++;
        f = f->enclosing;
    }
    const bool dropped = f->exc_top && !tarvex_level_lives(f, a7);
    if (!dropped && !sites) return false;
    // A live level runs the transfer next; a dropped handler's entry takes it.
    f->pending = !dropped;
    f->routine = dropped ? nullptr : routine;
    if (dropped) {
        f->dropped = 1;
        f->went = target & 0xFFFFFF;
    } else {
        f->target = target & 0xFFFFFF;
    }
    *g_rte.pending = sites;
    if (sites) g_handover_counts.left_pushed++;
    return true;
}

void tarvex_drain_tailcalls(NativeFrame *frame) {
    uint64_t frame_seen = g_frame_count;
    uint32_t transfers = 0;
    while (frame->pending) {
        TranslatedRoutine routine = frame->routine;
        uint32_t target = frame->target;
        frame->pending = 0;
        frame->routine = nullptr;
        if (__builtin_expect(!tarvex_level_lives(frame, g_cpu.A[7]), 0) && hand_to_live_level(frame, target, routine))
            break;
        if (routine) {
            routine();
        } else {
            uint32_t d = run_ram_jumps(target);
            bool ran = false;
            if ((d & 0xFFFFFF) > 0xFEFFFF) {
                const DispatchEntry *handed = nullptr;
                int status = ram_code_run(d & 0xFFFFFF, &handed);
                g_handover_counts.ram_code++;
                if (status == 0) {
                    ran = true;
                } else if (status == 4) {
                    ran = true;
                    frame->pending = 1;
                    frame->target = handed->address;
                    frame->routine = handed->routine;
                } else if (s_last_unrunnable_ram != (d & 0xFFFFFF)) {
                    uint32_t a = d & 0xFFFFFF;
                    s_last_unrunnable_ram = a;
                    auto word = [a](uint32_t k) {
                        return (uint32_t)g_ram[(a + k) & 0xFFFF] << 8 | g_ram[(a + k + 1) & 0xFFFF];
                    };
                    fprintf(stderr,
                            "[dispatch][RAM] unrunnable RAM code $%06X status=%d words=%04X %04X %04X %04X "
                            "bad_pc=$%06X bad_op=$%04X\n",
                            a, status, word(0), word(2), word(4), word(6), g_m68ki_bad_pc, g_m68ki_bad_op);
                }
            }
            if (!ran) {
                if (const DispatchEntry *e = tarvex_lookup(d))
                    e->routine();
                else
                    genesis_log_dispatch_miss(d);
            }
        }
        if (*g_rte.pending) break;
        if (g_frame_count == frame_seen) {
            if (++transfers >= 1000001) {
                fprintf(stderr, "recompiled tail-dispatch runaway at $%06X\n", target & 0xFFFFFF);
                fflush(stderr);
                exit(2);
            }
        } else {
            frame_seen = g_frame_count;
            transfers = 1;
        }
    }
}

// ---- work-RAM jump stubs ---------------------------------------------------

uint32_t tarvex_resolve_ram_trampoline(uint32_t address) {
    uint32_t a = address & 0xFFFFFF;
    if (a < 0xFF0000) return a;
    for (int hop = 0; hop < 4; hop++) {
        uint32_t op = ((uint32_t)g_ram[a & 0xFFFF] << 8 | g_ram[(a + 1) & 0xFFFF]) & ~0x40u;
        uint32_t t;
        if (op == 0x4EB9) {
            t = ((uint32_t)g_ram[(a + 2) & 0xFFFF] << 24 | (uint32_t)g_ram[(a + 3) & 0xFFFF] << 16 |
                 (uint32_t)g_ram[(a + 4) & 0xFFFF] << 8 | g_ram[(a + 5) & 0xFFFF]) & 0xFFFFFF;
            if (t == a || t < 0xFF0000) return t;
        } else if (op == 0x4EB8) {
            uint32_t w = (uint32_t)g_ram[(a + 2) & 0xFFFF] << 8 | g_ram[(a + 3) & 0xFFFF];
            if (!(w & 0x8000)) return w;
            t = w | 0xFF0000;
            if (t == a) return a;
        } else {
            return a;
        }
        a = t;
    }
    return a;
}

// ---- dispatch misses -------------------------------------------------------

static bool list_has(const uint32_t *list, int count, uint32_t a) {
    for (int i = 0; i < count; i++)
        if (list[i] == a) return true;
    return false;
}

static void evidence(int kind, uint32_t miss, const char *text) {
    if (!g_machine_evidence.add) return;
    if (g_machine_evidence.add(kind, miss, g_frame_count, text)) g_machine_evidence.sync(kind);
}

static bool floor_enabled() {
    if (s_floor_state < 0) {
        // On unless switched off: without it a miss skips the missing code
        // and the game goes on wrong.
        const char *v = getenv("GENESIS_FLOOR");
        s_floor_state = 1;
        if (v) {
            char c = v[0];
            s_floor_state = (c == '1' || c == 'O' || c == 'o' || c == 'Y' || c == 'y') ? 1 : 0;
            fprintf(stderr, "[FLOOR] %s via GENESIS_FLOOR=%s\n", s_floor_state ? "ENABLED" : "DISABLED", v);
        }
    }
    return s_floor_state == 1;
}

static void floor_refuse(uint32_t miss) {
    if (s_floor_bl_count < kFloorRefusalMax) s_floor_bl[s_floor_bl_count++] = miss;
}

// Runs a missed routine on the interpreter until its matching return. True
// when the caller should go on to log the miss, false to return.
static bool floor_try(uint32_t miss) {
    if (list_has(s_floor_bl, s_floor_bl_count, miss)) return miss <= 0x0FFFFF;

    // No routine, and no floor run, starts at $000000 (the vectors, run as
    // code), at an odd address (the fetch takes the address error) or
    // outside ROM and work RAM (the interpreter parks there): the
    // interpreter goes on at the address as the 68000 does. Skipping the
    // transfer would play on as no 68000 does.
    if (miss == 0 || (miss & 1) || (miss >= 0x100000 && miss < 0xFF0000)) {
        if (handover_interpret_from(miss)) return false;
        return miss < 0x100000;
    }
    // Work RAM runs from the missed address itself, stubs and all, as the
    // 68000 runs them.
    const uint32_t run = miss;

    // Noted before the run: a floor run may never come back (a main loop
    // reached by a restart runs on until the next restart skips it).
    if (g_machine_evidence.add_coverage) {
        g_machine_evidence.add_coverage(miss, miss);
        g_machine_evidence.sync(kEvidenceFloorCoverage);
    }
    M68kRegisters saved = g_cpu;
    const HandoverBookkeeping saved_handover = handover_save();
    uint32_t expected = glue_peek32(g_cpu.A[7]) & 0xFFFFFF;
    s_in_floor = 1;
    const uint32_t outer_miss = s_floor_miss;
    s_floor_miss = miss;
    uint32_t exit_pc = 0;
    int status = m68k_interp_run_framed(run, &exit_pc);
    s_floor_miss = outer_miss;
    s_in_floor = 0;

    auto restore = [&] {
        g_cpu = saved;
        handover_restore(saved_handover);
    };
    if (status == kInterpRteEnded || status == kInterpHandOver) {
        note_floor_found(miss);
        if (status == kInterpRteEnded) return false;  // the handler's level ends, as after its own RTE
        handover_interpret_at(g_cpu.PC & 0xFFFFFF);
    }
    if (status != 0) {
        // What the run did stays done: the interpreter goes on from where it
        // stopped, exactly, rather than the routine being skipped or run again.
        if (s_floor_stops_said < kFloorStopsSaid) {
            s_floor_stops_said++;
            fprintf(stderr,
                    "[FLOOR] miss $%06X (ran $%06X) stopped at $%06X (status %d, opcode $%04X): the interpreter "
                    "goes on there\n",
                    miss, run, g_m68ki_bad_pc, status, g_m68ki_bad_op);
        }
        if (handover_interpret_from(g_cpu.PC & 0xFFFFFF)) return false;
        restore();
        floor_refuse(miss);
    } else if (exit_pc != 0 && !(exit_pc & 1) && (exit_pc < 0x100000 || exit_pc > 0xFEFFFF)) {
        // A return elsewhere than `expected` (the missed code was jumped to
        // with locals on the stack, or unwound further) is what the 68000
        // does: the native caller's return check follows it.
        note_floor_found(miss);
        // A return that goes up more levels than the native chain has call
        // sites (the missed code was reached by a jump from an entry level)
        // has no native caller to come back to: it is a transfer from here.
        NativeFrame *f = g_tarvex_native_frame;
        int32_t sites = 0;
        const NativeFrame *p = f;
        for (; p && p->slot; p = p->enclosing) sites++;
        if (f && p && (p->entry || p->exc_top) && *g_rte.pending >= sites) {
            *g_rte.pending = 0;
            g_rte.split_sp_popped = 0;
            g_cpu.A[7] += 4;
            f->pending = 1;
            f->target = exit_pc;
            f->routine = nullptr;
        }
        return false;
    } else {
        static const char kReason[] = "capsule exit_pc != native loose-A7 return";
        s_floor_unsafe_count++;
        fprintf(stderr,
                "[FLOOR][UNSAFE] miss $%06X (ran $%06X): %s \xE2\x80\x94 exit_pc=$%06X expected_ret=$%06X A7=$%06X "
                "frame=%lu \xE2\x80\x94 the interpreter goes on there\n",
                miss, run, kReason, exit_pc, expected, g_cpu.A[7] & 0xFFFFFF, (unsigned long)g_frame_count);
        char text[256];
        snprintf(text, sizeof text,
                 "run_at $%06X exit_pc $%06X expected_ret $%06X A7 $%06X D0 $%08X D1 $%08X A0 $%08X A1 $%08X "
                 "SR $%04X: %s",
                 run, exit_pc, expected, g_cpu.A[7] & 0xFFFFFF, g_cpu.D[0], g_cpu.D[1], g_cpu.A[0], g_cpu.A[1],
                 g_cpu.SR, kReason);
        evidence(kEvidenceFloorUnsafe, miss, text);
        // The run's effects stay: the 68000's return goes where it pops.
        const uint32_t a7 = g_cpu.A[7];
        g_cpu.A[7] = a7 + 4;
        if (handover_interpret_from(exit_pc & 0xFFFFFF)) return false;
        g_cpu.A[7] = a7;
        restore();
        floor_refuse(miss);
    }
    return miss <= 0x0FFFFF;
}

void genesis_log_dispatch_miss(uint32_t miss) {
    g_miss_count_any++;
    bool floor = floor_enabled();
    if (floor && !s_in_floor) {
        if (!floor_try(miss)) return;
    } else if (!floor && miss > 0x0FFFFF) {
        return;
    }

    const DispatchEntry *row = containing_routine(miss);
    if (row && row->address < miss && miss != 0 && gbus_peek16(miss) != 0x6000) {
        if (list_has(g_miss_unique_addrs, g_miss_unique_count, miss)) return;
        if (g_miss_unique_count < kMissListMax) g_miss_unique_addrs[g_miss_unique_count++] = miss;
        // The advice is for whoever works on the code generator; the
        // evidence row brings the address to the next build either way.
        fprintf(stderr, "[dispatch] interior-label miss: $%06X inside func $%06X at frame %lu%s\n", miss, row->address,
                (unsigned long)g_frame_count,
                g_machine_dev_notes ? " \xE2\x80\x94 likely JMP-table into uniform instruction sequence (e.g. "
                                      "Duff's device). Recompiler should emit an in-function switch, not "
                                      "call_by_address."
                                    : "");
        evidence(kEvidenceInteriorLabel, miss, "");
        return;
    }

    if (list_has(g_miss_unique_addrs, g_miss_unique_count, miss)) return;
    fprintf(stderr, "dispatch miss: $%06X (frame %lu)\n", miss, (unsigned long)g_frame_count);
    if (g_miss_unique_count < kMissListMax) g_miss_unique_addrs[g_miss_unique_count++] = miss;
    if (list_has(s_interp_seen, s_interp_seen_count, miss)) return;
    if (s_interp_seen_count < kMissListMax) s_interp_seen[s_interp_seen_count++] = miss;
    char text[32];
    snprintf(text, sizeof text, "sp_ret $%06X", glue_peek32(g_cpu.A[7]) & 0xFFFFFF);
    evidence(kEvidenceDispatchMiss, miss, text);
}

// ---- entry wrappers --------------------------------------------------------

void tarvex_run_entry(uint32_t address) {
    NativeFrame frame{.pending = 1,
                      .target = address & 0xFFFFFF,
                      .enclosing = g_tarvex_native_frame,
                      .routine = nullptr,
                      .entry = 1};
    g_tarvex_native_frame = &frame;
    tarvex_drain_tailcalls(&frame);
    g_tarvex_native_frame = frame.enclosing;
}

uint32_t g_reset_entry, g_vblank_entry, g_hblank_entry;

void tarvex_set_entry_points(uint32_t reset_entry, uint32_t vblank_entry, uint32_t hblank_entry) {
    g_reset_entry = reset_entry & 0xFFFFFF;
    g_vblank_entry = vblank_entry & 0xFFFFFF;
    g_hblank_entry = hblank_entry & 0xFFFFFF;
}

void reset(void) { tarvex_run_entry(g_reset_entry); }
