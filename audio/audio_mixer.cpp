/*
 * Turns one frame's drained list of chip writes into FM and PSG samples. audio_frame_stage takes
 * the list, then either hands the two jobs to the executor or replays them on the calling thread;
 * both ways advance a chip to a write's time before applying the write. The FM result then passes
 * the shadow chip's check, and both outputs are cross-faded with their unfiltered twins, sample by
 * sample. The fade positions and spans are file-level state that carries over from frame to frame.
 * live_post_drain has to run after the stage, because it reads the output through pointers the
 * stage kept.
 */
#include "audio_mixer.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fm_shadow.h"
#include "host_stream.h"
#include "machine_records.h"
#include "sega_psg.h"
#include "ym2612_front.h"
#include "user_file.h"

static_assert(std::endian::native == std::endian::little, "sample dumps write host-order int16");

int16_t s_fm_accum[kFmAccumFrames * 2];
int16_t s_psg_accum[kPsgAccumSamples];
uint64_t s_fm_count;
uint64_t s_psg_count;

namespace {

// Used when the caller passes no buffers.
int16_t s_fm_scratch_out[kFmAccumFrames * 2];
int16_t s_psg_scratch_out[kPsgAccumSamples];
// Unfiltered twins of the frame's output.
int16_t s_fm_raw[kMixRawFrames * 2];
int16_t s_psg_raw[kMixRawFrames];

int s_filter_bypass;
int s_filter_started;
// Cross-fade positions: 0 is fully filtered, the span is fully unfiltered. They must stay within
// 0..span, since blend subtracts them from the span as unsigned numbers.
uint32_t s_fm_filter_mix;
uint32_t s_psg_filter_mix;
// One 200th of a second in samples, so a full fade takes about 5 ms: 53267 / 200 = 266 FM frames
// and 223721 / 200 = 1118 PSG samples.
uint32_t s_fm_filter_span = kFmRate / 200;
uint32_t s_psg_filter_span = kPsgRate / 200;

// The last stage's output, for the pre-resample dump.
const int16_t *s_last_fm;
uint64_t s_last_fm_frames;
const int16_t *s_last_psg;
uint64_t s_last_psg_samples;

// A file is null when it could not be created, and a stream may be null while its file is open;
// predrc_append handles both cases.
struct PredrcDump {
    int checked;
    FILE *file[2];               // fm, psg
    genesis_host_stream *stream[2];
};
PredrcDump s_predrc;

// Weighted mean, truncated toward zero. With span 266, mix 133, filtered 1000 and unfiltered 2000
// it gives (133 * 1000 + 133 * 2000) / 266 = 1500. While mix is at most span the result lies
// between the two inputs, so the narrowing cast loses nothing.
inline int16_t blend(int16_t filtered, int16_t unfiltered, uint32_t mix, uint32_t span) {
    const int64_t v = (static_cast<int64_t>(span - mix) * filtered + static_cast<int64_t>(mix) * unfiltered) /
                      static_cast<int64_t>(span);
    return static_cast<int16_t>(v);
}

inline uint32_t mix_toward(uint32_t mix, uint32_t target) {
    return mix < target ? mix + 1 : (mix > target ? mix - 1 : mix);
}

// Works in place on the filtered samples. Resting at 0 with the bypass off returns at once;
// resting at the span does not, because the raw samples still have to replace the filtered ones.
void psg_present(int16_t *out, const int16_t *raw, uint64_t count) {
    const uint32_t span = s_psg_filter_span;
    const uint32_t target = s_filter_bypass ? span : 0;
    uint32_t mix = s_psg_filter_mix;
    if ((target == 0 && mix == 0) || count == 0) return;
    for (uint64_t i = 0; i < count; i++) {
        // Blending before stepping means a fade that starts at 0 leaves its first sample untouched
        // and departs from the current output without a jump.
        if (mix != 0) out[i] = blend(out[i], raw[i], mix, span);
        mix = mix_toward(mix, target);
    }
    s_psg_filter_mix = mix;
}

void take_fm(MixerJob *fm) {
    fm->produced = std::min<uint64_t>(fm->capacity, ym2612_pending_frames());
    if (fm->produced > 0 && fm->out)
        ym2612_render_pair(fm->out, fm->raw, static_cast<uint32_t>(fm->produced));
}

void take_psg(MixerJob *psg_job, SegaPsg *psg) {
    psg_job->produced = std::min<uint64_t>(psg_job->capacity, sega_psg_available(psg));
    // The count the renderer returns replaces the estimate, since the fade and the dump take
    // produced as the number of samples in the buffer.
    if (psg_job->out && psg_job->produced > 0)
        psg_job->produced = sega_psg_render_pair(psg, psg_job->out, psg_job->raw, psg_job->produced);
}

// One pass over the list on this thread, the armed shadow chip beside the
// canonical one. Gives the same samples as the two jobs.
void render_inline(MixerJob *jobs, bool shadow) {
    const MixerJob &fm = jobs[0];
    SegaPsg *psg = get_psg();
    // Separate clocks for FM and PSG, counted from the start of the frame.
    uint32_t a = 0, e = 0;
    for (uint64_t i = 0; i < fm.count; i++) {
        const AudioDrainEntry &ev = fm.events[i];
        if (ev.port == kAudioPortPsg) {
            // A stamp behind the chip's clock is raised to it, so time never runs backwards: PSG
            // stamps 100 and then 80 both apply at 100, and the second advances nothing.
            const uint32_t g = std::max(e, ev.stamp);
            if (g > e) sega_psg_advance(psg, g - e);
            sega_psg_write(psg, ev.value);
            e = g;
        } else {
            const uint32_t d = std::max(a, ev.stamp);
            if (d > a) {
                ym2612_advance(d - a);
                if (shadow) fm_shadow_advance(d - a);
            }
            ym2612_write(ev.port, ev.value);
            if (shadow) fm_shadow_write(ev.port, ev.value);
            a = d;
        }
    }
    // Run out the rest of the frame after the last write. Both chips then stand at the frame's
    // end, where the next frame's clocks start again from 0.
    if (a < fm.end) {
        ym2612_advance(fm.end - a);
        if (shadow) fm_shadow_advance(fm.end - a);
    }
    if (e < fm.end) sega_psg_advance(psg, fm.end - e);
    if (!jobs[1].no_leftover) sega_psg_reset_leftover(psg);
    take_fm(&jobs[0]);
    take_psg(&jobs[1], psg);
}

// Prints the clock at which a write took effect, by the same raising rule as the replay, rather
// than its raw stamp.
void applied_dump(FILE *f, const AudioDrainEntry *events, uint64_t count) {
    uint32_t fm_t = 0, psg_t = 0;
    const unsigned long frame = static_cast<unsigned long>(g_snd_frame);
    for (uint64_t i = 0; i < count; i++) {
        const AudioDrainEntry &ev = events[i];
        if (ev.port == kAudioPortPsg) {
            psg_t = std::max(psg_t, ev.stamp);
            fprintf(f, "f=%lu APP PSG $%02X cyc=%u pi=%u\n", frame, ev.value, psg_t, ev.push_index);
        } else {
            fm_t = std::max(fm_t, ev.stamp);
            fprintf(f, "f=%lu APP FM  p%u $%02X cyc=%u pi=%u\n", frame, static_cast<unsigned>(ev.port), ev.value,
                    fm_t, ev.push_index);
        }
    }
}

// Compares half-open byte ranges, at 4 bytes per stereo FM frame and 2 per PSG sample. Buffers
// that merely touch do not overlap.
bool buffers_overlap(const int16_t *fm, uint64_t fm_cap, const int16_t *psg, uint64_t psg_cap) {
    if (fm_cap == 0 || psg_cap == 0) return false;
    const auto f0 = reinterpret_cast<uintptr_t>(fm), f1 = f0 + fm_cap * 4;
    const auto p0 = reinterpret_cast<uintptr_t>(psg), p1 = p0 + psg_cap * 2;
    return f0 < p1 && p0 < f1;
}

void predrc_open() {
    // Set before the early return, so the environment is consulted once per run even when the
    // variable is unset.
    s_predrc.checked = 1;
    const char *base = getenv("GENESIS_AUDIO_PREDRC");
    if (!base || !*base) return;
    static const char *const kSuffix[2] = {"%s.fm.s16", "%s.psg.s16"};
    bool any = false;
    for (int i = 0; i < 2; i++) {
        char name[512];
        snprintf(name, sizeof name, kSuffix[i], base);
        s_predrc.file[i] = user_file_create_noted("GENESIS_AUDIO_PREDRC", name, false, nullptr);
        if (!s_predrc.file[i]) continue;
        s_predrc.stream[i] = genesis_host_stream_create(s_predrc.file[i]);
        any = true;
    }
    if (any) fprintf(stderr, "[PREDRC] dumping pre-resample mixer output to %s.{fm,psg}.s16\n", base);
}

void predrc_append(int i, const void *data, size_t bytes) {
    if (!s_predrc.file[i] || bytes == 0) return;
    if (s_predrc.stream[i]) genesis_host_stream_write(s_predrc.stream[i], data, bytes);
    else fwrite(data, 1, bytes, s_predrc.file[i]);
}

} // namespace

// Walks the list twice, taking FM to finished samples before PSG starts. Each chip still sees its
// own writes in list order at the same clocks as in the interleaved pass.
void mixer_main_job(void *arg) {
    MixerJob *jobs = static_cast<MixerJob *>(arg);
    MixerJob &fm = jobs[0];
    uint32_t a = 0;
    for (uint64_t i = 0; i < fm.count; i++) {
        const AudioDrainEntry &ev = fm.events[i];
        if (ev.port > 3) continue;
        const uint32_t d = std::max(a, ev.stamp);
        if (d > a) ym2612_advance(d - a);
        ym2612_write(ev.port, ev.value);
        a = d;
    }
    if (a < fm.end) ym2612_advance(fm.end - a);
    take_fm(&fm);

    MixerJob &pj = jobs[1];
    SegaPsg *psg = get_psg();
    uint32_t e = 0;
    for (uint64_t i = 0; i < pj.count; i++) {
        const AudioDrainEntry &ev = pj.events[i];
        if (ev.port != kAudioPortPsg) continue;
        const uint32_t g = std::max(e, ev.stamp);
        if (g > e) sega_psg_advance(psg, g - e);
        sega_psg_write(psg, ev.value);
        e = g;
    }
    if (e < pj.end) sega_psg_advance(psg, pj.end - e);
    if (!pj.no_leftover) sega_psg_reset_leftover(psg);
    take_psg(&pj, psg);
}

void filter_present(int16_t *fm_out, const int16_t *fm_raw, uint64_t count, uint32_t span, int apply) {
    const uint32_t target = s_filter_bypass ? span : 0;
    uint32_t mix = s_fm_filter_mix;
    if ((target == 0 && mix == 0) || count == 0) return;
    const bool blend_on = apply && fm_raw && span;
    for (uint64_t i = 0; i < count; i++) {
        if (blend_on && mix != 0) {
            fm_out[2 * i] = blend(fm_out[2 * i], fm_raw[2 * i], mix, span);
            fm_out[2 * i + 1] = blend(fm_out[2 * i + 1], fm_raw[2 * i + 1], mix, span);
        }
        // The position moves even when nothing is blended, so a fade keeps its timing and does not
        // lag when blending resumes.
        mix = mix_toward(mix, target);
    }
    s_fm_filter_mix = mix;
}

void audio_mixer_init_filter(uint32_t fm_span, uint32_t psg_span) {
    // A span of 0 would make blend divide by zero. Cutting the positions to the new spans keeps
    // its unsigned subtraction from wrapping.
    s_fm_filter_span = std::max<uint32_t>(1, fm_span);
    s_psg_filter_span = std::max<uint32_t>(1, psg_span);
    s_fm_filter_mix = std::min(s_fm_filter_mix, s_fm_filter_span);
    s_psg_filter_mix = std::min(s_psg_filter_mix, s_psg_filter_span);
    s_filter_started = 0;
}

void audio_mixer_set_filter_bypass(int on) {
    s_filter_bypass = on ? 1 : 0;
    // The jump uses the current spans, so set those first; a larger span set afterwards would
    // leave the position short of its target.
    if (!s_filter_started) {
        s_fm_filter_mix = on ? s_fm_filter_span : 0;
        s_psg_filter_mix = on ? s_psg_filter_span : 0;
    }
}

uint32_t audio_mixer_fm_filter_mix(void) { return s_fm_filter_mix; }
uint32_t audio_mixer_psg_filter_mix(void) { return s_psg_filter_mix; }

void audio_frame_stage(int16_t *fm_out, uint64_t fm_capacity, uint64_t *fm_produced, int16_t *psg_out,
                       uint64_t psg_capacity, uint64_t *psg_produced, EngineExecutor executor,
                       void *executor_context) {
    // One null buffer is enough to send both outputs to scratch. The chips are still replayed in
    // full, so their state keeps up with the machine.
    const bool report = fm_out && psg_out;
    if (!report) {
        fm_out = s_fm_scratch_out;
        fm_capacity = kFmAccumFrames;
        psg_out = s_psg_scratch_out;
        psg_capacity = kPsgAccumSamples;
    }

    AudioDrain drain{};
    audio_event_drain(&drain);
    MixerJob jobs[2] = {
        {drain.events, drain.count, kAudioFrameClocks, fm_out, fm_capacity, 0, 0, s_fm_raw},
        {drain.events, drain.count, kAudioFrameClocks, psg_out, psg_capacity, 0, drain.no_leftover, s_psg_raw},
    };

    const bool armed = fm_shadow_armed() != 0;
    if (executor && armed && !buffers_overlap(fm_out, fm_capacity, psg_out, psg_capacity))
        executor(mixer_main_job, jobs, mixer_shadow_job, &jobs[0], executor_context);
    else
        render_inline(jobs, armed);

    if (drain.applied_dump) applied_dump(drain.applied_dump, drain.events, drain.count);

    const uint64_t fm_n = jobs[0].produced, psg_n = jobs[1].produced;
    if (fm_n > 0) {
        fm_shadow_verify_and_substitute(fm_out, fm_n);
        // The raw twin comes from the main chip, so it is not blended into the output while the
        // shadow chip is substituting.
        const int apply = (armed && fm_shadow_substituting()) ? 0 : 1;
        filter_present(fm_out, s_fm_raw, fm_n, s_fm_filter_span, apply);
    }
    if (psg_n > 0) psg_present(psg_out, s_psg_raw, psg_n);

    s_filter_started = 1;
    if (report) {
        if (fm_produced) *fm_produced = fm_n;
        if (psg_produced) *psg_produced = psg_n;
    }
    // Pointers are kept, not samples, so scratch output reaches the dump the same way as the
    // caller's buffers.
    s_last_fm = fm_out;
    s_last_fm_frames = fm_n;
    s_last_psg = psg_out;
    s_last_psg_samples = psg_n;
}

int live_post_drain(void *) {
    if (!s_predrc.checked) predrc_open();
    // Sizes are in bytes: 4 per stereo frame, 2 per mono sample. A second call without a new stage
    // would append the same block again.
    if (s_last_fm) predrc_append(0, s_last_fm, s_last_fm_frames * 4);
    if (s_last_psg) predrc_append(1, s_last_psg, s_last_psg_samples * 2);
    return 1;
}
