/*
 * Prices a decoded 68000 instruction in clock cycles from its operation, size and effective
 * address, plus the run-time facts that decide data-dependent times. The addressing time from
 * m68k_ea_time is the shared building block; the charged cost adds the operation's own time to it,
 * and the total adds the division time on top of that. The nominal cost is the charged cost under
 * fixed assumptions, except for a few operations with flat figures. The interpreter's estimate is
 * a separate table that takes no run-time facts, so its numbers can differ from the charged ones.
 * Nothing here keeps state, so the functions can be called in any order.
 */
#include "m68k_cycles.h"

#include <bit>

#include "m68k_decode.h"
#include "m68k_interp.h"
#include "m68k_ops.h"

// ea is mode × 8 + register. Byte and word cost the same, and a long adds 4 to every memory or
// immediate mode: d16(An) is 8 for a word and 12 for a long. Registers and encodings outside the
// table cost 0.
int m68k_ea_time(uint32_t ea, int size)
{
    const bool l = size == 2;
    switch (ea >> 3) {
    case 0: case 1: return 0;
    case 2: case 3: return l ? 8 : 4;
    case 4: return l ? 10 : 6;
    case 5: return l ? 12 : 8;
    case 6: return l ? 14 : 10;
    case 7:
        switch (ea & 7) {
        case 0: return l ? 12 : 8;
        case 1: return l ? 16 : 12;
        case 2: return l ? 12 : 8;
        case 3: return l ? 14 : 10;
        case 4: return l ? 8 : 4;
        default: return 0;
        }
    default: return 0;
    }
}

int m68k_divu_cycles(uint32_t dividend, uint16_t divisor)
{
    // A high word not below the divisor means a quotient over 16 bits: $20000 / 2 is $10000. A
    // zero divisor leaves here as well.
    if (divisor == 0 || (dividend >> 16) >= divisor) return 10;
    uint32_t r = dividend;
    const uint32_t d = (uint32_t)divisor << 16;
    int cycles = 76;
    // Replays the shift-and-subtract division for 15 quotient bits. A step costs nothing extra
    // when the shift carries out, 2 when the subtraction fits and 4 when it does not, so the
    // result lies between 76 and 136; a zero dividend gives 136.
    for (int i = 0; i < 15; ++i) {
        const bool out = r & 0x80000000u;
        r <<= 1;
        if (out) {
            r -= d;
        } else if (r >= d) {
            r -= d;
            cycles += 2;
        } else {
            cycles += 4;
        }
    }
    return cycles;
}

int m68k_divs_cycles(uint32_t dividend, uint16_t divisor)
{
    const int32_t n = (int32_t)dividend;
    const int32_t d = (int16_t)divisor;
    // Negating as unsigned keeps the magnitude of the most negative dividend, $80000000, which a
    // signed negation would overflow.
    const uint32_t an = n < 0 ? 0u - (uint32_t)n : (uint32_t)n;
    const uint32_t ad = d < 0 ? (uint32_t)-d : (uint32_t)d;
    // This also catches a zero divisor, so the division below cannot divide by zero.
    if ((an >> 16) >= ad) return n < 0 ? 18 : 16;
    const uint32_t q = an / ad;
    // A quotient outside the signed word range is found early too.
    const bool neg_q = (n < 0) != (d < 0);
    if (q > (neg_q ? 0x8000u : 0x7FFFu)) return n < 0 ? 18 : 16;
    int cycles = d >= 0 ? (n >= 0 ? 120 : 126) : (n >= 0 ? 122 : 124);
    // Each zero among quotient bits 15 to 1 costs 2; bit 0 does not count. For 100 / 7 the
    // quotient is 14, which has 12 zeros there, so the time is 120 + 24 = 144.
    for (int bit = 15; bit >= 1; --bit)
        if (!(q & (1u << bit))) cycles += 2;
    return cycles;
}

int m68k_mul_cycles(bool is_signed, uint16_t src)
{
    // MULU pays for set bits, MULS for changes between neighbouring bits with a 0 appended below
    // bit 0. For $FFFF that is 16 bits and 70 cycles unsigned, but one change and 40 cycles
    // signed.
    uint32_t bits = is_signed ? (uint32_t)(src ^ (uint32_t)(src << 1)) & 0xFFFF : src;
    return 38 + 2 * std::popcount(bits);
}

static int movem_count(const DecodedInsn &in) { return std::popcount(in.imm & 0xFFFF); }

static bool ea_is_register_or_imm(uint32_t ea) { return (ea >> 3) <= 1 || ea == kEaImmediate; }

// Cost of the control-mode instructions by addressing mode: (An), d16(An),
// d8(An,Xn), abs.W, abs.L, d16(PC), d8(PC,Xn).
static int control_time(uint32_t ea, const int (&t)[7])
{
    switch (ea >> 3) {
    case 2: return t[0];
    case 5: return t[1];
    case 6: return t[2];
    case 7:
        if ((ea & 7) <= 3) return t[3 + (ea & 7)];
        return 0;
    default: return 0;
    }
}

// A privileged instruction outside supervisor mode: the privilege violation.
static constexpr int kPrivilegeCycles = kIllegalCycles;

// Facts left at zero mean no exception, branch not taken and a shift count of 0, so the caller
// must fill in those the operation reads.
int m68k_charged_cycles(const DecodedInsn &in, const M68kExecFacts &f)
{
    const int size = in.size;
    const bool l = size == 2;
    const bool dreg = (in.ea >> 3) == 0;
    const int e = in.ea == kEaNone ? 0 : m68k_ea_time(in.ea, size < 0 ? 1 : size);
    const uint32_t w = in.words[0];
    if (f.exception == kVecAddressError) return kAddressErrorCycles;  // whatever the instruction was

    switch (in.op) {
    case kOpOri: case kOpAndi: case kOpSubi: case kOpAddi: case kOpEori:
        if (dreg) return l ? 16 : 8;
        return (l ? 20 : 12) + e;
    case kOpCmpi:
        if (dreg) return l ? 14 : 8;
        // Cheaper than the other immediate operations because a compare writes nothing back.
        return (l ? 12 : 8) + e;
    case kOpOriCcr: case kOpAndiCcr: case kOpEoriCcr:
    case kOpOriSr: case kOpAndiSr: case kOpEoriSr:
        return f.exception ? kPrivilegeCycles : 20;

    case kOpBtst:
        if (in.reg >= 0) return dreg ? 6 : in.ea == kEaImmediate ? 10 : 4 + e;
        return dreg ? 10 : 8 + e;
    case kOpBchg: case kOpBset:
        // A bit in the upper half of the register costs 2 more. The fact is read for the immediate
        // form too, so it must be set even when the bit number is in imm.
        if (dreg) return (in.reg >= 0 ? 6 : 10) + (f.bit >= 16 ? 2 : 0);
        return (in.reg >= 0 ? 8 : 12) + e;
    case kOpBclr:
        if (dreg) return (in.reg >= 0 ? 8 : 12) + (f.bit >= 16 ? 2 : 0);
        return (in.reg >= 0 ? 8 : 12) + e;

    case kOpMovep: return l ? 24 : 16;

    case kOpMove: {
        // Destination: -(An) costs as (An); the write-side times of the published table.
        const uint32_t d = (uint32_t)in.ea2;
        int dt;
        switch (d >> 3) {
        case 0: case 1: dt = 0; break;
        case 2: case 3: case 4: dt = l ? 8 : 4; break;
        default: dt = m68k_ea_time(d, size); break;
        }
        return 4 + e + dt;
    }
    case kOpMovea: return 4 + e;
    case kOpMoveq: return 4;

    case kOpNop: return 4;
    case kOpStop:  // begun traced: its own time, then the trace's
        // The trace vector has to be tested first, since any other nonzero vector is charged as a
        // privilege violation.
        return f.exception == kVecTrace ? 4 + kTraceCycles : f.exception ? kPrivilegeCycles : 4;
    case kOpReset: return f.exception ? kPrivilegeCycles : 132;
    case kOpRte: return f.exception ? kPrivilegeCycles : 20;
    case kOpRtr: return 20;
    case kOpRts: return 16;
    // Taken exceptions include the stacking and the vector fetch.
    case kOpTrap: return 34;
    case kOpTrapv: return f.exception ? 34 : 4;
    case kOpChk: return (f.exception ? (f.chk_negative ? 40 : 38) : 10) + e;
    case kOpLink: return 16;
    case kOpUnlk: return 12;
    case kOpMoveUsp: return f.exception ? kPrivilegeCycles : 4;

    case kOpJmp: { static constexpr int t[7] = {8, 10, 14, 10, 12, 10, 14}; return control_time(in.ea, t); }
    case kOpJsr: { static constexpr int t[7] = {16, 18, 22, 18, 20, 18, 22}; return control_time(in.ea, t); }
    case kOpLea: { static constexpr int t[7] = {4, 8, 12, 8, 12, 8, 12}; return control_time(in.ea, t); }
    case kOpPea: { static constexpr int t[7] = {12, 16, 20, 16, 20, 16, 20}; return control_time(in.ea, t); }

    case kOpMoveToCcr: return 12 + e;
    case kOpMoveToSr: return f.exception ? kPrivilegeCycles : 12 + e;
    case kOpMoveFromSr: return dreg ? 6 : 8 + e;

    case kOpMovem: {
        const int n = movem_count(in);
        const int per = l ? 8 : 4;
        const int mode = in.ea >> 3;
        int base;
        if (in.dir) {  // registers to memory
            static constexpr int t[7] = {8, 12, 14, 12, 16, 0, 0};
            // control_time gives 0 for -(An) and (An)+, so those two modes carry their own base.
            // MOVEM.L of four registers to -(A7) costs 8 + 8 × 4 = 40.
            base = mode == 4 ? 8 : control_time(in.ea, t);
        } else {
            static constexpr int t[7] = {12, 16, 18, 16, 20, 16, 18};
            base = mode == 3 ? 12 : control_time(in.ea, t);
        }
        return base + per * n;
    }

    case kOpExt: case kOpSwap: return 4;
    case kOpTas: return dreg ? 4 : 10 + e;
    case kOpTst: return 4 + e;
    case kOpNbcd: return dreg ? 6 : 8 + e;
    case kOpNegx: case kOpClr: case kOpNeg: case kOpNot:
        if (dreg) return l ? 6 : 4;
        return (l ? 12 : 8) + e;

    // Neither flag set means the condition was true and the loop ended without counting.
    case kOpDbcc: return f.taken ? 10 : f.expired ? 14 : 12;
    case kOpScc: return dreg ? (f.taken ? 6 : 4) : 8 + e;
    case kOpAddq: case kOpSubq:
        if (dreg) return l ? 8 : 4;
        // The opcode's size bit is read because the decoder sets size to long for every
        // address-register destination.
        if ((in.ea >> 3) == 1) return (w & 0x80) ? 6 : 8;  // the word form sign-extends first
        return (l ? 12 : 8) + e;

    case kOpBra: return 10;
    case kOpBsr: return 18;
    case kOpBcc: return f.taken ? 10 : (w & 0xFF) == 0 ? 12 : 8;

    case kOpDivu: case kOpDivs: return f.exception ? kZeroDivideCycles + e : e;
    case kOpMulu: case kOpMuls: return m68k_mul_cycles(in.op == kOpMuls, f.mul_src) + e;

    case kOpAbcd: case kOpSbcd: return in.rm ? 18 : 6;
    case kOpAddx: case kOpSubx:
        if (in.rm) return l ? 30 : 18;
        return l ? 8 : 4;
    case kOpCmpm: return l ? 20 : 12;

    case kOpOr: case kOpAnd: case kOpSub: case kOpAdd:
        if (w & 0x0100) return (l ? 12 : 8) + e;  // Dn op <ea> -> <ea>
        // A long operation pays 2 more when the source needs no memory operand: ADD.L D1,D0 is 6 +
        // 0 + 2 = 8, while ADD.L (A0),D0 is 6 + 8 = 14.
        if (l) return 6 + e + (ea_is_register_or_imm(in.ea) ? 2 : 0);
        return 4 + e;
    case kOpCmp: return (l ? 6 : 4) + e;
    case kOpEor:
        if (dreg) return l ? 8 : 4;
        return (l ? 12 : 8) + e;
    case kOpAdda: case kOpSuba:
        if (l) return 6 + e + (ea_is_register_or_imm(in.ea) ? 2 : 0);
        return 8 + e;
    case kOpCmpa: return 6 + e;
    case kOpExg: return 6;

    case kOpAsr: case kOpAsl: case kOpLsr: case kOpLsl:
    case kOpRoxr: case kOpRoxl: case kOpRor: case kOpRol: {
        if (in.mem_form) return 8 + e;
        // With a count register the count comes from the facts; otherwise imm already holds 1 to
        // 8. LSL.L #8 costs 8 + 16 = 24.
        const int n = in.reg >= 0 ? f.shift_count : (int)in.imm;
        return (l ? 8 : 6) + 2 * n;
    }

    case kOpNone: case kOpInvalid: case kOpMovec: return kIllegalCycles;
    default: return 0;
    }
}

// Flat figures replace times that depend on operand values: 54 is a multiply with eight counted
// bits, and a register-count shift is priced as four steps. The divisions get 140 and 158, just
// above the longest times the loops above can give, 136 and 156.
int m68k_nominal_cycles(const DecodedInsn &in)
{
    const int e = in.ea == kEaNone ? 0 : m68k_ea_time(in.ea, in.size < 0 ? 1 : in.size);
    switch (in.op) {
    case kOpBcc: case kOpDbcc: return 10;
    case kOpMulu: case kOpMuls: return 54 + e;
    case kOpDivu: return 140 + e;
    case kOpDivs: return 158 + e;
    case kOpAsr: case kOpAsl: case kOpLsr: case kOpLsl:
    case kOpRoxr: case kOpRoxl: case kOpRor: case kOpRol:
        if (!in.mem_form && in.reg >= 0) return in.size == 2 ? 16 : 14;
        break;
    default: break;
    }
    // Otherwise the charged cost, taking the slower case where data decides.
    M68kExecFacts worst{};
    worst.taken = 1;
    worst.bit = 31;
    return m68k_charged_cycles(in, worst);
}

// The register transfers alone, which the nominal and charged costs also contain: six long
// registers give 48.
int m68k_extra_cycles(const DecodedInsn &in)
{
    if (in.op != kOpMovem) return 0;
    return (in.size == 2 ? 8 : 4) * movem_count(in);
}

M68kCost m68k_insn_cost(const DecodedInsn &in, const M68kExecFacts &f)
{
    return {m68k_nominal_cycles(in), m68k_extra_cycles(in), m68k_charged_cycles(in, f)};
}

int m68k_total_cycles(const DecodedInsn &in, const M68kExecFacts &f)
{
    int c = m68k_charged_cycles(in, f);
    if (f.exception) return c;  // a zero divisor: no division time
    if (in.op == kOpDivu) c += m68k_divu_cycles(f.dividend, f.divisor);
    else if (in.op == kOpDivs) c += m68k_divs_cycles(f.dividend, f.divisor);
    return c;
}

// ---- the interpreter's fixed estimate model ---------------------------------

int interp_estimate_cycles(const DecodedInsn &in)
{
    const bool l = in.size == 2;
    const int col = l ? 2 : 1;
    const int e = in.ea == kEaNone ? 0 : m68k_ea_time(in.ea, col);
    const uint32_t w = in.words[0];
    switch (in.op) {
    // -(An) as the destination keeps its full addressing time here, so MOVE.W D0,-(A1) is
    // estimated at 10 where the charged cost is 8.
    case kOpMove: return 4 + e + m68k_ea_time((uint32_t)in.ea2, col);
    case kOpMovea: return 4 + e;
    case kOpMoveq: case kOpNop: case kOpExt: case kOpSwap: case kOpMoveUsp: case kOpTas: return 4;
    case kOpLea: { int t = m68k_ea_time(in.ea, 2); return t ? t : 4; }
    case kOpPea: return 12 + m68k_ea_time(in.ea, 2);
    case kOpJmp: return 10 + m68k_ea_time(in.ea, 1);
    case kOpJsr: return 18 + m68k_ea_time(in.ea, 1);
    case kOpBsr: return 18;
    case kOpBra: case kOpBcc: return 10;
    case kOpDbcc: case kOpUnlk: return 12;
    case kOpRts: case kOpLink: return 16;
    case kOpRte: case kOpRtr: return 20;
    case kOpTrap: return 34;
    case kOpMovem: {
        const int n = movem_count(in);
        return l ? e + 12 + 8 * n : e + 8 + 4 * n;
    }
    case kOpTst: case kOpClr: case kOpNeg: case kOpNegx: case kOpNot: return l ? 6 : 4;
    case kOpOri: case kOpAndi: case kOpSubi: case kOpAddi: case kOpEori: return l ? 16 : 8;
    case kOpCmpi: return l ? 14 : 8;
    case kOpAdd: case kOpSub: case kOpAnd: case kOpOr: case kOpEor: case kOpCmp: return (l ? 6 : 4) + e;
    case kOpAdda: case kOpSuba: case kOpCmpa: return (l ? 6 : 8) + e;
    case kOpAddq: case kOpSubq: case kOpAddx: case kOpSubx: return l ? 8 : 4;
    case kOpAsr: case kOpAsl: case kOpLsr: case kOpLsl:
    case kOpRoxr: case kOpRoxl: case kOpRor: case kOpRol: {
        int c = l ? 8 : 6;
        // On a register shift, bit 5 says the count is in a register; its value is not known here,
        // so four steps are assumed. In the immediate form a count field of 0 stands for 8, hence
        // 16.
        if (w & 0x20) return c + 8;
        int k = (w >> 9) & 7;
        return c + (k ? 2 * k : 16);
    }
    case kOpScc: case kOpNbcd: case kOpMoveToSr: case kOpMoveFromSr: return 6;
    case kOpMoveToCcr: return 12 + m68k_ea_time(in.ea, 1);
    case kOpMulu: case kOpMuls: return 70;
    case kOpDivu: return 140;
    case kOpDivs: return 150;
    case kOpAbcd: case kOpSbcd: case kOpExg: case kOpBtst: return 6;
    case kOpBchg: case kOpBclr: case kOpBset: return 8;
    case kOpOriCcr: case kOpAndiCcr: case kOpEoriCcr: case kOpOriSr: case kOpAndiSr: case kOpEoriSr: return 8;
    case kOpCmpm: return 4;
    case kOpMovep: return l ? 24 : 16;
    case kOpChk: return 10 + e;
    case kOpTrapv: return 4;
    case kOpReset: return 132;
    // No estimate: STOP, MOVEC and the two kinds that are not accepted instructions end here, so a
    // caller must test for a negative result before adding it up.
    default: return -1;
    }
}
