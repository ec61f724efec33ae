#include "ram_code.h"

#include "bus.h"
#include "handover/handover.h"
#include "m68k_bus_mem.h"
#include "m68k_exec.h"
#include "m68k_interp.h"
#include "machine_records.h"
#include "time_keeping.h"

// Code in work RAM costs what it costs interpreted: every instruction runs as
// the forced interpreter runs it (boundary, exact time), the closing return
// included, so the code after it starts at the same clock in both modes.
//
// The run ends by the hand-over's rules, asked of the native chain it runs
// on, by A7 and the frame popped (handover.h), not by counting calls: a
// return that reaches the level's slot, an RTE of a frame the chain holds, a
// jump onto a translated routine's entry with nothing of the run's own left
// on the stack. Whatever it cannot finish (too long a run, code it cannot
// run, a frame no level holds) the interpreter takes over exactly where the
// run stands, so nothing it did is undone or run twice.
int ram_code_run(uint32_t address, const DispatchEntry **handed) {
    *handed = nullptr;
    busview_install();  // instruction fetches see ROM and work RAM
    g_cpu.PC = address & 0xFFFFFF;
    g_m68ki_insn_count = 0;
    g_m68ki_discover_count = 0;
    const uint32_t entry_sp = g_cpu.A[7];
    // Exception frames the run's own code took, by where they lie: one is
    // gone once A7 rises above it.
    uint32_t taken[32];
    int taken_count = 0;
    int status = 0;
    DecodedInsn in;
    for (;;) {
        uint32_t pc = g_cpu.PC & 0xFFFFFF;
        if (pc >= 0x400000 && pc <= 0xFEFFFF) {
            g_m68ki_bad_pc = pc;
            status = 3;
            break;
        }
        m68k_decode(pc, &in);
        while (taken_count > 0 && g_cpu.A[7] > taken[taken_count - 1]) taken_count--;
        const NativeFrame *level = g_tarvex_native_frame;
        // A caller whose hold is not known (a plain native call) takes the
        // return that pops at or above where the run began.
        const bool plain_caller = level && !level->slot && !level->exc_top && !level->entry;
        if ((in.op == kOpRts || in.op == kOpRtr) && plain_caller &&
            (in.op == kOpRts ? g_cpu.A[7] : g_cpu.A[7] + 2) >= entry_sp) {
            m68k_interp_return_exact(in);
            return 0;
        }
        if ((in.op == kOpRts || in.op == kOpRtr) && level && level->slot) {
            const uint32_t popped = in.op == kOpRts ? g_cpu.A[7] : g_cpu.A[7] + 2;
            if (popped >= level->slot) {
                const HandoverRts r = handover_rts_rule(level, popped);
                if (r.way == HandoverRts::kAtSlot || r.way == HandoverRts::kUnwinds) {
                    m68k_interp_return_exact(in);
                    *g_rte.pending = r.sites;
                    return 0;
                }
            }
        }
        const uint32_t frame = g_cpu.A[7];
        M68kExecFacts facts{};
        if (m68k_interp_step_exact(in, &facts) != 0) {
            status = 1;
            break;
        }
        if (facts.exception) {
            if (taken_count < (int)(sizeof taken / sizeof taken[0])) taken[taken_count++] = m68k_frame_sr_at(facts.exception, g_cpu.A[7]);
        } else if (in.op == kOpRte && !(taken_count > 0 && frame == taken[taken_count - 1])) {
            const HandoverRte r = handover_rte_rule(level, frame);
            if (r.way == HandoverRte::kEndsHandler) {
                *g_rte.pending = r.sites + 1;
                return 0;
            }
            if (r.way == HandoverRte::kReturns) {
                g_cpu.A[7] = r.slot;  // the call site pops it, as after an RTS
                *g_rte.pending = r.sites;
                return 0;
            }
            if (handover_interpret_from(g_cpu.PC & 0xFFFFFF)) return 0;
        }
        // A transfer onto a translated entry outside the run's own exception
        // handlers: it runs natively, as a tail transfer on this level. Only a jump or branch taken can reach
        // one, so the table is searched then alone.
        const uint32_t to = g_cpu.PC & 0xFFFFFF;
        if (taken_count == 0 && to < 0x400000 && !facts.exception &&
            in.op != kOpJsr && in.op != kOpBsr && to != ((pc + (uint32_t)in.length) & 0xFFFFFF)) {
            if (const DispatchEntry *e = tarvex_lookup(to)) {
                *handed = e;
                return 4;
            }
        }
        if (++g_m68ki_insn_count > kInterpInsnLimit) {
            g_m68ki_bad_pc = g_cpu.PC;
            status = 2;
            break;
        }
    }
    // The 68000 state is exact here: the interpreter goes on from it.
    if (handover_interpret_from(g_cpu.PC & 0xFFFFFF)) return 0;
    return status;
}
