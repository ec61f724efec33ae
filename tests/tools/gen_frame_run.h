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
#include "digest.h"
#include "feedback_replay.h"
#include "row_sink.h"
#include "sound_events.h"
#include "vdp.h"
#include "machine_reset.h"
#include "z80_side.h"

// Loads the image and cold-starts the game; 0 when the image is unreadable.
inline int gen_frame_boot(const char *rom_path)
{
    // Back to the power-on machine, so a process may boot more than once.
    test_machine_power_on();
    std::memset(g_rom, 0xFF, sizeof g_rom);
    FILE *f = std::fopen(rom_path, "rb");
    if (!f) return 0;
    const size_t got = std::fread(g_rom, 1, sizeof g_rom, f);
    std::fclose(f);
    if (got == 0) return 0;
    // Save RAM where the header declares it, as the host sets it up.
    const uint32_t sram_start = (uint32_t)g_rom[0x1B4] << 24 | g_rom[0x1B5] << 16 | g_rom[0x1B6] << 8 | g_rom[0x1B7];
    const uint32_t sram_end = (uint32_t)g_rom[0x1B8] << 24 | g_rom[0x1B9] << 16 | g_rom[0x1BA] << 8 | g_rom[0x1BB];
    if (g_rom[0x1B0] == 'R' && g_rom[0x1B1] == 'A' && !(sram_start & 1) && sram_start < sram_end &&
        sram_end - sram_start < sizeof g_machine.bus.sram)
        machine_set_sram_window(sram_start, sram_end);
    if (!s_main_fiber) return machine_start_coroutines() == 1;
    glue_restart_game_fiber(0);
    g_game.resume_pc = 0;
    return g_game.running == 1;
}

// The host's hooks: every visible row into the host frame buffer.
inline GenesisSimHooks gen_frame_hooks()
{
    GenesisSimHooks h{};
    h.row_sink = genesis_indexed_sink_adapter;
    h.row_sink_ctx = &s_direct_pixels;
    return h;
}
