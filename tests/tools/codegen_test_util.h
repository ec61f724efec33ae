// Running generated routines of a test ROM in the test process: the image in
// the ROM window, the machine at power-on, the routine table the generated
// code installed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine.h"

inline std::vector<uint8_t> gen_read_rom(const char *name) {
    std::string path = std::string(TEST_ROM_DIR) + "/" + name + ".bin";
    std::vector<uint8_t> rom;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) rom.insert(rom.end(), buf, buf + n);
        fclose(f);
    }
    return rom;
}

// Power-on with the image loaded; the line end and refresh point far away so
// the instruction boundary never yields.
inline void gen_machine_reset(const std::vector<uint8_t> &rom, bool interleave) {
    genesis_power_on();
    memset(g_ram, 0, sizeof g_ram);
    memset(g_rom, 0xFF, sizeof g_rom);
    memcpy(g_rom, rom.data(), rom.size() < sizeof g_rom ? rom.size() : sizeof g_rom);
    g_cpu = M68kRegisters{};
    g_cpu.SR = 0x2700;
    g_cpu.A[7] = 0xFFFF00;
    g_clock.cpu_master = 0;
    g_clock.raster_master = interleave ? (~0ull >> 1) : 0;
    g_clock.refresh_at = ~0ull >> 1;
    g_clock.vint_at = g_clock.hint_at = 0;
    g_clock.last_stamp = 0;
    g_clock.started = 0;
    g_clock.irq_depth = 0;
    g_cycles.counter = 0;
    g_cycles.accumulator = 0;
    g_cycles.vblank_threshold = 0xFFFFFFFF;
    g_cycles.insns = 0;
    g_line_slice_budget = {.insn_start = 0,
                                .interleave = interleave ? 1 : 0,
                                .irq_service = 0,
                                .clock_divisor = 1,
                                .chunk = 0,
                                .audio_start = 0};
    g_rte.pending = &g_rte.real;
    g_rte.real = g_rte.dummy = 0;
    g_rte.split_sp_popped = 0;
    g_tarvex_native_frame = nullptr;
    g_native_direct_calls = g_native_direct_tails = 0;
    g_interp_total_calls = 0;
    g_bus_watch.spin_addr = g_bus_watch.spin_count = 0;
    g_bus_watch.accesses = 0;
    g_m68k_dummy_read = 0;
}

// What a run leaves: registers, work RAM, cycles and instructions charged.
struct GenRunResult {
    M68kRegisters cpu;
    std::vector<uint8_t> ram;
    uint32_t cycles;
    uint64_t insns;
};

inline GenRunResult gen_capture() {
    return {g_cpu, std::vector<uint8_t>(g_ram, g_ram + sizeof g_ram), g_cycles.counter, g_cycles.insns};
}

inline uint16_t gen_ram16(uint32_t a) { return (uint16_t)(g_ram[a & 0xFFFF] << 8 | g_ram[(a + 1) & 0xFFFF]); }
