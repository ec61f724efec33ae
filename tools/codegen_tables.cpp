// Jump tables and computed jumps into runs of like instructions: what a
// computed JMP (or JSR) can reach, so its targets are entries (or, for a run
// of like instructions, labels of an in-function switch) and a translated run
// takes them without a dispatch miss.
//
// Forms recognised:
// - word offsets: MOVE.W d8(PC,Xn),Dm then JMP d8(PC,Dm.W) (the C compiler's
//   `switch`), or the same through an address register loaded by LEA;
// - long addresses: MOVEA.L d8(PC,Xn),An or LEA table,Ak / MOVEA.L d8(Ak,Xn),An,
//   then JMP (An) or JSR (An);
// - branch slots: JMP d8(PC,Xn) into a run of BRA (or JMP absolute) of one size;
// - a run of like instructions: JMP d8(PC,Xn) into a run of same-size
//   instructions (an unrolled loop entered part-way, "Duff's device").
// A table's length comes from the bound check in front of it (CMP and a
// conditional branch around the table) when there is one, else it ends at
// the first slot that is known code or whose target is not plausible code.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include "codegen.h"

namespace {

constexpr uint32_t kMaxSlots = 1024;

uint32_t s_entry;  // entry of the routine whose jump is being looked at

uint16_t image_word(const CgProgram &p, uint32_t a)
{
    if (a + 1 >= p.rom.size()) return 0xFFFF;
    return (uint16_t)((p.rom[a] << 8) | p.rom[a + 1]);
}

uint32_t image_long(const CgProgram &p, uint32_t a) { return (uint32_t)image_word(p, a) << 16 | image_word(p, a + 2); }

// Base of a d8(PC,Xn) operand whose brief extension word is word 1.
uint32_t pc_index_base(const DecodedInsn &d, int ext_word = 1)
{
    return d.pc + 2 * (uint32_t)ext_word + (uint32_t)(int32_t)(int8_t)(d.words[ext_word] & 0xFF);
}

int index_reg(uint16_t ext) { return (ext >> 12) & 15; }  // 0-7 D, 8-15 A

bool valid_insn(const DecodedInsn &d) { return d.op != kOpNone && d.op != kOpInvalid; }

// Code could start at `t`: a code address whose first instructions decode
// and do not run into an invalid encoding before control leaves.
bool plausible_code(const CgProgram &p, uint32_t t)
{
    if (t < 0x200 || !cg_is_code_address(p, t)) return false;
    uint32_t a = t;
    for (int i = 0; i < 8; ++i) {
        if (!cg_is_code_address(p, a)) return false;
        const DecodedInsn &d = cg_decode(p, a);
        if (!valid_insn(d)) return false;
        CgFlow f = cg_flow(d);
        if (!f.falls) return true;
        a = f.next;
    }
    return true;
}

// The instruction of `body` that runs straight into `a`, or 0.
uint32_t straight_pred(const CgProgram &p, const std::set<uint32_t> &body, uint32_t a)
{
    for (uint32_t len = 2; len <= 10; len += 2) {
        if (a < len || !body.count(a - len)) continue;
        const DecodedInsn &d = cg_decode(p, a - len);
        if ((uint32_t)d.length == len && cg_flow(d).falls && cg_form(d) != CgForm::CondBranch) return a - len;
        if ((uint32_t)d.length == len && cg_form(d) == CgForm::CondBranch && d.op == kOpBcc) return a - len;
    }
    return 0;
}

bool writes_areg(const DecodedInsn &d, int an)
{
    switch (d.op) {
    case kOpMovea: case kOpLea: case kOpAdda: case kOpSuba: return d.reg == an;
    case kOpAddq: case kOpSubq: return d.ea == (uint32_t)(0x08 | an);
    case kOpMovem: return !d.dir && (d.imm & (0x100u << an));
    case kOpExg: return (d.imm == 0x09 && d.reg == an) || (d.imm != 0x08 && (int)(d.ea & 7) == an);
    case kOpJsr: case kOpBsr: return true;  // a call may change any register
    default: break;
    }
    // Post-increment and pre-decrement move the register too.
    const uint32_t m = d.ea == kEaNone ? 0 : d.ea >> 3;
    if ((m == 3 || m == 4) && (int)(d.ea & 7) == an) return true;
    if (d.ea2 >= 0 && ((d.ea2 >> 3) == 3 || (d.ea2 >> 3) == 4) && (d.ea2 & 7) == an) return true;
    return false;
}

// The address a LEA or MOVEA.L #imm loads into An, if `d` is one.
bool constant_load(const CgProgram &p, const DecodedInsn &d, int an, uint32_t *value)
{
    if (d.reg != an) return false;
    if (d.op == kOpLea) {
        if (d.ea == 0x38) *value = (uint32_t)(int32_t)(int16_t)d.words[1] & 0xFFFFFF;
        else if (d.ea == 0x39) *value = image_long(p, d.pc + 2) & 0xFFFFFF;
        else if (d.ea == 0x3A) *value = (d.pc + 2 + (uint32_t)(int32_t)(int16_t)d.words[1]) & 0xFFFFFF;
        else return false;
        return true;
    }
    if (d.op == kOpMovea && d.size == 2 && d.ea == kEaImmediate) {
        *value = image_long(p, d.pc + 2) & 0xFFFFFF;
        return true;
    }
    return false;
}

// The constant an address register holds at `at`: every path into `at`
// meets the same LEA or MOVEA.L #imm first, with nothing else writing the
// register on the way (a table address the compiler may keep in a register
// across a loop). Calls keep it, as compiled code does. Paths that start at
// an instruction only a computed jump reaches (a table's case) are left out.
bool areg_constant(const CgProgram &p, const std::set<uint32_t> &body, uint32_t at, int an, uint32_t *value)
{
    const uint32_t entry = body.empty() ? 0 : s_entry;
    std::map<uint32_t, std::vector<uint32_t>> preds;  // instruction -> those that pass control to it
    for (uint32_t b : body) {
        const DecodedInsn &d = cg_decode(p, b);
        CgFlow f = cg_flow(d);
        if (f.falls) preds[f.next].push_back(b);
        if (f.has_target) preds[f.target].push_back(b);
    }
    std::set<uint32_t> seen;
    std::vector<uint32_t> work(preds[at]);
    bool found = false;
    while (!work.empty()) {
        const uint32_t b = work.back();
        work.pop_back();
        if (!seen.insert(b).second) continue;
        if (seen.size() > 512) return false;
        const DecodedInsn &d = cg_decode(p, b);
        uint32_t v;
        if (constant_load(p, d, an, &v)) {
            if (found && v != *value) return false;
            *value = v;
            found = true;
            continue;
        }
        if (d.op != kOpJsr && d.op != kOpBsr && writes_areg(d, an)) return false;
        auto it = preds.find(b);
        if (it == preds.end() || it->second.empty()) {
            if (b == entry) return false;  // unknown on entry
            continue;
        }
        for (uint32_t q : it->second) work.push_back(q);
    }
    return found;
}

// The number of table entries a bound check in front of `at` allows for the
// data register `dn`: CMP #n,Dn or MOVEQ #n,Dj / CMP Dn,Dj followed by a
// conditional branch away from the table. 0 when there is none.
uint32_t bound_check(const CgProgram &p, const std::set<uint32_t> &body, uint32_t at, int dn)
{
    uint32_t a = at;
    std::set<int> regs{dn};  // the index and the registers copied into it on the way
    for (int i = 0; i < 10; ++i) {
        a = straight_pred(p, body, a);
        if (!a) return 0;
        const DecodedInsn &b = cg_decode(p, a);
        if (b.op == kOpMove && b.ea < 8 && b.ea2 >= 0 && b.ea2 < 8 && regs.count(b.ea2)) regs.insert((int)b.ea);
        if (b.op != kOpBcc) continue;
        const uint32_t cond = b.imm & 15;
        uint32_t c = straight_pred(p, body, a);
        if (!c) return 0;
        const DecodedInsn &cmp = cg_decode(p, c);
        int64_t n = -1;
        bool reversed = false;  // flags of n - Dn rather than Dn - n
        if (cmp.op == kOpCmpi && regs.count((int)cmp.ea)) {
            n = cmp.imm;
        } else if (cmp.op == kOpCmp && regs.count(cmp.reg) && cmp.ea == kEaImmediate) {
            n = cmp.size == 2 ? image_long(p, c + 2) : cmp.size == 1 ? image_word(p, c + 2) : image_word(p, c + 2) & 0xFF;
        } else if (cmp.op == kOpCmp && cmp.ea < 8 && regs.count((int)cmp.ea)) {
            // MOVEQ #n,Dj before CMP Dn,Dj.
            const uint32_t q = straight_pred(p, body, c);
            if (!q) return 0;
            const DecodedInsn &mq = cg_decode(p, q);
            if (mq.op != kOpMoveq || mq.reg != cmp.reg) return 0;
            n = (int32_t)mq.imm;
            reversed = true;
        } else {
            return 0;
        }
        if (n < 0 || n >= kMaxSlots) return 0;
        // The branch leaves the table's path when the index is out of range.
        switch (cond) {
        case 2: case 14: return reversed ? 0 : (uint32_t)n + 1;   // HI, GT: Dn > n
        case 4: case 12: return reversed ? 0 : (uint32_t)n;       // CC, GE: Dn >= n
        case 5: case 13: return reversed ? (uint32_t)n + 1 : 0;   // CS, LT: n < Dn
        case 3: case 15: return reversed ? (uint32_t)n : 0;       // LS, LE: n <= Dn
        default: return 0;
        }
    }
    return 0;
}

struct Scan {
    const CgProgram &p;
    const std::function<bool(uint32_t)> &known_code;
    uint32_t count;  // from a bound check, or 0
    // The slot at `s` (index i) may be read: within the bound, else not known code.
    bool slot_ok(uint32_t i, uint32_t s) const
    {
        if (count) return i < count;
        return i < kMaxSlots && !known_code(s) && !p.entries.count(s);
    }
};

// Word offsets at `table` from `base`.
std::vector<uint32_t> word_table(const Scan &sc, uint32_t table, uint32_t base)
{
    std::vector<uint32_t> out;
    uint32_t lowest = 0xFFFFFFFF;
    for (uint32_t i = 0, s = table; sc.slot_ok(i, s) && (sc.count || s < lowest); ++i, s += 2) {
        uint32_t t = (base + (uint32_t)(int32_t)(int16_t)image_word(sc.p, s)) & 0xFFFFFF;
        if (!plausible_code(sc.p, t)) {
            if (sc.count) continue;  // a hole in a bounded table
            break;
        }
        out.push_back(t);
        if (t > table) lowest = std::min(lowest, t);
    }
    return out;
}

// Long addresses at `table`.
std::vector<uint32_t> long_table(const Scan &sc, uint32_t table)
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0, s = table; sc.slot_ok(i, s) && (sc.count || !sc.known_code(s + 2)); ++i, s += 4) {
        uint32_t t = image_long(sc.p, s) & 0xFFFFFF;
        if (!plausible_code(sc.p, t) || (t >= table && t < s + 4)) {
            if (sc.count) continue;
            break;
        }
        out.push_back(t);
    }
    return out;
}

// Slots of BRA (or JMP absolute) of one size at `base`: each slot is an entry.
std::vector<uint32_t> branch_slots(const Scan &sc, uint32_t base)
{
    std::vector<uint32_t> out;
    int len = 0;
    uint32_t lowest = 0xFFFFFFFF;
    for (uint32_t i = 0, s = base; s < lowest && (sc.count ? i < sc.count : i < kMaxSlots); ++i) {
        if (!cg_is_code_address(sc.p, s)) break;
        const DecodedInsn &d = cg_decode(sc.p, s);
        bool slot = d.op == kOpBra || (d.op == kOpJmp && d.has_target);
        if (!slot || (len && d.length != len)) break;
        len = d.length;
        out.push_back(s);
        lowest = std::min(lowest, (uint32_t)d.target & 0xFFFFFF);
        s += (uint32_t)d.length;
    }
    return out;
}

// MOVE.W (or MOVEA.W) from a table (d8(PC,Xn) or d8(An,Xn)) into the index
// register of the indexed jump `jmp`.
bool loads_index(const DecodedInsn &m, const DecodedInsn &jmp)
{
    if (m.length != 4 || m.size != 1 || !(m.ea == 0x3B || (m.ea >> 3) == 6)) return false;
    const int xn = index_reg(jmp.words[1]);
    if (m.op == kOpMove) return (uint32_t)m.ea2 == (uint32_t)xn;
    return m.op == kOpMovea && m.reg + 8 == xn;
}

// Code at `t` looks like the start of a function: plausible code right after
// an instruction that does not run on (a return, a jump, a branch) or after
// padding.
bool function_start(const CgProgram &p, uint32_t t)
{
    if (!plausible_code(p, t)) return false;
    if (t == 0x200) return true;
    const uint16_t w2 = image_word(p, t - 2);
    if (w2 == 0x4E75 || w2 == 0x4E73 || w2 == 0x4E77 || w2 == 0x4E71 || (w2 & 0xFFF8) == 0x4ED0) return true;
    if ((w2 & 0xFF00) == 0x6000 && (w2 & 0xFF) != 0) return true;  // BRA.S
    // BRA.W, JMP abs.W or d16(PC), and a call that does not return (the compiler ends a
    // function with a call of a `noreturn` one): JSR d16(PC), JSR abs.W, BSR.W.
    const uint16_t w4 = image_word(p, t - 4);
    if (w4 == 0x6000 || w4 == 0x4EF8 || w4 == 0x4EFA || w4 == 0x4EBA || w4 == 0x4EB8 || w4 == 0x6100) return true;
    const uint16_t w6 = image_word(p, t - 6);
    return w6 == 0x4EF9 || w6 == 0x4EB9;  // JMP abs.L, JSR abs.L
}

}  // namespace

// MOVE.L Dn to memory within a few instructions after `d` (a pointer the
// register carried into a variable), before anything else writes Dn.
bool stores_register(const CgProgram &p, const DecodedInsn &d, int dn)
{
    uint32_t a = d.pc + (uint32_t)d.length;
    for (int i = 0; i < 4 && cg_is_code_address(p, a); ++i) {
        const DecodedInsn &n = cg_decode(p, a);
        if (n.op == kOpMove && n.size == 2 && n.ea == (uint32_t)dn && n.ea2 >= 0x10) return true;
        CgFlow f = cg_flow(n);
        if (!f.falls || cg_form(n) == CgForm::Call) return false;
        if ((n.op == kOpMove || n.op == kOpMoveq) && ((n.op == kOpMoveq && n.reg == dn) || n.ea2 == dn)) return false;
        a = f.next;
    }
    return false;
}

uint32_t cg_address_constant(const CgProgram &p, const DecodedInsn &d)
{
    uint32_t t = 0;
    bool stored = false;  // kept in memory as a pointer (a RAM vector, a state)
    if (d.op == kOpLea || d.op == kOpPea) {
        if (d.ea == 0x38) t = (uint32_t)(int32_t)(int16_t)d.words[1];
        else if (d.ea == 0x39) t = (uint32_t)d.words[1] << 16 | d.words[2];
        else if (d.ea == 0x3A) t = d.pc + 2 + (uint32_t)(int32_t)(int16_t)d.words[1];
        else return 0;
    } else if ((d.op == kOpMove || d.op == kOpMovea) && d.size == 2 && d.ea == kEaImmediate) {
        t = (uint32_t)d.words[1] << 16 | d.words[2];
        if (t >> 24) return 0;
        stored = d.op == kOpMove && (d.ea2 >= 0x10 || stores_register(p, d, d.ea2));
    } else {
        return 0;
    }
    t &= 0xFFFFFF;
    if (stored) return plausible_code(p, t) ? t : 0;
    return function_start(p, t) ? t : 0;
}

// MOVE.L from a table (d8(PC,Xn), or d8(An,Xn) with An a constant) to -(A7),
// then RTS: a jump through a table of long addresses.
bool cg_pushed_table(CgProgram &p, const DecodedInsn &d, const CgRoutine &r,
                     const std::function<bool(uint32_t)> &known_code, std::set<uint32_t> &found)
{
    if (d.op != kOpMove || d.size != 2 || d.ea2 != 0x27 || !(d.ea == 0x3B || (d.ea >> 3) == 6)) return false;
    uint32_t a = d.pc + (uint32_t)d.length;
    bool returns = false;
    for (int i = 0; i < 4 && cg_is_code_address(p, a); ++i) {
        const DecodedInsn &n = cg_decode(p, a);
        if (n.op == kOpRts) {
            returns = true;
            break;
        }
        if (cg_form(n) != CgForm::Plain || cg_stack_delta(n) != 0) return false;
        a += (uint32_t)n.length;
    }
    if (!returns) return false;
    s_entry = r.entry;
    const std::set<uint32_t> body(r.insns.begin(), r.insns.end());
    uint32_t table;
    if (d.ea == 0x3B) {
        table = pc_index_base(d);
    } else {
        if (!areg_constant(p, body, d.pc, (int)(d.ea & 7), &table)) return false;
        table = (table + (uint32_t)(int32_t)(int8_t)(d.words[1] & 0xFF)) & 0xFFFFFF;
    }
    const int xn = index_reg(d.words[1]);
    Scan sc{p, known_code, xn < 8 ? bound_check(p, body, d.pc, xn) : 0};
    std::vector<uint32_t> targets = long_table(sc, table);
    for (uint32_t t : targets) found.insert(t);
    return !targets.empty();
}

std::vector<uint32_t> cg_data_pointers(const CgProgram &p, const std::vector<bool> &code)
{
    std::vector<uint32_t> out;
    const uint32_t size = (uint32_t)p.rom.size();
    for (uint32_t a = 0x200; a + 3 < size; a += 2) {
        if (code[a] || code[a + 1] || code[a + 2] || code[a + 3]) continue;
        const uint32_t v = image_long(p, a);
        if ((v >> 24) != 0 || v < 0x200 || (v & 1) || v >= size || p.entries.count(v)) continue;
        if (function_start(p, v)) out.push_back(v);
    }
    return out;
}

std::vector<uint32_t> cg_run_targets(const CgProgram &p, const DecodedInsn &jmp)
{
    if (cg_form(jmp) != CgForm::IndexedJump) return {};
    auto it = p.run_cache.find(jmp.pc);
    if (it != p.run_cache.end()) return it->second;
    std::vector<uint32_t> out;
    const uint32_t base = pc_index_base(jmp);
    // A word load into the index in front (MOVE.W d8(PC,Xn),Dm or
    // d8(An,Xn),Dm) or branch slots make it a table.
    const bool word_load = jmp.pc >= 4 && loads_index(cg_decode(p, jmp.pc - 4), jmp);
    const DecodedInsn &at = cg_decode(p, base);
    const bool slots = at.op == kOpBra || (at.op == kOpJmp && at.has_target);
    if (!word_load && !slots && cg_is_code_address(p, base)) {
        // The run either starts right after the jump (a negative index from
        // its end) or at the base.
        const uint32_t after = jmp.pc + (uint32_t)jmp.length;
        uint32_t start = base;
        if (after <= base && cg_is_code_address(p, after)) {
            const DecodedInsn &f = cg_decode(p, after);
            uint32_t a = after;
            while (a < base && cg_form(cg_decode(p, a)) == CgForm::Plain && valid_insn(cg_decode(p, a)) &&
                   cg_decode(p, a).length == f.length)
                a += (uint32_t)f.length;
            if (a == base) start = after;
        }
        const DecodedInsn &first = cg_decode(p, start);
        uint32_t a = start;
        uint32_t n = 0;
        while (n < kMaxSlots && cg_is_code_address(p, a)) {
            const DecodedInsn &d = cg_decode(p, a);
            if (cg_form(d) != CgForm::Plain || !valid_insn(d) || d.length != first.length || d.op == kOpStop) break;
            out.push_back(a);
            a += (uint32_t)d.length;
            ++n;
        }
        if (n >= 2 && base <= a) {
            if (cg_is_code_address(p, a)) out.push_back(a);  // an index past the run: none of it runs
        } else {
            out.clear();
        }
    }
    p.run_cache[jmp.pc] = out;
    return out;
}

bool cg_find_switch(CgProgram &p, const DecodedInsn &jmp, const CgRoutine &r,
                    const std::function<bool(uint32_t)> &known_code, std::set<uint32_t> &found)
{
    const std::vector<uint32_t> &body_insns = r.insns;
    s_entry = r.entry;
    const CgForm form = cg_form(jmp);
    const bool call = jmp.op == kOpJsr;
    const std::set<uint32_t> body(body_insns.begin(), body_insns.end());
    CgSwitch sw;

    auto finish = [&](std::vector<uint32_t> targets, bool internal) {
        if (targets.empty()) return false;
        sw.targets = std::move(targets);
        sw.internal = internal;
        if (!internal)
            for (uint32_t t : sw.targets) found.insert(t);
        if (!call) p.switches[jmp.pc] = sw;
        return true;
    };

    if (form == CgForm::IndexedJump) {
        for (const CgJumpTable &t : p.config.tables)
            if (t.address == pc_index_base(jmp)) return true;  // the config names it
        const uint32_t base = pc_index_base(jmp);
        std::vector<uint32_t> run = cg_run_targets(p, jmp);
        if (!run.empty()) return finish(run, true);
        // MOVE.W from the table into the jump's index register: word offsets.
        // The table is PC-relative, or through an address register holding
        // a constant (the compiler may keep the table's address in one).
        const uint32_t prev = straight_pred(p, body, jmp.pc);
        const DecodedInsn &m = cg_decode(p, prev);
        if (prev && loads_index(m, jmp)) {
            uint32_t table = 0;
            bool known = m.ea == 0x3B;
            if (known) {
                table = pc_index_base(m);
            } else if (areg_constant(p, body, prev, (int)(m.ea & 7), &table)) {
                table = (table + (uint32_t)(int32_t)(int8_t)(m.words[1] & 0xFF)) & 0xFFFFFF;
                known = true;
            }
            if (known) {
                const int xn = index_reg(m.words[1]);
                Scan sc{p, known_code, xn < 8 ? bound_check(p, body, m.pc, xn) : 0};
                return finish(word_table(sc, table, base), false);
            }
        }
        const int xn = index_reg(jmp.words[1]);
        Scan sc{p, known_code, xn < 8 ? bound_check(p, body, jmp.pc, xn) : 0};
        return finish(branch_slots(sc, base), false);
    }

    // JMP or JSR through An: loaded from a table just before.
    const uint32_t mode = jmp.ea >> 3;
    const int an = (int)(jmp.ea & 7);
    if (mode == 2) {
        const uint32_t prev = straight_pred(p, body, jmp.pc);
        if (!prev) return false;
        const DecodedInsn &ld = cg_decode(p, prev);
        if (ld.op != kOpMovea || ld.size != 2 || ld.reg != an) return false;
        uint32_t table;
        uint16_t ext;
        if (ld.ea == 0x3B) {
            table = pc_index_base(ld);
            ext = ld.words[1];
        } else if ((ld.ea >> 3) == 6) {
            uint32_t ak;
            if (!areg_constant(p, body, prev, (int)(ld.ea & 7), &ak)) return false;
            ext = ld.words[1];
            table = (ak + (uint32_t)(int32_t)(int8_t)(ext & 0xFF)) & 0xFFFFFF;
        } else {
            return false;
        }
        const int xn = index_reg(ext);
        Scan sc{p, known_code, xn < 8 ? bound_check(p, body, prev, xn) : 0};
        return finish(long_table(sc, table), false);
    }
    if (mode == 6 && !call) {
        // LEA table,An / MOVE.W d8(An,Xn),Dm / JMP d8(An,Dm.W): word offsets.
        uint32_t abase;
        if (!areg_constant(p, body, jmp.pc, an, &abase)) return false;
        const uint32_t prev = straight_pred(p, body, jmp.pc);
        if (!prev) return false;
        const DecodedInsn &m = cg_decode(p, prev);
        if (m.op != kOpMove || m.size != 1 || m.ea != (uint32_t)(0x30 | an) ||
            (uint32_t)m.ea2 != (uint32_t)index_reg(jmp.words[1]))
            return false;
        const uint32_t table = (abase + (uint32_t)(int32_t)(int8_t)(m.words[1] & 0xFF)) & 0xFFFFFF;
        const uint32_t base = (abase + (uint32_t)(int32_t)(int8_t)(jmp.words[1] & 0xFF)) & 0xFFFFFF;
        const int xn = index_reg(m.words[1]);
        Scan sc{p, known_code, xn < 8 ? bound_check(p, body, prev, xn) : 0};
        return finish(word_table(sc, table, base), false);
    }
    return false;
}
