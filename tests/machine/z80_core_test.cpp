// The Z80 core's behaviour across instructions: interrupt acceptance, the EI
// delay, HALT, wait states from callbacks, Q between steps and prefix chains.
// Single instructions are covered by the public vectors (z80_vectors).
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "z80_core.h"

namespace {

struct Bench {
    uint8_t mem[65536] = {};
    Z80Core core{};

    static uint8_t rd(void *u, uint16_t a)
    {
        auto *b = static_cast<Bench *>(u);
        if (a >= 0x8000) b->core.cycles += 3;  // a slow window, as the console has
        return b->mem[a];
    }
    static void wr(void *u, uint16_t a, uint8_t v) { static_cast<Bench *>(u)->mem[a] = v; }
    static uint8_t in(Z80Core *, uint16_t) { return 0xFF; }
    static void out(Z80Core *, uint16_t, uint8_t) {}

    Bench()
    {
        core.read = rd, core.write = wr, core.port_in = in, core.port_out = out, core.user = this;
        z80_core_reset(&core);
    }
    void load(uint16_t at, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes) mem[at++] = b;
    }
    uint16_t peek16(uint16_t a) const { return uint16_t(mem[a] | mem[uint16_t(a + 1)] << 8); }
};

TEST(Z80Core, ResetSetsPowerOnValuesAndKeepsCallbacksAndPrivateBits)
{
    Bench b;
    std::memset(&b.core.cycles, 0x5A, sizeof(Z80Core) - offsetof(Z80Core, cycles));
    b.core.bits = 0xFF;
    z80_core_reset(&b.core);
    const Z80Core &c = b.core;
    EXPECT_EQ(c.read, &Bench::rd);
    EXPECT_EQ(c.user, &b);
    EXPECT_EQ(c.cycles, 0u);
    EXPECT_EQ(c.pc, 0);
    EXPECT_EQ(c.sp, 0xFFFF);
    EXPECT_EQ(c.ix | c.iy | c.memptr, 0);
    EXPECT_EQ(c.a, 0xFF);
    EXPECT_EQ(c.f, 0xFF);
    EXPECT_EQ(c.b | c.c | c.d | c.e | c.h | c.l, 0);
    EXPECT_EQ(c.a_ | c.b_ | c.c_ | c.d_ | c.e_ | c.h_ | c.l_ | c.f_, 0);
    EXPECT_EQ(c.i | c.r | c.ei_delay | c.im, 0);
    EXPECT_EQ(c.int_data, 0xFF);
    EXPECT_EQ(c.bits, 0xE0);
}

struct IntCase {
    const char *name;
    bool nmi;
    uint8_t im;
    int cycles;
    uint16_t target;
};

TEST(Z80Core, InterruptAcceptanceByKind)
{
    for (const IntCase &k : {IntCase{"nmi", true, 1, 11, 0x0066}, IntCase{"im0 rst38", false, 0, 11, 0x0038},
                             IntCase{"im1", false, 1, 13, 0x0038}, IntCase{"im2", false, 2, 19, 0x4321}}) {
        SCOPED_TRACE(k.name);
        Bench b;
        Z80Core &c = b.core;
        c.pc = 0x1235;
        c.sp = 0x2000;
        c.im = k.im;
        c.i = 0x30;
        c.int_data = k.im == 2 ? 0x10 : 0xFF;
        c.r = 0xFF;
        b.load(0x3010, {0x21, 0x43});
        c.bits |= kZ80Iff1 | kZ80Iff2 | kZ80Halted | (k.nmi ? kZ80NmiPending : kZ80IntPending);
        c.cycles = 100;
        EXPECT_EQ(z80_core_accept_interrupt(&c), k.cycles);
        EXPECT_EQ(c.cycles, 100u + k.cycles);
        EXPECT_EQ(c.pc, k.target);
        EXPECT_EQ(c.memptr, k.target);
        EXPECT_EQ(c.sp, 0x1FFE);
        EXPECT_EQ(b.peek16(0x1FFE), 0x1235);
        EXPECT_EQ(c.r, 0x80);  // bit 7 kept, low seven bits wrap
        EXPECT_FALSE(c.bits & (kZ80Iff1 | kZ80Halted | kZ80NmiPending | kZ80IntPending));
        // An NMI leaves IFF2 holding the interrupted state for RETN.
        EXPECT_EQ(bool(c.bits & kZ80Iff2), k.nmi);
    }
}

TEST(Z80Core, MaskableInterruptWaitsForIff1AndEiDelay)
{
    Bench b;
    Z80Core &c = b.core;
    c.im = 1;
    c.sp = 0x2000;
    c.bits |= kZ80IntPending;
    EXPECT_EQ(z80_core_accept_interrupt(&c), 0);  // DI state
    c.ei_delay = 1;
    c.bits |= kZ80Iff1 | kZ80Iff2;
    EXPECT_EQ(z80_core_accept_interrupt(&c), 0);  // delay running
    EXPECT_EQ(c.pc, 0);
}

TEST(Z80Core, EiBlocksAcceptanceUntilAfterTheNextInstruction)
{
    Bench b;
    Z80Core &c = b.core;
    c.im = 1;
    c.sp = 0x2000;
    b.load(0, {0xFB, 0x00, 0x00});  // EI; NOP; NOP
    c.bits |= kZ80IntPending;
    // The machine's loop: accept (unless the last instruction settled a delay), step, settle.
    bool after_ei = false;
    uint16_t accepted_at = 0xFFFF;
    for (int n = 0; n < 3 && accepted_at == 0xFFFF; ++n) {
        if (!after_ei && c.ei_delay == 0) {
            uint16_t pc = c.pc;
            if (z80_core_accept_interrupt(&c)) accepted_at = pc;
        }
        if (accepted_at != 0xFFFF) break;
        z80_core_step(&c);
        after_ei = z80_core_ei_settle(&c);
    }
    EXPECT_EQ(accepted_at, 2);  // after EI and the NOP following it
    EXPECT_EQ(b.peek16(0x1FFE), 2);
}

TEST(Z80Core, HaltRunsRefreshingNopsUntilAnInterrupt)
{
    Bench b;
    Z80Core &c = b.core;
    c.im = 1;
    c.sp = 0x2000;
    b.load(0x100, {0x76});
    c.pc = 0x100;
    EXPECT_EQ(z80_core_step(&c), 4);
    EXPECT_TRUE(c.bits & kZ80Halted);
    for (int n = 0; n < 5; ++n) EXPECT_EQ(z80_core_step(&c), 4);
    EXPECT_EQ(c.pc, 0x101);
    EXPECT_EQ(c.r, 6);
    c.bits |= kZ80Iff1 | kZ80Iff2 | kZ80IntPending;
    EXPECT_EQ(z80_core_accept_interrupt(&c), 13);
    EXPECT_FALSE(c.bits & kZ80Halted);
    EXPECT_EQ(b.peek16(0x1FFE), 0x101);
}

TEST(Z80Core, CallbackWaitStatesCountInTheStep)
{
    Bench b;
    Z80Core &c = b.core;
    b.load(0, {0x3A, 0x00, 0x80});  // LD A,($8000): one slow read
    b.mem[0x8000] = 0x42;
    EXPECT_EQ(z80_core_step(&c), 13 + 3);
    EXPECT_EQ(c.cycles, 16u);
    EXPECT_EQ(c.a, 0x42);
}

// SCF takes X and Y from A alone right after a flag-writing instruction, and
// from A | F when anything else ran in between: Q lives across steps.
TEST(Z80Core, ScfSeesWhetherThePreviousStepWroteFlags)
{
    for (bool nop_between : {false, true}) {
        SCOPED_TRACE(nop_between);
        Bench b;
        Z80Core &c = b.core;
        c.a = 0x00;
        if (nop_between) b.load(0, {0xFE, 0x28, 0x00, 0x37});  // CP $28; NOP; SCF
        else b.load(0, {0xFE, 0x28, 0x37});                     // CP $28; SCF
        for (int n = 0; n < (nop_between ? 3 : 2); ++n) z80_core_step(&c);
        EXPECT_EQ(c.f & 0x28, nop_between ? 0x28 : 0x00);
        EXPECT_EQ(c.f & 0x01, 1);
    }
}

TEST(Z80Core, RepeatedIndexPrefixesActAsSeparateNops)
{
    Bench b;
    Z80Core &c = b.core;
    b.load(0, {0xDD, 0xFD, 0x21, 0x34, 0x12});  // DD; LD IY,$1234
    EXPECT_EQ(z80_core_step(&c), 4);
    EXPECT_EQ(c.pc, 1);
    EXPECT_EQ(z80_core_step(&c), 14);
    EXPECT_EQ(c.iy, 0x1234);
    EXPECT_EQ(c.ix, 0);
    EXPECT_EQ(z80_core_step(&c), 4);  // the NOP after it
    EXPECT_EQ(c.r, 4);
}

TEST(Z80Core, UnsupportedInterruptModeTakesNothing)
{
    Bench b;
    Z80Core &c = b.core;
    c.im = 3;
    c.pc = 0x40;
    c.bits |= kZ80Iff1 | kZ80Iff2 | kZ80IntPending;
    testing::internal::CaptureStderr();
    EXPECT_EQ(z80_core_accept_interrupt(&c), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unsupported interrupt mode 3\n");
    EXPECT_EQ(c.pc, 0x40);
    EXPECT_TRUE(c.bits & kZ80IntPending);
}

}  // namespace
