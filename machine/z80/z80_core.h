// Our Z80 core: the whole documented and undocumented instruction set over the
// Z80Core record (machine_records.h). Memory goes through the record's read and
// write callbacks with its user pointer, ports through port_in and port_out
// with the core itself, the port being the full 16-bit address bus value.
//
// Timing: every executed instruction adds its T-states to `cycles` once it is
// complete; a callback may add wait states to `cycles` while it runs, and the
// value returned by z80_core_step and z80_core_accept_interrupt includes them.
#pragma once

#include <cstdint>

#include "machine_records.h"

// Private bits of Z80Core::bits (bits 5-7 belong to the core).
// Q: the last instruction wrote F. SCF and CCF take their X and Y flags from
// A alone after such an instruction, and from A | F otherwise.
inline constexpr uint8_t kZ80FlagsWritten = 1 << 5;

// Power-on register values; callbacks and user data are left alone.
void z80_core_reset(Z80Core *core);

// Executes one instruction at PC, or one NOP while halted; returns its
// T-states including callback wait states.
int z80_core_step(Z80Core *core);

// Executes instructions as z80_core_step does until one that ends at or past
// `until` cycles, jumps back to or before its own address, leaves an EI delay
// running, or leaves the CPU halted or an interrupt pending. Returns the
// cycle counter at the last instruction's start and that instruction's
// address in `last_pc`.
uint64_t z80_core_run(Z80Core *core, uint64_t until, uint16_t *last_pc);

// Executes `opcode` as if just fetched by an M1 cycle (R already counted, PC
// already past it); further bytes come from PC. Returns its T-states and adds
// them to `cycles`. Used for interrupt mode 0.
int z80_core_execute(Z80Core *core, uint8_t opcode);

// Takes a pending NMI, else a pending maskable interrupt when IFF1 is set and
// no EI delay is running. Returns the T-states taken (0 when nothing was
// accepted) and adds them to `cycles`.
int z80_core_accept_interrupt(Z80Core *core);

// Counts down the EI delay after an instruction; returns true when a delay was
// running (interrupts stay blocked for one more instruction boundary).
inline bool z80_core_ei_settle(Z80Core *core)
{
    if (!core->ei_delay) return false;
    if (--core->ei_delay == 0) core->bits |= kZ80Iff1 | kZ80Iff2;
    return true;
}

// LD R,A executions so far: the only way R changes other than by counting.
extern uint32_t g_z80_r_loads;
