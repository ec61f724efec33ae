// The console record and the 68000 registers described field by field, once:
// which fields the state hash takes (in its order, as one of its parts),
// which are process-local pointers the stored copy carries as zeros, and
// which are padding. The state hash, the stored copy and the loaders walk
// these tables; the checks below fail the build when a field is added to a
// record but not here.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "machine_records.h"

enum class FieldUse : uint8_t {
    kHashed,       // fed to the state hash as stored (host order, little-endian)
    kHashedFlags8, // one byte of eight flags, fed with its bit order reversed
    kHashedFlags5, // bits 0-4 fed in reverse order; bits 5-7 left out
    kSramWindow,   // save RAM: fed only as far as the window's size, after the window
    kNotHashed,    // state the hash leaves out
    kHostPointer,  // process-local; stored as zeros, put back live after a load
    kPadding,      // always zero
};

struct RecordField {
    uint32_t offset;
    uint32_t size;
    FieldUse use;
    uint8_t part;  // the state hash's part (hashed uses only)
};

#define RECORD_FIELD(Record, field, use, part) \
    RecordField { offsetof(Record, field), sizeof(std::declval<Record &>().field), FieldUse::use, part }

// State hash parts taken from these records (the others are globals, work
// RAM and the sound chips).
enum : uint8_t { kHashCpu = 0, kHashTiming = 1, kHashZ80 = 3, kHashZ80Ram = 4, kHashBus = 5, kHashVideo = 6 };

#define CPU_FIELD(field, use) RECORD_FIELD(M68kRegisters, field, use, kHashCpu)
inline constexpr RecordField kCpuFields[] = {
    CPU_FIELD(D, kHashed),  CPU_FIELD(A, kHashed),     CPU_FIELD(SR, kHashed),
    CPU_FIELD(pad, kPadding), CPU_FIELD(PC, kNotHashed), CPU_FIELD(USP, kHashed),
};
#undef CPU_FIELD

// Within a part, hashed fields go in table order: save RAM follows its window.
#define MACHINE_FIELD(field, use, part) RECORD_FIELD(GenesisMachine, field, use, part)
#define VDP(field, use) MACHINE_FIELD(vdp.field, use, kHashVideo)
#define BUS(field, use) MACHINE_FIELD(bus.field, use, kHashBus)
#define Z80(field, use) MACHINE_FIELD(z80.field, use, kHashZ80)
inline constexpr RecordField kMachineFields[] = {
    VDP(vram, kHashed), VDP(cram, kHashed), VDP(vsram, kHashed), VDP(regs, kHashed),
    VDP(ctrl_pending, kHashed), VDP(code, kHashed), VDP(addr, kHashed), VDP(status_odd, kHashed),
    VDP(in_vblank, kHashed), VDP(in_hblank, kHashed), VDP(dma_busy, kHashed), VDP(sprite_overflow, kHashed),
    VDP(sprite_collision, kHashed), VDP(vint_pending, kHashed), VDP(pad0, kPadding),
    VDP(hint_counter, kHashed), VDP(vsram_line, kHashed), VDP(fill_pending, kHashed), VDP(pad1, kPadding),
    VDP(dma_read, kHostPointer), VDP(dma_read_ctx, kHostPointer), VDP(on_cram_write, kHostPointer),
    VDP(on_cram_write_ctx, kHostPointer),
    VDP(fifo, kNotHashed), VDP(fifo_pos, kNotHashed), VDP(toggle_line, kNotHashed), VDP(toggle_x0, kNotHashed),
    VDP(toggle_x1, kNotHashed), VDP(toggle_kind, kNotHashed), VDP(sat_cache, kNotHashed), VDP(pad2, kPadding),

    BUS(vdp, kHostPointer),
    MACHINE_FIELD(bus.z80_ram, kHashed, kHashZ80Ram),
    BUS(z80_bank, kHashed), BUS(reserved0, kHashed), BUS(z80_busreq, kHashed), BUS(z80_reset_line, kHashed),
    BUS(z80_reset_pending, kHashed),
    BUS(ym_addr, kNotHashed), BUS(ym_part, kNotHashed), BUS(ym_timer_a_hi, kNotHashed),
    BUS(ym_timer_a_lo, kNotHashed), BUS(ym_timer_b, kNotHashed), BUS(ym_mode, kNotHashed),
    BUS(ym_status, kNotHashed), BUS(ym_timer_a_on, kNotHashed), BUS(ym_timer_b_on, kNotHashed),
    BUS(pad0, kPadding),
    BUS(ym_timer_a_due, kNotHashed), BUS(ym_timer_b_due, kNotHashed), BUS(ym_busy_until, kNotHashed),
    BUS(ym_frame, kNotHashed), BUS(ym_carry, kNotHashed), BUS(ym_time_base, kNotHashed),
    BUS(ym_timer_b_period, kNotHashed),
    BUS(pad_buttons, kHashed), BUS(pad_type, kHashed), BUS(pad_th_count, kHashed), BUS(pad_th_prev, kHashed),
    BUS(io_data, kHashed), BUS(io_ctrl, kHashed), BUS(io_version, kHashed), BUS(pad1, kPadding),
    BUS(sram_start, kHashed), BUS(sram_end, kHashed), BUS(sram_size, kHashed), BUS(sram_present, kHashed),
    BUS(sram_mapped, kHashed), BUS(sram_high, kHashed), BUS(sram, kSramWindow), BUS(pad2, kPadding),

    Z80(read, kHostPointer), Z80(write, kHostPointer), Z80(port_in, kHostPointer), Z80(port_out, kHostPointer),
    Z80(user, kHostPointer),
    Z80(cycles, kHashed), Z80(pc, kHashed), Z80(sp, kHashed), Z80(ix, kHashed), Z80(iy, kHashed),
    Z80(memptr, kHashed),
    Z80(a, kHashed), Z80(b, kHashed), Z80(c, kHashed), Z80(d, kHashed), Z80(e, kHashed), Z80(h, kHashed),
    Z80(l, kHashed), Z80(a_, kHashed), Z80(b_, kHashed), Z80(c_, kHashed), Z80(d_, kHashed), Z80(e_, kHashed),
    Z80(h_, kHashed), Z80(l_, kHashed), Z80(f_, kHashed), Z80(i, kHashed), Z80(r, kHashed),
    Z80(f, kHashedFlags8), Z80(ei_delay, kHashed), Z80(im, kHashed), Z80(int_data, kHashed),
    Z80(bits, kHashedFlags5),

    MACHINE_FIELD(z80_line_cycles, kHashed, kHashTiming), MACHINE_FIELD(line_clock, kHashed, kHashTiming),
};
#undef Z80
#undef BUS
#undef VDP
#undef MACHINE_FIELD
#undef RECORD_FIELD

// True when the fields, put in offset order, follow one another without gap
// or overlap and end exactly at the record's end.
template <size_t N>
constexpr bool record_fields_cover(const RecordField (&fields)[N], size_t record_size) {
    std::array<RecordField, N> sorted{};
    std::copy(fields, fields + N, sorted.begin());
    std::sort(sorted.begin(), sorted.end(),
              [](const RecordField &a, const RecordField &b) { return a.offset < b.offset; });
    size_t at = 0;
    for (const RecordField &f : sorted) {
        if (f.offset != at || f.size == 0) return false;
        at += f.size;
    }
    return at == record_size;
}
static_assert(record_fields_cover(kCpuFields, sizeof(M68kRegisters)), "a register is missing from kCpuFields");
static_assert(record_fields_cover(kMachineFields, sizeof(GenesisMachine)),
              "a field of the console record is missing from kMachineFields");

template <size_t N>
constexpr size_t record_fields_count(const RecordField (&fields)[N], FieldUse use) {
    size_t n = 0;
    for (const RecordField &f : fields) n += f.use == use;
    return n;
}

// Offsets of the process-local pointers, for the walks that touch only them.
template <size_t N, size_t M>
constexpr std::array<uint32_t, M> record_field_offsets(const RecordField (&fields)[N], FieldUse use) {
    std::array<uint32_t, M> out{};
    size_t k = 0;
    for (const RecordField &f : fields)
        if (f.use == use) out[k++] = f.offset;
    return out;
}
inline constexpr size_t kHostPointerCount = record_fields_count(kMachineFields, FieldUse::kHostPointer);
inline constexpr std::array<uint32_t, kHostPointerCount> kHostPointerOffsets =
    record_field_offsets<std::size(kMachineFields), kHostPointerCount>(kMachineFields, FieldUse::kHostPointer);
