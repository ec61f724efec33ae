#include "tarvex_audio/tarvex_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

// The allocation-failure cases ask for impossible sizes on purpose.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

constexpr double kMixRate = 223721.0;

// The host's bridge: defaults, stereo, 223,721 Hz in, preroll 200 ms.
zub_config host_config(double output_rate = 48000.0) {
    zub_config c;
    zub_config_defaults(&c);
    c.channels = 2;
    c.input_rate = kMixRate;
    c.output_rate = output_rate;
    c.conceal = 1;
    c.preroll_ms = 200.0;
    return c;
}

struct Bridge {
    zub_bridge b{};
    explicit Bridge(const zub_config &c) { EXPECT_EQ(zub_init(&b, &c), 0); }
    ~Bridge() { zub_free(&b); }
};

// Stereo frames of a sine, continuing from `phase` (in input frames).
std::vector<int16_t> sine(double freq, double rate, int frames, double &phase, double amp = 12000.0) {
    std::vector<int16_t> v(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; i++, phase += 1.0) {
        auto s = static_cast<int16_t>(std::lrint(amp * std::sin(2.0 * M_PI * freq * phase / rate)));
        v[2 * i] = s;
        v[2 * i + 1] = s;
    }
    return v;
}

std::vector<int16_t> pull(zub_bridge *b, int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    zub_pull(b, out.data(), frames);
    return out;
}

int peak(const std::vector<int16_t> &v) {
    int m = 0;
    for (int16_t s : v) m = std::max(m, std::abs(static_cast<int>(s)));
    return m;
}

TEST(ZubInit, ErrorCodesAndTheirOrder) {
    struct Case {
        const char *what;
        std::function<void(zub_config &)> edit;
        int32_t code;
    };
    const Case cases[] = {
        {"defaults", [](zub_config &) {}, 0},
        {"taps 31", [](zub_config &c) { c.taps = 31; }, 3},
        {"taps 2", [](zub_config &c) { c.taps = 2; }, 3},
        {"phases 15", [](zub_config &c) { c.phases = 15; }, 4},
        {"version 3 before everything", [](zub_config &c) { c.version = 3; c.channels = 5; c.target_fill_ms = NAN; }, 8},
        {"version -1 (unsigned)", [](zub_config &c) { c.version = -1; }, 8},
        {"min period above max", [](zub_config &c) { c.min_period_ms = 30; c.max_period_ms = 25; }, 9},
        {"non-finite before channels", [](zub_config &c) { c.reserved2 = INFINITY; c.channels = 3; }, 9},
        {"target fill 0", [](zub_config &c) { c.target_fill_ms = 0; }, 9},
        {"negative slew", [](zub_config &c) { c.slew_rate = -0.1; }, 9},
        {"max adjust 1", [](zub_config &c) { c.max_adjust = 1.0; }, 9},
        {"channels 3", [](zub_config &c) { c.channels = 3; }, 2},
        {"channels before taps", [](zub_config &c) { c.channels = 0; c.taps = 3; }, 2},
        {"output rate 0", [](zub_config &c) { c.output_rate = 0; }, 5},
        {"rate after phases", [](zub_config &c) { c.input_rate = -1; c.phases = 1; }, 4},
        {"ring too large", [](zub_config &c) { c.input_rate = 1e300; }, 10},
        {"period too long", [](zub_config &c) { c.max_period_ms = 1e8; }, 10},
        {"table allocation", [](zub_config &c) { c.taps = 1 << 30; c.phases = 1 << 30; }, 6},
        {"ring allocation", [](zub_config &c) { c.min_capacity_ms = 1e15; c.input_rate = 1e6; }, 7},
    };
    for (const Case &tc : cases) {
        zub_config c = host_config();
        tc.edit(c);
        zub_bridge b{};
        EXPECT_EQ(zub_init(&b, &c), tc.code) << tc.what;
        if (tc.code == 0) zub_free(&b);
        else {
            EXPECT_EQ(b.coeffs, nullptr) << tc.what;
            EXPECT_EQ(b.ring, nullptr) << tc.what;
        }
    }
    EXPECT_EQ(zub_init(nullptr, nullptr), 1);
    zub_bridge b{};
    EXPECT_EQ(zub_init(&b, nullptr), 1);
}

TEST(ZubInit, HostSettingsRingAndStartState) {
    Bridge br(host_config());
    EXPECT_EQ(br.b.capacity, 53727);
    EXPECT_EQ(br.b.half, 16);
    EXPECT_DOUBLE_EQ(br.b.read_pos, 15.0);
    EXPECT_DOUBLE_EQ(br.b.step, kMixRate / 48000.0);
    EXPECT_DOUBLE_EQ(br.b.prime_threshold_ms, 200.0);
    // Every phase row has unity gain.
    for (int j = 0; j < br.b.config.phases; j += 37) {
        double sum = 0;
        for (int k = 0; k < 32; k++) sum += br.b.coeffs[j * 32 + k];
        EXPECT_NEAR(sum, 1.0, 1e-5) << "phase " << j;
    }
}

// Neighbouring taps of phase 0 stand in the ratio sinc(c) x window(1/half),
// which pins the cutoff c.
TEST(ZubInit, CutoffFollowsTheRateRatio) {
    struct Case {
        double in, out, cutoff;
    };
    const Case cases[] = {{48000, 48000, 0.92}, {kMixRate, 48000, 0.92 * 48000 / kMixRate}, {22050, 48000, 0.92}};
    for (const Case &tc : cases) {
        zub_config c;
        zub_config_defaults(&c);
        c.input_rate = tc.in;
        c.output_rate = tc.out;
        Bridge br(c);
        const int half = br.b.half;
        const double u = 1.0 / half;
        const double w = 0.42 - 0.5 * std::cos(M_PI * (u + 1)) + 0.08 * std::cos(2 * M_PI * (u + 1));
        const double expect = std::sin(M_PI * tc.cutoff) / (M_PI * tc.cutoff) * w;
        EXPECT_NEAR(br.b.coeffs[half] / br.b.coeffs[half - 1], expect, 1e-5) << tc.in << " -> " << tc.out;
    }
}

TEST(ZubPush, OverflowDropsOldestInput) {
    Bridge br(host_config());
    std::vector<int16_t> frames(60000 * 2, 100);
    zub_push(&br.b, frames.data(), 60000);
    zub_stats st;
    zub_get_stats(&br.b, &st);
    EXPECT_EQ(st.overflows, 6259u);
    EXPECT_EQ(st.frames_pushed, 60000u);
    EXPECT_DOUBLE_EQ(static_cast<double>(br.b.write_pos) - br.b.read_pos, 53726.0);
    EXPECT_NEAR(zub_fill_ms(&br.b), 53726.0 * 1000.0 / kMixRate, 1e-9);
}

TEST(ZubPush, PreparedPushRefusesWhatDoesNotFit) {
    Bridge br(host_config());
    std::vector<float> frames(53742 * 2, 0.25f);
    std::vector<float> other(64 * 2, -0.5f);
    EXPECT_EQ(zub_try_push_prepared(&br.b, frames.data(), 0), 0);
    // The fill after the push (read position 15) may reach capacity - 1, not capacity.
    EXPECT_EQ(zub_try_push_prepared(&br.b, frames.data(), 53742), 0);
    EXPECT_EQ(br.b.write_pos, 0u);
    EXPECT_EQ(zub_try_push_prepared(&br.b, frames.data(), 53700), 1);
    EXPECT_EQ(zub_try_push_prepared(&br.b, other.data(), 42), 0);
    EXPECT_EQ(zub_try_push_prepared(&br.b, other.data(), 41), 1);
    EXPECT_EQ(br.b.stats.frames_pushed, 53741u);
    EXPECT_EQ(br.b.stats.overflows, 0u);
    // The last 41 frames wrap: slots 53700..53726, then 0..13.
    EXPECT_EQ(br.b.ring[2 * 53699], 0.25f);
    EXPECT_EQ(br.b.ring[2 * 53700], -0.5f);
    EXPECT_EQ(br.b.ring[2 * 53726 + 1], -0.5f);
    EXPECT_EQ(br.b.ring[2 * 13 + 1], -0.5f);
    EXPECT_EQ(br.b.ring[2 * 14], 0.25f);
}

TEST(ZubPull, PrerollSilenceThenThreeMillisecondFadeIn) {
    Bridge br(host_config());
    // 199 ms of a constant level: not yet primed.
    const int almost = static_cast<int>(0.199 * kMixRate);
    std::vector<int16_t> dc(static_cast<size_t>(almost) * 2, 16384);
    zub_push(&br.b, dc.data(), almost);
    EXPECT_EQ(peak(pull(&br.b, 1024)), 0);
    EXPECT_EQ(br.b.primed, 0);
    std::vector<int16_t> more(2000 * 2, 16384);
    zub_push(&br.b, more.data(), 2000);
    auto out = pull(&br.b, 1024);
    EXPECT_EQ(br.b.primed, 1);
    // 3 ms at 48 kHz = 144 frames from 0 to full gain, rising.
    for (int f = 1; f < 144; f++) EXPECT_LE(out[2 * (f - 1)], out[2 * f]) << f;
    EXPECT_LT(out[2 * 100], 16384 * 0.75);
    EXPECT_NEAR(out[2 * 143], 16384, 2);
    EXPECT_NEAR(out[2 * 1000 + 1], 16384, 2);
}

TEST(ZubPull, RateAdjustmentSlewsToItsLimit) {
    Bridge br(host_config());
    const int keep = static_cast<int>(0.200 * kMixRate);
    std::vector<int16_t> frames(static_cast<size_t>(keep) * 2, 0);
    zub_push(&br.b, frames.data(), keep);
    double prev = 0;
    for (int p = 0; p < 200; p++) {
        // Top the fill back up to 200 ms before every pull.
        const int missing = keep - static_cast<int>(static_cast<double>(br.b.write_pos) - br.b.read_pos);
        if (missing > 0) zub_push(&br.b, frames.data(), missing);
        pull(&br.b, 576);  // 12 ms
        EXPECT_LE(br.b.adjust - prev, 0.00009 + 1e-12) << p;
        EXPECT_GE(br.b.adjust, prev) << p;
        prev = br.b.adjust;
    }
    EXPECT_NEAR(br.b.adjust, 0.005, 1e-15);
    EXPECT_EQ(br.b.stats.rate_adjust, br.b.adjust);
    EXPECT_NEAR(br.b.step, kMixRate / 48000.0 * 1.005, 1e-12);
}

// A 1 kHz sine keeps its pitch through 223,721 -> 48,000.
TEST(ZubPull, ResamplingKeepsPitch) {
    Bridge br(host_config());
    double phase = 0;
    auto in = sine(1000.0, kMixRate, static_cast<int>(kMixRate * 0.25), phase);
    zub_push(&br.b, in.data(), static_cast<int>(in.size() / 2));
    pull(&br.b, 480);  // past the fade-in
    auto out = pull(&br.b, 4800);
    int crossings = 0;
    for (size_t f = 1; f < 4800; f++) crossings += (out[2 * (f - 1)] < 0) != (out[2 * f] < 0);
    EXPECT_NEAR(crossings, 200, 2);  // 100 ms of 1 kHz
    EXPECT_NEAR(peak(out), 12000, 120);
    EXPECT_EQ(br.b.stats.underruns, 0u);
}

// Variant 0: once input stops, the latest period loops until the fill is back
// above the target; without concealment the output fades and counts underruns.
TEST(ZubPull, ConcealmentLoopsUntilRefilled) {
    for (int conceal : {1, 0}) {
        zub_config c = host_config();
        c.conceal = conceal;
        Bridge br(c);
        double phase = 0;
        const double freq = kMixRate / 3000.0;  // a 3,000-frame period: only one multiple fits in 25 ms
        auto in = sine(freq, kMixRate, static_cast<int>(kMixRate * 0.21), phase);
        zub_push(&br.b, in.data(), static_cast<int>(in.size() / 2));
        pull(&br.b, 9600);  // drain to below the filter's reach
        while (static_cast<double>(br.b.write_pos) - br.b.read_pos > 40) pull(&br.b, 1);
        auto gap = pull(&br.b, 4800);
        zub_stats st;
        zub_get_stats(&br.b, &st);
        if (!conceal) {
            EXPECT_GT(st.underruns, 4000u);
            EXPECT_EQ(st.repeated, 0u);
            EXPECT_EQ(peak(std::vector<int16_t>(gap.end() - 200, gap.end())), 0);
            continue;
        }
        EXPECT_EQ(st.conceals, 1u);
        EXPECT_EQ(st.underruns, 0u);
        EXPECT_GE(st.repeated, 4790u);  // a few frames still resample first
        EXPECT_NEAR(br.b.conceal_period, 3000.0, 2.0);
        EXPECT_GT(peak(std::vector<int16_t>(gap.end() - 500, gap.end())), 10000);
        // Some input back, but less than the 50 ms target: still looping.
        const double read_before = br.b.read_pos;
        auto part = sine(freq, kMixRate, static_cast<int>(kMixRate * 0.03), phase);
        zub_push(&br.b, part.data(), static_cast<int>(part.size() / 2));
        pull(&br.b, 480);
        EXPECT_EQ(br.b.concealing, 1);
        EXPECT_DOUBLE_EQ(br.b.read_pos, read_before);
        // Above the target: resampling resumes and the episode ends.
        auto rest = sine(freq, kMixRate, static_cast<int>(kMixRate * 0.03), phase);
        zub_push(&br.b, rest.data(), static_cast<int>(rest.size() / 2));
        pull(&br.b, 480);
        EXPECT_EQ(br.b.concealing, 0);
        EXPECT_GT(br.b.read_pos, read_before);
        zub_get_stats(&br.b, &st);
        EXPECT_EQ(st.conceals, 1u);
    }
}

TEST(ZubPull, VariantTwoEndsLongEpisodes) {
    zub_config c = host_config();
    c.version = 2;
    c.max_conceal_ms = 10.0;  // 480 output frames
    Bridge br(c);
    double phase = 0;
    auto in = sine(500.0, kMixRate, static_cast<int>(kMixRate * 0.21), phase);
    zub_push(&br.b, in.data(), static_cast<int>(in.size() / 2));
    while (static_cast<double>(br.b.write_pos) - br.b.read_pos > 40) pull(&br.b, 1);
    pull(&br.b, 2000);
    EXPECT_EQ(br.b.stats.repeated, 480u);
    EXPECT_GE(br.b.stats.underruns, 1500u);
    EXPECT_EQ(br.b.stats.conceals, 1u);
}

TEST(ZubCalls, NullBridgeNullFramesAndEmptyCountsDoNothing) {
    zub_config c = host_config();
    c.taps = 32;
    Bridge br(c);
    zub_bridge *b = &br.b;
    std::vector<int16_t> frames(4000 * 2, 1000);
    zub_push(b, frames.data(), 4000);
    zub_push(b, nullptr, 10);
    zub_push(b, frames.data(), 0);
    EXPECT_EQ(b->write_pos, 4000u);
    zub_pull(b, nullptr, 10);
    int16_t one[2] = {7, 7};
    zub_pull(b, one, 0);
    EXPECT_EQ(b->stats.frames_pulled, 0u);
    EXPECT_EQ(one[0], 7);
    EXPECT_GT(zub_fill_ms(b), 17.0);
    zub_reset(b);
    EXPECT_EQ(zub_fill_ms(b), 0.0);

    zub_stats st;
    std::memset(&st, 0xff, sizeof st);
    zub_get_stats(nullptr, &st);
    EXPECT_EQ(st.frames_pushed, 0u);
    EXPECT_EQ(st.fill_ms, 0.0);
    EXPECT_EQ(zub_fill_ms(nullptr), 0.0);
    zub_push(nullptr, frames.data(), 1);
    zub_pull(nullptr, one, 1);
    zub_reset(nullptr);
    zub_free(nullptr);
}

} // namespace
