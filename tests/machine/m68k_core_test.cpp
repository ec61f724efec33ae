// The interpreter core on a flat memory: decoding, the decisions of the
// execution, and the cycle models (exact costs and the fixed estimate).
#include <gtest/gtest.h>

#include <cstring>

#include "m68k_cycles.h"
#include "m68k_decode.h"
#include "m68k_exec.h"
#include "m68k_flat_mem.h"
#include "m68k_interp.h"

namespace {

constexpr uint32_t kPc = 0x1000;

class M68kCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::fill(FlatMem::mem().begin(), FlatMem::mem().end(), 0);
        std::memset(&g_cpu, 0, sizeof g_cpu);
        g_cpu.A[7] = 0x8000;
        g_cpu.SR = 0x2700;
        g_m68ki_discover_count = 0;
        s_illegal_ea = 0;
    }
    // Decodes and executes the instruction at pc; returns exec's answer.
    int run(uint32_t pc = kPc) { return step.run(pc); }
    FlatStep step;
    DecodedInsn &in = step.in;
    M68kExecFacts &facts = step.facts;
    uint32_t &next = step.next;
};

// STOP is left to the drivers, which wait for the interrupt; the words the
// 68000 does not execute decode with their length (their exceptions are in
// m68k_exception_test.cpp).
TEST_F(M68kCore, StopAnswersOneAndUnknownWordsDecodeWithLength)
{
    struct Case { uint16_t op; int length; } cases[] = {{0x4E72, 4}, {0x4AFC, 2}, {0xA000, 2}, {0xF000, 2}};
    for (auto c : cases) {
        SetUp();
        FlatMem::load(kPc, {c.op, 0x2500});
        M68kRegisters before = g_cpu;
        const int r = run();
        EXPECT_EQ(in.length, c.length) << std::hex << c.op;
        if (c.op != 0x4E72) {
            EXPECT_EQ(r, 0) << std::hex << c.op;
            EXPECT_NE(facts.exception, 0) << std::hex << c.op;
            continue;
        }
        EXPECT_EQ(r, 1);
        EXPECT_EQ(g_m68ki_bad_op, c.op);
        EXPECT_EQ(g_m68ki_bad_pc, kPc);
        EXPECT_EQ(std::memcmp(&before, &g_cpu, sizeof g_cpu), 0);
    }
}

// A zero divisor takes vector 5 with the frame's PC past the division; the
// destination stays, C is cleared.
TEST_F(M68kCore, DivuByZeroTakesItsVectorAndOverflowKeepsDestination)
{
    FlatMem::load(kPc, {0x80C1});  // DIVU D1,D0
    FlatMem::write16(5 * 4, 0x0000);
    FlatMem::write16(5 * 4 + 2, 0x3000);
    g_cpu.D[0] = 0x12345678;
    g_cpu.SR = 0x2700 | kSrC;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(facts.exception, 5);
    EXPECT_EQ(next, 0x3000u);
    EXPECT_EQ(g_cpu.D[0], 0x12345678u);
    EXPECT_EQ(g_cpu.A[7], 0x8000u - 6);
    EXPECT_EQ(FlatMem::read16(0x8000 - 6), 0x2700u);  // C cleared before the stacking
    EXPECT_EQ(FlatMem::read32(0x8000 - 4), kPc + 2);
    EXPECT_EQ(g_cpu.SR, 0x2700);
    EXPECT_EQ(m68k_total_cycles(in, facts), 38);

    // The divisor is read before the exception: (A0)+ has moved.
    SetUp();
    FlatMem::load(kPc, {0x80D8});  // DIVU (A0)+,D0
    g_cpu.A[0] = 0x4000;
    g_cpu.D[0] = 0x12345678;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(facts.exception, 5);
    EXPECT_EQ(g_cpu.A[0], 0x4002u);
    EXPECT_EQ(g_cpu.D[0], 0x12345678u);
    EXPECT_EQ(m68k_total_cycles(in, facts), 38 + 4);

    FlatMem::load(kPc, {0x80C1});
    g_cpu.D[0] = 0x00010000;
    g_cpu.D[1] = 1;
    g_cpu.SR = 0x2700 | kSrZ | kSrC | kSrX;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(g_cpu.D[0], 0x00010000u);
    EXPECT_EQ(g_cpu.SR & 0x1F, kSrN | kSrV | kSrX);
    EXPECT_EQ(m68k_total_cycles(in, facts), 10);

    // $000A0000 / 10 overflows too; from (xxx).W the EA time is added.
    FlatMem::load(kPc, {0x80F8, 0x2000});  // DIVU ($2000).W,D0
    FlatMem::write16(0x2000, 10);
    g_cpu.D[0] = 0x000A0000;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(g_cpu.D[0], 0x000A0000u);
    EXPECT_EQ(m68k_charged_cycles(in, facts), 8);
    EXPECT_EQ(m68k_total_cycles(in, facts), 18);
}

// A branch with displacement byte $FF is the 68000's short form (-1); the
// 32-bit form does not exist on this CPU.
TEST_F(M68kCore, BranchDisplacementFFIsShort)
{
    FlatMem::load(kPc, {0x60FF, 0x1234, 0x5678});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(in.length, 2);
    EXPECT_EQ(next, kPc + 1);

    FlatMem::load(kPc, {0x67FF});  // BEQ.S not taken
    g_cpu.SR = 0x2700;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(next, kPc + 2);
    EXPECT_EQ(m68k_charged_cycles(in, facts), 8);
}

TEST_F(M68kCore, MoveqEncodings)
{
    FlatMem::load(kPc, {0x7180});  // bit 8 set: no MOVEQ, the illegal instruction
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(in.op, (uint32_t)kOpNone);
    EXPECT_EQ(facts.exception, 4);
    SetUp();
    FlatMem::load(kPc, {0x7080});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(g_cpu.D[0], 0xFFFFFF80u);
    EXPECT_EQ(g_cpu.SR & 0x1F, kSrN);
}

TEST_F(M68kCore, RtrTakesFiveConditionBits)
{
    FlatMem::load(kPc, {0x4E77});
    FlatMem::load(0x8000, {0x00FF, 0x0000, 0x2000});
    g_cpu.SR = 0x2700;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(g_cpu.SR, 0x271F);
    EXPECT_EQ(next, 0x2000u);
    EXPECT_EQ(g_cpu.A[7], 0x8006u);
}

TEST_F(M68kCore, NegxOfZeroWithX)
{
    FlatMem::load(kPc, {0x4080});  // NEGX.L D0
    g_cpu.SR = 0x2700 | kSrX;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(g_cpu.D[0], 0xFFFFFFFFu);
    EXPECT_EQ(g_cpu.SR & 0x1F, kSrX | kSrN | kSrC);
    // A zero result leaves Z as it was.
    g_cpu.D[0] = 0;
    g_cpu.SR = 0x2700 | kSrZ;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(g_cpu.SR & 0x1F, kSrZ);
}

TEST_F(M68kCore, TrapStacksAndVectors)
{
    FlatMem::load(kPc, {0x4E45});  // TRAP #5
    FlatMem::write32(0x94, 0x00123456);
    g_cpu.SR = 0x0000;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(g_cpu.A[7], 0x8000u - 6);
    EXPECT_EQ(FlatMem::read16(0x7FFA), 0x0000u);
    EXPECT_EQ(FlatMem::read32(0x7FFC), kPc + 2);
    EXPECT_EQ(g_cpu.SR, 0x2000);
    EXPECT_EQ(next, 0x123456u);
    EXPECT_EQ(m68k_charged_cycles(in, facts), 34);
}

// In user mode a privileged instruction reads nothing and changes nothing but
// takes vector 8, stacking its own address.
TEST_F(M68kCore, PrivilegedInstructionsInUserModeTakeVector8)
{
    const uint16_t cases[][2] = {
        {0x46FC, 0x2700},  // MOVE #$2700,SR
        {0x46D8, 0},       // MOVE (A0)+,SR
        {0x007C, 0x0700},  // ORI #$0700,SR
        {0x027C, 0xF8FF},  // ANDI #$F8FF,SR
        {0x0A7C, 0x0010},  // EORI #$0010,SR
        {0x4E60, 0},       // MOVE A0,USP
        {0x4E70, 0},       // RESET
        {0x4E73, 0},       // RTE
        {0x4E72, 0x2700},  // STOP #$2700
    };
    for (auto c : cases) {
        SetUp();
        FlatMem::load(kPc, {c[0], c[1]});
        FlatMem::write32(0x20, 0x00004444);
        g_cpu.SR = 0x0015;
        g_cpu.A[0] = 0x6000;
        EXPECT_EQ(run(), 0) << std::hex << c[0];
        EXPECT_EQ(next, 0x4444u) << std::hex << c[0];
        EXPECT_EQ(g_cpu.A[0], 0x6000u) << std::hex << c[0];
        EXPECT_EQ(g_cpu.USP, 0u) << std::hex << c[0];
        EXPECT_EQ(g_cpu.A[7], 0x8000u - 6) << std::hex << c[0];
        EXPECT_EQ(FlatMem::read16(0x7FFA), 0x0015u) << std::hex << c[0];
        EXPECT_EQ(FlatMem::read32(0x7FFC), kPc) << std::hex << c[0];
        EXPECT_EQ(g_cpu.SR, 0x2015) << std::hex << c[0];
        EXPECT_EQ(facts.exception, 8) << std::hex << c[0];
        EXPECT_EQ(m68k_charged_cycles(in, facts), 34) << std::hex << c[0];
    }
}

// MOVE from SR is not privileged on the 68000.
TEST_F(M68kCore, MoveFromSrRunsInUserMode)
{
    FlatMem::load(kPc, {0x40C0});  // MOVE SR,D0
    g_cpu.SR = 0x0015;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(g_cpu.D[0], 0x0015u);
    EXPECT_EQ(facts.exception, 0);
}

TEST_F(M68kCore, DiscoveryListsDistinctTargetsUpTo512)
{
    FlatMem::load(kPc, {0x4EB9, 0x0000, 0x3000});  // JSR $3000.L
    run();
    run();
    EXPECT_EQ(g_m68ki_discover_count, 1);
    EXPECT_EQ(g_m68ki_discover[0], 0x3000u);
    EXPECT_EQ(g_cpu.A[7], 0x8000u - 8);  // both pushed

    for (uint32_t i = 1; i < 600; ++i) {
        FlatMem::load(kPc, {0x4EF9, 0x0000, (uint16_t)(0x3000 + 2 * i)});  // JMP
        run();
    }
    EXPECT_EQ(g_m68ki_discover_count, 512);
    EXPECT_EQ(g_m68ki_discover[511], 0x3000u + 2 * 511);
}

// Operands outside the classes the MC68000 manual gives each instruction
// make the word illegal (vector 4, nothing changed); the look-alikes it does
// take decode as themselves.
TEST_F(M68kCore, OperandsOutsideTheirClassAreIllegal)
{
    struct Case { uint16_t word; bool legal; const char *what; } cases[] = {
        {0x4249, false, "CLR.W A1"},
        {0x0888, false, "BCLR #n,A0"},
        {0x083C, false, "BTST #n,#imm"},
        {0x013C, true, "BTST D0,#imm"},
        {0x083A, true, "BTST #n,d16(PC)"},
        {0x01FA, false, "BSET D0,d16(PC)"},
        {0x1008, false, "MOVE.B A0,D0"},
        {0x3008, true, "MOVE.W A0,D0"},
        {0x1040, false, "MOVEA.B D0,A0"},
        {0x35C0, false, "MOVE.W D0,d16(PC)"},
        {0x303D, false, "MOVE.W mode 7.5,D0"},
        {0x41D8, false, "LEA (A0)+,A0"},
        {0x4EC0, false, "JMP D0"},
        {0x487C, false, "PEA #imm"},
        {0x4898, false, "MOVEM.W regs,(A0)+"},
        {0x48A0, true, "MOVEM.W regs,-(A0)"},
        {0x4CA0, false, "MOVEM.W -(A0),regs"},
        {0x4CBA, true, "MOVEM.W d16(PC),regs"},
        {0x4C80, false, "MOVEM.W D0,regs"},
        {0x4880, true, "EXT.W D0"},
        {0x4A48, false, "TST.W A0 (68020)"},
        {0x4A7C, false, "TST.W #imm (68020)"},
        {0x0C7A, false, "CMPI.W #,d16(PC) (68020)"},
        {0x42C0, false, "MOVE CCR,D0 (68010)"},
        {0x40C0, true, "MOVE SR,D0"},
        {0x44FC, true, "MOVE #imm,CCR"},
        {0x41BC, true, "CHK #imm,D0"},
        {0x80FC, true, "DIVU #imm,D0"},
        {0x5208, false, "ADDQ.B #1,A0"},
        {0x5248, true, "ADDQ.W #1,A0"},
        {0xB008, false, "CMP.B A0,D0"},
        {0xB03A, true, "CMP.B d16(PC),D0"},
        {0xD008, false, "ADD.B A0,D0"},
        {0xD048, true, "ADD.W A0,D0"},
        {0xD17A, false, "ADD.W D0,d16(PC)"},
        {0xC380, false, "AND.L D1,D0 as Dn,<ea>"},
        {0x8340, false, "OR.W D1,D0 as Dn,<ea>"},
        {0xB348, true, "CMPM.W (A0)+,(A1)+"},
        {0xB1C8, true, "CMPA.L A0,A0"},
        {0xB17C, false, "EOR.W D0,#imm"},
        {0x54C8, true, "DBCC D0"},
        {0x54FA, false, "SCC d16(PC)"},
        {0xE0D0, true, "ASR.W (A0)"},
        {0xE0C0, false, "ASR.W D0 as memory"},
        {0xE8D0, false, "bit field (68020)"},
        {0x0A3C, true, "EORI #,CCR"},
        {0x0ABC, false, "EORI.L #,#imm"},
    };
    for (const Case &c : cases) {
        SetUp();
        FlatMem::load(kPc, {c.word, 0x0010, 0x0010});
        FlatMem::write16(4 * 4, 0x0000);
        FlatMem::write16(4 * 4 + 2, 0x3000);
        g_cpu.A[0] = 0x4000;
        g_cpu.A[1] = 0x1234;
        const M68kRegisters before = g_cpu;
        EXPECT_EQ(run(), 0) << c.what;
        if (c.legal) {
            EXPECT_NE(in.op, (uint32_t)kOpNone) << c.what;
            EXPECT_NE(facts.exception, 4) << c.what;
            continue;
        }
        EXPECT_EQ(in.op, (uint32_t)kOpNone) << c.what;
        EXPECT_EQ(facts.exception, 4) << c.what;
        EXPECT_EQ(next, 0x3000u) << c.what;
        EXPECT_EQ(FlatMem::read32(0x8000 - 4), kPc) << c.what;  // the frame returns to the word itself
        EXPECT_EQ(std::memcmp(before.D, g_cpu.D, sizeof g_cpu.D), 0) << c.what;
        EXPECT_EQ(std::memcmp(before.A, g_cpu.A, 7 * sizeof g_cpu.A[0]), 0) << c.what;
        EXPECT_EQ(s_illegal_ea, 0) << c.what;
    }
}

TEST_F(M68kCore, ByteThroughStackPointerMovesTwo)
{
    FlatMem::load(kPc, {0x1F00});  // MOVE.B D0,-(A7)
    g_cpu.D[0] = 0xAB;
    run();
    EXPECT_EQ(g_cpu.A[7], 0x7FFEu);
    EXPECT_EQ(FlatMem::read8(0x7FFE), 0xABu);
    EXPECT_EQ(FlatMem::read8(0x7FFF), 0u);
}

TEST_F(M68kCore, MoveToCcrKeepsSystemByte)
{
    FlatMem::load(kPc, {0x44FC, 0x0000});  // MOVE #0,CCR
    g_cpu.SR = 0x251F;
    run();
    EXPECT_EQ(g_cpu.SR, 0x2500);
    EXPECT_EQ(m68k_charged_cycles(in, facts), 16);
}

TEST_F(M68kCore, DbfCountsAndCharges)
{
    // DBF D0,* with D0 = 0: falls through at once, charging the expiry.
    FlatMem::load(kPc, {0x51C8, 0xFFFE});
    g_cpu.D[0] = 0xABCD0000;
    run();
    EXPECT_EQ(next, kPc + 4);
    EXPECT_EQ(g_cpu.D[0], 0xABCDFFFFu);
    EXPECT_EQ(m68k_charged_cycles(in, facts), 14);
    g_cpu.D[0] = 2;
    run();
    EXPECT_EQ(next, kPc);
    EXPECT_EQ(m68k_charged_cycles(in, facts), 10);
    EXPECT_EQ(m68k_nominal_cycles(in), 10);
}

TEST_F(M68kCore, RegisterShiftByZero)
{
    FlatMem::load(kPc, {0xE368});  // LSL.W D1,D0
    g_cpu.D[0] = 0x8001;
    g_cpu.D[1] = 64;  // mod 64 = 0
    g_cpu.SR = 0x2700 | kSrX | kSrC;
    run();
    EXPECT_EQ(g_cpu.D[0], 0x8001u);
    EXPECT_EQ(g_cpu.SR & 0x1F, kSrX | kSrN);
    EXPECT_EQ(m68k_charged_cycles(in, facts), 6);
    FlatMem::load(kPc, {0xE3A8});  // LSL.L D1,D0
    run();
    EXPECT_EQ(m68k_charged_cycles(in, facts), 8);
    g_cpu.D[1] = 5;
    run();
    EXPECT_EQ(m68k_charged_cycles(in, facts), 18);
}

// The generator's constants: nominal N, extra E, charged C (static cases).
TEST(M68kCycles, TranslatedModelTable)
{
    struct Case {
        std::initializer_list<uint16_t> words;
        int nominal, extra, charged;
    } cases[] = {
        {{0x31FC, 0x1234, 0x2000}, 16, 0, 16},          // MOVE.W #imm,(xxx).W
        {{0x4278, 0x2000}, 16, 0, 16},                  // CLR.W (xxx).W
        {{0x4298}, 20, 0, 20},                          // CLR.L (A0)+
        {{0x41F8, 0x2000}, 8, 0, 8},                    // LEA (xxx).W,A0
        {{0x303C, 0x1234}, 8, 0, 8},                    // MOVE.W #imm,D0
        {{0x7001}, 4, 0, 4},                            // MOVEQ
        {{0x4A78, 0x2000}, 12, 0, 12},                  // TST.W (xxx).W
        {{0x52B8, 0x2000}, 24, 0, 24},                  // ADDQ.L #1,(xxx).W
        {{0x5380}, 8, 0, 8},                            // SUBQ.L #1,D0
        {{0xE988}, 16, 0, 16},                          // LSL.L #4,D0
        {{0x0839, 0x0003, 0x0000, 0x2000}, 20, 0, 20},  // BTST #imm,(xxx).L
        {{0x13FC, 0x0012, 0x0000, 0x2000}, 20, 0, 20},  // MOVE.B #imm,(xxx).L
        {{0x46FC, 0x2500}, 16, 0, 16},                  // MOVE #imm,SR
        {{0x44C0}, 12, 0, 12},                          // MOVE D0,CCR
        {{0x44FC, 0x0000}, 16, 0, 16},                  // MOVE #imm,CCR
        {{0x4EB8, 0x2000}, 18, 0, 18},                  // JSR (xxx).W
        {{0x6100, 0x0010}, 18, 0, 18},                  // BSR.W
        {{0x4E90}, 16, 0, 16},                          // JSR (A0)
        {{0x4ED0}, 8, 0, 8},                            // JMP (A0)
        {{0x4EF0, 0x0000}, 14, 0, 14},                  // JMP d8(A0,D0.W)
        {{0x4EFB, 0x0000}, 14, 0, 14},                  // JMP d8(PC,D0.W)
        {{0x4E75}, 16, 0, 16},                          // RTS
        {{0x4E73}, 20, 0, 20},                          // RTE
        {{0x4E72, 0x2500}, 4, 0, 4},                    // STOP
        {{0x48E7, 0x7FFE}, 120, 112, 120},              // MOVEM.L D1-D7/A0-A6,-(A7)
        {{0x4CDF, 0x7FFE}, 124, 112, 124},              // MOVEM.L (A7)+,D1-D7/A0-A6
        {{0xC0C1}, 54, 0, 38},                          // MULU D1,D0 (source 0)
        {{0x80C1}, 140, 0, 0},                          // DIVU D1,D0 (division time apart)
        {{0x81C1}, 158, 0, 0},                          // DIVS D1,D0
        {{0xE368}, 14, 0, 6},                           // LSL.W D1,D0 (count 0)
        {{0xE3A8}, 16, 0, 8},                           // LSL.L D1,D0 (count 0)
        {{0xF000}, 34, 0, 34},                          // line F
    };
    for (const auto &c : cases) {
        FlatMem::load(kPc, c.words);
        DecodedInsn in;
        m68k_decode_t<FlatMem>(kPc, &in);
        M68kCost cost = m68k_insn_cost(in, M68kExecFacts{});
        EXPECT_EQ(cost.nominal, c.nominal) << std::hex << *c.words.begin();
        EXPECT_EQ(cost.extra, c.extra) << std::hex << *c.words.begin();
        EXPECT_EQ(cost.charged, c.charged) << std::hex << *c.words.begin();
    }
}

TEST(M68kCycles, BranchCosts)
{
    DecodedInsn in;
    FlatMem::load(kPc, {0x6604});  // BNE.S
    m68k_decode_t<FlatMem>(kPc, &in);
    M68kExecFacts f{};
    EXPECT_EQ(m68k_charged_cycles(in, f), 8);
    f.taken = 1;
    EXPECT_EQ(m68k_charged_cycles(in, f), 10);
    FlatMem::load(kPc, {0x6600, 0x0100});  // BNE.W
    m68k_decode_t<FlatMem>(kPc, &in);
    f.taken = 0;
    EXPECT_EQ(m68k_charged_cycles(in, f), 12);
    EXPECT_EQ(m68k_nominal_cycles(in), 10);
}

TEST(M68kCycles, MultiplyAndDivideTimes)
{
    EXPECT_EQ(m68k_mul_cycles(false, 0xFFFF), 38 + 32);
    EXPECT_EQ(m68k_mul_cycles(true, 0x5555), 38 + 32);  // every bit differs from the one below
    EXPECT_EQ(m68k_mul_cycles(true, 0xFFFF), 38 + 2);
    EXPECT_EQ(m68k_divu_cycles(0x00010000, 0), 10);
    EXPECT_EQ(m68k_divu_cycles(0x00010000, 1), 10);
    EXPECT_EQ(m68k_divs_cycles(0xFFFFFFFF, 0), 18);
}

TEST(M68kEstimate, FixedModelExamples)
{
    struct Case {
        std::initializer_list<uint16_t> words;
        int cycles;
    } cases[] = {
        {{0x2320}, 24},          // MOVE.L -(A0),-(A1)
        {{0x3300}, 10},          // MOVE.W D0,-(A1)
        {{0xD090}, 14},          // ADD.L (A0),D0
        {{0xE148}, 22},          // LSL.W #8,D0
        {{0x4890, 0x00FF}, 44},  // MOVEM.W D0-D7,(A0)
        {{0x4250}, 4},           // CLR.W (A0)
        {{0xB308}, 4},           // CMPM.B (A0)+,(A1)+
        {{0x4E72, 0x2500}, -1},  // STOP: never charged
    };
    for (const auto &c : cases) {
        FlatMem::load(kPc, c.words);
        DecodedInsn in;
        m68k_decode_t<FlatMem>(kPc, &in);
        EXPECT_EQ(interp_estimate_cycles(in), c.cycles) << std::hex << *c.words.begin();
    }
}

}  // namespace
