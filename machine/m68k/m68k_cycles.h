// 68000 instruction costs under the translated-code model: the MC68000's
// published times with effective-address times, and the generator's own
// choices (Bcc, DBcc, MOVEM, MULU/MULS, DIVU/DIVS, register-count shifts,
// line F). The interpreter charges these; the code generator emits them.
#pragma once

#include <cstdint>

struct DecodedInsn;

// Run-time inputs of the cost of one executed instruction (zero them first).
struct M68kExecFacts {
    uint8_t taken;        // Bcc/DBcc branched, Scc condition true
    uint8_t expired;      // DBcc count ran out
    uint8_t shift_count;  // register-count shift: count mod 64
    uint8_t bit;          // bit instruction on a data register: bit number mod 32
    uint8_t exception;    // vector of the exception the instruction took (TRAP, TRAPV, CHK, privilege), 0 none
    uint8_t chk_negative; // CHK took its exception because Dn was below zero
    uint16_t mul_src;     // MULU/MULS source word
    uint16_t divisor;     // DIVU/DIVS
    uint32_t dividend;
};

// The three constants of an instruction's block: nominal cost N and extra bus
// cycles E passed to the instruction boundary, and the charged cost C. For
// DIVU/DIVS, C is the effective-address time only; the division time comes
// from m68k_divu_cycles/m68k_divs_cycles (charged by qz5_divu_timing and
// qz5_divs_timing).
struct M68kCost {
    int nominal;
    int extra;
    int charged;
};

// Translated code checks its time keeping once per straight run of
// instructions; a run is at most this many cycles, so the 32-bit cycle counter
// cannot wrap inside one.
inline constexpr uint32_t kM68kRunCyclesMax = 60000;

int m68k_ea_time(uint32_t ea, int size);
int m68k_nominal_cycles(const DecodedInsn &insn);
int m68k_extra_cycles(const DecodedInsn &insn);
int m68k_charged_cycles(const DecodedInsn &insn, const M68kExecFacts &facts);
M68kCost m68k_insn_cost(const DecodedInsn &insn, const M68kExecFacts &facts);

// Charged cost plus the division time: the instruction's whole time.
int m68k_total_cycles(const DecodedInsn &insn, const M68kExecFacts &facts);

// Exact division times (overflow included; a zero divisor gives the overflow time).
int m68k_divu_cycles(uint32_t dividend, uint16_t divisor);
int m68k_divs_cycles(uint32_t dividend, uint16_t divisor);
// MULU/MULS time without the effective-address time.
int m68k_mul_cycles(bool is_signed, uint16_t src);
