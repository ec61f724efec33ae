/*
 * Mixes a frame's PSG and FM samples into 16-bit stereo and feeds them to the sound device and to
 * an optional WAV capture. audio_flush runs the path in order: divide the PSG, add the held FM,
 * let the extra source in, capture, apply the master volume, then push into the bridge that the
 * SDL callback drains on its own thread. The bridge and the callback's peak time are shared
 * between the two threads, so the main thread holds the device lock around them while the callback
 * can run. audio_close stops the callback before it frees the bridge.
 */
#include "audio_output.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio_mixer.h"
#include "host_stream.h"
#include "le_bytes.h"
#include "machine_services.h"
#include "user_file.h"

int32_t s_output_rate;
SDL_AudioDeviceID s_dev;
zub_bridge s_bridge;
int32_t s_bridge_ready;
int32_t s_playback_enabled;
int32_t s_psg_vol_div = 8;
int32_t s_master_vol = 256;
AudioExtraSource s_extra_source;
AudioFlushStats s_stats;
HostAudioTiming s_host_timing;
FILE *s_wav_file;
genesis_host_stream *s_wav_stream;
uint32_t s_wav_data_bytes;

namespace {

// "GENESIS_AUDIO_BUFFER_TRACE": who holds the bridge and for how long.
struct BufferTrace {
    uint64_t callbacks;
    uint64_t callback_peak_us;
    uint64_t wait_peak_us;
    uint64_t prepared;
    uint64_t fallback;
    // The tick fields hold raw performance-counter ticks and are converted when audio_close prints
    // them. The fields from conceals on are copies of the bridge's own figures, overwritten rather
    // than added up.
    uint64_t prepare_ticks;
    uint64_t publish_ticks;
    uint64_t publish_max_ticks;
    uint64_t exclusion_ticks;
    uint64_t conceals;
    uint64_t repeated;
    uint64_t underruns;
    uint64_t overflows;
    uint64_t fill_us;
};

int s_buffer_trace;
BufferTrace s_trace;
uint64_t s_perf_freq;
uint64_t s_callback_peak_us; // written by the callback, read and cleared by the flush
// Counter value at the last live flush; 0 means there is none, so the next interval reads 0.
// Bridge resets clear it to keep a pause from showing up as one long interval.
uint64_t s_last_flush_pc;
// The bridge's underrun count at the last delivery. It goes back to 0 together with each
// zub_reset.
uint64_t s_prev_underruns;
bool s_wav_exit_registered;

// Work buffers of one flush. They hold kFlushFrames frames, which is why audio_flush caps its
// count before calling the helpers.
int16_t s_out[kFlushFrames * 2];
int32_t s_psg_scaled[kFlushFrames];
float s_prepared[kFlushFrames * 2];

uint64_t perf_freq() {
    if (!s_perf_freq) s_perf_freq = SDL_GetPerformanceFrequency();
    return s_perf_freq;
}

// The product must fit 64 bits, which holds up to about 1.8e13 ticks, or five hours at a 1 GHz
// counter. Meant for short intervals; the totals at close use the floating-point form.
uint64_t ticks_to_us(uint64_t ticks) { return ticks * 1000000ull / perf_freq(); }
double ticks_to_us_f(double ticks) { return ticks * 1e6 / static_cast<double>(perf_freq()); }

// The limit is 4,294,967,256 bytes, a multiple of 4, so a capture cut off there still ends on a
// whole stereo frame. At 894,884 bytes a second that is about 80 minutes.
void wav_append(const void *data, uint32_t bytes) {
    // A WAV file cannot describe more than 4 GiB of data: stop appending at
    // the limit so the header stays true to the file.
    bytes = std::min(bytes, kWavMaxDataBytes - s_wav_data_bytes);
    if (bytes == 0) return;
    if (s_wav_stream) genesis_host_stream_write(s_wav_stream, data, bytes);
    else fwrite(data, 1, bytes, s_wav_file);
    s_wav_data_bytes += bytes;
}

} // namespace

// Writes at the current file position, so a caller that rewrites the header must seek to 0 first.
// data_length may be at most kWavMaxDataBytes, or the sum in the RIFF length wraps.
int wav_write_header(FILE *file, uint32_t data_length) {
    uint8_t h[44];
    std::memcpy(h + 0, "RIFF", 4);
    // The RIFF length leaves out its own 8 bytes of tag and length: 44 - 8 = 36 header bytes plus
    // the data.
    le_put32(h + 4, data_length + 36);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    le_put32(h + 16, 16);
    // Format 1 is plain PCM, followed by two channels, the sample rate, the bytes per second, 4
    // bytes per frame and 16 bits per sample. These must match what audio_flush puts into s_out.
    le_put16(h + 20, 1);
    le_put16(h + 22, 2);
    le_put32(h + 24, 223721);
    le_put32(h + 28, 223721 * 4);
    le_put16(h + 32, 4);
    le_put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    le_put32(h + 40, data_length);
    return fwrite(h, 1, sizeof h, file) == sizeof h;
}

// Integer scaling that rounds down: 100 gives 256, 50 gives 128 and 33 gives 8448 / 100 = 84.
void audio_set_master_volume(int32_t volume) { s_master_vol = std::clamp(volume, 0, 100) * 256 / 100; }

// The lower bound of 1 keeps scale_psg from dividing by zero.
void audio_set_psg_vol_div(int32_t divisor) { s_psg_vol_div = std::clamp(divisor, 1, 64); }

void audio_set_buffer_trace(int on) { s_buffer_trace = on ? 1 : 0; }

int audio_open(int32_t settings_frequency, int32_t settings_volume) {
    s_output_rate = (settings_frequency >= 8000 && settings_frequency <= 192000) ? settings_frequency : 48000;
    std::memset(&s_trace, 0, sizeof s_trace);

    SDL_AudioSpec want{}, have{};
    want.freq = s_output_rate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = genesis_audio_callback;
    want.userdata = nullptr;
    // Only the frequency may differ from the request, so the callback can count on 16-bit stereo.
    // SDL opens the device paused, which leaves time to set up the bridge before the first
    // callback.
    s_dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!s_dev) {
        fprintf(stderr, "audio: SDL_OpenAudioDevice failed: %s\n", SDL_GetError());
    } else {
        if (s_buffer_trace)
            fprintf(stderr, "[audio device] driver=%s rate=%d samples=%u channels=%u format=%u\n",
                    SDL_GetCurrentAudioDriver(), have.freq, static_cast<unsigned>(have.samples),
                    static_cast<unsigned>(have.channels), static_cast<unsigned>(have.format));
        zub_config c;
        zub_config_defaults(&c);
        c.channels = 2;
        c.input_rate = kMixRateHz;
        // The rate the device really got, which may differ from s_output_rate.
        c.output_rate = have.freq;
        c.conceal = 1;
        c.preroll_ms = kDevicePrerollMs;
        if (zub_init(&s_bridge, &c) != kZubOk) {
            fprintf(stderr, "audio: zub_init (DRC bridge) failed\n");
            // Clearing s_dev makes the other functions treat a failed bridge like a missing
            // device, so a nonzero s_dev after opening implies a working bridge.
            SDL_CloseAudioDevice(s_dev);
            s_dev = 0;
        } else {
            s_bridge_ready = 1;
            s_prev_underruns = 0;
            s_playback_enabled = 1;
            // Stored before the device starts, so the callback finds the frequency ready and does
            // not have to fill it in from its own thread.
            s_perf_freq = SDL_GetPerformanceFrequency();
            std::memset(&s_host_timing, 0, sizeof s_host_timing);
            s_callback_peak_us = 0;
            s_stats.min_fill_ms = UINT32_MAX;
            // Starting comes last, once the bridge and the counters the callback touches are in
            // place.
            SDL_PauseAudioDevice(s_dev, 0);
            if (g_machine_dev_notes)  // a developer's line; the user cannot act on it
                fprintf(stderr, "[audio] DRC bridge: %d Hz internal -> %d Hz device (preroll %.0f ms, conceal %s)\n",
                        223721, have.freq, kDevicePrerollMs, "on");
        }
    }
    audio_set_master_volume(settings_volume);
    return s_dev != 0 && s_bridge_ready;
}

void genesis_audio_callback(void *, Uint8 *stream, int length) {
    if (!s_bridge_ready) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    const uint64_t t0 = SDL_GetPerformanceCounter();
    // Four bytes make one stereo frame, so a 4096-byte request pulls 1024 frames.
    zub_pull(&s_bridge, reinterpret_cast<int16_t *>(stream), length / 4);
    const uint64_t us = ticks_to_us(SDL_GetPerformanceCounter() - t0);
    s_callback_peak_us = std::max(s_callback_peak_us, us);
    if (s_buffer_trace) {
        s_trace.callbacks++;
        s_trace.callback_peak_us = std::max(s_trace.callback_peak_us, us);
    }
}

void audio_set_playback_enabled(int on) {
    // Reduced to 0 or 1 because the next line compares it with the stored flag; a repeated request
    // then leaves the bridge alone.
    on = on ? 1 : 0;
    if (!s_dev || on == s_playback_enabled) return;
    if (on) {
        // Empty the bridge while the device is still paused, so that playback does not start with
        // stale sound.
        SDL_LockAudioDevice(s_dev);
        zub_reset(&s_bridge);
        s_prev_underruns = 0;
        s_last_flush_pc = 0;
        SDL_UnlockAudioDevice(s_dev);
        s_playback_enabled = 1;
        SDL_PauseAudioDevice(s_dev, 0);
    } else {
        // Pause before emptying, otherwise the callback would go on pulling from the emptied
        // bridge. With the flag at 0, deliver_to_bridge pushes nothing until playback resumes.
        SDL_PauseAudioDevice(s_dev, 1);
        SDL_LockAudioDevice(s_dev);
        zub_reset(&s_bridge);
        s_prev_underruns = 0;
        s_last_flush_pc = 0;
        SDL_UnlockAudioDevice(s_dev);
        s_playback_enabled = 0;
    }
}

void audio_reset_bridge(void) {
    if (!s_dev) return;
    // The lock keeps the callback from pulling while the bridge is being reset.
    SDL_LockAudioDevice(s_dev);
    zub_reset(&s_bridge);
    s_prev_underruns = 0;
    s_last_flush_pc = 0;
    SDL_UnlockAudioDevice(s_dev);
}

void audio_close(void) {
    s_extra_source = nullptr;
    if (s_dev) {
        SDL_LockAudioDevice(s_dev);
        if (s_buffer_trace) {
            s_trace.conceals = s_bridge.stats.conceals;
            s_trace.repeated = s_bridge.stats.repeated;
            s_trace.underruns = s_bridge.stats.underruns;
            s_trace.overflows = s_bridge.stats.overflows;
            s_trace.fill_us = static_cast<uint64_t>(zub_fill_ms(&s_bridge) * 1000.0);
        }
        // Cleared under the lock, so a callback that still runs before the device closes writes
        // silence instead of touching the bridge.
        s_bridge_ready = 0;
        SDL_UnlockAudioDevice(s_dev);
        SDL_CloseAudioDevice(s_dev);
        s_dev = 0;
        // Freed after the device is closed, when no callback can be pulling from it.
        zub_free(&s_bridge);
        s_playback_enabled = 0;
    }
    if (s_buffer_trace && s_perf_freq) {
        const uint64_t pushes = s_trace.prepared + s_trace.fallback;
        // Averages are per pushed block; with no pushes the factor is 0 and they print as 0
        // instead of dividing by zero. The maximum is printed unscaled.
        const double per = pushes ? 1.0 / static_cast<double>(pushes) : 0.0;
        fprintf(stderr,
                "[audio buffer ownership] prepared=%llu fallback=%llu prepare_us=%.3f publish_body_us=%.3f "
                "publish_max_us=%.3f exclusion_us=%.3f\n",
                static_cast<unsigned long long>(s_trace.prepared), static_cast<unsigned long long>(s_trace.fallback),
                ticks_to_us_f(static_cast<double>(s_trace.prepare_ticks)) * per,
                ticks_to_us_f(static_cast<double>(s_trace.publish_ticks)) * per,
                ticks_to_us_f(static_cast<double>(s_trace.publish_max_ticks)),
                ticks_to_us_f(static_cast<double>(s_trace.exclusion_ticks)) * per);
        fprintf(stderr,
                "[audio callback ownership] callbacks=%llu callback_peak_us=%llu wait_peak_us=%llu conceals=%llu "
                "repeated=%llu underruns=%llu overflows=%llu fill_us=%llu\n",
                static_cast<unsigned long long>(s_trace.callbacks),
                static_cast<unsigned long long>(s_trace.callback_peak_us),
                static_cast<unsigned long long>(s_trace.wait_peak_us),
                static_cast<unsigned long long>(s_trace.conceals), static_cast<unsigned long long>(s_trace.repeated),
                static_cast<unsigned long long>(s_trace.underruns),
                static_cast<unsigned long long>(s_trace.overflows), static_cast<unsigned long long>(s_trace.fill_us));
    }
}

namespace {

// Microseconds since the previous live flush (0 for the first), for the
// underrun report.
uint64_t flush_interval_us(int live) {
    uint64_t dt = 0;
    // A muted flush leaves the mark alone, so the first live flush after fast-forward measures the
    // whole muted stretch.
    if (live) {
        const uint64_t pc = SDL_GetPerformanceCounter();
        if (s_last_flush_pc) dt = ticks_to_us(pc - s_last_flush_pc);
        s_last_flush_pc = pc;
    }
    return dt;
}

// The PSG frames divided by the volume divisor, truncated toward zero.
void scale_psg(uint64_t n) {
    const int32_t div = s_psg_vol_div;
    const int16_t *psg = s_psg_accum;
    int32_t *scaled = s_psg_scaled;
    // True for 1, 2, 4, 8 and so on; the divisor 1 ends up as a shift by 0.
    if ((div & (div - 1)) == 0) {
        // Power-of-two divisor: truncation toward zero without a divide.
        const int shift = std::countr_zero(static_cast<uint32_t>(div));
        for (uint64_t i = 0; i < n; i++) {
            const int32_t p = psg[i];
            // Negative samples get div - 1 added first, because a bare shift rounds down. With div
            // 8, -9 becomes (-9 + 7) >> 3 = -1, as -9 / 8 does, where -9 >> 3 would give -2.
            scaled[i] = (p + ((p >> 31) & (div - 1))) >> shift;
        }
    } else {
        for (uint64_t i = 0; i < n; i++) scaled[i] = psg[i] / div;
    }
}

// FM held (not interpolated) up to the PSG's rate and added to it.
void mix_held_fm(uint64_t n, uint64_t fm_count) {
    const int32_t *scaled = s_psg_scaled;
    const int16_t *fm = s_fm_accum;
    // Needs fm_count above 0, or the subtraction wraps; audio_flush sends a flush without FM to
    // psg_alone instead.
    const uint64_t fm_last = std::min(fm_count, kFmAccumFrames) - 1;  // never read past the host buffer
    // k = floor(i * fm_count / n), stepped without dividing.
    uint64_t k = 0, rem = 0;
    // Here rem stays below n and grows by at most n, so a single carry is enough. With 2 FM frames
    // over 5 mixed frames, rem runs 0, 2, 4, 1, 3 and k runs 0, 0, 0, 1, 1.
    if (fm_count <= n) {
        // At most one FM step per mixed frame: branch-free.
        for (uint64_t i = 0; i < n; i++) {
            const uint64_t kk = std::min(k, fm_last);
            s_out[2 * i] = static_cast<int16_t>(std::clamp(scaled[i] + fm[2 * kk], -32768, 32767));
            s_out[2 * i + 1] = static_cast<int16_t>(std::clamp(scaled[i] + fm[2 * kk + 1], -32768, 32767));
            rem += fm_count;
            const uint64_t carry = rem >= n;
            k += carry;
            rem -= carry * n;
        }
    } else {
        for (uint64_t i = 0; i < n; i++) {
            // With more FM than mixed frames the index can jump by more than one, so some FM
            // frames are skipped: 5 over 2 picks frames 0 and 2.
            const uint64_t kk = std::min(i * fm_count / n, fm_last);
            s_out[2 * i] = static_cast<int16_t>(std::clamp(scaled[i] + fm[2 * kk], -32768, 32767));
            s_out[2 * i + 1] = static_cast<int16_t>(std::clamp(scaled[i] + fm[2 * kk + 1], -32768, 32767));
        }
    }
}

// No FM this flush: the PSG alone on both channels.
void psg_alone(uint64_t n) {
    const int32_t *scaled = s_psg_scaled;
    for (uint64_t i = 0; i < n; i++) {
        // A 16-bit sample divided by 1 or more stays in the 16-bit range, so the cast keeps its
        // value.
        const int16_t p = static_cast<int16_t>(std::min(scaled[i], 32767));
        s_out[2 * i] = p;
        s_out[2 * i + 1] = p;
    }
}

void apply_master_volume(uint64_t n) {
    // Volume 256 would change nothing, so the loop is skipped. Below that the samples shrink
    // toward zero: at 128, -3 becomes -384 / 256 = -1.
    if (s_master_vol != 256)
        for (uint64_t i = 0; i < n * 2; i++) s_out[i] = static_cast<int16_t>(s_out[i] * s_master_vol / 256);
}

// Float samples for the bridge, made before taking the device lock so the
// callback waits less. Returns the ticks it took when tracing.
uint64_t prepare_floats(uint64_t n, int trace) {
    const uint64_t t0 = trace ? SDL_GetPerformanceCounter() : 0;
    // Maps -32768 to -1.0 and 32767 to just under 1.0.
    for (uint64_t i = 0; i < n * 2; i++) s_prepared[i] = s_out[i] * (1.0f / 32768.0f);
    return trace ? SDL_GetPerformanceCounter() - t0 : 0;
}

// Under the lock: what the host's timing display shows.
void record_host_timing(uint64_t wait_us, const zub_stats &st, double fill_ms) {
    s_host_timing.lock_wait_us = static_cast<int32_t>(std::min<uint64_t>(wait_us, INT32_MAX));
    // Reading and clearing the peak under the same lock means no callback can slip a new peak in
    // between and have it lost.
    s_host_timing.callback_peak_us = static_cast<int32_t>(std::min<uint64_t>(s_callback_peak_us, INT32_MAX));
    s_callback_peak_us = 0;
    s_host_timing.conceals = st.conceals;
    s_host_timing.repeated = st.repeated;
    s_host_timing.fill_us = static_cast<int32_t>(std::min(fill_ms * 1000.0, static_cast<double>(INT32_MAX)));
}

// Under the lock: the prepared floats, or the 16-bit samples when the bridge
// cannot take them.
void push_block(uint64_t n, int trace, uint64_t t_prep) {
    const uint64_t p0 = trace ? SDL_GetPerformanceCounter() : 0;
    // The two pushes are alternatives for the same block. The 16-bit one runs only after the
    // prepared one was refused, so the block is not queued twice.
    const bool prepared = zub_try_push_prepared(&s_bridge, s_prepared, static_cast<int32_t>(n)) != 0;
    if (!prepared) zub_push(&s_bridge, s_out, static_cast<int32_t>(n));
    if (trace) {
        const uint64_t pub = SDL_GetPerformanceCounter() - p0;
        s_trace.prepare_ticks += t_prep;
        s_trace.publish_ticks += pub;
        s_trace.publish_max_ticks = std::max(s_trace.publish_max_ticks, pub);
        (prepared ? s_trace.prepared : s_trace.fallback)++;
    }
}

// Under the lock, when tracing: the bridge's counters and how long the lock
// was held.
void record_trace(uint64_t wait_us, uint64_t locked) {
    s_trace.wait_peak_us = std::max(s_trace.wait_peak_us, wait_us);
    s_trace.conceals = s_bridge.stats.conceals;
    s_trace.repeated = s_bridge.stats.repeated;
    s_trace.underruns = s_bridge.stats.underruns;
    s_trace.overflows = s_bridge.stats.overflows;
    // Measured from the moment the lock was obtained, so this has to stay the last work before the
    // unlock.
    s_trace.exclusion_ticks += SDL_GetPerformanceCounter() - locked;
}

// Underruns are reported once the start-up flushes are behind us.
void report_underruns(uint32_t frame, uint64_t dt, const zub_stats &st, double fill_ms) {
    // flushes counts completed flushes, because count_flush runs after delivery; the first 30
    // flushes are therefore skipped.
    if (s_stats.flushes >= 30) {
        const uint32_t fill_rounded = static_cast<uint32_t>(std::floor(fill_ms + 0.5));
        s_stats.min_fill_ms = std::min(s_stats.min_fill_ms, fill_rounded);
        if (st.underruns != s_prev_underruns) {
            // One event covers however many underruns arrived since the last delivery. The first
            // 20 are printed, then the 100th, the 200th and so on, to keep a bad stretch from
            // flooding the log.
            const uint32_t event = ++s_stats.underrun_events;
            if (event <= 20 || event % 100 == 0)
                fprintf(stderr, "[AUDIO-DELIVERY] %s frame=%u flush=%u %s=%u (event %u)\n", "UNDERRUN", frame,
                        s_stats.flushes, "dt_us", static_cast<uint32_t>(dt), event);
        }
    }
    // Updated during the start-up flushes too, so their underruns are absorbed and not reported
    // later.
    s_prev_underruns = st.underruns;
}

// The mixed block into the resampling bridge: prepared outside the lock,
// pushed and measured inside it.
void deliver_to_bridge(uint32_t frame, uint64_t n, uint64_t dt) {
    const int trace = s_buffer_trace;
    const bool playing = s_playback_enabled != 0;
    const uint64_t t_prep = playing ? prepare_floats(n, trace) : 0;

    const uint64_t w0 = SDL_GetPerformanceCounter();
    SDL_LockAudioDevice(s_dev);
    const uint64_t locked = SDL_GetPerformanceCounter();
    const uint64_t wait_us = ticks_to_us(locked - w0);
    zub_stats st;
    // Read before the push, so the fill shows what the device had left and not the level after
    // topping up.
    zub_get_stats(&s_bridge, &st);
    const double fill_ms = zub_fill_ms(&s_bridge);
    record_host_timing(wait_us, st, fill_ms);
    if (playing) push_block(n, trace, t_prep);
    if (trace) record_trace(wait_us, locked);
    SDL_UnlockAudioDevice(s_dev);

    // Uses the local copies, so the printing happens after the lock is released and does not hold
    // up the callback.
    report_underruns(frame, dt, st, fill_ms);
}

void count_flush(uint64_t n, uint64_t fm_count) {
    s_stats.total_fm_frames += fm_count;
    s_stats.total_mixed_frames += n;
    s_stats.last_fm_frames = fm_count;
    s_stats.last_mixed_frames = n;
    s_stats.flushes++;
}

} // namespace

void audio_flush(uint32_t frame, int live, uint64_t fm_count, uint64_t psg_count) {
    const uint64_t dt = flush_interval_us(live);
    // PSG at its own rate, FM held up to it.
    const uint64_t n = std::min(psg_count, kFlushFrames);
    scale_psg(n);
    if (fm_count > 0) mix_held_fm(n, fm_count);
    else psg_alone(n);
    if (s_extra_source) s_extra_source(s_out, n, static_cast<uint32_t>(kMixRateHz));
    // Capture takes the mix before the master volume.
    if (s_wav_file) wav_append(s_out, static_cast<uint32_t>(n * 4));
    apply_master_volume(n);
    // A muted flush still mixes and captures, but pushes nothing to the device.
    if (!live) s_stats.flushes_without_device++;
    else if (s_bridge_ready) deliver_to_bridge(frame, n, dt);
    count_flush(n, fm_count);
}

int audio_wav_start(const char *path) {
    // The running capture ends before the new file is tried, so a failed start leaves no capture
    // at all.
    if (s_wav_file) audio_wav_stop();
    int why = 0;
    FILE *f = user_file_create(path, false, &why);
    if (!f) return why;
    s_wav_data_bytes = 0;
    // A placeholder with length 0 that reserves the 44 bytes; audio_wav_stop writes the real
    // length over it.
    wav_write_header(f, 0);
    // Without a stream (no memory, no exit handler) the flush writes directly.
    s_wav_stream = genesis_host_stream_create(f);
    s_wav_file = f;
    // An exit without a stop would leave the header at length 0; this
    // handler runs before the streams' exit drain (registered earlier).
    if (!s_wav_exit_registered) s_wav_exit_registered = atexit(audio_wav_stop) == 0;
    fprintf(stderr, "[audio] WAV capture started: %s\n", path);
    return 0;
}

void audio_wav_stop(void) {
    // Makes a second stop harmless, as when the exit handler runs after an ordinary stop.
    if (!s_wav_file) return;
    bool ok = true;
    if (s_wav_stream) {
        // The stream has to be finished before the seek, or queued samples could land on top of
        // the header.
        ok = genesis_host_stream_destroy(s_wav_stream) != 0;
        s_wav_stream = nullptr;
    }
    if (fseek(s_wav_file, 0, SEEK_SET) != 0) ok = false;
    else if (!wav_write_header(s_wav_file, s_wav_data_bytes)) ok = false;
    if (ferror(s_wav_file)) ok = false;
    if (fclose(s_wav_file) != 0) ok = false;
    // Cleared even after an error, so later flushes do not write to a closed file. The byte count
    // stays for the message below and is reset by the next start.
    s_wav_file = nullptr;
    if (!ok) fprintf(stderr, "[audio] WAV capture write failed\n");
    fprintf(stderr, "[audio] WAV capture stopped: %u bytes\n", s_wav_data_bytes);
}
