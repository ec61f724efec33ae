/*
 * Carries the 68000's memory accesses over the Genesis memory map. An accessor masks the address
 * to 24 bits, enters the access in the watchdog and ring, brings the Z80 up to date if the address
 * concerns it, checks the cycle budget, and then has a raw decoder reach ROM, RAM, save RAM, VDP,
 * sound or I/O. Host peeks and pokes use the same map without that bookkeeping. Wait loops show up
 * as runs of reads of one address, and are broken by a fiber switch or by a forced zero. The
 * counters, ring and clocks are plain globals with no locking here.
 */
#include "bus.h"

#include <cstdio>
#include <cstdlib>

#include "bad_value.h"
#include "crash_report.h"
#include "fiber.h"
#include "machine_services.h"
#include "sound_events.h"
#include "time_keeping.h"
#include "vdp.h"
#include "ym2612_front.h"
#include "z80_side.h"
#include "user_file.h"

int g_m68k_dummy_read;

BusRing g_bus_ring;
BusWatch g_bus_watch;

static GenesisBus *const s_bus = &g_machine.bus;

// ---- times -----------------------------------------------------------------


uint32_t gbus_access_stamp(void) {
    // Two clocks can date an access. In this mode it is the master clock within the frame plus the
    // cost of the access in progress, left out while catch-up is frozen. The cost is added after
    // the modulo, so a stamp near the frame's end can exceed kFrameMasterClocks. Otherwise the
    // cycle counter is scaled to master clocks and rebased.
    if (g_catchup.smooth_gameplay) {
        uint32_t t = (uint32_t)(g_clock.cpu_master % kFrameMasterClocks);
        if (!qz5_catchup_frozen()) t += (uint32_t)kM68kClockDivider * (uint32_t)g_clock.access_cost;
        return t;
    }
    return g_cycles.counter * (uint32_t)kM68kClockDivider + (uint32_t)g_cycles.stamp_rebase;
}

// During interrupt service the time comes from the cycle counter, as in the second form of
// gbus_access_stamp. Elsewhere it is the master clock within the frame, without the cost of the
// current access.
uint32_t gbus_z80_sync_time(void) {
    if (g_line_slice_budget.irq_service)
        return g_cycles.counter * (uint32_t)kM68kClockDivider + (uint32_t)g_cycles.stamp_rebase;
    return (uint32_t)(g_clock.cpu_master % kFrameMasterClocks);
}

// Whole frames plus the stamp within the frame, in 64 bits, so times stay comparable across frame
// boundaries.
static inline uint64_t ym_time() { return g_snd_frame * (uint64_t)kFrameMasterClocks + gbus_access_stamp(); }

// ---- raw decoders ----------------------------------------------------------

bool gbus_sram_window(const GenesisBus *bus, uint32_t a24) {
    // The offset bound keeps a malformed loaded window inside the array.
    return bus->sram_present && (bus->sram_mapped || bus->sram_high) && a24 >= bus->sram_start &&
           a24 <= bus->sram_end && a24 - bus->sram_start < sizeof bus->sram && bus->sram_size != 0;
}

// Call only after gbus_sram_window has accepted the address: that guarantees a non-zero size for
// the modulo and an offset inside the array. With a size of 0x2000, a word at offset 0x1FFF puts
// its low byte at offset 0.
static inline void sram_put_word(GenesisBus *bus, uint32_t a24, uint32_t word) {
    uint32_t off = a24 - bus->sram_start;
    bus->sram[off] = (uint8_t)(word >> 8);
    bus->sram[(off + 1) % bus->sram_size % sizeof bus->sram] = (uint8_t)word;
}

// Save RAM is tested first because its window may overlay addresses below 0x400000. The tests of
// the form a24 - base < size rely on unsigned wraparound: an address below the base becomes a huge
// number and fails, so one comparison checks both ends.
uint32_t gbus_read16(GenesisBus *bus, uint32_t address) {
    uint32_t a24 = address & 0xFFFFFF;
    if (bus->sram_present && gbus_sram_window(bus, a24)) return gbus_sram_word(bus, a24);
    if (a24 < 0x400000) return (uint32_t)g_rom[a24] << 8 | g_rom[a24 + 1];
    if (a24 >= 0xFF0000) return (uint32_t)g_ram[a24 & 0xFFFF] << 8 | g_ram[(a24 + 1) & 0xFFFF];
    if (a24 - 0xC00000 < 0x10) {
        if (a24 < 0xC00004) return gvdp_read_data(bus->vdp);
        if (a24 < 0xC00008) return gvdp_read_status(bus->vdp);
        return gvdp_read_hv_counter(bus->vdp);
    }
    if ((a24 & 0xFFE000) == 0xA00000) return (uint32_t)bus->z80_ram[a24 & 0x1FFF] << 8 | bus->z80_ram[(a24 + 1) & 0x1FFF];
    if (a24 - 0xA02000 < 0x4000) {
        if (a24 & 3) return 0;
        // Multiplying by 257 copies the status byte into both halves, 0x80 becoming 0x8080, so a
        // byte read gets it from either half.
        return ym_read_status(bus, ym_time()) * 257u;
    }
    if (a24 - 0xA10000 < 0x20) return io_read(bus, a24);
    // Bit 8 reads 0 while the bus request is held and 1 otherwise, the opposite sense of the bit
    // written to this address.
    if (a24 == 0xA11100) return bus->z80_busreq ? 0x0000 : 0x0100;
    if (a24 == 0xA11200) return bus->z80_reset_line == 1 ? 0x0100 : 0x0000;
    return 0xFFFF;
}

static void write_dump_line(const char *what, uint32_t bit) {
    if (FILE *dump = audio_writedump())
        fprintf(dump, "f=%lu %s %u mc=%u\n", (unsigned long)g_snd_frame, what, bit,
                (uint32_t)(g_clock.cpu_master % kFrameMasterClocks));
}

// The write takes effect on the chip state at once, dated in absolute time, and is then queued as
// a sound event dated within the frame.
static void ym_port_write(GenesisBus *bus, uint32_t a24, uint32_t value) {
    ym_write_side_effect(bus, a24 & 0xFF, value & 0xFF, ym_time());
    g_snd_pcz = 0xFFFF;
    audio_event_push(gbus_access_stamp(), a24 & 0xFF, value & 0xFF);
}

void gbus_write16(GenesisBus *bus, uint32_t address, uint32_t word) {
    uint32_t a24 = address & 0xFFFFFF;
    uint8_t hi = (uint8_t)(word >> 8), lo = (uint8_t)word;
    if (a24 >= 0xFF0000) {
        g_ram[a24 & 0xFFFF] = hi;
        g_ram[(a24 + 1) & 0xFFFF] = lo;
        return;
    }
    if (bus->sram_present && gbus_sram_window(bus, a24)) {
        sram_put_word(bus, a24, word);
        return;
    }
    if (a24 == 0xA130F0) {
        bus->sram_mapped = word & 1;
        return;
    }
    // Writes to ROM are dropped. This must stay below the save-RAM test, or a window in this range
    // could not be written.
    if (a24 < 0x400000) return;
    if (a24 - 0xC00000 < 0x10) {
        if (a24 < 0xC00004)
            gvdp_write_data(bus->vdp, (uint16_t)word);
        else if (a24 < 0xC00008)
            gvdp_write_ctrl(bus->vdp, (uint16_t)word);
        // The VDP write may have left a stall for the 68000. It is taken and zeroed here so it is
        // charged once, and it counts towards the slice only when interleaving outside interrupt
        // service.
        uint32_t stall = s_pending_68k_stall;
        s_pending_68k_stall = 0;
        if (stall) {
            g_cycles.counter += stall;
            if (g_line_slice_budget.interleave && !g_line_slice_budget.irq_service)
                g_slice.cpu_stalls += stall;
        }
        return;
    }
    if (a24 - 0xC00010 < 8) {
        g_snd_pcz = 0xFFFF;
        audio_event_push(gbus_access_stamp(), kAudioPortPsg, lo);
        return;
    }
    if ((a24 >> 16) == 0xA0) {
        // A word write to Z80 RAM stores just its high byte: 0x1234 at 0xA00010 puts 0x12 at
        // offset 0x0010 and leaves 0x0011 alone.
        if ((a24 & 0xE000) == 0)
            bus->z80_ram[a24 & 0x1FFF] = hi;
        else if (a24 - 0xA04000 < 4)
            ym_port_write(bus, a24, lo);
        return;
    }
    if (a24 - 0xA10000 < 0x20) {
        io_write(bus, a24, lo);
        return;
    }
    if (a24 == 0xA11100) {
        bus->z80_busreq = (word >> 8) & 1;
        write_dump_line("BRQ", bus->z80_busreq);
        return;
    }
    if (a24 == 0xA11200) {
        uint8_t old = bus->z80_reset_line;
        bus->z80_reset_line = (word >> 8) & 1;
        // Only the step from 1 to 0 raises the pending flag. Writing 0 again does not raise it,
        // and going back to 1 does not clear it here.
        if (old == 1 && bus->z80_reset_line == 0) bus->z80_reset_pending = 1;
        write_dump_line("RST", bus->z80_reset_line);
        return;
    }
}

// Work RAM, Z80 RAM and save RAM need their own byte stores, since the word path at the end would
// also change the neighbouring byte.
void gbus_write8(GenesisBus *bus, uint32_t address, uint32_t value) {
    uint32_t a24 = address & 0xFFFFFF;
    uint8_t b = (uint8_t)value;
    if (a24 >= 0xFF0000) {
        g_ram[a24 & 0xFFFF] = b;
        return;
    }
    if ((a24 >> 16) == 0xA0) {
        if ((a24 & 0xE000) == 0)
            bus->z80_ram[a24 & 0x1FFF] = b;
        else if (a24 - 0xA04000 < 4)
            ym_port_write(bus, a24, b);
        return;
    }
    if (a24 == 0xC00011) {
        g_snd_pcz = 0xFFFF;
        audio_event_push(gbus_access_stamp(), kAudioPortPsg, b);
        return;
    }
    if (bus->sram_present && gbus_sram_window(bus, a24)) {
        bus->sram[a24 - bus->sram_start] = b;
        return;
    }
    if (a24 == 0xA130F0 || a24 == 0xA130F1) {
        bus->sram_mapped = b & 1;
        return;
    }
    // Remaining addresses get the byte in both halves of a word at the even address: 0x5A is
    // written as 0x5A5A, so the decoder finds it whichever half it uses.
    gbus_write16(bus, a24 & 0xFFFFFE, b * 257u);
}

// Ignores the context and reads the global machine through the raw decoder, so DMA fetches neither
// enter the ring nor count towards the watchdog.
uint16_t vdp_bus_read(void *, uint32_t address) { return (uint16_t)gbus_read16(&g_machine.bus, address); }

// ---- bookkeeping -----------------------------------------------------------

[[noreturn]] __attribute__((noinline, cold)) static void bus_watchdog(uint32_t a24, int is_write) {
    // Does not return: writes the crash report, prints the ring, flushes stderr and exits with
    // status 2.
    char message[96];
    snprintf(message, sizeof message, "watchdog: %u bus accesses without yield", kBusWatchdogLimit);
    crash_report_dump_persistent(message, a24, is_write, g_frame_count);
    dump_bus_ring();
    fflush(stderr);
    exit(2);
}

static inline void watchdog_and_ring(uint32_t a24, uint8_t kind, int is_write) {
    if (__builtin_expect(++g_bus_watch.accesses >= kBusWatchdogLimit, 0)) bus_watchdog(a24, is_write);
    // The mask replaces a modulo and needs a power of two for kBusRingSlots: with 64 slots, head
    // 67 lands in slot 3. The head runs freely, and its 32-bit wrap keeps the slots in sequence.
    g_bus_ring.slots[g_bus_ring.head & (kBusRingSlots - 1)] = {a24, kind};
    g_bus_ring.head++;
    g_bus_ring.total++;
}

// Clearing bit 0 makes byte accesses to the odd half count too: 0xA11101 is treated as 0xA11100.
static inline bool z80_visible(uint32_t a24) {
    return (a24 >> 16) == 0xA0 || (a24 & ~1u) == 0xA11100 || (a24 & ~1u) == 0xA11200;
}

// The range starts two bytes early because a long at 0x9FFFFE has its second word at 0xA00000. It
// runs up to 0xA11FFE, so it also takes in the I/O block; that costs an extra catch-up but misses
// no access the Z80 matters to.
static inline bool z80_visible32(uint32_t a24) {
    return a24 - 0x9FFFFE < 0x12000 || z80_visible(a24) || z80_visible((a24 + 2) & 0xFFFFFF);
}

// Must come before the access itself, so that a read sees what the Z80 has done up to now and a
// write does not reach it early.
static inline void z80_catch_up() { machine_z80_sync_to(gbus_z80_sync_time()); }

// The tally grows on each call, but the budget is checked only when interleaving outside interrupt
// service, and then only if the exact clock is not running or an interrupt is in progress.
static inline void tally_and_budget() {
    g_bus_ring.hybrid_cycles += 10;
    const LineSliceBudget &b = g_line_slice_budget;
    if (!b.interleave || b.irq_service) return;
    if (!g_clock.started || g_slice.irq_in_progress == 1) check_cycle_budget();
}

// Z80-area accesses cost the 68000 one extra bus cycle.
static inline void z80_area_charge(uint32_t a24) {
    if ((a24 >> 16) == 0xA0) g_clock.cpu_master += 7;
}

static void z80_sync_line(const char *what, unsigned long count, uint32_t a24, int service, int interleave) {
    if (!g_machine_dev_notes) return;
    fprintf(stderr, "[Z80-SYNC] %s #%lu addr=$%06X service=%d interleave=%d z80pc=$%04X busreq=%d reset_off=%d frame=%lu\n",
            what, count, a24, service, interleave, g_machine.z80.pc, g_machine.bus.z80_busreq,
            g_machine.bus.z80_reset_line, (unsigned long)g_frame_count);
}

// Guards against a loop polling Z80 RAM while the Z80 stands still. It acts during interrupt
// service or when not interleaving; an interleaved slice returns 0 at once. A new address or any
// change of s_z80_progress restarts the run at 1, so reads 1 to 4096 get the real value and read
// 4097 is told to answer zero.
int z80_ram_unscheduled_poll(uint32_t a24) {
    const LineSliceBudget &b = g_line_slice_budget;
    bool in_ram = a24 - 0xA00000 < 0x4000;
    if (!b.irq_service) {
        if (b.interleave || !in_ram) return 0;
        g_bus_watch.z80poll_unscheduled_reads++;
        // Only the first 16 occurrences are printed; the counter goes on.
        if (g_bus_watch.z80poll_unscheduled_reads <= 16)
            z80_sync_line("Z80 RAM read outside any chunk or service", g_bus_watch.z80poll_unscheduled_reads, a24, 0,
                          0);
    } else if (!in_ram) {
        return 0;
    }
    if (a24 != g_bus_watch.z80np_addr || s_z80_progress != g_bus_watch.z80np_mark) {
        g_bus_watch.z80np_addr = a24;
        g_bus_watch.z80np_mark = s_z80_progress;
        g_bus_watch.z80np_streak = 1;
        return 0;
    }
    if (++g_bus_watch.z80np_streak <= 4096) return 0;
    g_bus_watch.z80poll_service_fallback_hits++;
    if (g_bus_watch.z80poll_service_fallback_hits <= 16)
        z80_sync_line("no-progress poll bound fired; answering $00", g_bus_watch.z80poll_service_fallback_hits, a24,
                      b.irq_service, b.interleave);
    // Restarting at 0 lets another 4096 reads through with real values before the next forced
    // zero.
    g_bus_watch.z80np_streak = 0;
    return 1;
}

// The spin-read rule shared by the word and long reads: a long run of reads
// of one address before the exact clock runs hands the line back.
static inline void spin_tally_and_budget(uint32_t a24) {
    if (g_clock.started) {
        tally_and_budget();
    } else if (g_line_slice_budget.irq_service) {
        // Interrupt service forgets the run, so reads before and after it are not added together.
        g_bus_watch.spin_addr = 0;
        g_bus_watch.spin_count = 0;
        tally_and_budget();
    } else if (a24 == g_bus_watch.spin_addr) {
        // The first read of an address sets the count to 1, so 256 reads pass and the 257th
        // yields. The count then restarts at 0, which again lets 256 through.
        if (++g_bus_watch.spin_count <= 256) {
            tally_and_budget();
            return;
        }
        // Without a main fiber there is nothing to switch to; the count simply starts over.
        if (s_main_fiber) {
            game_stack_note("spin-read", __builtin_frame_address(0));
            g_bus_watch.spin_yields++;
            g_game.yield_site = kYieldSpinRead;
            fiber_switch(s_main_fiber);
        }
        // Tallied after the switch, with the flags read afresh through the reference, because they
        // may have changed while the game was suspended.
        g_bus_ring.hybrid_cycles += 10;
        g_bus_watch.spin_count = 0;
        const LineSliceBudget &b = g_line_slice_budget;
        if (b.interleave && !b.irq_service && (!g_clock.started || g_slice.irq_in_progress == 1)) check_cycle_budget();
    } else {
        g_bus_watch.spin_addr = a24;
        g_bus_watch.spin_count = 1;
        tally_and_budget();
    }
}

// ---- 68000 accessors -------------------------------------------------------

uint16_t m68k_read16(uint32_t address) {
    uint32_t a24 = address & 0xFFFFFF;
    // The VDP status, polled by the games' wait loops: none of the Z80 side's
    // work, and straight to the VDP unless a save-RAM window could lie there.
    if (a24 - 0xC00004 < 4 && !s_bus->sram_present) {
        watchdog_and_ring(a24, kRingR16, 0);
        spin_tally_and_budget(a24);
        return gvdp_read_status(s_bus->vdp);
    }
    // Charged before the catch-up, so a Z80 synchronised to the master clock runs up to a time
    // that includes this extra cost.
    if (!g_m68k_dummy_read) z80_area_charge(a24);
    watchdog_and_ring(a24, kRingR16, 0);
    if (__builtin_expect(z80_visible(a24), 0)) {
        z80_catch_up();
        // The bus-request state is fetched straight after the catch-up and before the budget
        // check, and such reads stay out of the spin count.
        if (a24 == 0xA11100) {
            uint32_t w = gbus_read16(s_bus, a24);
            tally_and_budget();
            return (uint16_t)w;
        }
    }
    spin_tally_and_budget(a24);
    if (__builtin_expect(a24 - 0xA00000 < 0x4000 && z80_ram_unscheduled_poll(a24), 0)) return 0;
    return (uint16_t)gbus_read16(s_bus, a24);
}

// Busy-wait on the Z80 mailbox: yield so the Z80 can answer, up to a bound.
static bool z80_mailbox_poll(uint32_t a24) {
    // Applies only to an interleaved slice outside interrupt service. Polls 1 to 256 of one
    // address each switch to the main fiber and then return false, so the caller reads the value
    // the Z80 may have left meanwhile. From poll 257 on the result is true, and the caller answers
    // zero without yielding until the streak is broken.
    const LineSliceBudget &b = g_line_slice_budget;
    if (!b.interleave || b.irq_service) return false;
    if (a24 == g_bus_watch.z80poll_addr) {
        if (++g_bus_watch.z80poll_streak > 256) {
            g_bus_watch.z80poll_fallback_hits++;
            if (g_bus_watch.z80poll_fallback_hits <= 16)
                z80_sync_line("256-poll yield bound fired; answering $00", g_bus_watch.z80poll_fallback_hits, a24, 0,
                              b.interleave);
            return true;
        }
    } else {
        g_bus_watch.z80poll_addr = a24;
        g_bus_watch.z80poll_streak = 1;
    }
    g_bus_watch.z80poll_yields++;
    game_stack_note("z80-poll", __builtin_frame_address(0));
    g_game.yield_site = kYieldZ80Poll;
    fiber_switch(s_main_fiber);
    return false;
}

uint8_t m68k_read8(uint32_t address) {
    uint32_t a24 = address & 0xFFFFFF;
    if (!g_m68k_dummy_read) z80_area_charge(a24);
    watchdog_and_ring(a24, kRingR8, 0);
    if (__builtin_expect(z80_visible(a24), 0)) z80_catch_up();
    // The two addresses do not share a streak: reading the other one starts a new count at 1.
    if (a24 == 0xA01FFD || a24 == 0xA01FFF) {
        if (z80_mailbox_poll(a24)) return 0;
    } else {
        // A byte read anywhere else ends the mailbox streak. Word and long reads and writes leave
        // it standing.
        g_bus_watch.z80poll_addr = 0;
        g_bus_watch.z80poll_streak = 0;
        if (a24 == 0xA11100) {
            uint32_t w = gbus_read16(s_bus, a24);
            tally_and_budget();
            return (uint8_t)(w >> 8);
        }
    }
    if (__builtin_expect(a24 - 0xA00000 < 0x4000 && z80_ram_unscheduled_poll(a24), 0)) return 0;
    tally_and_budget();
    // Fetches the whole even word and picks a half, the high one for an even address. A byte read
    // of a device register therefore has the side effects of a word read.
    uint32_t w = gbus_read16(s_bus, a24 & 0xFFFFFE);
    return (uint8_t)((a24 & 1) ? w : w >> 8);
}

uint32_t m68k_read32(uint32_t address) {
    uint32_t a24 = address & 0xFFFFFF;
    watchdog_and_ring(a24, kRingR32, 0);
    // The long is booked as a single access: one ring entry, one watchdog count and one tally,
    // though two words are fetched below.
    if (__builtin_expect(z80_visible32(a24), 0)) z80_catch_up();
    spin_tally_and_budget(a24);
    // High word first, since reading a device port can change what the next read returns. The
    // second address may pass 0xFFFFFF; gbus_read16 masks it back.
    uint32_t hi = gbus_read16(s_bus, a24);
    uint32_t lo = gbus_read16(s_bus, a24 + 2) & 0xFFFF;
    return hi << 16 | lo;
}

void m68k_write8(uint32_t address, uint32_t value) {
    uint32_t a24 = address & 0xFFFFFF;
    z80_area_charge(a24);
    watchdog_and_ring(a24, kRingW8, 1);
    // Lets the Z80 run up to this moment before the store, so it does not see the new byte too
    // soon.
    if (__builtin_expect(z80_visible(a24), 0)) z80_catch_up();
    tally_and_budget();
    gbus_write8(s_bus, a24, value);
}

// "QZ5_DEC_LOG": word writes that count a work-RAM word down.
DecLog g_dec_log;

// Must run before the write, because it takes the old value from work RAM. The first call looks up
// the environment and settles the state at 1 or 2. Only 0xFF8000 to 0xFF9FFF is watched, and only
// drops of 1 to 1024 are logged: 5 to 4 is, 0x1000 to 0 is not. A line holds frame, program
// counter, address, old and new value.
static void decrement_log(uint32_t a24, uint32_t value) {
    if (g_dec_log.state == 0) {
        g_dec_log.state = 1;
        const char *path = getenv("QZ5_DEC_LOG");
        if (path && *path && (g_dec_log.file = user_file_create_noted("QZ5_DEC_LOG", path, false, nullptr))) {
            g_dec_log.from = (uint64_t)bad_value_env_number("QZ5_DEC_FROM", 0, INT64_MAX, 0, nullptr);
            g_dec_log.to = (uint64_t)bad_value_env_number("QZ5_DEC_TO", 0, INT64_MAX, 0, nullptr);
            g_dec_log.state = 2;
        }
    }
    if (g_dec_log.state != 2) return;
    if (g_snd_frame < g_dec_log.from || g_snd_frame > g_dec_log.to || a24 - 0xFF8000 >= 0x2000) return;
    uint32_t old = (uint32_t)g_ram[a24 & 0xFFFF] << 8 | g_ram[(a24 + 1) & 0xFFFF];
    uint32_t now = value & 0xFFFF;
    if (now < old && old - now <= 1024)
        fprintf(g_dec_log.file, "%lu %06x %06x %u %u\n", (unsigned long)g_snd_frame, g_clock.current_pc, a24, old, now);
}

void m68k_write16(uint32_t address, uint32_t value) {
    uint32_t a24 = address & 0xFFFFFF;
    z80_area_charge(a24);
    watchdog_and_ring(a24, kRingW16, 1);
    if (__builtin_expect(z80_visible(a24), 0)) z80_catch_up();
    // State 0 has to get through for the one-time lookup; once that has settled on 1, the test is
    // all a write pays.
    if (__builtin_expect(g_dec_log.state != 1, 0)) decrement_log(a24, value);
    tally_and_budget();
    gbus_write16(s_bus, a24, value);
}

void m68k_write32(uint32_t address, uint32_t value) {
    uint32_t a24 = address & 0xFFFFFF;
    watchdog_and_ring(a24, kRingW32, 1);
    if (__builtin_expect(z80_visible32(a24), 0)) z80_catch_up();
    tally_and_budget();
    // The high word must go first: a VDP command is sent as two words to the control port, and a
    // long write carries both.
    gbus_write16(s_bus, a24, value >> 16);
    gbus_write16(s_bus, a24 + 2, value & 0xFFFF);
}

// ---- host accessors --------------------------------------------------------

// The same map as gbus_read16 with no side effect: nothing is advanced,
// cleared, synchronised or counted.
uint16_t gbus_peek16(uint32_t address) {
    const GenesisBus *bus = &g_machine.bus;
    uint32_t a24 = address & 0xFFFFFF;
    if (bus->sram_present && gbus_sram_window(bus, a24)) return (uint16_t)gbus_sram_word(bus, a24);
    if (a24 < 0x400000) return (uint16_t)(g_rom[a24] << 8 | g_rom[a24 + 1]);
    if (a24 >= 0xFF0000) return (uint16_t)(g_ram[a24 & 0xFFFF] << 8 | g_ram[(a24 + 1) & 0xFFFF]);
    // The data and status ports use the VDP's peek calls here, where gbus_read16 uses the reading
    // ones.
    if (a24 - 0xC00000 < 0x10) {
        if (a24 < 0xC00004) return gvdp_peek_data(bus->vdp);
        if (a24 < 0xC00008) return gvdp_peek_status(bus->vdp);
        return gvdp_read_hv_counter(bus->vdp);
    }
    if ((a24 & 0xFFE000) == 0xA00000) return (uint16_t)(bus->z80_ram[a24 & 0x1FFF] << 8 | bus->z80_ram[(a24 + 1) & 0x1FFF]);
    // The YM2612 window maps as the 68000 reads it (status at multiples of
    // four, 0 elsewhere); only the busy bit, which needs the time, is left out.
    if (a24 - 0xA02000 < 0x4000) return (a24 & 3) ? 0 : (uint16_t)(bus->ym_status * 257u);
    if (a24 - 0xA10000 < 0x20) return io_read(&g_machine.bus, a24);
    if (a24 == 0xA11100) return bus->z80_busreq ? 0x0000 : 0x0100;
    if (a24 == 0xA11200) return bus->z80_reset_line == 1 ? 0x0100 : 0x0000;
    return 0xFFFF;
}

// Save RAM is read by the byte because a window may start at an odd address: for 0x200001 the even
// word would begin at 0x200000, outside the window, and come from ROM instead.
uint8_t glue_peek8(uint32_t address) {
    const GenesisBus *bus = &g_machine.bus;
    uint32_t a24 = address & 0xFFFFFF;
    if ((a24 >> 16) == 0xA0 && (a24 & 0xE000) == 0) return bus->z80_ram[a24 & 0x1FFF];
    if (bus->sram_present && gbus_sram_window(bus, a24)) return bus->sram[a24 - bus->sram_start];
    uint16_t w = gbus_peek16(a24 & 0xFFFFFE);
    return (uint8_t)((a24 & 1) ? w : w >> 8);
}

uint16_t glue_peek16(uint32_t address) { return gbus_peek16(address & 0xFFFFFF); }

// The second address needs no mask here, as the word peek keeps only the low 24 bits.
uint32_t glue_peek32(uint32_t address) {
    return (uint32_t)glue_peek16(address) << 16 | glue_peek16(address + 2);
}

void glue_poke8(uint32_t address, uint8_t value) { gbus_write8(&g_machine.bus, address, value); }

void glue_poke16(uint32_t address, uint16_t value) {
    uint32_t a24 = address & 0xFFFFFF;
    if (a24 >= 0xFF0000) {
        g_ram[a24 & 0xFFFF] = (uint8_t)(value >> 8);
        g_ram[(a24 + 1) & 0xFFFF] = (uint8_t)value;
    } else if (a24 - 0xA00000 < 0x2000) {
        // Stores the high byte only, like a word write on the bus. To set two neighbouring Z80
        // bytes, use glue_poke8 twice.
        g_machine.bus.z80_ram[a24 & 0x1FFF] = (uint8_t)(value >> 8);
    } else {
        gbus_write16(&g_machine.bus, a24, value);
    }
}

// Same word order as m68k_write32, which matters when the target is a device port.
void glue_poke32(uint32_t address, uint32_t value) {
    glue_poke16(address, (uint16_t)(value >> 16));
    glue_poke16(address + 2, (uint16_t)value);
}

// ---- diagnostics -----------------------------------------------------------

void dump_bus_ring(void) {
    static const char *const kKinds[] = {"R8", "R16", "R32", "W8", "W16", "W32"};
    // Until the ring has filled once, only the slots written so far are listed.
    uint32_t n = g_bus_ring.total < kBusRingSlots ? (uint32_t)g_bus_ring.total : kBusRingSlots;
    fprintf(stderr, "\n  Bus ring (last %u of %llu accesses):\n", n, (unsigned long long)g_bus_ring.total);
    for (uint32_t i = 0; i < n; i++) {
        // Walks from the oldest entry to the newest. With head 70 and n 64 the first slot is (70 +
        // 0 - 64) & 63 = 6, the oldest one not yet overwritten.
        const BusRingEntry &e = g_bus_ring.slots[(g_bus_ring.head + i - n) & (kBusRingSlots - 1)];
        fprintf(stderr, "    [%2u] %s $%06X\n", i, e.kind <= 5 ? kKinds[e.kind] : "??", e.address);
    }
}
