// The shadow FM chip: its two renderings, the frame job, and the verifier's
// windows, calibration, substitution and degrade.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio_mixer.h"
#include "fm_shadow.h"
#include "sound_events.h"
#include "ym2612_front.h"

namespace {

constexpr uint32_t kFrame = 1024;                 // FM samples per test frame
constexpr uint32_t kFramesPerWindow = 64;         // 64 x 1,024 = one window
constexpr uint32_t kMaster = kFrame * kFmMasterPerSample;

void shadow_reg(uint32_t part, uint8_t reg, uint8_t value) {
    fm_shadow_write(part * 2, reg);
    fm_shadow_write(part * 2 + 1, value);
}

// DAC data byte for an even signed 9-bit level (the byte is the top eight
// bits, offset by $80).
uint8_t dac_byte(int level) { return static_cast<uint8_t>(((level >> 1) & 0xFF) ^ 0x80); }

// The shadow plays a DAC square wave (levels 200 and 50, two frames each);
// the canonical stream is `scale` times the level the shadow settles at.
struct DacRig {
    int ladder_free;
    uint32_t frame = 0;
    std::vector<int16_t> out = std::vector<int16_t>(kFrame * 2);

    explicit DacRig(int ladder) : ladder_free(ladder) {
        fm_shadow_arm(ladder);
        shadow_reg(0, 0x2B, 0x80);
    }
    static int level_of(uint32_t f) { return (f / 2) % 2 == 0 ? 200 : 50; }
    // What the shadow renders for a steady DAC level (within one LSB).
    int settled(int level) const {
        int32_t sum = ladder_free ? level : 5 * 4 + (level >= 0 ? level + 4 : level - 3);
        int32_t scaled = ladder_free ? (sum * 128) / 6 : (sum * 8192) / 390;
        return (scaled * 195) / 256;
    }
    // One frame; a canon scale of 0 gives silence.
    void run_frame(double scale) {
        const int level = level_of(frame);
        shadow_reg(0, 0x2A, dac_byte(level));
        fm_shadow_advance(kMaster);
        const int16_t canon = static_cast<int16_t>(settled(level) * scale);
        for (auto &v : out) v = canon;
        fm_shadow_verify_and_substitute(out.data(), kFrame);
        ++frame;
    }
    void run_windows(uint32_t n, double scale) {
        for (uint32_t i = 0; i < n * kFramesPerWindow; ++i) run_frame(scale);
    }
};

TEST(FmShadow, UnarmedChangesNothing) {
    ASSERT_EQ(fm_shadow_armed(), 0);
    const AudioDrainEntry events[] = {{0, 0, 0x2B, 0, 0}, {0, 1, 0x80, 0, 1}};
    MixerJob job{events, 2, kAudioFrameClocks, nullptr, 0, 0, 0, nullptr};
    mixer_shadow_job(&job);
    fm_shadow_advance(kAudioFrameClocks);
    EXPECT_EQ(fm_shadow_pending(), 0u);

    std::vector<int16_t> out(2000, 1234);
    for (int i = 0; i < 200; ++i) fm_shadow_verify_and_substitute(out.data(), 1000);
    for (int16_t v : out) ASSERT_EQ(v, 1234);
    EXPECT_EQ(s_vf.history_count, 0u);
    EXPECT_EQ(s_vf.block_count, 0u);
    EXPECT_EQ(fm_shadow_substituting(), 0);
}

// The switches are the host's (its switch table reads them once); armed as
// they ask, the chip takes the ladder-free DAC and says so.
TEST(FmShadow, ArmingWithTheLadderFreeDac) {
    EXPECT_EQ(fm_shadow_armed(), 0);
    testing::internal::CaptureStderr();
    fm_shadow_arm(1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fm_shadow_armed(), 1);
    EXPECT_EQ(fm_shadow_ladder_free(), 1);
    EXPECT_EQ(err,
              "[AUDIO-SHADOW] FM shadow ARMED (DAC=ym3438 ladder-free). Canon FM remains authoritative + oracle; "
              "substitution only after a proven window.\n");
    EXPECT_FLOAT_EQ(s_vf.level_gain, 1.0f);
    EXPECT_EQ(s_vf.windows_required, 1u);
}

TEST(FmShadow, AdvanceRendersWholeSamplesAndDropsPastTheScratch) {
    fm_shadow_arm(0);
    fm_shadow_advance(kAudioFrameClocks);  // 888 samples, 676 clocks carried
    EXPECT_EQ(fm_shadow_pending(), 888u);
    fm_shadow_advance(kAudioFrameClocks);
    EXPECT_EQ(fm_shadow_pending(), 888u + 889u);
    fm_shadow_verify_and_substitute(nullptr, 0);  // empties the scratch even so
    EXPECT_EQ(fm_shadow_pending(), 0u);
    fm_shadow_advance(9000 * kFmMasterPerSample + 5);
    EXPECT_EQ(fm_shadow_pending(), 8192u);
    fm_shadow_advance(kFmMasterPerSample - 6);  // the kept remainder was 5 clocks
    EXPECT_EQ(fm_shadow_pending(), 8192u);
}

// The two renderings of a steady DAC level, seen through the substituted output.
void expect_substituted_levels(int ladder) {
    DacRig rig(ladder);
    rig.run_windows(1, 1.0);
    ASSERT_EQ(fm_shadow_substituting(), 1);
    for (uint32_t f = 0; f < 4; ++f) {
        const int level = DacRig::level_of(rig.frame);
        rig.run_frame(0.5);  // the canonical stream is replaced whatever it holds
        const int expected = rig.settled(level);
        for (uint32_t i = kFrame - 16; i < kFrame; ++i) {
            EXPECT_NEAR(rig.out[2 * i], expected, 1) << "ladder " << ladder << " level " << level;
            EXPECT_NEAR(rig.out[2 * i + 1], expected, 1);
        }
    }
}

TEST(FmShadow, LadderFreeRendering) {
    expect_substituted_levels(1);
    EXPECT_EQ(DacRig(1).settled(200), 3249);
}

TEST(FmShadow, AuthenticRendering) {
    expect_substituted_levels(0);
    EXPECT_EQ(DacRig(0).settled(200), 3583);
}

TEST(FmShadow, FrameJobReplaysOnlyTheChipsWrites) {
    fm_shadow_arm(1);
    // A PSG entry between the DAC address and its data must not reach the chip.
    const AudioDrainEntry events[] = {
        {0, 0, 0x2B, 0, 0}, {0, 1, 0x80, 0, 1}, {10, 0, 0x2A, 0, 2}, {20, 4, 0x9F, 0, 3}, {30, 1, dac_byte(200), 0, 4},
    };
    MixerJob job{events, 5, kAudioFrameClocks, nullptr, 0, 0, 0, nullptr};
    std::vector<int16_t> out(kFrame * 2);
    uint64_t frames = 0;
    for (int f = 0; f < 160; ++f) {
        mixer_shadow_job(&job);
        const uint32_t n = fm_shadow_pending();
        ASSERT_TRUE(n == 888 || n == 889) << n;
        frames += n;
        std::fill(out.begin(), out.end(), 3249);
        fm_shadow_verify_and_substitute(out.data(), n);
        EXPECT_EQ(fm_shadow_pending(), 0u);
        job.count = 0;
    }
    EXPECT_EQ(frames, 160ull * kAudioFrameClocks / kFmMasterPerSample);
    EXPECT_EQ(fm_shadow_substituting(), 1);
    std::fill(out.begin(), out.end(), 0);
    mixer_shadow_job(&job);
    fm_shadow_verify_and_substitute(out.data(), 800);
    EXPECT_NEAR(out[2 * 799], 3249, 1);
    EXPECT_EQ(out[2 * 800], 0);
}

TEST(FmShadow, SilenceNeverDecides) {
    DacRig rig(1);
    rig.run_windows(5, 0.0);
    EXPECT_EQ(s_vf.good_windows, 0u);
    EXPECT_EQ(s_vf.strikes, 0u);
    EXPECT_EQ(s_vf.ratio_count, 0u);
    EXPECT_EQ(s_vf.substituting, 0);
    EXPECT_EQ(s_vf.calibrated, 0);
}

TEST(FmShadow, HalfLevelShadowCalibratesToGainTwo) {
    DacRig rig(1);
    rig.run_windows(2, 2.0);
    EXPECT_EQ(s_vf.ratio_count, 2u);
    EXPECT_EQ(s_vf.calibrated, 0);
    rig.run_windows(1, 2.0);
    EXPECT_EQ(s_vf.ratio_count, 3u);
    EXPECT_EQ(s_vf.calibrated, 1);
    EXPECT_NEAR(s_vf.level_gain, 2.0f, 0.03f);
    EXPECT_EQ(fm_shadow_substituting(), 0);  // calibration windows are neither good nor bad
    rig.run_windows(1, 2.0);
    EXPECT_EQ(fm_shadow_substituting(), 1);
    rig.run_frame(2.0);
    EXPECT_NEAR(rig.out[2 * (kFrame - 1)], rig.settled(DacRig::level_of(rig.frame - 1)) * 2.0, 40);
}

TEST(FmShadow, UnsettledCalibrationFallsBackToTheWideRange) {
    DacRig rig(1);
    // Ratios 0.625, 0.417, 0.625, ...: no three agree within 10%.
    const double scales[] = {1.6, 2.4, 1.6, 1.6, 2.4, 1.6};
    for (double s : scales) rig.run_windows(1, s);
    EXPECT_EQ(s_vf.ratio_count, 6u);
    EXPECT_EQ(s_vf.calibrated, 0);
    EXPECT_FLOAT_EQ(s_vf.level_gain, 1.0f);
    EXPECT_EQ(fm_shadow_substituting(), 0);
    rig.run_windows(1, 1.6);  // 0.625 now counts as good
    EXPECT_EQ(fm_shadow_substituting(), 1);
}

TEST(FmShadow, OutOfRangeRatioIsBadWhileCalibrating) {
    DacRig rig(1);
    rig.run_windows(1, 1.0);
    ASSERT_EQ(fm_shadow_substituting(), 1);
    rig.run_windows(2, 1.0 / 6);  // ratio 6: strikes
    EXPECT_EQ(s_vf.strikes, 2u);
    EXPECT_EQ(s_vf.ratio_count, 0u);
}

TEST(FmShadow, StrikesDegradeAndTheRequirementDoubles) {
    DacRig rig(1);
    const double good = 1.0, bad = 1.0 / 6;
    rig.run_windows(1, good);
    ASSERT_EQ(fm_shadow_substituting(), 1);

    // A good window between bad ones takes a strike off.
    rig.run_windows(2, bad);
    rig.run_windows(1, good);
    EXPECT_EQ(s_vf.strikes, 1u);
    rig.run_windows(1, bad);
    EXPECT_EQ(fm_shadow_substituting(), 1);
    testing::internal::CaptureStderr();
    rig.run_windows(1, bad);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fm_shadow_substituting(), 0);
    EXPECT_EQ(s_vf.degrade_count, 1u);
    EXPECT_EQ(s_vf.windows_required, 2u);
    EXPECT_EQ(s_vf.message[0], '\0');
    EXPECT_EQ(err.rfind("[AUDIO-SHADOW] DEGRADED \xE2\x80\x94 reverting to canon FM: shadow/canon correlation ", 0), 0u)
        << err;
    EXPECT_NE(err.find(", level ratio 6.0"), std::string::npos) << err;
    EXPECT_NE(err.find(" (driver variant or unsupported feature)\n"), std::string::npos) << err;

    // From the degrade on, the canonical frames pass untouched.
    rig.run_frame(0.25);
    EXPECT_EQ(rig.out[0], static_cast<int16_t>(rig.settled(DacRig::level_of(rig.frame - 1)) * 0.25));

    const uint32_t required[] = {2, 4, 8, 16, 16};
    for (uint32_t round = 0; round < 5; ++round) {
        ASSERT_EQ(s_vf.windows_required, required[round]);
        rig.run_windows(required[round] - 1, good);
        EXPECT_EQ(fm_shadow_substituting(), 0) << "round " << round;
        rig.run_windows(1, good);
        EXPECT_EQ(fm_shadow_substituting(), 1) << "round " << round;
        testing::internal::CaptureStderr();
        rig.run_windows(3, bad);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(fm_shadow_substituting(), 0);
        EXPECT_EQ(s_vf.degrade_count, round + 2u);
    }
    EXPECT_EQ(s_vf.windows_required, 16u);
}

TEST(FmShadow, UncorrelatedWindowIsBadOnlyWhileSubstituting) {
    DacRig rig(1);
    rig.run_windows(1, 1.0);
    ASSERT_EQ(fm_shadow_substituting(), 1);
    // Same mean level, but the canon's envelope moves eight times slower
    // than the shadow's, so no lag lines them up.
    auto run_inverted = [&](uint32_t windows) {
        for (uint32_t i = 0; i < windows * kFramesPerWindow; ++i) {
            const int level = DacRig::level_of(rig.frame);
            shadow_reg(0, 0x2A, dac_byte(level));
            fm_shadow_advance(kMaster);
            const int other = (rig.frame / 16) % 2 == 0 ? 200 : 50;
            std::fill(rig.out.begin(), rig.out.end(), static_cast<int16_t>(rig.settled(other)));
            fm_shadow_verify_and_substitute(rig.out.data(), kFrame);
            ++rig.frame;
        }
    };
    testing::internal::CaptureStderr();
    run_inverted(3);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fm_shadow_substituting(), 0);
    EXPECT_EQ(s_vf.degrade_count, 1u);
    rig.run_windows(1, 1.0);
    EXPECT_EQ(s_vf.good_windows, 1u);
    run_inverted(1);
    EXPECT_EQ(s_vf.good_windows, 0u);
    EXPECT_EQ(s_vf.strikes, 0u);
}

// The canonical chip and an authentic shadow fed the same notes agree at once.
TEST(FmShadow, UnchangedModelSubstitutesAfterTheFirstWindow) {
    fm_shadow_arm(0);
    ym2612_init();
    auto both = [](uint32_t part, uint8_t reg, uint8_t value) {
        ym2612_write(part * 2, reg);
        ym2612_write(part * 2 + 1, value);
        shadow_reg(part, reg, value);
    };
    static const uint8_t kOpOffset[4] = {0, 8, 4, 12};
    for (uint8_t op : kOpOffset) {
        both(0, 0x30 + op, 1);
        both(0, 0x40 + op, op == 12 ? 0 : 127);  // only the carrier sounds
        both(0, 0x50 + op, 31);
        both(0, 0x60 + op, 0);
        both(0, 0x70 + op, 0);
        both(0, 0x80 + op, 0x0F);
    }
    both(0, 0x2B, 0x00);  // DAC off (a chip reset keeps it)
    both(0, 0xB0, 0);
    both(0, 0xB4, 0xC0);
    both(0, 0xA4, (4 << 3) | 2);
    both(0, 0xA0, 0x69);
    std::vector<int16_t> out(kFrame * 2);
    for (uint32_t f = 0; f < 2 * kFramesPerWindow; ++f) {
        both(0, 0x28, (f / 8) % 2 == 0 ? 0xF0 : 0x00);  // note on and off every 8 frames
        ym2612_advance(kMaster);
        fm_shadow_advance(kMaster);
        ASSERT_EQ(ym2612_pending_frames(), kFrame);
        ym2612_render_pair(out.data(), nullptr, kFrame);
        fm_shadow_verify_and_substitute(out.data(), kFrame);
        if (f == kFramesPerWindow - 2) {
            EXPECT_EQ(fm_shadow_substituting(), 0);
        }
        if (f == kFramesPerWindow - 1) {
            EXPECT_EQ(fm_shadow_substituting(), 1);
        }
    }
    EXPECT_EQ(s_vf.ratio_count, 0u);
    EXPECT_EQ(s_vf.strikes, 0u);
    EXPECT_EQ(fm_shadow_substituting(), 1);
}

}  // namespace
