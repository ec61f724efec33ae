// Programs in the shapes of real games (C compiled for the 68000 at -O2 and
// -Os, hand-written assembly) run translated and forced-interpreted in their
// frame runners: over 600 frames the frame hashes (picture and work RAM) and
// the registers agree every frame, and the translated run takes no dispatch
// miss. CTest runs each case on its own (program_diff.<Case>).
#include <gtest/gtest.h>

#include "gen_diff.h"

namespace {

using namespace gen_diff;

struct ProgramCase {
    const char *name;
    const char *rom;
    const char *args;  // runner options
};

// asm_flow and asm_traps run the parts picked by the byte at $FFFF00.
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
    {"AsmTrap", "asm_traps", "--poke FF00=01"},
    {"AsmChk", "asm_traps", "--poke FF00=02"},
    {"AsmTrapv", "asm_traps", "--poke FF00=04"},
    {"AsmSaveRamZ80", "asm_saveram", ""},
};

constexpr int kFrames = 600;

class ProgramDiffTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramDiffTest, TranslatedFramesMatchInterpretedFrames)
{
    const ProgramCase &c = GetParam();
    const RunOutput t = run_rom(c.rom, kFrames, c.args, false);
    const RunOutput i = run_rom(c.rom, kFrames, c.args, true);
    ASSERT_EQ(t.status, 0) << (t.messages.empty() ? "" : t.messages.back());
    ASSERT_EQ(i.status, 0) << (i.messages.empty() ? "" : i.messages.back());
    ASSERT_TRUE(said(i, "[FORCE_INTERP] enabled"));
    EXPECT_FALSE(said(i, "HALT")) << "the interpreter parked the program";
    EXPECT_EQ(t.end.substr(0, t.end.find(" insns=")), "end frames=" + std::to_string(kFrames) + " misses=0");
    EXPECT_EQ(compare(c.rom, c.args, t, i, kFrames), "");
    // The program keeps working: its last two frames differ in picture or
    // work RAM (the hash lines past the frame number).
    ASSERT_EQ(i.hashes.size(), (size_t)kFrames);
    const std::string &a = i.hashes[kFrames - 2], &b = i.hashes[kFrames - 1];
    EXPECT_NE(a.substr(a.find(',')), b.substr(b.find(',')));
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramDiffTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
