// The 68000 instruction semantics: results and condition codes of every
// operation, per operand size. The interpreter and the translated routines both
// call these, so there is exactly one ADD in the system.
//
// Sizes are template arguments: 0 byte, 1 word, 2 long. Values come in and go
// out masked to the operand size; SR is passed by reference and only the bits
// an instruction defines are changed.
#pragma once

#include <cstdint>

inline constexpr uint16_t kSrC = 0x0001;
inline constexpr uint16_t kSrV = 0x0002;
inline constexpr uint16_t kSrZ = 0x0004;
inline constexpr uint16_t kSrN = 0x0008;
inline constexpr uint16_t kSrX = 0x0010;
inline constexpr uint16_t kSrNzvc = kSrN | kSrZ | kSrV | kSrC;
inline constexpr uint16_t kSrXnzvc = kSrX | kSrNzvc;
// Bits of SR the 68000 implements (T, S, interrupt mask, X N Z V C).
inline constexpr uint16_t kSrImplemented = 0xA71F;

template <int S> constexpr uint32_t m68k_mask() { return S == 0 ? 0xFFu : S == 1 ? 0xFFFFu : 0xFFFFFFFFu; }
template <int S> constexpr uint32_t m68k_msb() { return S == 0 ? 0x80u : S == 1 ? 0x8000u : 0x80000000u; }
template <int S> constexpr int m68k_bits() { return S == 0 ? 8 : S == 1 ? 16 : 32; }
template <int S> constexpr int m68k_bytes() { return S == 0 ? 1 : S == 1 ? 2 : 4; }

template <int S> inline int32_t m68k_sext(uint32_t v)
{
    if constexpr (S == 0) return (int8_t)v;
    else if constexpr (S == 1) return (int16_t)v;
    else return (int32_t)v;
}

// Replaces the low byte or word of a data register, or all of it.
template <int S> inline void m68k_set_dreg(uint32_t &reg, uint32_t value)
{
    reg = (reg & ~m68k_mask<S>()) | (value & m68k_mask<S>());
}

inline uint16_t m68k_nz_bits(bool negative, bool zero)
{
    return (negative ? kSrN : 0) | (zero ? kSrZ : 0);
}

// ---- condition codes -------------------------------------------------------

// N and Z from the value, V and C cleared, X kept (MOVE, TST, logic, ...).
template <int S> inline void m68k_flags_logic(uint16_t &sr, uint32_t r)
{
    r &= m68k_mask<S>();
    sr = (sr & ~kSrNzvc) | m68k_nz_bits(r & m68k_msb<S>(), r == 0);
}

// dst + src = r: N Z V C, X = C.
template <int S> inline void flags_add(uint16_t &sr, uint32_t src, uint32_t dst, uint32_t r)
{
    constexpr uint32_t m = m68k_msb<S>();
    r &= m68k_mask<S>();
    bool c = ((src & dst) | (~r & (src | dst))) & m;
    bool v = ((src ^ r) & (dst ^ r)) & m;
    sr = (sr & ~kSrXnzvc) | m68k_nz_bits(r & m, r == 0) | (v ? kSrV : 0) | (c ? (kSrC | kSrX) : 0);
}

// dst - src = r: N Z V C, X = C.
template <int S> inline void flags_sub(uint16_t &sr, uint32_t src, uint32_t dst, uint32_t r)
{
    constexpr uint32_t m = m68k_msb<S>();
    r &= m68k_mask<S>();
    bool c = ((src & ~dst) | (r & ~dst) | (src & r)) & m;
    bool v = ((src ^ dst) & (r ^ dst)) & m;
    sr = (sr & ~kSrXnzvc) | m68k_nz_bits(r & m, r == 0) | (v ? kSrV : 0) | (c ? (kSrC | kSrX) : 0);
}

// dst - src = r: N Z V C, X kept.
template <int S> inline void flags_cmp(uint16_t &sr, uint32_t src, uint32_t dst, uint32_t r)
{
    uint16_t x = sr & kSrX;
    flags_sub<S>(sr, src, dst, r);
    sr = (sr & ~kSrX) | x;
}

// The sixteen 68000 conditions on SR (T F HI LS CC CS NE EQ VC VS PL MI GE LT GT LE).
inline bool eval_cond(uint16_t sr, int cond)
{
    const bool c = sr & kSrC, v = sr & kSrV, z = sr & kSrZ, n = sr & kSrN;
    switch (cond & 15) {
    case 0: return true;
    case 1: return false;
    case 2: return !c && !z;
    case 3: return c || z;
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    case 12: return n == v;
    case 13: return n != v;
    case 14: return !z && n == v;
    default: return z || n != v;
    }
}

// ---- arithmetic ------------------------------------------------------------

template <int S> inline uint32_t m68k_op_add(uint16_t &sr, uint32_t src, uint32_t dst)
{
    uint32_t r = (dst + src) & m68k_mask<S>();
    flags_add<S>(sr, src & m68k_mask<S>(), dst & m68k_mask<S>(), r);
    return r;
}

template <int S> inline uint32_t m68k_op_sub(uint16_t &sr, uint32_t src, uint32_t dst)
{
    uint32_t r = (dst - src) & m68k_mask<S>();
    flags_sub<S>(sr, src & m68k_mask<S>(), dst & m68k_mask<S>(), r);
    return r;
}

template <int S> inline void m68k_op_cmp(uint16_t &sr, uint32_t src, uint32_t dst)
{
    uint32_t r = (dst - src) & m68k_mask<S>();
    flags_cmp<S>(sr, src & m68k_mask<S>(), dst & m68k_mask<S>(), r);
}

// ADDX, SUBX, NEGX: Z is only ever cleared, so multi-precision chains keep it.
template <int S> inline uint32_t m68k_op_addx(uint16_t &sr, uint32_t src, uint32_t dst)
{
    uint32_t x = (sr & kSrX) ? 1 : 0;
    uint32_t r = (dst + src + x) & m68k_mask<S>();
    uint16_t z = sr & kSrZ;
    flags_add<S>(sr, src & m68k_mask<S>(), dst & m68k_mask<S>(), r);
    sr = (sr & ~kSrZ) | (r == 0 ? z : 0);
    return r;
}

template <int S> inline uint32_t m68k_op_subx(uint16_t &sr, uint32_t src, uint32_t dst)
{
    uint32_t x = (sr & kSrX) ? 1 : 0;
    uint32_t r = (dst - src - x) & m68k_mask<S>();
    uint16_t z = sr & kSrZ;
    flags_sub<S>(sr, src & m68k_mask<S>(), dst & m68k_mask<S>(), r);
    sr = (sr & ~kSrZ) | (r == 0 ? z : 0);
    return r;
}

template <int S> inline uint32_t m68k_op_neg(uint16_t &sr, uint32_t dst) { return m68k_op_sub<S>(sr, dst, 0); }
template <int S> inline uint32_t m68k_op_negx(uint16_t &sr, uint32_t dst) { return m68k_op_subx<S>(sr, dst, 0); }

template <int S> inline uint32_t m68k_op_and(uint16_t &sr, uint32_t src, uint32_t dst)
{
    uint32_t r = (src & dst) & m68k_mask<S>();
    m68k_flags_logic<S>(sr, r);
    return r;
}
template <int S> inline uint32_t m68k_op_or(uint16_t &sr, uint32_t src, uint32_t dst)
{
    uint32_t r = (src | dst) & m68k_mask<S>();
    m68k_flags_logic<S>(sr, r);
    return r;
}
template <int S> inline uint32_t m68k_op_eor(uint16_t &sr, uint32_t src, uint32_t dst)
{
    uint32_t r = (src ^ dst) & m68k_mask<S>();
    m68k_flags_logic<S>(sr, r);
    return r;
}
template <int S> inline uint32_t m68k_op_not(uint16_t &sr, uint32_t dst)
{
    uint32_t r = ~dst & m68k_mask<S>();
    m68k_flags_logic<S>(sr, r);
    return r;
}

// CLR: Z set, N V C cleared, X kept.
inline void m68k_op_clr(uint16_t &sr) { sr = (sr & ~kSrNzvc) | kSrZ; }

inline uint32_t m68k_op_ext_w(uint16_t &sr, uint32_t d)
{
    uint32_t w = (uint16_t)(int16_t)(int8_t)d;
    m68k_flags_logic<1>(sr, w);
    return (d & 0xFFFF0000u) | w;
}
inline uint32_t m68k_op_ext_l(uint16_t &sr, uint32_t d)
{
    uint32_t l = (uint32_t)(int32_t)(int16_t)d;
    m68k_flags_logic<2>(sr, l);
    return l;
}
inline uint32_t m68k_op_swap(uint16_t &sr, uint32_t d)
{
    uint32_t r = (d << 16) | (d >> 16);
    m68k_flags_logic<2>(sr, r);
    return r;
}

// TAS: N and Z from the byte read, V C cleared; the byte comes back with bit 7 set.
inline uint32_t m68k_op_tas(uint16_t &sr, uint32_t b)
{
    m68k_flags_logic<0>(sr, b);
    return (b | 0x80) & 0xFF;
}

inline uint32_t m68k_op_mulu(uint16_t &sr, uint32_t src, uint32_t dst)
{
    uint32_t r = (src & 0xFFFF) * (dst & 0xFFFF);
    m68k_flags_logic<2>(sr, r);
    return r;
}
inline uint32_t m68k_op_muls(uint16_t &sr, uint32_t src, uint32_t dst)
{
    uint32_t r = (uint32_t)((int32_t)(int16_t)src * (int32_t)(int16_t)dst);
    m68k_flags_logic<2>(sr, r);
    return r;
}

// Divisions with a non-zero divisor. Return the new register value; on overflow
// the register is unchanged and N V are set, Z C cleared (X kept).
inline uint32_t m68k_op_divu(uint16_t &sr, uint32_t divisor, uint32_t dividend)
{
    divisor &= 0xFFFF;
    uint32_t q = dividend / divisor;
    if (q > 0xFFFF) {
        sr = (sr & ~kSrNzvc) | kSrN | kSrV;
        return dividend;
    }
    uint32_t rem = dividend % divisor;
    sr = (sr & ~kSrNzvc) | m68k_nz_bits(q & 0x8000, q == 0);
    return (rem << 16) | q;
}
inline uint32_t m68k_op_divs(uint16_t &sr, uint32_t divisor, uint32_t dividend)
{
    int64_t n = (int32_t)dividend;
    int64_t d = (int16_t)divisor;
    int64_t q = n / d;
    if (q < -32768 || q > 32767) {
        sr = (sr & ~kSrNzvc) | kSrN | kSrV;
        return dividend;
    }
    int64_t rem = n % d;  // takes the dividend's sign
    sr = (sr & ~kSrNzvc) | m68k_nz_bits(q & 0x8000, q == 0);
    return ((uint32_t)(rem & 0xFFFF) << 16) | (uint32_t)(q & 0xFFFF);
}

// A zero divisor: C cleared (N, Z and V are left undefined by the manual and
// kept here), then the zero-divide exception.
inline void m68k_op_div_zero(uint16_t &sr) { sr = (uint16_t)(sr & ~kSrC); }

// ---- BCD -------------------------------------------------------------------
// Binary sum or difference, then the decimal correction from the half-carries;
// this also gives the chip's results for digits above 9. C = X = decimal
// carry/borrow, N from bit 7, V cleared, Z only ever cleared.

inline uint32_t m68k_bcd_finish(uint16_t &sr, uint32_t r, bool carry)
{
    r &= 0xFF;
    uint16_t z = (r == 0) ? (sr & kSrZ) : 0;
    sr = (sr & ~kSrXnzvc) | z | ((r & 0x80) ? kSrN : 0) | (carry ? (kSrC | kSrX) : 0);
    return r;
}

inline uint32_t m68k_op_abcd(uint16_t &sr, uint32_t src, uint32_t dst)
{
    src &= 0xFF;
    dst &= 0xFF;
    uint32_t x = (sr & kSrX) ? 1 : 0;
    uint32_t bin = src + dst + x;
    uint32_t half = ((src & dst) | (~bin & (src | dst))) & 0x88;  // carries out of bits 3 and 7
    uint32_t dec = (((bin + 0x66) ^ bin) & 0x110) >> 1;           // digits above 9
    uint32_t corr = (half | dec) - ((half | dec) >> 2);           // 6 per digit that needs it
    uint32_t r = bin + corr;
    bool carry = ((half | (bin & ~r)) >> 7) & 1;
    return m68k_bcd_finish(sr, r, carry);
}

inline uint32_t m68k_op_sbcd(uint16_t &sr, uint32_t src, uint32_t dst)
{
    src &= 0xFF;
    dst &= 0xFF;
    uint32_t x = (sr & kSrX) ? 1 : 0;
    uint32_t bin = dst - src - x;
    uint32_t half = ((~dst & src) | (bin & ~(dst ^ src))) & 0x88;  // borrows into bits 3 and 7
    uint32_t corr = half - (half >> 2);
    uint32_t r = bin - corr;
    bool carry = ((half | (~bin & r)) >> 7) & 1;
    return m68k_bcd_finish(sr, r, carry);
}

inline uint32_t m68k_op_nbcd(uint16_t &sr, uint32_t dst) { return m68k_op_sbcd(sr, dst, 0); }

// ---- bits ------------------------------------------------------------------
// bit is already reduced (mod 32 for a register, mod 8 for memory). Only Z changes.

inline void m68k_op_btst(uint16_t &sr, uint32_t v, int bit)
{
    sr = (sr & ~kSrZ) | (((v >> bit) & 1) ? 0 : kSrZ);
}
inline uint32_t m68k_op_bchg(uint16_t &sr, uint32_t v, int bit) { m68k_op_btst(sr, v, bit); return v ^ (1u << bit); }
inline uint32_t m68k_op_bclr(uint16_t &sr, uint32_t v, int bit) { m68k_op_btst(sr, v, bit); return v & ~(1u << bit); }
inline uint32_t m68k_op_bset(uint16_t &sr, uint32_t v, int bit) { m68k_op_btst(sr, v, bit); return v | (1u << bit); }

// ---- shifts and rotates ----------------------------------------------------
// n is the count, 0-63. With n = 0: N Z from the value, V C cleared (ROXL/ROXR
// copy X into C), X kept.

template <int S> inline uint32_t m68k_shift_zero(uint16_t &sr, uint32_t v)
{
    m68k_flags_logic<S>(sr, v);
    return v & m68k_mask<S>();
}

template <int S> inline void m68k_shift_flags(uint16_t &sr, uint32_t r, bool c, bool v, bool set_x)
{
    uint16_t keep = set_x ? (uint16_t)~kSrXnzvc : (uint16_t)~kSrNzvc;
    sr = (sr & keep) | m68k_nz_bits(r & m68k_msb<S>(), r == 0) | (v ? kSrV : 0) | (c ? kSrC : 0) |
         ((set_x && c) ? kSrX : 0);
}

template <int S> inline uint32_t m68k_op_asl(uint16_t &sr, uint32_t v, int n)
{
    constexpr int B = m68k_bits<S>();
    v &= m68k_mask<S>();
    if (n == 0) return m68k_shift_zero<S>(sr, v);
    uint64_t w = v;
    uint32_t r = n < B ? (uint32_t)((w << n) & m68k_mask<S>()) : 0;
    bool c = n <= B ? ((w >> (B - n)) & 1) : false;
    bool ov;  // the sign changed at some step: the top n+1 bits were not all equal
    if (n >= B) {
        ov = v != 0;
    } else {
        uint64_t top = ((1ull << (n + 1)) - 1) << (B - 1 - n);
        uint64_t t = w & top;
        ov = t != 0 && t != top;
    }
    m68k_shift_flags<S>(sr, r, c, ov, true);
    return r;
}

template <int S> inline uint32_t m68k_op_asr(uint16_t &sr, uint32_t v, int n)
{
    constexpr int B = m68k_bits<S>();
    v &= m68k_mask<S>();
    if (n == 0) return m68k_shift_zero<S>(sr, v);
    int64_t sv = m68k_sext<S>(v);
    uint32_t r;
    bool c;
    if (n >= B) {
        r = sv < 0 ? m68k_mask<S>() : 0;
        c = sv < 0;
    } else {
        r = (uint32_t)(sv >> n) & m68k_mask<S>();
        c = (v >> (n - 1)) & 1;
    }
    m68k_shift_flags<S>(sr, r, c, false, true);
    return r;
}

template <int S> inline uint32_t m68k_op_lsl(uint16_t &sr, uint32_t v, int n)
{
    constexpr int B = m68k_bits<S>();
    v &= m68k_mask<S>();
    if (n == 0) return m68k_shift_zero<S>(sr, v);
    uint64_t w = v;
    uint32_t r = n < B ? (uint32_t)((w << n) & m68k_mask<S>()) : 0;
    bool c = n <= B ? ((w >> (B - n)) & 1) : false;
    m68k_shift_flags<S>(sr, r, c, false, true);
    return r;
}

template <int S> inline uint32_t m68k_op_lsr(uint16_t &sr, uint32_t v, int n)
{
    constexpr int B = m68k_bits<S>();
    v &= m68k_mask<S>();
    if (n == 0) return m68k_shift_zero<S>(sr, v);
    uint32_t r = n < B ? v >> n : 0;
    bool c = n <= B ? ((v >> (n - 1)) & 1) : false;
    m68k_shift_flags<S>(sr, r, c, false, true);
    return r;
}

template <int S> inline uint32_t m68k_op_rol(uint16_t &sr, uint32_t v, int n)
{
    constexpr int B = m68k_bits<S>();
    v &= m68k_mask<S>();
    if (n == 0) return m68k_shift_zero<S>(sr, v);
    int k = n & (B - 1);
    uint32_t r = k ? ((v << k) | (v >> (B - k))) & m68k_mask<S>() : v;
    m68k_shift_flags<S>(sr, r, r & 1, false, false);
    return r;
}

template <int S> inline uint32_t m68k_op_ror(uint16_t &sr, uint32_t v, int n)
{
    constexpr int B = m68k_bits<S>();
    v &= m68k_mask<S>();
    if (n == 0) return m68k_shift_zero<S>(sr, v);
    int k = n & (B - 1);
    uint32_t r = k ? ((v >> k) | (v << (B - k))) & m68k_mask<S>() : v;
    m68k_shift_flags<S>(sr, r, r & m68k_msb<S>(), false, false);
    return r;
}

// ROXL/ROXR rotate the B+1-bit quantity X:value.
template <int S> inline uint32_t m68k_op_roxl(uint16_t &sr, uint32_t v, int n)
{
    constexpr int B = m68k_bits<S>();
    v &= m68k_mask<S>();
    bool x = sr & kSrX;
    int k = n % (B + 1);
    if (k == 0) {
        m68k_shift_flags<S>(sr, v, x, false, false);
        return v;
    }
    const uint64_t all = (1ull << (B + 1)) - 1;
    uint64_t e = ((uint64_t)x << B) | v;
    e = ((e << k) | (e >> (B + 1 - k))) & all;
    uint32_t r = (uint32_t)e & m68k_mask<S>();
    m68k_shift_flags<S>(sr, r, (e >> B) & 1, false, true);
    return r;
}

template <int S> inline uint32_t m68k_op_roxr(uint16_t &sr, uint32_t v, int n)
{
    constexpr int B = m68k_bits<S>();
    v &= m68k_mask<S>();
    bool x = sr & kSrX;
    int k = n % (B + 1);
    if (k == 0) {
        m68k_shift_flags<S>(sr, v, x, false, false);
        return v;
    }
    const uint64_t all = (1ull << (B + 1)) - 1;
    uint64_t e = ((uint64_t)x << B) | v;
    e = ((e >> k) | (e << (B + 1 - k))) & all;
    uint32_t r = (uint32_t)e & m68k_mask<S>();
    m68k_shift_flags<S>(sr, r, (e >> B) & 1, false, true);
    return r;
}

// ---- status register -------------------------------------------------------

// MOVE to CCR: the low five bits replace the condition codes; the system byte stays.
inline uint16_t m68k_ccr_replace(uint16_t sr, uint32_t v) { return (uint16_t)((sr & 0xFF00) | (v & 0x1F)); }

// ---- exceptions, bounds check, peripheral moves ------------------------------

inline constexpr uint16_t kSrS = 0x2000;
inline constexpr uint16_t kSrT = 0x8000;

// The exception vectors this console can raise. Vector 2 (bus error) has no
// source here: nothing on the bus asserts BERR, so no access ends in one. Of
// the interrupt vectors only the autovectors of levels 2 (the pads' TH line),
// 4 (HBlank) and 6 (VBlank) are ever taken; 24 (spurious) and the other
// levels' never are.
inline constexpr uint32_t kVecAddressError = 3;
inline constexpr uint32_t kVecIllegal = 4;
inline constexpr uint32_t kVecZeroDivide = 5;
inline constexpr uint32_t kVecChk = 6;
inline constexpr uint32_t kVecTrapv = 7;
inline constexpr uint32_t kVecPrivilege = 8;
inline constexpr uint32_t kVecTrace = 9;
inline constexpr uint32_t kVecLineA = 10;
inline constexpr uint32_t kVecLineF = 11;
inline constexpr uint32_t kVecSpurious = 24;
inline constexpr uint32_t kVecAutovector0 = 24;  // + level: 26, 28 and 30 here
inline constexpr uint32_t kVecTrap0 = 32;

// Where the stacked SR of the frame an exception just pushed lies, from A7
// after it: an address error's 14-byte frame holds its access information
// below the SR and PC, so its handler drops those 8 bytes before its RTE.
inline constexpr uint32_t m68k_frame_sr_at(uint32_t vector, uint32_t a7)
{
    return vector == kVecAddressError ? a7 + 8 : a7;
}

// Exception processing times from the MC68000 user's manual's table, the
// stacking and the vector fetch included (the instruction's own operand time
// is added where the table says "+"). Zero divide and CHK are charged by the
// instruction's cost; these are the rest.
inline constexpr int kAddressErrorCycles = 50;
inline constexpr int kTraceCycles = 34;
inline constexpr int kIllegalCycles = 34;  // ILLEGAL, lines A and F, privilege violation
inline constexpr int kZeroDivideCycles = 38;

// The vector of an encoding the 68000 does not execute: line A, line F, or
// the illegal instruction for every other one.
inline uint32_t m68k_unimplemented_vector(uint16_t opcode)
{
    if ((opcode >> 12) == 0xA) return kVecLineA;
    if ((opcode >> 12) == 0xF) return kVecLineF;
    return kVecIllegal;
}

// A word or long access at an odd address: the instruction stops where it is
// and the address error is taken. Thrown by the instruction semantics before
// the access reaches the bus, caught where the instruction was started.
struct M68kAddressFault {
    uint32_t address;
    bool write;
    bool fetch;  // an instruction fetch (a transfer to an odd address)
};

// An address error while an exception's frame was stacked (A7 odd): the
// 68000 halts, as nothing can be stacked any more.
struct M68kDoubleFault {
    uint32_t address;
};

template <int S> inline void m68k_check_aligned(uint32_t a, bool write)
{
    if constexpr (S != 0) {
        if (__builtin_expect(a & 1, 0)) throw M68kAddressFault{a & 0xFFFFFF, write, false};
    }
}

// Result of CHK.W.
enum : int { kChkInBounds = 0, kChkAbove = 1, kChkNegative = 2 };

// CHK.W Dn against the upper bound: Z from Dn, V and C cleared, X kept. Within
// bounds N is kept; above the bound N is Dn's sign (the chip tests the upper
// bound first); below zero N is set.
inline int m68k_op_chk(uint16_t &sr, uint32_t bound, uint32_t dn)
{
    const int32_t d = (int16_t)dn, b = (int16_t)bound;
    sr = (uint16_t)((sr & ~(kSrZ | kSrV | kSrC)) | (d == 0 ? kSrZ : 0));
    if (d > b) {
        sr = (uint16_t)((sr & ~kSrN) | (d < 0 ? kSrN : 0));
        return kChkAbove;
    }
    if (d < 0) {
        sr |= kSrN;
        return kChkNegative;
    }
    return kChkInBounds;
}

// Exception entry (group 1 and 2, interrupts): the return address and then SR
// pushed on A7 (the one stack pointer), trace off and supervisor on with the
// mask kept. Returns the handler address read from the vector. Mem supplies
// read32/write16/write32 with the bus bookkeeping of its caller. A7 odd ends
// in a double fault.
template <class Mem> inline uint32_t m68k_exception_enter(uint32_t &a7, uint16_t &sr, uint32_t vector, uint32_t ret)
{
    if (__builtin_expect(a7 & 1, 0)) throw M68kDoubleFault{(a7 - 2) & 0xFFFFFF};
    const uint16_t old = sr;
    a7 -= 4;
    Mem::write32(a7, ret);
    a7 -= 2;
    Mem::write16(a7, old);
    sr = (uint16_t)((old & ~(kSrT | kSrS)) | kSrS);
    return Mem::read32(vector * 4) & 0xFFFFFF;
}

// The first word of the address error's frame: R/W (1 read), I/N (1 not an
// instruction fetch) and the function code (1 user data, 2 user program, 5
// supervisor data, 6 supervisor program) of the access, in SR's state before
// the exception. The manual leaves bits 15-5 undefined; they are 0 here.
inline uint16_t m68k_address_error_status(const M68kAddressFault &f, uint16_t sr)
{
    const uint16_t fc = (uint16_t)(((sr & kSrS) ? 4 : 0) | (f.fetch ? 2 : 1));
    return (uint16_t)((f.write ? 0 : 0x10) | (f.fetch ? 0 : 0x08) | fc);
}

// The address error's 14-byte frame (group 0): from the top, the status word,
// the access address, the instruction's first word, SR, then the PC `ret`
// (the 68000 stacks a PC 2 to 10 bytes past the instruction's first word, by
// how far its prefetch had gone; the system stacks the address after the
// first word for an operand access, the odd target itself for a fetch).
// Returns the handler address. A7 odd is the double fault.
template <class Mem>
inline uint32_t m68k_address_error_enter(uint32_t &a7, uint16_t &sr, const M68kAddressFault &f, uint16_t opcode,
                                         uint32_t ret)
{
    if (__builtin_expect(a7 & 1, 0)) throw M68kDoubleFault{f.address};
    const uint16_t old = sr;
    a7 -= 4;
    Mem::write32(a7, ret);
    a7 -= 2;
    Mem::write16(a7, old);
    a7 -= 2;
    Mem::write16(a7, opcode);
    a7 -= 4;
    Mem::write32(a7, f.address);
    a7 -= 2;
    Mem::write16(a7, m68k_address_error_status(f, old));
    sr = (uint16_t)((old & ~(kSrT | kSrS)) | kSrS);
    return Mem::read32(kVecAddressError * 4) & 0xFFFFFF;
}

// MOVEP: a word or long of Dn through every other byte from `a` (bytes high
// first at a, a + 2, ...), in either direction.
template <class Mem, int S> inline void m68k_op_movep(uint32_t &dn, uint32_t a, bool to_memory)
{
    constexpr int n = S == 2 ? 4 : 2;
    if (to_memory) {
        for (int i = 0; i < n; ++i) Mem::write8(a + 2u * (uint32_t)i, (dn >> (8 * (n - 1 - i))) & 0xFF);
        return;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | (Mem::read8(a + 2u * (uint32_t)i) & 0xFF);
    m68k_set_dreg<S>(dn, v);
}
