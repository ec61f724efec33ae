// The resampling bridge between the emulator's per-frame bursts of audio and
// the audio device's own clock: a ring of float frames read by a polyphase
// windowed-sinc resampler whose ratio is steered so the buffered amount
// settles at a target. Gaps are faded, or concealed by looping the latest
// pitch period of the input.
//
// No lock of its own: the owner serialises push/reset/stats against pull
// (the host does it with the audio device lock).
#pragma once

#include <cstdint>

struct zub_config {
    int32_t version;        // evaluation variant 0, 1 or 2
    int32_t channels;       // 1 or 2, interleaved
    double input_rate;      // input frames per second
    double output_rate;     // output frames per second
    int32_t taps;           // filter length per phase
    int32_t phases;         // fractional positions of the table
    double target_fill_ms;  // buffered input the rate control steers to
    double min_capacity_ms; // lower bound of the ring size
    double steer_gain;      // rate adjustment per unit of relative fill error
    double max_adjust;      // largest rate adjustment
    double smoothing_ms;    // smoothing of the fill error
    double slew_rate;       // adjustment slew, percent per second at 12 ms per pull
    double deadband_ms;     // no error within this distance of the target
    double reserved1;
    double reserved2;
    double preroll_ms;      // buffered input needed before output starts
    int32_t conceal;        // conceal underruns by period repetition
    double min_period_ms;   // shortest concealment period, also the correlation window
    double max_period_ms;   // longest concealment period
    double max_conceal_ms;  // longest episode (variant 2; <= 0 unlimited)
    double crossfade_ms;    // cross-fade at the loop seam
};

struct zub_stats {
    uint64_t frames_pushed;
    uint64_t frames_pulled;
    uint64_t underruns;
    uint64_t overflows;
    uint64_t repeated;
    uint64_t conceals;
    double fill_ms;
    double rate_adjust;
};

struct zub_bridge {
    zub_config config;
    int32_t half;          // taps / 2
    float *coeffs;         // phases rows of taps
    float *ring;           // capacity frames of channels floats
    int64_t capacity;      // frames
    uint64_t write_pos;    // frames ever written
    double read_pos;       // fractional input frame index
    double step;           // input frames per output frame
    double smoothed_error;
    double adjust;
    double gain;           // output gain 0..1
    int32_t primed;
    double prime_threshold_ms;
    float last[2];         // last output frame
    int32_t concealing;
    double conceal_base;   // input frame indexes
    double conceal_period;
    double conceal_pos;
    uint64_t conceal_frames; // output frames of the current episode
    zub_stats stats;
};

// Error codes of zub_init.
enum {
    kZubOk = 0,
    kZubErrNull = 1,
    kZubErrChannels = 2,
    kZubErrTaps = 3,
    kZubErrPhases = 4,
    kZubErrRate = 5,
    kZubErrTableAlloc = 6,
    kZubErrRingAlloc = 7,
    kZubErrVersion = 8,
    kZubErrValue = 9,
    kZubErrTooLarge = 10,
};

// Calls with a null bridge, null frames or a count below 1 do nothing (a
// null bridge reads as empty: fill 0, statistics zero).
void zub_config_defaults(zub_config *config);
// 0 on success, else one of the codes above; a failure leaves nothing allocated.
int32_t zub_init(zub_bridge *bridge, const zub_config *config);
void zub_free(zub_bridge *bridge);
void zub_reset(zub_bridge *bridge);
// Appends int16 frames; when the ring is full the oldest input is dropped.
void zub_push(zub_bridge *bridge, const int16_t *frames, int32_t count);
// Appends already converted float frames: 1, or 0 (nothing appended) when
// they would not fit.
int32_t zub_try_push_prepared(zub_bridge *bridge, const float *frames, int32_t count);
// Produces `frames` interleaved output frames.
void zub_pull(zub_bridge *bridge, int16_t *out, int32_t frames);
double zub_fill_ms(const zub_bridge *bridge);
void zub_get_stats(const zub_bridge *bridge, zub_stats *stats);
