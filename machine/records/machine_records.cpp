#include "machine_records.h"

M68kRegisters g_cpu;
alignas(64) uint8_t g_ram[kRamSize];
alignas(64) uint8_t g_rom[kRomWindowSize + kRomTail];
alignas(64) GenesisMachine g_machine;

uint64_t qz5_cpu_master = kPowerOnCpuMaster;
uint64_t qz5_raster_master = 0;
uint64_t qz5_vint_at = 0;
uint64_t qz5_hint_at = 0;
uint64_t qz5_refresh_at = kPowerOnRefreshAt;
uint32_t qz5_last_stamp = 0;
int32_t qz5_clock_started = 0;
int32_t qz5_irq_depth = 0;
int32_t qz5_pacing = 0;
uint32_t qz5_current_pc = 0;
int32_t qz5_access_cost = 0;
uint32_t qz5_last_sr_write_charge = 0;
int32_t qz5_smooth_gameplay = 0;
uint32_t catchup_left = 0;
int32_t catchup_used = 0;
int32_t waiting_for_irq = 0;
uint32_t g_audio_cycle_counter = 0;
int32_t g_68k_stamp_rebase = 0;
uint32_t g_cycle_accumulator = 0;
uint32_t g_vblank_threshold = kPowerOnVblankThreshold;
uint64_t g_native_insn_count = 0;
uint64_t g_frame_count = 0;
NativeRegisterBudget g_native_register_budget = {0, 0, 0, 1, 0, 0};
int32_t s_rte_real = 0;
int32_t s_rte_dummy = 0;
int32_t *g_rte_pending_ptr = &s_rte_real;
uint32_t g_split_sp_popped = 0;

uint64_t g_snd_frame = 0;
int32_t g_snd_line = 0;
int32_t g_snd_pcz = 0;
uint32_t s_pending_68k_stall = 0;
