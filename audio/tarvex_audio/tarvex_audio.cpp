#include "tarvex_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPow53 = 9007199254740992.0;
constexpr double kTwoPow62 = 4611686018427387904.0;
constexpr double kTwoPow63 = 9223372036854775808.0;

inline double ms_to_frames(double ms, double rate) { return ms * rate / 1000.0; }

inline double fill_frames(const zub_bridge *b) { return static_cast<double>(b->write_pos) - b->read_pos; }

inline int64_t ring_slot(const zub_bridge *b, int64_t index) {
    return index < 0 ? 0 : index % b->capacity;
}

inline double move_toward(double gain, double target, double step) {
    if (gain < target) return std::min(target, gain + step);
    if (gain > target) return std::max(target, gain - step);
    return gain;
}

// Ring slot of a window start, reusing the previous answer: consecutive
// output frames move the start by a few frames, which spares a 64-bit
// division per frame.
struct SlotCache {
    int64_t start = -1;
    int64_t slot = 0;
};

inline int64_t window_slot(const zub_bridge *b, int64_t start, SlotCache &cache) {
    if (start < 0) return -1;
    const int64_t d = start - cache.start;
    if (cache.start >= 0 && d >= 0 && d < b->capacity) {
        int64_t s = cache.slot + d;
        if (s >= b->capacity) s -= b->capacity;
        cache.slot = s;
    } else {
        cache.slot = start % b->capacity;
    }
    cache.start = start;
    return cache.slot;
}

// One filtered frame at fractional input position pos. Indexes below 0 read
// the first slot (only concealment can reach them).
inline void resample_at(const zub_bridge *b, double pos, float *out, SlotCache &cache) {
    const int32_t taps = b->config.taps;
    const int32_t phases = b->config.phases;
    const double fi = std::floor(pos);
    const int64_t i = static_cast<int64_t>(fi);
    const int32_t phase = std::min(phases - 1, static_cast<int32_t>((pos - fi) * phases));
    const float *c = b->coeffs + static_cast<size_t>(phase) * taps;
    const int64_t start = i - b->half + 1;
    const float *ring = b->ring;
    if (b->config.channels == 2) {
        float l = 0.0f, r = 0.0f;
        const int64_t slot = window_slot(b, start, cache);
        if (slot >= 0 && slot + taps <= b->capacity) {
            // Eight interleaved partial sums (even lanes left, odd right) so
            // the compiler can vectorise over the stereo frames as stored.
            const float *x = ring + slot * 2;
            float acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            int32_t k = 0;
            for (; k + 4 <= taps; k += 4) {
                const float *xk = x + 2 * k;
                for (int m = 0; m < 8; m++) acc[m] += c[k + m / 2] * xk[m];
            }
            for (; k < taps; k++) {
                acc[0] += c[k] * x[2 * k];
                acc[1] += c[k] * x[2 * k + 1];
            }
            l = (acc[0] + acc[2]) + (acc[4] + acc[6]);
            r = (acc[1] + acc[3]) + (acc[5] + acc[7]);
        } else {
            for (int32_t k = 0; k < taps; k++) {
                const float *x = ring + ring_slot(b, start + k) * 2;
                l += c[k] * x[0];
                r += c[k] * x[1];
            }
        }
        out[0] = l;
        out[1] = r;
    } else {
        float m = 0.0f;
        const int64_t slot = window_slot(b, start, cache);
        if (slot >= 0 && slot + taps <= b->capacity) {
            const float *x = ring + slot;
            for (int32_t k = 0; k < taps; k++) m += c[k] * x[k];
        } else {
            for (int32_t k = 0; k < taps; k++) m += c[k] * ring[ring_slot(b, start + k)];
        }
        out[0] = m;
        out[1] = m;
    }
}

inline float first_channel(const zub_bridge *b, int64_t index) {
    return b->ring[ring_slot(b, index) * b->config.channels];
}

// Normalised correlation of the newest window with the one `period` earlier,
// on the first channel, every `stride`-th term.
double correlation(const zub_bridge *b, int64_t newest, int64_t period, int64_t window, int64_t stride) {
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (int64_t k = 0; k < window; k += stride) {
        const double x = first_channel(b, newest - k);
        const double y = first_channel(b, newest - period - k);
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    return xy / (std::sqrt(xx * yy) + 1e-9);
}

// Start of a concealment episode: pick the period whose repetition matches
// the newest input best.
void start_concealment(zub_bridge *b) {
    const zub_config &cfg = b->config;
    const int64_t half = b->half;
    const int64_t write = static_cast<int64_t>(b->write_pos);
    const int64_t newest = std::max(write - 1 - half, half + 2);
    const int64_t oldest = std::max(half, write + half + 2 - b->capacity);
    const int64_t p0 = std::max<int64_t>(1, static_cast<int64_t>(std::floor(ms_to_frames(cfg.min_period_ms, cfg.input_rate))));
    int64_t p1 = std::max<int64_t>(p0, static_cast<int64_t>(std::floor(cfg.input_rate * cfg.max_period_ms / 1000.0)));
    const int64_t window = p0;
    while (newest - p1 - window < oldest && p1 > p0) p1--;

    int64_t period = p0;
    if (newest - p1 - window >= oldest) {
        double best = -INFINITY;
        if (cfg.version == 0) {
            const int64_t s = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(cfg.input_rate / 24000.0)));
            for (int64_t p = p0; p <= p1; p += s) {
                const double r = correlation(b, newest, p, window, s);
                if (r > best) best = r, period = p;
            }
            const int64_t lo = std::max(p0, period - s), hi = std::min(p1, period + s);
            best = -INFINITY;
            for (int64_t p = lo; p <= hi; p++) {
                const double r = correlation(b, newest, p, window, 1);
                if (r > best) best = r, period = p;
            }
        } else {
            for (int64_t p = p0; p <= p1; p++) {
                const double r = correlation(b, newest, p, window, 1);
                if (r > best) best = r, period = p;
            }
        }
    }
    b->conceal_period = static_cast<double>(period);
    b->conceal_base = static_cast<double>(std::max(half, newest - period));
    b->conceal_pos = b->conceal_base;
    b->conceal_frames = 0;
    b->concealing = 1;
    b->stats.conceals++;
}

inline int16_t to_s16(double v) {
    const double x = std::clamp(v * 32768.0, -32768.0, 32767.0);
#if defined(__SSE2__)
    return static_cast<int16_t>(_mm_cvtsd_si32(_mm_set_sd(x)));  // lrint in the default rounding mode
#else
    return static_cast<int16_t>(std::lrint(x));
#endif
}

} // namespace

void zub_config_defaults(zub_config *c) {
    if (!c) return;
    std::memset(c, 0, sizeof(*c));
    c->version = 0;
    c->channels = 2;
    c->input_rate = 48000.0;
    c->output_rate = 48000.0;
    c->taps = 32;
    c->phases = 512;
    c->target_fill_ms = 50.0;
    c->min_capacity_ms = 150.0;
    c->steer_gain = 0.02;
    c->max_adjust = 0.005;
    c->smoothing_ms = 75.0;
    c->slew_rate = 0.75;
    c->deadband_ms = 1.0;
    c->reserved1 = 12.0;
    c->reserved2 = 105.0;
    c->preroll_ms = 0.0;
    c->conceal = 1;
    c->min_period_ms = 5.0;
    c->max_period_ms = 25.0;
    c->max_conceal_ms = 80.0;
    c->crossfade_ms = 4.0;
}

static bool config_values_bad(const zub_config *c) {
    const double all[] = {c->input_rate,   c->output_rate, c->target_fill_ms, c->min_capacity_ms, c->steer_gain,
                          c->max_adjust,   c->smoothing_ms, c->slew_rate,     c->deadband_ms,     c->reserved1,
                          c->reserved2,    c->preroll_ms,  c->min_period_ms,  c->max_period_ms,   c->max_conceal_ms,
                          c->crossfade_ms};
    for (double v : all)
        if (!std::isfinite(v)) return true;
    if (!(c->target_fill_ms > 0.0)) return true;
    const double non_negative[] = {c->min_capacity_ms, c->preroll_ms,  c->smoothing_ms,  c->steer_gain,
                                   c->max_adjust,      c->slew_rate,   c->deadband_ms,   c->min_period_ms,
                                   c->crossfade_ms};
    for (double v : non_negative)
        if (v < 0.0) return true;
    if (c->max_adjust >= 1.0) return true;
    if (c->min_period_ms > c->max_period_ms) return true;
    return false;
}

int32_t zub_init(zub_bridge *b, const zub_config *config) {
    if (!b || !config) return kZubErrNull;
    const zub_config c = *config;
    if (static_cast<uint32_t>(c.version) > 2) return kZubErrVersion;
    if (config_values_bad(&c)) return kZubErrValue;
    if (c.channels != 1 && c.channels != 2) return kZubErrChannels;
    if (c.taps < 4 || (c.taps & 1)) return kZubErrTaps;
    if (c.phases < 16) return kZubErrPhases;
    if (!(c.input_rate > 0.0) || !(c.output_rate > 0.0)) return kZubErrRate;

    const double span_ms = std::max(c.preroll_ms + 40.0, std::max(c.target_fill_ms + 40.0, c.min_capacity_ms));
    const double frames = std::floor(span_ms * c.input_rate / 1000.0);
    const double extra = static_cast<double>(c.taps) + 2.0;
    if (!std::isfinite(frames) || frames >= kTwoPow63 - extra ||
        frames >= (kTwoPow62 - 1.0) / c.channels - extra ||
        c.input_rate * c.max_period_ms / 1000.0 >= 2147483647.0)
        return kZubErrTooLarge;
    const int64_t capacity = static_cast<int64_t>(frames) + c.taps + 2;

    const size_t table_len = static_cast<size_t>(c.taps) * static_cast<size_t>(c.phases);
    float *coeffs = static_cast<float *>(std::calloc(table_len, sizeof(float)));
    if (!coeffs) return kZubErrTableAlloc;
    float *ring = static_cast<float *>(std::calloc(static_cast<size_t>(capacity) * c.channels, sizeof(float)));
    if (!ring) {
        std::free(coeffs);
        return kZubErrRingAlloc;
    }

    std::memset(b, 0, sizeof(*b));
    b->config = c;
    b->half = c.taps / 2;
    b->coeffs = coeffs;
    b->ring = ring;
    b->capacity = capacity;

    // Blackman-windowed sinc rows, each scaled to unity gain; the cutoff
    // drops below the output Nyquist when decimating.
    const double cutoff = 0.92 * (c.input_rate > c.output_rate ? c.output_rate / c.input_rate : 1.0);
    const double half = b->half;
    for (int32_t j = 0; j < c.phases; j++) {
        float *row = coeffs + static_cast<size_t>(j) * c.taps;
        double sum = 0.0;
        for (int32_t k = 0; k < c.taps; k++) {
            const double x = (k - half + 1.0) - static_cast<double>(j) / c.phases;
            const double u = x / half;
            const double w = (u > -1.0 && u < 1.0) ? 0.42 - 0.5 * std::cos(kPi * (u + 1.0)) +
                                                         0.08 * std::cos(2.0 * kPi * (u + 1.0))
                                                   : 0.0;
            const double cx = cutoff * x;
            const double h = std::fabs(cx) < 1e-9 ? cutoff : cutoff * std::sin(kPi * cx) / (kPi * cx);
            row[k] = static_cast<float>(h * w);
            sum += row[k];
        }
        if (sum > 1e-12) {
            const float scale = static_cast<float>(1.0 / sum);
            for (int32_t k = 0; k < c.taps; k++) row[k] *= scale;
        }
    }
    zub_reset(b);
    return kZubOk;
}

void zub_free(zub_bridge *b) {
    if (!b) return;
    std::free(b->coeffs);
    std::free(b->ring);
    b->coeffs = nullptr;
    b->ring = nullptr;
}

void zub_reset(zub_bridge *b) {
    if (!b) return;
    if (b->ring) std::memset(b->ring, 0, static_cast<size_t>(b->capacity) * b->config.channels * sizeof(float));
    b->write_pos = 0;
    b->read_pos = b->half - 1.0;
    b->step = b->config.input_rate / b->config.output_rate;
    b->smoothed_error = 0.0;
    b->adjust = 0.0;
    b->gain = 0.0;
    b->primed = 0;
    b->concealing = 0;
    b->conceal_base = b->conceal_period = b->conceal_pos = 0.0;
    b->conceal_frames = 0;
    b->last[0] = b->last[1] = 0.0f;
    b->prime_threshold_ms = std::max(b->config.preroll_ms, b->config.target_fill_ms);
    std::memset(&b->stats, 0, sizeof(b->stats));
}

void zub_push(zub_bridge *b, const int16_t *frames, int32_t count) {
    if (!b || !frames || count < 1) return;
    const int32_t ch = b->config.channels;
    const double full = static_cast<double>(b->capacity - 1);
    for (int32_t j = 0; j < count; j++) {
        const uint64_t index = b->write_pos + static_cast<uint64_t>(j);
        if (static_cast<double>(index) - b->read_pos >= full) {
            b->stats.overflows++;
            b->read_pos += 1.0;
        }
        float *dst = b->ring + (index % static_cast<uint64_t>(b->capacity)) * ch;
        for (int32_t c = 0; c < ch; c++) dst[c] = frames[static_cast<size_t>(j) * ch + c] * (1.0f / 32768.0f);
    }
    if (count > 0) {
        b->write_pos += static_cast<uint64_t>(count);
        b->stats.frames_pushed += static_cast<uint64_t>(count);
    }
}

int32_t zub_try_push_prepared(zub_bridge *b, const float *frames, int32_t count) {
    if (!b || !frames || count < 1) return 0;
    const int64_t cap = b->capacity;
    if (cap <= 1 || static_cast<double>(cap) > kTwoPow53 || cap < count) return 0;
    if (static_cast<double>(b->write_pos) + count > kTwoPow53) return 0;
    if (static_cast<double>(b->write_pos + static_cast<uint64_t>(count)) - b->read_pos >= static_cast<double>(cap))
        return 0;
    const int32_t ch = b->config.channels;
    const uint64_t slot = b->write_pos % static_cast<uint64_t>(cap);
    const uint64_t first = std::min<uint64_t>(static_cast<uint64_t>(count), static_cast<uint64_t>(cap) - slot);
    std::memcpy(b->ring + slot * ch, frames, first * ch * sizeof(float));
    if (first < static_cast<uint64_t>(count))
        std::memcpy(b->ring, frames + first * ch, (static_cast<uint64_t>(count) - first) * ch * sizeof(float));
    b->write_pos += static_cast<uint64_t>(count);
    b->stats.frames_pushed += static_cast<uint64_t>(count);
    return 1;
}

double zub_fill_ms(const zub_bridge *b) {
    if (!b) return 0.0;
    return std::max(0.0, fill_frames(b)) * 1000.0 / b->config.input_rate;
}

void zub_get_stats(const zub_bridge *b, zub_stats *stats) {
    if (!stats) return;
    if (b) *stats = b->stats;
    else std::memset(stats, 0, sizeof *stats);
}

void zub_pull(zub_bridge *b, int16_t *out, int32_t n) {
    if (!b || !out || n < 1) return;
    const zub_config &cfg = b->config;
    const int32_t ch = cfg.channels;

    // Rate control: steer the ratio so the fill settles at the target.
    const double fill = zub_fill_ms(b);
    b->stats.fill_ms = fill;
    if (!b->primed && fill >= b->prime_threshold_ms) b->primed = 1;
    const double target = cfg.target_fill_ms;
    const double err =
        (fill > target - cfg.deadband_ms && fill < target + cfg.deadband_ms) ? 0.0 : (fill - target) / target;
    b->smoothed_error += (12.0 / (cfg.smoothing_ms + 12.0)) * (err - b->smoothed_error);
    const double wanted = std::clamp(b->smoothed_error * cfg.steer_gain, -cfg.max_adjust, cfg.max_adjust);
    const double slew = cfg.slew_rate / 100.0 * 0.012;
    b->adjust += std::clamp(wanted - b->adjust, -slew, slew);
    b->stats.rate_adjust = b->adjust;
    b->step = (cfg.input_rate / cfg.output_rate) * (1.0 + b->adjust);
    const double step = b->step;
    const double xfade = std::max(1.0, ms_to_frames(cfg.crossfade_ms, cfg.input_rate));
    const double gain_step = 1.0 / (0.003 * cfg.output_rate);

    // Variant 0 keeps looping until the input has refilled to the target.
    const bool refill_hold =
        cfg.version == 0 && b->concealing && fill_frames(b) < ms_to_frames(cfg.target_fill_ms, cfg.input_rate);
    const bool primed = b->primed != 0;
    const int64_t half = b->half;
    const int64_t write = static_cast<int64_t>(b->write_pos);
    const uint64_t conceal_limit =
        (cfg.version == 2 && cfg.max_conceal_ms > 0.0)
            ? static_cast<uint64_t>(std::floor(cfg.max_conceal_ms * cfg.output_rate / 1000.0))
            : UINT64_MAX;
    const bool can_conceal = cfg.conceal && write > 2 * half + 4;
    SlotCache cache;

    for (int32_t f = 0; f < n; f++) {
        float v[2];
        if (!primed) {
            v[0] = b->last[0];
            v[1] = b->last[1];
            b->gain = move_toward(b->gain, 0.0, gain_step);
        } else {
            const int64_t i = static_cast<int64_t>(std::floor(b->read_pos));
            if (!refill_hold && i + half < write && i - half >= -1) {
                b->concealing = 0;
                b->conceal_frames = 0;
                resample_at(b, b->read_pos, v, cache);
                b->last[0] = v[0];
                b->last[1] = v[1];
                b->read_pos += step;
                b->gain = move_toward(b->gain, 1.0, gain_step);
            } else if (!can_conceal || b->conceal_frames >= conceal_limit) {
                v[0] = b->last[0];
                v[1] = b->last[1];
                b->gain = move_toward(b->gain, 0.0, gain_step);
                if (i + half >= write) b->stats.underruns++;
            } else {
                if (!b->concealing) start_concealment(b);
                const double p = b->conceal_pos;
                const double base = b->conceal_base, period = b->conceal_period;
                resample_at(b, p, v, cache);
                if (p > base + period - xfade && period > xfade) {
                    const double w = std::min(1.0, (p - (base + period - xfade)) / xfade);
                    float earlier[2];
                    resample_at(b, p - period, earlier, cache);
                    v[0] = static_cast<float>(v[0] * (1.0 - w) + earlier[0] * w);
                    v[1] = static_cast<float>(v[1] * (1.0 - w) + earlier[1] * w);
                }
                double next = p + step;
                if (next >= base + period) next -= period;
                b->conceal_pos = next;
                b->stats.repeated++;
                b->conceal_frames++;
                b->last[0] = v[0];
                b->last[1] = v[1];
                b->gain = move_toward(b->gain, 1.0, gain_step);
            }
        }
        const double g = b->gain;
        out[static_cast<size_t>(f) * ch] = to_s16(v[0] * g);
        if (ch == 2) out[static_cast<size_t>(f) * 2 + 1] = to_s16(v[1] * g);
    }
    b->stats.frames_pulled += static_cast<uint64_t>(n);
}
