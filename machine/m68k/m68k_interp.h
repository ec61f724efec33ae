// The 68000 interpreter's drivers: framed runs (dispatch-miss floor, resume at
// an arbitrary address), interrupt-handler runs and the forced-interpreter main
// loop, plus the interpreter's globals that the rest of the machine reads.
#pragma once

#include <cstdint>

struct DecodedInsn;
struct M68kExecFacts;

// Status of m68k_interp_run_framed.
enum : int {
    kInterpReturned = 0,     // outermost RTS/RTR reached; *out = return address
    kInterpUnsupported = 1,  // unsupported instruction or illegal operand write
    kInterpLimit = 2,        // more than kInterpInsnLimit instructions
    kInterpLeftCode = 3,     // PC left ROM and work RAM
    kInterpHalted = 4,       // a double fault halted the 68000 (g_m68ki_bad_pc: the access)
    kInterpRteLeft = 5,      // a floor run's RTE of a frame the native chain holds, executed: the levels
                             // it ends are left (*g_rte.pending), as after a translated RTE
};

inline constexpr uint64_t kInterpInsnLimit = 50000000;
inline constexpr int kDiscoverMax = 512;

extern uint64_t g_m68ki_insn_count;
extern uint32_t g_m68ki_bad_pc;
extern uint16_t g_m68ki_bad_op;
extern uint32_t g_m68ki_discover[kDiscoverMax];
extern int g_m68ki_discover_count;

// Executes one decoded instruction on the machine's bus, its exception
// included: kExecDone, kExecUnsupported (g_m68ki_bad_pc/op set) or
// kExecHalted (m68k_exec.h). *next receives the next instruction's
// address. m68k_exec_one also reports the run-time inputs of its cost.
int exec_one(const DecodedInsn &insn, uint32_t *next);
int m68k_exec_one(const DecodedInsn &insn, uint32_t *next, M68kExecFacts *facts);

// One instruction as forced-interpreter mode runs it, in translated code's
// order (boundary, body, exact time), with the trace exception after it when
// T was set; g_cpu.PC moves on. 0 executed, else a kExec... status.
int m68k_interp_step_exact(const DecodedInsn &in, M68kExecFacts *facts);
// The closing RTS or RTR of code run for a native caller, as a translated
// return: boundary, RTR's condition codes, exact time. The return address
// stays on the stack for the caller.
void m68k_interp_return_exact(const DecodedInsn &in);

// Runs from entry until the outermost RTS or RTR (not executed) and reports the
// address it would return to; a floor run ends at an RTE too, executed, when
// its frame is one the native chain holds (kInterpRteLeft).
int m68k_interp_run_framed(uint32_t entry, uint32_t *out);

// Forced-interpreter mode's one interrupt entry (the frame scheduler's and
// the vertical-blank wait's): after the boundary has stacked the frame and
// raised the mask, interprets the handler from the vector of the level ($78
// for 6, $70 for 4) through its own RTE, which is executed, so the
// interrupted PC, SR and A7 come back as from a translated handler. Trap,
// CHK and TRAPV routines the handler enters return to it first. Leaving code
// or an unsupported instruction halts the run.
void m68k_interp_take_interrupt(int level);

// The interpreter's main loop from `start`, along the 68000's own stack;
// never returns. Unless forced, a call to a translated routine's entry runs
// that routine natively (handover_interp_call) and comes back. Forced, or
// after a state load, it drives for good (`live_top` null). After a restart that found levels beneath alive,
// `*live_top` is the highest address they hold: the loop keeps it as its
// own calls and exceptions push levels, and at the first transfer to a
// translated routine's entry with A7 above it (every level beneath left)
// hands the game back (handover_back_native).
[[noreturn]] void interp_drive_mainloop(uint32_t start, uint32_t *live_top);

// 1 when "GENESIS_FORCE_INTERP" turns the forced-interpreter mode on.
int genesis_force_interp();
// The rule for the variable's value: set, not empty, not starting with '0'.
int genesis_force_interp_parse(const char *value);

// Fixed-model estimate of a decoded instruction's 68000 cycles.
int interp_estimate_cycles(const DecodedInsn &insn);

// Interpreter coverage: one bit per 68000 word address in $000000-$3FFFFF, or
// null before the first instruction. kExecCovBytes long.
inline constexpr uint32_t kExecCovBytes = 262144;
const uint8_t *m68k_interp_coverage();
