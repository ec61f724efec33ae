// Decoding, entry discovery, routine bodies and the stack displacement check.
#include <algorithm>
#include <bit>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <unordered_map>

#include "codegen.h"

namespace {

// The image the decoder fetches from; the generator decodes one image at a time.
const std::vector<uint8_t> *s_image;

struct ImageFetch {
    static uint16_t fetch16(uint32_t a)
    {
        const std::vector<uint8_t> &r = *s_image;
        if (a + 1 >= r.size()) return 0xFFFF;
        return (uint16_t)((r[a] << 8) | r[a + 1]);
    }
};

uint32_t rom_long(const std::vector<uint8_t> &r, uint32_t a)
{
    if (a + 3 >= r.size()) return 0xFFFFFFFF;
    return (uint32_t)r[a] << 24 | (uint32_t)r[a + 1] << 16 | (uint32_t)r[a + 2] << 8 | r[a + 3];
}

uint16_t rom_word(const std::vector<uint8_t> &r, uint32_t a)
{
    if (a + 1 >= r.size()) return 0xFFFF;
    return (uint16_t)((r[a] << 8) | r[a + 1]);
}

std::string fmt_note(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt_note(const char *f, ...)
{
    char buf[400];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

bool parse_number(const std::string &s, uint32_t *out)
{
    if (s.empty()) return false;
    const char *p = s.c_str();
    int base = 10;
    if (*p == '$') { ++p; base = 16; }
    else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) { p += 2; base = 16; }
    if (!*p) return false;
    char *end = nullptr;
    unsigned long v = strtoul(p, &end, base);
    if (*end) return false;
    *out = (uint32_t)v;
    return true;
}

}  // namespace

// ---- config -----------------------------------------------------------------

bool cg_parse_config(const std::string &text, CgConfig *cfg, std::string *error)
{
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream ls(line);
        std::vector<std::string> w;
        for (std::string t; ls >> t;) w.push_back(t);
        if (w.empty()) continue;
        auto fail = [&](const char *why) {
            *error = "line " + std::to_string(n) + ": " + why;
            return false;
        };
        uint32_t a = 0, b = 0;
        if (w[0] == "entry" && w.size() == 2) {
            if (!parse_number(w[1], &a)) return fail("bad address");
            cfg->entries.push_back(a & 0xFFFFFF);
        } else if (w[0] == "jump_table" && (w.size() == 3 || w.size() == 4)) {
            if (!parse_number(w[1], &a) || !parse_number(w[2], &b)) return fail("bad number");
            int kind = 0;
            if (w.size() == 4) {
                if (w[3] == "code") kind = 0;
                else if (w[3] == "rel16") kind = 1;
                else if (w[3] == "abs32") kind = 2;
                else return fail("table kind must be code, rel16 or abs32");
            }
            cfg->tables.push_back({a & 0xFFFFFF, b, kind});
        } else if (w[0] == "irq_wait" && w.size() == 2) {
            if (!parse_number(w[1], &a)) return fail("bad address");
            cfg->irq_wait.insert(a & 0xFFFFFF);
        } else if (w[0] == "interpret" && w.size() == 2) {
            if (!parse_number(w[1], &a)) return fail("bad address");
            cfg->interpret.insert(a & 0xFFFFFF);
        } else if (w[0] == "data" && w.size() == 3) {
            if (!parse_number(w[1], &a) || !parse_number(w[2], &b) || b <= a) return fail("bad region");
            cfg->data.push_back({a, b});
        } else {
            return fail("unknown directive");
        }
    }
    return true;
}

// ---- decoding ----------------------------------------------------------------

const DecodedInsn &cg_decode(const CgProgram &p, uint32_t pc)
{
    auto it = p.cache.find(pc);
    if (it != p.cache.end()) return it->second;
    s_image = &p.rom;
    DecodedInsn d;
    m68k_decode_t<ImageFetch>(pc, &d);
    return p.cache.emplace(pc, d).first->second;
}

bool cg_is_code_address(const CgProgram &p, uint32_t a)
{
    if ((a & 1) || a + 1 >= p.rom.size()) return false;
    for (auto &r : p.config.data)
        if (a >= r.first && a < r.second) return false;
    return true;
}

// ---- control flow ------------------------------------------------------------

CgFlow cg_flow(const DecodedInsn &d)
{
    CgFlow f;
    f.next = d.pc + (uint32_t)d.length;
    switch (cg_form(d)) {
    case CgForm::Branch:  // BRA, JMP to a constant address
        f.falls = false;
        f.has_target = true;
        f.target = (uint32_t)d.target & 0xFFFFFF;
        break;
    case CgForm::CondBranch:
        f.has_target = true;
        f.target = (uint32_t)d.target & 0xFFFFFF;
        break;
    case CgForm::Return: case CgForm::ComputedJump: case CgForm::IndexedJump: case CgForm::Fatal:
        f.falls = false;
        break;
    default:
        break;
    }
    return f;
}

CgForm cg_form(const DecodedInsn &d)
{
    switch (d.op) {
    case kOpBra: return CgForm::Branch;
    case kOpBcc: case kOpDbcc: return CgForm::CondBranch;
    case kOpJmp:
        if (d.has_target) return CgForm::Branch;
        return d.ea == 0x3B ? CgForm::IndexedJump : CgForm::ComputedJump;
    case kOpBsr: return CgForm::Call;
    case kOpJsr: return CgForm::Call;
    case kOpRts: case kOpRte: case kOpRtr: return CgForm::Return;
    case kOpNone: case kOpInvalid: case kOpMovec:
        return CgForm::Fatal;
    default: return CgForm::Plain;
    }
}

static uint32_t movem_bytes(const DecodedInsn &d) { return (uint32_t)std::popcount(d.imm & 0xFFFF) * (d.size == 2 ? 4 : 2); }

static int32_t operand_delta(uint32_t ea, int size)
{
    if ((ea & 7) != 7) return 0;
    const int32_t step = size == 2 ? 4 : 2;  // bytes through A7 keep it word aligned
    if ((ea >> 3) == 3) return step;
    if ((ea >> 3) == 4) return -step;
    return 0;
}

int32_t cg_stack_delta(const DecodedInsn &d)
{
    switch (d.op) {
    case kOpMovem:
        if (d.ea == 0x27 && d.dir) return -(int32_t)movem_bytes(d);
        if (d.ea == 0x1F && !d.dir) return (d.imm & 0x8000) ? 0 : (int32_t)movem_bytes(d);  // loading A7 is unrelated
        return 0;
    case kOpPea: return -4;
    // LINK and UNLK count only the saved frame pointer: the frame itself is
    // reserved and released as a pair, so a balanced pair nets nothing.
    case kOpLink: return d.reg == 7 ? 0 : -4;
    case kOpUnlk: return d.reg == 7 ? 0 : 4;
    case kOpExg: case kOpMoveUsp: return 0;
    case kOpAddq: case kOpSubq:
        if (d.ea == 0x0F) return d.op == kOpAddq ? (int32_t)d.imm : -(int32_t)d.imm;
        return operand_delta(d.ea, d.size);
    case kOpAdda: case kOpSuba:
        if (d.reg == 7) {
            if (d.ea != kEaImmediate) return 0;  // a computed amount: not a counted move
            int32_t v = d.size == 2 ? (int32_t)(((uint32_t)d.words[1] << 16) | d.words[2]) : (int16_t)d.words[1];
            return d.op == kOpAdda ? v : -v;
        }
        return operand_delta(d.ea, d.size);
    case kOpLea:
        if (d.reg == 7) return d.ea == 0x2F ? (int16_t)d.words[1] : 0;  // LEA d16(A7),A7; others are unrelated
        return 0;
    case kOpMovea:
        if (d.reg == 7) return 0;
        return operand_delta(d.ea, d.size);
    case kOpMove: return operand_delta(d.ea, d.size) + operand_delta((uint32_t)d.ea2, d.size);
    case kOpRtr: return 2;
    case kOpCmpm: {
        int32_t step = d.size == 2 ? 4 : 2;
        return ((d.ea & 7) == 7 ? step : 0) + (d.reg == 7 ? step : 0);
    }
    case kOpAddx: case kOpSubx: case kOpAbcd: case kOpSbcd: {
        if (!d.rm) return 0;
        int32_t step = d.size == 2 ? 4 : 2;
        return ((d.ea & 7) == 7 ? -step : 0) + (d.reg == 7 ? -step : 0);
    }
    case kOpJmp: case kOpJsr: case kOpBsr: case kOpRts: case kOpRte: return 0;
    default:
        if (d.ea == kEaNone || d.size < 0) return 0;
        if ((d.ea >> 3) == 1) return 0;
        return operand_delta(d.ea, d.size);
    }
}

// ---- exploration and entry discovery -----------------------------------------

namespace {

bool in_entries(const CgProgram &p, uint32_t a) { return p.entries.count(a) != 0; }

// Body of the routine at `entry`: everything reachable without entering another entry.
void explore(CgProgram &p, CgRoutine &r)
{
    std::set<uint32_t> seen;
    std::vector<uint32_t> work{r.entry};
    auto reach = [&](uint32_t a) {
        if (a != r.entry && in_entries(p, a)) return;
        if (!cg_is_code_address(p, a)) return;
        if (!seen.count(a)) work.push_back(a);
    };
    while (!work.empty()) {
        uint32_t a = work.back();
        work.pop_back();
        if (!seen.insert(a).second) continue;
        const DecodedInsn &d = cg_decode(p, a);
        CgFlow f = cg_flow(d);
        if (f.falls) reach(f.next);
        if (f.has_target) reach(f.target);
        for (uint32_t t : cg_run_targets(p, d)) reach(t);  // an in-function switch
    }
    r.insns.assign(seen.begin(), seen.end());
}

void config_table_entries(const CgProgram &p, std::set<uint32_t> &out)
{
    // A table ends where the image does, whatever count the config gives.
    const uint64_t end = p.rom.size();
    for (const CgJumpTable &t : p.config.tables) {
        uint32_t s = t.address;
        const uint64_t slot = t.kind == 0 ? 0 : t.kind == 1 ? 2 : 4;
        for (uint32_t i = 0; i < t.count; ++i) {
            if ((t.kind == 0 ? s : t.address + slot * i) >= end) break;
            if (t.kind == 0) {
                out.insert(s);
                s += (uint32_t)cg_decode(p, s).length;
            } else if (t.kind == 1) {
                out.insert(t.address + (uint32_t)(int32_t)(int16_t)rom_word(p.rom, t.address + 2 * i));
            } else {
                out.insert(rom_long(p.rom, t.address + 4 * i) & 0xFFFFFF);
            }
        }
    }
}

// The displacement before each instruction. UNLK puts A7 back where the
// LINK that opened the frame found it, whatever was pushed in between (the
// compiler leaves argument pops to it), so after an UNLK whose LINK lies in
// the routine the displacement is the one before that LINK; otherwise UNLK
// counts the saved frame pointer only.
void compute_displacement(const CgProgram &p, CgRoutine &r)
{
    constexpr int32_t kNoLink = INT32_MIN;
    r.keeps_split = false;
    r.disp.clear();
    r.unlk_out.clear();
    std::map<uint32_t, int32_t> link;  // the displacement before the open LINK, per instruction
    std::set<uint32_t> body(r.insns.begin(), r.insns.end());
    for (uint32_t a : r.insns)
        if (cg_stack_delta(cg_decode(p, a)) != 0) r.keeps_split = true;
    std::vector<uint32_t> work{r.entry};
    r.disp[r.entry] = 0;
    link[r.entry] = kNoLink;
    auto flow_to = [&](uint32_t a, int32_t d, int32_t l) {
        if (!body.count(a) || (a != r.entry && p.entries.count(a))) return;
        auto it = r.disp.find(a);
        if (it == r.disp.end()) {
            r.disp[a] = d;
            link[a] = l;
            work.push_back(a);
        } else if (it->second != d && !r.disp_conflict) {
            r.disp_conflict = true;
            r.conflict_at = a;
            r.conflict_a = it->second;
            r.conflict_b = d;
        }
    };
    while (!work.empty()) {
        uint32_t a = work.back();
        work.pop_back();
        const DecodedInsn &d = cg_decode(p, a);
        int32_t out = r.disp[a] + cg_stack_delta(d);
        int32_t l = link[a];
        if (d.op == kOpLink && d.reg != 7) {
            l = r.disp[a];
        } else if (d.op == kOpUnlk && d.reg != 7) {
            if (l != kNoLink) {
                out = l;
                r.unlk_out[a] = l;
            }
            l = kNoLink;
        }
        CgFlow f = cg_flow(d);
        if (f.falls) flow_to(f.next, out, l);
        if (f.has_target) flow_to(f.target, out, l);
    }
}

uint32_t pea_address(const DecodedInsn &d)
{
    if (d.ea == 0x38) return (uint32_t)(int32_t)(int16_t)d.words[1] & 0xFFFFFF;
    if (d.ea == 0x39) return ((uint32_t)d.words[1] << 16 | d.words[2]) & 0xFFFFFF;
    return (d.pc + 2 + (uint32_t)(int32_t)(int16_t)d.words[1]) & 0xFFFFFF;  // d16(PC)
}

// PEA of a code address that an RTS a few instructions on returns to, or
// that a jump a few instructions on leaves as the return address: the pushed
// address is where control goes.
bool pushes_return(const CgProgram &p, const DecodedInsn &pea)
{
    if (pea.ea != 0x38 && pea.ea != 0x39 && pea.ea != 0x3A) return false;
    uint32_t a = pea.pc + (uint32_t)pea.length;
    for (int i = 0; i < 4 && cg_is_code_address(p, a); ++i) {
        const DecodedInsn &d = cg_decode(p, a);
        if (d.op == kOpRts || cg_form(d) == CgForm::Branch || cg_form(d) == CgForm::ComputedJump)
            return cg_is_code_address(p, pea_address(pea));
        if (cg_form(d) != CgForm::Plain || cg_stack_delta(d) != 0) return false;
        a += (uint32_t)d.length;
    }
    return false;
}

// The routine at `entry` reads its return address (MOVE.L (A7) or (A7)+ as a
// source) before it moves A7.
bool reads_own_return(const CgProgram &p, uint32_t entry)
{
    uint32_t a = entry;
    for (int i = 0; i < 4 && cg_is_code_address(p, a); ++i) {
        const DecodedInsn &d = cg_decode(p, a);
        if ((d.op == kOpMove || d.op == kOpMovea) && d.size == 2 && (d.ea == 0x17 || d.ea == 0x1F)) return true;
        if (cg_form(d) != CgForm::Plain || cg_stack_delta(d) != 0 || cg_writes_a7_uncounted(d)) return false;
        a += (uint32_t)d.length;
    }
    return false;
}

// Valid 68000 instructions that the emitter has no form for.
bool untranslatable(const DecodedInsn &d)
{
    return cg_form(d) == CgForm::Fatal &&
           (d.op == kOpTrap || d.op == kOpReset || d.op == kOpChk || d.op == kOpMovep);
}

// Routines that run on the interpreter: named by the config, or holding an
// instruction the emitter cannot translate. The vectors' entries stay
// translated: the entry wrappers and interrupt entries need their routines.
void choose_floor(CgProgram &p)
{
    p.floor.clear();
    std::set<uint32_t> vectors;
    for (uint32_t v = 1; v < 64; ++v) vectors.insert(rom_long(p.rom, v * 4) & 0xFFFFFF);
    char why[160];
    for (auto &[e, r] : p.routines) {
        if (vectors.count(e)) continue;
        if (p.config.interpret.count(e)) {
            p.floor[e] = "named in the config";
            continue;
        }
        for (uint32_t a : r.insns) {
            const DecodedInsn &d = cg_decode(p, a);
            if (!untranslatable(d)) continue;
            snprintf(why, sizeof why, "no translation for opcode $%04X at $%06X", d.words[0], a);
            p.floor[e] = why;
            break;
        }
    }
    for (auto &[e, why] : p.floor)
        p.notes.push_back(fmt_note("func_%06X left to the interpreter: %s", e, why.c_str()));
}

// A guessed entry whose code runs into a word no 68000 program executes (an
// undecodable or illegal word, line A or F, padding) is data that looked like
// a pointer: no routine is emitted for it, and should control ever get
// there the interpreter runs it and names the miss.
void floor_data_taken_for_code(CgProgram &p)
{
    char why[160];
    for (uint32_t e : p.guessed) {
        auto r = p.routines.find(e);
        if (r == p.routines.end() || p.floor.count(e)) continue;
        for (uint32_t a : r->second.insns) {
            const DecodedInsn &d = cg_decode(p, a);
            if (d.op != kOpNone && d.op != kOpInvalid) continue;
            snprintf(why, sizeof why, "data taken for code (word $%04X at $%06X; only a guessed pointer names it)",
                     d.words[0], a);
            p.floor[e] = why;
            p.notes.push_back(fmt_note("func_%06X left to the interpreter: %s", e, why));
            break;
        }
    }
}

// Reset, then every exception, interrupt and trap vector that names code; the
// config's entries, routines to interpret and tables; the evidence.
std::set<uint32_t> seed_entries(const CgProgram &p, const std::vector<uint32_t> &evidence)
{
    std::set<uint32_t> seeds;
    auto seed = [&](uint32_t a) {
        a &= 0xFFFFFF;
        if (cg_is_code_address(p, a)) seeds.insert(a);
    };
    seed(rom_long(p.rom, 4));
    for (uint32_t v = 2; v < 64; ++v) {
        uint32_t a = rom_long(p.rom, v * 4) & 0xFFFFFF;
        if (a >= 0x200) seed(a);
    }
    for (uint32_t a : p.config.entries) seed(a);
    for (uint32_t a : p.config.interpret) seed(a);
    for (uint32_t a : evidence) seed(a);
    std::set<uint32_t> tab;
    config_table_entries(p, tab);
    for (uint32_t a : tab) seed(a);
    return seeds;
}

// What discovery keeps between passes: which routines run each address and
// which branch where, so that a new entry finds the bodies it cuts.
struct Discovery {
    std::set<uint32_t> trusted;  // named by a vector, the config, evidence or a transfer
    std::unordered_map<uint32_t, std::vector<uint32_t>> owners;        // address -> routines running it
    std::unordered_map<uint32_t, std::set<uint32_t>> branchers;        // branch target -> routines branching there
    std::unordered_map<uint32_t, std::vector<uint32_t>> branches_of;   // routine -> its branch targets
    std::map<uint32_t, uint32_t> unknown_tables;  // indexed jump -> its table's address

    bool known_code(uint32_t a) const
    {
        auto o = owners.find(a);
        return o != owners.end() && !o->second.empty();
    }
};

// The routine at e explored again from scratch, its old body and branches
// forgotten first.
void explore_again(CgProgram &p, Discovery &s, uint32_t e)
{
    auto old = p.routines.find(e);
    if (old != p.routines.end()) {
        for (uint32_t a : old->second.insns) {
            auto &v = s.owners[a];
            v.erase(std::remove(v.begin(), v.end(), e), v.end());
        }
        for (uint32_t t : s.branches_of[e]) s.branchers[t].erase(e);
        s.branches_of[e].clear();
    }
    CgRoutine &r = p.routines[e];
    r = CgRoutine{};
    r.entry = e;
    explore(p, r);
    for (uint32_t a : r.insns) {
        s.owners[a].push_back(e);
        CgFlow f = cg_flow(cg_decode(p, a));
        if (f.has_target && f.target != e) {
            s.branchers[f.target].insert(e);
            s.branches_of[e].push_back(f.target);
        }
    }
}

// A computed jump or call through an address register: its table, when one
// is found, names entries. A table found once stays known when a new entry
// cuts the routine in front of the jump.
void jump_table_entries(CgProgram &p, Discovery &s, const CgRoutine &r, const DecodedInsn &d,
                        std::set<uint32_t> &found)
{
    const uint32_t a = d.pc;
    const CgForm form = cg_form(d);
    const bool through_areg = (d.ea >> 3) == 2 || (d.ea >> 3) == 6;
    if (!(form == CgForm::IndexedJump ||
          ((form == CgForm::ComputedJump || (form == CgForm::Call && !d.has_target)) && through_areg)))
        return;
    auto known_code = [&s](uint32_t x) { return s.known_code(x); };
    const bool known = cg_find_switch(p, d, r, known_code, found) || p.switches.count(a);
    if (form == CgForm::IndexedJump) {
        if (known) s.unknown_tables.erase(a);
        else s.unknown_tables[a] = (a + 2 + (uint32_t)(int32_t)(int8_t)(d.words[1] & 0xFF)) & 0xFFFFFF;
    }
}

// The entries one instruction names: JSR, BSR and JMP targets, an address
// pushed to return to, a return point a setjmp-like callee may come back to,
// pushed and jump tables, and a branch into code another routine also runs.
// Address constants that may name code are only guesses.
void entries_named_by(CgProgram &p, Discovery &s, const CgRoutine &r, uint32_t a, std::set<uint32_t> &found,
                      std::set<uint32_t> &guess)
{
    const DecodedInsn &d = cg_decode(p, a);
    CgForm form = cg_form(d);
    if ((form == CgForm::Call || form == CgForm::Branch) && d.has_target && d.op != kOpBra)
        found.insert((uint32_t)d.target & 0xFFFFFF);
    if (d.op == kOpPea && pushes_return(p, d)) found.insert(pea_address(d));
    if (uint32_t fp = cg_address_constant(p, d)) guess.insert(fp);
    auto known_code = [&s](uint32_t x) { return s.known_code(x); };
    cg_pushed_table(p, d, r, known_code, found);
    if (form == CgForm::Call && d.has_target && reads_own_return(p, (uint32_t)d.target & 0xFFFFFF))
        found.insert(d.pc + (uint32_t)d.length);
    jump_table_entries(p, s, r, d, found);
    // Control reaches code that another routine also runs from outside: the
    // target is an entry of its own.
    if (s.owners[a].size() > 1) {
        auto b = s.branchers.find(a);
        if (b != s.branchers.end() && !b->second.empty()) found.insert(a);
    }
}

// The entries the routine at e names, and its branch targets that other
// routines also run.
void entries_named_by_routine(CgProgram &p, Discovery &s, uint32_t e, std::set<uint32_t> &found,
                              std::set<uint32_t> &guess)
{
    const CgRoutine &r = p.routines[e];
    for (uint32_t a : r.insns) entries_named_by(p, s, r, a, found, guess);
    for (uint32_t t : s.branches_of[e]) {
        auto o = s.owners.find(t);
        if (o != s.owners.end() && o->second.size() > 1) found.insert(t);
    }
}

// A new entry at a is explored next, and so is every routine it cuts.
void cut_at(const Discovery &s, uint32_t a, std::set<uint32_t> &next)
{
    next.insert(a);
    auto o = s.owners.find(a);
    if (o != s.owners.end())
        for (uint32_t e : o->second) next.insert(e);
}

// Found entries become trusted; guesses that nothing else names stay marked
// as guesses. Returns the routines to explore next.
std::set<uint32_t> take_new_entries(CgProgram &p, Discovery &s, std::set<uint32_t> &found,
                                    const std::set<uint32_t> &guess)
{
    std::set<uint32_t> next;
    s.trusted.insert(found.begin(), found.end());
    for (uint32_t a : guess)
        if (!found.count(a) && !p.entries.count(a)) p.guessed.insert(a);
    found.insert(guess.begin(), guess.end());
    for (uint32_t a : found) {
        if (!cg_is_code_address(p, a) || !p.entries.insert(a).second) continue;
        cut_at(s, a, next);
    }
    return next;
}

// Function pointers kept as data (tables, initial values of RAM variables):
// long words outside the code found so far that name the start of a function.
void take_data_pointers(CgProgram &p, const Discovery &s, std::set<uint32_t> &next)
{
    std::vector<bool> code(p.rom.size(), false);
    for (auto &[a, o] : s.owners) {
        if (o.empty()) continue;
        for (uint32_t k = 0; k < (uint32_t)cg_decode(p, a).length && a + k < code.size(); ++k) code[a + k] = true;
    }
    for (uint32_t t : cg_data_pointers(p, code)) {
        if (!p.entries.insert(t).second) continue;
        p.guessed.insert(t);
        cut_at(s, t, next);
    }
}

// Explore the routines whose bodies may have changed, collect new entries,
// and repeat: a new entry cuts the bodies that ran through it. When nothing
// new turns up, the data is searched once for function pointers.
void discover_routines(CgProgram &p, Discovery &s)
{
    std::set<uint32_t> dirty = p.entries;
    bool data_scanned = false;
    while (!dirty.empty()) {
        ++p.passes;
        for (uint32_t e : dirty) explore_again(p, s, e);
        std::set<uint32_t> found, guess;
        for (uint32_t e : dirty) entries_named_by_routine(p, s, e, found, guess);
        std::set<uint32_t> next = take_new_entries(p, s, found, guess);
        if (next.empty() && !data_scanned) {
            data_scanned = true;
            take_data_pointers(p, s, next);
        }
        if (p.verbose && (p.passes % 100 == 0 || next.empty()))
            fprintf(stderr, "[gen] discovery pass %d: %zu entries\n", p.passes, p.entries.size());
        dirty.swap(next);
    }
}

void note_unknown_tables(CgProgram &p, const Discovery &s)
{
    for (auto &[jmp, table] : s.unknown_tables) {
        if (!s.known_code(jmp)) continue;
        p.notes.push_back(fmt_note("indexed jump at $%06X: table at $%06X not recognised; a run through it misses and "
                                   "the interpreter takes it (name the table in the config)",
                                   jmp, table));
    }
}

// A routine whose paths disagree on the stack displacement measures A7 at
// run time.
void measure_displacements(CgProgram &p)
{
    for (auto &[e, r] : p.routines) {
        compute_displacement(p, r);
        r.dynamic_disp = r.disp_conflict;
    }
}

}  // namespace

void cg_analyze(CgProgram &p, const std::vector<uint32_t> &evidence)
{
    const std::set<uint32_t> seeds = seed_entries(p, evidence);
    p.entries = seeds;
    p.notes.clear();
    p.guessed.clear();
    p.switches.clear();
    Discovery s;
    s.trusted = seeds;
    discover_routines(p, s);
    note_unknown_tables(p, s);
    measure_displacements(p);
    for (uint32_t a : s.trusted) p.guessed.erase(a);
    choose_floor(p);
    floor_data_taken_for_code(p);
    cg_find_wait_loops(p);
    for (const std::string &c : cg_displacement_errors(p)) p.notes.push_back(c + "; checked against A7 at run time");
}

bool cg_translated(const CgProgram &p, uint32_t a) { return p.entries.count(a) && !p.floor.count(a); }

bool cg_writes_a7_uncounted(const DecodedInsn &d)
{
    switch (d.op) {
    case kOpMovea: return d.reg == 7;
    case kOpLea: return d.reg == 7 && d.ea != 0x2F;
    case kOpAdda: case kOpSuba: return d.reg == 7 && d.ea != kEaImmediate;
    case kOpMovem: return !d.dir && (d.imm & 0x8000);
    case kOpExg: return (d.imm == 0x09 && d.reg == 7) || (d.imm != 0x08 && (d.ea & 7) == 7);
    case kOpMoveUsp: return d.dir && d.reg == 7;
    case kOpLink: case kOpUnlk: return d.reg == 7;
    default: return false;
    }
}

std::vector<std::string> cg_displacement_errors(const CgProgram &p)
{
    std::vector<std::string> out;
    char line[200];
    for (auto &[e, r] : p.routines) {
        if (!r.disp_conflict) continue;
        snprintf(line, sizeof line,
                 "func_%06X ($%06X): stack displacement at $%06X differs between paths (%d and %d)", e, e,
                 r.conflict_at, r.conflict_a, r.conflict_b);
        out.push_back(line);
    }
    return out;
}
