// Memory map, save-RAM windows, Z80 control, busy-wait detectors, the bus
// watchdog, the pads and power-on.
#include <gtest/gtest.h>

#include "core_test_util.h"
#include "machine_services.h"
#include "vdp.h"
#include "z80_side.h"

namespace {

// Drives the emulated 68000's bus through the m68k_ accessors and compares the answers with the
// ROM, RAM and g_machine bytes behind them. The state is global, so the fixture resets it before
// each test, and tests that change a global such as the log path or the notes switch put it back
// themselves. Most checks pair a bus access, which may cost time, count towards a watchdog or
// yield, with a peek or a direct look at a field. The busy-wait tests move the reads onto a fiber,
// because a detector answers a long poll by switching back to the main fiber.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override { core_reset_state(); }
    void TearDown() override { machine_destroy_game_fiber(); }
};

TEST_F(BusTest, PowerOnState) {
    // The non-zero fill exposes a field that genesis_power_on forgets: its bytes would stay $5A
    // and show up in the count at the end.
    memset(&g_machine, 0x5A, sizeof g_machine);
    genesis_power_on();
    EXPECT_EQ(g_machine.vdp.regs[15], 2);
    EXPECT_EQ(g_machine.vdp.toggle_line, -1);
    EXPECT_EQ(g_machine.bus.io_version, 0xA0);
    EXPECT_EQ(g_machine.bus.vdp, &g_machine.vdp);
    EXPECT_EQ(g_machine.z80.sp, 0xFFFF);
    EXPECT_EQ(g_machine.z80.a, 0xFF);
    EXPECT_EQ(g_machine.z80.f, 0xFF);
    EXPECT_EQ(g_machine.z80.int_data, 0xFF);
    EXPECT_EQ(g_machine.z80.user, &g_machine.bus);
    EXPECT_EQ(g_machine.vdp.dma_read, vdp_bus_read);
    EXPECT_EQ(g_machine.vdp.on_cram_write, colour_cb);
    EXPECT_EQ(g_machine.z80.read, z80_read);
    EXPECT_EQ(g_machine.z80.port_out, z80_port_out);
    // Every other byte of the VDP and bus records is zero, padding included.
    GenesisMachine m = g_machine;
    // These are the fields checked above that start non-zero. They are cleared in a copy so the
    // live machine keeps its pointers. A new VDP or bus field with a non-zero start value has to
    // be cleared here too.
    m.vdp.regs[15] = 0;
    m.vdp.toggle_line = 0;
    m.vdp.dma_read = nullptr;
    m.vdp.on_cram_write = nullptr;
    m.bus.io_version = 0;
    m.bus.vdp = nullptr;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&m);
    size_t nonzero = 0;
    // The scan ends where the z80 member begins, so it covers the VDP and bus records only while
    // they are laid out before it. The Z80 record can't join in: its registers start at values
    // such as $FFFF.
    for (size_t i = 0; i < offsetof(GenesisMachine, z80); i++) nonzero += p[i] != 0;
    EXPECT_EQ(nonzero, 0u);
}

TEST_F(BusTest, LiveCallbacksReplaceStaleOnes) {
    // Bogus non-null pointers are mixed with null ones, so an installer that only filled in nulls
    // would fail. The bogus addresses are compared, not called.
    g_machine.vdp.dma_read = reinterpret_cast<uint16_t (*)(void *, uint32_t)>(0x1234);
    g_machine.bus.vdp = nullptr;
    g_machine.z80.user = reinterpret_cast<void *>(0x99);
    g_machine.z80.write = nullptr;
    machine_install_live_pointers();
    EXPECT_EQ(g_machine.z80.write, z80_write);
    EXPECT_EQ(g_machine.vdp.dma_read, vdp_bus_read);
    EXPECT_EQ(g_machine.bus.vdp, &g_machine.vdp);
    EXPECT_EQ(g_machine.z80.user, &g_machine.bus);
}

struct ReadCase {
    const char *name;
    uint32_t address;
    uint16_t expect;
};

TEST_F(BusTest, MemoryMapReads) {
    // Words are big-endian: the byte at the even address is the high half, so $12, $34 reads as
    // $1234. The seeds sit at both ends of the 4 MB image.
    g_rom[0x000000] = 0x12, g_rom[0x000001] = 0x34;
    g_rom[0x3FFFFE] = 0xAB, g_rom[0x3FFFFF] = 0xCD;
    g_ram[0x0000] = 0x55, g_ram[0x0001] = 0x66;
    g_ram[0xFF01] = 0x77;
    g_machine.bus.z80_ram[0x10] = 0x9A, g_machine.bus.z80_ram[0x11] = 0xBC;
    const ReadCase cases[] = {
        {"ROM", 0x000000, 0x1234},          {"ROM end", 0x3FFFFE, 0xABCD},
        {"ROM top byte ignored", 0xAB000000, 0x1234},
        {"RAM", 0xFF0000, 0x5566},           {"Z80 RAM", 0xA00010, 0x9ABC},
        {"YM odd word", 0xA04002, 0x0000},   {"open $400000", 0x400000, 0xFFFF},
        {"open $E00000", 0xE00000, 0xFFFF}, {"open $C00010", 0xC00010, 0xFFFF},
        {"open $A06000", 0xA06000, 0xFFFF}, {"open $A130F0", 0xA130F0, 0xFFFF},
        {"open $A10020", 0xA10020, 0xFFFF}, {"version", 0xA10000, 0x00A0},
        {"bus free", 0xA11100, 0x0100},      {"reset held", 0xA11200, 0x0000},
        {"open $A11102", 0xA11102, 0xFFFF},
    };
    // The peek is handed a 24-bit address, so only m68k_read16 is shown to drop the top byte, as
    // in $AB000000 reading the word at 0.
    for (const ReadCase &c : cases) {
        EXPECT_EQ(m68k_read16(c.address), c.expect) << c.name;
        EXPECT_EQ(gbus_peek16(c.address & 0xFFFFFF), c.expect) << c.name << " (peek)";
    }
    // $FFFF01 and $FF0001 reach different bytes only through the low 16 bits.
    EXPECT_EQ(m68k_read8(0xFFFF01), 0x77);
    EXPECT_EQ(m68k_read8(0xFF0001), 0x66);
}

// The peek maps the YM2612 window as the 68000 reads it: the status at
// multiples of four, 0 at the odd words (the two used to differ there).
TEST_F(BusTest, PeekMapsTheYm2612WindowAsTheBusReadsIt) {
    g_machine.bus.ym_status = 3;
    for (uint32_t a : {0xA04000u, 0xA04002u, 0xA02000u, 0xA02002u, 0xA05FFCu, 0xA05FFEu}) {
        const uint16_t peeked = gbus_peek16(a);
        // The status byte answers on both halves of the word, so 3 reads as $0303.
        EXPECT_EQ(peeked, (a & 3) ? 0x0000 : 0x0303) << std::hex << a;
        EXPECT_EQ(m68k_read16(a) & 0x7F7F, peeked) << std::hex << a;  // the busy bit aside
    }
    g_machine.bus.ym_status = 0;
}

TEST_F(BusTest, WordReadAtTheLastRomByteStaysInTheImage) {
    // The word's low half would come from $400000, one past the image. It reads as 0 here, not as
    // the $FF of open bus, which gives $EE00.
    g_rom[0x3FFFFF] = 0xEE;
    EXPECT_EQ(gbus_read16(&g_machine.bus, 0x3FFFFF), 0xEE00u);
    EXPECT_EQ(gbus_peek16(0x3FFFFF), 0xEE00);
}

TEST_F(BusTest, LongReadAtTheEndOfRamWrapsToRom) {
    // The second word lies at $1000000, which is 0 in 24 bits. The long is therefore $1122 from
    // RAM followed by $3344 from ROM.
    g_ram[0xFFFE] = 0x11, g_ram[0xFFFF] = 0x22;
    g_rom[0] = 0x33, g_rom[1] = 0x44;
    EXPECT_EQ(m68k_read32(0xFFFFFE), 0x11223344u);
    EXPECT_EQ(glue_peek32(0xFFFFFE), 0x11223344u);
}

TEST_F(BusTest, WritesToRomAndOpenBusVanish) {
    m68k_write16(0x000100, 0xBEEF);
    m68k_write16(0x400000, 0xBEEF);
    m68k_write16(0xE00000, 0xBEEF);
    m68k_write8(0x000101, 0x12);
    EXPECT_EQ(g_rom[0x100], 0);
    EXPECT_EQ(g_rom[0x101], 0);
    // A long write to RAM is the counterpart: it must land, high byte first, so offset $1000 holds
    // 1.
    m68k_write32(0xFF1000, 0x01020304);
    EXPECT_EQ(m68k_read32(0xFF1000), 0x01020304u);
    EXPECT_EQ(g_ram[0x1000], 1);
}

TEST_F(BusTest, Z80BusRequestAndReset) {
    // Bit 8 reads 1 while the Z80 keeps the bus and 0 once the 68000's request is granted, the
    // inverse of the value written to ask for it.
    EXPECT_EQ(m68k_read16(0xA11100), 0x0100);
    EXPECT_EQ(m68k_read8(0xA11100), 0x01);
    EXPECT_EQ(m68k_read8(0xA11101), 0x00);
    m68k_write8(0xA11100, 0x01);  // becomes $0101: bit 8 set
    EXPECT_EQ(g_machine.bus.z80_busreq, 1);
    EXPECT_EQ(m68k_read16(0xA11100), 0x0000);
    EXPECT_EQ(m68k_read8(0xA11100), 0x00);
    EXPECT_EQ(m68k_read8(0xA11101), 0x00);
    m68k_write16(0xA11100, 0x0000);
    EXPECT_EQ(g_machine.bus.z80_busreq, 0);
    // The byte is doubled on the odd address as well, so bit 8 is set and the bus is requested
    // again.
    m68k_write8(0xA11101, 0x01);
    EXPECT_EQ(g_machine.bus.z80_busreq, 1);

    // The line is first put low and then released, so the last write is a real fall from 1 to 0. A
    // reset is pending after that fall, but not after the release.
    m68k_write16(0xA11200, 0x0000);
    m68k_write16(0xA11200, 0x0100);
    EXPECT_EQ(g_machine.bus.z80_reset_line, 1);
    EXPECT_EQ(g_machine.bus.z80_reset_pending, 0);
    EXPECT_EQ(m68k_read16(0xA11200), 0x0100);
    m68k_write16(0xA11200, 0x0000);
    EXPECT_EQ(g_machine.bus.z80_reset_pending, 1);
}

// A word write to Z80 RAM changes one byte only. The $5A next to it proves that the low half, $34,
// is dropped and not stored at the odd address; a byte write does reach that address.
TEST_F(BusTest, Z80RamWordWriteStoresTheHighByte) {
    g_machine.bus.z80_ram[0x11] = 0x5A;
    m68k_write16(0xA00010, 0x1234);
    EXPECT_EQ(g_machine.bus.z80_ram[0x10], 0x12);
    EXPECT_EQ(g_machine.bus.z80_ram[0x11], 0x5A);
    m68k_write8(0xA00011, 0x77);
    EXPECT_EQ(g_machine.bus.z80_ram[0x11], 0x77);
}

TEST_F(BusTest, Z80AreaAccessesCostABusCycle) {
    uint64_t m = g_clock.cpu_master;
    m68k_read16(0xA00000);
    m68k_write8(0xA00000, 1);
    m68k_read32(0xA00000);
    EXPECT_EQ(g_clock.cpu_master, m + 14);
    // Marks the following read as the discarded one. Both sums are measured from the same starting
    // clock, so the flagged read and the write after it may add 7 between them.
    g_m68k_dummy_read = 1;
    m68k_read16(0xA00000);
    m68k_write16(0xA00000, 0);
    EXPECT_EQ(g_clock.cpu_master, m + 21) << "the discarded read of CLR is free, its write is not";
}

struct SramCase {
    const char *name;
    uint32_t start, end;
    bool mapped;
    uint32_t address;
    bool from_sram;
};

TEST_F(BusTest, SaveRamWindows) {
    const SramCase cases[] = {
        {"high window always visible", 0x200000, 0x203FFF, false, 0x200000, true},
        {"low window closed", 0x080000, 0x083FFF, false, 0x080000, false},
        {"low window opened", 0x080000, 0x083FFF, true, 0x080000, true},
        {"outside the window", 0x200000, 0x200FFF, true, 0x201000, false},
    };
    for (const SramCase &c : cases) {
        // Called by hand so that each case starts from a reset machine; the window and the mapped
        // flag of the case before would otherwise carry over. The seeds are written after it for
        // the same reason.
        SetUp();
        g_rom[0x080000] = 0xAA, g_rom[0x080001] = 0xBB;
        machine_set_sram_window(c.start, c.end);
        g_machine.bus.sram_mapped = c.mapped;
        g_machine.bus.sram[0] = 0x11, g_machine.bus.sram[1] = 0x22;
        uint16_t w = m68k_read16(c.address);
        // A case outside save RAM only has to differ from the seeded $1122, since what lies
        // beneath varies: $AABB at $080000, something else at $201000.
        if (c.from_sram)
            EXPECT_EQ(w, 0x1122) << c.name;
        else
            EXPECT_NE(w, 0x1122) << c.name;
    }
}

TEST_F(BusTest, SaveRamMappingRegisterAndWrap) {
    g_rom[0x080000] = 0xAA, g_rom[0x080001] = 0xBB;
    // A four-byte window makes the wrap easy to reach: offset 3 is its last byte and the next one
    // is offset 0 again.
    machine_set_sram_window(0x080000, 0x080003);
    g_machine.bus.sram[0] = 0x11, g_machine.bus.sram[1] = 0x22, g_machine.bus.sram[3] = 0x44;
    EXPECT_EQ(m68k_read16(0x080000), 0xAABB);
    m68k_write8(0xA130F1, 1);
    EXPECT_EQ(m68k_read16(0x080000), 0x1122);
    // A word at the last byte takes its low half from the first byte.
    EXPECT_EQ(m68k_read16(0x080003), 0x4411);
    m68k_write16(0x080002, 0x5566);
    EXPECT_EQ(g_machine.bus.sram[2], 0x55);
    m68k_write8(0x080001, 0x99);
    EXPECT_EQ(g_machine.bus.sram[1], 0x99);
    EXPECT_EQ(glue_peek8(0x080001), 0x99);
    // The mapping register is reached in three ways in this test: a byte at the odd address, a
    // word, and a byte at the even address. Each must change the flag.
    m68k_write16(0xA130F0, 0);
    EXPECT_EQ(m68k_read16(0x080000), 0xAABB);
    m68k_write16(0xA130F0, 1);
    EXPECT_EQ(g_machine.bus.sram_mapped, 1);
    m68k_write8(0xA130F0, 0);
    EXPECT_EQ(g_machine.bus.sram_mapped, 0);
}

TEST_F(BusTest, BusRingAndDump) {
    // 70 reads overfill the 64 slots, so the checks below run on a ring that has wrapped. Masking
    // with 63 keeps head - 1 and head - 2 inside it.
    for (int i = 0; i < 70; i++) m68k_read16(0xFF0100);
    m68k_read8(0xFF0001);
    m68k_write32(0xFF0002, 5);
    // The newest entry is at head - 1. The long write takes a single W32 slot there, not two word
    // entries, which leaves the byte read at head - 2.
    EXPECT_EQ(g_bus_ring.slots[(g_bus_ring.head - 2) & 63].kind, kRingR8);
    EXPECT_EQ(g_bus_ring.slots[(g_bus_ring.head - 1) & 63].address, 0xFF0002u);
    testing::internal::CaptureStderr();
    dump_bus_ring();
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Bus ring (last 64 of"), std::string::npos);
    EXPECT_NE(out.find("R8 $FF0001\n    [63] W32 $FF0002\n"), std::string::npos);
}

TEST_F(BusTest, BusWatchdogExits) {
    // One short of the limit, so the single write below trips the watchdog. EXPECT_EXIT runs that
    // write in a child process, and the count here stays one short: another counted access in this
    // test would end the whole test program.
    g_bus_watch.accesses = kBusWatchdogLimit - 1;
    s_log_path = "/dev/null";
    EXPECT_EXIT(m68k_write16(0xFF0000, 1), ::testing::ExitedWithCode(2),
                "watchdog: 10000000 bus accesses without yield(.|\n)*Last access: WRITE \\$FF0000(.|\n)*Bus ring");
    s_log_path = "last_error.log";
}

TEST_F(BusTest, PeeksHaveNoBookkeeping) {
    uint64_t total = g_bus_ring.total;
    uint32_t dog = g_bus_watch.accesses;
    glue_peek8(0xFF0000);
    glue_peek16(0xA11100);
    glue_peek32(0x000000);
    glue_poke16(0xFF0000, 0x1234);
    glue_poke32(0xFF0010, 0xCAFEBABE);
    glue_poke8(0xFF0020, 0x42);
    // A poke follows the bus rule for Z80 RAM: the high byte $AB is stored and the low byte is
    // dropped.
    glue_poke16(0xA00000, 0xABCD);
    EXPECT_EQ(g_bus_ring.total, total);
    EXPECT_EQ(g_bus_watch.accesses, dog);
    EXPECT_EQ(g_ram[0], 0x12);
    EXPECT_EQ(g_ram[0x10], 0xCA);
    EXPECT_EQ(g_ram[0x13], 0xBE);
    EXPECT_EQ(g_ram[0x20], 0x42);
    EXPECT_EQ(g_machine.bus.z80_ram[0], 0xAB);
    EXPECT_EQ(g_machine.bus.z80_ram[1], 0x00);
    EXPECT_EQ(glue_peek8(0xA00000), 0xAB);
}

// ---- busy-wait detectors on the coroutine -----------------------------------

static int s_reads_to_do;
// The fiber's entry is given a null argument, so run passes its parameters through these statics
// and must set them before the first switch.
static uint32_t s_read_address;
static bool s_byte_reads;
static int s_yields_seen;

static void reader_body() {
    for (int i = 0; i < s_reads_to_do; i++) {
        if (s_byte_reads) {
            m68k_read8(s_read_address);
            // i starts at 0, so the RAM read follows the 11th poll. Of 300 reads, 289 are left to
            // form an unbroken streak.
            if (s_read_address == 0xA01FFD && i == 10) m68k_read8(0xFF0000);  // breaks the streak once
        } else {
            m68k_read16(s_read_address);
        }
    }
}

// Never returns: once the reads are done it marks the yield site and hands control back, and would
// do so again if resumed. The mark has to be stored before the switch, as run uses it to tell the
// end from a detector's yield.
static void reader_entry(void *) {
    reader_body();
    for (;;) {
        g_game.yield_site = kYieldReturnedEntry;
        fiber_switch(s_main_fiber);
    }
}

// Runs a series of reads on a fiber of its own and counts how often a detector gives control back
// before the series ends.
class DetectorTest : public BusTest {
protected:
    Fiber *reader = nullptr;
    // Also called in the middle of a test. It leaves reader pointing at the destroyed fiber, so
    // the caller must assign reader before the next call, either through run or by clearing it.
    void TearDown() override {
        if (reader) {
            // Drops the global reference first, so that s_game_fiber doesn't outlive the fiber it
            // points to.
            if (s_game_fiber == reader) s_game_fiber = nullptr;
            fiber_destroy(reader);
        }
    }
    void run(uint32_t address, int reads, bool bytes) {
        s_read_address = address;
        s_reads_to_do = reads;
        s_byte_reads = bytes;
        s_yields_seen = 0;
        reader = fiber_create(reader_entry, nullptr);
        ASSERT_NE(reader, nullptr);
        s_game_fiber = reader;
        for (;;) {
            fiber_switch(reader);
            // After an earlier run the site still holds kYieldReturnedEntry. A detector must
            // therefore store a different site before it switches, or the loop would end at its
            // first yield.
            if (g_game.yield_site == kYieldReturnedEntry) break;
            s_yields_seen++;
        }
    }
};

TEST_F(DetectorTest, SpinReadYieldsOnThe257thRead) {
    uint64_t before = g_bus_watch.spin_yields;
    run(0xFF1234, 256, false);
    EXPECT_EQ(s_yields_seen, 0);
    TearDown();
    // Forgets the polled address, so the 256 reads of the first run don't count towards the
    // second, which uses the same address.
    g_bus_watch.spin_addr = 0;
    run(0xFF1234, 257, false);
    EXPECT_EQ(s_yields_seen, 1);
    EXPECT_EQ(g_bus_watch.spin_yields, before + 1);
    EXPECT_EQ(g_bus_watch.spin_count, 0u);
}

TEST_F(DetectorTest, MailboxPollYieldsThenAnswersZero) {
    g_line_slice_budget.interleave = 1;
    g_line_slice_budget.chunk = 1 << 30;
    g_machine.bus.z80_ram[0x1FFD] = 0x55;
    // The bound's note reaches the terminal only when the host's debug
    // switches ask for developers' notes.
    for (const int notes : {0, 1}) {
        // Frees the fiber of the previous pass, then clears the detector's address, streak and hit
        // count, so both passes start alike and differ only in the notes switch.
        TearDown();
        reader = nullptr;
        g_bus_watch.z80poll_addr = 0;
        g_bus_watch.z80poll_streak = 0;
        g_bus_watch.z80poll_fallback_hits = 0;
        g_machine_dev_notes = notes;
        testing::internal::CaptureStderr();
        run(0xA01FFD, 300, true);
        std::string err = testing::internal::GetCapturedStderr();
        // 11 reads, a break, then 256 yielding reads and 33 answered with 0.
        EXPECT_EQ(s_yields_seen, 11 + 256);
        EXPECT_EQ(err.find("[Z80-SYNC] 256-poll yield bound fired; answering $00 #") != std::string::npos, notes == 1)
            << err;
        // Reads answered with 0 still lengthen the streak, which started again after the break:
        // 300 - 11 = 289.
        EXPECT_EQ(g_bus_watch.z80poll_streak, 256u + 33u);
    }
    g_machine_dev_notes = 0;
}

TEST_F(DetectorTest, NoProgressGuardOnlyOutsideSlices) {
    // Served from the scheduler's own interrupt service: the Z80 is synced
    // to a time that does not move, so it makes no progress.
    g_line_slice_budget.irq_service = 1;
    // A non-zero value, so that the forced 0 can be told from a real read.
    g_machine.bus.z80_ram[0x100] = 0x42;
    uint32_t a = 0xA00100;
    g_machine_dev_notes = 1;  // the bound's note on standard error
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4096; i++) ASSERT_EQ(m68k_read8(a), 0x42) << i;
    EXPECT_EQ(m68k_read8(a), 0x00) << "the 4,097th read of a stalled Z80 answers 0";
    EXPECT_EQ(m68k_read8(a), 0x42) << "and the count starts again";
    std::string err = testing::internal::GetCapturedStderr();
    g_machine_dev_notes = 0;
    EXPECT_NE(err.find("no-progress poll bound fired; answering $00"), std::string::npos);
    g_line_slice_budget.irq_service = 0;
    g_line_slice_budget.interleave = 1;
    g_line_slice_budget.chunk = 1 << 30;
    // 5000 calls go past the 4096 bound, so a guard that still counted inside a slice would fire
    // here.
    for (int i = 0; i < 5000; i++) ASSERT_EQ(z80_ram_unscheduled_poll(a), 0);
}

// ---- pads -------------------------------------------------------------------

struct PadStep {
    uint8_t write;  // data written to $A10003, or 0xFF for "read only"
    uint16_t buttons;
    uint8_t expect;
};

TEST_F(BusTest, ThreeButtonPad) {
    const uint16_t none[2] = {0, 0};
    const uint8_t three[2] = {0, 0};
    pad_frame_start(&g_machine.bus, none, three);
    m68k_write8(0xA10003, 0x40);
    // With the select line high, bit 6 reads back as 1 and the six released buttons as 1s: $40 +
    // $3F. Pressed buttons read as 0.
    EXPECT_EQ(m68k_read8(0xA10003), 0x7F);
    EXPECT_EQ(m68k_read8(0xA10002), 0x00);
    EXPECT_EQ(m68k_read16(0xA10002), 0x007F);
    m68k_write8(0xA10003, 0x00);
    // With the line low, bits 2 and 3 read 0 even though nothing is pressed, which gives $33.
    // Start and A then clear bits 5 and 4, leaving $03.
    EXPECT_EQ(m68k_read8(0xA10003), 0x33);
    EXPECT_EQ(m68k_read16(0xA10002), 0x0033);
    g_machine.bus.pad_buttons[0] = 128 | 64;  // Start, A
    EXPECT_EQ(m68k_read8(0xA10003), 0x03);
    // Pulses never count on a three-button pad.
    for (int i = 0; i < 3; i++) m68k_write8(0xA10003, 0x40), m68k_write8(0xA10003, 0x00);
    EXPECT_EQ(g_machine.bus.pad_th_count[0], 0);
}

TEST_F(BusTest, SixButtonPadProtocol) {
    const uint16_t none[2] = {0, 0};
    const uint8_t six[2] = {1, 0};
    g_machine.bus.io_data[0] = 0x40;
    pad_frame_start(&g_machine.bus, none, six);
    // Three high-low pulses bring the count to 3. In that low phase the bottom four bits read 0,
    // the mark of a six-button pad.
    const uint8_t sequence[] = {0x40, 0x00, 0x40, 0x00, 0x40, 0x00};
    for (uint8_t v : sequence) m68k_write8(0xA10003, v);
    EXPECT_EQ(g_machine.bus.pad_th_count[0], 3);
    EXPECT_EQ(m68k_read8(0xA10003), 0x30);
    m68k_write8(0xA10003, 0x40);
    EXPECT_EQ(m68k_read8(0xA10003), 0x7F);
    // In the high phase after the third pulse the low bits carry the extra buttons: X clears bit
    // 2, $7F to $7B, and Mode clears bit 3, $7F to $77.
    g_machine.bus.pad_buttons[0] = 256;  // X
    EXPECT_EQ(m68k_read8(0xA10003), 0x7B);
    g_machine.bus.pad_buttons[0] = 2048;  // Mode
    EXPECT_EQ(m68k_read8(0xA10003), 0x77);
    g_machine.bus.pad_buttons[0] = 0;
    m68k_write8(0xA10003, 0x00);
    EXPECT_EQ(m68k_read8(0xA10003), 0x3F);
    EXPECT_EQ(glue_peek8(0xA10003), 0x3F);

    // More pulses than a byte can count. The count must stop at 255; if it wrapped it would pass 3
    // again and give the six-button answers a second time in the same frame.
    for (int i = 0; i < 300; i++) m68k_write8(0xA10003, 0x40), m68k_write8(0xA10003, 0x00);
    EXPECT_EQ(g_machine.bus.pad_th_count[0], 255);
    pad_frame_start(&g_machine.bus, none, six);
    EXPECT_EQ(g_machine.bus.pad_th_count[0], 0);
    EXPECT_EQ(g_machine.bus.pad_th_prev[0], 0);
}

TEST_F(BusTest, IoRegisters) {
    EXPECT_EQ(m68k_read8(0xA10007), 0xFF);
    EXPECT_EQ(m68k_read8(0xA10011), 0x00);
    m68k_write8(0xA1000F, 0x12);
    EXPECT_EQ(m68k_read8(0xA1000F), 0x00);
    m68k_write8(0xA10009, 0x40);
    EXPECT_EQ(m68k_read8(0xA10009), 0x40);
    m68k_write16(0xA1000C, 0x0055);
    EXPECT_EQ(m68k_read8(0xA1000D), 0x55);
    // Odd registers from $A10003 up map to io_data in steps of two, so $A10007 is index (7 - 3) /
    // 2 = 2.
    m68k_write8(0xA10007, 0x21);
    EXPECT_EQ(g_machine.bus.io_data[2], 0x21);
}

}  // namespace
