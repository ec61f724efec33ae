// The Z80 as the console wires it: its memory map and banked window onto the
// 68000 space, its sound-chip writes as time-stamped events, bus request and
// reset, and the lazy catch-up that runs it up to the 68000's time.
#pragma once

#include <cstdint>

#include "machine_records.h"

// Line timing, rebuilt by the frame scheduler at every line (master clocks
// within the frame unless noted).
extern uint32_t s_line_base;        // start of the current line
extern uint32_t s_z80_line_target;  // Z80 cycles already scheduled this line: 0, or 228 after the line-end run
extern uint32_t s_z80_off;          // line start to the executing instruction's start (position x 15)
extern uint32_t s_z80_insn_c0;      // core cycle counter at that instruction's start
extern uint32_t s_z80_in_insn;      // 1 while an instruction executes
extern uint32_t s_z80_after_ei;     // 1 when the last instruction settled an EI delay
extern uint32_t s_z80_irq_window;   // 0 none, 1 armed for this line, 2 raised
extern uint32_t s_z80_irq_z;        // Z80 cycle of the line raising the interrupt (53 or 52)
extern uint64_t s_z80_progress;     // Z80 cycles executed, ever

// Catch-up statistics, for the report at exit.
extern uint64_t s_z80_sync_calls;
extern uint64_t s_z80_sync_runs;
extern uint64_t s_z80_sync_cycles;
extern uint64_t s_z80_sync_halted;
extern uint64_t s_z80_sync_halted_cycles;
extern uint64_t s_z80_sync_capped;

inline constexpr uint32_t kZ80LineCycles = 228;  // 3,420 master clocks / 15

// Runs the Z80 up to `time` (master clocks within the frame).
void machine_z80_sync_to(uint32_t time);

// Executes instructions from Z80-cycle position `from` of the line until the
// position is at least `to`; returns the position reached.
uint32_t z80_run_span(uint32_t from, uint32_t to);

// The core's callbacks; user data is &g_machine.bus.
uint8_t z80_read(void *bus, uint16_t address);
void z80_write(void *bus, uint16_t address, uint8_t value);
uint8_t z80_port_in(Z80Core *core, uint16_t port);
void z80_port_out(Z80Core *core, uint16_t port, uint8_t value);

// Prints the catch-up statistics line to standard error.
void report_z80_sync();
