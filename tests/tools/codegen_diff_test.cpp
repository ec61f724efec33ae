// Generated routines against the interpreter over whole frames: each test ROM
// runs translated and with GENESIS_FORCE_INTERP=1 in its frame runner
// (gen_run_<rom>), and the frame-hash lines (picture and work RAM) and the
// register lines must agree frame by frame. A difference names the first
// frame and the first differing register or memory range.
#include <gtest/gtest.h>

#include <utility>

#include "gen_diff.h"

namespace {

using namespace gen_diff;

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
    {"JumpTablesAndRunTimeDisplacements", "gen_tables", 600, ""},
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

// Runs `rom` translated and interpreted: the frames agree, the translated run
// skipped more than `at_least` idle iterations of its wait loops, and both ran
// the same number of instructions.
void expect_skips_exact(const char *rom, int frames, unsigned long long at_least)
{
    const RunOutput t = run_rom(rom, frames, "", false);
    const RunOutput i = run_rom(rom, frames, "", true);
    ASSERT_EQ(t.status, 0);
    ASSERT_EQ(i.status, 0);
    unsigned long long ti = 0, ii = 0, skipped = 0, none = 1;
    ASSERT_EQ(std::sscanf(t.end.c_str(), "end frames=%*d misses=%*d insns=%llu idle=%llu", &ti, &skipped), 2) << t.end;
    ASSERT_EQ(std::sscanf(i.end.c_str(), "end frames=%*d misses=%*d insns=%llu idle=%llu", &ii, &none), 2) << i.end;
    EXPECT_GT(skipped, at_least);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(ti, ii);
    EXPECT_EQ(compare(rom, "", t, i, frames), "");
}

// The wait for the interrupt's RAM flag skips its idle iterations; the run
// stays instruction-exact with the interpreter, not only frame-exact.
TEST(FrameDiffWait, IdleIterationsSkippedWithTheSameInstructionCount)
{
    expect_skips_exact("gen_tables", 120, 10000u);
}

// Loops polling the VDP status skip up to where what they read can change
// (blanking edges, a fill's end, line events, interrupts); each ends at the
// same instruction and moment as on the interpreter.
TEST(FrameDiffWait, StatusPollsSkippedWithTheSameInstructionCount)
{
    expect_skips_exact("gen_status", 120, 20000u);
}

INSTANTIATE_TEST_SUITE_P(Roms, FrameDiffTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The game-like ROM reaches its line-F word after frame 620: both runs take
// vector 11 there, whose handler stops the 68000 with the mask at 7, and the
// frames agree to the end, the ones after the stop included.
TEST(FrameDiffEnd, LineFWordTakesItsVectorInBothRuns)
{
    const RunOutput t = run_rom("gen_game", 640, "", false);
    const RunOutput i = run_rom("gen_game", 640, "", true);
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(i.status, 0);
    EXPECT_FALSE(said(t, "abort"));
    EXPECT_FALSE(said(i, "HALT"));
    ASSERT_EQ(t.hashes.size(), 640u);
    ASSERT_EQ(i.hashes.size(), 640u);
    EXPECT_EQ(compare("gen_game", "", t, i, 640), "");
    // Stopped: work RAM holds still over the last frames.
    EXPECT_EQ(i.hashes[639].substr(i.hashes[639].rfind(',')), i.hashes[630].substr(i.hashes[630].rfind(',')));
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

// ---- routines missing from the translation ---------------------------------
// floor_miss reaches its frame work (and a routine of its vertical-interrupt
// handler) only through computed calls its first build cannot know.

// The missing routines run on the interpreter floor, which keeps the time,
// the interrupts and the line yields of the forced-interpreted run.
TEST(Floor, MissedRoutinesRunFrameExactOnTheFloor)
{
    const RunOutput t = run_rom("floor_miss", 300, "", false);
    const RunOutput i = run_rom("floor_miss", 300, "", true);
    ASSERT_EQ(t.status, 0) << (t.messages.empty() ? "" : t.messages.back());
    ASSERT_EQ(i.status, 0) << (i.messages.empty() ? "" : i.messages.back());
    EXPECT_GT(misses(t), 0) << t.end;
    EXPECT_FALSE(said(t, "[FLOOR]")) << "on by default, and no run declined";
    EXPECT_FALSE(said(t, "dispatch miss"));
    EXPECT_EQ(compare("floor_miss", "", t, i, 300), "");
}

// Switched off, a miss skips the routine: the frame work never happens.
TEST(Floor, SwitchedOffAMissSkipsTheRoutine)
{
    setenv("GENESIS_FLOOR", "0", 1);
    const RunOutput t = run_rom("floor_miss", 30, "", false);
    unsetenv("GENESIS_FLOOR");
    const RunOutput i = run_rom("floor_miss", 30, "", true);
    EXPECT_TRUE(said(t, "[FLOOR] DISABLED via GENESIS_FLOOR=0"));
    char miss[64];
    std::snprintf(miss, sizeof miss, "$%06X", rom_symbol("floor_miss", "frame_work"));
    EXPECT_TRUE(said(t, miss));
    EXPECT_NE(compare("floor_miss", "", t, i, 30), "");
}

// One evidence round: a translated run names the floor's routines in the
// evidence files (the build made floor_miss_round the same way, from its own
// run), and a build generated with them has no miss and stays frame-exact.
TEST(Floor, OneEvidenceRoundLeavesNoMiss)
{
    char dir[] = "/tmp/floor_round_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const RunOutput first = run_rom("floor_miss", 60, std::string("--evidence ") + dir, false);
    ASSERT_EQ(first.status, 0);
    EXPECT_GT(misses(first), 0);
    const std::string toml = std::string(dir) + "/floor_coverage.toml";
    std::string cmd = std::string(PYTHON3) +
                      " -c \"import sys,tomllib; print(*sorted('%06X' % a for a in "
                      "tomllib.load(open(sys.argv[1],'rb'))['functions']['extra']))\" " +
                      toml;
    std::string listed;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[1024];
        while (std::fgets(buf, sizeof buf, p)) listed += buf;
        pclose(p);
    }
    std::system((std::string("rm -rf ") + dir).c_str());
    for (const char *name : {"frame_work", "draw_row", "vbl_extra"}) {
        char a[16];
        std::snprintf(a, sizeof a, "%06X", rom_symbol("floor_miss", name));
        EXPECT_NE(listed.find(a), std::string::npos) << name << " missing from: " << listed;
    }

    const RunOutput t = run_rom("floor_miss_round", 300, "", false);
    const RunOutput i = run_rom("floor_miss_round", 300, "", true);
    ASSERT_EQ(t.status, 0);
    ASSERT_EQ(i.status, 0);
    EXPECT_EQ(misses(t), 0) << t.end;
    EXPECT_EQ(compare("floor_miss_round", "", t, i, 300), "");
}

// The programs in the shapes of real games, before any evidence round: their
// computed transfers (PEA+RTS jumps, JSR (A0) from an interrupt handler into a
// routine's middle, a computed jump into a run of instructions, calls through
// LEA-loaded registers) are entries the generator finds; whatever it would
// still miss runs on the floor. Either way the run is frame-exact with the
// interpreter (floor_miss above shows the floor itself).
struct FloorCase {
    const char *name;
    const char *rom;
    const char *args;
};
const FloorCase kFloorCases[] = {
    {"PeaRts", "asm_flow", "--poke FF00=02"},
    {"HookedInterrupt", "asm_flow", "--poke FF00=08"},
    {"Duff", "asm_flow", "--poke FF00=01"},
    {"CLogicO2", "c_logic_O2", ""},
    {"CDataO2", "c_data_O2", ""},
};

class FloorProgramTest : public ::testing::TestWithParam<FloorCase> {};

TEST_P(FloorProgramTest, ComputedTransfersRunFrameExact)
{
    const FloorCase &c = GetParam();
    const RunOutput t = run_rom(c.rom, 600, c.args, false);
    const RunOutput i = run_rom(c.rom, 600, c.args, true);
    ASSERT_EQ(t.status, 0) << (t.messages.empty() ? "" : t.messages.back());
    ASSERT_EQ(i.status, 0) << (i.messages.empty() ? "" : i.messages.back());
    EXPECT_FALSE(said(t, "[FLOOR]"));
    EXPECT_EQ(compare(c.rom, c.args, t, i, 600), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, FloorProgramTest, ::testing::ValuesIn(kFloorCases),
                         [](const auto &info) { return std::string(info.param.name); });

#ifdef DIVERGENCE_FINDER
// The divergence finder's output and exit status on a runner of asm_compiled.
std::pair<std::string, int> find_divergence(const std::string &runner, int frames)
{
    const std::string cmd = std::string(DIVERGENCE_FINDER) + " " + GEN_RUNNER_DIR + "/" + runner + " " + TEST_ROM_DIR +
                            "/asm_compiled.bin " + std::to_string(frames) + " 2>&1";
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return {out, -1};
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Silent on a faithful build; on the build with one planted fault (the BGE
// after clamp_low's 2-byte CMP emitted as BLT) it names that branch and the
// routine it lies in, with the addresses from the program's symbol table.
TEST(DivergenceFinder, NamesAFlippedBranchAndItsRoutine)
{
    const uint32_t clamp_low = rom_symbol("asm_compiled", "clamp_low");
    ASSERT_NE(clamp_low, 0u);
    const auto [clean, clean_status] = find_divergence("gen_run_asm_compiled", 10);
    EXPECT_EQ(clean_status, 0) << clean;
    EXPECT_NE(clean.find("no divergence in "), std::string::npos) << clean;

    const auto [out, status] = find_divergence("gen_run_asm_compiled_flipped", 10);
    EXPECT_EQ(status, 1) << out;
    char branch[64], routine[64];
    std::snprintf(branch, sizeof branch, "part: $%06X bge", clamp_low + 2);
    std::snprintf(routine, sizeof routine, "in routine func_%06X\n", clamp_low);
    EXPECT_NE(out.find(branch), std::string::npos) << out;
    EXPECT_NE(out.find(routine), std::string::npos) << out;
    EXPECT_NE(out.find("  PC     translated"), std::string::npos) << out;
}
#endif

}  // namespace
