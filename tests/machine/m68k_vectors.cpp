// Runs the public single-instruction 68000 test vectors through the
// interpreter on a flat 16 MiB bus and checks registers, SR, memory and the
// instruction's cycle cost. One line per operation file, then a total.
// With --exceptions it runs the exception-taking cases instead (TRAP, CHK and
// TRAPV): each must take its exception, and the stacked frame, the vector's
// target and the time with the exception processing are checked the same way.
//
// Cases the system handles differently on purpose are skipped by rule:
//  - instructions the interpreter does not execute (STOP in supervisor mode,
//    which the drivers run, MOVEC, ILLEGAL, lines A and F): the runtime halts
//    or aborts on them;
//  - cases whose S bit changes: the system keeps one stack pointer and never
//    exchanges A7 with USP.
// Flags not compared:
//  - V after ABCD, SBCD and NBCD, and N and Z after a division overflow: the
//    manual leaves them undefined and the system sets them by its own rule;
//  - C and X after ASR by a register count above the operand size: the suite's
//    generator shifted past its integer width there (undefined behaviour in
//    its own code, a known fault of this set) and left them clear, where the
//    last bit shifted out is the sign bit.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "m68k_cycles.h"
#include "m68k_decode.h"
#include "m68k_exec.h"
#include "machine_records.h"

namespace {

constexpr uint32_t kSpace = 0x1000000;
std::vector<uint8_t> s_mem(kSpace);
std::vector<uint32_t> s_written;  // byte addresses the instruction wrote

struct FlatMem {
    static uint8_t rd(uint32_t a) { return s_mem[a & 0xFFFFFF]; }
    static void wr(uint32_t a, uint8_t v)
    {
        a &= 0xFFFFFF;
        s_mem[a] = v;
        s_written.push_back(a);
    }
    static uint8_t read8(uint32_t a) { return rd(a); }
    static uint16_t read16(uint32_t a) { return (uint16_t)(rd(a) << 8 | rd(a + 1)); }
    static uint32_t read32(uint32_t a) { return (uint32_t)read16(a) << 16 | read16(a + 2); }
    static void write8(uint32_t a, uint32_t v) { wr(a, (uint8_t)v); }
    static void write16(uint32_t a, uint32_t v) { wr(a, (uint8_t)(v >> 8)); wr(a + 1, (uint8_t)v); }
    static void write32(uint32_t a, uint32_t v) { write16(a, v >> 16); write16(a + 2, v); }
    static uint16_t peek16(uint32_t a) { return read16(a); }
    static uint16_t fetch16(uint32_t a) { return read16(a); }
    static void sr_written() {}
    static void dummy_read(int) {}
};

bool read_gz(const std::filesystem::path &p, std::string &out)
{
    gzFile f = gzopen(p.c_str(), "rb");
    if (!f) return false;
    char buf[1 << 16];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    gzclose(f);
    return n == 0;
}

bool unsupported(uint32_t op)
{
    switch (op) {
    case kOpNone: case kOpInvalid: case kOpStop: case kOpMovec:
        return true;
    default:
        return false;
    }
}

void load_state(const nlohmann::json &s)
{
    static const char *dn[8] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};
    static const char *an[7] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6"};
    for (int i = 0; i < 8; ++i) g_cpu.D[i] = s[dn[i]].get<uint32_t>();
    for (int i = 0; i < 7; ++i) g_cpu.A[i] = s[an[i]].get<uint32_t>();
    g_cpu.SR = (uint16_t)s["sr"].get<uint32_t>();
    const bool super = g_cpu.SR & 0x2000;
    // The inactive stack pointer lives in USP.
    g_cpu.A[7] = super ? s["ssp"].get<uint32_t>() : s["usp"].get<uint32_t>();
    g_cpu.USP = super ? s["usp"].get<uint32_t>() : s["ssp"].get<uint32_t>();
    g_cpu.PC = s["pc"].get<uint32_t>();
}

struct Outcome {
    bool pass;
    std::string why;
};

bool s_exceptions;  // the cases must take an exception

Outcome run_case(const nlohmann::json &t, const std::string &name, int &skip_kind)
{
    const auto &ini = t["initial"];
    const auto &fin = t["final"];
    skip_kind = 0;

    std::vector<uint32_t> touched;
    for (const auto &b : ini["ram"]) {
        uint32_t a = b[0].get<uint32_t>() & 0xFFFFFF;
        s_mem[a] = (uint8_t)b[1].get<uint32_t>();
        touched.push_back(a);
    }
    const uint32_t pc = ini["pc"].get<uint32_t>() & 0xFFFFFF;
    const auto &pf = ini["prefetch"];
    for (int i = 0; i < 2; ++i) {
        uint32_t a = (pc + 2 * i) & 0xFFFFFF;
        uint16_t wv = (uint16_t)pf[i].get<uint32_t>();
        s_mem[a] = (uint8_t)(wv >> 8);
        s_mem[(a + 1) & 0xFFFFFF] = (uint8_t)wv;
        touched.push_back(a);
        touched.push_back((a + 1) & 0xFFFFFF);
    }
    load_state(ini);
    s_written.clear();

    auto cleanup = [&] {
        for (uint32_t a : touched) s_mem[a] = 0;
        for (uint32_t a : s_written) s_mem[a] = 0;
    };

    DecodedInsn in;
    m68k_decode_t<FlatMem>(pc, &in);
    const uint16_t fin_sr = (uint16_t)fin["sr"].get<uint32_t>();
    if (unsupported(in.op)) {
        skip_kind = 1;
        cleanup();
        return {true, ""};
    }
    if ((g_cpu.SR ^ fin_sr) & 0x2000) {
        skip_kind = 2;
        cleanup();
        return {true, ""};
    }

    s_illegal_ea = 0;
    uint32_t next = 0;
    M68kExecFacts facts{};
    int st = m68k_exec_one_t<FlatMem>(in, &next, &facts);
    std::string why;
    char tmp[160];
    if (st != 0) {
        std::snprintf(tmp, sizeof tmp, "exec answered %d (op %u)", st, in.op);
        why += tmp;
    }
    if (s_illegal_ea) why += " illegal-ea";
    if (s_exceptions && !facts.exception) why += " no exception taken";
    if (!s_exceptions && facts.exception) {
        std::snprintf(tmp, sizeof tmp, " exception %u taken", facts.exception);
        why += tmp;
    }

    static const char *dn[8] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};
    static const char *an[7] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6"};
    auto check = [&](const char *what, uint32_t got, uint32_t want) {
        if (got != want) {
            std::snprintf(tmp, sizeof tmp, " %s=%08X want %08X", what, got, want);
            why += tmp;
        }
    };
    for (int i = 0; i < 8; ++i) check(dn[i], g_cpu.D[i], fin[dn[i]].get<uint32_t>());
    for (int i = 0; i < 7; ++i) check(an[i], g_cpu.A[i], fin[an[i]].get<uint32_t>());
    const bool super = fin_sr & 0x2000;
    check(super ? "ssp" : "usp", g_cpu.A[7], fin[super ? "ssp" : "usp"].get<uint32_t>());
    if (super) check("usp", g_cpu.USP, fin["usp"].get<uint32_t>());
    uint16_t sr_mask = 0xFFFF;
    if (in.op == kOpAbcd || in.op == kOpSbcd || in.op == kOpNbcd) sr_mask &= ~kSrV;
    if ((in.op == kOpDivu || in.op == kOpDivs) && (fin_sr & kSrV)) sr_mask &= ~(kSrN | kSrZ);
    if (in.op == kOpAsr && !in.mem_form && in.reg >= 0 && facts.shift_count > 8 << in.size)
        sr_mask &= ~(kSrC | kSrX);
    check("sr", g_cpu.SR & sr_mask, fin_sr & sr_mask);
    check("pc", next & 0xFFFFFF, fin["pc"].get<uint32_t>() & 0xFFFFFF);

    std::map<uint32_t, uint8_t> want_ram;
    for (const auto &b : fin["ram"]) want_ram[b[0].get<uint32_t>() & 0xFFFFFF] = (uint8_t)b[1].get<uint32_t>();
    for (const auto &[a, v] : want_ram) {
        if (s_mem[a] != v) {
            std::snprintf(tmp, sizeof tmp, " ram[%06X]=%02X want %02X", a, s_mem[a], v);
            why += tmp;
        }
    }
    for (uint32_t a : s_written) {
        if (!want_ram.count(a)) {
            std::snprintf(tmp, sizeof tmp, " stray write %06X", a);
            why += tmp;
            break;
        }
    }
    const int cycles = m68k_total_cycles(in, facts);
    const int length = t["length"].get<int>();
    if (cycles != length) {
        std::snprintf(tmp, sizeof tmp, " cycles=%d want %d (facts %u/%u)", cycles, length, facts.dividend, facts.divisor);
        why += tmp;
    }
    cleanup();
    (void)name;
    return {why.empty(), why};
}

}  // namespace

int main(int argc, char **argv)
{
    s_exceptions = argc > 1 && std::string(argv[1]) == "--exceptions";
    const char *var = s_exceptions ? "M68K_EXCEPTION_VECTORS" : "M68K_TEST_VECTORS";
    const char *env = std::getenv(var);
    std::filesystem::path dir = (env && *env) ? env : s_exceptions ? SHARED_DIR "/m68k-exceptions" : SHARED_DIR "/m68k-tests";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::printf("m68k_vectors: SKIPPED, no test vectors at %s (set %s)\n", dir.c_str(), var);
        return 77;
    }
    std::vector<std::filesystem::path> files;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        if (e.path().string().ends_with(".json.gz")) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::printf("m68k_vectors: SKIPPED, no .json.gz files in %s\n", dir.c_str());
        return 77;
    }
    const int verbose = std::getenv("M68K_VECTORS_VERBOSE") ? std::atoi(std::getenv("M68K_VECTORS_VERBOSE")) : 3;

    long total_pass = 0, total_fail = 0, skip_unsupported = 0, skip_stack = 0;
    for (const auto &f : files) {
        std::string name = f.filename().string();
        name.resize(name.size() - std::string(".json.gz").size());
        std::string text;
        if (!read_gz(f, text)) {
            std::printf("%s 0/0 (unreadable)\n", name.c_str());
            ++total_fail;
            continue;
        }
        nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        if (doc.is_discarded() || !doc.is_array()) {
            std::printf("%s 0/0 (bad JSON)\n", name.c_str());
            ++total_fail;
            continue;
        }
        int pass = 0, total = 0, shown = 0;
        for (const auto &t : doc) {
            int skip = 0;
            Outcome o = run_case(t, name, skip);
            if (skip == 1) { ++skip_unsupported; continue; }
            if (skip == 2) { ++skip_stack; continue; }
            ++total;
            if (o.pass) {
                ++pass;
            } else if (shown++ < verbose) {
                std::fprintf(stderr, "  FAIL %s:%s\n", t["name"].get<std::string>().c_str(), o.why.c_str());
            }
        }
        std::printf("%s %d/%d\n", name.c_str(), pass, total);
        total_pass += pass;
        total_fail += total - pass;
    }
    std::printf("skipped %ld unsupported-instruction cases, %ld stack-exchange cases\n", skip_unsupported,
                skip_stack);
    std::printf("%ld passed, %ld failed\n", total_pass, total_fail);
    return total_fail ? 1 : 0;
}
