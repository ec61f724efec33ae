// Puts the whole machine back to its power-on state between test runs in one
// process: the console record, CPU, work RAM and every global of time keeping,
// the bus detectors, the frame scheduler, the Z80 side and the sound queue.
// g_rom, the routine table and the coroutines are left to the caller.
#pragma once

#include <cstring>

#include "bus.h"
#include "frame_scheduler.h"
#include "genesis_sim.h"
#include "machine.h"
#include "machine_state.h"
#include "digest.h"
#include "feedback_replay.h"
#include "sound_events.h"
#include "vdp.h"
#include "z80_side.h"

inline void test_machine_power_on() {
    genesis_power_on();
    gvdp_rebuild_colours(&g_machine.vdp);
    std::memset(g_ram, 0, sizeof g_ram);
    g_cpu = M68kRegisters{};
    // Every field of the "timing" payload, from its one list.
    glue_timing_power_on();
    g_cycles.insns = 0;
    // Every field of the "sched" payload, from its one list.
    glue_sched_power_on();
    g_line_slice_budget.insn_start = 0;
    g_tarvex_native_frame = nullptr;
    g_bus_watch.z80np_addr = g_bus_watch.z80np_streak = 0;
    g_m68k_dummy_read = 0;
    g_snd_frame = 0;
    s_ticks = 0;
    s_session_frames = 0;
    s_z80_irq_window = 0;
    s_z80_line_target = 0;
    s_z80_after_ei = 0;
    audio_event_clear();
    g_feedback_replay = GenesisFeedbackReplay{};
    genesis_replay_attach();
}
