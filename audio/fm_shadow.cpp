/*
 * Replays the canonical chip's register writes into a second YM2612 and renders it into a scratch
 * buffer, one float pair per sample. The chip is armed first; writes and clock advances then
 * arrive in time order, and the verify call pairs the scratch with the canonical frames and
 * empties it. Both streams are reduced to level envelopes, whose loudness ratio and correlation
 * feed a small state machine in `s_vf`. That state outlives the verify calls, so a window can span
 * many of them.
 */
#include "fm_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio_mixer.h"
#include "sound_events.h"
#include "ym2612/ym2612_core.h"
#include "ym2612_front.h"

ShadowVerifier s_vf;

namespace {

class ShadowIface final : public opn2::chip_interface {
public:
    ~ShadowIface() override {}
};

// Room for the samples rendered between two verify calls; samples beyond it are dropped.
constexpr uint32_t kScratchFrames = 8192;
constexpr uint32_t kMaxLag = 56;
constexpr uint32_t kCompared = kShadowHistory - kMaxLag;  // 968 records per lag

int s_enabled;
int s_ladder_correct;
int s_inited;
ShadowIface s_shadow_iface;
opn2::ym2612 *s_chip;
opn2::ym2612 *s_chip_3438;  // the same chip when the ladder-free DAC was chosen
// Master clocks left over below one sample, carried into the next advance.
uint32_t s_master_accum;
float s_scratch[kScratchFrames][2];
uint32_t s_scratch_read;
uint32_t s_scratch_write;
// Previous low-pass output per side, fed back as a truncated integer.
int32_t s_lpf_out[2];

// The chip is allocated once and reused, so arming again resets it and discards all calibration,
// strikes and history.
void lazy_init() {
    if (!s_chip) s_chip = new opn2::ym2612(s_shadow_iface);
    s_chip_3438 = s_ladder_correct ? s_chip : nullptr;
    s_chip->reset();
    s_scratch_read = s_scratch_write = 0;
    s_master_accum = 0;
    s_lpf_out[0] = s_lpf_out[1] = 0;
    std::memset(&s_vf, 0, sizeof s_vf);
    // Zero will not do for these two: a zero gain would mute the shadow, and a zero window
    // requirement would stay zero when doubled.
    s_vf.level_gain = 1.0f;
    s_vf.windows_required = 1;
    s_inited = 1;
}

// The canonical DAC's step: non-negative values sit 4 above, negative 3 below.
inline int32_t fm_step(int32_t x) { return x >= 0 ? x + 4 : x - 3; }

// Sign-extends a 9-bit sample: 0x0FF gives 255, 0x100 gives -256 and 0x1FF gives -1.
inline int32_t dac_signed(const opn2::ym2612 &chip) { return static_cast<int32_t>(chip.dac_data() ^ 0x100) - 0x100; }

// The chip's sums as the canonical front makes them, scaled to 16 bits.
void sum_authentic(const opn2::ym2612 &chip, int32_t out[2]) {
    const uint32_t active = chip.active_channels();
    const bool dac = chip.dac_enabled();
    const uint32_t channels = dac ? 5 : 6;
    int32_t l = 0, r = 0;
    for (uint32_t c = 0; c < channels; ++c) {
        // Each channel gets a fresh pair because the step applies per channel, before summing. An
        // inactive channel still adds fm_step(0) = 4.
        int32_t pair[2] = {0, 0};
        if (active >> c & 1) chip.channel(c).output_4op(pair, 5, 256);
        l += fm_step(pair[0]);
        r += fm_step(pair[1]);
    }
    if (dac) {
        const int32_t v = fm_step(dac_signed(chip));
        const uint8_t pan = chip.dac_pan();
        // A side that is panned off still carries the step of a zero sample.
        l += (pan & 0x80) ? v : 4;
        r += (pan & 0x40) ? v : 4;
    }
    // With all six channels silent the sum is 24, which scales to 504, so silence has a constant
    // offset here.
    out[0] = (l * 8192) / 390;
    out[1] = (r * 8192) / 390;
}

// The YM3438's linear DAC: no step, no offset for silent channels.
void sum_ladder_free(const opn2::ym2612 &chip, int32_t out[2]) {
    const uint32_t active = chip.active_channels();
    const bool dac = chip.dac_enabled();
    int32_t pair[2] = {0, 0};
    if (dac) {
        const int32_t v = dac_signed(chip);
        const uint8_t pan = chip.dac_pan();
        pair[0] = (pan & 0x80) ? v : 0;
        pair[1] = (pan & 0x40) ? v : 0;
    }
    const uint32_t channels = dac ? 5 : 6;
    for (uint32_t c = 0; c < channels; ++c)
        if (active >> c & 1) chip.channel(c).output_4op(pair, 5, 256);
    out[0] = (pair[0] * 128) / 6;
    out[1] = (pair[1] * 128) / 6;
}

// The caller must make sure the scratch has room; the write index is not checked here.
void render_one() {
    opn2::ym2612 &chip = *s_chip;
    chip.clock();
    int32_t scaled[2];
    if (s_chip_3438) sum_ladder_free(chip, scaled);
    else sum_authentic(chip, scaled);
    for (int s = 0; s < 2; ++s) {
        const int64_t x = (static_cast<int64_t>(scaled[s]) * 195) / 256;
        // The weights 6554 and 58982 add up to 65536, so a steady input passes at unity gain,
        // apart from truncation.
        const int64_t y = (6554 * static_cast<int64_t>(s_lpf_out[s]) + 58982 * x) / 65536;
        s_lpf_out[s] = static_cast<int32_t>(y);
        s_scratch[s_scratch_write][s] = static_cast<float>(y);
    }
    ++s_scratch_write;
}

struct Window {
    float ratio;
    float correlation;
    bool flat;
    bool silent;
};

Window window_measure(const ShadowVerifier &vf) {
    Window w{0.0f, 0.0f, false, false};
    double cl = 0, cr = 0, sl = 0, sr = 0;
    for (uint32_t i = 0; i < kShadowHistory; ++i) {
        cl += vf.canon_hist[i][0];
        cr += vf.canon_hist[i][1];
        sl += vf.shadow_hist[i][0];
        sr += vf.shadow_hist[i][1];
    }
    cl /= kShadowHistory;
    cr /= kShadowHistory;
    sl /= kShadowHistory;
    sr /= kShadowHistory;
    const double level = (cl + cr) / 2;
    // Too quiet to judge, at about 66 on the 16-bit scale. Returning here also keeps the ratio
    // from dividing by almost zero.
    if (level < 0.002) {
        w.silent = true;
        return w;
    }
    w.ratio = static_cast<float>(((sl + sr) / 2) / level);

    double dev = 0;
    for (uint32_t i = 0; i < kShadowHistory; ++i) {
        const double dl = vf.canon_hist[i][0] - cl, dr = vf.canon_hist[i][1] - cr;
        dev += dl * dl + dr * dr;
    }
    // A steady canonical envelope has no shape to correlate, so the window counts as matching and
    // the ratio alone decides.
    if (dev / kShadowHistory <= 1e-10) {
        w.flat = true;
        w.correlation = 1.0f;
        return w;
    }

    // The shadow may lag: compare it up to 56 records earlier than the canon.
    bool found = false;
    double best = 0;
    // Canon record 56 + i meets shadow record k + i, so k = 56 is no shift and k = 50 is six
    // records, or 384 frames. The highest correlation wins.
    for (int32_t k = kMaxLag; k >= 0; k -= 2) {
        double sum = 0;
        int counted = 0;
        for (int c = 0; c < 2; ++c) {
            double mx = 0, my = 0;
            for (uint32_t i = 0; i < kCompared; ++i) {
                mx += vf.canon_hist[kMaxLag + i][c];
                my += vf.shadow_hist[k + i][c];
            }
            mx /= kCompared;
            my /= kCompared;
            double sxx = 0, syy = 0, sxy = 0;
            for (uint32_t i = 0; i < kCompared; ++i) {
                const double dx = vf.canon_hist[kMaxLag + i][c] - mx;
                const double dy = vf.shadow_hist[k + i][c] - my;
                sxx += dx * dx;
                syy += dy * dy;
                sxy += dx * dy;
            }
            // A side that hardly varies on either stream is left out, since its correlation would
            // divide by almost zero.
            if (sxx > 1e-12 && syy > 1e-12) {
                sum += sxy / std::sqrt(sxx * syy);
                ++counted;
            }
        }
        if (counted == 0) continue;
        const double value = sum / counted;
        // The flag lets a negative first value become the best; comparing with the initial 0 alone
        // would lose it.
        if (!found || value > best) {
            best = value;
            found = true;
        }
    }
    w.correlation = found ? static_cast<float>(best) : 0.0f;
    return w;
}

void window_good(ShadowVerifier &vf) {
    if (!vf.substituting) {
        if (++vf.good_windows >= vf.windows_required) {
            vf.substituting = 1;
            vf.strikes = 0;
        }
    } else if (vf.strikes > 0) {
        // A good window cancels one strike, so bad, bad, good, bad, bad counts 1, 2, 1, 2, 3 and
        // ends the substitution.
        --vf.strikes;
    }
}

void window_bad(ShadowVerifier &vf, const Window &w) {
    if (!vf.substituting) {
        vf.good_windows = 0;
        return;
    }
    // The first two strikes are tolerated. Calibration and gain survive a degrade; only the proof
    // starts over.
    if (++vf.strikes < 3) return;
    vf.substituting = 0;
    vf.good_windows = 0;
    vf.strikes = 0;
    vf.windows_required = std::min(vf.windows_required * 2, kShadowMaxWindows);
    ++vf.degrade_count;
    snprintf(vf.message, sizeof vf.message,
             "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)",
             static_cast<double>(w.correlation), static_cast<double>(w.ratio));
}

// One calibration ratio; once the last three agree within 10%, the level
// gain takes their mean out.
void calibration_sample(ShadowVerifier &vf, float ratio) {
    vf.ratio_samples[vf.ratio_count % 3] = ratio;
    ++vf.ratio_count;
    if (vf.ratio_count < 3) return;
    const float mean = (vf.ratio_samples[0] + vf.ratio_samples[1] + vf.ratio_samples[2]) / 3.0f;
    for (float r : vf.ratio_samples)
        if (!(std::fabs(r / mean - 1.0f) < 0.1f)) return;
    // The ratios were measured with the current gain applied, so the correction divides it: 1.9,
    // 2.0 and 2.1 average 2.0 and turn a gain of 1 into 0.5.
    vf.level_gain = std::clamp(vf.level_gain / mean, 0.25f, 4.0f);
    vf.calibrated = 1;
    vf.strikes = 0;
}

void window_evaluate(ShadowVerifier &vf) {
    const Window w = window_measure(vf);
    // Silence is no evidence either way and leaves strikes and good windows alone.
    if (w.silent) return;
    const float r = w.ratio, c = w.correlation;
    // Until calibrated, a window with matching shape is sorted by level. A ratio near 1 is good at
    // once; other plausible ones are calibration samples, which count as neither good nor bad.
    // After six samples without agreement the wider 0.55 to 1.6 band decides.
    if (!vf.calibrated && (w.flat || c >= 0.7f)) {
        if (r < 0.2f || r > 5.0f) {
            window_bad(vf, w);
        } else if (r >= 0.85f && r <= 1.15f) {
            window_good(vf);
        } else if (vf.ratio_count < 6) {
            calibration_sample(vf, r);
        } else if (r >= 0.55f && r <= 1.6f) {
            window_good(vf);
        } else {
            window_bad(vf, w);
        }
        return;
    }
    // Reached once calibrated, or before that when correlation is below 0.7. Weak correlation
    // costs a strike while substituting and otherwise breaks the run of good windows.
    if (r < 0.55f || r > 1.6f) window_bad(vf, w);
    else if (w.flat || c >= 0.5f) window_good(vf);
    else if (vf.substituting) window_bad(vf, w);
    else vf.good_windows = 0;
}

void message_flush(ShadowVerifier &vf) {
    if (!vf.message[0]) return;
    fprintf(stderr, "[AUDIO-SHADOW] DEGRADED \xE2\x80\x94 reverting to canon FM: %s\n", vf.message);
    vf.message[0] = '\0';
}

inline int16_t clamp16(float v) {
    // Truncation toward zero first, then the 16-bit range.
    const double t = std::trunc(static_cast<double>(v));
    // The clamp must precede the cast, because converting an out-of-range floating value to an
    // integer is undefined.
    return static_cast<int16_t>(std::clamp(t, -32768.0, 32767.0));
}

}  // namespace

void fm_shadow_arm(int ladder_free) {
    s_enabled = 1;
    // Must be set before lazy_init, which picks the DAC path from it.
    s_ladder_correct = ladder_free ? 1 : 0;
    lazy_init();
    fprintf(stderr,
            "[AUDIO-SHADOW] FM shadow ARMED (DAC=%s). Canon FM remains authoritative + oracle; substitution only "
            "after a proven window.\n",
            s_ladder_correct ? "ym3438 ladder-free" : "ym2612 (authentic ladder)");
}

int fm_shadow_armed(void) { return s_enabled; }
int fm_shadow_substituting(void) { return s_vf.substituting; }
int fm_shadow_ladder_free(void) { return s_chip_3438 != nullptr; }
uint32_t fm_shadow_pending(void) { return s_scratch_write - s_scratch_read; }

void fm_shadow_write(uint32_t port, uint8_t value) {
    if (!s_enabled) return;
    if (!s_inited) lazy_init();
    s_chip->write(port & 3, value);
}

void fm_shadow_advance(uint32_t master_clocks) {
    if (!s_enabled) return;
    if (!s_inited) lazy_init();
    uint64_t acc = static_cast<uint64_t>(s_master_accum) + master_clocks;
    while (acc >= kFmMasterPerSample) {
        acc -= kFmMasterPerSample;
        if (s_scratch_write >= kScratchFrames) {
            // With the scratch full, whole samples are discarded without clocking the chip, but
            // the fraction of a sample is kept.
            acc %= kFmMasterPerSample;
            break;
        }
        render_one();
    }
    s_master_accum = static_cast<uint32_t>(acc);
}

void mixer_shadow_job(void *fm_job) {
    const MixerJob *job = static_cast<const MixerJob *>(fm_job);
    const bool armed = s_enabled != 0;
    uint32_t a = 0;
    for (uint64_t i = 0; i < job->count; ++i) {
        const AudioDrainEntry &ev = job->events[i];
        if (ev.port == kAudioPortPsg) continue;
        // Time never runs backwards: after reaching 500, an event stamped 300 is applied at 500.
        const uint32_t d = std::max(a, ev.stamp);
        // Advancing first renders the samples before the write with the old register values.
        if (d > a && armed) fm_shadow_advance(d - a);
        if (armed) fm_shadow_write(ev.port, ev.value);
        a = d;
    }
    if (a < job->end && armed) fm_shadow_advance(job->end - a);
}

void fm_shadow_verify_and_substitute(int16_t *out, uint64_t count) {
    if (s_enabled && out && count != 0) {
        ShadowVerifier &vf = s_vf;
        const uint32_t u = static_cast<uint32_t>(std::min<uint64_t>(count, s_scratch_write - s_scratch_read));
        // Read once, so a calibration finishing during this call changes the gain from the next
        // call on.
        const float gain = vf.level_gain;
        const float (*shadow)[2] = s_scratch + s_scratch_read;
        for (uint32_t j = 0; j < u; ++j) {
            for (int c = 0; c < 2; ++c) {
                const float cv = static_cast<float>(out[2 * j + c]) / 32768.0f;
                const float sv = shadow[j][c] * gain / 32768.0f;
                // Each frame moves the envelope 0.75% of the way to the new magnitude, smoothing
                // over roughly 133 frames.
                vf.canon_env[c] += (std::fabs(cv) - vf.canon_env[c]) * 0.0075f;
                vf.shadow_env[c] += (std::fabs(sv) - vf.shadow_env[c]) * 0.0075f;
            }
            if (++vf.block_count < kShadowBlock) continue;
            vf.block_count = 0;
            std::memcpy(vf.canon_hist[vf.history_count], vf.canon_env, sizeof vf.canon_env);
            std::memcpy(vf.shadow_hist[vf.history_count], vf.shadow_env, sizeof vf.shadow_env);
            if (++vf.history_count < kShadowHistory) continue;
            window_evaluate(vf);
            vf.history_count = 0;
        }
        message_flush(vf);
        // Replacement waits until all frames are compared, because it overwrites the canonical
        // samples. The final state decides for the whole batch, and canonical frames beyond `u`
        // stay as they are.
        if (u != 0 && vf.substituting) {
            for (uint32_t j = 0; j < u; ++j)
                for (int c = 0; c < 2; ++c) out[2 * j + c] = clamp16(shadow[j][c] * gain);
        }
    }
    // Runs even when nothing was compared, so leftover shadow frames never pair with a later
    // batch.
    s_scratch_read = s_scratch_write = 0;
}
