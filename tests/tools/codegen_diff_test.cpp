// Generated routines against the interpreter over whole frames: each test ROM
// runs translated and with GENESIS_FORCE_INTERP=1 in its frame runner
// (gen_run_<rom>), and the frame-hash lines (picture and work RAM) and the
// register lines must agree frame by frame. A difference names the first
// frame and the first differing register or memory range.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef GEN_RUNNER_DIR
#error GEN_RUNNER_DIR must name the directory of the frame runners
#endif

namespace {

struct RunOutput {
    std::vector<std::string> hashes, regs, messages;
    std::string end;
    int status = -1;
};

RunOutput run_rom(const std::string &rom, int frames, const std::string &args, bool interp, const std::string &dump = "",
                  const std::string &env = "")
{
    std::string cmd = env + (interp ? "GENESIS_FORCE_INTERP=1 " : "GENESIS_FORCE_INTERP= ") + GEN_RUNNER_DIR +
                      "/gen_run_" + rom + " " + TEST_ROM_DIR + "/" + rom + ".bin " + std::to_string(frames) + " " +
                      args + dump + " 2>&1";
    RunOutput r;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        if (!s.empty() && s[0] >= '0' && s[0] <= '9') r.hashes.push_back(s);
        else if (s.rfind("regs ", 0) == 0) r.regs.push_back(s);
        else if (s.rfind("end ", 0) == 0) r.end = s;
        else r.messages.push_back(s);
    }
    r.status = pclose(p);
    return r;
}

bool aborted(int status)
{
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) ||
           (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGABRT);
}

bool said(const RunOutput &r, const char *text)
{
    for (const std::string &m : r.messages)
        if (m.find(text) != std::string::npos) return true;
    return false;
}

std::vector<uint8_t> read_all(const char *path)
{
    std::vector<uint8_t> d;
    if (FILE *f = std::fopen(path, "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
        std::fclose(f);
    }
    return d;
}

// Where byte `o` of a runner's dump lies, as the runner writes it.
std::string dump_place(size_t o, unsigned width)
{
    static const char *const kRegs[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
                                        "A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"};
    char s[96];
    if (o < 64) return kRegs[o / 4];
    if (o < 68) return "SR";
    if (o < 72) return "PC";
    if (o < 76) return "USP";
    o -= 76;
    if (o < 0x10000) {
        std::snprintf(s, sizeof s, "work RAM $%06zX", 0xFF0000 + o);
        return s;
    }
    o -= 0x10000;
    if (o < 0x10000) {
        std::snprintf(s, sizeof s, "VRAM $%04zX", o);
        return s;
    }
    o -= 0x10000;
    if (o < 128) {
        std::snprintf(s, sizeof s, "CRAM entry %zu", o / 2);
        return s;
    }
    o -= 128;
    if (o < 80) {
        std::snprintf(s, sizeof s, "VSRAM entry %zu", o / 2);
        return s;
    }
    o -= 80;
    if (o < 24) {
        std::snprintf(s, sizeof s, "VDP register %zu", o);
        return s;
    }
    o -= 24;
    std::snprintf(s, sizeof s, "picture line %zu pixel %zu", o / 4 / width, o / 4 % width);
    return s;
}

// Runs both modes again to `frame` with dumps and names the first differing
// range of registers or memory.
std::string first_difference(const std::string &rom, const std::string &args, int frame, unsigned width)
{
    char pt[] = "/tmp/gen_diff_t_XXXXXX", pi[] = "/tmp/gen_diff_i_XXXXXX";
    int ft = mkstemp(pt), fi = mkstemp(pi);
    if (ft < 0 || fi < 0) return "(no dump files)";
    close(ft);
    close(fi);
    const std::string tail = " --dump " + std::to_string(frame) + " ";
    run_rom(rom, frame, args, false, tail + pt);
    run_rom(rom, frame, args, true, tail + pi);
    const std::vector<uint8_t> t = read_all(pt), i = read_all(pi);
    std::remove(pt);
    std::remove(pi);
    const size_t n = t.size() < i.size() ? t.size() : i.size();
    size_t a = 0;
    while (a < n && t[a] == i[a]) ++a;
    if (a == n) return t.size() == i.size() ? "(the dumps agree)" : "(dumps of different sizes)";
    size_t b = a;  // the differing run, bridging gaps under 16 bytes
    for (size_t k = a; k < n && k < b + 16; ++k)
        if (t[k] != i[k]) b = k;
    char s[64];
    std::snprintf(s, sizeof s, " (%zu bytes, translated %02X, interpreted %02X)", b - a + 1, t[a], i[a]);
    return dump_place(a, width) + " to " + dump_place(b, width) + s;
}

std::string first_register(const std::string &t, const std::string &i)
{
    size_t p = 0;
    while (p < t.size() && p < i.size() && t[p] == i[p]) ++p;
    size_t s = t.rfind(' ', p);
    size_t e = t.find(' ', p);
    return t.substr(s + 1, e == std::string::npos ? std::string::npos : e - s - 1) + " (interpreted " +
           i.substr(s + 1, i.find(' ', p) == std::string::npos ? std::string::npos : i.find(' ', p) - s - 1) + ")";
}

// Compares the first `frames` frames of two runs; empty when they agree.
std::string compare(const std::string &rom, const std::string &args, const RunOutput &t, const RunOutput &i, int frames)
{
    for (int f = 0; f < frames; ++f) {
        if (f >= (int)t.hashes.size() || f >= (int)i.hashes.size() || f >= (int)t.regs.size() ||
            f >= (int)i.regs.size())
            return "a run stopped before frame " + std::to_string(f + 1);
        if (t.hashes[f] == i.hashes[f] && t.regs[f] == i.regs[f]) continue;
        std::string what = "frame " + std::to_string(f + 1) + ": ";
        if (t.regs[f] != i.regs[f]) what += "register " + first_register(t.regs[f], i.regs[f]) + "; ";
        unsigned width = 320;
        std::sscanf(t.hashes[f].c_str(), "%*u,%u", &width);
        return what + "first difference at " + first_difference(rom, args, f + 1, width) +
               "\n translated:  " + t.hashes[f] + "\n interpreted: " + i.hashes[f];
    }
    return "";
}

struct DiffCase {
    const char *name;
    const char *rom;
    int frames;
    const char *args;  // runner options
};

// The frame-running test ROMs, each with the set-up that makes it busy.
const DiffCase kCases[] = {
    {"GameLike", "gen_game", 600, ""},
    {"GameLikeOverrunningFrames", "gen_game", 300, "--poke 7F01=C0"},
    {"AnimatedPicture", "sched_picture", 300, "--poke FF02=1"},
    {"HorizontalInterrupts", "sched_irq", 300, "--poke FF00=14 --poke FF01=1"},
    {"ThirtyRows", "sched_irq", 300, "--poke FF01=2"},
};

class FrameDiffTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(FrameDiffTest, TranslatedFramesMatchInterpretedFrames)
{
    const DiffCase &c = GetParam();
    const RunOutput t = run_rom(c.rom, c.frames, c.args, false);
    const RunOutput i = run_rom(c.rom, c.frames, c.args, true);
    ASSERT_EQ(t.status, 0) << (t.messages.empty() ? "" : t.messages.back());
    ASSERT_EQ(i.status, 0) << (i.messages.empty() ? "" : i.messages.back());
    ASSERT_TRUE(said(i, "[FORCE_INTERP] enabled"));
    EXPECT_FALSE(said(t, "[FORCE_INTERP]"));
    EXPECT_EQ(t.end.substr(0, t.end.find(" insns=")), "end frames=" + std::to_string(c.frames) + " misses=0");
    EXPECT_EQ(compare(c.rom, c.args, t, i, c.frames), "");
}

INSTANTIATE_TEST_SUITE_P(Roms, FrameDiffTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The game-like ROM ends at its line-F word after frame 620: the translated
// run with the trap line and an abort, the interpreted run parked there; the
// frames before agree.
TEST(FrameDiffEnd, LineFWordEndsBothRunsAfterTheSameFrames)
{
    const RunOutput t = run_rom("gen_game", 640, "", false);
    const RunOutput i = run_rom("gen_game", 640, "", true);
    EXPECT_TRUE(aborted(t.status)) << t.status;
    EXPECT_TRUE(said(t, "[ILLEGAL] m68k trap vec=11 pc=005B44 opcode=F102 \xE2\x80\x94 abort"));
    ASSERT_EQ(t.hashes.size(), 620u);
    EXPECT_EQ(i.status, 0);
    EXPECT_TRUE(said(i, "[FORCE_INTERP] HALT st=1 at PC=$005B44 op=$F102"));
    EXPECT_EQ(i.hashes.size(), 640u);
    EXPECT_EQ(compare("gen_game", "", t, i, 620), "");
}

// With GENESIS_COSIM_WAITVBL_PC naming the game's frame wait ($0043E8), the
// interpreted main loop skips the wait and yields until the vertical blank;
// the game must run on frame after frame, not stop after its first wait.
TEST(CoSimWait, TheGameRunsOnThroughItsFrameWaits)
{
    const RunOutput plain = run_rom("gen_game", 200, "", true);
    const RunOutput cosim = run_rom("gen_game", 200, "", true, "", "GENESIS_COSIM_WAITVBL_PC=43E8 ");
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(cosim.status, 0);
    ASSERT_EQ(cosim.hashes.size(), 200u);
    // Work RAM (the last field of a hash line) changes from every frame to the
    // next after the first five, as it does without the wait address.
    auto ram_changes = [](const RunOutput &r) {
        int changes = 0;
        for (size_t f = 5; f < r.hashes.size(); ++f)
            changes += r.hashes[f].substr(r.hashes[f].rfind(',')) != r.hashes[f - 1].substr(r.hashes[f - 1].rfind(','));
        return changes;
    };
    EXPECT_EQ(ram_changes(cosim), ram_changes(plain));
    EXPECT_EQ(ram_changes(cosim), 195);
    // Only the wait loop's own instructions are missing.
    auto insns = [](const RunOutput &r) { return std::stoull(r.end.substr(r.end.find("insns=") + 6)); };
    EXPECT_GT(insns(cosim), insns(plain) / 2);
    EXPECT_LT(insns(cosim), insns(plain));
}

}  // namespace
