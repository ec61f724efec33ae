// Booting a test ROM and stepping whole frames, for the frame runner and the
// frame benchmark. Whether the game runs translated or on the interpreter is
// decided by "GENESIS_FORCE_INTERP" when the game coroutine starts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bus.h"
#include "evidence.h"
#include "frame_scheduler.h"
#include "genesis_sim.h"
#include "m68k_interp.h"
#include "machine.h"
#include "replay_standin.h"
#include "row_sink.h"
#include "sound_events.h"
#include "vdp.h"
#include "z80_side.h"

// Loads the image and cold-starts the game; 0 when the image is unreadable.
inline int gen_frame_boot(const char *rom_path)
{
    // Back to the power-on machine, so a process may boot more than once.
    genesis_power_on();
    gvdp_rebuild_colours(&g_machine.vdp);
    std::memset(g_ram, 0, sizeof g_ram);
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
    g_cycle_accumulator = 0;
    g_vblank_threshold = kPowerOnVblankThreshold;
    g_native_insn_count = 0;
    g_frame_count = 0;
    g_native_register_budget = {0, 0, 0, 1, 0, 0};
    g_rte_pending_ptr = &s_rte_real;
    s_rte_real = s_rte_dummy = 0;
    g_split_sp_popped = 0;
    g_tarvex_native_frame = nullptr;
    g_snd_frame = 0;
    s_ticks = 0;
    s_session_frames = 0;
    s_state_parked = 0;
    s_z80_irq_window = 0;
    s_z80_line_target = 0;
    s_z80_after_ei = 0;
    audio_event_clear();
    g_feedback_replay = GenesisFeedbackReplay{};
    s_game_running = 0;
    std::memset(g_rom, 0xFF, sizeof g_rom);
    FILE *f = std::fopen(rom_path, "rb");
    if (!f) return 0;
    const size_t got = std::fread(g_rom, 1, sizeof g_rom, f);
    std::fclose(f);
    if (got == 0) return 0;
    if (!s_main_fiber) return machine_start_coroutines() == 1;
    glue_restart_game_fiber(0);
    s_game_fiber_resume_pc = 0;
    return s_game_running == 1;
}

// The host's hooks: every visible row into the host frame buffer.
inline GenesisSimHooks gen_frame_hooks()
{
    GenesisSimHooks h{};
    h.row_sink = genesis_indexed_sink_adapter;
    h.row_sink_ctx = &s_direct_pixels;
    return h;
}
