// The exceptions as the MC68000 user's manual documents them, taken by the
// instruction semantics on a flat memory: the frame stacked, SR after, the
// vector read and the time, in main code (user mode), in a handler and in a
// nested handler traced; STOP begun traced.
#include <gtest/gtest.h>

#include <cstring>

#include "m68k_cycles.h"
#include "m68k_decode.h"
#include "m68k_exec.h"
#include "m68k_flat_mem.h"
#include "m68k_interp.h"

namespace {

constexpr uint32_t kPc = 0x1000;
constexpr uint32_t kOdd = 0x4001;

// Vector v's handler lies at $10000 + $100 v, so the address says which was read.
uint32_t handler_of(uint32_t v) { return 0x10000 + 0x100 * v; }

// Where the exception is taken: SR (mask, S, T) and A7 before it.
struct Context {
    const char *name;
    uint16_t sr;
    uint32_t a7;
};
constexpr Context kContexts[] = {
    {"main code, user mode", 0x0000, 0x8000},
    {"handler, mask 4", 0x2400, 0x7F00},
    {"nested handler, mask 6, traced", 0xA600, 0x7E00},
};

struct Case {
    const char *name;
    uint16_t code[2];
    uint32_t vector;
    uint32_t frame_pc;  // offset from the instruction
    int cycles;         // the manual's exception time, the operand's included
    bool group0;        // the 14-byte address-error frame
    bool write;         // the faulting access was a write
    bool user_only;     // privileged: taken only outside supervisor mode
};
// D0 = 0, D1 = $FFFF, A0 = kOdd, A1 = $4000 (holding 0), CCR V set.
constexpr Case kCases[] = {
    {"address error, word read", {0x3210}, 3, 2, 50, true, false, false},        // MOVE.W (A0),D1
    {"address error, long write", {0x2081}, 3, 2, 50, true, true, false},        // MOVE.L D1,(A0)
    {"illegal instruction", {0x4AFC}, 4, 0, 34, false, false, false},            // ILLEGAL
    {"illegal operand, CLR An", {0x4249}, 4, 0, 34, false, false, false},        // CLR.W A1
    {"illegal operand, PC write", {0x35C0, 0x0010}, 4, 0, 34, false, false, false},  // MOVE.W D0,16(PC)
    {"MOVE from CCR (68010)", {0x42C0}, 4, 0, 34, false, false, false},
    {"zero divide, register", {0x82C0}, 5, 2, 38, false, false, false},          // DIVU D0,D1
    {"zero divide, (An)", {0x82D1}, 5, 2, 38 + 4, false, false, false},          // DIVU (A1),D1
    {"CHK below zero", {0x4380}, 6, 2, 40, false, false, false},                 // CHK D0,D1
    {"TRAPV with V set", {0x4E76}, 7, 2, 34, false, false, false},               // TRAPV
    {"privilege violation", {0x46FC, 0x2700}, 8, 0, 34, false, false, true},     // MOVE #$2700,SR
    {"line A", {0xA123}, 10, 0, 34, false, false, false},
    {"line F", {0xF123}, 11, 0, 34, false, false, false},
    {"TRAP #3", {0x4E43}, 35, 2, 34, false, false, false},
};

class M68kExceptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::fill(FlatMem::mem().begin(), FlatMem::mem().end(), 0);
        std::memset(&g_cpu, 0, sizeof g_cpu);
        for (uint32_t v = 2; v < 48; ++v) {
            FlatMem::write16(v * 4, (uint16_t)(handler_of(v) >> 16));
            FlatMem::write16(v * 4 + 2, (uint16_t)handler_of(v));
        }
    }
    void enter(const Context &ctx, std::initializer_list<uint16_t> code)
    {
        FlatMem::load(kPc, code);
        g_cpu.D[0] = 0;
        g_cpu.D[1] = 0xFFFF;
        g_cpu.A[0] = kOdd;
        g_cpu.A[1] = 0x4000;
        g_cpu.A[7] = ctx.a7;
        g_cpu.SR = (uint16_t)(ctx.sr | kSrV);
    }
    int run() { return step.run(kPc); }
    FlatStep step;
    DecodedInsn &in = step.in;
    M68kExecFacts &facts = step.facts;
    uint32_t &next = step.next;
};

// After the exception, in every context: S set, T cleared, the mask kept; the
// old SR (T included) and the return PC stacked where the manual puts them.
void expect_entered(const Context &ctx, uint32_t vector, uint32_t next, uint32_t frame_pc, bool group0,
                    const std::string &what)
{
    const uint32_t top = ctx.a7 - (group0 ? 14 : 6);
    EXPECT_EQ(next, handler_of(vector)) << what;
    EXPECT_EQ(g_cpu.A[7], top) << what;
    EXPECT_EQ(g_cpu.SR & 0xFF00, (uint16_t)((ctx.sr & 0x0700) | 0x2000)) << what;
    const uint32_t sr_at = top + (group0 ? 8 : 0);
    EXPECT_EQ(FlatMem::read16(sr_at) & 0xFF00, ctx.sr) << what;
    EXPECT_EQ(FlatMem::read32(sr_at + 2), frame_pc) << what;
}

TEST_F(M68kExceptions, EachExceptionStacksItsFrameReadsItsVectorAndTakesItsTime)
{
    for (const Context &ctx : kContexts) {
        for (const Case &c : kCases) {
            if (c.user_only && (ctx.sr & kSrS)) continue;
            SetUp();
            enter(ctx, {c.code[0], c.code[1]});
            const std::string what = std::string(c.name) + " in " + ctx.name;
            ASSERT_EQ(run(), kExecDone) << what;
            EXPECT_EQ(facts.exception, c.vector) << what;
            expect_entered(ctx, c.vector, next, kPc + c.frame_pc, c.group0, what);
            EXPECT_EQ(m68k_total_cycles(in, facts), c.cycles) << what;
            if (!c.group0) continue;
            // Status word: R/W (1 read), I/N (1 not a fetch), the function
            // code of a data access (1 user, 5 supervisor); the access
            // address; the instruction's first word.
            const uint32_t top = g_cpu.A[7];
            const uint16_t fc = (ctx.sr & kSrS) ? 5 : 1;
            EXPECT_EQ(FlatMem::read16(top), (c.write ? 0 : 0x10) | 0x08 | fc) << what;
            EXPECT_EQ(FlatMem::read32(top + 2), kOdd) << what;
            EXPECT_EQ(FlatMem::read16(top + 6), c.code[0]) << what;
        }
    }
}

// Trace: after an instruction that began with T set, vector 9 with the frame
// returning to the next instruction, 34 cycles; after a TRAP it returns to
// the TRAP's handler, whose first instruction has not run. ILLEGAL, which
// did not execute, is not traced.
TEST_F(M68kExceptions, TraceFollowsTheInstructionThatBeganWithTSet)
{
    const Context ctx{"traced", 0xA000, 0x8000};
    enter(ctx, {0x4E71});  // NOP
    ASSERT_EQ(run(), kExecDone);
    int st = kExecDone;
    next = m68k_exec_trace_t<FlatMem>(next, facts, &st);
    EXPECT_EQ(st, kExecDone);
    expect_entered(ctx, 9, next, kPc + 2, false, "NOP traced");
    EXPECT_EQ(kTraceCycles, 34);

    SetUp();
    enter(ctx, {0x4E43});  // TRAP #3
    ASSERT_EQ(run(), kExecDone);
    const uint32_t trap_handler = next;
    next = m68k_exec_trace_t<FlatMem>(next, facts, &st);
    EXPECT_EQ(next, handler_of(9));
    EXPECT_EQ(g_cpu.A[7], 0x8000u - 12);
    EXPECT_EQ(FlatMem::read32(g_cpu.A[7] + 2), trap_handler);
    EXPECT_EQ(FlatMem::read16(g_cpu.A[7]) & 0xFF00, 0x2000);  // the TRAP's SR: T already off

    SetUp();
    enter(ctx, {0x4AFC});  // ILLEGAL
    ASSERT_EQ(run(), kExecDone);
    const uint32_t illegal_handler = next;
    EXPECT_EQ(m68k_exec_trace_t<FlatMem>(next, facts, &st), illegal_handler);
    EXPECT_EQ(g_cpu.A[7], 0x8000u - 6);
}

// STOP begun with T set does not wait (MC68000 manual, STOP): SR takes the
// operand (its unimplemented bits read as zero), then the trace is taken,
// vector 9, its frame's PC past the STOP and its SR the operand's, in STOP's
// 4 cycles and the trace's 34. Once taken it is not taken again after the
// STOP. T in the operand alone traces nothing: that STOP waits, which the
// drivers do.
struct StopCase {
    const char *name;
    uint16_t sr;  // as the STOP begins
    uint32_t a7;
    uint16_t operand;
    bool traced;
    uint16_t stacked;  // the SR in the trace's frame
    uint16_t after;    // the SR the handler begins with
};
constexpr StopCase kStops[] = {
    {"main code, STOP #$A705", 0xA000, 0x8000, 0xA705, true, 0xA705, 0x2705},
    {"main code, STOP #$FFFF", 0xA000, 0x8000, 0xFFFF, true, 0xA71F, 0x271F},
    {"handler, mask 4, STOP #$2613", 0xA400, 0x7F00, 0x2613, true, 0x2613, 0x2613},
    {"main code untraced, STOP #$A700", 0x2000, 0x8000, 0xA700, false, 0, 0},
};

TEST_F(M68kExceptions, StopBegunTracedTakesTheTraceInsteadOfWaiting)
{
    for (const StopCase &c : kStops) {
        SetUp();
        enter(Context{c.name, c.sr, c.a7}, {0x4E72, c.operand});
        const int r = run();
        if (!c.traced) {
            EXPECT_EQ(r, kExecUnsupported) << c.name;
            EXPECT_EQ(g_cpu.SR, c.sr | kSrV) << c.name;
            EXPECT_EQ(g_cpu.A[7], c.a7) << c.name;
            continue;
        }
        ASSERT_EQ(r, kExecDone) << c.name;
        EXPECT_EQ(facts.exception, 9) << c.name;
        EXPECT_EQ(next, handler_of(9)) << c.name;
        EXPECT_EQ(g_cpu.SR, c.after) << c.name;
        EXPECT_EQ(g_cpu.A[7], c.a7 - 6) << c.name;
        EXPECT_EQ(FlatMem::read16(c.a7 - 6), c.stacked) << c.name;
        EXPECT_EQ(FlatMem::read32(c.a7 - 4), kPc + 4) << c.name;
        EXPECT_EQ(m68k_total_cycles(in, facts), 4 + 34) << c.name;
        int st = kExecDone;
        EXPECT_EQ(m68k_exec_trace_t<FlatMem>(next, facts, &st), handler_of(9)) << c.name;
        EXPECT_EQ(g_cpu.A[7], c.a7 - 6) << c.name;
    }
}

// A transfer to an odd address: the fetch there takes the address error,
// the frame's PC and access address both the odd target, the function code
// a program fetch (I/N 0).
TEST_F(M68kExceptions, FetchAtAnOddAddressTakesTheAddressError)
{
    const Context ctx{"handler", 0x2400, 0x8000};
    enter(ctx, {0x4E71});
    ASSERT_EQ(m68k_exec_fetch_fault_t<FlatMem>(0x2001, &next, &facts), kExecDone);
    EXPECT_EQ(facts.exception, 3);
    expect_entered(ctx, 3, next, 0x2001, true, "fetch");
    EXPECT_EQ(FlatMem::read16(g_cpu.A[7]), 0x10 | 6);
    EXPECT_EQ(FlatMem::read32(g_cpu.A[7] + 2), 0x2001u);
}

// An exception whose frame would be stacked at an odd A7: the address error
// that follows cannot be stacked either, and the 68000 halts.
TEST_F(M68kExceptions, OddStackWhileStackingIsADoubleFault)
{
    const Context ctx{"handler", 0x2400, 0x7FFF};
    for (uint16_t op : {(uint16_t)0x4E43, (uint16_t)0x3210}) {  // TRAP #3; MOVE.W (A0),D1
        SetUp();
        enter(ctx, {op});
        EXPECT_EQ(run(), kExecHalted) << std::hex << op;
        EXPECT_EQ(g_cpu.A[7], 0x7FFFu) << std::hex << op;
    }
}

}  // namespace
