#include "ram_code.h"

#include "bus.h"
#include "m68k_bus_mem.h"
#include "m68k_exec.h"
#include "m68k_interp.h"
#include "machine_records.h"
#include "time_keeping.h"

// Code in work RAM costs what it costs interpreted: every instruction runs as
// the forced interpreter runs it (boundary, exact time), the closing return
// included, so the code after it starts at the same clock in both modes.
int ram_code_run(uint32_t address, const DispatchEntry **handed) {
    *handed = nullptr;
    busview_install();  // instruction fetches see ROM and work RAM
    g_cpu.PC = address & 0xFFFFFF;
    g_m68ki_insn_count = 0;
    g_m68ki_discover_count = 0;
    int call_depth = 0, exception_depth = 0;
    DecodedInsn in;
    for (;;) {
        uint32_t pc = g_cpu.PC & 0xFFFFFF;
        if (pc >= 0x400000 && pc <= 0xFEFFFF) {
            g_m68ki_bad_pc = pc;
            return 3;
        }
        m68k_decode(pc, &in);
        if ((in.op == kOpRts || in.op == kOpRtr) && call_depth == 0) {
            m68k_interp_return_exact(in);
            return 0;
        }
        M68kExecFacts facts{};
        if (m68k_interp_step_exact(in, &facts) != 0) return 1;
        if (in.op == kOpRte && !facts.exception && exception_depth == 0) {
            // The handler's own RTE, executed as translated code executes it:
            // SR and PC restored from the frame, then the unwind to the code
            // that took the interrupt or exception.
            *g_rte.pending = 1;
            return 0;
        }
        switch (in.op) {
        case kOpJsr: case kOpBsr: call_depth++; break;
        case kOpRts: case kOpRtr: call_depth--; break;
        default: break;
        }
        if (facts.exception) exception_depth++;  // TRAP, TRAPV, CHK, privilege violation
        else if (in.op == kOpRte) exception_depth--;
        // A transfer at call depth 0 onto a translated entry: it runs natively.
        // Only a jump or branch taken can reach one, so the table is searched
        // then alone.
        const uint32_t to = g_cpu.PC & 0xFFFFFF;
        if (call_depth == 0 && exception_depth == 0 && to < 0x400000 && !facts.exception &&
            to != ((pc + (uint32_t)in.length) & 0xFFFFFF)) {
            if (const DispatchEntry *e = tarvex_lookup(to)) {
                *handed = e;
                return 4;
            }
        }
        if (++g_m68ki_insn_count > kInterpInsnLimit) {
            g_m68ki_bad_pc = g_cpu.PC;
            return 2;
        }
    }
}
