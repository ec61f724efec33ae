/*
 * Storage for the emulator's shared state; g_machine starts all zero and needs genesis_power_on
 * for its live pointers and non-zero registers.
 */
#include "machine_records.h"

M68kRegisters g_cpu;
alignas(64) uint8_t g_ram[kRamSize];
alignas(64) uint8_t g_rom[kRomWindowSize + kRomTail];
alignas(64) GenesisMachine g_machine;

Qz5Clock g_clock;
Qz5Catchup g_catchup;
CpuCycleCounters g_cycles;
uint64_t g_frame_count = 0;
LineSliceBudget g_line_slice_budget = {
    .insn_start = 0, .interleave = 0, .irq_service = 0, .clock_divisor = 1, .chunk = 0, .audio_start = 0};
// Points into itself, at the real counter, so unwinding starts active.
RteUnwind g_rte = {&g_rte.real, 0, 0, 0};

uint64_t g_snd_frame = 0;
int32_t g_snd_line = 0;
int32_t g_snd_pcz = 0;
uint32_t s_pending_68k_stall = 0;
