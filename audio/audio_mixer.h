// The frame's audio stage: replays the drained chip writes into the YM2612
// and the PSG at their master-clock times, collects the frame's FM and PSG
// samples, lets the shadow FM chip check (and maybe replace) the FM output,
// and glides between the filtered and unfiltered paths when the filter
// bypass changes.
#pragma once

#include <cstdint>

#include "machine_services.h"  // EngineExecutor
#include "sound_events.h"

// One chip's replay work for one frame.
struct MixerJob {
    const AudioDrainEntry *events; // the frame's ordered list (both jobs read it)
    uint64_t count;
    uint32_t end;                  // end of the audio frame, 895,780
    int16_t *out;                  // FM: stereo frames; PSG: mono samples
    uint64_t capacity;             // in frames or samples
    uint64_t produced;             // filled by the job
    int32_t no_leftover;           // PSG only
    int16_t *raw;                  // the unfiltered twin (8,192 frames or samples)
};

inline constexpr uint64_t kFmAccumFrames = 4096;     // host FM buffer, stereo frames
inline constexpr uint64_t kPsgAccumSamples = 16384;  // host PSG buffer, mono samples
inline constexpr uint64_t kMixRawFrames = 8192;      // unfiltered twins
inline constexpr uint32_t kFmRate = 53267;
inline constexpr uint32_t kPsgRate = 223721;

// The host's per-frame buffers (handed to the frame step) and the counts the
// stage reports into them; audio_flush mixes from them.
extern int16_t s_fm_accum[kFmAccumFrames * 2];
extern int16_t s_psg_accum[kPsgAccumSamples];
extern uint64_t s_fm_count;
extern uint64_t s_psg_count;

// Renders both chips for the frame; `jobs` points to {FM job, PSG job}.
// Engine-job signature so the executor can run it.
void mixer_main_job(void *jobs);

// The FM cross-fade over `count` stereo frames: moves the FM mix position
// toward its target and, when `apply` is set, blends the unfiltered twin in.
void filter_present(int16_t *fm_out, const int16_t *fm_raw, uint64_t count, uint32_t span, int apply);

// Host start-up: cross-fade spans (FM rate / 200, PSG rate / 200, at least 1);
// clears the "a frame has been mixed" mark.
void audio_mixer_init_filter(uint32_t fm_span, uint32_t psg_span);
// Request the unfiltered (1) or filtered (0) output. Before the first frame
// the mix jumps to its target, later requests fade.
void audio_mixer_set_filter_bypass(int on);

// The frame step's audio stage (after the machine ran the frame). Null
// buffers use internal scratch and report no counts. `executor` and its
// context come from the engine worker (null: render on this thread).
void audio_frame_stage(int16_t *fm_out, uint64_t fm_capacity, uint64_t *fm_produced, int16_t *psg_out,
                       uint64_t psg_capacity, uint64_t *psg_produced, EngineExecutor executor,
                       void *executor_context);

// The after-audio hook the host installs: feeds the pre-resample dump
// ("GENESIS_AUDIO_PREDRC") with the samples the last stage wrote (its output
// buffers must still be alive); returns 1.
int live_post_drain(void *user);

// Cross-fade positions, for the in-game menu and tests.
uint32_t audio_mixer_fm_filter_mix(void);
uint32_t audio_mixer_psg_filter_mix(void);
