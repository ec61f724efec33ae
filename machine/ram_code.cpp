#include "ram_code.h"

#include "bus.h"
#include "m68k_bus_mem.h"
#include "m68k_exec.h"
#include "m68k_interp.h"
#include "machine_records.h"
#include "time_keeping.h"

static void charge(const DecodedInsn &in) {
    int c = interp_estimate_cycles(in);
    if (c < 0) c = 4;
    g_audio_cycle_counter += (uint32_t)c;
    g_cycle_accumulator += (uint32_t)c;
    g_native_insn_count++;
    if (g_cycle_accumulator >= g_vblank_threshold) glue_check_vblank();
}

int ram_code_run(uint32_t address) {
    if (!s_busview_init) {  // instruction fetches see ROM and work RAM
        s_busview.image = g_rom;
        s_busview.size = 0x1000000;
        s_busview.fetch8 = busview_fetch8;
        s_busview.ctx = nullptr;
        s_busview_init = 1;
    }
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
        if ((in.op == kOpRts || in.op == kOpRtr) && call_depth == 0) return 0;
        s_illegal_ea = 0;
        uint32_t next = 0;
        M68kExecFacts facts{};
        if (m68k_exec_one_t<M68kBusMem>(in, &next, &facts) != 0) return 1;
        if (s_illegal_ea) {
            g_m68ki_bad_pc = pc;
            g_m68ki_bad_op = in.words[0];
            return 1;
        }
        g_cpu.PC = next & 0xFFFFFF;
        if (in.op == kOpRte && !facts.exception && exception_depth == 0) {
            // The handler's own RTE, executed as translated code executes it:
            // SR and PC restored from the frame, then the unwind to the code
            // that took the interrupt or exception.
            *g_rte_pending_ptr = 1;
            charge(in);
            return 0;
        }
        switch (in.op) {
        case kOpJsr: case kOpBsr: call_depth++; break;
        case kOpRts: case kOpRtr: call_depth--; break;
        default: break;
        }
        if (facts.exception) exception_depth++;  // TRAP, TRAPV, CHK, privilege violation
        else if (in.op == kOpRte) exception_depth--;
        charge(in);
        if (++g_m68ki_insn_count > kInterpInsnLimit) {
            g_m68ki_bad_pc = g_cpu.PC;
            return 2;
        }
    }
}
