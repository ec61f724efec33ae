// The Genesis bus: the 68000 accessors with their bookkeeping, the raw
// decoders of the memory map, side-effect-free peeks and host pokes.
#pragma once

#include <cstdint>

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
// The word-write decrement log: 0 not looked up yet, 1 off, 2 on.
extern int g_dec_log_state;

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
extern BusRingEntry s_bus_ring[kBusRingSlots];
extern uint32_t s_bus_ring_head;
extern uint64_t s_bus_ring_total;
void dump_bus_ring(void);

inline constexpr uint32_t kBusWatchdogLimit = 10000000;
extern uint64_t g_hybrid_cycle_counter;

// Busy-wait detectors and their counters.
extern uint32_t s_spin_addr;
extern uint32_t s_spin_count;
extern uint64_t g_spin_yields;
extern uint32_t s_z80poll_last_addr;
extern uint32_t s_z80poll_streak;
extern unsigned long g_z80poll_yields;
extern unsigned long g_z80poll_fallback_hits;
extern uint32_t s_z80np_addr;
extern uint64_t s_z80np_mark;
extern uint32_t s_z80np_streak;
extern unsigned long g_z80poll_service_fallback_hits;
extern unsigned long g_z80poll_unscheduled_reads;
// Answers 1 when a Z80 RAM read must answer 0 (the Z80 made no progress).
int z80_ram_unscheduled_poll(uint32_t address);

// Master-clock time within the frame that dates sound-chip accesses, and
// the time the Z80 is caught up to.
uint32_t gbus_access_stamp(void);
uint32_t gbus_z80_sync_time(void);
