// The interpreter drivers on the machine's bus: framed runs, handler runs,
// the forced-interpreter switch and the forced mode's interrupt entry.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "m68k_interp.h"
#include "machine_records.h"

namespace {

void rom_words(uint32_t a, std::initializer_list<uint16_t> words)
{
    for (uint16_t w : words) {
        g_rom[a] = (uint8_t)(w >> 8);
        g_rom[a + 1] = (uint8_t)w;
        a += 2;
    }
}

void rom_long(uint32_t a, uint32_t v) { rom_words(a, {(uint16_t)(v >> 16), (uint16_t)v}); }

void ram_long(uint32_t a, uint32_t v)
{
    for (int i = 0; i < 4; ++i) g_ram[(a + i) & 0xFFFF] = (uint8_t)(v >> (24 - 8 * i));
}

uint32_t ram_long_at(uint32_t a)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | g_ram[(a + i) & 0xFFFF];
    return v;
}

class InterpDrivers : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(g_rom, 0, sizeof g_rom);
        std::memset(g_ram, 0, sizeof g_ram);
        std::memset(&g_cpu, 0, sizeof g_cpu);
        g_cpu.SR = 0x2700;
        g_cpu.A[7] = 0xFFFE00;
        g_line_slice_budget = LineSliceBudget{};
        g_cycles.vblank_threshold = 0xFFFFFFFF;
        g_cycles.accumulator = 0;
        g_cycles.counter = 0;
        g_cycles.insns = 0;
    }
};

TEST_F(InterpDrivers, FramedLoneRtsExecutesNothing)
{
    rom_words(0x1000, {0x4E75});
    ram_long(0xFE00, 0x00012346);
    uint32_t out = 1;
    EXPECT_EQ(m68k_interp_run_framed(0x1000, &out), kInterpReturned);
    EXPECT_EQ(out, 0x012346u);
    EXPECT_EQ(g_cpu.A[7], 0xFFFE00u);
    EXPECT_EQ(g_cycles.counter, 0u);
    EXPECT_EQ(g_cycles.insns, 0u);
    EXPECT_EQ(g_m68ki_insn_count, 0u);
}

TEST_F(InterpDrivers, FramedNestedCallReturnsAtOuterRts)
{
    rom_words(0x1000, {0x4EB8, 0x1010, 0x4E75});  // JSR ($1010).W; RTS
    rom_words(0x1010, {0x5280, 0x4E75});          // ADDQ.L #1,D0; RTS
    ram_long(0xFE00, 0x00020000);
    uint32_t out = 0;
    EXPECT_EQ(m68k_interp_run_framed(0x1000, &out), kInterpReturned);
    EXPECT_EQ(out, 0x020000u);
    EXPECT_EQ(g_cpu.D[0], 1u);
    EXPECT_EQ(g_cpu.PC, 0x1004u);
    EXPECT_EQ(g_cpu.A[7], 0xFFFE00u);
    EXPECT_EQ(g_m68ki_insn_count, 3u);
    EXPECT_EQ(g_m68ki_discover_count, 1);
    EXPECT_EQ(g_cycles.counter, 26u + 8 + 16);  // estimates: JSR (xxx).W, ADDQ.L, RTS
}

TEST_F(InterpDrivers, FramedStops)
{
    uint32_t out = 7;
    rom_words(0x1000, {0x4E71, 0x4E72, 0x2500});  // NOP; STOP #$2500
    EXPECT_EQ(m68k_interp_run_framed(0x1000, &out), kInterpUnsupported);
    EXPECT_EQ(g_m68ki_bad_op, 0x4E72);
    EXPECT_EQ(g_m68ki_bad_pc, 0x1002u);
    EXPECT_EQ(out, 0u);

    rom_words(0x1000, {0x4EF9, 0x0040, 0x0000});  // JMP $400000
    EXPECT_EQ(m68k_interp_run_framed(0x1000, &out), kInterpLeftCode);
    EXPECT_EQ(g_m68ki_bad_pc, 0x400000u);

    // CLR.W A1 is no instruction of the 68000's: it takes vector 4, whose
    // handler here leaves ROM and work RAM.
    rom_long(0x10, 0x2000);
    rom_words(0x2000, {0x4EF9, 0x0040, 0x0000});  // JMP $400000
    rom_words(0x1000, {0x4249});                   // CLR.W A1
    EXPECT_EQ(m68k_interp_run_framed(0x1000, &out), kInterpLeftCode);
    EXPECT_EQ(g_m68ki_bad_pc, 0x400000u);
    EXPECT_EQ(ram_long_at(g_cpu.A[7] + 2), 0x1000u);
}

// A jump to an odd address outside ROM and work RAM is not a PC that left
// them: its fetch takes the address error, as at any odd address, and the
// handler runs (here it jumps off to $400000, which does leave them).
TEST_F(InterpDrivers, FramedJumpToAnOddAddressAnywhereTakesTheAddressError)
{
    uint32_t out = 0;
    rom_long(0x0C, 0x2000);
    rom_words(0x2000, {0x4EF9, 0x0040, 0x0000});  // JMP $400000
    rom_words(0x1000, {0x4EF9, 0x00A2, 0x0005});  // JMP $A20005
    EXPECT_EQ(m68k_interp_run_framed(0x1000, &out), kInterpLeftCode);
    EXPECT_EQ(g_m68ki_bad_pc, 0x400000u);
    EXPECT_EQ(g_cpu.A[7], 0xFFFE00u - 14);
    EXPECT_EQ(ram_long_at(g_cpu.A[7] + 2), 0xA20005u);   // the access address
    EXPECT_EQ(ram_long_at(g_cpu.A[7] + 10), 0xA20005u);  // the frame's PC
}

// The frame an interrupt entry stacked below $FFFE00: SR $2500, return $001234.
void stack_interrupt_frame()
{
    g_cpu.A[7] = 0xFFFE00 - 6;
    g_ram[0xFDFA] = 0x25;
    g_ram[0xFDFB] = 0x00;
    ram_long(0xFDFC, 0x00001234);
    g_cpu.SR = 0x2600;
}

TEST_F(InterpDrivers, HandlerTrapRoutineReturnsToTheHandler)
{
    rom_long(0x78, 0x2000);
    rom_long(0x80, 0x2100);                       // TRAP #0 vector
    rom_words(0x2000, {0x4E40, 0x4E71, 0x4E73});  // TRAP #0; NOP; RTE
    rom_words(0x2100, {0x4E71, 0x4E73});          // NOP; RTE
    stack_interrupt_frame();
    m68k_interp_take_interrupt(6);
    EXPECT_EQ(g_cpu.PC, 0x1234u);  // the handler's own RTE ended it, not the trap routine's
    EXPECT_EQ(g_cpu.SR, 0x2500);
    EXPECT_EQ(g_cpu.A[7], 0xFFFE00u);
    // TRAP 34, NOP 4, the trap routine's RTE 20, NOP 4, then the handler's RTE 20.
    EXPECT_EQ(g_cycles.counter, 34u + 4 + 20 + 4 + 20);
    EXPECT_EQ(g_cycles.insns, 5u);
}

// An address error inside the handler: its routine returns as such routines
// do, dropping the 8 bytes of access information above the SR first, and
// sends the handler on past the faulting MOVE. That RTE is the routine's, not
// the handler's, which goes on to its own.
TEST_F(InterpDrivers, HandlerAddressErrorRoutineReturnsToTheHandler)
{
    rom_long(0x78, 0x2000);
    rom_long(0x0C, 0x2100);  // address error vector
    // LEA $FF0005,A0; MOVE.W (A0),D0; ADDQ.L #1,D3; RTE
    rom_words(0x2000, {0x41F9, 0x00FF, 0x0005, 0x3010, 0x5283, 0x4E73});
    // ADDQ.L #8,A7; MOVE.L #$2008,2(A7); RTE
    rom_words(0x2100, {0x508F, 0x2F7C, 0x0000, 0x2008, 0x0002, 0x4E73});
    stack_interrupt_frame();
    m68k_interp_take_interrupt(6);
    EXPECT_EQ(g_cpu.D[3], 1u) << "the handler went on past the fault";
    EXPECT_EQ(g_cpu.PC, 0x1234u);
    EXPECT_EQ(g_cpu.SR, 0x2500);
    EXPECT_EQ(g_cpu.A[7], 0xFFFE00u);
}

// A STOP the handler begins with T set (ORI just before it) does not wait:
// the trace is taken past it, with its operand as SR, and the handler goes on
// to its RTE.
TEST_F(InterpDrivers, HandlerStopBegunTracedTakesTheTrace)
{
    rom_long(0x78, 0x2000);
    rom_long(0x24, 0x2100);                                       // trace vector
    rom_words(0x2000, {0x007C, 0x8000, 0x4E72, 0x2700, 0x4E71, 0x4E73});  // ORI #$8000,SR; STOP #$2700; NOP; RTE
    rom_words(0x2100, {0x5283, 0x4E73});                          // ADDQ.L #1,D3; RTE
    stack_interrupt_frame();
    m68k_interp_take_interrupt(6);
    EXPECT_EQ(g_cpu.D[3], 1u) << "the trace handler ran once";
    EXPECT_EQ(g_cpu.PC, 0x1234u);
    EXPECT_EQ(g_cpu.SR, 0x2500);
    EXPECT_EQ(g_cpu.A[7], 0xFFFE00u);
    // ORI 20, STOP 4 and its trace 34, ADDQ.L 8, RTE 20, NOP 4, RTE 20.
    EXPECT_EQ(g_cycles.counter, 20u + 4 + 34 + 8 + 20 + 4 + 20);
    EXPECT_EQ(g_cycles.insns, 6u);
}

TEST_F(InterpDrivers, HandlerChkAndTrapvRoutinesReturn)
{
    rom_long(0x78, 0x2000);
    rom_long(0x18, 0x2100);  // CHK vector
    rom_long(0x1C, 0x2100);  // TRAPV vector
    // MOVEQ #-1,D0; CHK #5,D0; ORI #2,CCR; TRAPV; RTE
    rom_words(0x2000, {0x70FF, 0x41BC, 0x0005, 0x003C, 0x0002, 0x4E76, 0x4E73});
    rom_words(0x2100, {0x4E71, 0x4E73});  // NOP; RTE
    stack_interrupt_frame();
    m68k_interp_take_interrupt(6);
    EXPECT_EQ(g_cpu.PC, 0x1234u);  // both routines returned to the handler, whose RTE ended it
    EXPECT_EQ(g_cpu.A[7], 0xFFFE00u);
    // MOVEQ 4, CHK below zero 40 + 4 (#imm), NOP 4, RTE 20, ORI to CCR 20,
    // TRAPV taken 34, NOP 4, RTE 20, the handler's RTE 20.
    EXPECT_EQ(g_cycles.counter, 4u + 44 + 4 + 20 + 20 + 34 + 4 + 20 + 20);
    EXPECT_EQ(g_cycles.insns, 9u);
}

// A handler that jumps out of ROM and work RAM halts the run (with no
// scheduler to park on, the process ends).
TEST_F(InterpDrivers, HandlerLeavingCodeHalts)
{
    rom_long(0x78, 0x2000);
    rom_words(0x2000, {0x4EF9, 0x0040, 0x0000});  // JMP $400000
    stack_interrupt_frame();
    EXPECT_DEATH(m68k_interp_take_interrupt(6), "HALT at PC=\\$400000 .*the 68000 left ROM and work RAM");
}

TEST(InterpSwitch, ForceInterpValues)
{
    struct Case { const char *v; int on; } cases[] = {
        {nullptr, 0}, {"", 0}, {"0", 0}, {"00", 0}, {"1", 1}, {"yes", 1}};
    for (auto c : cases) EXPECT_EQ(genesis_force_interp_parse(c.v), c.on) << (c.v ? c.v : "(unset)");
}

// Forced mode's interrupt entry: the handler runs through its own RTE, with
// exact costs, and the interrupted state comes back from the stacked frame.
TEST_F(InterpDrivers, TakeInterruptRunsHandlerThroughRte)
{
    rom_long(0x78, 0x3000);
    rom_words(0x3000, {0x52B9, 0x00FF, 0x0000, 0x4E73});  // ADDQ.L #1,$FF0000; RTE
    stack_interrupt_frame();
    m68k_interp_take_interrupt(6);
    EXPECT_EQ(g_cpu.PC, 0x1234u);
    EXPECT_EQ(g_cpu.SR, 0x2500);
    EXPECT_EQ(g_cpu.A[7], 0xFFFE00u);
    EXPECT_EQ(ram_long_at(0), 1u);
    EXPECT_EQ(g_cycles.counter, 28u + 20);
    EXPECT_EQ(g_cycles.accumulator, 48u);
    EXPECT_EQ(g_cycles.insns, 2u);
}

// Code in work RAM rewritten between runs runs as rewritten: a new opcode, the
// same opcode with new extension words, and a shorter instruction in its place.
TEST_F(InterpDrivers, RewrittenWorkRamCodeRunsAsRewritten)
{
    rom_long(0x78, 0xFF1000);
    struct Case {
        std::initializer_list<uint16_t> code;
        uint32_t at_0, at_4, d0;
    };
    const Case cases[] = {
        {{0x52B9, 0x00FF, 0x0000, 0x4E73}, 1, 0, 0},  // ADDQ.L #1,$FF0000; RTE
        {{0x52B9, 0x00FF, 0x0000, 0x4E73}, 2, 0, 0},  // the same again
        {{0x52B9, 0x00FF, 0x0004, 0x4E73}, 2, 1, 0},  // ADDQ.L #1,$FF0004; RTE
        {{0x7007, 0x4E73}, 2, 1, 7},                  // MOVEQ #7,D0; RTE
        {{0x5480, 0x4E73}, 2, 1, 9},                  // ADDQ.L #2,D0; RTE
    };
    for (const Case &c : cases) {
        uint32_t a = 0x1000;
        for (uint16_t w : c.code) {
            g_ram[a++] = (uint8_t)(w >> 8);
            g_ram[a++] = (uint8_t)w;
        }
        g_cpu.A[7] = 0xFFFE00 - 6;
        g_ram[0xFDFA] = 0x27;
        g_ram[0xFDFB] = 0x00;
        ram_long(0xFDFC, 0x00001234);
        m68k_interp_take_interrupt(6);
        EXPECT_EQ(g_cpu.PC, 0x1234u);
        EXPECT_EQ(ram_long_at(0), c.at_0);
        EXPECT_EQ(ram_long_at(4), c.at_4);
        EXPECT_EQ(g_cpu.D[0], c.d0);
    }
}

}  // namespace
