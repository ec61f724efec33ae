// Decoded-instruction cache of the interpreter: the decode of an address with
// the costs that depend on the instruction alone. A slot is used only while the
// code bytes it was decoded from are still there, checked on every fetch, so
// code rewritten in work RAM, a state load or a new ROM image decode afresh
// without any write having to tell the cache.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "m68k_cycles.h"
#include "m68k_decode.h"
#include "machine_records.h"

// What a step needs once the boundary has run.
struct M68kInsnRun {
    DecodedInsn in;
    int32_t charged;        // charged cost when the instruction reports no run-time facts
    int32_t charged_taken;  // charged cost when it reports only "taken"
};

struct M68kCachedInsn {
    M68kInsnRun run;
    int32_t nominal;   // the boundary's nominal cost
    int32_t extra;     // the boundary's extra bus cycles (MOVEM)
    uint64_t code[2];  // its bytes as two little-endian loads, zero past its end
    uint64_t mask[2];  // the bytes that belong to it
};

inline constexpr uint32_t kIcacheSlots = 8192;
extern M68kCachedInsn g_m68k_icache[kIcacheSlots];

// Where the bytes of an instruction at pc can be compared in place: ROM and
// work RAM, away from the ends where fetches wrap or read open bus.
inline const uint8_t *m68k_icache_code(uint32_t pc)
{
    if (pc <= 0x400000 - 16) return &g_rom[pc];
    if (pc >= 0xFF0000 && pc <= 0xFFFFFF - 15) return &g_ram[pc & 0xFFFF];
    return nullptr;
}

// Decodes pc into its slot (or, where the code cannot be checked in place,
// into a scratch entry valid until the next fill).
const M68kCachedInsn *m68k_icache_fill(uint32_t pc);

// The decode of the 24-bit pc, as m68k_decode gives it, with its costs.
inline const M68kCachedInsn *m68k_icache_fetch(uint32_t pc)
{
    const M68kCachedInsn &e = g_m68k_icache[(pc >> 1) & (kIcacheSlots - 1)];
    const uint8_t *src = m68k_icache_code(pc);
    if (e.run.in.pc == pc && e.run.in.length != 0 && src) {
        uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + 8, 8);
        if ((((a & e.mask[0]) ^ e.code[0]) | ((b & e.mask[1]) ^ e.code[1])) == 0) return &e;
    }
    return m68k_icache_fill(pc);
}

// The charged cost of the executed instruction from its run-time facts.
inline int m68k_icache_charged(const M68kInsnRun &e, const M68kExecFacts &f)
{
    static_assert(offsetof(M68kExecFacts, taken) == 0 && offsetof(M68kExecFacts, mul_src) == 6,
                  "the byte facts and MULU's source word are the first eight bytes");
    static_assert(std::endian::native == std::endian::little, "`taken` is the low byte");
    uint64_t lo;
    std::memcpy(&lo, &f, 8);
    if ((f.divisor | f.dividend) == 0) {
        if (lo == 0) return e.charged;
        if (lo == 1) return e.charged_taken;
    }
    return m68k_charged_cycles(e.in, f);
}
