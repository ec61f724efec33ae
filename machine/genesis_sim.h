// Stepping the console one video frame: the host's one call per frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "row_sink.h"  // GenesisRowSink, CustomRowProducer

// The frame's input, copied whole every frame; stored as-is by rewind and replays.
struct GenesisSimInput {
    uint16_t pads[6];       // Genesis pad bits of players 1-6; players 1 and 2 reach the console
    uint8_t six_button[2];  // non-zero: player 1 / 2 uses a six-button pad
    uint8_t reserved[2];    // zero
    uint32_t connected;     // bit n: player n + 1 has an input device (host bookkeeping)
};
static_assert(sizeof(GenesisSimInput) == 20);
static_assert(offsetof(GenesisSimInput, six_button) == 12);
static_assert(offsetof(GenesisSimInput, connected) == 16);

// Where the frame's audio goes; null buffers mean internal scratch, no counts.
struct GenesisSimAudio {
    int16_t *fm;           // signed 16-bit stereo frames
    uint64_t fm_capacity;  // in stereo frames
    uint64_t *fm_produced; // may be null
    int16_t *psg;          // signed 16-bit samples
    uint64_t psg_capacity; // in samples
    uint64_t *psg_produced;// may be null
};


// The host's hooks; any slot may be null.
struct GenesisSimHooks {
    void (*before_run)(void *user);
    GenesisRowSink row_sink;
    void *row_sink_ctx;
    int32_t (*after_audio)(void *user);  // 0 ends the step with result 0
    void *user;
    const CustomRowProducer *custom_rows;
    void (*frame_begin)(void *user);
};

// 1 when the frame ran and the host may go on; 0 when the replay refused the
// frame or the after-audio hook returned 0. Main thread only; never re-entered.
int32_t genesis_sim_step(const GenesisSimInput *input, const GenesisSimAudio *audio, const GenesisSimHooks *hooks);

// The all-null hooks used when the host passes none.
extern const GenesisSimHooks no_hooks;
// The frame's input as the step accepted it (the replay may have replaced it).
extern GenesisSimInput s_in;
// Frames stepped by genesis_sim_step; saved with the input section.
extern uint32_t s_ticks;
// Frames stepped since start (evidence flush period).
extern uint64_t s_session_frames;
// Statistics bases at the end of the last frame.
extern uint64_t s_prev_insns;
extern uint64_t s_prev_bus_total;

// "QZ5_TRACE_CPU": one register line for frames 0-5 and 138-152.
void trace_frame(uint64_t frame);

// Per-frame widescreen preparation (video/widescreen.h) decides
// g_catchup.smooth_gameplay before the frame runs.
