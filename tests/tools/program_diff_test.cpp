// Programs in the shapes of real games (C compiled for the 68000 at -O2 and
// -Os, hand-written assembly) run translated and forced-interpreted in their
// frame runners over 600 frames, in the two steps a user goes through:
//  1. the first build: its misses run on the interpreter floor, so the frame
//     hashes (picture and work RAM), the registers and the sound (the FM and
//     PSG samples) agree every frame, and the run writes its misses to the
//     evidence files;
//  2. the build after one evidence round (gen_run_<rom>_round, generated with
//     the evidence of the first build's run): no miss, and again frame-exact.
//     Third-party images (../shared/real-roms) have no such build: their
//     first build must miss nothing.
// A program that counts its frames at $FF0000 must see that count rise in
// every run, so a freeze fails even where both modes freeze alike.
// CTest runs each case on its own (program_diff.<Case>).
#include <gtest/gtest.h>

#include <vector>

#include "gen_diff.h"

namespace {

using namespace gen_diff;

struct ProgramCase {
    const char *name;
    const char *rom;
    const char *args;  // runner options
    bool sound = false;  // the program makes sound that changes from frame to frame
    int long_frames = 0;  // a main loop played that many frames by ProgramLongPlayTest (0: not)
    bool counts_frames = false;  // the vertical interrupt counts frames in the long at $FF0000
    bool derails = false;  // the program itself goes astray on a 68000: translated must go astray alike
};

// asm_flow, asm_traps and asm_compiled run the parts picked by the byte at
// $FFFF00; asm_stack runs the main loop it picks.
const ProgramCase kCases[] = {
    {"CLogicO2", "c_logic_O2", ""},
    {"CLogicOs", "c_logic_Os", ""},
    {"CDataO2", "c_data_O2", ""},
    {"CDataOs", "c_data_Os", ""},
    {"AsmFlowDuff", "asm_flow", "--poke FF00=01"},
    {"AsmFlowPeaRts", "asm_flow", "--poke FF00=02"},
    {"AsmFlowLongjmp", "asm_flow", "--poke FF00=04"},
    {"AsmFlowHookedInterrupt", "asm_flow", "--poke FF00=08"},
    {"AsmFlowRamCode", "asm_flow", "--poke FF00=10"},
    {"AsmFlowRamTable", "asm_flow", "--poke FF00=20"},
    {"AsmFlowAll", "asm_flow", ""},
    {"CSwitchO2", "c_switch_O2", "", false, 2000},
    {"AsmStackTable", "asm_stack", "--poke FF00=01", false, 2000},
    {"AsmStackPeaRts", "asm_stack", "--poke FF00=02", false, 2000},
    {"AsmStackReplacedReturn", "asm_stack", "--poke FF00=03", false, 2000},
    {"AsmStackDroppedReturn", "asm_stack", "--poke FF00=04", false, 2000},
    {"AsmStackReloadedA7", "asm_stack", "--poke FF00=05", false, 2000},
    {"AsmStackVblankNoRte", "asm_stack", "--poke FF00=06", false, 2000},
    {"AsmStackTrapNoRte", "asm_stack", "--poke FF00=07", false, 2000},
    {"AsmStackPoppedReturn", "asm_stack", "--poke FF00=08", false, 2000},
    {"AsmStackThroughRam", "asm_stack", "--poke FF00=09", false, 6000},
    {"AsmStackResetInTailWait", "asm_stack", "--poke FF00=0A", false, 2000},
    {"AsmStackStageRestart", "asm_stack", "--poke FF00=0B", false, 2000},
    {"HandoverHandlerTrapRts", "asm_handover", "--poke FF00=01", false, 2000},
    {"HandoverRoutineTrapRts", "asm_handover", "--poke FF00=02", false, 2000},
    {"HandoverReloadedAcrossRegisterCall", "asm_handover", "--poke FF00=03", false, 2000},
    {"HandoverRtrBelowTheSlot", "asm_handover", "--poke FF00=04", false, 2000},
    {"HandoverRteOfAFrameNoLevelHolds", "asm_handover", "--poke FF00=05", false, 2000},
    {"AsmTrap", "asm_traps", "--poke FF00=01"},
    {"AsmChk", "asm_traps", "--poke FF00=02"},
    {"AsmTrapv", "asm_traps", "--poke FF00=04"},
    // asm_exceptions: the parts translated code takes natively, then the two
    // it hands to the interpreter (the address error, the trace bit).
    {"ExceptionsNative", "asm_exceptions", "--poke FF00=3F"},
    {"ExceptionsAddressError", "asm_exceptions", "--poke FF00=40"},
    {"ExceptionsTrace", "asm_exceptions", "--poke FF00=80"},
    {"AsmSaveRamZ80", "asm_saveram", ""},
    {"CompiledEntryAbove", "asm_compiled", "--poke FF00=01"},
    {"CompiledRamVector", "asm_compiled", "--poke FF00=02"},
    {"CompiledRamCall", "asm_compiled", "--poke FF00=04"},
    // The soft-reset freeze, its smallest form and with all its shapes, and a
    // random program that went to $000000 after its evidence round.
    {"ResetFreezeSmallest", "asm_reset_freeze_small", "", false, 0, true},
    {"ResetFreezeAllShapes", "asm_reset_freeze", "", false, 0, true},
    // Its vertical-interrupt handler changes D0 unsaved (DIVU, SWAP), so a
    // table index in the main loop becomes a call to $000000, where the
    // 68000 runs the vectors as code and the frame count stops; with the byte
    // at $FFFF00 set the handler keeps D0 and the program plays on.
    {"DispatchZeroAfterRound", "asm_dispatch_zero", "", false, 0, true, true},
    {"DispatchZeroKeptD0", "asm_dispatch_zero", "--poke FF00=01", false, 2000, true},
    // Handlers that send the game elsewhere or switch stacks, nested
    // interrupts, exceptions and RTE used as a return (asm_control's loops).
    {"VblankSendsElsewhere", "asm_vbl_elsewhere", "", false, 0, true},
    {"VblankSwitchesTasks", "asm_vbl_tasks", "", false, 0, true},
    {"VblankSwitchesTasksOnTheFloor", "asm_vbl_tasks", "--poke FF00=01", false, 2000, true},
    {"ControlNestedRising", "asm_control", "--poke FF00=01", false, 0, true},
    {"ControlZeroDivideElsewhere", "asm_control", "--poke FF00=02", false, 0, true},
    {"ControlRotatingTrampoline", "asm_control", "--poke FF00=03", false, 6000, true},
    {"ControlRteReturnOnACallLevel", "asm_control", "--poke FF00=04", false, 0, true},
    {"ControlRteReturnInRam", "asm_control", "--poke FF00=05", false, 0, true},
    // Shrunk from the random programs' horizontal handlers (asm_hblank's loops).
    {"HblankMovemSentElsewhere", "asm_hblank", "--poke FF00=01", false, 0, true},
    {"HblankEndsPastTheLine", "asm_hblank", "--poke FF00=02", false, 0, true},
    {"HblankFloorEndsAtItsRte", "asm_hblank", "--poke FF00=03", false, 2000, true},
    // Shrunk from the random programs: STOP begun with the trace bit set.
    {"StopTracedMask7", "stop_traced", "--poke FF00=01", false, 0, true},
    {"StopTracedMask6", "stop_traced", "--poke FF00=02", false, 0, true},
    {"Z80SoundDriver", "asm_z80_driver", "", true},
    // Third-party images, built only where ../shared/real-roms was found.
    {"RealStarfieldDonut", "real_starfield_donut", "", false, 2000},
    {"RealJoyTest", "real_joy_test", "", false, 2000},
};

constexpr int kFrames = 600;

// Addresses listed by the evidence files of `dir` (every integer in their
// arrays, as Python's tomllib reads them); -1 when a file does not parse.
long evidence_entries(const std::string &dir)
{
    const std::string cmd =
        std::string(PYTHON3) +
        " -c \"import glob,sys,tomllib\n"
        "def n(v): return sum(map(n, v.values())) if isinstance(v, dict) else "
        "sum(isinstance(x, int) for x in v) if isinstance(v, list) else 0\n"
        "print(sum(n(tomllib.load(open(f, 'rb'))) for f in glob.glob(sys.argv[1] + '/*.toml')))\" " +
        dir + " 2>&1";
    long count = -1;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[256];
        if (std::fgets(buf, sizeof buf, p)) count = std::strtol(buf, nullptr, 10);
        if (pclose(p) != 0) count = -1;
    }
    return count;
}

bool has_runner(const std::string &rom)
{
    return access((std::string(GEN_RUNNER_DIR) + "/gen_run_" + rom).c_str(), X_OK) == 0;
}

std::string last_message(const RunOutput &r)
{
    return r.messages.empty() ? "" : r.messages.back();
}

// The runner's option that writes the frame counter at $FF0000 every frame.
const char *watch_arg(const ProgramCase &c) { return c.counts_frames ? " --watch 0" : ""; }

// Empty when the frame counter rose within every kCounterWindow frames of
// the run (or the case keeps none), else where it stood still.
constexpr int kCounterWindow = 32;
std::string counter_stalled(const ProgramCase &c, const RunOutput &r, int frames)
{
    if (!c.counts_frames) return "";
    if (r.watch.size() != (size_t)frames)
        return "the frame counter was read " + std::to_string(r.watch.size()) + " times in " + std::to_string(frames) +
               " frames";
    for (int f = kCounterWindow; f < frames; ++f)
        if (r.watch[f] == r.watch[f - kCounterWindow])
            return "the frame counter at $FF0000 stood at " + std::to_string(r.watch[f]) + " from frame " +
                   std::to_string(f + 1 - kCounterWindow) + " to " + std::to_string(f + 1);
    return "";
}

class ProgramDiffTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramDiffTest, TranslatedFramesMatchInterpretedFramesBeforeAndAfterAnEvidenceRound)
{
    const ProgramCase &c = GetParam();
    if (!has_runner(c.rom))
        GTEST_SKIP() << "no runner for " << c.rom << ": ../shared/real-roms was absent when the build was configured";
    const std::string args = c.args + std::string(watch_arg(c));
    const RunOutput i = run_rom(c.rom, kFrames, args, true);
    ASSERT_EQ(i.status, 0) << last_message(i);
    ASSERT_TRUE(said(i, "[FORCE_INTERP] enabled"));
    ASSERT_FALSE(said(i, "HALT")) << "the interpreter parked the program";
    ASSERT_EQ(i.hashes.size(), (size_t)kFrames);
    const std::string &a = i.hashes[kFrames - 2], &b = i.hashes[kFrames - 1];
    if (c.derails) {
        EXPECT_NE(counter_stalled(c, i, kFrames), "") << "the program no longer goes astray";
    } else {
        EXPECT_EQ(counter_stalled(c, i, kFrames), "") << "interpreted";
        // The program keeps working: its last two frames differ in picture or
        // work RAM (the hash lines past the frame number).
        EXPECT_NE(a.substr(a.find(',')), b.substr(b.find(',')));
    }
    if (c.sound) {
        ASSERT_EQ(i.audio.size(), (size_t)kFrames);
        const std::string &p = i.audio[kFrames - 2], &q = i.audio[kFrames - 1];
        EXPECT_NE(p.substr(p.find(" FM=")), q.substr(q.find(" FM="))) << "the sound stands still";
    }

    // 1. The first build, its misses on the floor, writing evidence.
    char dir[] = "/tmp/program_evidence_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const RunOutput first = run_rom(c.rom, kFrames, args + " --evidence " + dir, false);
    const long listed = evidence_entries(dir);
    std::system((std::string("rm -rf ") + dir).c_str());
    ASSERT_EQ(first.status, 0) << last_message(first);
    if (!c.derails) {
        EXPECT_EQ(counter_stalled(c, first, kFrames), "") << "first build";
    }
    EXPECT_FALSE(said(first, "[FORCE_INTERP]"));
    EXPECT_FALSE(said(first, "[FLOOR]")) << "a floor run was declined";
    EXPECT_EQ(compare(c.rom, c.args, first, i, kFrames), "") << "first build";
    if (misses(first) > 0) { EXPECT_GT(listed, 0) << "misses (" << first.end << ") but no evidence"; }

    // 2. The build after the evidence round; an image built without one
    // (the third-party ones) must miss nothing in its first build.
    const std::string round = std::string(c.rom) + "_round";
    if (!has_runner(round)) {
        EXPECT_EQ(misses(first), 0) << "no evidence-round build: " << first.end;
        return;
    }
    const RunOutput second = run_rom(round, kFrames, args, false);
    ASSERT_EQ(second.status, 0) << last_message(second);
    // Astray, a program may reach what no routine can be ($000000).
    if (!c.derails) {
        EXPECT_EQ(counter_stalled(c, second, kFrames), "") << "after the evidence round";
        EXPECT_EQ(misses(second), 0) << "after the evidence round: " << second.end;
    }
    EXPECT_EQ(compare(round, c.args, second, i, kFrames), "") << "after the evidence round";
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramDiffTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The deepest the game fiber's stack was used (the end line's "stack="), or
// -1 when the line has none.
long stack_used(const RunOutput &r)
{
    const size_t at = r.end.find(" stack=");
    return at == std::string::npos ? -1 : std::strtol(r.end.c_str() + at + 7, nullptr, 10);
}

// A main loop that goes round for hours uses the native stack it used in its
// first minute: 200 frames and ten times as many of the translated build (and of
// the build after the evidence round, where there is one) reach the same
// depth, and the long run agrees with the interpreter's and keeps changing.
class ProgramLongPlayTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramLongPlayTest, TenTimesTheFramesTakeNoMoreNativeStack)
{
    const ProgramCase &c = GetParam();
    if (!has_runner(c.rom))
        GTEST_SKIP() << "no runner for " << c.rom << ": ../shared/real-roms was absent when the build was configured";
    constexpr int kShort = 200;
    const int kLong = c.long_frames;
    // The stack's painted mark is read to the word; a few KiB cover what a
    // frame's work may reach once in a while (a rare path, a signal).
    constexpr long kSlack = 4096;
    const RunOutput i = run_rom(c.rom, kLong, c.args, true);
    ASSERT_EQ(i.status, 0) << last_message(i);
    for (const std::string &rom : {std::string(c.rom), std::string(c.rom) + "_round"}) {
        if (!has_runner(rom)) continue;
        SCOPED_TRACE(rom);
        const RunOutput a = run_rom(rom, kShort, c.args, false), b = run_rom(rom, kLong, c.args, false);
        ASSERT_EQ(a.status, 0) << last_message(a);
        ASSERT_EQ(b.status, 0) << last_message(b);
        const long first = stack_used(a), later = stack_used(b);
        ASSERT_GT(first, 0) << a.end;
        EXPECT_LE(later, first + kSlack) << "after " << kShort << " frames: " << a.end << "\nafter " << kLong
                                         << " frames: " << b.end;
        ASSERT_EQ(b.hashes.size(), (size_t)kLong);
        const std::string &p = b.hashes[kLong - 2], &q = b.hashes[kLong - 1];
        EXPECT_NE(p.substr(p.find(',')), q.substr(q.find(','))) << "the program stands still";
        EXPECT_EQ(compare(rom, c.args, b, i, kLong), "");
    }
}

// The cases with a main loop to play long: the loops of asm_stack and
// c_switch, the task switch a first build runs on the floor, the rotating
// trampoline of asm_control and the third-party images. The loops through work RAM run long enough for an interpreted run
// of them to pass the interpreter's 50,000,000-instruction limit.
std::vector<ProgramCase> long_cases()
{
    std::vector<ProgramCase> v;
    for (const ProgramCase &c : kCases)
        if (c.long_frames) v.push_back(c);
    return v;
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramLongPlayTest, ::testing::ValuesIn(long_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The times the interpreter handed the game back to translated routines (the
// end line's last hand-over count), or -1 when the line has none.
long given_back(const RunOutput &r)
{
    const size_t at = r.end.find("handover=");
    if (at == std::string::npos) return -1;
    const size_t last = r.end.rfind(',');
    return last == std::string::npos || last < at ? -1 : std::strtol(r.end.c_str() + last + 1, nullptr, 10);
}

// A state load restarts the game from the loaded 68000 state, most often in
// a routine that never returns (a C program's main loop, a wait): the
// interpreter runs it only up to its first transfer to a translated
// routine's entry, where the translated routines take the game back, and
// the frames after the load are those of the interpreter after the same
// load.
struct ReloadCase {
    const char *name, *rom, *args;
};
constexpr ReloadCase kReloadCases[] = {
    {"CSwitchO2", "c_switch_O2", ""},
    {"AsmStack", "asm_stack", ""},
    {"RealJoyTest", "real_joy_test", ""},
};

class ProgramStateLoadTest : public ::testing::TestWithParam<ReloadCase> {};

TEST_P(ProgramStateLoadTest, TheInterpreterHandsTheGameBackToTranslatedRoutines)
{
    const ReloadCase &c = GetParam();
    if (!has_runner(c.rom))
        GTEST_SKIP() << "no runner for " << c.rom << ": ../shared/real-roms was absent when the build was configured";
    const std::string args = std::string(c.args) + " --reload-at 100";
    const RunOutput i = run_rom(c.rom, kFrames, args, true);
    ASSERT_EQ(i.status, 0) << last_message(i);
    const RunOutput t = run_rom(c.rom, kFrames, args, false);
    ASSERT_EQ(t.status, 0) << last_message(t);
    EXPECT_GE(given_back(t), 1) << t.end;
    ASSERT_EQ(t.hashes.size(), (size_t)kFrames);
    const std::string &p = t.hashes[kFrames - 2], &q = t.hashes[kFrames - 1];
    EXPECT_NE(p.substr(p.find(',')), q.substr(q.find(','))) << "the program stands still after the load";
    EXPECT_EQ(compare(c.rom, args, t, i, kFrames), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramStateLoadTest, ::testing::ValuesIn(kReloadCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
