// The machine core's state payloads: "exec" with the game coroutine's stack,
// "sched" and its validation, "machine" with the running cartridge's save-RAM
// window and live pointers, the glue record and the machine stream, and a
// rewind that replays the same frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bus.h"
#include "frame_scheduler.h"
#include "genesis_sim.h"
#include "m68k_interp.h"
#include "machine.h"
#include "machine_reset.h"
#include "machine_state.h"
#include "digest.h"
#include "feedback_replay.h"
#include "row_sink.h"
#include "sega_psg.h"
#include "sound_events.h"
#include "vdp.h"
#include "vdp_render.h"
#include "ym2612/ym2612_core.h"
#include "ym2612_front.h"
#include "z80_side.h"

namespace {

// Copies four bytes in the host's byte order. memcpy is used because many fields sit at unaligned
// offsets, such as 12 + 40 in an exec image. There is no bounds check: the caller must make sure
// that at + 4 does not pass the end.
uint32_t rd32(const std::vector<uint8_t> &b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void wr32(std::vector<uint8_t> &b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
uint64_t rd64(const std::vector<uint8_t> &b, size_t at) {
    uint64_t v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}
void wr64(std::vector<uint8_t> &b, size_t at, uint64_t v) { std::memcpy(b.data() + at, &v, 8); }

// Follows the two-call protocol of the save functions. A call with a null buffer and size 0
// returns the bytes needed, and the second call fills a buffer of exactly that size. Both must
// report the same size, so the state must not change between them.
template <typename Save>
std::vector<uint8_t> take(Save save) {
    std::vector<uint8_t> b(save(nullptr, 0));
    EXPECT_EQ(save(b.data(), b.size()), b.size());
    return b;
}

// ---- "sched" ----------------------------------------------------------------

TEST(SchedSection, RoundTripsEveryField) {
    std::vector<uint8_t> pattern(kSchedBytes);
    // Gives neighbouring bytes different values (3, 10, 17 and so on, cut to 8 bits), so a field
    // that is dropped, shifted or swapped shows up in the byte comparison below. The writes after
    // the loop replace fields whose values are restricted or checked on load.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 3);
    // This word selects which of two targets g_rte.pending gets: 1 gives g_rte.dummy and 0 gives
    // g_rte.real, as the two loads in this test show. The image holds this choice, not a host
    // pointer.
    wr32(pattern, 0x34, 1);
    wr32(pattern, 0x70, 0);
    pattern[0x22] = pattern[0x23] = 0;
    // Offsets 0xAC, 0xB0 and 0xB4 hold the scope, open and vblank_done words, which are validated
    // together. The combination 1, 1, 0 is one the loader accepts.
    wr32(pattern, 0xAC, 1);
    wr32(pattern, 0xB0, 1);
    wr32(pattern, 0xB4, 0);
    wr32(pattern, 0xA4, 1234567);  // a watchdog count below its limit
    ASSERT_EQ(glue_rb_sched_load(pattern.data(), pattern.size()), 1);
    EXPECT_EQ(g_rte.pending, &g_rte.dummy);
    EXPECT_EQ(g_frame_count, rd64(pattern, 0));
    EXPECT_EQ(s_state_parked, static_cast<int32_t>(rd32(pattern, 0x8C)));
    EXPECT_EQ(g_slice.chunk_cycles, rd32(pattern, 0x78));

    EXPECT_EQ(glue_rb_sched_save(nullptr, 0), kSchedBytes);
    // One byte larger than the section, to show that a larger buffer is accepted and the return
    // value is still kSchedBytes. The spare byte is dropped before the comparison.
    std::vector<uint8_t> back(kSchedBytes + 1, 0xEE);
    // A buffer one byte too small yields 0 instead of a partial image.
    EXPECT_EQ(glue_rb_sched_save(back.data(), kSchedBytes - 1), 0u);
    ASSERT_EQ(glue_rb_sched_save(back.data(), back.size()), kSchedBytes);
    back.pop_back();
    EXPECT_EQ(back, pattern);

    wr32(pattern, 0x34, 0);
    ASSERT_EQ(glue_rb_sched_load(pattern.data(), pattern.size()), 1);
    EXPECT_EQ(g_rte.pending, &g_rte.real);
}

TEST(SchedSection, RefusesBadScopeFlagsAndSizes) {
    struct Case {
        uint32_t scope, open, vblank_done;
        int accepted;
    };
    // Accepted here are (1,1,0), (1,0,1) and (0,0,0). Refused are a scope of 2, an open of
    // 0xFFFFFFFF, a vblank_done of 2, and an open of 1 while scope is 0.
    const Case cases[] = {
        {2, 0, 0, 0}, {1, 1, 0, 1}, {0, 1, 0, 0}, {1, 0xFFFFFFFF, 0, 0}, {0, 0, 2, 0}, {1, 0, 1, 1}, {0, 0, 0, 1},
    };
    for (const Case &c : cases) {
        // The live count is 77 and the image carries 1234. A refused load must still leave 77, so
        // the loader has to validate the whole image before it stores anything.
        g_frame_count = 77;
        std::vector<uint8_t> p(kSchedBytes, 0);
        wr32(p, 0xA4, kBusWatchdogLimit - 1);  // one access short of the limit: kept
        wr64(p, 0, 1234);
        wr32(p, 0xAC, c.scope);
        wr32(p, 0xB0, c.open);
        wr32(p, 0xB4, c.vblank_done);
        EXPECT_EQ(glue_rb_sched_load(p.data(), p.size()), c.accepted) << c.scope << "," << c.open << "," << c.vblank_done;
        EXPECT_EQ(g_frame_count, c.accepted ? 1234u : 77u);
    }
    // A watchdog counter at its limit made the next frame a false crash.
    g_frame_count = 77;
    std::vector<uint8_t> fatal(kSchedBytes, 0);
    // The limit itself is already refused, while limit - 1 was kept in the cases above, so the
    // accepted range ends just below kBusWatchdogLimit.
    wr32(fatal, 0xA4, kBusWatchdogLimit);
    EXPECT_EQ(glue_rb_sched_load(fatal.data(), fatal.size()), 0);
    EXPECT_EQ(g_frame_count, 77u);
    // Allocated one byte over size so that the call with kSchedBytes + 1 does not claim more bytes
    // than the buffer holds.
    std::vector<uint8_t> p(kSchedBytes + 1, 0);
    EXPECT_EQ(glue_rb_sched_load(p.data(), kSchedBytes - 1), 0);
    EXPECT_EQ(glue_rb_sched_load(p.data(), kSchedBytes + 1), 0);
    EXPECT_EQ(glue_rb_sched_load(nullptr, kSchedBytes), 0);
    EXPECT_EQ(g_frame_count, 77u);
}

// ---- "machine" --------------------------------------------------------------

void power_on_with_sram(bool sram) {
    genesis_power_on();
    // The start rounds down to the even address 0x200000, so the window up to 0x203FFF spans
    // 0x4000 bytes. That is the sram_size the window test expects.
    if (sram) machine_set_sram_window(0x200001 & ~1u, 0x203FFF);
    gvdp_rebuild_colours(&g_machine.vdp);
}

TEST(MachineSection, StoresZerosForHostPointersAndTheSoundTail) {
    power_on_with_sram(false);
    g_machine.vdp.vram[5] = 0x5A;
    g_snd_frame = 0x1122334455ull;
    g_snd_line = -7;
    s_pending_68k_stall = 9;
    s_unlimited_sprites = 0;
    EXPECT_EQ(machine_rb_save(nullptr, 0), kMachineBytes);
    std::vector<uint8_t> small(kMachineBytes - 1);
    EXPECT_EQ(machine_rb_save(small.data(), small.size()), 0u);
    const std::vector<uint8_t> img = take(machine_rb_save);
    ASSERT_EQ(img.size(), kMachineBytes);
    // These members hold addresses valid only in the running process. The image must carry zeros
    // in their place, so that two saves of the same state are equal byte for byte and no stored
    // address can be mistaken for a live one.
    const size_t pointers[] = {offsetof(GenesisMachine, vdp.dma_read),   offsetof(GenesisMachine, vdp.dma_read_ctx),
                               offsetof(GenesisMachine, vdp.on_cram_write), offsetof(GenesisMachine, vdp.on_cram_write_ctx),
                               offsetof(GenesisMachine, bus.vdp),         offsetof(GenesisMachine, z80.read),
                               offsetof(GenesisMachine, z80.write),       offsetof(GenesisMachine, z80.port_in),
                               offsetof(GenesisMachine, z80.port_out),    offsetof(GenesisMachine, z80.user)};
    for (size_t at : pointers) EXPECT_EQ(rd64(img, at), 0u) << at;
    EXPECT_NE(g_machine.bus.vdp, nullptr);  // the running record keeps them
    // The video RAM opens the record, so vram[5] is byte 5 of the image.
    EXPECT_EQ(img[5], 0x5A);
    // The sound tail follows the 91664-byte record: the 64-bit g_snd_frame first, then g_snd_line
    // as a signed word at 91672 and s_pending_68k_stall at 91676.
    EXPECT_EQ(rd64(img, 91664), 0x1122334455ull);
    EXPECT_EQ(static_cast<int32_t>(rd32(img, 91672)), -7);
    EXPECT_EQ(rd32(img, 91676), 9u);
    EXPECT_EQ(rd32(img, 91680), 0u);
    EXPECT_EQ(rd32(img, 91684), 0u);
}

TEST(MachineSection, KeepsTheRunningCartridgesSaveRamWindow) {
    // An image of a cartridge without save RAM, but with save-RAM bytes.
    power_on_with_sram(false);
    for (size_t i = 0; i < sizeof g_machine.bus.sram; ++i) g_machine.bus.sram[i] = static_cast<uint8_t>(i * 13);
    g_machine.bus.sram_mapped = 1;
    g_machine.vdp.cram[3] = 0x0E0E;
    const std::vector<uint8_t> img = take(machine_rb_save);

    power_on_with_sram(true);
    // A copy, not a reference, because the load overwrites g_machine.bus in place and the old
    // window bounds are needed for the comparison.
    const GenesisBus before = g_machine.bus;
    ASSERT_EQ(machine_rb_load(img.data(), img.size()), 1);
    const GenesisBus &bus = g_machine.bus;
    // The window's description (present, start, end, size, high) stays that of the running
    // cartridge although the image has none. The save-RAM bytes and the sram_mapped flag do come
    // from the image.
    EXPECT_EQ(bus.sram_present, 1);
    EXPECT_EQ(bus.sram_start, before.sram_start);
    EXPECT_EQ(bus.sram_end, before.sram_end);
    EXPECT_EQ(bus.sram_size, 0x4000u);
    EXPECT_EQ(bus.sram_high, before.sram_high);
    EXPECT_EQ(bus.sram_mapped, 1);
    for (size_t i = 0; i < sizeof bus.sram; ++i) ASSERT_EQ(bus.sram[i], static_cast<uint8_t>(i * 13)) << i;
    // s_cram_argb is derived from colour RAM and is not part of the record, so the load has to
    // rebuild it. Without that the old colours would stay on screen until the next colour write.
    EXPECT_EQ(s_cram_argb[3], bgr9_to_argb(0x0E0E, 0));
}

TEST(MachineSection, LoadedImageBringsItsSpriteTableBack) {
    test_machine_power_on();
    GenesisVdp *vdp = &g_machine.vdp;
    // Entry 0 alone, one cell high: y 128 is line 0.
    vdp->sat_cache[0] = 0x00;
    vdp->sat_cache[1] = 0x80;
    // The cache was written directly, behind the VDP's back, so the code that depends on it has to
    // be told.
    gvdp_sat_replaced();
    const std::vector<uint8_t> img = take(machine_rb_save);
    vdp->sat_cache[1] = 0x90;  // line 16
    gvdp_sat_replaced();
    sprite_parse(vdp, 0);
    EXPECT_EQ(s_obj_count[0], 0);
    ASSERT_EQ(machine_rb_load(img.data(), img.size()), 1);
    sprite_parse(vdp, 0);
    EXPECT_EQ(s_obj_count[0], 1);
}

TEST(MachineSection, LiveCallbacksSurviveGarbageAndRefusalsChangeNothing) {
    power_on_with_sram(false);
    const auto dma_read = g_machine.vdp.dma_read;
    const auto on_cram = g_machine.vdp.on_cram_write;
    ASSERT_NE(dma_read, nullptr);
    std::vector<uint8_t> junk(kMachineBytes, 0xA5);
    // Indices and flags in range; everything else garbage.
    junk[offsetof(GenesisMachine, vdp.fifo_pos)] = 2;
    // Clears the seven bytes after fifo_pos as well, so that what lies there reads as zero and not
    // as 0xA5.
    std::memset(junk.data() + offsetof(GenesisMachine, vdp.fifo_pos) + 1, 0, 7);
    junk[offsetof(GenesisMachine, vdp.code)] = 0x25;
    junk[offsetof(GenesisMachine, vdp.ctrl_pending)] = 1;
    junk[offsetof(GenesisMachine, vdp.toggle_kind)] = 1;
    // The Z80 bank register has nine bits, so values up to 0x1FF are in range: 0x1A5 fits, where
    // the junk word 0xA5A5A5A5 would not.
    wr32(junk, offsetof(GenesisMachine, bus.z80_bank), 0x1A5);
    for (size_t f : {offsetof(GenesisMachine, bus.z80_busreq), offsetof(GenesisMachine, bus.z80_reset_line),
                     offsetof(GenesisMachine, bus.z80_reset_pending), offsetof(GenesisMachine, bus.ym_part),
                     offsetof(GenesisMachine, bus.pad_type), offsetof(GenesisMachine, bus.pad_type) + 1,
                     offsetof(GenesisMachine, z80.im), offsetof(GenesisMachine, z80.ei_delay)})
        junk[f] = 1;
    ASSERT_EQ(machine_rb_load(junk.data(), junk.size()), 1);
    const GenesisMachine &m = g_machine;
    // The image holds 0xA5 in every byte of these pointers. Each must come out as the live
    // address, since calling through a loaded value would crash.
    EXPECT_EQ(m.vdp.dma_read, dma_read);
    EXPECT_EQ(m.vdp.on_cram_write, on_cram);
    EXPECT_EQ(m.bus.vdp, &m.vdp);
    EXPECT_EQ(m.z80.read, &z80_read);
    EXPECT_EQ(m.z80.write, &z80_write);
    EXPECT_EQ(m.z80.port_in, &z80_port_in);
    EXPECT_EQ(m.z80.port_out, &z80_port_out);
    EXPECT_EQ(m.z80.user, &m.bus);
    // The image claims save RAM with its 0xA5 bytes, but the running cartridge has none, and the
    // running cartridge decides.
    EXPECT_EQ(m.bus.sram_present, 0);
    EXPECT_EQ(m.bus.sram_size, 0u);
    EXPECT_EQ(s_unlimited_sprites, 1);
    EXPECT_EQ(m.vdp.vram[100], 0xA5);

    // Refusals are checked by comparing whole images from before and after, so a change in any
    // saved field is caught. The lengths miss by one in both directions.
    const std::vector<uint8_t> now = take(machine_rb_save);
    for (size_t len : {kMachineBytes - 1, kMachineBytes + 1}) {
        std::vector<uint8_t> other(len, 0x11);
        EXPECT_EQ(machine_rb_load(other.data(), other.size()), 0);
    }
    EXPECT_EQ(machine_rb_load(nullptr, kMachineBytes), 0);
    EXPECT_EQ(take(machine_rb_save), now);
}

// ---- glue record and machine stream -----------------------------------------

TEST(MachineStream, WritesItsPiecesAndReadsThemBack) {
    power_on_with_sram(false);
    ym2612_init();
    // Each data register is hit twice, by i and i + 8, so D[k] grows by (2k + 8) * 0x01010101: D0
    // by 0x08080808 and D7 by 0x16161616. All eight end up with different additions, which exposes
    // swapped registers.
    for (int i = 0; i < 16; ++i) g_cpu.D[i % 8] += static_cast<uint32_t>(i * 0x01010101);
    g_cpu.SR = 0x2704;
    g_cpu.PC = 0x1234;
    // Mixing in the page number makes the 256-byte pages differ: offset 0x0000 holds 0 while
    // 0x0100 holds 1. A piece read back at a shifted page would not match.
    for (size_t i = 0; i < sizeof g_ram; ++i) g_ram[i] = static_cast<uint8_t>(i ^ (i >> 8));
    g_frame_count = 4242;
    g_cycles.accumulator = 17;
    g_cycles.vblank_threshold = 99;
    s_own_vint_latched = 5;  // any set latch is stored as 1
    s_own_hint_latched = 0;
    g_machine.vdp.regs[1] = 0x64;
    g_machine.bus.z80_ram[10] = 0x77;
    g_snd_frame = 31;
    // Port 0 latches the register number and port 1 writes the data, so the order matters. The
    // pair puts 0x71 in register 0x30, which is checked after the read.
    ym2612_write(0, 0x30);
    ym2612_write(1, 0x71);

    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    HostMachineSizes sizes{};
    ASSERT_EQ(host_machine_write(f, &sizes), 1);
    EXPECT_EQ(sizes.glue, 94u);
    EXPECT_EQ(sizes.ram, 65536u);
    // The stream carries the 91664-byte record and the 8-byte g_snd_frame, and not the rest of the
    // tail that machine_rb_save stores.
    EXPECT_EQ(sizes.machine, 91672u);
    // The file position equals the sum of the piece sizes, so no padding or header lies between
    // them and an offset can be found by adding the sizes.
    EXPECT_EQ(static_cast<uint64_t>(ftell(f)), sizes.glue + sizes.ram + sizes.machine + sizes.fm + sizes.psg);
    // The glue record: D0-D7, A0-A7, SR and two reserved bytes, then PC at
    // 68; the frame count at 76, the accumulator at 84, the threshold at 88
    // and the latches at 92 and 93.
    uint8_t glue[94];
    rewind(f);
    ASSERT_EQ(fread(glue, 1, sizeof glue, f), sizeof glue);
    // Assembles a little-endian value from its highest byte down, whatever the host's order. For
    // PC it reads bytes 71 to 68, stored as 34 12 00 00, and yields 0x1234.
    auto le = [&glue](size_t at, int bytes) {
        uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | glue[at + i];
        return v;
    };
    EXPECT_EQ(le(68, 4), 0x1234u);
    EXPECT_EQ(le(76, 8), 4242u);
    EXPECT_EQ(le(84, 4), 17u);
    EXPECT_EQ(le(88, 4), 99u);
    EXPECT_EQ(glue[92], 1);
    EXPECT_EQ(glue[93], 0);
    // The FM piece is its u32 image length L, the image and a tail of the
    // u32 accumulator, two s32 filter inputs, two s32 filter outputs and the
    // solo record's mask, two inputs and two outputs: 4 + 8 + 8 + 20 bytes.
    uint8_t length[4];
    // The FM piece starts behind the first three, at 94 + 65536 + 91672 = 157302.
    ASSERT_EQ(fseek(f, static_cast<long>(sizes.glue + sizes.ram + sizes.machine), SEEK_SET), 0);
    ASSERT_EQ(fread(length, 1, 4, f), 4u);
    // The top byte is widened before its shift because a value of 0x80 or more shifted by 24 would
    // not fit an int. The lower three bytes fit as they are.
    const uint64_t image = length[0] | length[1] << 8 | length[2] << 16 | static_cast<uint64_t>(length[3]) << 24;
    EXPECT_GT(image, 0u);
    EXPECT_EQ(kFmStateTailBytes, 40u);
    EXPECT_EQ(sizes.fm, 4 + image + 40);
    // The PSG piece: 48 bytes of registers, the u32 clock remainder, the u32
    // audition mask and the audition filter's two s32.
    EXPECT_EQ(sizes.psg, 48u + 4 + 4 + 8);

    // The expected state is copied first and the live state then wiped, so what matches after the
    // read must have come from the file and not have survived in memory.
    const M68kRegisters cpu = g_cpu;
    const std::vector<uint8_t> ram(g_ram, g_ram + sizeof g_ram);
    const std::vector<uint8_t> machine = take(machine_rb_save);
    g_cpu = M68kRegisters{};
    std::memset(g_ram, 0, sizeof g_ram);
    power_on_with_sram(false);
    g_frame_count = 0;
    s_own_vint_latched = 0;
    g_snd_frame = 0;
    ym2612_init();

    rewind(f);
    ASSERT_EQ(host_machine_read(f), 1);
    EXPECT_EQ(std::memcmp(&g_cpu, &cpu, sizeof cpu), 0);
    EXPECT_EQ(std::vector<uint8_t>(g_ram, g_ram + sizeof g_ram), ram);
    EXPECT_EQ(take(machine_rb_save), machine);
    EXPECT_EQ(g_frame_count, 4242u);
    EXPECT_EQ(g_cycles.accumulator, 17u);
    EXPECT_EQ(g_cycles.vblank_threshold, 99u);
    EXPECT_EQ(s_own_vint_latched, 1);
    EXPECT_EQ(s_own_hint_latched, 0);
    EXPECT_EQ(g_snd_frame, 31u);
    EXPECT_EQ(ym2612_chip()->state().regs[0x30], 0x71);
    fclose(f);
}

TEST(MachineStream, ShortReadsChangeNothingAndLatchBytesAreFlags) {
    power_on_with_sram(false);
    g_machine.vdp.vram[0] = 0x42;
    const std::vector<uint8_t> machine = take(machine_rb_save);
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    // That is 91671 bytes, one short of the machine piece. The loader has to hold all of it before
    // it touches the live record, or the 0x99 filler would show up in the comparison.
    std::vector<uint8_t> part(91664 + 7, 0x99);
    fwrite(part.data(), 1, part.size(), f);
    rewind(f);
    EXPECT_EQ(machine_load_state(f), 0);
    EXPECT_EQ(take(machine_rb_save), machine);
    EXPECT_EQ(g_machine.bus.vdp, &g_machine.vdp);
    fclose(f);

    g_frame_count = 5;
    f = tmpfile();
    std::vector<uint8_t> glue(94, 0);
    glue[92] = 7;
    glue[93] = 0x80;
    // Writes one byte less than the 94-byte record. glue_load_state() reports nothing to this
    // caller, so the unchanged frame count is the sign that the short record was ignored.
    fwrite(glue.data(), 1, 93, f);
    rewind(f);
    glue_load_state(f);
    EXPECT_EQ(g_frame_count, 5u);  // short: nothing taken
    // A stream opened for reading and writing needs a repositioning call when it changes
    // direction. It also puts the full record over the short one, from offset 0.
    rewind(f);
    fwrite(glue.data(), 1, 94, f);
    rewind(f);
    glue_load_state(f);
    EXPECT_EQ(g_frame_count, 0u);
    // The stored latch bytes were 7 and 0x80. Both become 1, so a loaded latch is a plain flag
    // whatever nonzero byte the file holds.
    EXPECT_EQ(s_own_vint_latched, 1);
    EXPECT_EQ(s_own_hint_latched, 1);
    fclose(f);
}

// ---- "exec" -----------------------------------------------------------------

// A game coroutine that counts in a local on its own stack and yields after
// every step.
volatile uint64_t s_seen;
void counting_entry(void *) {
    volatile uint64_t counter = 1000;
    // Fills part of the stack with a known byte that each step samples at counter % 600. A sampled
    // byte that was restored wrongly makes the counter jump by 1001 instead of 1, so the count
    // also checks the stack contents.
    char pad[600];
    std::memset(pad, 0x3C, sizeof pad);
    for (;;) {
        counter = counter + 1 + (pad[counter % sizeof pad] == 0x3C ? 0 : 1000);
        s_seen = counter;
        // Returns here on the next resume. The function must not return, so the loop has no exit.
        fiber_switch(s_main_fiber);
    }
}

// Sets s_main_fiber first, because the coroutine switches back to it after every step. A coroutine
// left by an earlier test is destroyed before its pointer is replaced. A failing assertion here
// leaves only this helper, not the calling test.
void make_counting_fiber() {
    s_main_fiber = fiber_init_thread();
    if (s_game_fiber) fiber_destroy(s_game_fiber);
    s_game_fiber = fiber_create(counting_entry, nullptr);
    ASSERT_NE(s_game_fiber, nullptr);
}

void resume_game() { fiber_switch(s_game_fiber); }

TEST(ExecSection, WithoutAGameFiberOnlyTheNativeFrame) {
    if (s_game_fiber) fiber_destroy(s_game_fiber);
    s_game_fiber = nullptr;
    NativeFrame frame{};
    g_tarvex_native_frame = &frame;
    const std::vector<uint8_t> img = take(glue_rb_exec_save);
    // Without a coroutine the image is a 12-byte head (the u64 frame pointer and a u32 length of
    // the fiber part, here 0) followed by the timing bytes.
    ASSERT_EQ(img.size(), 12u + kExecTimingBytes);
    EXPECT_EQ(rd64(img, 0), reinterpret_cast<uint64_t>(&frame));
    EXPECT_EQ(rd32(img, 8), 0u);
    // Accepted because the pointer in the image equals the one already live. With no coroutine
    // stack to check against, this match is what vouches for it.
    ASSERT_EQ(glue_rb_exec_load(img.data(), img.size()), 1);
    EXPECT_EQ(g_tarvex_native_frame, &frame);
    // A pointer this process does not hold is never installed from the data.
    g_tarvex_native_frame = nullptr;
    EXPECT_EQ(glue_rb_exec_load(img.data(), img.size()), 0);
    EXPECT_EQ(g_tarvex_native_frame, nullptr);
    std::vector<uint8_t> none = img;
    // A null pointer in the image names no frame, so it needs no matching live one.
    wr64(none, 0, 0);
    EXPECT_EQ(glue_rb_exec_load(none.data(), none.size()), 1);
    EXPECT_EQ(g_tarvex_native_frame, nullptr);
}

TEST(ExecSection, RestoresTheSuspendedCoroutine) {
    make_counting_fiber();
    for (int i = 0; i < 5; ++i) resume_game();
    ASSERT_EQ(s_seen, 1005u);
    // Dispatch frames live on the game's stack, above its saved pointer.
    NativeFrame *const frame = reinterpret_cast<NativeFrame *>(
        (reinterpret_cast<uintptr_t>(s_game_fiber->stack_high) - 2 * sizeof(NativeFrame)) & ~uintptr_t{7});
    // The address is two frames below the top of the stack, rounded down to 8, so a whole
    // NativeFrame fits above it. It is used only as an address; the test does not fill in a frame
    // there.
    g_tarvex_native_frame = frame;
    const std::vector<uint8_t> img = take(glue_rb_exec_save);
    const uint64_t n = rd64(img, 12 + 32);
    // The fixed part is 124 bytes: the 12-byte head, a 48-byte fiber header and a 64-byte register
    // context. The n copied stack bytes and the timing bytes follow.
    EXPECT_EQ(img.size(), 124u + n + kExecTimingBytes);
    EXPECT_GE(n, 256u);
    EXPECT_EQ(rd32(img, 8), 112u + n);
    // Reads two words at once: the low half is the tag and the high half is the version, 1.
    EXPECT_EQ(rd64(img, 12), 0x0000000146534E50ull);
    EXPECT_EQ(rd64(img, 12 + 16), reinterpret_cast<uint64_t>(s_game_fiber->stack_high));
    // The copy runs from its start address up to the top of the stack, and starts 256 bytes below
    // the saved stack pointer. That is why n is at least 256.
    EXPECT_EQ(rd64(img, 12 + 24) + n, reinterpret_cast<uint64_t>(s_game_fiber->stack_high));
    EXPECT_EQ(rd64(img, 12 + 24) + 256, s_game_fiber->coro->ctx.rsp);
    EXPECT_EQ(rd32(img, 12 + 40), 64u);

    for (int i = 0; i < 7; ++i) resume_game();
    ASSERT_EQ(s_seen, 1012u);
    // Cleared so that the frame can only come from the image. Unlike the case without a coroutine,
    // no live match is needed here, because the address lies inside the restored stack.
    g_tarvex_native_frame = nullptr;
    ASSERT_EQ(glue_rb_exec_load(img.data(), img.size()), 1);
    EXPECT_EQ(g_tarvex_native_frame, frame);
    resume_game();
    // The live count had reached 1012 and the image was taken at 1005, so the next step gives
    // 1006. The counter lives on the coroutine's stack, which shows that both stack and registers
    // went back.
    EXPECT_EQ(s_seen, 1006u);
    resume_game();
    EXPECT_EQ(s_seen, 1007u);
    // The pointer leads into this coroutine's stack, which a later test destroys, so it must not
    // be left behind.
    g_tarvex_native_frame = nullptr;
}

TEST(ExecSection, RefusesImagesFromElsewhereAndChangesNothing) {
    make_counting_fiber();
    for (int i = 0; i < 3; ++i) resume_game();
    const std::vector<uint8_t> good = take(glue_rb_exec_save);
    const uint64_t low = rd64(good, 12 + 8), high = rd64(good, 12 + 16), start = rd64(good, 12 + 24);
    // Moves the coroutine one step past the image, from 1003 to 1004. If a refused load had put
    // back the stack, the last resume would give 1004 again instead of 1005.
    resume_game();
    ASSERT_EQ(s_seen, 1004u);

    struct Case {
        const char *what;
        void (*spoil)(std::vector<uint8_t> &, uint64_t low, uint64_t high, uint64_t start);
    };
    const Case cases[] = {
        {"another process's stack", [](auto &b, uint64_t l, uint64_t h, uint64_t s) {
             // Moves low, high, start and the saved stack pointer by the same amount. The image
             // stays consistent in itself, so only a comparison with the live stack's bounds can
             // refuse it.
             const uint64_t shift = 0x10000000;
             wr64(b, 12 + 8, l + shift);
             wr64(b, 12 + 16, h + shift);
             wr64(b, 12 + 24, s + shift);
             wr64(b, 12 + 48 + 8, rd64(b, 12 + 48 + 8) + shift);
         }},
        {"stack low", [](auto &b, uint64_t l, uint64_t, uint64_t) { wr64(b, 12 + 8, l - 4096); }},
        {"tag", [](auto &b, uint64_t, uint64_t, uint64_t) { b[12] ^= 1; }},
        {"version", [](auto &b, uint64_t, uint64_t, uint64_t) { wr32(b, 12 + 4, 2); }},
        {"context size", [](auto &b, uint64_t, uint64_t, uint64_t) { wr32(b, 12 + 40, 56); }},
        {"start past the end", [](auto &b, uint64_t, uint64_t, uint64_t s) { wr64(b, 12 + 24, s + 8); }},
        {"count", [](auto &b, uint64_t, uint64_t, uint64_t) { wr64(b, 12 + 32, rd64(b, 12 + 32) - 8); }},
        {"sp below start", [](auto &b, uint64_t, uint64_t, uint64_t s) { wr64(b, 12 + 48 + 8, s - 8); }},
        {"sp above high", [](auto &b, uint64_t, uint64_t h, uint64_t) { wr64(b, 12 + 48 + 8, h + 8); }},
        {"length word", [](auto &b, uint64_t, uint64_t, uint64_t) { wr32(b, 8, rd32(b, 8) + 1); }},
        {"short image", [](auto &b, uint64_t, uint64_t, uint64_t) {
             // Cuts the fiber part to 100 bytes, less than its 112 fixed bytes, and makes the
             // length word agree. The loader must therefore check the minimum size before it reads
             // the header fields.
             b.resize(12 + 100);
             wr32(b, 8, 100);
         }},
        // The dispatch frame must lie in the restored stack above its saved
        // pointer: a host pointer elsewhere is never taken from the data.
        {"frame outside the stack", [](auto &b, uint64_t, uint64_t, uint64_t) { wr64(b, 0, 0x12345678); }},
        {"frame below the stack pointer",
         [](auto &b, uint64_t, uint64_t, uint64_t s) { wr64(b, 0, s); }},
        {"frame past the top", [](auto &b, uint64_t, uint64_t h, uint64_t) { wr64(b, 0, h - 8); }},
    };
    for (const Case &c : cases) {
        // Each case spoils a fresh copy, so one fault at a time is tested and a refusal is not
        // owed to an earlier case.
        std::vector<uint8_t> bad = good;
        c.spoil(bad, low, high, start);
        g_tarvex_native_frame = nullptr;
        EXPECT_EQ(glue_rb_exec_load(bad.data(), bad.size()), 0) << c.what;
        EXPECT_EQ(g_tarvex_native_frame, nullptr) << c.what;
    }
    EXPECT_EQ(glue_rb_exec_load(good.data(), good.size() - 1), 0);
    // Eleven bytes do not even hold the 12-byte head.
    EXPECT_EQ(glue_rb_exec_load(good.data(), 11), 0);
    resume_game();
    EXPECT_EQ(s_seen, 1005u);  // the coroutine went on from where it was
}

void snapshot_inside_the_game(void *) {
    // Even the size query, with a null buffer, must abort when it is made from the coroutine
    // itself, as a running stack has no saved registers to store.
    glue_rb_exec_save(nullptr, 0);
    // If the call above did not abort, control would go back to the main fiber, the process would
    // live on and the death test would fail.
    for (;;) fiber_switch(s_main_fiber);
}
void load_inside_the_game(void *) {
    uint8_t image[12 + 112 + 64 + kExecTimingBytes] = {};
    // The fiber part is 112 fixed bytes and 64 more, 176 in all, which fits in the low byte of the
    // length word. With the timing tag placed behind it, the image gets far enough to reach the
    // fiber load.
    image[8] = 112 + 64;
    std::memcpy(image + 12 + 112 + 64, &kExecTimingTag, 4);
    glue_rb_exec_load(image, sizeof image);
    for (;;) fiber_switch(s_main_fiber);
}

TEST(ExecSectionDeathTest, RefusedWhileTheGameRuns) {
    // In this style the child process runs the test program again from the start instead of going
    // on from a bare fork, which suits code with threads or its own stacks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [](void (*entry)(void *)) {
        s_main_fiber = fiber_init_thread();
        s_game_fiber = fiber_create(entry, nullptr);
        fiber_switch(s_game_fiber);
    };
    EXPECT_DEATH(run(snapshot_inside_the_game), "fiber_snapshot_bound on the currently running fiber");
    EXPECT_DEATH(run(load_inside_the_game), "fiber_snapshot_load on the currently running fiber");
}

// ---- rewind: the same frames again --------------------------------------------

void reset_machine() {
    test_machine_power_on();
    ym2612_init();
}

void boot_picture_rom() {
    // Set before the machine is built, and checked at once, so the run does not go on with the
    // wrong execution mode.
    setenv("GENESIS_FORCE_INTERP", "1", 1);
    ASSERT_TRUE(genesis_force_interp());
    reset_machine();
    // The file fills just the first 0x100000 bytes, so the array is cleared first to keep
    // leftovers of an earlier test out of any bytes behind them.
    std::memset(g_rom, 0, sizeof g_rom);
    const std::string path = std::string(TEST_ROM_DIR) + "/sched_picture.bin";
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fread(g_rom, 1, 0x100000, f), 0x100000u);
    std::fclose(f);
    g_ram[0xFF02] = 1;  // the picture moves every frame
    ASSERT_EQ(machine_start_coroutines(), 1);
    ASSERT_EQ(g_game.running, 1);
}

// FNV-1a over bytes: xor first, then multiply. The running hash is passed in, so several buffers
// can be chained into one value; the first call passes the 64-bit offset basis.
uint64_t fnv(uint64_t h, const void *data, size_t n) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// Every section the snapshot blob carries, in its order.
struct Sections {
    std::vector<uint8_t> exec, sched, machine, fm, psg, evq;
    M68kRegisters cpu;
    std::vector<uint8_t> ram;
    GenesisSimInput input;
    uint32_t ticks;
};

// Must be called from the main fiber while the coroutine is suspended, since the exec save aborts
// on a running one. Registers, work RAM, input and ticks are plain copies, as they need no
// conversion.
Sections sections_take() {
    Sections s;
    s.exec = take(glue_rb_exec_save);
    s.cpu = g_cpu;
    s.sched = take(glue_rb_sched_save);
    s.ram.assign(g_ram, g_ram + sizeof g_ram);
    s.machine = take(machine_rb_save);
    s.fm = take(sec_fm_save);
    // The lambda supplies the chip pointer, so that the save fits the two-argument form take()
    // expects.
    s.psg = take([](void *b, size_t n) { return sega_psg_rb_save(get_psg(), b, n); });
    s.evq = take(sec_evq_save);
    s.input = s_in;
    s.ticks = s_ticks;
    return s;
}

void sections_load(const Sections &s) {
    // The section that can be refused for its stack address goes first, so such a refusal leaves
    // the others untouched. A later refusal would leave the earlier sections loaded, and the
    // assertion ends only this function.
    ASSERT_EQ(glue_rb_exec_load(s.exec.data(), s.exec.size()), 1);
    g_cpu = s.cpu;
    ASSERT_EQ(glue_rb_sched_load(s.sched.data(), s.sched.size()), 1);
    std::memcpy(g_ram, s.ram.data(), s.ram.size());
    ASSERT_EQ(machine_rb_load(s.machine.data(), s.machine.size()), 1);
    ASSERT_EQ(sec_fm_load(s.fm.data(), s.fm.size()), 1);
    ASSERT_EQ(sega_psg_rb_load(get_psg(), s.psg.data(), s.psg.size()), 1);
    ASSERT_EQ(sec_evq_load(s.evq.data(), s.evq.size()), 1);
    s_in = s.input;
    s_ticks = s.ticks;
}

// 60 frames: the frame-hash line of each, then work RAM and the frame's audio.
std::string run_frames(unsigned first) {
    GenesisSimHooks hooks{};
    hooks.row_sink = genesis_indexed_sink_adapter;
    hooks.row_sink_ctx = &s_direct_pixels;
    // The FM buffer holds 4096 stereo pairs of 16-bit samples and the PSG buffer 16384 single
    // ones. This gives the factors 4 and 2 when the counts are turned into bytes for the hash.
    static int16_t fm[4096 * 2], psg[16384];
    uint64_t fm_n = 0, psg_n = 0;
    const GenesisSimAudio audio{fm, 4096, &fm_n, psg, 16384, &psg_n};
    std::string lines;
    for (unsigned frame = first; frame < first + 60; ++frame) {
        GenesisSimInput in{};
        // The input depends on the frame number alone, so two runs from the same first frame get
        // the same presses: from 61 on, at 63, 70, 77 and so on.
        in.pads[0] = static_cast<uint16_t>(frame % 7 == 0 ? 0x80 : 0);
        if (genesis_sim_step(&in, &audio, &hooks) != 1) return "step refused";
        char *text = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&text, &size);
        qz5_write_frame_hash(out, frame, s_framebuf, static_cast<unsigned>(s_frame_stride),
                             static_cast<unsigned>(qz5_frame_width), static_cast<unsigned>(qz5_frame_height));
        // open_memstream() makes the text and its size valid once the stream is flushed or closed,
        // so the close must come before the use. The buffer then belongs to the caller, who frees
        // it.
        std::fclose(out);
        lines += text;
        std::free(text);
        uint64_t h = fnv(0xCBF29CE484222325ull, g_ram, sizeof g_ram);
        h = fnv(h, fm, fm_n * 4);
        h = fnv(h, psg, psg_n * 2);
        char tail[96];
        std::snprintf(tail, sizeof tail, "ram+audio %016llx %llu %llu\n", static_cast<unsigned long long>(h),
                      static_cast<unsigned long long>(fm_n), static_cast<unsigned long long>(psg_n));
        lines += tail;
    }
    return lines;
}

TEST(StateRewind, RestoredSectionsReplayTheSameSixtyFrames) {
    boot_picture_rom();
    // Sixty warm-up frames take the machine away from its start state, so the snapshot holds a
    // game in progress. The two runs compared below both cover frames 61 to 120.
    const std::string warmup = run_frames(1);
    ASSERT_EQ(warmup.find("refused"), std::string::npos);
    const Sections at = sections_take();
    ASSERT_GT(at.exec.size(), 12u);  // the game is suspended inside its stack
    const std::string first = run_frames(61);
    // Restore into a machine that has forgotten everything: power-on record,
    // empty work RAM and registers, the game coroutine back at its cold start
    // on the same stack, a fresh sound chip.
    genesis_power_on();
    std::memset(g_ram, 0, sizeof g_ram);
    g_cpu = M68kRegisters{};
    // The coroutine keeps its stack because the exec image is accepted only for the same stack
    // bounds. A new stack at another address would make the load refuse it.
    glue_restart_game_fiber(0);
    ym2612_init();
    sections_load(at);
    const std::string second = run_frames(61);
    EXPECT_EQ(first, second);
    // The frames differ from one another, so the comparison means something.
    size_t distinct = 0;
    std::string last;
    for (size_t at = first.find("ram+audio"); at != std::string::npos; at = first.find("ram+audio", at + 1)) {
        // Takes 26 characters: the 10 of "ram+audio " with its space and the 16 hex digits of the
        // hash. The sample counts after them are left out.
        const std::string h = first.substr(at, 26);
        // Counts changes from one frame to the next, not unique hashes; the first frame counts
        // because last starts empty. More than 30 of the 60 must change, which also fails a run
        // that returned just the refusal text.
        distinct += h != last;
        last = h;
    }
    EXPECT_GT(distinct, 30u);
}

}  // namespace
