// Emission: one C++ function per routine, each 68000 instruction one block of
// boundary, body and accounting with its operands as constants; the routine
// table and the build constants.
#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "codegen.h"
#include "identity_hash.h"
#include "m68k_cycles.h"
#include "m68k_ops.h"
#include "rom_header.h"

namespace {

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, f);
    int n = vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    if (n < (int)sizeof buf) return std::string(buf, (size_t)n);
    std::string s((size_t)n + 1, '\0');
    va_start(ap, f);
    vsnprintf(s.data(), s.size(), f, ap);
    va_end(ap);
    s.resize((size_t)n);
    return s;
}

const char *mask_str(int S) { return S == 0 ? "0xFFu" : S == 1 ? "0xFFFFu" : "0xFFFFFFFFu"; }
uint32_t mask_of(int S) { return S == 0 ? 0xFFu : S == 1 ? 0xFFFFu : 0xFFFFFFFFu; }
uint32_t step_of(int S, int reg) { return S == 0 ? (reg == 7 ? 2 : 1) : S == 1 ? 2 : 4; }
std::string hex(uint32_t v) { return fmt("0x%08Xu", v); }
std::string fname(uint32_t a) { return fmt("func_%06X", a); }

[[noreturn]] void cost_model_changed(const DecodedInsn &d, const char *what)
{
    fprintf(stderr, "[gen] the cost model changed for the %s at $%06X (opcode $%04X); update the generator\n", what,
            d.pc, d.words[0]);
    exit(1);
}

// Extension-word cursor, as the interpreter walks an instruction's words.
struct Cur {
    const DecodedInsn *d;
    int index = 1;
    int offset = 2;
    uint16_t next()
    {
        offset += 2;
        return d->words[index++ & 7];
    }
    void skip(uint32_t ea, int size)
    {
        int n = m68k_ea_ext_words(ea, size);
        index += n;
        offset += 2 * n;
    }
};

struct Loc {
    int kind = 0;  // 0 data register, 1 address register (illegal), 2 memory, 3 discarded
    int reg = 0;
    std::string a;
    uint32_t post = 0;
};

class RoutineEmitter {
public:
    RoutineEmitter(const CgProgram &p, const CgRoutine &r, CgStats &st) : p_(p), r_(r), st_(st) {}

    std::string run();

private:
    const CgProgram &p_;
    const CgRoutine &r_;
    CgStats &st_;
    std::string b_;  // the current instruction's code
    std::set<uint32_t> labels_;
    bool illegal_ = false;
    bool reads_L_ = false;
    bool uses_dl_ = false;  // a LINK's displacement kept for its UNLK
    std::vector<std::pair<std::string, int>> reads_;  // the current instruction's memory reads
    std::map<uint32_t, std::vector<std::pair<std::string, int>>> reads_at_;  // of a wait loop's instructions
    std::map<uint32_t, uint32_t> charged_at_;  // the cycles charged when a wait loop runs on
    std::map<uint32_t, uint32_t> access_at_;   // the access cost its boundary sets
    std::set<uint32_t> wait_heads_;
    bool fixed_ = false;  // the current instruction runs on with a fixed charge and no side transfer
    uint32_t falls_cost_ = 0;  // what it charges when it runs on

    // One instruction's code and what a run of instructions needs of it.
    struct Block {
        uint32_t pc = 0;
        bool fixed = false;    // plain, fixed cost, no SR write, call or exception
        bool falls_in = false;  // control runs on into the block emitted next
        uint32_t charged = 0, extra = 0;  // charged: when it runs on into the next
        int32_t nominal = 0;
        std::string boundary;  // the boundary line as emitted
        std::string code;
    };
    std::set<uint32_t> chain_runs(std::vector<Block> &blocks) const;

    // A wait loop's taken backward branch: the interrupt-wait poll, and the
    // skip of idle iterations where the loop reads only work RAM, ROM or the
    // VDP status.
    void wait_mark(uint32_t pc, uint32_t target, uint32_t taken, const char *indent)
    {
        auto w = p_.wait_loops.find(pc);
        const bool marked = p_.config.irq_wait.count(pc) || w != p_.wait_loops.end();
        if (!marked || target > pc) return;
        ln(std::string(indent) + "tr_irq_wait_poll();");
        if (w != p_.wait_loops.end() && skipped(w->second) && internal(target))
            ln(std::string(indent) + wait_skip(w->second, taken));
    }

    static bool skipped(const CgWaitLoop &w) { return w.skippable || w.status; }

    // The skip of a wait loop's idle iterations, at its taken backward branch.
    std::string wait_skip(const CgWaitLoop &w, uint32_t taken)
    {
        std::string cyc, kinds, addrs, access, decisive, at;
        uint32_t n = 0, reads = 0;
        for (auto it = charged_at_.lower_bound(w.head); it != charged_at_.end() && it->first < w.branch; ++it) {
            cyc += fmt("%uu, ", it->second);
            ++n;
            for (auto &[a, size] : reads_at_[it->first]) {
                kinds += fmt("%d, ", size);  // the ring kinds of reads are 0-2 by size
                access += fmt("%uu, ", access_at_[it->first]);
                at += fmt("%u, ", n - 1);
                auto k = w.decisive.find(it->first);
                decisive += fmt("0x%04Xu, ", (k == w.decisive.end() ? 0xFFFFu : k->second) & 0xFFFFu);
                addrs += a + ", ";
                ++reads;
            }
        }
        cyc += fmt("%uu", taken);
        ++n;
        std::string s = "{ static constexpr uint16_t kC[] = {" + cyc + "};";
        if (reads)
            s += " static constexpr uint8_t kK[] = {" + kinds + "}; static constexpr uint16_t kA[] = {" + access +
                 "}; static constexpr uint16_t kD[] = {" + decisive + "}; static constexpr uint8_t kI[] = {" + at + "};";
        s += fmt(" static constexpr TrWaitLoop kW{%uu, kC, %uu, %s, %s, %s, %s};", n, reads, reads ? "kK" : "nullptr",
                 reads ? "kA" : "nullptr", reads ? "kD" : "nullptr", reads ? "kI" : "nullptr");
        s += fmt(" if (g_cycles.insns - W_%06X == %uu && g_clock.raster_master == WR_%06X) {", w.head, n, w.head);
        s += reads ? " const uint32_t a[] = {" + addrs + "}; tr_wait_skip(kW, a); }" : " tr_wait_skip(kW, nullptr); }";
        s += " }";
        return s;
    }

    // Appended in place: a line is emitted a million times in a game-sized image.
    void ln(const std::string &s)
    {
        b_ += "    ";
        b_ += s;
        b_ += '\n';
    }

    bool entry_elsewhere(uint32_t a) const { return a != r_.entry && p_.entries.count(a); }
    // Another routine's entry with a translated routine: a direct tail transfer.
    bool is_tail(uint32_t a) const { return entry_elsewhere(a) && !p_.floor.count(a); }
    bool internal(uint32_t a) const { return !entry_elsewhere(a) && cg_is_code_address(p_, a); }

    int32_t disp_out(const DecodedInsn &d) const
    {
        auto u = r_.unlk_out.find(d.pc);
        if (u != r_.unlk_out.end()) return u->second;
        auto it = r_.disp.find(d.pc);
        return (it == r_.disp.end() ? 0 : it->second) + cg_stack_delta(d);
    }
    int32_t disp_at(uint32_t pc) const
    {
        auto it = r_.disp.find(pc);
        return it == r_.disp.end() ? 0 : it->second;
    }
    // The displacement after an instruction as code: the constant, or, in a
    // routine whose paths disagree, A7 against its value at entry (E).
    std::string disp_expr(int32_t d) const
    {
        return r_.dynamic_disp ? std::string("(int32_t)(g_cpu.A[7] - E)") : fmt("%d", d);
    }

    // Control leaves for `a` with the displacement d: a native jump inside the
    // routine, or a tail transfer that hands the split count on.
    std::string edge(uint32_t a, int32_t d)
    {
        if (internal(a)) {
            labels_.insert(a);
            return fmt("goto L_%06X;", a);
        }
        std::string s = handoff(d);
        if (is_tail(a)) return s + fmt("tarvex_tail_native(0x%06Xu, %s); return;", a, fname(a).c_str());
        return s + fmt("tr_tail_computed(0x%06Xu); return;", a);
    }
    // An internal jump that charges a fixed `cycles` and nothing else: the
    // target's boundary may take a run's short form (settled in chain_runs).
    std::string run_edge(const DecodedInsn &d, uint32_t a, uint32_t cycles, int32_t dout)
    {
        const bool marked = p_.config.irq_wait.count(d.pc) || p_.wait_loops.count(d.pc);
        std::string e = edge(a, dout);
        if (marked || !internal(a) || wait_heads_.count(a)) return e;
        return fmt("@@E%06X:%u@@", a, cycles);
    }
    std::string handoff(int32_t d)
    {
        if (!r_.keeps_split) return "";
        reads_L_ = true;
        return fmt("g_rte.split_sp_popped += (uint32_t)(L + %s); ", disp_expr(d).c_str());
    }

    // ---- operands ----
    std::string brief(const std::string &base, uint16_t ext)
    {
        int k = (ext >> 12) & 15;
        std::string x = k < 8 ? fmt("g_cpu.D[%d]", k) : fmt("g_cpu.A[%d]", k - 8);
        if (!(ext & 0x0800)) x = "tr_x_w(" + x + ")";
        uint32_t d8 = (uint32_t)(int32_t)(int8_t)(ext & 0xFF);
        return base + (d8 ? " + " + hex(d8) : "") + " + " + x;
    }

    std::string addr(Cur &c, uint32_t ea)
    {
        int r = ea & 7;
        switch (ea >> 3) {
        case 2: case 3: case 4: return fmt("g_cpu.A[%d]", r);
        case 5: {
            uint32_t d16 = (uint32_t)(int32_t)(int16_t)c.next();
            return d16 ? fmt("(g_cpu.A[%d] + %s)", r, hex(d16).c_str()) : fmt("g_cpu.A[%d]", r);
        }
        case 6: return fmt("(%s)", brief(fmt("g_cpu.A[%d]", r), c.next()).c_str());
        case 7:
            switch (r) {
            case 0: return hex((uint32_t)(int32_t)(int16_t)c.next());
            case 1: {
                uint32_t hi = c.next();
                return hex((hi << 16) | c.next());
            }
            case 2: {
                uint32_t at = c.d->pc + (uint32_t)c.offset;
                return hex(at + (uint32_t)(int32_t)(int16_t)c.next());
            }
            case 3: {
                uint32_t at = c.d->pc + (uint32_t)c.offset;
                return fmt("(%s)", brief(hex(at), c.next()).c_str());
            }
            default: return "0u";
            }
        default: return "0u";
        }
    }

    // Source operand into `uint32_t v`.
    void read(Cur &c, uint32_t ea, int S, const char *v)
    {
        int r = ea & 7;
        switch (ea >> 3) {
        case 0: ln(fmt("uint32_t %s = g_cpu.D[%d]%s;", v, r, S == 2 ? "" : fmt(" & %s", mask_str(S)).c_str())); return;
        case 1: ln(fmt("uint32_t %s = g_cpu.A[%d]%s;", v, r, S == 2 ? "" : fmt(" & %s", mask_str(S)).c_str())); return;
        case 3:
            ln(fmt("uint32_t %s_a = g_cpu.A[%d];", v, r));
            ln(fmt("g_cpu.A[%d] = %s_a + %uu;", r, v, step_of(S, r)));
            ln(fmt("uint32_t %s = tr_rd<%d>(%s_a);", v, S, v));
            return;
        case 4:
            ln(fmt("uint32_t %s_a = g_cpu.A[%d] - %uu;", v, r, step_of(S, r)));
            ln(fmt("g_cpu.A[%d] = %s_a;", r, v));
            ln(fmt("uint32_t %s = tr_rd<%d>(%s_a);", v, S, v));
            return;
        case 7:
            if (r == 4) {
                uint32_t imm;
                if (S == 2) {
                    uint32_t hi = c.next();
                    imm = (hi << 16) | c.next();
                } else {
                    imm = c.next() & mask_of(S);
                }
                ln(fmt("const uint32_t %s = %s;", v, hex(imm).c_str()));
                return;
            }
            if (r > 4) {
                ln(fmt("const uint32_t %s = 0u;", v));
                return;
            }
            [[fallthrough]];
        default: {
            const std::string a = addr(c, ea);
            reads_.push_back({a, S});
            ln(fmt("uint32_t %s = tr_rd<%d>(%s);", v, S, a.c_str()));
            return;
        }
        }
    }

    // Read-modify-write operand: the value into `v`, the location for write().
    Loc read_rmw(Cur &c, uint32_t ea, int S, const char *v)
    {
        Loc l;
        int r = ea & 7;
        l.reg = r;
        switch (ea >> 3) {
        case 0:
            l.kind = 0;
            ln(fmt("uint32_t %s = g_cpu.D[%d]%s;", v, r, S == 2 ? "" : fmt(" & %s", mask_str(S)).c_str()));
            return l;
        case 1:
            l.kind = 1;
            illegal_ = true;
            ln(fmt("uint32_t %s = g_cpu.A[%d];", v, r));
            return l;
        case 3:
            l.kind = 2;
            l.a = fmt("%s_a", v);
            l.post = step_of(S, r);
            ln(fmt("uint32_t %s_a = g_cpu.A[%d];", v, r));
            ln(fmt("uint32_t %s = tr_rd<%d>(%s_a);", v, S, v));
            return l;
        case 4:
            l.kind = 2;
            l.a = fmt("%s_a", v);
            ln(fmt("uint32_t %s_a = g_cpu.A[%d] - %uu;", v, r, step_of(S, r)));
            ln(fmt("g_cpu.A[%d] = %s_a;", r, v));
            ln(fmt("uint32_t %s = tr_rd<%d>(%s_a);", v, S, v));
            return l;
        case 7:
            if (r >= 4) {
                l.kind = 3;
                read(c, ea, S, v);
                return l;
            }
            l.kind = r >= 2 ? 3 : 2;
            [[fallthrough]];
        default:
            if ((ea >> 3) != 7) l.kind = 2;
            l.a = fmt("%s_a", v);
            ln(fmt("uint32_t %s_a = %s;", v, addr(c, ea).c_str()));
            ln(fmt("uint32_t %s = tr_rd<%d>(%s_a);", v, S, v));
            if (l.kind == 3) ln(fmt("(void)%s_a;", v));
            return l;
        }
    }

    void write_loc(const Loc &l, int S, const std::string &val)
    {
        switch (l.kind) {
        case 0: ln(fmt("m68k_set_dreg<%d>(g_cpu.D[%d], %s);", S, l.reg, val.c_str())); break;
        case 1: illegal_ = true; break;
        case 2:
            ln(fmt("tr_wr<%d>(%s, %s);", S, l.a.c_str(), val.c_str()));
            if (l.post) ln(fmt("g_cpu.A[%d] += %uu;", l.reg, l.post));
            break;
        default: ln(fmt("(void)(%s);", val.c_str())); break;
        }
    }

    // Plain operand write (MOVE, Scc, MOVE from SR).
    void write(Cur &c, uint32_t ea, int S, const std::string &val)
    {
        int r = ea & 7;
        switch (ea >> 3) {
        case 0: ln(fmt("m68k_set_dreg<%d>(g_cpu.D[%d], %s);", S, r, val.c_str())); return;
        case 1: illegal_ = true; return;
        case 3:
            ln(fmt("{ uint32_t w_a = g_cpu.A[%d]; tr_wr<%d>(w_a, %s); g_cpu.A[%d] = w_a + %uu; }", r, S, val.c_str(),
                   r, step_of(S, r)));
            return;
        case 4:
            ln(fmt("{ uint32_t w_a = g_cpu.A[%d] - %uu; g_cpu.A[%d] = w_a; tr_wr<%d>(w_a, %s); }", r,
                   step_of(S, r), r, S, val.c_str()));
            return;
        case 7:
            if (r >= 2) {
                c.skip(ea, S);
                ln(fmt("(void)(%s);", val.c_str()));
                return;
            }
            [[fallthrough]];
        default: ln(fmt("tr_wr<%d>(%s, %s);", S, addr(c, ea).c_str(), val.c_str())); return;
        }
    }

    // A computed jump with known targets goes straight to them: a label of
    // this routine, or the target's routine without the table search (a tail
    // transfer, as the dispatched form is); anything else falls out
    // of the switch to the dispatched form. True when a switch was written.
    bool known_targets(uint32_t pc, int32_t d, bool indexed)
    {
        auto it = p_.switches.find(pc);
        if (it == p_.switches.end()) return false;
        std::set<uint32_t> seen;
        std::string cases;
        for (uint32_t t : it->second.targets) {
            if (!seen.insert(t).second || !(internal(t) || is_tail(t))) continue;
            std::string go = edge(t, d);
            if (indexed && !internal(t))
                go = handoff(d) + fmt("tr_indexed_native(0x%06Xu, %s); return;", t, fname(t).c_str());
            cases += fmt("    case 0x%06Xu: %s\n", t, go.c_str());
        }
        if (cases.empty()) return false;
        if (indexed) ln("g_interp_total_calls++;");
        ln("switch (t & 0xFFFFFFu) {");
        b_ += cases;
        ln("default: break;");
        ln("}");
        return true;
    }


    // An exception the instruction takes, after its accounting: the handler
    // runs through the dispatch until its RTE. The code goes on after these
    // lines only when that RTE came back to `ret`; anywhere else is a transfer.
    void take_exception(const DecodedInsn &d, uint32_t vector, uint32_t ret, const std::string &cycles, int32_t disp,
                        const char *in = "")
    {
        ln(fmt("%sconst uint32_t h = tr_exception_enter(%uu, 0x%06Xu);", in, vector, ret));
        ln(fmt("%str_account(%s);", in, cycles.c_str()));
        ln(fmt("%sconst uint32_t back = tr_exception_run(h, g_cpu.A[7]);", in));
        if (ret == d.pc) {  // a privilege violation returns to the instruction itself
            ln(fmt("%sif (back == 0x%06Xu) %s", in, ret, edge(ret, disp).c_str()));
            ln(fmt("%s%str_tail_computed(back); return;", in, handoff(disp).c_str()));
        } else {
            ln(fmt("%sif (back != 0x%06Xu) { %str_tail_computed(back); return; }", in, ret, handoff(disp).c_str()));
        }
    }

    // Outside supervisor mode a privileged instruction takes the privilege
    // violation before it reads anything.
    void privilege_guard(const DecodedInsn &d)
    {
        if (!m68k_privileged(d.op)) return;
        M68kExecFacts f{};
        f.exception = kVecPrivilege;
        ln("if (!(g_cpu.SR & kSrS)) {");
        take_exception(d, kVecPrivilege, d.pc, fmt("%du", m68k_charged_cycles(d, f)), disp_at(d.pc), "    ");
        ln("}");
    }

    // An instruction's body, by families of operations.
    bool body(const DecodedInsn &d);
    void immediate_alu(const DecodedInsn &d);
    void status_immediate(const DecodedInsn &d);
    bool bit_op(const DecodedInsn &d);
    void data_move(const DecodedInsn &d);
    void address_and_frame(const DecodedInsn &d);
    void status_move(const DecodedInsn &d);
    void movem(const DecodedInsn &d);
    void movem_store(const DecodedInsn &d, Cur &c, uint32_t mask, bool l);
    void movem_load(const DecodedInsn &d, Cur &c, uint32_t mask, bool l);
    void sign_and_test(const DecodedInsn &d);
    void byte_rmw(const DecodedInsn &d);
    void clear_memory(const DecodedInsn &d);
    void clear_or_negate(const DecodedInsn &d);
    bool set_on_condition(const DecodedInsn &d);
    void quick_arith(const DecodedInsn &d);
    bool divide(const DecodedInsn &d);
    void multiply(const DecodedInsn &d);
    void extended_arith(const DecodedInsn &d);
    void compare_memory(const DecodedInsn &d);
    void register_alu(const DecodedInsn &d);
    void address_arith(const DecodedInsn &d);
    void exchange(const DecodedInsn &d);
    bool shift_rotate(const DecodedInsn &d);
    void trap(const DecodedInsn &d);
    void trapv(const DecodedInsn &d);
    void chk(const DecodedInsn &d);
    void movep(const DecodedInsn &d);

    // One instruction as a block, by the form of its control flow.
    void emit_insn(const DecodedInsn &d, uint32_t next_emitted, Block &out);
    void block_start(const DecodedInsn &d, const M68kCost &cost);
    bool form_code(const DecodedInsn &d, const M68kCost &cost, const CgFlow &flow, int32_t dout);
    void fatal_form(const DecodedInsn &d, const M68kCost &cost);
    void branch(const DecodedInsn &d, const M68kCost &cost, const CgFlow &flow, int32_t dout);
    void cond_branch(const DecodedInsn &d, const CgFlow &flow, int32_t dout);
    void count_branch(const DecodedInsn &d, const CgFlow &flow, int32_t dout);
    void call(const DecodedInsn &d, const M68kCost &cost);
    void rte(const DecodedInsn &d, const M68kCost &cost);
    void rts(const DecodedInsn &d, const M68kCost &cost, int32_t dout);
    void computed_jump(const DecodedInsn &d, const M68kCost &cost, int32_t dout);
    void indexed_jump(const DecodedInsn &d, const M68kCost &cost, int32_t dout);
    bool body_moving_entry(const DecodedInsn &d);
    void plain(const DecodedInsn &d, const M68kCost &cost);
    void illegal_trap(const DecodedInsn &d, const M68kCost &cost);
    void trace_check(const DecodedInsn &d);
};

const char *alu_name(uint32_t op)
{
    switch (op) {
    case kOpOri: case kOpOr: return "m68k_op_or";
    case kOpAndi: case kOpAnd: return "m68k_op_and";
    case kOpSubi: case kOpSub: case kOpSubq: return "m68k_op_sub";
    case kOpAddi: case kOpAdd: case kOpAddq: return "m68k_op_add";
    case kOpEori: case kOpEor: return "m68k_op_eor";
    case kOpAddx: return "m68k_op_addx";
    case kOpSubx: return "m68k_op_subx";
    case kOpAsr: return "m68k_op_asr";
    case kOpAsl: return "m68k_op_asl";
    case kOpLsr: return "m68k_op_lsr";
    case kOpLsl: return "m68k_op_lsl";
    case kOpRoxr: return "m68k_op_roxr";
    case kOpRoxl: return "m68k_op_roxl";
    case kOpRor: return "m68k_op_ror";
    default: return "m68k_op_rol";
    }
}

int charged(const DecodedInsn &d, M68kExecFacts f) { return m68k_charged_cycles(d, f); }

// A form without a size field works on words.
int op_size(const DecodedInsn &d) { return d.size < 0 ? 1 : d.size; }

std::string reg_name(int i) { return i < 8 ? fmt("g_cpu.D[%d]", i) : fmt("g_cpu.A[%d]", i - 8); }

// ORI, ANDI, SUBI, ADDI, EORI, CMPI: the immediate comes before the operand's
// extension words.
void RoutineEmitter::immediate_alu(const DecodedInsn &d)
{
    const int S = op_size(d);
    Cur c{&d};
    c.index = d.size == 2 ? 3 : 2;
    c.offset = c.index * 2;
    std::string s = hex(d.imm & mask_of(S));
    if (d.op == kOpCmpi) {
        read(c, d.ea, S, "d");
        ln(fmt("m68k_op_cmp<%d>(g_cpu.SR, %s, d);", S, s.c_str()));
        return;
    }
    Loc l = read_rmw(c, d.ea, S, "d");
    write_loc(l, S, fmt("%s<%d>(g_cpu.SR, %s, d)", alu_name(d.op), S, s.c_str()));
}

// ORI, ANDI, EORI to CCR or SR; a write to SR may change the interrupt mask.
void RoutineEmitter::status_immediate(const DecodedInsn &d)
{
    switch (d.op) {
    case kOpOriCcr: ln(fmt("g_cpu.SR = (uint16_t)((g_cpu.SR | 0x%02Xu) & kSrImplemented);", d.imm & 0xFF)); break;
    case kOpAndiCcr: ln(fmt("g_cpu.SR = (uint16_t)((g_cpu.SR & 0x%04Xu) & kSrImplemented);", 0xFF00 | d.imm)); break;
    case kOpEoriCcr: ln(fmt("g_cpu.SR = (uint16_t)((g_cpu.SR ^ 0x%02Xu) & kSrImplemented);", d.imm & 0xFF)); break;
    case kOpOriSr: ln(fmt("g_cpu.SR = (uint16_t)((g_cpu.SR | 0x%04Xu) & kSrImplemented);", d.imm)); break;
    case kOpAndiSr:
        ln(fmt("g_cpu.SR = (uint16_t)((g_cpu.SR & 0x%04Xu) & kSrImplemented);", d.imm));
        ln("glue_sr_written();");
        break;
    case kOpEoriSr:
        ln(fmt("g_cpu.SR = (uint16_t)((g_cpu.SR ^ 0x%04Xu) & kSrImplemented);", d.imm));
        ln("glue_sr_written();");
        break;
    default: break;
    }
}

// BTST, BCHG, BCLR, BSET. On a data register a changing form's cost depends on
// the bit number: true when it accounted itself.
bool RoutineEmitter::bit_op(const DecodedInsn &d)
{
    Cur c{&d};
    if (d.reg < 0) {
        c.index = 2;
        c.offset = 4;
    }
    const char *op = d.op == kOpBchg ? "m68k_op_bchg" : d.op == kOpBclr ? "m68k_op_bclr" : "m68k_op_bset";
    std::string bit = d.reg >= 0 ? fmt("g_cpu.D[%d]", d.reg) : hex(d.imm);
    if ((d.ea >> 3) == 0) {
        int dn = d.ea & 7;
        if (d.reg >= 0) ln(fmt("int b = (int)(%s & 31u);", bit.c_str()));
        else ln(fmt("const int b = %d;", (int)(d.imm & 31)));
        if (d.op == kOpBtst) ln(fmt("m68k_op_btst(g_cpu.SR, g_cpu.D[%d], b);", dn));
        else ln(fmt("g_cpu.D[%d] = %s(g_cpu.SR, g_cpu.D[%d], b);", dn, op, dn));
        if (d.op == kOpBtst) return false;
        if (d.reg >= 0) {
            M68kExecFacts lo{}, hi{};
            hi.bit = 16;
            ln(fmt("tr_account(b >= 16 ? %uu : %uu);", (uint32_t)charged(d, hi), (uint32_t)charged(d, lo)));
        } else {
            M68kExecFacts f{};
            f.bit = (uint8_t)(d.imm & 31);
            ln(fmt("tr_account(%uu);", (uint32_t)charged(d, f)));
        }
        return true;
    }
    if (d.op == kOpBtst) {
        read(c, d.ea, 0, "v");
        ln(fmt("m68k_op_btst(g_cpu.SR, v, (int)(%s & 7u));", bit.c_str()));
    } else {
        Loc l = read_rmw(c, d.ea, 0, "v");
        write_loc(l, 0, fmt("%s(g_cpu.SR, v, (int)(%s & 7u))", op, bit.c_str()));
    }
    return false;
}

// MOVE, MOVEA, MOVEQ.
void RoutineEmitter::data_move(const DecodedInsn &d)
{
    const int S = op_size(d);
    Cur c{&d};
    switch (d.op) {
    case kOpMove:
        read(c, d.ea, S, "v");
        ln(fmt("m68k_flags_logic<%d>(g_cpu.SR, v);", S));
        write(c, (uint32_t)d.ea2, S, "v");
        break;
    case kOpMovea:
        read(c, d.ea, S, "v");
        ln(fmt("g_cpu.A[%d] = (uint32_t)m68k_sext<%d>(v);", d.reg, S));
        break;
    default:
        ln(fmt("g_cpu.D[%d] = %s;", d.reg, hex(d.imm).c_str()));
        ln(fmt("m68k_flags_logic<2>(g_cpu.SR, %s);", hex(d.imm).c_str()));
        break;
    }
}

// LEA, PEA, LINK, UNLK.
void RoutineEmitter::address_and_frame(const DecodedInsn &d)
{
    Cur c{&d};
    switch (d.op) {
    case kOpLea: ln(fmt("g_cpu.A[%d] = %s;", d.reg, addr(c, d.ea).c_str())); break;
    case kOpPea:
        ln(fmt("uint32_t v = %s;", addr(c, d.ea).c_str()));
        ln("g_cpu.A[7] -= 4;");
        ln("tr_wr<2>(g_cpu.A[7], v);");
        break;
    case kOpLink:
        ln("g_cpu.A[7] -= 4;");
        ln(fmt("tr_wr<2>(g_cpu.A[7], g_cpu.A[%d]);", d.reg));
        ln(fmt("g_cpu.A[%d] = g_cpu.A[7];", d.reg));
        ln(fmt("g_cpu.A[7] += %s;", hex(d.imm).c_str()));
        break;
    default:
        ln(fmt("uint32_t a = g_cpu.A[%d];", d.reg));
        ln("uint32_t v = tr_rd<2>(a);");
        ln("g_cpu.A[7] = a + 4;");
        ln(fmt("g_cpu.A[%d] = v;", d.reg));
        break;
    }
}

// MOVE to and from USP, CCR and SR.
void RoutineEmitter::status_move(const DecodedInsn &d)
{
    Cur c{&d};
    switch (d.op) {
    case kOpMoveUsp:
        if (d.dir) ln(fmt("g_cpu.A[%d] = g_cpu.USP;", d.reg));
        else ln(fmt("g_cpu.USP = g_cpu.A[%d];", d.reg));
        break;
    case kOpMoveToCcr:
        read(c, d.ea, 1, "v");
        ln("g_cpu.SR = m68k_ccr_replace(g_cpu.SR, v);");
        break;
    case kOpMoveToSr:
        if (d.ea == kEaImmediate) st_.move_sr++;
        read(c, d.ea, 1, "v");
        ln("g_cpu.SR = (uint16_t)(v & kSrImplemented);");
        ln("glue_sr_written();");
        break;
    case kOpMoveFromSr: write(c, d.ea, 1, "g_cpu.SR"); break;
    default: write(c, d.ea, 1, "(uint32_t)(g_cpu.SR & 0x1Fu)"); break;
    }
}

// MOVEM: one line per register of the mask, in the 68000's order.
void RoutineEmitter::movem(const DecodedInsn &d)
{
    Cur c{&d};
    c.index = 2;
    c.offset = 4;
    const uint32_t mask = d.imm & 0xFFFF;
    const bool l = d.size == 2;
    if (d.dir) movem_store(d, c, mask, l);
    else movem_load(d, c, mask, l);
}

// Registers to memory: a predecrement mask runs from A7 down to D0.
void RoutineEmitter::movem_store(const DecodedInsn &d, Cur &c, uint32_t mask, bool l)
{
    const int an = d.ea & 7;
    if ((d.ea >> 3) == 4) {
        ln(fmt("uint32_t a = g_cpu.A[%d];", an));
        for (int i = 0; i < 16; ++i) {
            if (!(mask & (1u << i))) continue;
            ln(fmt("a -= %d; %s;", l ? 4 : 2,
                   (l ? fmt("tr_wr<2>(a, %s)", reg_name(15 - i).c_str())
                      : fmt("tr_wr<1>(a, %s)", reg_name(15 - i).c_str()))
                       .c_str()));
        }
        ln(fmt("g_cpu.A[%d] = a;", an));
        return;
    }
    ln(fmt("uint32_t a = %s;", addr(c, d.ea).c_str()));
    for (int i = 0; i < 16; ++i) {
        if (!(mask & (1u << i))) continue;
        ln(fmt("%s; a += %d;",
               (l ? fmt("tr_wr<2>(a, %s)", reg_name(i).c_str()) : fmt("tr_wr<1>(a, %s)", reg_name(i).c_str()))
                   .c_str(),
               l ? 4 : 2));
    }
    ln("(void)a;");
}

// Memory to registers, words sign-extended; a postincrement writes back.
void RoutineEmitter::movem_load(const DecodedInsn &d, Cur &c, uint32_t mask, bool l)
{
    ln(fmt("uint32_t a = %s;", addr(c, d.ea).c_str()));
    for (int i = 0; i < 16; ++i) {
        if (!(mask & (1u << i))) continue;
        ln(fmt("%s = %s; a += %d;", reg_name(i).c_str(), l ? "tr_rd<2>(a)" : "tr_x_w(tr_rd<1>(a))", l ? 4 : 2));
    }
    if ((d.ea >> 3) == 3) ln(fmt("g_cpu.A[%d] = a;", d.ea & 7));
    else ln("(void)a;");
}

// EXT, SWAP, TST.
void RoutineEmitter::sign_and_test(const DecodedInsn &d)
{
    switch (d.op) {
    case kOpExt:
        if (d.size == 2) ln(fmt("g_cpu.D[%d] = m68k_op_ext_l(g_cpu.SR, g_cpu.D[%d]);", d.reg, d.reg));
        else ln(fmt("g_cpu.D[%d] = m68k_op_ext_w(g_cpu.SR, g_cpu.D[%d]);", d.reg, d.reg));
        break;
    case kOpSwap: ln(fmt("g_cpu.D[%d] = m68k_op_swap(g_cpu.SR, g_cpu.D[%d]);", d.reg, d.reg)); break;
    default: {
        Cur c{&d};
        read(c, d.ea, op_size(d), "v");
        ln(fmt("m68k_flags_logic<%d>(g_cpu.SR, v);", op_size(d)));
        break;
    }
    }
}

// TAS, NBCD: byte read-modify-write.
void RoutineEmitter::byte_rmw(const DecodedInsn &d)
{
    Cur c{&d};
    Loc l = read_rmw(c, d.ea, 0, "v");
    write_loc(l, 0, d.op == kOpTas ? "m68k_op_tas(g_cpu.SR, v)" : "m68k_op_nbcd(g_cpu.SR, v)");
}

// CLR of a memory operand. The 68000 reads the operand before clearing it;
// the read is discarded.
void RoutineEmitter::clear_memory(const DecodedInsn &d)
{
    const int S = op_size(d);
    Cur c{&d};
    st_.clr_mem++;
    int r = d.ea & 7;
    switch (d.ea >> 3) {
    case 3:
        ln(fmt("uint32_t a = g_cpu.A[%d];", r));
        ln(fmt("tr_dummy_rd<%d>(a);", S));
        ln("m68k_op_clr(g_cpu.SR);");
        ln(fmt("tr_wr<%d>(a, 0u);", S));
        ln(fmt("g_cpu.A[%d] += %uu;", r, step_of(S, r)));
        break;
    case 4:
        ln(fmt("uint32_t a = g_cpu.A[%d] - %uu;", r, step_of(S, r)));
        ln(fmt("g_cpu.A[%d] = a;", r));
        ln(fmt("tr_dummy_rd<%d>(a);", S));
        ln("m68k_op_clr(g_cpu.SR);");
        ln(fmt("tr_wr<%d>(a, 0u);", S));
        break;
    default:
        if ((d.ea >> 3) == 7 && r >= 2) {
            illegal_ = true;
            break;
        }
        ln(fmt("uint32_t a = %s;", addr(c, d.ea).c_str()));
        ln(fmt("tr_dummy_rd<%d>(a);", S));
        ln("m68k_op_clr(g_cpu.SR);");
        ln(fmt("tr_wr<%d>(a, 0u);", S));
        break;
    }
}

// CLR, NEGX, NEG, NOT.
void RoutineEmitter::clear_or_negate(const DecodedInsn &d)
{
    if (d.op == kOpClr && (d.ea >> 3) >= 2) {
        clear_memory(d);
        return;
    }
    const int S = op_size(d);
    Cur c{&d};
    Loc l = read_rmw(c, d.ea, S, "v");
    std::string r = d.op == kOpClr    ? "(m68k_op_clr(g_cpu.SR), 0u)"
                    : d.op == kOpNegx ? fmt("m68k_op_negx<%d>(g_cpu.SR, v)", S)
                    : d.op == kOpNeg  ? fmt("m68k_op_neg<%d>(g_cpu.SR, v)", S)
                                      : fmt("m68k_op_not<%d>(g_cpu.SR, v)", S);
    if (d.op == kOpClr) ln("(void)v;");
    write_loc(l, S, r);
}

// Scc: on a data register the cost depends on the condition; true when it
// accounted itself.
bool RoutineEmitter::set_on_condition(const DecodedInsn &d)
{
    Cur c{&d};
    ln(fmt("const bool t = eval_cond(g_cpu.SR, %u);", d.imm & 15));
    write(c, d.ea, 0, "t ? 0xFFu : 0x00u");
    if ((d.ea >> 3) != 0) return false;
    M68kExecFacts yes{}, none{};
    yes.taken = 1;
    ln(fmt("tr_account(t ? %uu : %uu);", (uint32_t)charged(d, yes), (uint32_t)charged(d, none)));
    return true;
}

// ADDQ, SUBQ; to an address register without flags.
void RoutineEmitter::quick_arith(const DecodedInsn &d)
{
    if ((d.ea >> 3) == 1) {
        ln(fmt("g_cpu.A[%d] %s= %uu;", d.ea & 7, d.op == kOpAddq ? "+" : "-", d.imm));
        return;
    }
    const int S = op_size(d);
    Cur c{&d};
    Loc l = read_rmw(c, d.ea, S, "v");
    write_loc(l, S, fmt("%s<%d>(g_cpu.SR, %uu, v)", alu_name(d.op), S, d.imm));
}

// DIVU, DIVS: a zero divisor takes the zero-divide exception, whose frame
// returns past the division; a constant zero takes it without a test. True
// when it accounted itself.
bool RoutineEmitter::divide(const DecodedInsn &d)
{
    Cur c{&d};
    const bool u = d.op == kOpDivu;
    (u ? st_.divu : st_.divs)++;
    read(c, d.ea, 1, "s");
    bool constant = d.ea == kEaImmediate;
    uint32_t cval = d.words[1];
    M68kExecFacts zero{};
    zero.exception = kVecZeroDivide;
    const uint32_t next = d.pc + (uint32_t)d.length;
    if (constant && cval == 0) {
        ln("(void)s;");
        ln("m68k_op_div_zero(g_cpu.SR);");
        take_exception(d, kVecZeroDivide, next, fmt("%du", charged(d, zero)), disp_out(d));
        return true;
    }
    if (!constant) {
        st_.div_zero_tests++;
        ln("if (s == 0) {");
        ln("    m68k_op_div_zero(g_cpu.SR);");
        take_exception(d, kVecZeroDivide, next, fmt("%du", charged(d, zero)), disp_out(d), "    ");
        ln("    " + edge(next, disp_out(d)));
        ln("}");
    }
    ln(fmt("const uint32_t n = g_cpu.D[%d];", d.reg));
    ln(fmt("g_cpu.D[%d] = %s(g_cpu.SR, s, n);", d.reg, u ? "m68k_op_divu" : "m68k_op_divs"));
    if (u) ln("qz5_divu_timing(n, (uint16_t)s);");
    else ln("qz5_divs_timing((int32_t)n, (int16_t)s);");
    return false;
}

// MULU, MULS with their cost from the source's bits, which the cost model is
// checked to agree with.
void RoutineEmitter::multiply(const DecodedInsn &d)
{
    Cur c{&d};
    const bool sg = d.op == kOpMuls;
    read(c, d.ea, 1, "s");
    ln(fmt("g_cpu.D[%d] = %s(g_cpu.SR, s, g_cpu.D[%d]);", d.reg, sg ? "m68k_op_muls" : "m68k_op_mulu", d.reg));
    M68kExecFacts f0{};
    const int base = charged(d, f0);
    for (uint32_t x : {0xFFFFu, 0x5555u, 0x8001u, 0x1234u}) {
        M68kExecFacts f{};
        f.mul_src = (uint16_t)x;
        uint32_t bits = sg ? ((x ^ (x << 1)) & 0xFFFF) : x;
        if (charged(d, f) != base + 2 * std::popcount(bits)) cost_model_changed(d, "multiply");
    }
    if (sg) ln(fmt("tr_account(%du + 2u * (uint32_t)__builtin_popcount((s ^ (s << 1)) & 0xFFFFu));", base));
    else ln(fmt("tr_account(%du + 2u * (uint32_t)__builtin_popcount(s));", base));
}

// ABCD, SBCD, ADDX, SUBX: data registers or two predecremented operands.
void RoutineEmitter::extended_arith(const DecodedInsn &d)
{
    const int S = op_size(d);
    const int rx = d.reg, ry = d.ea & 7;
    std::string op = d.op == kOpAbcd   ? "m68k_op_abcd(g_cpu.SR, s, t)"
                     : d.op == kOpSbcd ? "m68k_op_sbcd(g_cpu.SR, s, t)"
                                       : fmt("%s<%d>(g_cpu.SR, s, t)", alu_name(d.op), S);
    if (!d.rm) {
        ln(fmt("uint32_t s = g_cpu.D[%d] & %s, t = g_cpu.D[%d] & %s;", ry, mask_str(S), rx, mask_str(S)));
        ln(fmt("m68k_set_dreg<%d>(g_cpu.D[%d], %s);", S, rx, op.c_str()));
        return;
    }
    ln(fmt("g_cpu.A[%d] -= %uu;", ry, step_of(S, ry)));
    ln(fmt("uint32_t s = tr_rd<%d>(g_cpu.A[%d]);", S, ry));
    ln(fmt("g_cpu.A[%d] -= %uu;", rx, step_of(S, rx)));
    ln(fmt("uint32_t t = tr_rd<%d>(g_cpu.A[%d]);", S, rx));
    ln(fmt("tr_wr<%d>(g_cpu.A[%d], %s);", S, rx, op.c_str()));
}

// CMPM.
void RoutineEmitter::compare_memory(const DecodedInsn &d)
{
    const int S = op_size(d);
    const int ry = d.ea & 7, rx = d.reg;
    ln(fmt("uint32_t s = tr_rd<%d>(g_cpu.A[%d]);", S, ry));
    ln(fmt("g_cpu.A[%d] += %uu;", ry, step_of(S, ry)));
    ln(fmt("uint32_t t = tr_rd<%d>(g_cpu.A[%d]);", S, rx));
    ln(fmt("g_cpu.A[%d] += %uu;", rx, step_of(S, rx)));
    ln(fmt("m68k_op_cmp<%d>(g_cpu.SR, s, t);", S));
}

// OR, AND, SUB, ADD, CMP, EOR between a data register and an operand; bit 8
// of the opcode names the operand as the destination.
void RoutineEmitter::register_alu(const DecodedInsn &d)
{
    const int S = op_size(d);
    Cur c{&d};
    std::string dn = fmt("g_cpu.D[%d]", d.reg);
    if (d.op == kOpCmp || !(d.words[0] & 0x0100)) {
        read(c, d.ea, S, "s");
        if (d.op == kOpCmp) {
            ln(fmt("m68k_op_cmp<%d>(g_cpu.SR, s, %s & %s);", S, dn.c_str(), mask_str(S)));
        } else {
            ln(fmt("m68k_set_dreg<%d>(%s, %s<%d>(g_cpu.SR, s, %s & %s));", S, dn.c_str(), alu_name(d.op), S,
                   dn.c_str(), mask_str(S)));
        }
        return;
    }
    Loc l = read_rmw(c, d.ea, S, "v");
    write_loc(l, S, fmt("%s<%d>(g_cpu.SR, %s & %s, v)", alu_name(d.op), S, dn.c_str(), mask_str(S)));
}

// ADDA, SUBA, CMPA: a word source is sign-extended.
void RoutineEmitter::address_arith(const DecodedInsn &d)
{
    Cur c{&d};
    read(c, d.ea, d.size == 2 ? 2 : 1, "s");
    std::string src = d.size == 2 ? "s" : "tr_x_w(s)";
    if (d.op == kOpAdda) ln(fmt("g_cpu.A[%d] += %s;", d.reg, src.c_str()));
    else if (d.op == kOpSuba) ln(fmt("g_cpu.A[%d] -= %s;", d.reg, src.c_str()));
    else ln(fmt("m68k_op_cmp<2>(g_cpu.SR, %s, g_cpu.A[%d]);", src.c_str(), d.reg));
}

// EXG: data, address or mixed pair by its opmode.
void RoutineEmitter::exchange(const DecodedInsn &d)
{
    const int rx = d.reg, ry = d.ea & 7;
    std::string x, y;
    if (d.imm == 0x08) { x = fmt("g_cpu.D[%d]", rx); y = fmt("g_cpu.D[%d]", ry); }
    else if (d.imm == 0x09) { x = fmt("g_cpu.A[%d]", rx); y = fmt("g_cpu.A[%d]", ry); }
    else { x = fmt("g_cpu.D[%d]", rx); y = fmt("g_cpu.A[%d]", ry); }
    ln(fmt("uint32_t t = %s; %s = %s; %s = t;", x.c_str(), x.c_str(), y.c_str(), y.c_str()));
}

// The shifts and rotates: by one in memory, by an immediate or by a register
// count, whose cost the cost model is checked to agree with. True when it
// accounted itself.
bool RoutineEmitter::shift_rotate(const DecodedInsn &d)
{
    const int S = op_size(d);
    if (d.mem_form) {
        Cur c{&d};
        Loc l = read_rmw(c, d.ea, S, "v");
        write_loc(l, S, fmt("%s<%d>(g_cpu.SR, v, 1)", alu_name(d.op), S));
        return false;
    }
    if (d.reg < 0) {
        ln(fmt("m68k_set_dreg<%d>(g_cpu.D[%d], %s<%d>(g_cpu.SR, g_cpu.D[%d] & %s, %u));", S, d.ea & 7,
               alu_name(d.op), S, d.ea & 7, mask_str(S), d.imm));
        return false;
    }
    st_.reg_shifts++;
    M68kExecFacts f0{};
    const int base = charged(d, f0);
    for (int n : {1, 17, 63}) {
        M68kExecFacts f{};
        f.shift_count = (uint8_t)n;
        if (charged(d, f) != base + 2 * n) cost_model_changed(d, "shift");
    }
    ln(fmt("const uint32_t n = g_cpu.D[%d] & 63u;", d.reg));
    ln("if (n) tr_shift_refresh(n);");
    ln(fmt("m68k_set_dreg<%d>(g_cpu.D[%d], %s<%d>(g_cpu.SR, g_cpu.D[%d] & %s, (int)n));", S, d.ea & 7,
           alu_name(d.op), S, d.ea & 7, mask_str(S)));
    ln(fmt("tr_account(%du + 2u * n);", base));
    return true;
}

// TRAP #n: always taken, back at the next instruction.
void RoutineEmitter::trap(const DecodedInsn &d)
{
    M68kExecFacts f{};
    f.exception = (uint8_t)(kVecTrap0 + (d.imm & 15));
    take_exception(d, f.exception, d.pc + (uint32_t)d.length, fmt("%du", charged(d, f)), disp_out(d));
}

// TRAPV: taken when V is set.
void RoutineEmitter::trapv(const DecodedInsn &d)
{
    M68kExecFacts f{}, none{};
    f.exception = kVecTrapv;
    ln("if (g_cpu.SR & kSrV) {");
    take_exception(d, kVecTrapv, d.pc + (uint32_t)d.length, fmt("%du", charged(d, f)), disp_out(d), "    ");
    ln("} else {");
    ln(fmt("    tr_account(%du);", charged(d, none)));
    ln("}");
}

// CHK: taken below zero or above the bound, at different costs.
void RoutineEmitter::chk(const DecodedInsn &d)
{
    Cur c{&d};
    M68kExecFacts above{}, below{}, none{};
    above.exception = below.exception = kVecChk;
    below.chk_negative = 1;
    read(c, d.ea, 1, "b");
    ln(fmt("const int k = m68k_op_chk(g_cpu.SR, b, g_cpu.D[%d]);", d.reg));
    ln("if (k != kChkInBounds) {");
    take_exception(d, kVecChk, d.pc + (uint32_t)d.length,
                   fmt("k == kChkNegative ? %du : %du", charged(d, below), charged(d, above)), disp_out(d), "    ");
    ln("} else {");
    ln(fmt("    tr_account(%du);", charged(d, none)));
    ln("}");
}

// MOVEP.
void RoutineEmitter::movep(const DecodedInsn &d)
{
    const uint32_t d16 = (uint32_t)(int32_t)(int16_t)d.words[1];
    ln(fmt("m68k_op_movep<TrMem, %d>(g_cpu.D[%d], g_cpu.A[%d] + %s, %s);", d.size, d.reg, d.ea & 7,
           hex(d16).c_str(), d.dir ? "true" : "false"));
}

// The instruction's body and, for the forms that order it differently, its
// accounting and control transfer. True when the form did the accounting
// itself.
bool RoutineEmitter::body(const DecodedInsn &d)
{
    privilege_guard(d);
    switch (d.op) {
    case kOpOri: case kOpAndi: case kOpSubi: case kOpAddi: case kOpEori: case kOpCmpi: immediate_alu(d); break;
    case kOpOriCcr: case kOpAndiCcr: case kOpEoriCcr: case kOpOriSr: case kOpAndiSr: case kOpEoriSr:
        status_immediate(d);
        break;
    case kOpBtst: case kOpBchg: case kOpBclr: case kOpBset: return bit_op(d);
    case kOpMove: case kOpMovea: case kOpMoveq: data_move(d); break;
    case kOpNop: break;
    case kOpLea: case kOpPea: case kOpLink: case kOpUnlk: address_and_frame(d); break;
    case kOpMoveUsp: case kOpMoveToCcr: case kOpMoveToSr: case kOpMoveFromSr:
        status_move(d);
        break;
    case kOpMovem: movem(d); break;
    case kOpExt: case kOpSwap: case kOpTst: sign_and_test(d); break;
    case kOpTas: case kOpNbcd: byte_rmw(d); break;
    case kOpClr: case kOpNegx: case kOpNeg: case kOpNot: clear_or_negate(d); break;
    case kOpScc: return set_on_condition(d);
    case kOpAddq: case kOpSubq: quick_arith(d); break;
    case kOpDivu: case kOpDivs: return divide(d);
    case kOpMulu: case kOpMuls: multiply(d); return true;
    case kOpAbcd: case kOpSbcd: case kOpAddx: case kOpSubx: extended_arith(d); break;
    case kOpCmpm: compare_memory(d); break;
    case kOpOr: case kOpAnd: case kOpSub: case kOpAdd: case kOpCmp: case kOpEor: register_alu(d); break;
    case kOpAdda: case kOpSuba: case kOpCmpa: address_arith(d); break;
    case kOpExg: exchange(d); break;
    case kOpAsr: case kOpAsl: case kOpLsr: case kOpLsl: case kOpRoxr: case kOpRoxl: case kOpRor: case kOpRol:
        return shift_rotate(d);
    case kOpTrap: trap(d); return true;
    case kOpTrapv: trapv(d); return true;
    case kOpChk: chk(d); return true;
    case kOpReset: break;  // resets the external devices only
    case kOpMovep: movep(d); break;
    default: illegal_ = true; break;
    }
    return false;
}

std::string boundary_line(uint32_t pc, const M68kCost &cost)
{
    return fmt("tr_boundary(0x%06Xu, %uu, %d);", pc, (uint32_t)cost.extra, cost.nominal);
}

// The block's start: a wait loop's head marks where the loop began, then the
// boundary; the cycles this instruction charges when a wait loop runs on are
// kept for the loop's skip.
void RoutineEmitter::block_start(const DecodedInsn &d, const M68kCost &cost)
{
    const uint32_t pc = d.pc;
    b_.clear();
    illegal_ = false;
    fixed_ = false;
    st_.instructions++;
    // The head's own boundary may end a line: the iteration's reads come after it.
    if (wait_heads_.count(pc)) ln(fmt("W_%06X = g_cycles.insns;", pc));
    ln(boundary_line(pc, cost));
    if (wait_heads_.count(pc)) ln(fmt("WR_%06X = g_clock.raster_master;", pc));
    reads_.clear();
    M68kExecFacts f{};
    charged_at_[pc] = cg_form(d) == CgForm::CondBranch ? (uint32_t)charged(d, f) : (uint32_t)cost.charged;
    access_at_[pc] = cost.nominal > 0 ? (uint32_t)cost.nominal : 0;
}

// An encoding the 68000 does not execute (ILLEGAL, line A, line F, any other
// unknown word): its exception, whose frame returns to the word itself.
void RoutineEmitter::fatal_form(const DecodedInsn &d, const M68kCost &cost)
{
    const uint32_t vec = m68k_unimplemented_vector((uint16_t)d.words[0]);
    if (vec == kVecLineF) {
        st_.line_f++;
    } else if (vec == kVecIllegal) {
        st_.unsupported++;
        st_.trap_at.emplace(d.pc, r_.entry);
    }
    take_exception(d, vec, d.pc, fmt("%du", cost.charged), disp_at(d.pc));
}

// BRA, or JMP to a constant address.
void RoutineEmitter::branch(const DecodedInsn &d, const M68kCost &cost, const CgFlow &flow, int32_t dout)
{
    ln(fmt("tr_account(%du);", cost.charged));
    wait_mark(d.pc, flow.target, (uint32_t)cost.charged, "");
    ln(run_edge(d, flow.target, (uint32_t)cost.charged, dout));
}

// Bcc: taken and not taken cost differently.
void RoutineEmitter::cond_branch(const DecodedInsn &d, const CgFlow &flow, int32_t dout)
{
    M68kExecFacts taken{}, none{};
    taken.taken = 1;
    const uint32_t flip = d.pc == p_.flip_branch ? 1u : 0u;  // conditions pair up in bit 0
    ln(fmt("if (eval_cond(g_cpu.SR, %u)) {", (d.imm ^ flip) & 15));
    ln(fmt("    tr_account(%du);", charged(d, taken)));
    wait_mark(d.pc, flow.target, (uint32_t)charged(d, taken), "    ");
    ln("    " + run_edge(d, flow.target, (uint32_t)charged(d, taken), dout));
    ln("}");
    ln(fmt("tr_account(%du);", charged(d, none)));
    fixed_ = true;
    falls_cost_ = (uint32_t)charged(d, none);
}

// DBcc: the condition true, the count expired and the loop taken cost
// differently.
void RoutineEmitter::count_branch(const DecodedInsn &d, const CgFlow &flow, int32_t dout)
{
    M68kExecFacts taken{}, expired{}, none{};
    taken.taken = 1;
    expired.expired = 1;
    ln(fmt("if (!eval_cond(g_cpu.SR, %u)) {", d.imm & 15));
    ln(fmt("    const uint32_t cnt = (g_cpu.D[%d] - 1u) & 0xFFFFu;", d.reg));
    ln(fmt("    g_cpu.D[%d] = (g_cpu.D[%d] & 0xFFFF0000u) | cnt;", d.reg, d.reg));
    ln("    if (cnt != 0xFFFFu) {");
    ln(fmt("        tr_account(%du);", charged(d, taken)));
    if (p_.config.irq_wait.count(d.pc) && flow.target <= d.pc) ln("        tr_irq_wait_poll();");
    ln("        " + run_edge(d, flow.target, (uint32_t)charged(d, taken), dout));
    ln("    }");
    ln(fmt("    tr_account(%du);", charged(d, expired)));
    ln("} else {");
    ln(fmt("    tr_account(%du);", charged(d, none)));
    ln("}");
}

// BSR, JSR: a translated callee is called directly, anything else through
// the routine table; both check the stack on return.
void RoutineEmitter::call(const DecodedInsn &d, const M68kCost &cost)
{
    const uint32_t pc = d.pc;
    const uint32_t ret = pc + (uint32_t)d.length;
    ln(fmt("tr_account(%du);", cost.charged));
    bool known = d.has_target && cg_translated(p_, (uint32_t)d.target & 0xFFFFFF);
    if (known) {
        uint32_t t = (uint32_t)d.target & 0xFFFFFF;
        st_.direct_calls++;
        ln(fmt("if (tr_call(0x%06Xu, %s, \"JSR stack mismatch at $%06X -> $%06X: pre=$%%08X slot=$%%08X "
               "post=$%%08X\")) return;",
               ret, fname(t).c_str(), pc, t));
        return;
    }
    st_.computed_calls++;
    std::string target;
    if (d.op == kOpBsr) {
        target = hex((uint32_t)d.target);
    } else {
        Cur c{&d};
        target = addr(c, d.ea);
    }
    ln(fmt("if (tr_call_computed(%s, 0x%06Xu, \"dynamic JSR stack mismatch at $%06X: pre=$%%08X "
           "slot=$%%08X post=$%%08X\")) return;",
           target.c_str(), ret, pc));
}

// RTE: privileged; the interrupted code resumes through the dispatch.
void RoutineEmitter::rte(const DecodedInsn &d, const M68kCost &cost)
{
    privilege_guard(d);
    ln("{");
    ln("const uint32_t rte_frame = tr_rte();");
    ln(fmt("tr_account(%du);", cost.charged));
    ln("if (__builtin_expect(g_cpu.SR & kSrT, 0)) tr_trace_from(g_cpu.PC);");
    ln("tr_rte_leave(rte_frame);");
    ln("return;");
    ln("}");
}

// RTS, RTR. The RTS goes back to the native caller, unwinds further (return
// addresses popped outside RTS), or, when the top of the stack is an address
// this chain pushed, pops it and goes there at the same call level (PEA and
// RTS). RTR's CCR pop is counted in the displacement.
void RoutineEmitter::rts(const DecodedInsn &d, const M68kCost &cost, int32_t dout)
{
    if (d.op == kOpRtr) {
        ln("g_cpu.SR = m68k_ccr_replace(g_cpu.SR, (uint16_t)tr_rd<1>(g_cpu.A[7]));");
        ln("g_cpu.A[7] += 2;");
    }
    std::string t, dr;
    if (r_.dynamic_disp) {
        ln("const int32_t dr = (int32_t)(g_cpu.A[7] - E);");
        t = "L";
        dr = "dr";
    } else if (r_.keeps_split) {
        t = "L";
        dr = fmt("%d", dout);
    }
    if (!t.empty()) {
        reads_L_ = true;
        ln(fmt("if (tr_rts_kept(%s, %s)) {", t.c_str(), dr.c_str()));
        ln("    const uint32_t t = tr_rd<2>(g_cpu.A[7]); g_cpu.A[7] += 4;");
        ln(fmt("    tr_account(%du);", cost.charged));
        ln(fmt("    g_rte.split_sp_popped += (uint32_t)(L + %s + 4); tr_tail_computed(t); return;", dr.c_str()));
        ln("}");
    } else {
        ln("if (tr_rts_plain()) {");
        ln("    const uint32_t t = tr_rd<2>(g_cpu.A[7]); g_cpu.A[7] += 4;");
        ln(fmt("    tr_account(%du);", cost.charged));
        ln("    g_rte.split_sp_popped += 4u; tr_tail_computed(t); return;");
        ln("}");
    }
    ln(fmt("tr_account(%du);", cost.charged));
    ln("return;");
}

// JMP through a register or memory: straight to a known target, else through
// the dispatch.
void RoutineEmitter::computed_jump(const DecodedInsn &d, const M68kCost &cost, int32_t dout)
{
    Cur c{&d};
    ln(fmt("const uint32_t t = %s;", addr(c, d.ea).c_str()));
    ln(fmt("tr_account(%du);", cost.charged));
    known_targets(d.pc, dout, false);
    ln(handoff(dout) + "tr_tail_computed(t); return;");
}

// JMP d8(PC,Xn): a recognised table's targets, else the dispatch; both tail
// transfers on the current frame.
void RoutineEmitter::indexed_jump(const DecodedInsn &d, const M68kCost &cost, int32_t dout)
{
    st_.indexed_jumps++;
    Cur c{&d};
    ln(fmt("const uint32_t t = %s;", addr(c, d.ea).c_str()));
    ln(fmt("tr_account(%du);", cost.charged));
    if (known_targets(d.pc, dout, true)) ln(handoff(dout) + "tr_tail_computed(t); return;");
    else ln(handoff(dout) + "tr_indexed_jump(t); return;");
}

// In a routine measuring A7 at run time, the instructions whose change of A7
// the displacement does not count move E with A7: a new stack, a LINK's
// frame, and an UNLK, which goes back to the displacement before its LINK.
// True when the body did its own accounting.
bool RoutineEmitter::body_moving_entry(const DecodedInsn &d)
{
    const bool frame = r_.dynamic_disp && (d.op == kOpLink || d.op == kOpUnlk) && d.reg != 7;
    const bool rebase = r_.dynamic_disp && (cg_writes_a7_uncounted(d) || frame);
    if (rebase) ln("const uint32_t a7_before = g_cpu.A[7];");
    if (frame && d.op == kOpLink) {
        uses_dl_ = true;
        ln("DL = (int32_t)(a7_before - E);");
    }
    const bool accounted = body(d);
    if (frame && d.op == kOpUnlk && r_.unlk_out.count(d.pc)) {
        uses_dl_ = true;
        ln("E = g_cpu.A[7] - (uint32_t)DL;");
    } else if (rebase) {
        ln(fmt("E += g_cpu.A[7] - a7_before - (uint32_t)(%d);", cg_stack_delta(d)));
    }
    return accounted;
}

// An instruction that runs on into the next: STOP, or its body in braces of
// its own (its names stay local), then the accounting it did not do itself.
void RoutineEmitter::plain(const DecodedInsn &d, const M68kCost &cost)
{
    if (d.op == kOpStop) {
        st_.stops++;
        privilege_guard(d);
        ln(fmt("tr_stop(0x%06Xu, 0x%04Xu, %du);", d.pc, d.imm & 0xFFFF, cost.charged));
        return;
    }
    std::string head = b_;
    b_.clear();
    const bool accounted = body_moving_entry(d);
    std::string code = b_;
    b_ = head;
    if (!code.empty()) {
        b_ += "    {\n";
        for (size_t i = 0; i < code.size();) {
            size_t e = code.find('\n', i);
            b_ += "    " + code.substr(i, e - i) + "\n";
            i = e + 1;
        }
        b_ += "    }\n";
    }
    if (!accounted) ln(fmt("tr_account(%du);", cost.charged));
    trace_check(d);
    const bool side = d.op == kOpDivu || d.op == kOpDivs || d.op == kOpTrap || d.op == kOpTrapv || d.op == kOpChk;
    fixed_ = !accounted && !side && !m68k_privileged(d.op);
    falls_cost_ = (uint32_t)cost.charged;
}

// The code of the instruction's form. True when control leaves the block
// (no fall-through code after it).
bool RoutineEmitter::form_code(const DecodedInsn &d, const M68kCost &cost, const CgFlow &flow, int32_t dout)
{
    switch (cg_form(d)) {
    case CgForm::Fatal: fatal_form(d, cost); return true;
    case CgForm::Branch: branch(d, cost, flow, dout); return true;
    case CgForm::CondBranch:
        if (d.op == kOpBcc) cond_branch(d, flow, dout);
        else count_branch(d, flow, dout);
        return false;
    case CgForm::Call: call(d, cost); return false;
    case CgForm::Return:
        if (d.op == kOpRte) rte(d, cost);
        else rts(d, cost, dout);
        return true;
    case CgForm::ComputedJump: computed_jump(d, cost, dout); return true;
    case CgForm::IndexedJump: indexed_jump(d, cost, dout); return true;
    case CgForm::Plain: plain(d, cost); return false;
    }
    return false;
}

// An encoding the 68000 rejects (an operand mode the operation has not): the
// block becomes the illegal-instruction exception.
void RoutineEmitter::illegal_trap(const DecodedInsn &d, const M68kCost &cost)
{
    b_.clear();
    st_.unsupported++;
    st_.trap_at.emplace(d.pc, r_.entry);
    ln(boundary_line(d.pc, cost));
    take_exception(d, kVecIllegal, d.pc, fmt("%du", kIllegalCycles), disp_at(d.pc));
}

// After an SR write, accounted: T set traces the next instruction, which the
// interpreter does.
void RoutineEmitter::trace_check(const DecodedInsn &d)
{
    if (d.op != kOpOriSr && d.op != kOpAndiSr && d.op != kOpEoriSr && d.op != kOpMoveToSr) return;
    ln(fmt("if (__builtin_expect(g_cpu.SR & kSrT, 0)) tr_trace_from(0x%06Xu);", d.pc + (uint32_t)d.length));
}

// One instruction as a block: the boundary, the form's code, and a jump to
// the next instruction when control runs on to one not emitted right after.
void RoutineEmitter::emit_insn(const DecodedInsn &d, uint32_t next_emitted, Block &out)
{
    M68kExecFacts none{};
    const M68kCost cost = m68k_insn_cost(d, none);
    const CgFlow flow = cg_flow(d);
    const int32_t dout = disp_out(d);
    block_start(d, cost);
    bool done = form_code(d, cost, flow, dout);
    if (illegal_) {
        illegal_trap(d, cost);
        done = true;
    }
    reads_at_[d.pc] = reads_;
    const bool on = !done && flow.falls && internal(flow.next) && flow.next == next_emitted;
    if (!done && flow.falls && !on) ln(edge(flow.next, dout));
    out.pc = d.pc;
    out.fixed = fixed_ && !illegal_ && on;
    out.falls_in = on;
    out.charged = falls_cost_;
    out.extra = (uint32_t)cost.extra;
    out.nominal = cost.nominal;
    out.boundary = boundary_line(d.pc, cost);
    out.code = b_;
}

// Runs. An internal jump that charges a fixed time enters its target below
// the target's full boundary, after the short one; the block making it notes
// the stop. A block that no jump still names and that the fixed-cost block
// before it runs on into continues that block's run, up to the run's cycle
// limit. The run's first boundary notes where the run must stop; the later
// ones take the short form. Returns the labels still jumped to.
std::set<uint32_t> RoutineEmitter::chain_runs(std::vector<Block> &blocks) const
{
    auto swap_in = [](std::string &code, const std::string &from, const std::string &to) {
        const size_t at = code.find(from);
        if (at != std::string::npos) code.replace(at, from.size(), to);
    };
    std::map<uint32_t, size_t> at;
    for (size_t i = 0; i < blocks.size(); ++i) at[blocks[i].pc] = i;
    std::set<size_t> entered, noting;
    for (size_t i = 0; i < blocks.size(); ++i) {
        Block &b = blocks[i];
        for (size_t e = b.code.find("@@E"); e != std::string::npos; e = b.code.find("@@E", e)) {
            const size_t end = b.code.find("@@", e + 3);
            const uint32_t a = (uint32_t)strtoul(b.code.c_str() + e + 3, nullptr, 16);
            const uint32_t cycles = (uint32_t)strtoul(b.code.c_str() + b.code.find(':', e) + 1, nullptr, 10);
            const Block &t = blocks[at.at(a)];
            entered.insert(at.at(a));
            noting.insert(i);
            const std::string jump = fmt("{ tr_step(0x%06Xu, %uu, %d, %uu); goto LS_%06X; }", a, t.extra, t.nominal, cycles, a);
            b.code.replace(e, end + 2 - e, jump);
            e += jump.size();
        }
    }
    std::set<uint32_t> named;
    if (!blocks.empty() && blocks.front().pc != r_.entry) named.insert(r_.entry);
    for (const Block &b : blocks)
        for (size_t e = b.code.find("goto L_"); e != std::string::npos; e = b.code.find("goto L_", e + 7))
            named.insert((uint32_t)strtoul(b.code.c_str() + e + 7, nullptr, 16));

    // A fixed-cost block that runs on into a named one enters it below its
    // full boundary, as a jump would.
    for (size_t i = 0; i + 1 < blocks.size(); ++i) {
        Block &b = blocks[i];
        const Block &t = blocks[i + 1];
        const bool marked = p_.config.irq_wait.count(b.pc) || p_.wait_loops.count(b.pc);
        if (!b.fixed || !named.count(t.pc) || marked || wait_heads_.count(t.pc)) continue;
        b.code += fmt("    { tr_step(0x%06Xu, %uu, %d, %uu); goto LS_%06X; }\n", t.pc, t.extra, t.nominal, b.charged, t.pc);
        entered.insert(i + 1);
        noting.insert(i);
    }
    auto joins = [&](size_t i) { return i > 0 && blocks[i - 1].fixed && !named.count(blocks[i].pc); };
    for (size_t i = 0; i + 1 < blocks.size(); ++i) {
        if (!joins(i + 1)) continue;
        noting.insert(i);
        uint32_t span = 0;
        for (; i + 1 < blocks.size() && joins(i + 1); ++i) {
            span += blocks[i].charged;
            if (span > kM68kRunCyclesMax) break;
            Block &b = blocks[i + 1];
            swap_in(b.code, b.boundary, fmt("tr_step(0x%06Xu, %uu, %d, %uu);", b.pc, b.extra, b.nominal, blocks[i].charged));
        }
    }
    for (size_t i : noting) {
        Block &b = blocks[i];
        swap_in(b.code, b.boundary, fmt("tr_run_begin(0x%06Xu, %uu, %d);", b.pc, b.extra, b.nominal));
    }
    for (size_t i : entered) {
        Block &t = blocks[i];
        const size_t line = t.code.find('\n', t.code.find("tr_"));  // the boundary is the block's first call
        t.code.insert(line + 1, fmt("LS_%06X:;\n", t.pc));
    }
    return named;
}

std::string RoutineEmitter::run()
{
    std::string code;
    const auto &ins = r_.insns;
    const std::set<uint32_t> mine(ins.begin(), ins.end());
    for (auto &[b, w] : p_.wait_loops)
        if (mine.count(b) && skipped(w) && internal(w.head)) wait_heads_.insert(w.head);
    std::vector<Block> blocks(ins.size());
    for (size_t i = 0; i < ins.size(); ++i) {
        const DecodedInsn &d = cg_decode(p_, ins[i]);
        uint32_t next = i + 1 < ins.size() ? ins[i + 1] : 0xFFFFFFFF;
        emit_insn(d, next, blocks[i]);
    }
    if (!ins.empty() && ins.front() != r_.entry) labels_.insert(r_.entry);
    const std::set<uint32_t> named = chain_runs(blocks);
    for (const Block &b : blocks) {
        code += fmt("  I_%06X:\n", b.pc);
        code += "    {\n" + b.code + "    }\n";
    }
    // Only the labels something jumps to stay.
    std::string body;
    for (size_t i = 0; i < code.size();) {
        size_t e = code.find('\n', i);
        std::string line = code.substr(i, e - i);
        i = e + 1;
        if (line.rfind("  I_", 0) == 0) {
            uint32_t a = (uint32_t)strtoul(line.c_str() + 4, nullptr, 16);
            if (named.count(a)) body += fmt("L_%06X:;\n", a);
            continue;
        }
        body += line + "\n";
    }
    std::string out = fmt("extern \"C\" void %s(void)\n{\n", fname(r_.entry).c_str());
    if (r_.dynamic_disp) out += "    uint32_t E = g_cpu.A[7];\n";
    if (uses_dl_) out += "    int32_t DL = 0;\n    (void)DL;\n";
    for (uint32_t h : wait_heads_) out += fmt("    uint64_t W_%06X = 0, WR_%06X = 0;\n", h, h);
    if (r_.keeps_split) {
        if (reads_L_) out += "    const int32_t L = (int32_t)g_rte.split_sp_popped;\n";
        out += "    g_rte.split_sp_popped = 0;\n";
    }
    // Compiled code often places a loop head or a shared tail before the
    // function that uses it: the body then starts below the entry.
    if (!ins.empty() && ins.front() != r_.entry) out += fmt("    goto L_%06X;\n", r_.entry);
    out += body;
    out += "}\n\n";
    return out;
}

// GCC's time on one function grows far faster than its length, most of all
// with every helper forced inline. Measured on one straight routine: 12,000
// lines take 44 s at -O3, 25,000 take 120 s, 123,000 take 13 minutes and
// 4.6 GB even at -O1. With the helpers inline by choice 25,000 lines take 7 s
// at -O1 and 123,000 take 3 minutes (2.6 GB), or 10 s (0.7 GB) at -O0.
constexpr size_t kLargeRoutineLines = 10000;  // alone in a unit, -O1, helpers not forced
constexpr size_t kHugeRoutineLines = 40000;   // the same at -O0 (about 20 s at -O1)

struct EmittedRoutine {
    uint32_t entry;
    size_t lines;
    std::string text;
};

enum class UnitLevel { normal, large, huge };

struct UnitPlan {
    std::vector<size_t> routines;  // indexes into the emitted routines, ascending
    UnitLevel level = UnitLevel::normal;
    size_t largest = 0;
};

// Each large routine gets a unit of its own at the end (they share those
// units when there are more of them than units to spare); the others fill the
// remaining units in address order with about equal line counts, so no unit
// costs the compiler much more than the rest.
std::vector<UnitPlan> plan_units(const std::vector<EmittedRoutine> &code, int units)
{
    std::vector<UnitPlan> plan((size_t)units);
    std::vector<size_t> large, small;
    for (size_t i = 0; i < code.size(); ++i) (code[i].lines > kLargeRoutineLines ? large : small).push_back(i);
    const size_t spare = std::min(large.size(), (size_t)units - 1);
    const size_t regular = (size_t)units - spare;
    for (size_t k = 0; k < large.size(); ++k) {
        UnitPlan &up = plan[spare ? regular + k % spare : 0];
        up.routines.push_back(large[k]);
        up.largest = std::max(up.largest, code[large[k]].lines);
        up.level = up.largest > kHugeRoutineLines ? UnitLevel::huge : UnitLevel::large;
    }
    uint64_t total = 0, done = 0;
    for (size_t i : small) total += code[i].lines;
    for (size_t i : small) {
        const size_t u = total ? (size_t)std::min<uint64_t>(regular - 1, done * regular / total) : 0;
        plan[u].routines.push_back(i);
        done += code[i].lines;
    }
    for (UnitPlan &up : plan) std::sort(up.routines.begin(), up.routines.end());
    return plan;
}

uint32_t vector_at(const std::vector<uint8_t> &r, uint32_t a)
{
    if (a + 3 >= r.size()) return 0;
    return ((uint32_t)r[a] << 24 | (uint32_t)r[a + 1] << 16 | (uint32_t)r[a + 2] << 8 | r[a + 3]) & 0xFFFFFF;
}

}  // namespace

CgOutput cg_emit(const CgProgram &p, int units)
{
    CgOutput out;
    if (units < 1) units = 1;
    const char *banner = "// Generated from the ROM image by the code generator. Do not edit.\n";

    std::string decl = std::string(banner) + "#pragma once\n\nextern \"C\" {\n";
    for (auto &[e, r] : p.routines)
        if (!p.floor.count(e)) decl += fmt("void %s(void);\n", fname(e).c_str());
    decl += "}\n";
    out.files["routines.h"] = decl;

    std::vector<EmittedRoutine> code;
    size_t emitted = 0;
    for (auto &[e, r] : p.routines) {
        if (p.floor.count(e)) continue;
        RoutineEmitter em(p, r, out.stats);
        std::string text = em.run();
        const size_t lines = (size_t)std::count(text.begin(), text.end(), '\n');
        code.push_back({e, lines, std::move(text)});
        if (p.verbose && (++emitted % 500 == 0 || emitted == p.routines.size()))
            fprintf(stderr, "[gen] emitted %zu/%zu routines\n", emitted, p.routines.size());
    }
    const std::vector<UnitPlan> plan = plan_units(code, units);
    for (int u = 0; u < units; ++u) {
        const UnitPlan &up = plan[(size_t)u];
        std::string s = banner;
        if (up.level != UnitLevel::normal) {
            s += fmt("// Very large routines (the largest %zu lines): their helpers are not forced inline and\n"
                     "// they compile at -O%d, which keeps the compiler's time and memory bounded.\n",
                     up.largest, up.level == UnitLevel::huge ? 0 : 1);
            s += "#define TR_HELPERS_NOT_FORCED 1\n";
        }
        s += "#include \"translated.h\"\n#include \"routines.h\"\n\n";
        if (up.level != UnitLevel::normal)
            s += fmt("#if defined(__GNUC__) && !defined(__clang__) && defined(__OPTIMIZE__)\n"
                     "#pragma GCC optimize(\"O%d\")\n#endif\n\n",
                     up.level == UnitLevel::huge ? 0 : 1);
        for (size_t i : up.routines) s += code[i].text;
        out.files[fmt("routines_%02d.cpp", u)] = s;
    }

    std::string t = std::string(banner) +
                    "#include \"dispatch.h\"\n#include \"routines.h\"\n\n"
                    "// Sorted by entry address, closed by an all-zero row.\n"
                    "extern const DispatchEntry kGeneratedDispatchTable[];\n"
                    "extern const uint32_t kGeneratedDispatchRows;\n"
                    "const DispatchEntry kGeneratedDispatchTable[] = {\n";
    size_t rows = 0;
    for (auto &[e, r] : p.routines) {
        if (p.floor.count(e)) continue;  // every transfer there misses: the interpreter runs it
        t += fmt("    {0x%06Xu, 0u, %s},\n", e, fname(e).c_str());
        ++rows;
    }
    t += "    {0u, 0u, nullptr},\n};\n";
    t += fmt("const uint32_t kGeneratedDispatchRows = %zuu;\n\n", rows);
    t += "namespace {\n"
         "// Installed before main, so the first dispatch already finds the routines\n"
         "// and the entry wrappers enter at the image's reset and interrupt vectors.\n"
         "struct InstallTable {\n"
         "    InstallTable()\n"
         "    {\n"
         "        tarvex_set_dispatch_table(kGeneratedDispatchTable, kGeneratedDispatchRows);\n";
    t += fmt("        tarvex_set_entry_points(0x%06Xu, 0x%06Xu, 0x%06Xu);\n", vector_at(p.rom, 4),
             vector_at(p.rom, 0x78), vector_at(p.rom, 0x70));
    t += "    }\n"
         "} s_install_table;\n"
         "}  // namespace\n";
    out.files["dispatch_table.cpp"] = t;

    char sha1[41];
    genesis_sha1_hex(p.rom.data(), p.rom.size(), sha1);
    std::string k = std::string(banner) + "#pragma once\n#include <cstdint>\n\nnamespace generated_rom {\n";
    k += fmt("inline constexpr uint32_t kSize = %zuu;\n", p.rom.size());
    k += fmt("inline constexpr uint32_t kCrc32 = 0x%08Xu;\n", genesis_crc32(p.rom.data(), p.rom.size()));
    k += fmt("inline constexpr char kSha1[] = \"%s\";\n", sha1);
    k += "inline constexpr char kTitle[] = " + cpp_string_literal(rom_header_title(p.rom)) + ";\n";
    k += fmt("inline constexpr uint32_t kResetEntry = 0x%06Xu;\n", vector_at(p.rom, 4));
    k += fmt("inline constexpr uint32_t kVblankEntry = 0x%06Xu;  // level 6\n", vector_at(p.rom, 0x78));
    k += fmt("inline constexpr uint32_t kHblankEntry = 0x%06Xu;  // level 4\n", vector_at(p.rom, 0x70));
    k += fmt("inline constexpr uint32_t kRoutineCount = %zuu;\n", rows);
    k += "}  // namespace generated_rom\n";
    out.files["build_constants.h"] = k;
    return out;
}

namespace {

const char *trap_kind(const CgProgram &p, uint32_t entry)
{
    return p.guessed.count(entry) ? "reached only through a guessed pointer: maybe data" : "reachable code";
}

}  // namespace

std::string cg_summary(const CgProgram &p, const CgStats &s, const std::string &trap_list_path)
{
    uint32_t lo = p.routines.empty() ? 0 : p.routines.begin()->first;
    uint32_t hi = p.routines.empty() ? 0 : p.routines.rbegin()->first;
    size_t tables_unknown = 0;
    for (const std::string &n : p.notes) tables_unknown += n.find("not recognised") != std::string::npos;
    std::string out = fmt(
        "[gen] %zu routines from $%06X to $%06X, %llu instructions, %llu direct calls, %llu computed calls, "
        "%llu PC-relative indexed jumps, %llu STOP, %llu MOVE #imm,SR, %llu DIVU and %llu DIVS (%llu zero "
        "tests), %llu CLR to memory, %llu register-count shifts, %llu line-F words, %zu routines left to the "
        "interpreter, %zu jump tables not recognised, %zu wait loops",
        p.routines.size(), lo, hi, (unsigned long long)s.instructions, (unsigned long long)s.direct_calls,
        (unsigned long long)s.computed_calls, (unsigned long long)s.indexed_jumps, (unsigned long long)s.stops,
        (unsigned long long)s.move_sr, (unsigned long long)s.divu, (unsigned long long)s.divs,
        (unsigned long long)s.div_zero_tests, (unsigned long long)s.clr_mem, (unsigned long long)s.reg_shifts,
        (unsigned long long)s.line_f, p.floor.size(), tables_unknown, p.wait_loops.size());
    for (const std::string &n : p.notes) out += "\n[gen] note: " + n;
    if (s.unsupported) {
        // Games carry them (text after a call to a routine that never
        // returns, a crash handler's data): nothing to fear unless one runs.
        out += fmt("\n[gen] %llu word(s) in code hold no instruction the 68000 runs (often text or data right after "
                   "a call); they matter only if the game ever executes one there, which takes the illegal-instruction "
                   "exception as the 68000 does",
                   (unsigned long long)s.unsupported);
        if (!trap_list_path.empty()) return out + ". Where they are: " + trap_list_path;
        out += ":";
        size_t listed = 0;
        for (auto &[a, entry] : s.trap_at) {
            if (listed++ == 32) {
                out += fmt(" and %zu more", s.trap_at.size() - 32);
                break;
            }
            out += fmt("%s $%06X (%s, %s)", listed > 1 ? "," : "", a, fname(entry).c_str(), trap_kind(p, entry));
        }
    }
    return out;
}

std::string cg_trap_list(const CgProgram &p, const CgStats &s)
{
    std::string out;
    for (auto &[a, entry] : s.trap_at) out += fmt("$%06X %s (%s)\n", a, fname(entry).c_str(), trap_kind(p, entry));
    return out;
}
