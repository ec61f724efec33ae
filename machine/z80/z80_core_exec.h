// The Z80 core's instruction semantics, for the files that run it. The
// including file defines, before including this, the memory and port access
// the core makes, in its own unnamed namespace:
//   uint8_t z80_rd(Z80Core *, uint16_t address);
//   void z80_wr(Z80Core *, uint16_t address, uint8_t value);
//   uint8_t z80_in(Z80Core *, uint16_t port);
//   void z80_out(Z80Core *, uint16_t port, uint8_t value);
//   void z80_r_settle(Z80Core *);  // R brought up to date before it is read or loaded
// and how Q (did the last instruction write F?) is kept:
//   void z80_f_written(Z80Core *);      // this instruction wrote F
//   bool z80_q_prev(const Z80Core *);   // the previous instruction wrote F
//   void z80_q_latch(Z80Core *);        // the instruction ends
// and z80_run_stop(Z80Core *), told when HALT or EI leaves the CPU where a run
// of instructions has to end.
// so a caller that knows its memory map gets it inline. One switch per opcode
// page; the DD and FD pages are the main page instantiated with IX or IY
// standing in for HL, so index-register semantics (IXH/IXL, (IX+d), the
// unaffected EX DE,HL) come from the same code.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "z80_core.h"

static_assert(std::endian::native == std::endian::little, "IXH/IXL are reached as bytes of a little-endian word");

namespace {

enum : uint8_t {
    kFlagC = 0x01,
    kFlagN = 0x02,
    kFlagP = 0x04,
    kFlagX = 0x08,
    kFlagH = 0x10,
    kFlagY = 0x20,
    kFlagZ = 0x40,
    kFlagS = 0x80,
    kFlagXY = kFlagX | kFlagY,
};

// S, Z, Y, X of a byte result; with P the parity (even) as well.
constexpr std::array<uint8_t, 256> kSzxy = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[v] = uint8_t((v & (kFlagS | kFlagXY)) | (v == 0 ? kFlagZ : 0));
    return t;
}();
constexpr std::array<uint8_t, 256> kSzxyp = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[v] = uint8_t(kSzxy[v] | ((std::popcount(unsigned(v)) & 1) ? 0 : kFlagP));
    return t;
}();
// INC and DEC flags but C, by result: H when the low nibble carried or
// borrowed, P/V when the result crossed $7F/$80.
constexpr std::array<uint8_t, 256> kIncFlags = [] {
    std::array<uint8_t, 256> t{};
    for (int r = 0; r < 256; ++r)
        t[r] = uint8_t(kSzxy[r] | ((r & 0x0F) == 0 ? kFlagH : 0) | (r == 0x80 ? kFlagP : 0));
    return t;
}();
constexpr std::array<uint8_t, 256> kDecFlags = [] {
    std::array<uint8_t, 256> t{};
    for (int r = 0; r < 256; ++r)
        t[r] = uint8_t(kFlagN | kSzxy[r] | ((r & 0x0F) == 0x0F ? kFlagH : 0) | (r == 0x7F ? kFlagP : 0));
    return t;
}();

// ---- bus helpers -----------------------------------------------------------

[[gnu::always_inline]] inline uint8_t z80_imm(Z80Core *c) { return z80_rd(c, c->pc++); }
[[gnu::always_inline]] inline uint16_t z80_imm16(Z80Core *c)
{
    uint8_t lo = z80_imm(c);
    return uint16_t(lo | (z80_imm(c) << 8));
}
[[gnu::always_inline]] inline uint16_t z80_rd16(Z80Core *c, uint16_t a)
{
    uint8_t lo = z80_rd(c, a);
    return uint16_t(lo | (z80_rd(c, uint16_t(a + 1)) << 8));
}
[[gnu::always_inline]] inline void z80_wr16(Z80Core *c, uint16_t a, uint16_t v)
{
    z80_wr(c, a, uint8_t(v));
    z80_wr(c, uint16_t(a + 1), uint8_t(v >> 8));
}
[[gnu::always_inline]] inline void z80_push(Z80Core *c, uint16_t v)
{
    z80_wr(c, --c->sp, uint8_t(v >> 8));
    z80_wr(c, --c->sp, uint8_t(v));
}
[[gnu::always_inline]] inline uint16_t z80_pop(Z80Core *c)
{
    uint8_t lo = z80_rd(c, c->sp++);
    return uint16_t(lo | (z80_rd(c, c->sp++) << 8));
}
inline void z80_r_inc(Z80Core *c) { c->r = uint8_t((c->r & 0x80) | ((c->r + 1) & 0x7F)); }
inline uint8_t z80_fetch_m1(Z80Core *c)
{
    z80_r_inc(c);
    return z80_imm(c);
}

// ---- register pairs ----------------------------------------------------------

inline uint16_t z80_bc(const Z80Core *c) { return uint16_t(c->b << 8 | c->c); }
inline uint16_t z80_de(const Z80Core *c) { return uint16_t(c->d << 8 | c->e); }
inline uint16_t z80_hl(const Z80Core *c) { return uint16_t(c->h << 8 | c->l); }
inline uint16_t z80_af(const Z80Core *c) { return uint16_t(c->a << 8 | c->f); }
inline void z80_set_bc(Z80Core *c, uint16_t v) { c->b = uint8_t(v >> 8), c->c = uint8_t(v); }
inline void z80_set_de(Z80Core *c, uint16_t v) { c->d = uint8_t(v >> 8), c->e = uint8_t(v); }
inline void z80_set_hl(Z80Core *c, uint16_t v) { c->h = uint8_t(v >> 8), c->l = uint8_t(v); }

// HL, IX or IY by index mode (0 HL, 1 IX, 2 IY).
template <int XY> inline uint16_t z80_xy(const Z80Core *c)
{
    if constexpr (XY == 0) return z80_hl(c);
    else if constexpr (XY == 1) return c->ix;
    else return c->iy;
}
template <int XY> inline void z80_set_xy(Z80Core *c, uint16_t v)
{
    if constexpr (XY == 0) z80_set_hl(c, v);
    else if constexpr (XY == 1) c->ix = v;
    else c->iy = v;
}
template <int XY> inline uint8_t *z80_xy_bytes(Z80Core *c)
{
    return reinterpret_cast<uint8_t *>(XY == 1 ? &c->ix : &c->iy);
}

// 8-bit register by its opcode field (0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A);
// under an index prefix H and L are the index register's halves.
template <int XY, int R> inline uint8_t &z80_reg(Z80Core *c)
{
    static_assert(R != 6);
    if constexpr (R == 0) return c->b;
    else if constexpr (R == 1) return c->c;
    else if constexpr (R == 2) return c->d;
    else if constexpr (R == 3) return c->e;
    else if constexpr (R == 4) { if constexpr (XY == 0) return c->h; else return z80_xy_bytes<XY>(c)[1]; }
    else if constexpr (R == 5) { if constexpr (XY == 0) return c->l; else return z80_xy_bytes<XY>(c)[0]; }
    else return c->a;
}

// Runtime form for the CB pages.
inline uint8_t &z80_reg_rt(Z80Core *c, int r)
{
    switch (r) {
    case 0: return c->b;
    case 1: return c->c;
    case 2: return c->d;
    case 3: return c->e;
    case 4: return c->h;
    case 5: return c->l;
    default: return c->a;
    }
}

inline void z80_setf(Z80Core *c, uint8_t f)
{
    c->f = f;
    z80_f_written(c);
}

// Address of the (HL) operand, or (IX+d)/(IY+d) with its displacement fetched.
template <int XY> inline uint16_t z80_mem_operand(Z80Core *c)
{
    if constexpr (XY == 0) {
        return z80_hl(c);
    } else {
        uint16_t a = uint16_t(z80_xy<XY>(c) + int8_t(z80_imm(c)));
        c->memptr = a;
        return a;
    }
}

// ---- ALU ---------------------------------------------------------------------

[[gnu::always_inline]] inline void z80_add8(Z80Core *c, uint8_t v, unsigned carry)
{
    unsigned a = c->a, r = a + v + carry;
    z80_setf(c, uint8_t(kSzxy[r & 0xFF] | ((a ^ v ^ r) & kFlagH) | (((a ^ r) & (v ^ r) & 0x80) >> 5) | (r >> 8)));
    c->a = uint8_t(r);
}
inline uint8_t z80_sub_flags(unsigned a, unsigned v, unsigned r)
{
    return uint8_t(kFlagN | ((a ^ v ^ r) & kFlagH) | (((a ^ v) & (a ^ r) & 0x80) >> 5) | ((r >> 8) & 1));
}
[[gnu::always_inline]] inline void z80_sub8(Z80Core *c, uint8_t v, unsigned carry)
{
    unsigned a = c->a, r = a - v - carry;
    z80_setf(c, uint8_t(kSzxy[r & 0xFF] | z80_sub_flags(a, v, r)));
    c->a = uint8_t(r);
}
[[gnu::always_inline]] inline void z80_cp8(Z80Core *c, uint8_t v)
{
    unsigned a = c->a, r = a - v;
    z80_setf(c, uint8_t((kSzxy[r & 0xFF] & ~kFlagXY) | (v & kFlagXY) | z80_sub_flags(a, v, r)));
}
// ALU operation by opcode field: ADD ADC SUB SBC AND XOR OR CP.
template <int OP> inline void z80_alu(Z80Core *c, uint8_t v)
{
    if constexpr (OP == 0) z80_add8(c, v, 0);
    else if constexpr (OP == 1) z80_add8(c, v, c->f & kFlagC);
    else if constexpr (OP == 2) z80_sub8(c, v, 0);
    else if constexpr (OP == 3) z80_sub8(c, v, c->f & kFlagC);
    else if constexpr (OP == 4) { c->a &= v; z80_setf(c, kSzxyp[c->a] | kFlagH); }
    else if constexpr (OP == 5) { c->a ^= v; z80_setf(c, kSzxyp[c->a]); }
    else if constexpr (OP == 6) { c->a |= v; z80_setf(c, kSzxyp[c->a]); }
    else z80_cp8(c, v);
}

[[gnu::always_inline]] inline uint8_t z80_inc8(Z80Core *c, uint8_t v)
{
    uint8_t r = uint8_t(v + 1);
    z80_setf(c, uint8_t((c->f & kFlagC) | kIncFlags[r]));
    return r;
}
[[gnu::always_inline]] inline uint8_t z80_dec8(Z80Core *c, uint8_t v)
{
    uint8_t r = uint8_t(v - 1);
    z80_setf(c, uint8_t((c->f & kFlagC) | kDecFlags[r]));
    return r;
}

inline uint16_t z80_add16(Z80Core *c, uint16_t x, uint16_t v)
{
    unsigned r = unsigned(x) + v;
    c->memptr = uint16_t(x + 1);
    z80_setf(c, uint8_t((c->f & (kFlagS | kFlagZ | kFlagP)) | ((r >> 8) & kFlagXY) | (((x ^ v ^ r) >> 8) & kFlagH) |
                        (r >> 16)));
    return uint16_t(r);
}
inline void z80_adc16(Z80Core *c, uint16_t v)
{
    unsigned x = z80_hl(c), r = x + v + (c->f & kFlagC);
    c->memptr = uint16_t(x + 1);
    z80_setf(c, uint8_t(((r >> 8) & (kFlagS | kFlagXY)) | ((r & 0xFFFF) == 0 ? kFlagZ : 0) |
                        (((x ^ v ^ r) >> 8) & kFlagH) | (((x ^ r) & (v ^ r) & 0x8000) >> 13) | (r >> 16)));
    z80_set_hl(c, uint16_t(r));
}
inline void z80_sbc16(Z80Core *c, uint16_t v)
{
    unsigned x = z80_hl(c), r = x - v - (c->f & kFlagC);
    c->memptr = uint16_t(x + 1);
    z80_setf(c, uint8_t(kFlagN | ((r >> 8) & (kFlagS | kFlagXY)) | ((r & 0xFFFF) == 0 ? kFlagZ : 0) |
                        (((x ^ v ^ r) >> 8) & kFlagH) | (((x ^ v) & (x ^ r) & 0x8000) >> 13) | ((r >> 16) & 1)));
    z80_set_hl(c, uint16_t(r));
}

// CB-page rotates and shifts: RLC RRC RL RR SLA SRA SLL SRL.
inline uint8_t z80_rot(Z80Core *c, int op, uint8_t v)
{
    uint8_t r, cy;
    switch (op) {
    case 0: cy = v >> 7; r = uint8_t(v << 1 | cy); break;
    case 1: cy = v & 1; r = uint8_t(v >> 1 | cy << 7); break;
    case 2: cy = v >> 7; r = uint8_t(v << 1 | (c->f & kFlagC)); break;
    case 3: cy = v & 1; r = uint8_t(v >> 1 | (c->f & kFlagC) << 7); break;
    case 4: cy = v >> 7; r = uint8_t(v << 1); break;
    case 5: cy = v & 1; r = uint8_t((v >> 1) | (v & 0x80)); break;
    case 6: cy = v >> 7; r = uint8_t(v << 1 | 1); break;
    default: cy = v & 1; r = uint8_t(v >> 1); break;
    }
    z80_setf(c, uint8_t(kSzxyp[r] | cy));
    return r;
}
// BIT n: X and Y come from `xy` (the operand, or MEMPTR's high byte for memory).
inline void z80_bit(Z80Core *c, int n, uint8_t v, uint8_t xy)
{
    uint8_t m = uint8_t(v & (1 << n));
    z80_setf(c, uint8_t((c->f & kFlagC) | kFlagH | (xy & kFlagXY) | (m ? (m & kFlagS) : (kFlagZ | kFlagP))));
}

inline void z80_daa(Z80Core *c)
{
    uint8_t a = c->a, f = c->f, diff = 0, cy = f & kFlagC;
    if ((f & kFlagH) || (a & 0x0F) > 9) diff = 0x06;
    if (cy || a > 0x99) diff |= 0x60, cy = kFlagC;
    uint8_t r = (f & kFlagN) ? uint8_t(a - diff) : uint8_t(a + diff);
    uint8_t h = (f & kFlagN) ? ((f & kFlagH) && (a & 0x0F) < 6 ? kFlagH : 0) : ((a & 0x0F) > 9 ? kFlagH : 0);
    c->a = r;
    z80_setf(c, uint8_t(kSzxyp[r] | (f & kFlagN) | h | cy));
}

template <int CC> inline bool z80_cond(const Z80Core *c)
{
    if constexpr (CC == 0) return !(c->f & kFlagZ);
    else if constexpr (CC == 1) return c->f & kFlagZ;
    else if constexpr (CC == 2) return !(c->f & kFlagC);
    else if constexpr (CC == 3) return c->f & kFlagC;
    else if constexpr (CC == 4) return !(c->f & kFlagP);
    else if constexpr (CC == 5) return c->f & kFlagP;
    else if constexpr (CC == 6) return !(c->f & kFlagS);
    else return c->f & kFlagS;
}

// ---- CB page -------------------------------------------------------------------

int z80_exec_cb(Z80Core *c)
{
    uint8_t op = z80_fetch_m1(c);
    int r = op & 7, n = (op >> 3) & 7;
    if (r == 6) {
        uint16_t a = z80_hl(c);
        uint8_t v = z80_rd(c, a);
        switch (op >> 6) {
        case 0: z80_wr(c, a, z80_rot(c, n, v)); return 15;
        case 1: z80_bit(c, n, v, uint8_t(c->memptr >> 8)); return 12;
        case 2: z80_wr(c, a, uint8_t(v & ~(1 << n))); return 15;
        default: z80_wr(c, a, uint8_t(v | (1 << n))); return 15;
        }
    }
    uint8_t &reg = z80_reg_rt(c, r);
    switch (op >> 6) {
    case 0: reg = z80_rot(c, n, reg); break;
    case 1: z80_bit(c, n, reg, reg); break;
    case 2: reg &= uint8_t(~(1 << n)); break;
    default: reg |= uint8_t(1 << n); break;
    }
    return 8;
}

// DD CB d op / FD CB d op: neither the displacement nor the opcode is an M1
// fetch. Results other than BIT's also land in the register the low bits name.
int z80_exec_xycb(Z80Core *c, uint16_t base)
{
    uint16_t a = uint16_t(base + int8_t(z80_imm(c)));
    uint8_t op = z80_imm(c);
    c->memptr = a;
    int r = op & 7, n = (op >> 3) & 7;
    uint8_t v = z80_rd(c, a), res;
    switch (op >> 6) {
    case 0: res = z80_rot(c, n, v); break;
    case 1: z80_bit(c, n, v, uint8_t(a >> 8)); return 16;
    case 2: res = uint8_t(v & ~(1 << n)); break;
    default: res = uint8_t(v | (1 << n)); break;
    }
    z80_wr(c, a, res);
    if (r != 6) z80_reg_rt(c, r) = res;
    return 19;
}

// ---- ED page -------------------------------------------------------------------


// Extra flags of a repeating block instruction that is about to repeat: X and
// Y from the high byte of PC (already wound back to the instruction).
inline uint8_t z80_repeat_xy(const Z80Core *c, uint8_t f)
{
    return uint8_t((f & ~kFlagXY) | ((c->pc >> 8) & kFlagXY));
}

// LDI/LDD/LDIR/LDDR. dir +1 or -1.
inline int z80_block_ld(Z80Core *c, int dir, bool repeat)
{
    uint16_t hl = z80_hl(c), de = z80_de(c), bc = uint16_t(z80_bc(c) - 1);
    uint8_t v = z80_rd(c, hl);
    z80_wr(c, de, v);
    z80_set_hl(c, uint16_t(hl + dir));
    z80_set_de(c, uint16_t(de + dir));
    z80_set_bc(c, bc);
    unsigned n = unsigned(v) + c->a;
    uint8_t f = uint8_t((c->f & (kFlagS | kFlagZ | kFlagC)) | (n & kFlagX) | ((n << 4) & kFlagY) | (bc ? kFlagP : 0));
    if (repeat && bc) {
        c->pc = uint16_t(c->pc - 2);
        c->memptr = uint16_t(c->pc + 1);
        z80_setf(c, z80_repeat_xy(c, f));
        return 17;
    }
    z80_setf(c, f);
    return 12;
}

// CPI/CPD/CPIR/CPDR.
inline int z80_block_cp(Z80Core *c, int dir, bool repeat)
{
    uint16_t hl = z80_hl(c), bc = uint16_t(z80_bc(c) - 1);
    uint8_t v = z80_rd(c, hl);
    unsigned a = c->a, r = a - v;
    z80_set_hl(c, uint16_t(hl + dir));
    z80_set_bc(c, bc);
    uint8_t h = uint8_t((a ^ v ^ r) & kFlagH);
    unsigned n = r - (h ? 1 : 0);
    uint8_t f = uint8_t((c->f & kFlagC) | kFlagN | (kSzxy[r & 0xFF] & (kFlagS | kFlagZ)) | h | (n & kFlagX) |
                        ((n << 4) & kFlagY) | (bc ? kFlagP : 0));
    if (repeat && bc && (r & 0xFF) != 0) {
        c->pc = uint16_t(c->pc - 2);
        c->memptr = uint16_t(c->pc + 1);
        z80_setf(c, z80_repeat_xy(c, f));
        return 17;
    }
    c->memptr = uint16_t(c->memptr + dir);
    z80_setf(c, f);
    return 12;
}

// Flags shared by INI/IND/OUTI/OUTD (B already decremented); `k` is the value
// plus the adjusted C (in) or L (out).
inline uint8_t z80_block_io_flags(const Z80Core *c, uint8_t v, unsigned k)
{
    return uint8_t(kSzxy[c->b] | ((v >> 6) & kFlagN) | (k > 0xFF ? (kFlagH | kFlagC) : 0) |
                   (kSzxyp[(k & 7) ^ c->b] & kFlagP));
}

// Repeat-time flags of INIR/INDR/OTIR/OTDR, from the interrupted-block model.
inline uint8_t z80_block_io_repeat_flags(const Z80Core *c, uint8_t f)
{
    f = z80_repeat_xy(c, f);
    uint8_t b = c->b, p;
    if (f & kFlagC) {
        if (f & kFlagN) {
            p = kSzxyp[(b - 1) & 7];
            f = uint8_t((f & ~kFlagH) | ((b & 0x0F) == 0x00 ? kFlagH : 0));
        } else {
            p = kSzxyp[(b + 1) & 7];
            f = uint8_t((f & ~kFlagH) | ((b & 0x0F) == 0x0F ? kFlagH : 0));
        }
    } else {
        p = kSzxyp[b & 7];
    }
    return uint8_t(f ^ ((p & kFlagP) ^ kFlagP));
}

inline int z80_block_in(Z80Core *c, int dir, bool repeat)
{
    uint16_t bc = z80_bc(c), hl = z80_hl(c);
    uint8_t v = z80_in(c, bc);
    z80_wr(c, hl, v);
    c->memptr = uint16_t(bc + dir);
    c->b = uint8_t(c->b - 1);
    z80_set_hl(c, uint16_t(hl + dir));
    uint8_t f = z80_block_io_flags(c, v, unsigned(v) + uint8_t(c->c + dir));
    if (repeat && c->b) {
        c->pc = uint16_t(c->pc - 2);
        c->memptr = uint16_t(c->pc + 1);
        z80_setf(c, z80_block_io_repeat_flags(c, f));
        return 17;
    }
    z80_setf(c, f);
    return 12;
}

inline int z80_block_out(Z80Core *c, int dir, bool repeat)
{
    uint16_t hl = z80_hl(c);
    uint8_t v = z80_rd(c, hl);
    c->b = uint8_t(c->b - 1);
    uint16_t bc = z80_bc(c);
    z80_out(c, bc, v);
    c->memptr = uint16_t(bc + dir);
    z80_set_hl(c, uint16_t(hl + dir));
    uint8_t f = z80_block_io_flags(c, v, unsigned(v) + c->l);
    if (repeat && c->b) {
        c->pc = uint16_t(c->pc - 2);
        c->memptr = uint16_t(c->pc + 1);
        z80_setf(c, z80_block_io_repeat_flags(c, f));
        return 17;
    }
    z80_setf(c, f);
    return 12;
}

// Returns T-states after the ED prefix's own 4.
int z80_exec_ed(Z80Core *c)
{
    uint8_t op = z80_fetch_m1(c);
    if (op >= 0x40 && op < 0x80) {
        int y = (op >> 3) & 7;
        switch (op & 7) {
        case 0: {  // IN r,(C); y 6 sets flags only
            uint16_t bc = z80_bc(c);
            uint8_t v = z80_in(c, bc);
            c->memptr = uint16_t(bc + 1);
            if (y != 6) z80_reg_rt(c, y) = v;
            z80_setf(c, uint8_t((c->f & kFlagC) | kSzxyp[v]));
            return 8;
        }
        case 1: {  // OUT (C),r; y 6 outputs 0
            uint16_t bc = z80_bc(c);
            z80_out(c, bc, y == 6 ? 0 : z80_reg_rt(c, y));
            c->memptr = uint16_t(bc + 1);
            return 8;
        }
        case 2: {  // SBC/ADC HL,rr
            uint16_t v;
            switch (y >> 1) {
            case 0: v = z80_bc(c); break;
            case 1: v = z80_de(c); break;
            case 2: v = z80_hl(c); break;
            default: v = c->sp; break;
            }
            if (y & 1) z80_adc16(c, v);
            else z80_sbc16(c, v);
            return 11;
        }
        case 3: {  // LD (nn),rr / LD rr,(nn)
            uint16_t a = z80_imm16(c);
            c->memptr = uint16_t(a + 1);
            if (y & 1) {
                uint16_t v = z80_rd16(c, a);
                switch (y >> 1) {
                case 0: z80_set_bc(c, v); break;
                case 1: z80_set_de(c, v); break;
                case 2: z80_set_hl(c, v); break;
                default: c->sp = v; break;
                }
            } else {
                uint16_t v;
                switch (y >> 1) {
                case 0: v = z80_bc(c); break;
                case 1: v = z80_de(c); break;
                case 2: v = z80_hl(c); break;
                default: v = c->sp; break;
                }
                z80_wr16(c, a, v);
            }
            return 16;
        }
        case 4: {  // NEG
            uint8_t v = c->a;
            c->a = 0;
            z80_sub8(c, v, 0);
            return 4;
        }
        case 5:  // RETN / RETI: IFF1 = IFF2
            c->bits = uint8_t((c->bits & ~kZ80Iff1) | ((c->bits & kZ80Iff2) ? kZ80Iff1 : 0));
            c->pc = z80_pop(c);
            c->memptr = c->pc;
            return 10;
        case 6:  // IM 0/1/2 (the undocumented slots map to 0, 1, 2 as well)
            c->im = uint8_t((y & 3) == 0 || (y & 3) == 1 ? 0 : (y & 3) - 1);
            return 4;
        default:
            switch (y) {
            case 0: c->i = c->a; return 5;                    // LD I,A
            case 1:                                           // LD R,A
                z80_r_settle(c);
                c->r = c->a, g_z80_r_loads++;
                return 5;
            case 2: case 3: {                                 // LD A,I / LD A,R
                z80_r_settle(c);
                c->a = y == 2 ? c->i : c->r;
                z80_setf(c, uint8_t((c->f & kFlagC) | kSzxy[c->a] | ((c->bits & kZ80Iff2) ? kFlagP : 0)));
                return 5;
            }
            case 4: {  // RRD
                uint16_t hl = z80_hl(c);
                uint8_t v = z80_rd(c, hl);
                z80_wr(c, hl, uint8_t((c->a << 4) | (v >> 4)));
                c->a = uint8_t((c->a & 0xF0) | (v & 0x0F));
                c->memptr = uint16_t(hl + 1);
                z80_setf(c, uint8_t((c->f & kFlagC) | kSzxyp[c->a]));
                return 14;
            }
            case 5: {  // RLD
                uint16_t hl = z80_hl(c);
                uint8_t v = z80_rd(c, hl);
                z80_wr(c, hl, uint8_t((v << 4) | (c->a & 0x0F)));
                c->a = uint8_t((c->a & 0xF0) | (v >> 4));
                c->memptr = uint16_t(hl + 1);
                z80_setf(c, uint8_t((c->f & kFlagC) | kSzxyp[c->a]));
                return 14;
            }
            default: return 4;  // ED 77, ED 7F: no operation
            }
        }
    }
    switch (op) {
    case 0xA0: return z80_block_ld(c, 1, false);
    case 0xA1: return z80_block_cp(c, 1, false);
    case 0xA2: return z80_block_in(c, 1, false);
    case 0xA3: return z80_block_out(c, 1, false);
    case 0xA8: return z80_block_ld(c, -1, false);
    case 0xA9: return z80_block_cp(c, -1, false);
    case 0xAA: return z80_block_in(c, -1, false);
    case 0xAB: return z80_block_out(c, -1, false);
    case 0xB0: return z80_block_ld(c, 1, true);
    case 0xB1: return z80_block_cp(c, 1, true);
    case 0xB2: return z80_block_in(c, 1, true);
    case 0xB3: return z80_block_out(c, 1, true);
    case 0xB8: return z80_block_ld(c, -1, true);
    case 0xB9: return z80_block_cp(c, -1, true);
    case 0xBA: return z80_block_in(c, -1, true);
    case 0xBB: return z80_block_out(c, -1, true);
    default: return 4;  // the rest of the page: no operation
    }
}

// ---- main page ---------------------------------------------------------------

// LD r,r' and LD r,(HL) / LD (HL),r. With a memory operand under an index
// prefix, the register side keeps plain H and L.
template <int XY, int D, int S> inline int z80_ld_rr(Z80Core *c)
{
    if constexpr (D == 6) {
        uint16_t a = z80_mem_operand<XY>(c);
        z80_wr(c, a, z80_reg<0, S>(c));
        return XY ? 15 : 7;
    } else if constexpr (S == 6) {
        uint16_t a = z80_mem_operand<XY>(c);
        z80_reg<0, D>(c) = z80_rd(c, a);
        return XY ? 15 : 7;
    } else {
        z80_reg<XY, D>(c) = z80_reg<XY, S>(c);
        return 4;
    }
}

template <int XY, int OP, int S> inline int z80_alu_r(Z80Core *c)
{
    if constexpr (S == 6) {
        uint16_t a = z80_mem_operand<XY>(c);
        z80_alu<OP>(c, z80_rd(c, a));
        return XY ? 15 : 7;
    } else {
        z80_alu<OP>(c, z80_reg<XY, S>(c));
        return 4;
    }
}

template <int XY, int R> inline int z80_inc_r(Z80Core *c)
{
    if constexpr (R == 6) {
        uint16_t a = z80_mem_operand<XY>(c);
        z80_wr(c, a, z80_inc8(c, z80_rd(c, a)));
        return XY ? 19 : 11;
    } else {
        uint8_t &r = z80_reg<XY, R>(c);
        r = z80_inc8(c, r);
        return 4;
    }
}
template <int XY, int R> inline int z80_dec_r(Z80Core *c)
{
    if constexpr (R == 6) {
        uint16_t a = z80_mem_operand<XY>(c);
        z80_wr(c, a, z80_dec8(c, z80_rd(c, a)));
        return XY ? 19 : 11;
    } else {
        uint8_t &r = z80_reg<XY, R>(c);
        r = z80_dec8(c, r);
        return 4;
    }
}
template <int XY, int R> inline int z80_ld_rn(Z80Core *c)
{
    if constexpr (R == 6) {
        uint16_t a = z80_mem_operand<XY>(c);
        z80_wr(c, a, z80_imm(c));
        return XY ? 15 : 10;
    } else {
        z80_reg<XY, R>(c) = z80_imm(c);
        return 7;
    }
}

template <int CC> inline int z80_jr_cc(Z80Core *c)
{
    int8_t e = int8_t(z80_imm(c));
    if (!z80_cond<CC>(c)) return 7;
    c->pc = uint16_t(c->pc + e);
    c->memptr = c->pc;
    return 12;
}
template <int CC> inline int z80_jp_cc(Z80Core *c)
{
    uint16_t a = z80_imm16(c);
    c->memptr = a;
    if (z80_cond<CC>(c)) c->pc = a;
    return 10;
}
template <int CC> inline int z80_call_cc(Z80Core *c)
{
    uint16_t a = z80_imm16(c);
    c->memptr = a;
    if (!z80_cond<CC>(c)) return 10;
    z80_push(c, c->pc);
    c->pc = a;
    return 17;
}
template <int CC> inline int z80_ret_cc(Z80Core *c)
{
    if (!z80_cond<CC>(c)) return 5;
    c->pc = z80_pop(c);
    c->memptr = c->pc;
    return 11;
}
inline int z80_rst(Z80Core *c, uint16_t target)
{
    z80_push(c, c->pc);
    c->pc = target;
    c->memptr = target;
    return 11;
}

template <int XY> int z80_exec(Z80Core *c, uint8_t op);

// A DD or FD prefix: 4 T-states, then the next opcode under IX or IY. A prefix
// followed by another prefix acts alone as a 4 T-state no-operation, and the
// following prefix starts the next instruction.
inline int z80_index_prefix(Z80Core *c, uint8_t prefix)
{
    uint8_t op = z80_rd(c, c->pc);
    if (op == 0xDD || op == 0xFD) return 4;
    c->pc++;
    z80_r_inc(c);
    return 4 + (prefix == 0xDD ? z80_exec<1>(c, op) : z80_exec<2>(c, op));
}

#define Z80_ROW8(F, base, a) F(base + 0, a, 0) F(base + 1, a, 1) F(base + 2, a, 2) F(base + 3, a, 3) \
    F(base + 4, a, 4) F(base + 5, a, 5) F(base + 6, a, 6) F(base + 7, a, 7)
#define Z80_LD_CASE(op, d, s) case op: return z80_ld_rr<XY, d, s>(c);
#define Z80_ALU_CASE(op, k, s) case op: return z80_alu_r<XY, k, s>(c);
#define Z80_COL8(F, base) F(base + 0x00, 0) F(base + 0x08, 1) F(base + 0x10, 2) F(base + 0x18, 3) \
    F(base + 0x20, 4) F(base + 0x28, 5) F(base + 0x30, 6) F(base + 0x38, 7)
#define Z80_INC_CASE(op, r) case op: return z80_inc_r<XY, r>(c);
#define Z80_DEC_CASE(op, r) case op: return z80_dec_r<XY, r>(c);
#define Z80_LDN_CASE(op, r) case op: return z80_ld_rn<XY, r>(c);
#define Z80_RET_CASE(op, cc) case op: return z80_ret_cc<cc>(c);
#define Z80_JP_CASE(op, cc) case op: return z80_jp_cc<cc>(c);
#define Z80_CALL_CASE(op, cc) case op: return z80_call_cc<cc>(c);
#define Z80_RST_CASE(op, n) case op: return z80_rst(c, uint16_t(n * 8));

// The main page; inlined into z80_core_step, called everywhere else.
template <int XY> [[gnu::always_inline]] inline int z80_exec_page(Z80Core *c, uint8_t op)
{
    switch (op) {
    Z80_COL8(Z80_INC_CASE, 0x04)
    Z80_COL8(Z80_DEC_CASE, 0x05)
    Z80_COL8(Z80_LDN_CASE, 0x06)
    Z80_ROW8(Z80_LD_CASE, 0x40, 0)
    Z80_ROW8(Z80_LD_CASE, 0x48, 1)
    Z80_ROW8(Z80_LD_CASE, 0x50, 2)
    Z80_ROW8(Z80_LD_CASE, 0x58, 3)
    Z80_ROW8(Z80_LD_CASE, 0x60, 4)
    Z80_ROW8(Z80_LD_CASE, 0x68, 5)
    case 0x70: return z80_ld_rr<XY, 6, 0>(c);
    case 0x71: return z80_ld_rr<XY, 6, 1>(c);
    case 0x72: return z80_ld_rr<XY, 6, 2>(c);
    case 0x73: return z80_ld_rr<XY, 6, 3>(c);
    case 0x74: return z80_ld_rr<XY, 6, 4>(c);
    case 0x75: return z80_ld_rr<XY, 6, 5>(c);
    case 0x76:  // HALT: PC stays past it; NOPs run until an interrupt
        c->bits |= kZ80Halted;
        z80_run_stop(c);
        return 4;
    case 0x77: return z80_ld_rr<XY, 6, 7>(c);
    Z80_ROW8(Z80_LD_CASE, 0x78, 7)
    Z80_ROW8(Z80_ALU_CASE, 0x80, 0)
    Z80_ROW8(Z80_ALU_CASE, 0x88, 1)
    Z80_ROW8(Z80_ALU_CASE, 0x90, 2)
    Z80_ROW8(Z80_ALU_CASE, 0x98, 3)
    Z80_ROW8(Z80_ALU_CASE, 0xA0, 4)
    Z80_ROW8(Z80_ALU_CASE, 0xA8, 5)
    Z80_ROW8(Z80_ALU_CASE, 0xB0, 6)
    Z80_ROW8(Z80_ALU_CASE, 0xB8, 7)
    Z80_COL8(Z80_RET_CASE, 0xC0)
    Z80_COL8(Z80_JP_CASE, 0xC2)
    Z80_COL8(Z80_CALL_CASE, 0xC4)
    Z80_COL8(Z80_RST_CASE, 0xC7)

    case 0x00: return 4;
    case 0x01: z80_set_bc(c, z80_imm16(c)); return 10;
    case 0x11: z80_set_de(c, z80_imm16(c)); return 10;
    case 0x21: z80_set_xy<XY>(c, z80_imm16(c)); return 10;
    case 0x31: c->sp = z80_imm16(c); return 10;
    case 0x02: {
        uint16_t a = z80_bc(c);
        z80_wr(c, a, c->a);
        c->memptr = uint16_t((c->a << 8) | ((a + 1) & 0xFF));
        return 7;
    }
    case 0x12: {
        uint16_t a = z80_de(c);
        z80_wr(c, a, c->a);
        c->memptr = uint16_t((c->a << 8) | ((a + 1) & 0xFF));
        return 7;
    }
    case 0x0A: {
        uint16_t a = z80_bc(c);
        c->a = z80_rd(c, a);
        c->memptr = uint16_t(a + 1);
        return 7;
    }
    case 0x1A: {
        uint16_t a = z80_de(c);
        c->a = z80_rd(c, a);
        c->memptr = uint16_t(a + 1);
        return 7;
    }
    case 0x22: {
        uint16_t a = z80_imm16(c);
        z80_wr16(c, a, z80_xy<XY>(c));
        c->memptr = uint16_t(a + 1);
        return 16;
    }
    case 0x2A: {
        uint16_t a = z80_imm16(c);
        z80_set_xy<XY>(c, z80_rd16(c, a));
        c->memptr = uint16_t(a + 1);
        return 16;
    }
    case 0x32: {
        uint16_t a = z80_imm16(c);
        z80_wr(c, a, c->a);
        c->memptr = uint16_t((c->a << 8) | ((a + 1) & 0xFF));
        return 13;
    }
    case 0x3A: {
        uint16_t a = z80_imm16(c);
        c->a = z80_rd(c, a);
        c->memptr = uint16_t(a + 1);
        return 13;
    }
    case 0x03: z80_set_bc(c, uint16_t(z80_bc(c) + 1)); return 6;
    case 0x13: z80_set_de(c, uint16_t(z80_de(c) + 1)); return 6;
    case 0x23: z80_set_xy<XY>(c, uint16_t(z80_xy<XY>(c) + 1)); return 6;
    case 0x33: c->sp++; return 6;
    case 0x0B: z80_set_bc(c, uint16_t(z80_bc(c) - 1)); return 6;
    case 0x1B: z80_set_de(c, uint16_t(z80_de(c) - 1)); return 6;
    case 0x2B: z80_set_xy<XY>(c, uint16_t(z80_xy<XY>(c) - 1)); return 6;
    case 0x3B: c->sp--; return 6;
    case 0x09: z80_set_xy<XY>(c, z80_add16(c, z80_xy<XY>(c), z80_bc(c))); return 11;
    case 0x19: z80_set_xy<XY>(c, z80_add16(c, z80_xy<XY>(c), z80_de(c))); return 11;
    case 0x29: z80_set_xy<XY>(c, z80_add16(c, z80_xy<XY>(c), z80_xy<XY>(c))); return 11;
    case 0x39: z80_set_xy<XY>(c, z80_add16(c, z80_xy<XY>(c), c->sp)); return 11;

    case 0x07: {  // RLCA
        uint8_t a = uint8_t(c->a << 1 | c->a >> 7);
        c->a = a;
        z80_setf(c, uint8_t((c->f & (kFlagS | kFlagZ | kFlagP)) | (a & (kFlagXY | kFlagC))));
        return 4;
    }
    case 0x0F: {  // RRCA
        uint8_t cy = c->a & 1, a = uint8_t(c->a >> 1 | cy << 7);
        c->a = a;
        z80_setf(c, uint8_t((c->f & (kFlagS | kFlagZ | kFlagP)) | (a & kFlagXY) | cy));
        return 4;
    }
    case 0x17: {  // RLA
        uint8_t cy = c->a >> 7, a = uint8_t(c->a << 1 | (c->f & kFlagC));
        c->a = a;
        z80_setf(c, uint8_t((c->f & (kFlagS | kFlagZ | kFlagP)) | (a & kFlagXY) | cy));
        return 4;
    }
    case 0x1F: {  // RRA
        uint8_t cy = c->a & 1, a = uint8_t(c->a >> 1 | (c->f & kFlagC) << 7);
        c->a = a;
        z80_setf(c, uint8_t((c->f & (kFlagS | kFlagZ | kFlagP)) | (a & kFlagXY) | cy));
        return 4;
    }
    case 0x27: z80_daa(c); return 4;
    case 0x2F:  // CPL
        c->a = uint8_t(~c->a);
        z80_setf(c, uint8_t((c->f & (kFlagS | kFlagZ | kFlagP | kFlagC)) | kFlagH | kFlagN | (c->a & kFlagXY)));
        return 4;
    case 0x37: {  // SCF
        uint8_t xy = uint8_t((z80_q_prev(c) ? 0 : c->f) | c->a);
        z80_setf(c, uint8_t((c->f & (kFlagS | kFlagZ | kFlagP)) | (xy & kFlagXY) | kFlagC));
        return 4;
    }
    case 0x3F: {  // CCF
        uint8_t xy = uint8_t((z80_q_prev(c) ? 0 : c->f) | c->a);
        uint8_t f = c->f;
        z80_setf(c, uint8_t((f & (kFlagS | kFlagZ | kFlagP)) | (xy & kFlagXY) | ((f & kFlagC) ? kFlagH : kFlagC)));
        return 4;
    }

    case 0x08: {  // EX AF,AF'
        uint8_t a = c->a, f = c->f;
        c->a = c->a_, c->f = c->f_;
        c->a_ = a, c->f_ = f;
        return 4;
    }
    case 0xD9: {  // EXX
        uint8_t t;
        t = c->b, c->b = c->b_, c->b_ = t;
        t = c->c, c->c = c->c_, c->c_ = t;
        t = c->d, c->d = c->d_, c->d_ = t;
        t = c->e, c->e = c->e_, c->e_ = t;
        t = c->h, c->h = c->h_, c->h_ = t;
        t = c->l, c->l = c->l_, c->l_ = t;
        return 4;
    }
    case 0xEB: {  // EX DE,HL: never the index registers
        uint8_t t;
        t = c->d, c->d = c->h, c->h = t;
        t = c->e, c->e = c->l, c->l = t;
        return 4;
    }
    case 0xE3: {  // EX (SP),HL
        uint16_t v = z80_rd16(c, c->sp);
        z80_wr16(c, c->sp, z80_xy<XY>(c));
        z80_set_xy<XY>(c, v);
        c->memptr = v;
        return 19;
    }

    case 0x10: {  // DJNZ
        int8_t e = int8_t(z80_imm(c));
        if (--c->b == 0) return 8;
        c->pc = uint16_t(c->pc + e);
        c->memptr = c->pc;
        return 13;
    }
    case 0x18: {
        int8_t e = int8_t(z80_imm(c));
        c->pc = uint16_t(c->pc + e);
        c->memptr = c->pc;
        return 12;
    }
    case 0x20: return z80_jr_cc<0>(c);
    case 0x28: return z80_jr_cc<1>(c);
    case 0x30: return z80_jr_cc<2>(c);
    case 0x38: return z80_jr_cc<3>(c);
    case 0xC3: c->pc = c->memptr = z80_imm16(c); return 10;
    case 0xE9: c->pc = z80_xy<XY>(c); return 4;
    case 0xCD: {
        uint16_t a = z80_imm16(c);
        z80_push(c, c->pc);
        c->pc = c->memptr = a;
        return 17;
    }
    case 0xC9: c->pc = c->memptr = z80_pop(c); return 10;

    case 0xC1: z80_set_bc(c, z80_pop(c)); return 10;
    case 0xD1: z80_set_de(c, z80_pop(c)); return 10;
    case 0xE1: z80_set_xy<XY>(c, z80_pop(c)); return 10;
    case 0xF1: {
        uint16_t v = z80_pop(c);
        c->a = uint8_t(v >> 8), c->f = uint8_t(v);
        return 10;
    }
    case 0xC5: z80_push(c, z80_bc(c)); return 11;
    case 0xD5: z80_push(c, z80_de(c)); return 11;
    case 0xE5: z80_push(c, z80_xy<XY>(c)); return 11;
    case 0xF5: z80_push(c, z80_af(c)); return 11;
    case 0xF9: c->sp = z80_xy<XY>(c); return 6;

    case 0xC6: z80_alu<0>(c, z80_imm(c)); return 7;
    case 0xCE: z80_alu<1>(c, z80_imm(c)); return 7;
    case 0xD6: z80_alu<2>(c, z80_imm(c)); return 7;
    case 0xDE: z80_alu<3>(c, z80_imm(c)); return 7;
    case 0xE6: z80_alu<4>(c, z80_imm(c)); return 7;
    case 0xEE: z80_alu<5>(c, z80_imm(c)); return 7;
    case 0xF6: z80_alu<6>(c, z80_imm(c)); return 7;
    case 0xFE: z80_alu<7>(c, z80_imm(c)); return 7;

    case 0xD3: {  // OUT (n),A
        uint8_t n = z80_imm(c);
        z80_out(c, uint16_t((c->a << 8) | n), c->a);
        c->memptr = uint16_t((c->a << 8) | ((n + 1) & 0xFF));
        return 11;
    }
    case 0xDB: {  // IN A,(n)
        uint16_t port = uint16_t((c->a << 8) | z80_imm(c));
        c->a = z80_in(c, port);
        c->memptr = uint16_t(port + 1);
        return 11;
    }
    case 0xF3: c->bits &= uint8_t(~(kZ80Iff1 | kZ80Iff2)); return 4;
    case 0xFB:
        c->bits |= kZ80Iff1 | kZ80Iff2;
        c->ei_delay = 1;
        z80_run_stop(c);
        return 4;

    case 0xCB:
        if constexpr (XY == 0) return z80_exec_cb(c);
        else return z80_exec_xycb(c, z80_xy<XY>(c));
    case 0xED: return 4 + z80_exec_ed(c);
    case 0xDD:
    case 0xFD:
        if constexpr (XY == 0) return z80_index_prefix(c, op);
        else return 4;  // not reached: z80_index_prefix stops at a second prefix
    }
    return 4;
}

template <int XY> int z80_exec(Z80Core *c, uint8_t op) { return z80_exec_page<XY>(c, op); }

#undef Z80_ROW8
#undef Z80_LD_CASE
#undef Z80_ALU_CASE
#undef Z80_COL8
#undef Z80_INC_CASE
#undef Z80_DEC_CASE
#undef Z80_LDN_CASE
#undef Z80_RET_CASE
#undef Z80_JP_CASE
#undef Z80_CALL_CASE
#undef Z80_RST_CASE

// Ends an instruction: its T-states go to the counter and Q is latched.
inline void z80_finish(Z80Core *c, int t)
{
    c->cycles += uint64_t(t);
    z80_q_latch(c);
}

// One instruction at PC, or one NOP while halted.
[[gnu::always_inline]] inline void z80_step_inline(Z80Core *c)
{
    uint8_t op = 0x00;  // a halted CPU keeps running NOPs, refresh included
    if (!(c->bits & kZ80Halted)) op = z80_imm(c);
    z80_r_inc(c);
    z80_finish(c, z80_exec_page<0>(c, op));
}

// z80_core_run's loop, for each memory interface.
[[gnu::always_inline]] inline uint64_t z80_run_inline(Z80Core *c, uint64_t until, uint16_t *last_pc)
{
    for (;;) {
        uint64_t start = c->cycles;
        uint16_t pc0 = c->pc;
        z80_step_inline(c);
        if (c->cycles >= until || c->pc <= pc0 || c->ei_delay ||
            (c->bits & (kZ80Halted | kZ80IntPending | kZ80NmiPending))) {
            *last_pc = pc0;
            return start;
        }
    }
}

}  // namespace
