// The Z80 as the console wires it: catch-up while stopped or capped, reset,
// the bank register and window, the wait states, sound-chip writes as
// time-stamped events, and the interrupt window.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "bus.h"
#include "machine.h"
#include "sound_events.h"
#include "z80_core.h"
#include "z80_side.h"

namespace {

struct Event {
    uint32_t stamp;
    uint8_t port, value;
    bool operator==(const Event &) const = default;
};

class Z80Side : public testing::Test {
protected:
    void SetUp() override
    {
        genesis_power_on();
        Z80Core &z = g_machine.z80;
        z.read = z80_read, z.write = z80_write, z.port_in = z80_port_in, z.port_out = z80_port_out;
        z.user = &g_machine.bus;
        s_line_base = 0;
        s_z80_line_target = 0;
        s_z80_irq_window = 0;
        s_z80_after_ei = 0;
        s_z80_in_insn = 0;
        g_snd_frame = 0;
        audio_event_clear();
    }
    static void load(uint16_t at, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes) g_machine.bus.z80_ram[at++] = b;
    }
    static void run() { g_machine.bus.z80_reset_line = 1; }
    static std::vector<Event> events()
    {
        std::vector<Event> out;
        for (uint32_t n = 0; n < audio_event_pending_count(); ++n) {
            AudioEvent e = audio_event_pending_at(n);
            out.push_back({e.stamp, e.port, e.value});
        }
        return out;
    }
};

TEST_F(Z80Side, HeldInResetKeepsPaceWithoutExecuting)
{
    load(0, {0x3C});  // INC A
    uint64_t halted = s_z80_sync_halted, halted_cycles = s_z80_sync_halted_cycles;
    machine_z80_sync_to(1500);
    EXPECT_EQ(g_machine.z80_line_cycles, 100u);
    EXPECT_EQ(g_machine.z80.pc, 0);
    EXPECT_EQ(g_machine.z80.a, 0xFF);
    EXPECT_EQ(s_z80_sync_halted, halted + 1);
    EXPECT_EQ(s_z80_sync_halted_cycles, halted_cycles + 100);
}

TEST_F(Z80Side, ResetAtMidLineRestartsAtZeroKeepingRegisters)
{
    Z80Core &z = g_machine.z80;
    GenesisBus *bus = &g_machine.bus;
    load(0, {0x76});  // HALT
    z.pc = 0x0123, z.a = 0x12, z.b = 0x34, z.sp = 0x1FF0, z.ix = 0x5555;
    z.im = 2, z.int_data = 0x10, z.ei_delay = 1;
    z.bits = kZ80Iff1 | kZ80Iff2 | kZ80Halted | kZ80IntPending | 0x80;
    gbus_write16(bus, 0xA11200, 0x0100);
    gbus_write16(bus, 0xA11200, 0x0000);
    gbus_write16(bus, 0xA11200, 0x0100);
    machine_z80_sync_to(4 * 15);
    EXPECT_EQ(bus->z80_reset_pending, 0);
    EXPECT_EQ(z.pc, 1);  // ran the HALT at 0
    EXPECT_EQ(z.bits & (kZ80Iff1 | kZ80Iff2 | kZ80IntPending | kZ80NmiPending), 0);
    EXPECT_TRUE(z.bits & kZ80Halted);
    EXPECT_TRUE(z.bits & 0x80);
    EXPECT_EQ(z.im, 0);
    EXPECT_EQ(z.int_data, 0xFF);
    EXPECT_EQ(z.ei_delay, 0);
    EXPECT_EQ(z.a, 0x12);
    EXPECT_EQ(z.b, 0x34);
    EXPECT_EQ(z.sp, 0x1FF0);
    EXPECT_EQ(z.ix, 0x5555);
}

TEST_F(Z80Side, FirstLineCatchUpStopsAtTheLineEnd)
{
    run();  // RAM is all NOPs
    uint64_t capped = s_z80_sync_capped;
    machine_z80_sync_to(5000);
    EXPECT_EQ(g_machine.z80_line_cycles, kZ80LineCycles);
    EXPECT_EQ(s_z80_sync_capped, capped + 1);
}

TEST_F(Z80Side, NineBankWritesLoadTheBankOneBitAtATime)
{
    for (uint8_t bit : {0, 0, 0, 0, 0, 0, 1, 0, 1}) z80_write(&g_machine.bus, 0x6000, bit);
    EXPECT_EQ(g_machine.bus.z80_bank, 0x140u);

    g_machine.bus.z80_ram[0] = 0x5A;
    g_machine.z80.cycles = 0;
    EXPECT_EQ(z80_read(&g_machine.bus, 0x8000), 0x5A);  // $A00000: Z80 RAM itself
    EXPECT_EQ(g_machine.z80.cycles, 3u);

    g_machine.bus.z80_bank = 0x1FF;
    g_ram[0x8000] = 0xA5, g_ram[0x8001] = 0x3C;
    EXPECT_EQ(z80_read(&g_machine.bus, 0x8000), 0xA5);
    EXPECT_EQ(z80_read(&g_machine.bus, 0x8001), 0x3C);
    z80_write(&g_machine.bus, 0x8002, 0x77);
    EXPECT_EQ(g_ram[0x8002], 0x77);
}

TEST_F(Z80Side, ReadAt7F00WaitsThreeCycles)
{
    load(0, {0x3A, 0x00, 0x7F});  // LD A,($7F00)
    run();
    machine_z80_sync_to(15);
    EXPECT_EQ(g_machine.z80.a, 0xFF);
    EXPECT_EQ(g_machine.z80_line_cycles, 13u + 3u);
}

TEST_F(Z80Side, YmDataWriteQueuesTheLatchedAddressAndTheData)
{
    load(0, {0x21, 0x00, 0x40,   // LD HL,$4000
             0x36, 0x2B,         // LD (HL),$2B    at cycle 10
             0x2E, 0x03,         // LD L,3
             0x36, 0x80});       // LD (HL),$80    at cycle 27
    run();
    machine_z80_sync_to(37 * 15);
    std::vector<Event> want = {{150, 0, 0x2B}, {405, 0, 0x2B}, {405, 1, 0x80}};
    EXPECT_EQ(events(), want);
}

TEST_F(Z80Side, PsgWriteIsStampedWithinTheLineIncludingTheWait)
{
    s_line_base = 5 * 3420;
    load(0, {0x00,               // NOP
             0x3E, 0x9F,         // LD A,$9F
             0x32, 0x11, 0x7F}); // LD ($7F11),A   at cycle 11, +3 wait
    run();
    machine_z80_sync_to(s_line_base + 27 * 15);
    std::vector<Event> want = {{5 * 3420 + (11 + 3) * 15, 4, 0x9F}};
    EXPECT_EQ(events(), want);
    EXPECT_EQ(g_snd_pcz, 6);
    EXPECT_EQ(g_machine.z80_line_cycles, 4u + 7u + 13u + 3u);
}

TEST_F(Z80Side, InterruptWindowRaisesAtItsCycleUnlessTheBusIsHeld)
{
    for (bool held : {false, true}) {
        SCOPED_TRACE(held);
        SetUp();
        load(0, {0x31, 0x00, 0x20,  // LD SP,$2000
                 0xED, 0x56,     // IM 1
                 0xFB,           // EI
                 0x18, 0xFE});   // JR $
        load(0x38, {0x76});      // HALT
        run();
        g_machine.bus.z80_busreq = held;
        s_z80_irq_window = 1;
        s_z80_irq_z = 53;
        machine_z80_sync_to(3420);
        Z80Core &z = g_machine.z80;
        if (held) {
            EXPECT_EQ(s_z80_irq_window, 1u);
            EXPECT_FALSE(z.bits & kZ80IntPending);
            EXPECT_EQ(z.pc, 0);
        } else {
            EXPECT_EQ(s_z80_irq_window, 2u);
            EXPECT_EQ(z.pc, 0x39);
            EXPECT_TRUE(z.bits & kZ80Halted);
            EXPECT_EQ(g_machine.bus.z80_ram[0x1FFE], 6);  // return address: the JR
        }
    }
}

}  // namespace

namespace {

// A halted span leaves what its NOPs stepped one at a time leave: the cycles,
// R (bit 7 kept), the position and the last NOP's timing marks.
TEST_F(Z80Side, HaltedSpanMatchesItsNopsOneByOne)
{
    for (uint8_t bits : {uint8_t(kZ80Halted), uint8_t(kZ80Halted | kZ80IntPending)}) {
        for (uint32_t to : {1u, 4u, 5u, 227u, 228u, 600u}) {
            Z80Core &z = g_machine.z80;
            z.bits = bits;
            z.ei_delay = 0;
            z.r = 0xFD;
            z.pc = 0x0002;
            s_z80_after_ei = 0;
            uint32_t end = z80_run_span(3, to + 3);
            const uint64_t cycles = z.cycles;
            const uint8_t r = z.r;
            const uint32_t off = s_z80_off, c0 = s_z80_insn_c0;

            z.bits = bits;
            z.r = 0xFD;
            z.cycles = 0;
            uint32_t pos = 3, want_off = 0, want_c0 = 0;
            while (pos < to + 3) {
                want_off = pos * 15;
                want_c0 = uint32_t(z.cycles);
                pos += uint32_t(z80_core_step(&z));
            }
            EXPECT_EQ(end, pos) << to;
            EXPECT_EQ(cycles, z.cycles) << to;
            EXPECT_EQ(r, z.r) << to;
            EXPECT_EQ(off, want_off) << to;
            EXPECT_EQ(c0, want_c0) << to;
            EXPECT_EQ(s_z80_in_insn, 0u);
            EXPECT_EQ(z.pc, 0x0002);
        }
    }
}

}  // namespace

namespace {

// A driver polling a RAM byte that the 68000 sets later: the loop's idle
// iterations are charged at once, yet the Z80 stops where it would have, with
// the same R, and sees the byte on the same iteration. The times are counted
// by hand: LD A,(nn) 13, OR A 4, JR Z taken 12 and not 7, LD (nn),A 13 + 3.
TEST_F(Z80Side, PollingLoopSeesTheByteOnTheSameIteration)
{
    struct Case {
        uint32_t write_at;     // 68000 write time, master clocks
        uint32_t stopped_at;   // Z80 position after the catch-up before it
        uint8_t r;             // R there
        uint32_t psg_stamp;    // the write that follows the loop's exit
    };
    for (const Case &k : {Case{1725, 116, 0x8A, (116 + 24 + 3) * 15}, Case{1995, 133, 0x8C, (145 + 24 + 3) * 15},
                          Case{2000, 145, 0x8D, (145 + 24 + 3) * 15}}) {
        SCOPED_TRACE(k.write_at);
        SetUp();
        load(0, {0x3A, 0x80, 0x1F,   // LD A,($1F80)
                 0xB7,               // OR A
                 0x28, 0xFA,         // JR Z,$0000
                 0x32, 0x11, 0x7F,   // LD ($7F11),A
                 0x76});             // HALT
        run();
        g_machine.z80.r = 0xFE;
        machine_z80_sync_to(k.write_at);
        EXPECT_EQ(g_machine.z80_line_cycles, k.stopped_at);
        EXPECT_EQ(g_machine.z80.r, k.r);
        g_machine.bus.z80_ram[0x1F80] = 0x9F;
        machine_z80_sync_to(3420);
        std::vector<Event> want = {{k.psg_stamp, 4, 0x9F}};
        EXPECT_EQ(events(), want);
        EXPECT_EQ(g_machine.z80.pc, 0x000A);
    }
}

}  // namespace

namespace {

// A span starting on a jump to itself (JP nn, JR -2; the JP in the RAM
// mirror) leaves what its steps one by one leave.
TEST_F(Z80Side, SelfJumpSpanMatchesItsStepsOneByOne)
{
    struct Loop {
        uint16_t at;
        std::vector<uint8_t> bytes;
    };
    for (const Loop &loop : {Loop{0x2105, {0xC3, 0x05, 0x21}}, Loop{0x0040, {0x18, 0xFE}}}) {
        for (uint8_t bits : {uint8_t(kZ80FlagsWritten), uint8_t(kZ80IntPending | 0x80)}) {
            for (uint32_t to : {1u, 10u, 11u, 227u, 600u}) {
                SCOPED_TRACE(testing::Message() << loop.at << " " << int(bits) << " " << to);
                for (size_t i = 0; i < loop.bytes.size(); ++i) g_machine.bus.z80_ram[(loop.at + i) & 0x1FFF] = loop.bytes[i];
                Z80Core &z = g_machine.z80;
                auto start = [&] {
                    z.bits = bits, z.ei_delay = 0, z.r = 0xFD, z.pc = loop.at, z.memptr = 0x1234, z.cycles = 0;
                    s_z80_after_ei = 0;
                };
                start();
                uint32_t end = z80_run_span(3, to + 3);
                const Z80Core got = z;
                const uint32_t off = s_z80_off, c0 = s_z80_insn_c0;

                start();
                uint32_t pos = 3, want_off = 0, want_c0 = 0;
                while (pos < to + 3) {
                    want_off = pos * 15;
                    want_c0 = uint32_t(z.cycles);
                    pos += uint32_t(z80_core_step(&z));
                }
                EXPECT_EQ(end, pos);
                EXPECT_EQ(got.cycles, z.cycles);
                EXPECT_EQ(got.r, z.r);
                EXPECT_EQ(got.pc, z.pc);
                EXPECT_EQ(got.memptr, z.memptr);
                EXPECT_EQ(got.bits, z.bits);
                EXPECT_EQ(off, want_off);
                EXPECT_EQ(c0, want_c0);
                EXPECT_EQ(s_z80_in_insn, 0u);
            }
        }
    }
}

}  // namespace

namespace {

// R as a run leaves it and as LD A,R reads it mid-run: one count per opcode
// fetch, two for a prefixed instruction, bit 7 kept when the count wraps and
// taken from A by LD R,A. Counted by hand: NOP 4, LD IX,nn 14, LD A,R and
// LD R,A 9, LD (nn),A 13, LD A,n 7, HALT 4, then halted NOPs.
TEST_F(Z80Side, RefreshCountThroughPrefixesWrapsAndLoads)
{
    load(0, {0x00, 0x00,              // R FA -> FB -> FC
             0xDD, 0x21, 0x00, 0x10,  // LD IX,$1000: FE
             0xED, 0x5F,              // LD A,R: 80
             0x32, 0x00, 0x1E,        // LD ($1E00),A: 81
             0x3E, 0x05,              // LD A,$05: 82
             0xED, 0x4F,              // LD R,A: 05
             0x00,                    // 06
             0xED, 0x5F,              // LD A,R: 08
             0x32, 0x01, 0x1E,        // LD ($1E01),A: 09
             0x76});                  // HALT: 0A
    g_machine.z80.r = 0xFA;
    EXPECT_EQ(z80_run_span(0, 90), 90u);
    EXPECT_EQ(g_machine.z80.r, 0x0A);
    EXPECT_EQ(g_machine.z80.pc, 0x0016);
    EXPECT_EQ(g_machine.bus.z80_ram[0x1E00], 0x80);
    EXPECT_EQ(g_machine.bus.z80_ram[0x1E01], 0x08);
    EXPECT_EQ(z80_run_span(90, 98), 98u);
    EXPECT_EQ(g_machine.z80.r, 0x0C);
}

}  // namespace

namespace {

// SCF takes X and Y from A alone right after an instruction that wrote F, and
// from A | F otherwise, within a run and across the end of one. By hand: CP $28
// with A = 0 leaves F = $BB; SCF then gives $81 after it, $A9 after LD A,0.
TEST_F(Z80Side, ScfSeesTheFlagWriteBeforeItWithinAndAcrossRuns)
{
    load(0, {0x31, 0x00, 0x1F,  // LD SP,$1F00    10
             0x3E, 0x00,        // LD A,0          7
             0xFE, 0x28,        // CP $28          7
             0x37,              // SCF             4
             0xF5,              // PUSH AF        11
             0xFE, 0x28,        // CP $28          7
             0x3E, 0x00,        // LD A,0          7
             0x37,              // SCF             4
             0xF5,              // PUSH AF        11
             0xFE, 0x28,        // CP $28          7: the first run ends here, at 75
             0x37,              // SCF             4
             0xF5,              // PUSH AF        11
             0x76});
    g_machine.z80.bits = 0;
    EXPECT_EQ(z80_run_span(0, 75), 75u);
    EXPECT_EQ(g_machine.z80.f, 0xBB);
    EXPECT_TRUE(g_machine.z80.bits & kZ80FlagsWritten);
    EXPECT_EQ(z80_run_span(75, 90), 90u);
    EXPECT_EQ(g_machine.bus.z80_ram[0x1EFE], 0x81);
    EXPECT_EQ(g_machine.bus.z80_ram[0x1EFC], 0xA9);
    EXPECT_EQ(g_machine.bus.z80_ram[0x1EFA], 0x81);
    EXPECT_FALSE(g_machine.z80.bits & kZ80FlagsWritten);
}

}  // namespace

namespace {

// EI blocks an interrupt for the one instruction after it only, even when
// both run inside one span: raised at cycle 26 (LD SP 10, IM 1 8, EI 4, INC A
// 4), it is taken before the second INC A, returning to $0007.
TEST_F(Z80Side, InterruptAfterEiIsTakenOneInstructionLater)
{
    load(0, {0x31, 0x00, 0x20,  // LD SP,$2000
             0xED, 0x56,        // IM 1
             0xFB,              // EI
             0x3C, 0x3C, 0x3C,  // INC A x 3
             0x18, 0xFE});      // JR $
    load(0x38, {0x76});         // HALT
    run();
    const uint8_t a0 = g_machine.z80.a;
    s_z80_irq_window = 1;
    s_z80_irq_z = 26;
    machine_z80_sync_to(3420);
    EXPECT_EQ(g_machine.bus.z80_ram[0x1FFE], 0x07);
    EXPECT_EQ(g_machine.bus.z80_ram[0x1FFF], 0x00);
    EXPECT_EQ(g_machine.z80.a, uint8_t(a0 + 1));
    EXPECT_EQ(g_machine.z80.pc, 0x39);
}

}  // namespace

namespace {

// A driver waiting on timer A's flag: the status reads of the loop, busy at
// first, then steady at 0, are charged at once while they cannot change, yet
// the loop exits on the same read, with the same R and timer state, wherever
// the spans end. Times by hand: timer A = 1024 - 1020 = 4 samples of 1,008
// master clocks, loaded by the mode write at Z80 position 107 (sample 2, due
// at 6, so the flag reads from master clock 5,041 on; busy until 2,982). The
// reads fall at 15 x (120 + 29 j): the ninth (j = 8, 5,280) sees the flag.
TEST_F(Z80Side, StatusPollingLoopExitsOnTheSameRead)
{
    for (uint32_t split : {121u, 150u, 228u, 300u, 360u, 420u}) {
        SCOPED_TRACE(split);
        SetUp();
        load(0, {0x3E, 0x24, 0x32, 0x00, 0x40, 0x3E, 0xFF, 0x32, 0x01, 0x40,   // timer A high = $FF
                 0x3E, 0x25, 0x32, 0x00, 0x40, 0x3E, 0x00, 0x32, 0x01, 0x40,   // low = 0
                 0x3E, 0x27, 0x32, 0x00, 0x40, 0x3E, 0x05, 0x32, 0x01, 0x40,   // load A, flag A on
                 0x3A, 0x00, 0x40,   // $001E LD A,($4000)
                 0x0F,               // RRCA
                 0x30, 0xFA,         // JR NC,$001E
                 0x32, 0x11, 0x7F,   // LD ($7F11),A
                 0x76});             // HALT
        g_machine.z80.r = 0;
        uint32_t pos = z80_run_span(0, split);
        pos = z80_run_span(pos, 420);
        EXPECT_EQ(pos, 420u);
        // 12 + 9 x 3 + 2 instructions, then 6 NOPs from 396 while halted.
        EXPECT_EQ(g_machine.z80.r, 47);
        EXPECT_EQ(g_machine.z80.pc, 0x0028);
        std::vector<Event> psg;
        for (const Event &e : events())
            if (e.port == 4) psg.push_back(e);
        std::vector<Event> want = {{(376 + 3) * 15, 4, 0x80}};
        EXPECT_EQ(psg, want);
        EXPECT_EQ(g_machine.bus.ym_status & 3, 1);
        EXPECT_EQ(g_machine.bus.ym_timer_a_due, 10u);
    }
}

}  // namespace
