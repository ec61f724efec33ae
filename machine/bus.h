// The Genesis bus: the 68000 accessors with their bookkeeping, the raw
// decoders of the memory map, side-effect-free peeks and host pokes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "machine_records.h"

// 68000 accessors: translated routines and the interpreter. Only the low 24
// bits of an address count; word and long accesses are at even addresses.
uint8_t m68k_read8(uint32_t address);
uint16_t m68k_read16(uint32_t address);
uint32_t m68k_read32(uint32_t address);
void m68k_write8(uint32_t address, uint32_t value);
void m68k_write16(uint32_t address, uint32_t value);
void m68k_write32(uint32_t address, uint32_t value);

// Raised around the discarded read of CLR: no Z80-area time is charged.
extern int g_m68k_dummy_read;
// The word-write decrement log ("QZ5_DEC_LOG", for sound frames from..to).
struct DecLog {
    int state;  // 0 not looked up yet, 1 off, 2 on
    FILE *file;
    uint64_t from, to;
};
extern DecLog g_dec_log;

// Raw decoders: the memory map with device effects, no bookkeeping.
uint32_t gbus_read16(GenesisBus *bus, uint32_t address);  // all ones for open bus
void gbus_write16(GenesisBus *bus, uint32_t address, uint32_t word);
void gbus_write8(GenesisBus *bus, uint32_t address, uint32_t byte);
// The VDP's DMA source reader.
uint16_t vdp_bus_read(void *context, uint32_t address);

// Host accessors: peeks have no side effect at all; pokes have the device
// effects of the raw decoders but no bookkeeping.
uint16_t gbus_peek16(uint32_t address);
uint8_t glue_peek8(uint32_t address);
uint16_t glue_peek16(uint32_t address);
uint32_t glue_peek32(uint32_t address);
extern "C" void glue_poke8(uint32_t address, uint8_t value);
extern "C" void glue_poke16(uint32_t address, uint16_t value);
extern "C" void glue_poke32(uint32_t address, uint32_t value);

// True when `address` (24 bits) lies in the open save-RAM window.
bool gbus_sram_window(const GenesisBus *bus, uint32_t address);

// The big-endian word at `address` of an open window (gbus_sram_window true);
// the second byte wraps within the save RAM.
inline uint32_t gbus_sram_word(const GenesisBus *bus, uint32_t address) {
    uint32_t off = address - bus->sram_start;
    return (uint32_t)bus->sram[off] << 8 | bus->sram[(off + 1) % bus->sram_size % sizeof bus->sram];
}

// I/O block $A10000-$A1001F and the pads.
uint8_t io_read(GenesisBus *bus, uint32_t address);
void io_write(GenesisBus *bus, uint32_t address, uint8_t value);
uint8_t pad_read(GenesisBus *bus, int port);
// Frame start: the frame's pad words and six-button flags for ports 1 and 2.
void pad_frame_start(GenesisBus *bus, const uint16_t pads[2], const uint8_t six_button[2]);

// Bus ring of recent accesses.
enum : uint8_t { kRingR8, kRingR16, kRingR32, kRingW8, kRingW16, kRingW32 };
struct BusRingEntry {
    uint32_t address;
    uint8_t kind;
};
inline constexpr uint32_t kBusRingSlots = 64;
struct BusRing {
    BusRingEntry slots[kBusRingSlots];
    uint32_t head;
    uint64_t total;
    uint64_t hybrid_cycles;  // 10 per access
};
extern BusRing g_bus_ring;
void dump_bus_ring(void);

inline constexpr uint32_t kBusWatchdogLimit = 10000000;

// The bus watchdog and the busy-wait detectors with their counters.
struct BusWatch {
    uint32_t accesses;  // since the runtime last cleared it at a yield of its own
    uint32_t spin_addr;
    uint32_t spin_count;
    uint64_t spin_yields;
    uint32_t z80poll_addr;
    uint32_t z80poll_streak;
    unsigned long z80poll_yields;
    unsigned long z80poll_fallback_hits;
    uint32_t z80np_addr;
    uint64_t z80np_mark;
    uint32_t z80np_streak;
    unsigned long z80poll_service_fallback_hits;
    unsigned long z80poll_unscheduled_reads;
};
extern BusWatch g_bus_watch;
// Answers 1 when a Z80 RAM read must answer 0 (the Z80 made no progress).
int z80_ram_unscheduled_poll(uint32_t address);

// Master-clock time within the frame that dates sound-chip accesses, and
// the time the Z80 is caught up to.
uint32_t gbus_access_stamp(void);
uint32_t gbus_z80_sync_time(void);
