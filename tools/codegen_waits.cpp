// Wait loops: a straight run of instructions that only read memory (work RAM,
// ROM or the VDP status) into registers and flags and branch, closed by a
// backward branch, each iteration depending only on what it reads and on
// registers the loop leaves alone. Such a loop waits for an interrupt (or
// the VDP) to change what it reads; the generator marks it like the
// configured interrupt-wait loop, and its idle iterations may be skipped
// (tr_wait_skip): freely when it reads only work RAM or ROM, up to the next
// change of the status when it reads the VDP status once.
#include "codegen.h"

namespace {

constexpr int kFlagZ = 16, kFlagNvc = 17;  // register numbers: 0-7 D, 8-15 A

struct Use {
    uint32_t reads = 0, writes = 0;  // register bits
    bool ok = true;
    bool memory = false;             // reads memory through its effective address
};

void ea_regs(uint32_t ea, Use &u)
{
    const uint32_t mode = ea >> 3, r = ea & 7;
    switch (mode) {
    case 0: u.reads |= 1u << r; break;
    case 1: u.reads |= 1u << (8 + r); break;
    case 2: case 5: u.reads |= 1u << (8 + r); u.memory = true; break;
    case 7:
        if (r == 4) break;                      // immediate
        if (r <= 2) { u.memory = true; break; } // absolute, d16(PC)
        u.ok = false;                           // indexed PC: left alone
        break;
    default: u.ok = false;                      // (An)+ and -(An) move the register
    }
}

// What an instruction allowed in a wait loop reads and writes; ok false when
// it is not allowed there.
Use use_of(const DecodedInsn &d)
{
    Use u;
    const uint32_t flags = 1u << kFlagZ | 1u << kFlagNvc;
    if (d.ea != kEaNone && (d.ea >> 3) == 6) {
        u.ok = false;  // indexed operands: their brief word's place varies; not worth it here
        return u;
    }
    switch (d.op) {
    case kOpNop: break;
    case kOpTst: ea_regs(d.ea, u); u.writes = flags; break;
    case kOpCmp: ea_regs(d.ea, u); u.reads |= 1u << d.reg; u.writes = flags; break;
    case kOpCmpa: ea_regs(d.ea, u); u.reads |= 1u << (8 + d.reg); u.writes = flags; break;
    case kOpCmpi: ea_regs(d.ea, u); u.writes = flags; break;
    case kOpBtst:
        ea_regs(d.ea, u);
        if (d.reg >= 0) u.reads |= 1u << d.reg;
        u.writes = 1u << kFlagZ;
        break;
    case kOpMove:
        if (d.ea2 < 0 || (d.ea2 >> 3) != 0) { u.ok = false; break; }  // a write to memory
        ea_regs(d.ea, u);
        u.writes = 1u << d.ea2 | flags;
        break;
    case kOpMovea: ea_regs(d.ea, u); u.writes = 1u << (8 + d.reg); break;
    case kOpMoveq: u.writes = 1u << d.reg | flags; break;
    case kOpAnd: case kOpOr: case kOpAdd: case kOpSub:
        if (d.words[0] & 0x0100) { u.ok = false; break; }  // to memory
        ea_regs(d.ea, u);
        u.reads |= 1u << d.reg;
        u.writes = 1u << d.reg | flags;
        break;
    case kOpAndi: case kOpOri: case kOpEori: case kOpAddi: case kOpSubi:
        if ((d.ea >> 3) != 0) { u.ok = false; break; }
        u.reads = u.writes = 1u << (d.ea & 7);
        u.writes |= flags;
        break;
    case kOpExt: case kOpSwap: u.reads = u.writes = 1u << d.reg; u.writes |= flags; break;
    case kOpBcc: {
        const uint32_t c = d.imm & 15;
        u.reads = (c == 6 || c == 7) ? 1u << kFlagZ : flags;
        break;
    }
    default: u.ok = false;
    }
    return u;
}

// The address a memory operand reads, when the instruction encodes it.
bool static_address(const DecodedInsn &d, uint32_t *a)
{
    // The operand's extension word follows the immediate of CMPI and BTST #n.
    int w = 1;
    if (d.op == kOpCmpi) w += d.size == 2 ? 2 : 1;
    if (d.op == kOpBtst && d.reg < 0) w += 1;
    switch (d.ea) {
    case 0x38: *a = (uint32_t)(int32_t)(int16_t)d.words[w]; break;
    case 0x39: *a = (uint32_t)d.words[w] << 16 | d.words[w + 1]; break;
    case 0x3A: *a = d.pc + 2 * (uint32_t)w + (uint32_t)(int32_t)(int16_t)d.words[w]; break;
    default: return false;
    }
    *a &= 0xFFFFFF;
    return true;
}

// Which bits of what the `reader` instruction reads can decide one of the
// loop's branches: the read followed through registers and flags. `aligned`
// holds while bit k of a value stems from bit k of the read alone (copies and
// masks), so a bit test or a mask narrows the bits; any other use keeps them
// all. An address register that takes the value makes every bit count.
uint32_t decisive_bits(const std::vector<const DecodedInsn *> &run, const DecodedInsn &b, const DecodedInsn *reader)
{
    struct Taint {
        uint32_t bits = 0;
        bool aligned = true;
    };
    Taint t[kFlagNvc + 1];
    uint32_t decisive = 0;
    auto flags = [&](uint32_t bits) { t[kFlagZ] = t[kFlagNvc] = {bits, false}; };
    auto branch = [&](const DecodedInsn &d) {
        const uint32_t c = d.imm & 15;
        decisive |= t[kFlagZ].bits | ((c == 6 || c == 7) ? 0 : t[kFlagNvc].bits);
    };
    for (const DecodedInsn *d : run) {
        const uint32_t mode = d->ea >> 3, er = d->ea & 7;
        const uint32_t size_mask = d->size == 0 ? 0xFFu : d->size == 1 ? 0xFFFFu : 0xFFFFFFFFu;
        Taint src;
        if (d->ea != kEaNone) {
            if (d == reader) src = {size_mask, true};
            else if (mode == 0) src = t[er];
            else if (mode == 1) src = t[8 + er];
            if ((mode == 2 || mode == 5) && t[8 + er].bits) return 0xFFFFFFFFu;
        }
        Taint &dn = t[d->reg >= 0 ? d->reg & 7 : 0];
        switch (d->op) {
        case kOpTst: case kOpCmpi: flags(src.bits); break;
        case kOpCmp: flags(src.bits | t[d->reg].bits); break;
        case kOpCmpa: flags(src.bits | t[8 + d->reg].bits); break;
        case kOpBtst:
            if (d->reg >= 0) t[kFlagZ] = {src.bits | t[d->reg].bits, false};
            else t[kFlagZ] = {src.aligned ? src.bits & 1u << (d->imm & (mode == 0 ? 31 : 7)) : src.bits, false};
            break;
        case kOpMove: {
            Taint &to = t[d->ea2 & 7];
            to = d->size == 2 ? src : Taint{src.bits | to.bits, src.aligned && to.aligned};
            flags(src.bits);
            break;
        }
        case kOpMovea: t[8 + d->reg] = {src.bits, false}; break;
        case kOpMoveq: t[d->reg] = {}; flags(0); break;
        case kOpAnd: case kOpOr: case kOpAdd: case kOpSub:
            if (src.bits || (d->op != kOpAnd && d->op != kOpOr)) dn = {src.bits | dn.bits, false};
            flags(dn.bits);
            break;
        case kOpAndi: case kOpOri: case kOpEori: case kOpAddi: case kOpSubi: {
            Taint &x = t[er];
            const uint32_t imm = d->imm & size_mask;
            if (x.aligned && d->op == kOpAndi) x.bits &= imm | ~size_mask;
            else if (x.aligned && d->op == kOpOri) x.bits &= ~imm;
            else if (d->op != kOpEori) x.aligned = false;
            flags(x.aligned ? x.bits & size_mask : x.bits);
            break;
        }
        case kOpExt: case kOpSwap: dn.aligned = false; flags(dn.bits); break;
        case kOpBcc: branch(*d); break;
        default: break;
        }
    }
    if (b.op == kOpBcc) branch(b);
    for (int a = 8; a < 16; ++a)
        if (t[a].bits) return 0xFFFFFFFFu;
    return decisive;
}

// The loop closed by the backward branch `b` of routine `r`, if it is one.
bool wait_loop(const CgProgram &p, const CgRoutine &r, const std::set<uint32_t> &targets, const DecodedInsn &b,
               CgWaitLoop *out)
{
    const uint32_t head = (uint32_t)b.target & 0xFFFFFF;
    if (head > b.pc || (head != r.entry && p.entries.count(head))) return false;
    uint32_t written = 0, all_writes = 0;
    std::vector<const DecodedInsn *> run;
    for (uint32_t a = head; a < b.pc;) {
        const DecodedInsn &d = cg_decode(p, a);
        if (a != head && (targets.count(a) || p.entries.count(a))) return false;  // entered part-way
        run.push_back(&d);
        a += (uint32_t)d.length;
        if (a > b.pc) return false;
    }
    if (run.size() > 8) return false;
    for (const DecodedInsn *d : run) {
        const Use u = use_of(*d);
        if (!u.ok) return false;
        if (d->op == kOpBcc) {  // an exit: forward, out of the loop
            const uint32_t t = (uint32_t)d->target & 0xFFFFFF;
            if (t >= head && t <= b.pc) return false;
        }
        all_writes |= u.writes;
    }
    // Each iteration reads registers the loop writes only after writing them.
    bool skippable = true, status = false;
    for (const DecodedInsn *d : run) {
        const Use u = use_of(*d);
        if (u.reads & all_writes & ~written) return false;
        written |= u.writes;
        if (!u.memory) continue;
        uint32_t a;
        if (!static_address(*d, &a)) continue;  // through an address register: checked when skipping
        if (a >= 0xFF0000 || a < 0x400000) continue;
        if (a - 0xC00004 < 4 && d->size <= 1) {  // the VDP status
            skippable = false;
            status = true;
            continue;
        }
        return false;  // ports whose reads change or act (I/O, Z80, HV counter)
    }
    if (b.op == kOpBcc) {
        const Use u = use_of(b);
        if (u.reads & all_writes & ~written) return false;
    } else if (b.op != kOpBra) {
        return false;
    }
    out->head = head;
    out->branch = b.pc;
    out->skippable = skippable;
    out->status = status;
    out->decisive.clear();
    for (const DecodedInsn *d : run)
        if (use_of(*d).memory) out->decisive[d->pc] = decisive_bits(run, b, d);
    return true;
}

}  // namespace

void cg_find_wait_loops(CgProgram &p)
{
    p.wait_loops.clear();
    for (auto &[e, r] : p.routines) {
        if (p.floor.count(e)) continue;
        std::set<uint32_t> targets;  // branch targets inside the routine
        for (uint32_t a : r.insns) {
            CgFlow f = cg_flow(cg_decode(p, a));
            if (f.has_target) targets.insert(f.target);
        }
        for (uint32_t a : r.insns) {
            const DecodedInsn &d = cg_decode(p, a);
            if ((d.op != kOpBcc && d.op != kOpBra) || !d.has_target || ((uint32_t)d.target & 0xFFFFFF) > a) continue;
            CgWaitLoop w;
            if (wait_loop(p, r, targets, d, &w)) p.wait_loops[a] = w;
        }
    }
}
