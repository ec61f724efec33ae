// Execution of one decoded 68000 instruction against g_cpu. A template over the
// memory policy so the machine's bus and a flat test memory run the same code
// without a virtual call. The policy supplies static functions:
//   read8/read16/read32(address), write8/write16/write32(address, value),
//   peek16(address)  (side-effect-free read for the RTS return address),
//   sr_written()     (after MOVE to SR, ANDI to SR, EORI to SR),
//   dummy_read(on)   (around the discarded read of CLR).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "m68k_cycles.h"
#include "m68k_decode.h"
#include "m68k_ops.h"
#include "machine_records.h"

extern int s_illegal_ea;
extern uint32_t g_m68ki_bad_pc;
extern uint16_t g_m68ki_bad_op;
extern uint32_t g_m68ki_discover[512];
extern int g_m68ki_discover_count;
extern uint8_t *s_exec_cov;

void m68k_exec_cov_alloc();

// Marks the instruction's word in the coverage bitmap ($000000-$3FFFFF only).
inline void m68k_exec_cov_mark(uint32_t pc)
{
    if (pc > 0x3FFFFF) return;
    if (!s_exec_cov) {
        m68k_exec_cov_alloc();
        if (!s_exec_cov) return;
    }
    s_exec_cov[pc >> 4] |= (uint8_t)(1u << ((pc >> 1) & 7));
}

inline void m68k_discover_add(uint32_t target)
{
    target &= 0xFFFFFF;
    int n = g_m68ki_discover_count;
    for (int i = 0; i < n; ++i)
        if (g_m68ki_discover[i] == target) return;
    if (n < 512) {
        g_m68ki_discover[n] = target;
        g_m68ki_discover_count = n + 1;
    }
}

// Extension-word cursor shared by the operand reads and writes of an instruction.
struct EaCursor {
    const DecodedInsn *insn;
    int index;   // next word in insn->words
    int offset;  // its byte offset in the instruction
};

inline uint16_t ea_next_word(EaCursor &c)
{
    c.offset += 2;
    return c.insn->words[c.index++ & 7];
}

inline void consume_ea_ext(EaCursor &c, uint32_t ea, int size)
{
    int n = m68k_ea_ext_words(ea, size);
    c.index += n;
    c.offset += 2 * n;
}

inline uint32_t &m68k_reg(int r) { return r < 8 ? g_cpu.D[r] : g_cpu.A[r - 8]; }

// Address step of (An)+ and -(An): bytes through A7 keep the stack word aligned.
template <int S> inline uint32_t m68k_ea_step(int reg)
{
    if constexpr (S == 0) return reg == 7 ? 2 : 1;
    else return (uint32_t)m68k_bytes<S>();
}

inline uint32_t m68k_brief_ext(uint32_t base, uint16_t ext)
{
    uint32_t x = m68k_reg((ext >> 12) & 15);
    if (!(ext & 0x0800)) x = (uint32_t)(int32_t)(int16_t)x;
    return base + (uint32_t)(int32_t)(int8_t)(ext & 0xFF) + x;
}

// Address of a control-mode operand: (An), d16(An), d8(An,Xn), abs.W, abs.L,
// d16(PC), d8(PC,Xn). Other modes give 0.
inline uint32_t addr_ea(EaCursor &c, uint32_t ea)
{
    const int r = ea & 7;
    switch (ea >> 3) {
    case 2: return g_cpu.A[r];
    case 3: return g_cpu.A[r];
    case 4: return g_cpu.A[r];
    case 5: return g_cpu.A[r] + (uint32_t)(int32_t)(int16_t)ea_next_word(c);
    case 6: return m68k_brief_ext(g_cpu.A[r], ea_next_word(c));
    case 7:
        switch (r) {
        case 0: return (uint32_t)(int32_t)(int16_t)ea_next_word(c);
        case 1: {
            uint32_t hi = ea_next_word(c);
            return (hi << 16) | ea_next_word(c);
        }
        case 2: {
            uint32_t at = c.insn->pc + (uint32_t)c.offset;
            return at + (uint32_t)(int32_t)(int16_t)ea_next_word(c);
        }
        case 3: {
            uint32_t at = c.insn->pc + (uint32_t)c.offset;
            return m68k_brief_ext(at, ea_next_word(c));
        }
        default: return 0;
        }
    default: return 0;
    }
}

// Word and long accesses at an odd address take the address error.
template <class Mem, int S> inline uint32_t m68k_mem_read(uint32_t a)
{
    m68k_check_aligned<S>(a, false);
    if constexpr (S == 0) return Mem::read8(a);
    else if constexpr (S == 1) return Mem::read16(a);
    else return Mem::read32(a);
}

template <class Mem, int S> inline void m68k_mem_write(uint32_t a, uint32_t v)
{
    m68k_check_aligned<S>(a, true);
    if constexpr (S == 0) Mem::write8(a, v & 0xFF);
    else if constexpr (S == 1) Mem::write16(a, v & 0xFFFF);
    else Mem::write32(a, v);
}

// Where a read-modify-write operand lives, so the write goes back to it.
struct EaLoc {
    uint32_t addr;
    int kind;      // 0 data register, 1 address register, 2 memory, 3 discarded
    int reg;
    uint32_t post; // (An)+ increment applied at the write
};

// Operand read. With rmw, the location is remembered for write_ea_ex; -(An)
// decrements here, (An)+ increments at the write.
template <class Mem, int S> inline uint32_t read_ea_ex(EaCursor &c, uint32_t ea, EaLoc *rmw)
{
    const int r = ea & 7;
    uint32_t a;
    switch (ea >> 3) {
    case 0:
        if (rmw) { rmw->kind = 0; rmw->reg = r; }
        return g_cpu.D[r] & m68k_mask<S>();
    case 1:
        if (rmw) { rmw->kind = 1; rmw->reg = r; }
        return g_cpu.A[r] & m68k_mask<S>();
    case 3:
        a = g_cpu.A[r];
        if (rmw) {
            rmw->kind = 2; rmw->addr = a; rmw->reg = r; rmw->post = m68k_ea_step<S>(r);
            return m68k_mem_read<Mem, S>(a);
        }
        g_cpu.A[r] = a + m68k_ea_step<S>(r);
        return m68k_mem_read<Mem, S>(a);
    case 4:
        a = g_cpu.A[r] - m68k_ea_step<S>(r);
        g_cpu.A[r] = a;
        if (rmw) { rmw->kind = 2; rmw->addr = a; rmw->post = 0; }
        return m68k_mem_read<Mem, S>(a);
    case 7:
        if (r == 4) {
            if (rmw) rmw->kind = 3;
            if constexpr (S == 2) {
                uint32_t hi = ea_next_word(c);
                return (hi << 16) | ea_next_word(c);
            } else {
                return ea_next_word(c) & m68k_mask<S>();
            }
        }
        if (r > 4) {
            if (rmw) rmw->kind = 3;
            return 0;
        }
        a = addr_ea(c, ea);
        if (rmw) { rmw->kind = r >= 2 ? 3 : 2; rmw->addr = a; rmw->post = 0; }
        return m68k_mem_read<Mem, S>(a);
    default:  // (An), d16(An), d8(An,Xn)
        a = addr_ea(c, ea);
        if (rmw) { rmw->kind = 2; rmw->addr = a; rmw->post = 0; }
        return m68k_mem_read<Mem, S>(a);
    }
}

// Writes back to a location read with read_ea_ex.
template <class Mem, int S> inline void write_ea_loc(const EaLoc &loc, uint32_t v)
{
    switch (loc.kind) {
    case 0: m68k_set_dreg<S>(g_cpu.D[loc.reg], v); break;
    case 1: s_illegal_ea = 1; break;
    case 2:
        m68k_mem_write<Mem, S>(loc.addr, v);
        if (loc.post) g_cpu.A[loc.reg] += loc.post;
        break;
    default: break;
    }
}

// Plain operand write (MOVE, Scc, MOVE from SR): no read first.
template <class Mem, int S> inline void write_ea_ex(EaCursor &c, uint32_t ea, uint32_t v)
{
    const int r = ea & 7;
    uint32_t a;
    switch (ea >> 3) {
    case 0: m68k_set_dreg<S>(g_cpu.D[r], v); return;
    case 1: s_illegal_ea = 1; return;
    case 3:
        a = g_cpu.A[r];
        m68k_mem_write<Mem, S>(a, v);
        g_cpu.A[r] = a + m68k_ea_step<S>(r);
        return;
    case 4:
        a = g_cpu.A[r] - m68k_ea_step<S>(r);
        g_cpu.A[r] = a;
        m68k_mem_write<Mem, S>(a, v);
        return;
    case 7:
        if (r >= 2) {  // PC-relative, immediate and the reserved modes are not writable
            consume_ea_ext(c, ea, S);
            return;
        }
        [[fallthrough]];
    default:
        a = addr_ea(c, ea);
        m68k_mem_write<Mem, S>(a, v);
        return;
    }
}

template <class F> inline void m68k_sized(int size, F &&f)
{
    if (size == 0) f.template operator()<0>();
    else if (size == 1) f.template operator()<1>();
    else f.template operator()<2>();
}

template <class Mem> inline void m68k_push32(uint32_t v)
{
    m68k_check_aligned<2>(g_cpu.A[7] - 4, true);
    g_cpu.A[7] -= 4;
    Mem::write32(g_cpu.A[7], v);
}

// BCD, ADDX and SUBX: Dy,Dx or -(Ay),-(Ax).
template <class Mem, int S, class Op> inline void m68k_exec_xform(const DecodedInsn &in, Op op)
{
    const int rx = in.reg, ry = in.ea & 7;
    if (!in.rm) {
        uint32_t r = op(g_cpu.D[ry] & m68k_mask<S>(), g_cpu.D[rx] & m68k_mask<S>());
        m68k_set_dreg<S>(g_cpu.D[rx], r);
        return;
    }
    g_cpu.A[ry] -= m68k_ea_step<S>(ry);
    uint32_t s = m68k_mem_read<Mem, S>(g_cpu.A[ry]);
    g_cpu.A[rx] -= m68k_ea_step<S>(rx);
    uint32_t d = m68k_mem_read<Mem, S>(g_cpu.A[rx]);
    m68k_mem_write<Mem, S>(g_cpu.A[rx], op(s, d));
}

template <class Mem> inline int m68k_exec_unsupported(const DecodedInsn &in)
{
    g_m68ki_bad_pc = in.pc;
    g_m68ki_bad_op = in.words[0];
    return 1;
}

// An exception taken instead of executing the instruction, or after it.
template <class Mem>
inline uint32_t m68k_exec_exception(M68kExecFacts *facts, uint32_t vector, uint32_t ret)
{
    facts->exception = (uint8_t)vector;
    return m68k_exception_enter<Mem>(g_cpu.A[7], g_cpu.SR, vector, ret);
}

// The instruction itself; see m68k_exec_one_t.
template <class Mem> inline int m68k_exec_body_t(const DecodedInsn &in, uint32_t *next, M68kExecFacts *facts)
{
    uint16_t &sr = g_cpu.SR;
    EaCursor c{&in, 1, 2};
    const uint32_t w = in.words[0];
    uint32_t nxt = in.pc + (uint32_t)in.length;

    switch (in.op) {
    case kOpNone: case kOpInvalid: case kOpMovec:
        // ILLEGAL, lines A and F and every encoding the 68000 does not know
        // (MOVEC is the 68010's): the frame returns to the instruction itself.
        m68k_exec_cov_mark(in.pc);
        *next = m68k_exec_exception<Mem>(facts, m68k_unimplemented_vector((uint16_t)w), in.pc);
        return 0;
    case kOpOriSr: case kOpAndiSr: case kOpEoriSr: case kOpMoveToSr: case kOpMoveUsp:
    case kOpReset: case kOpRte: case kOpStop:  // m68k_privileged
        if (!(sr & kSrS)) {
            // Taken before any operand is read; the frame returns to the instruction itself.
            m68k_exec_cov_mark(in.pc);
            *next = m68k_exec_exception<Mem>(facts, kVecPrivilege, in.pc);
            return 0;
        }
        if (in.op == kOpStop) {
            // Begun untraced it waits, which the drivers do. Begun with T set it
            // does not: SR takes the operand, then the trace exception returns
            // past the STOP with that SR stacked.
            if (!(sr & kSrT)) return m68k_exec_unsupported<Mem>(in);
            m68k_exec_cov_mark(in.pc);
            sr = (uint16_t)(in.imm & kSrImplemented);
            *next = m68k_exec_exception<Mem>(facts, kVecTrace, nxt);
            return 0;
        }
        break;
    default: break;
    }
    m68k_exec_cov_mark(in.pc);

    switch (in.op) {
    case kOpOri: case kOpAndi: case kOpSubi: case kOpAddi: case kOpEori: case kOpCmpi:
        c.index = in.size == 2 ? 3 : 2;
        c.offset = c.index * 2;
        m68k_sized(in.size, [&]<int S>() {
            const uint32_t s = in.imm & m68k_mask<S>();
            if (in.op == kOpCmpi) {
                uint32_t d = read_ea_ex<Mem, S>(c, in.ea, nullptr);
                m68k_op_cmp<S>(sr, s, d);
                return;
            }
            EaLoc loc{};
            uint32_t d = read_ea_ex<Mem, S>(c, in.ea, &loc);
            uint32_t r;
            switch (in.op) {
            case kOpOri: r = m68k_op_or<S>(sr, s, d); break;
            case kOpAndi: r = m68k_op_and<S>(sr, s, d); break;
            case kOpSubi: r = m68k_op_sub<S>(sr, s, d); break;
            case kOpAddi: r = m68k_op_add<S>(sr, s, d); break;
            default: r = m68k_op_eor<S>(sr, s, d); break;
            }
            write_ea_loc<Mem, S>(loc, r);
        });
        break;

    case kOpOriCcr: sr = (uint16_t)((sr | (in.imm & 0xFF)) & kSrImplemented); break;
    case kOpAndiCcr: sr = (uint16_t)((sr & (0xFF00 | in.imm)) & kSrImplemented); break;
    case kOpEoriCcr: sr = (uint16_t)((sr ^ (in.imm & 0xFF)) & kSrImplemented); break;
    case kOpOriSr: sr = (uint16_t)((sr | in.imm) & kSrImplemented); break;
    case kOpAndiSr: sr = (uint16_t)((sr & in.imm) & kSrImplemented); Mem::sr_written(); break;
    case kOpEoriSr: sr = (uint16_t)((sr ^ in.imm) & kSrImplemented); Mem::sr_written(); break;

    case kOpBtst: case kOpBchg: case kOpBclr: case kOpBset: {
        if (in.reg < 0) { c.index = 2; c.offset = 4; }
        uint32_t bit = in.reg >= 0 ? g_cpu.D[in.reg] : in.imm;
        auto apply = [&](uint32_t v, int b) -> uint32_t {
            switch (in.op) {
            case kOpBchg: return m68k_op_bchg(sr, v, b);
            case kOpBclr: return m68k_op_bclr(sr, v, b);
            case kOpBset: return m68k_op_bset(sr, v, b);
            default: m68k_op_btst(sr, v, b); return v;
            }
        };
        if ((in.ea >> 3) == 0) {
            const int b = bit & 31;
            facts->bit = (uint8_t)b;
            uint32_t &d = g_cpu.D[in.ea & 7];
            d = apply(d, b);
        } else if (in.op == kOpBtst) {
            m68k_op_btst(sr, read_ea_ex<Mem, 0>(c, in.ea, nullptr), bit & 7);
        } else {
            EaLoc loc{};
            uint32_t v = read_ea_ex<Mem, 0>(c, in.ea, &loc);
            write_ea_loc<Mem, 0>(loc, apply(v, bit & 7));
        }
        break;
    }

    case kOpMove:
        m68k_sized(in.size, [&]<int S>() {
            uint32_t v = read_ea_ex<Mem, S>(c, in.ea, nullptr);
            m68k_flags_logic<S>(sr, v);
            write_ea_ex<Mem, S>(c, (uint32_t)in.ea2, v);
        });
        break;

    case kOpMovea:
        m68k_sized(in.size, [&]<int S>() {
            uint32_t v = read_ea_ex<Mem, S>(c, in.ea, nullptr);
            g_cpu.A[in.reg] = (uint32_t)m68k_sext<S>(v);
        });
        break;

    case kOpMoveq:
        g_cpu.D[in.reg] = in.imm;
        m68k_flags_logic<2>(sr, in.imm);
        break;

    case kOpNop: break;

    case kOpRte: {
        uint32_t a = g_cpu.A[7];
        m68k_check_aligned<1>(a, false);
        uint16_t s = Mem::read16(a);
        nxt = Mem::read32(a + 2);
        g_cpu.A[7] = a + 6;
        sr = s & kSrImplemented;
        break;
    }
    case kOpRts: {
        uint32_t a = g_cpu.A[7];
        m68k_check_aligned<2>(a, false);
        nxt = ((uint32_t)Mem::peek16(a) << 16) | Mem::peek16(a + 2);
        g_cpu.A[7] = a + 4;
        break;
    }
    case kOpRtr: {
        uint32_t a = g_cpu.A[7];
        m68k_check_aligned<1>(a, false);
        uint16_t s = Mem::read16(a);
        nxt = Mem::read32(a + 2);
        g_cpu.A[7] = a + 6;
        sr = m68k_ccr_replace(sr, s);
        break;
    }

    case kOpJmp:
        nxt = addr_ea(c, in.ea);
        m68k_discover_add(nxt);
        break;
    case kOpJsr: {
        uint32_t t = addr_ea(c, in.ea);
        m68k_discover_add(t);
        m68k_push32<Mem>(nxt);
        nxt = t;
        break;
    }
    case kOpLea: g_cpu.A[in.reg] = addr_ea(c, in.ea); break;
    case kOpPea: m68k_push32<Mem>(addr_ea(c, in.ea)); break;

    case kOpTrap:
        facts->exception = (uint8_t)(kVecTrap0 + in.imm);
        nxt = m68k_exception_enter<Mem>(g_cpu.A[7], sr, kVecTrap0 + in.imm, nxt);
        break;
    case kOpTrapv:
        if (sr & kSrV) {
            facts->exception = kVecTrapv;
            nxt = m68k_exception_enter<Mem>(g_cpu.A[7], sr, kVecTrapv, nxt);
        }
        break;
    case kOpChk: {
        const int k = m68k_op_chk(sr, read_ea_ex<Mem, 1>(c, in.ea, nullptr), g_cpu.D[in.reg]);
        if (k != kChkInBounds) {
            facts->exception = kVecChk;
            facts->chk_negative = k == kChkNegative;
            nxt = m68k_exception_enter<Mem>(g_cpu.A[7], sr, kVecChk, nxt);
        }
        break;
    }
    case kOpReset: break;  // resets the external devices only; the CPU goes on
    case kOpMovep: {
        const uint32_t a = g_cpu.A[in.ea & 7] + (uint32_t)(int32_t)(int16_t)in.words[1];
        if (in.size == 2) m68k_op_movep<Mem, 2>(g_cpu.D[in.reg], a, in.dir);
        else m68k_op_movep<Mem, 1>(g_cpu.D[in.reg], a, in.dir);
        break;
    }

    case kOpLink: {
        m68k_check_aligned<2>(g_cpu.A[7] - 4, true);
        g_cpu.A[7] -= 4;
        Mem::write32(g_cpu.A[7], g_cpu.A[in.reg]);
        g_cpu.A[in.reg] = g_cpu.A[7];
        g_cpu.A[7] += in.imm;
        break;
    }
    case kOpUnlk: {
        uint32_t a = g_cpu.A[in.reg];
        m68k_check_aligned<2>(a, false);
        uint32_t v = Mem::read32(a);
        g_cpu.A[7] = a + 4;
        g_cpu.A[in.reg] = v;
        break;
    }
    case kOpMoveUsp:
        if (in.dir) g_cpu.A[in.reg] = g_cpu.USP;
        else g_cpu.USP = g_cpu.A[in.reg];
        break;

    case kOpMoveToCcr: sr = m68k_ccr_replace(sr, read_ea_ex<Mem, 1>(c, in.ea, nullptr)); break;
    case kOpMoveToSr:
        sr = (uint16_t)(read_ea_ex<Mem, 1>(c, in.ea, nullptr) & kSrImplemented);
        Mem::sr_written();
        break;
    case kOpMoveFromSr: write_ea_ex<Mem, 1>(c, in.ea, sr); break;

    case kOpMovem: {
        const uint32_t mask = in.imm & 0xFFFF;
        c.index = 2;
        c.offset = 4;
        const int mode = in.ea >> 3, an = in.ea & 7;
        const uint32_t step = in.size == 2 ? 4 : 2;
        if (in.dir) {  // registers to memory
            if (mode == 4) {
                // -(An): mask bit 0 is A7; values as they were before the instruction
                uint32_t a = g_cpu.A[an];
                for (int i = 0; i < 16; ++i) {
                    if (!(mask & (1u << i))) continue;
                    a -= step;
                    m68k_check_aligned<1>(a, true);
                    uint32_t v = m68k_reg(15 - i);
                    if (in.size == 2) Mem::write32(a, v);
                    else Mem::write16(a, v & 0xFFFF);
                }
                g_cpu.A[an] = a;
            } else {
                uint32_t a = addr_ea(c, in.ea);
                for (int i = 0; i < 16; ++i) {
                    if (!(mask & (1u << i))) continue;
                    uint32_t v = m68k_reg(i);
                    m68k_check_aligned<1>(a, true);
                    if (in.size == 2) Mem::write32(a, v);
                    else Mem::write16(a, v & 0xFFFF);
                    a += step;
                }
            }
        } else {  // memory to registers; words are sign-extended
            uint32_t a = addr_ea(c, in.ea);
            for (int i = 0; i < 16; ++i) {
                if (!(mask & (1u << i))) continue;
                m68k_check_aligned<1>(a, false);
                uint32_t v = in.size == 2 ? Mem::read32(a) : (uint32_t)(int32_t)(int16_t)Mem::read16(a);
                m68k_reg(i) = v;
                a += step;
            }
            if (mode == 3) g_cpu.A[an] = a;
        }
        break;
    }

    case kOpExt:
        if (in.size == 2) g_cpu.D[in.reg] = m68k_op_ext_l(sr, g_cpu.D[in.reg]);
        else g_cpu.D[in.reg] = m68k_op_ext_w(sr, g_cpu.D[in.reg]);
        break;
    case kOpSwap: g_cpu.D[in.reg] = m68k_op_swap(sr, g_cpu.D[in.reg]); break;

    case kOpTas: {
        EaLoc loc{};
        uint32_t v = read_ea_ex<Mem, 0>(c, in.ea, &loc);
        write_ea_loc<Mem, 0>(loc, m68k_op_tas(sr, v));
        break;
    }
    case kOpTst:
        m68k_sized(in.size, [&]<int S>() { m68k_flags_logic<S>(sr, read_ea_ex<Mem, S>(c, in.ea, nullptr)); });
        break;
    case kOpNbcd: {
        EaLoc loc{};
        uint32_t v = read_ea_ex<Mem, 0>(c, in.ea, &loc);
        write_ea_loc<Mem, 0>(loc, m68k_op_nbcd(sr, v));
        break;
    }

    case kOpNegx: case kOpClr: case kOpNeg: case kOpNot:
        m68k_sized(in.size, [&]<int S>() {
            EaLoc loc{};
            uint32_t v;
            if (in.op == kOpClr && (in.ea >> 3) >= 2) {
                Mem::dummy_read(1);
                v = read_ea_ex<Mem, S>(c, in.ea, &loc);
                Mem::dummy_read(0);
            } else {
                v = read_ea_ex<Mem, S>(c, in.ea, &loc);
            }
            uint32_t r;
            switch (in.op) {
            case kOpNegx: r = m68k_op_negx<S>(sr, v); break;
            case kOpClr: r = 0; m68k_op_clr(sr); break;
            case kOpNeg: r = m68k_op_neg<S>(sr, v); break;
            default: r = m68k_op_not<S>(sr, v); break;
            }
            write_ea_loc<Mem, S>(loc, r);
        });
        break;

    case kOpDbcc:
        if (eval_cond(sr, (int)in.imm)) break;
        {
            uint32_t &d = g_cpu.D[in.reg];
            uint32_t cnt = (d - 1) & 0xFFFF;
            d = (d & 0xFFFF0000u) | cnt;
            if (cnt == 0xFFFF) {
                facts->expired = 1;
            } else {
                facts->taken = 1;
                nxt = (uint32_t)in.target;
            }
        }
        break;
    case kOpScc: {
        bool t = eval_cond(sr, (int)in.imm);
        facts->taken = t;
        write_ea_ex<Mem, 0>(c, in.ea, t ? 0xFF : 0x00);
        break;
    }

    case kOpAddq: case kOpSubq:
        if ((in.ea >> 3) == 1) {
            uint32_t &a = g_cpu.A[in.ea & 7];
            a = in.op == kOpAddq ? a + in.imm : a - in.imm;
            break;
        }
        m68k_sized(in.size, [&]<int S>() {
            EaLoc loc{};
            uint32_t v = read_ea_ex<Mem, S>(c, in.ea, &loc);
            uint32_t r = in.op == kOpAddq ? m68k_op_add<S>(sr, in.imm, v) : m68k_op_sub<S>(sr, in.imm, v);
            write_ea_loc<Mem, S>(loc, r);
        });
        break;

    case kOpBra: nxt = (uint32_t)in.target; facts->taken = 1; break;
    case kOpBsr:
        m68k_discover_add((uint32_t)in.target);
        m68k_push32<Mem>(nxt);
        nxt = (uint32_t)in.target;
        break;
    case kOpBcc:
        if (eval_cond(sr, (int)in.imm)) {
            nxt = (uint32_t)in.target;
            facts->taken = 1;
        }
        break;

    case kOpDivu: case kOpDivs: {
        uint32_t s = read_ea_ex<Mem, 1>(c, in.ea, nullptr);
        if (s == 0) {  // the frame returns past the division
            m68k_op_div_zero(sr);
            nxt = m68k_exec_exception<Mem>(facts, kVecZeroDivide, nxt);
            break;
        }
        uint32_t &d = g_cpu.D[in.reg];
        facts->dividend = d;
        facts->divisor = (uint16_t)s;
        d = in.op == kOpDivu ? m68k_op_divu(sr, s, d) : m68k_op_divs(sr, s, d);
        break;
    }
    case kOpMulu: case kOpMuls: {
        uint32_t s = read_ea_ex<Mem, 1>(c, in.ea, nullptr);
        facts->mul_src = (uint16_t)s;
        uint32_t &d = g_cpu.D[in.reg];
        d = in.op == kOpMulu ? m68k_op_mulu(sr, s, d) : m68k_op_muls(sr, s, d);
        break;
    }

    case kOpAbcd:
        m68k_exec_xform<Mem, 0>(in, [&](uint32_t s, uint32_t d) { return m68k_op_abcd(sr, s, d); });
        break;
    case kOpSbcd:
        m68k_exec_xform<Mem, 0>(in, [&](uint32_t s, uint32_t d) { return m68k_op_sbcd(sr, s, d); });
        break;
    case kOpAddx: case kOpSubx:
        m68k_sized(in.size, [&]<int S>() {
            if (in.op == kOpAddx)
                m68k_exec_xform<Mem, S>(in, [&](uint32_t s, uint32_t d) { return m68k_op_addx<S>(sr, s, d); });
            else
                m68k_exec_xform<Mem, S>(in, [&](uint32_t s, uint32_t d) { return m68k_op_subx<S>(sr, s, d); });
        });
        break;

    case kOpCmpm:
        m68k_sized(in.size, [&]<int S>() {
            const int ry = in.ea & 7, rx = in.reg;
            uint32_t s = m68k_mem_read<Mem, S>(g_cpu.A[ry]);
            g_cpu.A[ry] += m68k_ea_step<S>(ry);
            uint32_t d = m68k_mem_read<Mem, S>(g_cpu.A[rx]);
            g_cpu.A[rx] += m68k_ea_step<S>(rx);
            m68k_op_cmp<S>(sr, s, d);
        });
        break;

    case kOpOr: case kOpAnd: case kOpSub: case kOpAdd: case kOpCmp: case kOpEor:
        m68k_sized(in.size, [&]<int S>() {
            auto alu = [&](uint32_t s, uint32_t d) -> uint32_t {
                switch (in.op) {
                case kOpOr: return m68k_op_or<S>(sr, s, d);
                case kOpAnd: return m68k_op_and<S>(sr, s, d);
                case kOpSub: return m68k_op_sub<S>(sr, s, d);
                case kOpAdd: return m68k_op_add<S>(sr, s, d);
                case kOpEor: return m68k_op_eor<S>(sr, s, d);
                default: m68k_op_cmp<S>(sr, s, d); return d;
                }
            };
            uint32_t &dn = g_cpu.D[in.reg];
            if (in.op == kOpCmp || !(w & 0x0100)) {  // <ea> op Dn -> Dn
                uint32_t s = read_ea_ex<Mem, S>(c, in.ea, nullptr);
                uint32_t r = alu(s, dn & m68k_mask<S>());
                if (in.op != kOpCmp) m68k_set_dreg<S>(dn, r);
            } else {  // Dn op <ea> -> <ea>
                EaLoc loc{};
                uint32_t d = read_ea_ex<Mem, S>(c, in.ea, &loc);
                write_ea_loc<Mem, S>(loc, alu(dn & m68k_mask<S>(), d));
            }
        });
        break;

    case kOpAdda: case kOpSuba: case kOpCmpa: {
        uint32_t s = in.size == 2 ? read_ea_ex<Mem, 2>(c, in.ea, nullptr)
                                  : (uint32_t)(int32_t)(int16_t)read_ea_ex<Mem, 1>(c, in.ea, nullptr);
        uint32_t &a = g_cpu.A[in.reg];
        if (in.op == kOpAdda) a += s;
        else if (in.op == kOpSuba) a -= s;
        else m68k_op_cmp<2>(sr, s, a);
        break;
    }

    case kOpExg: {
        const int rx = in.reg, ry = in.ea & 7;
        uint32_t *x, *y;
        if (in.imm == 0x08) { x = &g_cpu.D[rx]; y = &g_cpu.D[ry]; }
        else if (in.imm == 0x09) { x = &g_cpu.A[rx]; y = &g_cpu.A[ry]; }
        else { x = &g_cpu.D[rx]; y = &g_cpu.A[ry]; }
        uint32_t t = *x;
        *x = *y;
        *y = t;
        break;
    }

    case kOpAsr: case kOpAsl: case kOpLsr: case kOpLsl:
    case kOpRoxr: case kOpRoxl: case kOpRor: case kOpRol:
        m68k_sized(in.size, [&]<int S>() {
            auto shift = [&](uint32_t v, int n) -> uint32_t {
                switch (in.op) {
                case kOpAsr: return m68k_op_asr<S>(sr, v, n);
                case kOpAsl: return m68k_op_asl<S>(sr, v, n);
                case kOpLsr: return m68k_op_lsr<S>(sr, v, n);
                case kOpLsl: return m68k_op_lsl<S>(sr, v, n);
                case kOpRoxr: return m68k_op_roxr<S>(sr, v, n);
                case kOpRoxl: return m68k_op_roxl<S>(sr, v, n);
                case kOpRor: return m68k_op_ror<S>(sr, v, n);
                default: return m68k_op_rol<S>(sr, v, n);
                }
            };
            if (in.mem_form) {
                EaLoc loc{};
                uint32_t v = read_ea_ex<Mem, S>(c, in.ea, &loc);
                write_ea_loc<Mem, S>(loc, shift(v, 1));
                return;
            }
            int n = (int)in.imm;
            if (in.reg >= 0) {
                n = (int)(g_cpu.D[in.reg] & 63);
                facts->shift_count = (uint8_t)n;
            }
            uint32_t &d = g_cpu.D[in.ea & 7];
            m68k_set_dreg<S>(d, shift(d & m68k_mask<S>(), n));
        });
        break;

    default:
        return m68k_exec_unsupported<Mem>(in);
    }
    *next = nxt;
    return 0;
}

// Status of m68k_exec_one_t.
enum : int {
    kExecDone = 0,
    kExecUnsupported = 1,  // bad PC and opcode set
    kExecHalted = 2,       // a double fault: the 68000 stopped (g_m68ki_bad_pc: the access)
};

// Executes one decoded instruction, exceptions included: facts->exception
// names the vector taken and *next is then its handler. *next otherwise gets
// the next instruction's address (a taken branch's target); *facts the
// run-time inputs of the cycle model. An odd word access stops the
// instruction where it was (what it wrote so far stays, as on the 68000) and
// takes the address error.
template <class Mem> inline int m68k_exec_one_t(const DecodedInsn &in, uint32_t *next, M68kExecFacts *facts)
{
    try {
        try {
            return m68k_exec_body_t<Mem>(in, next, facts);
        } catch (const M68kAddressFault &f) {
            *facts = M68kExecFacts{};
            facts->exception = kVecAddressError;
            *next = m68k_address_error_enter<Mem>(g_cpu.A[7], g_cpu.SR, f, (uint16_t)in.words[0],
                                                  f.fetch ? f.address : in.pc + 2);
            return kExecDone;
        }
    } catch (const M68kDoubleFault &f) {
        g_m68ki_bad_pc = f.address;
        g_m68ki_bad_op = (uint16_t)in.words[0];
        return kExecHalted;
    }
}

// A transfer to an odd address: the fetch there takes the address error (the
// frame's PC and access address are that address; its instruction word is 0,
// as the instruction that transferred is not known where this is found).
template <class Mem> inline int m68k_exec_fetch_fault_t(uint32_t pc, uint32_t *next, M68kExecFacts *facts)
{
    *facts = M68kExecFacts{};
    facts->exception = kVecAddressError;
    try {
        *next = m68k_address_error_enter<Mem>(g_cpu.A[7], g_cpu.SR, M68kAddressFault{pc & 0xFFFFFF, false, true}, 0,
                                              pc & 0xFFFFFF);
        return kExecDone;
    } catch (const M68kDoubleFault &f) {
        g_m68ki_bad_pc = f.address;
        g_m68ki_bad_op = 0;
        return kExecHalted;
    }
}

// The trace exception after an instruction that began with T set: the frame
// returns to where the instruction went (a TRAP's handler, when it took one).
// Not after ILLEGAL, lines A and F, a privilege violation or an address
// error, which stopped the instruction before it ran, nor after a STOP,
// whose own trace it was. Returns where the 68000 goes on; kExecHalted in
// *status on a double fault.
template <class Mem> inline uint32_t m68k_exec_trace_t(uint32_t pc, const M68kExecFacts &facts, int *status)
{
    switch (facts.exception) {
    case kVecAddressError: case kVecIllegal: case kVecLineA: case kVecLineF: case kVecPrivilege:
    case kVecTrace:
        return pc;
    default: break;
    }
    try {
        return m68k_exception_enter<Mem>(g_cpu.A[7], g_cpu.SR, kVecTrace, pc);
    } catch (const M68kDoubleFault &f) {
        g_m68ki_bad_pc = f.address;
        *status = kExecHalted;
        return pc;
    }
}
