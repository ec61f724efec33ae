// The host side of sound: the SDL audio device with the resampling bridge
// behind it, the per-frame flush that mixes PSG and FM into 16-bit stereo at
// the PSG rate and hands it over, and WAV capture of the mix.
//
// The device callback runs on SDL's audio thread; everything else here runs
// on the main thread and touches the bridge only under the device lock.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>

#include "tarvex_audio/tarvex_audio.h"

struct genesis_host_stream;

struct AudioFlushStats {
    uint64_t last_fm_frames;
    uint64_t last_mixed_frames;
    uint64_t total_fm_frames;
    uint64_t total_mixed_frames;
    uint32_t flushes;
    uint32_t flushes_without_device;
    uint32_t underrun_events;
    uint32_t min_fill_ms; // whole milliseconds; largest value until measured
};

struct HostAudioTiming {
    uint64_t conceals;        // the bridge's counts at the last flush
    uint64_t repeated;
    int32_t lock_wait_us;
    int32_t callback_peak_us; // longest callback since the previous flush
    int32_t fill_us;
};

// Extra source mixed into the frame before capture (never installed here).
typedef void (*AudioExtraSource)(int16_t *frames, uint64_t count, uint32_t rate);

inline constexpr double kMixRateHz = 223721.0;
inline constexpr uint64_t kFlushFrames = 16384;
inline constexpr double kDevicePrerollMs = 200.0;

extern int32_t s_output_rate;
extern SDL_AudioDeviceID s_dev;
extern zub_bridge s_bridge;
extern int32_t s_bridge_ready;
extern int32_t s_playback_enabled;
extern int32_t s_psg_vol_div; // 1..64
extern int32_t s_master_vol;  // 0..256
extern AudioExtraSource s_extra_source;
extern AudioFlushStats s_stats;
extern HostAudioTiming s_host_timing;
extern FILE *s_wav_file;
extern genesis_host_stream *s_wav_stream;
extern uint32_t s_wav_data_bytes;

// Host start-up: opens the device at the settings frequency (8,000..192,000,
// else 48,000) and the bridge behind it, and sets the master volume from the
// settings volume (0..100). 1 when the device and the bridge work.
int audio_open(int32_t settings_frequency, int32_t settings_volume);
// The device callback.
void genesis_audio_callback(void *user, Uint8 *stream, int length);
// Pause (0) or resume (1); every resume starts from an empty bridge.
void audio_set_playback_enabled(int on);
// Shut-down: closes the device and frees the bridge.
void audio_close(void);
// After a state-file load: empty the bridge (when a device is open).
void audio_reset_bridge(void);

// Master volume from a 0..100 setting: 256 = unity.
void audio_set_master_volume(int32_t volume);
// The device and resampling-buffer trace (the host's GENESIS_AUDIO_BUFFER_TRACE),
// taken by the next audio_open.
void audio_set_buffer_trace(int on);
// "--psg-vol-div", 1..64.
void audio_set_psg_vol_div(int32_t divisor);

// Once per frame after the frame step, when the device is open or capture
// runs. `live` is 0 during fast-forward (muted). Mixes s_psg_accum and
// s_fm_accum.
void audio_flush(uint32_t frame, int live, uint64_t fm_count, uint64_t psg_count);

// WAV capture of the mix (before the master volume): 0, or why the file
// cannot be opened (user_file_create's reason, which user_file_reason says).
// A running capture is stopped first.
int audio_wav_start(const char *path);
void audio_wav_stop(void);
// The 44-byte header for `data_length` PCM bytes; 1 when written whole.
int wav_write_header(FILE *file, uint32_t data_length);
// Largest PCM byte count a WAV file can describe (its RIFF length is 32-bit).
inline constexpr uint32_t kWavMaxDataBytes = 0xFFFFFFFFu - 36u - 3u;
