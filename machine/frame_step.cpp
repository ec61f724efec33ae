// One host frame: latch the pads, run the frame scheduler, render the frame's
// audio, call the host's hooks, close the frame's bookkeeping and check the
// feedback replay's frame.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "audio_mixer.h"
#include "bus.h"
#include "engine_worker.h"
#include "frame_scheduler.h"
#include "genesis_sim.h"
#include "machine_records.h"
#include "machine_services.h"
#include "time_keeping.h"
#include "widescreen.h"
#include "user_file.h"

// Carries one step from the pad input to a finished frame, with the hooks and the replay's
// callbacks called at fixed points between the stages. Counters and snapshots move only at the
// end, so a step that returns 0 leaves them as they were. The log line is written before the frame
// count rises and the trace before the tick count does, so both number the frame that has just
// run.
const GenesisSimHooks no_hooks = {};
GenesisSimInput s_in;
uint32_t s_ticks;
uint64_t s_session_frames;
uint64_t s_prev_insns;
uint64_t s_prev_bus_total;

namespace {

constexpr uint64_t kFrameLogLast = 9999;

// "GENESIS_FRAME_LOG": 0 not looked at yet, then open or off.
int s_frame_log_state;
FILE *s_frame_log;

// -1 not looked at yet.
int s_trace_cpu = -1;

// The state is set before the open, so a failed open is not tried again. Frames 0 to 9999 are
// logged.
void frame_log_line() {
    if (s_frame_log_state == 0) {
        s_frame_log_state = 1;
        const char *path = std::getenv("GENESIS_FRAME_LOG");
        if (path && *path) s_frame_log = user_file_create_noted("GENESIS_FRAME_LOG", path, false, nullptr);
    }
    if (!s_frame_log || g_frame_count > kFrameLogLast) return;
    const uint32_t fcnt = ram_word(0x0000) << 16 | ram_word(0x0002);
    std::fprintf(s_frame_log, "F%03llu mode=%02X vbl=%02X cnt=%04X scrl=%04X plc=%04X fcnt=%08X obj0=%02X/%02X\n",
                 (unsigned long long)g_frame_count, g_ram[0x0000], g_ram[0x0000], ram_word(0xF628),
                 ram_word(0xF700), ram_word(0xF680), fcnt, g_ram[0x0000], g_ram[0x0001]);
    std::fflush(s_frame_log);
}

}  // namespace

void trace_frame(uint64_t frame) {
    // Only the variable's presence counts: even a value of 0 turns the trace on. It covers frames
    // 0 to 5 and 138 to 152.
    if (s_trace_cpu < 0) s_trace_cpu = std::getenv("QZ5_TRACE_CPU") != nullptr;
    if (!s_trace_cpu) return;
    if (frame > 5 && (frame < 138 || frame > 152)) return;
    std::fprintf(stderr, "[qz5-cpu] frame=%llu PC=%06x A0=%08x D7=%08x A7=%08x\n", (unsigned long long)frame,
                 g_cpu.PC, g_cpu.A[0], g_cpu.D[7], g_cpu.A[7]);
}

int32_t genesis_sim_step(const GenesisSimInput *input, const GenesisSimAudio *audio, const GenesisSimHooks *hooks) {
    if (!hooks) hooks = &no_hooks;
    // The replay gets this copy, so the caller's input stays untouched; a null input becomes all
    // zeros.
    GenesisSimInput in = input ? *input : GenesisSimInput{};
    if (g_machine_replay.begin && !g_machine_replay.begin(&in)) return 0;

    s_in = in;
    if (hooks->frame_begin) hooks->frame_begin(hooks->user);

    prepare_widescreen_frame();

    g_bus_ring.hybrid_cycles = 0;
    pad_frame_start(&g_machine.bus, s_in.pads, s_in.six_button);

    if (hooks->before_run) hooks->before_run(hooks->user);
    g_bus_watch.spin_addr = 0;
    g_bus_watch.spin_count = 0;
    g_bus_watch.z80poll_addr = 0;
    g_bus_watch.z80poll_streak = 0;
    g_bus_watch.z80np_addr = 0;
    g_bus_watch.z80np_streak = 0;

    machine_run_frame_ex(hooks->row_sink, hooks->row_sink_ctx, hooks->custom_rows);

    // Without both buffers the audio stage still runs, with null outputs.
    if (audio && audio->fm && audio->psg)
        audio_frame_stage(audio->fm, audio->fm_capacity, audio->fm_produced, audio->psg, audio->psg_capacity,
                          audio->psg_produced, s_executor, s_executor_context);
    else
        audio_frame_stage(nullptr, 0, nullptr, nullptr, 0, nullptr, s_executor, s_executor_context);

    // A refusal here comes after the machine has run, yet the frame is not counted and the
    // replay's end_frame is not called.
    if (hooks->after_audio && hooks->after_audio(hooks->user) == 0) return 0;

    g_bus_ring.hybrid_cycles = 0;
    frame_log_line();

    g_frame_count += 1;
    s_session_frames += 1;
    if (g_machine_evidence.frame) g_machine_evidence.frame();

    // The instruction watchdog runs at least once per frame.
    if (!g_slice.vblank_fired) {
        // Only ever raised: 100 against a threshold of 500 becomes 500, while 600 stays.
        if (g_cycles.accumulator < g_cycles.vblank_threshold) g_cycles.accumulator = g_cycles.vblank_threshold;
        glue_check_vblank();
    }

    // Cleared after the test above, which needs this frame's value.
    g_slice.vblank_fired = 0;
    g_slice.vblank_executed = 0;
    s_prev_insns = g_cycles.insns;
    s_prev_bus_total = g_bus_ring.total;
    g_cycles.counter = 0;

    trace_frame(s_ticks);
    s_ticks += 1;

    if (g_machine_replay.end_frame) g_machine_replay.end_frame();
    return 1;
}
