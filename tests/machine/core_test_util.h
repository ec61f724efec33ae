// Puts the machine core back to power-on between tests.
#pragma once

#include <cstring>

#include "core_fixtures.h"
#include "evidence.h"
#include "machine.h"

inline void core_reset_state() {
    genesis_power_on();
    memset(g_ram, 0, sizeof g_ram);
    memset(g_rom, 0, sizeof g_rom);
    g_cpu = M68kRegisters{};
    qz5_cpu_master = kPowerOnCpuMaster;
    qz5_raster_master = 0;
    qz5_vint_at = qz5_hint_at = 0;
    qz5_refresh_at = kPowerOnRefreshAt;
    qz5_last_stamp = 0;
    qz5_clock_started = 0;
    qz5_irq_depth = 0;
    qz5_pacing = 0;
    qz5_current_pc = 0;
    qz5_access_cost = 0;
    qz5_last_sr_write_charge = 0;
    qz5_smooth_gameplay = 0;
    catchup_left = 0;
    catchup_used = 0;
    waiting_for_irq = 0;
    g_audio_cycle_counter = 0;
    g_68k_stamp_rebase = 0;
    g_cycle_accumulator = 0;
    g_vblank_threshold = kPowerOnVblankThreshold;
    g_native_insn_count = 0;
    g_frame_count = 0;
    g_native_register_budget = {0, 0, 0, 1, 0, 0};
    g_rte_pending_ptr = &s_rte_real;
    s_rte_real = s_rte_dummy = 0;
    g_split_sp_popped = 0;
    g_tarvex_native_frame = nullptr;
    s_watchdog_counter = 0;
    s_irq_in_progress = 0;
    s_main_cpu_stalls = 0;
    s_main_cpu_clock = 0;
    s_spin_addr = s_spin_count = 0;
    s_z80poll_last_addr = s_z80poll_streak = 0;
    s_z80np_addr = s_z80np_streak = 0;
    g_m68k_dummy_read = 0;
    g_fx = FixtureLog{};
    s_main_fiber = fiber_init_thread();
    runtime_evidence_init();
    tarvex_set_dispatch_table(kFixtureTable, kFixtureRows);
    // The fixture game keeps its handlers where the fixture table has them.
    tarvex_set_entry_points(0x000200, 0x001A7A, 0x00C000);
}

// Line-accurate mode with the line end far away: boundaries never yield.
inline void core_interleave_open_line() {
    g_native_register_budget.interleave = 1;
    g_native_register_budget.irq_service = 0;
    qz5_raster_master = ~0ull >> 1;
    qz5_refresh_at = ~0ull >> 1;
}
