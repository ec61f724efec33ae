// divergence_finder: runs one image translated and forced-interpreted side by
// side and names the first instruction after which the two differ.
//
//   divergence_finder [--rom IMAGE] [--every K] [--verbose] COMMAND [ARGS]...
//
// COMMAND (a frame runner, gen_run_<rom> IMAGE FRAMES, or the game) runs twice
// from power-on, once with GENESIS_FORCE_INTERP=1, each writing a record per
// instruction boundary through the lockstep probe (machine/lockstep_probe.h).
// The records are compared as they come: program counter, clock, registers,
// the stack at A7 and, at every routine entry and every K boundaries, a
// digest of work RAM. At the first difference both run again with the digest
// taken at every boundary since the last agreeing one, which narrows the
// difference to one instruction, and once more for both copies of work RAM
// there. IMAGE (default: the first argument ending in ".bin") names the
// instruction. Exit status: 0 both runs agree to the end, 1 a divergence was
// printed, 2 usage or a run that could not start.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "lockstep_probe.h"
#include "m68k_decode.h"
#include "rom_header.h"
#include "user_file.h"

namespace {

constexpr int kProbeFd = 3;

struct Options {
    std::vector<char *> command;
    std::string rom;
    uint64_t every = 4096;
    bool verbose = false;
};

// One side's run: the child and the read end of its probe.
struct Run {
    pid_t pid = -1;
    int fd = -1;
    bool ended = false;
};

bool read_all(int fd, void *p, size_t n)
{
    unsigned char *b = static_cast<unsigned char *>(p);
    while (n) {
        const ssize_t r = read(fd, b, n);
        if (r <= 0) return false;
        b += r;
        n -= (size_t)r;
    }
    return true;
}

Run start(const Options &o, bool interp, const std::string &extra_env)
{
    int p[2];
    Run run;
    if (pipe(p) != 0) return run;
    run.pid = fork();
    if (run.pid == 0) {
        close(p[0]);
        if (p[1] != kProbeFd) {
            dup2(p[1], kProbeFd);
            close(p[1]);
        }
        if (!o.verbose) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
        }
        setenv("GENESIS_FORCE_INTERP", interp ? "1" : "", 1);
        setenv("QZ5_LOCKSTEP_FD", "3", 1);
        setenv("QZ5_LOCKSTEP_EVERY", std::to_string(o.every).c_str(), 1);
        // Each extra assignment is NAME=VALUE, separated by blanks.
        size_t at = 0;
        while (at < extra_env.size()) {
            size_t end = extra_env.find(' ', at);
            if (end == std::string::npos) end = extra_env.size();
            const std::string a = extra_env.substr(at, end - at);
            const size_t eq = a.find('=');
            if (eq != std::string::npos) setenv(a.substr(0, eq).c_str(), a.substr(eq + 1).c_str(), 1);
            at = end + 1;
        }
        execv(o.command[0], o.command.data());
        _exit(127);
    }
    close(p[1]);
    run.fd = p[0];
    return run;
}

void stop(Run &r)
{
    if (r.fd >= 0) close(r.fd);
    if (r.pid > 0) {
        kill(r.pid, SIGKILL);
        waitpid(r.pid, nullptr, 0);
    }
    r = Run{};
}

// The fields that must agree; the RAM digest only where both sides took one.
bool same(const LockstepRecord &t, const LockstepRecord &i)
{
    if (t.pc != i.pc || t.frame != i.frame || t.clock != i.clock || t.sr != i.sr || t.usp != i.usp ||
        t.stack != i.stack || std::memcmp(t.d, i.d, sizeof t.d) || std::memcmp(t.a, i.a, sizeof t.a))
        return false;
    return !((t.flags & i.flags & kLockstepRam) && t.ram != i.ram);
}

struct Pass {
    bool diverged = false;
    bool ended = false;  // both runs ended without a difference
    std::string stopped;  // which run stopped early, if one did
    uint64_t count = 0;   // records compared
    LockstepRecord t{}, i{};  // the first differing pair
    LockstepRecord last{};    // the last agreeing record (translated side)
    uint64_t last_ram = 0;    // index of the last agreeing RAM digest
    std::vector<uint8_t> t_ram, i_ram;
};

Pass compare(const Options &o, const std::string &env)
{
    Pass out;
    Run t = start(o, false, env), i = start(o, true, env);
    if (t.pid <= 0 || i.pid <= 0) {
        out.stopped = "a run could not start";
        stop(t);
        stop(i);
        return out;
    }
    for (;;) {
        LockstepRecord a, b;
        const bool ga = read_all(t.fd, &a, sizeof a), gb = read_all(i.fd, &b, sizeof b);
        if (!ga || !gb) {
            if (ga != gb) out.stopped = ga ? "the interpreted run stopped first" : "the translated run stopped first";
            out.ended = !ga && !gb;
            out.t = a;
            out.i = b;
            break;
        }
        ++out.count;
        if (a.flags & kLockstepRamDump) {
            out.t_ram.resize(65536);
            out.i_ram.resize(65536);
            read_all(t.fd, out.t_ram.data(), 65536);
            if (b.flags & kLockstepRamDump) read_all(i.fd, out.i_ram.data(), 65536);
        }
        if (!same(a, b)) {
            out.diverged = true;
            out.t = a;
            out.i = b;
            break;
        }
        if (a.flags & b.flags & kLockstepRam) out.last_ram = a.index;
        out.last = a;
        if (a.flags & kLockstepRamDump) break;
    }
    stop(t);
    stop(i);
    return out;
}

// ---- naming the instruction --------------------------------------------------

std::vector<uint8_t> s_rom, s_ram;

struct ImageFetch {
    static uint16_t fetch16(uint32_t a)
    {
        a &= 0xFFFFFF;
        auto byte = [](uint32_t x) -> uint8_t {
            if (x >= 0xFF0000) return s_ram.empty() ? 0xFF : s_ram[x & 0xFFFF];
            return x < s_rom.size() ? s_rom[x] : 0xFF;
        };
        return (uint16_t)(byte(a) << 8 | byte(a + 1));
    }
};

const char *const kOpNames[] = {
    "?", "illegal", "ori", "andi", "subi", "addi", "eori", "cmpi", "ori ccr", "andi ccr", "eori ccr", "ori sr",
    "andi sr", "eori sr", "btst", "bchg", "bclr", "bset", "movep", "move", "movea", "moveq", "reset", "nop",
    "stop", "rte", "rts", "trapv", "rtr", "movec", "jmp", "jsr", "lea", "chk", "trap", "link", "unlk",
    "move usp", "move to ccr", "move to sr", "move from sr", "movem", "ext", "tas", "tst",
    "nbcd", "swap", "pea", "negx", "clr", "neg", "not", "db", "s", "addq", "subq", "bra", "bsr", "b", "divu",
    "divs", "sbcd", "or", "suba", "subx", "sub", "cmpa", "cmpm", "eor", "cmp", "mulu", "muls", "abcd", "exg",
    "and", "adda", "addx", "add", "asr", "asl", "lsr", "lsl", "roxr", "roxl", "ror", "rol"};
static_assert(sizeof kOpNames / sizeof kOpNames[0] == kOpCount);

const char *const kConditions[] = {"t", "f", "hi", "ls", "cc", "cs", "ne", "eq",
                                   "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};

std::string instruction_text(uint32_t pc)
{
    if (s_rom.empty() && pc < 0xFF0000) return "(no image to read it from)";
    DecodedInsn d;
    m68k_decode_t<ImageFetch>(pc, &d);
    std::string s = d.op < kOpCount ? kOpNames[d.op] : "?";
    if (d.op == kOpBcc || d.op == kOpDbcc || d.op == kOpScc) s += kConditions[d.imm & 15];
    static const char *const kSize[] = {".b", ".w", ".l"};
    if (d.size >= 0 && d.size <= 2 && d.op != kOpBcc && d.op != kOpBra && d.op != kOpBsr) s += kSize[d.size];
    if (d.has_target) {
        char t[16];
        std::snprintf(t, sizeof t, " $%06X", (unsigned)d.target & 0xFFFFFF);
        s += t;
    }
    s += "  [";
    for (int k = 0; k < d.word_count && k < (int)(d.length / 2); ++k) {
        char w[8];
        std::snprintf(w, sizeof w, k ? " %04X" : "%04X", d.words[k]);
        s += w;
    }
    return s + "]";
}

// ---- the report ----------------------------------------------------------------

void print_registers(const LockstepRecord &t, const LockstepRecord &i)
{
    auto row = [](const char *name, uint64_t a, uint64_t b, int width) {
        if (a != b) std::printf("  %-6s translated %0*llX  interpreted %0*llX\n", name, width, (unsigned long long)a,
                                width, (unsigned long long)b);
    };
    if (t.frame != i.frame) std::printf("  frame  translated %u  interpreted %u\n", t.frame + 1, i.frame + 1);
    if (t.clock != i.clock)
        std::printf("  clock  translated %u  interpreted %u master clocks into the frame\n", t.clock, i.clock);
    row("PC", t.pc, i.pc, 6);
    for (int k = 0; k < 8; ++k) {
        char n[4] = {'D', (char)('0' + k), 0};
        row(n, t.d[k], i.d[k], 8);
    }
    for (int k = 0; k < 8; ++k) {
        char n[4] = {'A', (char)('0' + k), 0};
        row(n, t.a[k], i.a[k], 8);
    }
    row("SR", t.sr, i.sr, 4);
    row("USP", t.usp, i.usp, 8);
    if (t.stack != i.stack) std::printf("  the 64 bytes at A7 differ\n");
}

void print_ram(const std::vector<uint8_t> &t, const std::vector<uint8_t> &i)
{
    if (t.size() != 65536 || i.size() != 65536) return;
    int ranges = 0, bytes = 0;
    for (uint32_t a = 0; a < 65536;) {
        if (t[a] == i[a]) {
            ++a;
            continue;
        }
        uint32_t b = a;
        while (b + 1 < 65536 && t[b + 1] != i[b + 1]) ++b;
        bytes += (int)(b - a + 1);
        if (ranges++ < 8) {
            std::printf("  work RAM $%06X-$%06X: translated", 0xFF0000 + a, 0xFF0000 + b);
            for (uint32_t k = a; k <= b && k < a + 8; ++k) std::printf(" %02X", t[k]);
            std::printf(", interpreted");
            for (uint32_t k = a; k <= b && k < a + 8; ++k) std::printf(" %02X", i[k]);
            std::printf("\n");
        }
        a = b + 1;
    }
    if (bytes) std::printf("  %d work-RAM byte(s) differ in %d range(s)\n", bytes, ranges);
}

int usage()
{
    std::fprintf(stderr, "usage: divergence_finder [--rom IMAGE] [--every K] [--verbose] COMMAND [ARGS]...\n");
    return 2;
}

// The image, read as the game reads a user's file: a regular file, without
// waiting, at most the cartridge area; 0 or why not.
int load(const std::string &path, std::vector<uint8_t> *out)
{
    char *data = nullptr;
    size_t length = 0;
    const int why = user_file_read(path.c_str(), kRomFileMax, &data, &length);
    if (why == 0) out->assign(data, data + length);
    free(data);
    return why;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    int k = 1;
    for (; k < argc && argv[k][0] == '-'; ++k) {
        if (!std::strcmp(argv[k], "--rom") && k + 1 < argc) o.rom = argv[++k];
        else if (!std::strcmp(argv[k], "--every") && k + 1 < argc) o.every = std::strtoull(argv[++k], nullptr, 10);
        else if (!std::strcmp(argv[k], "--verbose")) o.verbose = true;
        else return usage();
    }
    if (k >= argc) return usage();
    for (; k < argc; ++k) {
        o.command.push_back(argv[k]);
        const std::string a = argv[k];
        if (o.rom.empty() && a.size() > 4 && a.compare(a.size() - 4, 4, ".bin") == 0) o.rom = a;
    }
    o.command.push_back(nullptr);
    signal(SIGPIPE, SIG_IGN);
    if (const int why = o.rom.empty() ? 0 : load(o.rom, &s_rom))
        std::fprintf(stderr, "divergence_finder: cannot read %s: %s\n", o.rom.c_str(), user_file_reason(why));

    // Coarse: every boundary's registers, RAM at entries and every K.
    const Pass coarse = compare(o, "");
    if (coarse.count == 0) {
        std::fprintf(stderr, "divergence_finder: no records from %s (%s)\n", o.command[0],
                     coarse.stopped.empty() ? "no probe?" : coarse.stopped.c_str());
        return 2;
    }
    if (!coarse.diverged) {
        if (!coarse.stopped.empty()) {
            std::printf("%s after %llu instructions (frame %u, $%06X)\n", coarse.stopped.c_str(),
                        (unsigned long long)coarse.count, coarse.last.frame + 1, coarse.last.pc);
            return 1;
        }
        std::printf("no divergence in %llu instructions\n", (unsigned long long)coarse.count);
        return 0;
    }
    // Fine: a RAM digest at every boundary from the last agreeing one.
    const std::string span = "QZ5_LOCKSTEP_EVERY=0 QZ5_LOCKSTEP_SPAN=" + std::to_string(coarse.last_ram) + ":" +
                             std::to_string(coarse.t.index);
    const Pass fine = compare(o, span);
    const Pass &at = fine.diverged ? fine : coarse;
    // Both copies of work RAM where they first differ.
    const Pass ram = compare(o, "QZ5_LOCKSTEP_EVERY=0 QZ5_LOCKSTEP_RAM_AT=" + std::to_string(at.t.index));
    s_ram = ram.t_ram;

    const LockstepRecord &g = at.last;
    std::printf("divergence after instruction %llu, frame %u (%u master clocks into it)\n",
                (unsigned long long)g.index, g.frame + 1, g.clock);
    std::printf("  the instruction after which they part: $%06X %s\n", g.pc, instruction_text(g.pc).c_str());
    if (g.routine) std::printf("  in routine func_%06X\n", g.routine);
    else std::printf("  outside the routine table\n");
    std::printf("then, before the instruction at $%06X (translated) / $%06X (interpreted):\n", at.t.pc, at.i.pc);
    print_registers(at.t, at.i);
    print_ram(ram.t_ram, ram.i_ram);
    return 1;
}
