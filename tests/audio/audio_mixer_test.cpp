#include "audio_mixer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_stream.h"
#include "sega_psg.h"
#include "sound_events.h"
#include "ym2612_front.h"

namespace {

constexpr uint32_t kFmSpan = 53267 / 200;   // 266
constexpr uint32_t kPsgSpan = 223721 / 200; // 1,118

struct Frame {
    std::vector<int16_t> fm = std::vector<int16_t>(kFmAccumFrames * 2);
    std::vector<int16_t> psg = std::vector<int16_t>(kPsgAccumSamples);
    uint64_t fm_n = 0, psg_n = 0;
};

// Fresh chips, empty queue, filtered output, nothing mixed yet. The chip's
// reset keeps the DAC fields, so they are cleared by hand first.
void fresh(int bypass = 0) {
    ym2612_write(0, 0x2B);
    ym2612_write(1, 0x00);
    ym2612_write(0, 0x2A);
    ym2612_write(1, 0x00);
    ym2612_init();
    sega_psg_reset(get_psg());
    audio_event_clear();
    audio_mixer_init_filter(kFmSpan, kPsgSpan);
    audio_mixer_set_filter_bypass(bypass);
}

Frame run_frame() {
    Frame f;
    audio_frame_stage(f.fm.data(), kFmAccumFrames, &f.fm_n, f.psg.data(), kPsgAccumSamples, &f.psg_n, nullptr,
                      nullptr);
    return f;
}

void fm_reg(uint32_t stamp, uint32_t part, uint8_t reg, uint8_t value) {
    audio_event_push(stamp, part * 2, reg);
    audio_event_push(stamp, part * 2 + 1, value);
}

TEST(FrameStage, SilentFramesStillAdvanceBothChips) {
    fresh();
    uint64_t fm_total = 0;
    for (int i = 0; i < 4; i++) {
        Frame f = run_frame();
        EXPECT_EQ(f.psg_n, 3732u);
        EXPECT_TRUE(f.fm_n == 888 || f.fm_n == 889) << f.fm_n;
        fm_total += f.fm_n;
    }
    EXPECT_EQ(fm_total, 4u * 895780u / 1008u);  // the remainder carries over
    EXPECT_EQ(ym2612_pending_frames(), 0u);
    EXPECT_EQ(sega_psg_available(get_psg()), 0u);
}

TEST(FrameStage, MissingBuffersUseScratchAndReportNothing) {
    fresh();
    uint64_t fm_n = 77, psg_n = 77;
    std::vector<int16_t> fm(kFmAccumFrames * 2);
    audio_frame_stage(fm.data(), kFmAccumFrames, &fm_n, nullptr, 0, &psg_n, nullptr, nullptr);
    EXPECT_EQ(fm_n, 77u);
    EXPECT_EQ(psg_n, 77u);
    EXPECT_EQ(ym2612_pending_frames(), 0u);  // still rendered and taken
    EXPECT_EQ(sega_psg_available(get_psg()), 0u);
    audio_frame_stage(nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(ym2612_pending_frames(), 0u);
}

TEST(FrameStage, CapacityShortfallCarriesIntoTheNextFrame) {
    fresh();
    Frame f;
    audio_frame_stage(f.fm.data(), 500, &f.fm_n, f.psg.data(), 3000, &f.psg_n, nullptr, nullptr);
    EXPECT_EQ(f.fm_n, 500u);
    EXPECT_EQ(f.psg_n, 3000u);
    EXPECT_EQ(ym2612_pending_frames(), 888u - 500u);
    EXPECT_EQ(sega_psg_available(get_psg()), 732u);
}

// Writes land at the sample their stamp falls in: the DAC level changes at
// FM sample 100, the PSG volume at PSG sample 1,000.
TEST(FrameStage, WritesReplayAtTheirStamps) {
    fresh(1);  // unfiltered, so steps show at once
    fm_reg(0, 1, 0xB6, 0xC0);
    fm_reg(0, 0, 0x2B, 0x80);
    fm_reg(100 * 1008 + 500, 0, 0x2A, 0xFF);
    audio_event_push(0, 4, 0x80 | 0x0F);      // tone 0 period low bits
    audio_event_push(0, 4, 0x3F);             // period high bits: slow square
    audio_event_push(1000 * 240 + 17, 4, 0x90);  // tone 0 loudest
    Frame f = run_frame();
    ASSERT_EQ(f.fm_n, 888u);
    EXPECT_EQ(f.fm[2 * 98], f.fm[2 * 99]);
    EXPECT_NE(f.fm[2 * 99], f.fm[2 * 100]);
    EXPECT_EQ(f.fm[2 * 100], f.fm[2 * 101]);
    EXPECT_EQ(f.fm[2 * 100], f.fm[2 * 100 + 1]);
    ASSERT_EQ(f.psg_n, 3732u);
    EXPECT_EQ(f.psg[0], f.psg[999]);
    EXPECT_NE(f.psg[999], f.psg[1000]);
}

// The two jobs give the samples of the one-pass render.
TEST(FrameStage, MainJobMatchesInlineRender) {
    auto writes = [] {
        fm_reg(0, 1, 0xB6, 0xC0);
        fm_reg(1000, 0, 0x2B, 0x80);
        for (uint32_t i = 0; i < 40; i++) {
            fm_reg(5000 + i * 20000, 0, 0x2A, static_cast<uint8_t>(i * 37));
            audio_event_push(3000 + i * 21000, 4, static_cast<uint8_t>(0x90 | (i & 15)));
        }
        audio_event_push(400000, 4, 0x85);
        audio_event_push(400100, 4, 0x12);
    };
    fresh();
    writes();
    Frame a = run_frame();

    fresh();
    writes();
    AudioDrain drain{};
    audio_event_drain(&drain);
    Frame b;
    std::vector<int16_t> fm_raw(kMixRawFrames * 2), psg_raw(kMixRawFrames);
    MixerJob jobs[2] = {
        {drain.events, drain.count, kAudioFrameClocks, b.fm.data(), kFmAccumFrames, 0, 0, fm_raw.data()},
        {drain.events, drain.count, kAudioFrameClocks, b.psg.data(), kPsgAccumSamples, 0, 0, psg_raw.data()},
    };
    mixer_main_job(jobs);
    ASSERT_EQ(jobs[0].produced, a.fm_n);
    ASSERT_EQ(jobs[1].produced, a.psg_n);
    EXPECT_EQ(a.fm, b.fm);
    EXPECT_EQ(a.psg, b.psg);
}

TEST(FilterBypass, RequestedBeforeTheFirstFrameIsAlreadyUnfiltered) {
    // Silence: the unfiltered FM level is 383, the filter starts from 0.
    fresh(1);
    Frame on = run_frame();
    EXPECT_EQ(on.fm[0], 383);
    EXPECT_EQ(on.fm[2 * 887 + 1], 383);
    EXPECT_EQ(audio_mixer_fm_filter_mix(), kFmSpan);
    EXPECT_EQ(audio_mixer_psg_filter_mix(), kPsgSpan);

    fresh(0);
    Frame off = run_frame();
    EXPECT_LT(off.fm[0], 383);
    EXPECT_EQ(off.fm[2 * 887], 380);
    // During play the request fades: 266 FM and 1,118 PSG samples.
    audio_mixer_set_filter_bypass(1);
    Frame fade = run_frame();
    EXPECT_EQ(fade.fm[0], 380);
    EXPECT_EQ(fade.fm[2 * 300], 383);
    EXPECT_EQ(audio_mixer_fm_filter_mix(), kFmSpan);
    EXPECT_EQ(audio_mixer_psg_filter_mix(), kPsgSpan);
}

TEST(FilterBypass, CrossFadeBlendsLinearly) {
    fresh(0);
    run_frame();                      // mixing has started: requests now fade
    audio_mixer_set_filter_bypass(1);
    std::vector<int16_t> out(2 * 300, 0), raw(2 * 300, 26600);
    filter_present(out.data(), raw.data(), 300, 266, 1);
    for (int i = 0; i < 300; i++) {
        const int expect = 100 * std::min(i, 266);
        ASSERT_EQ(out[2 * i], expect) << i;
        ASSERT_EQ(out[2 * i + 1], expect) << i;
    }
    // Back toward filtered with apply clear: the mix moves, samples stay.
    audio_mixer_set_filter_bypass(0);
    std::vector<int16_t> keep(2 * 100, -5);
    filter_present(keep.data(), raw.data(), 100, 266, 0);
    EXPECT_EQ(audio_mixer_fm_filter_mix(), 166u);
    for (int16_t s : keep) ASSERT_EQ(s, -5);
    // Negative blends truncate toward zero.
    std::vector<int16_t> neg(2, 0), neg_raw(2, -1);
    filter_present(neg.data(), neg_raw.data(), 1, 266, 1);
    EXPECT_EQ(neg[0], 0);  // -166/266
}

TEST(PreResampleDump, WritesTheFramesSamples) {
    const std::string base = ::testing::TempDir() + "predrc_test";
    setenv("GENESIS_AUDIO_PREDRC", base.c_str(), 1);
    fresh();
    Frame f = run_frame();
    EXPECT_EQ(live_post_drain(nullptr), 1);
    Frame g = run_frame();  // the stage's buffers must outlive the hook
    EXPECT_EQ(live_post_drain(nullptr), 1);
    drain_at_exit();  // what the exit handler does
    for (const char *suffix : {".fm.s16", ".psg.s16"}) {
        FILE *file = fopen((base + suffix).c_str(), "rb");
        ASSERT_NE(file, nullptr) << suffix;
        fseek(file, 0, SEEK_END);
        const long size = ftell(file);
        if (suffix[1] == 'f') EXPECT_EQ(size, static_cast<long>(4 * (888 + 889)));
        else EXPECT_EQ(size, static_cast<long>(2 * 3732 * 2));
        fseek(file, 0, SEEK_SET);
        int16_t first[2];
        ASSERT_EQ(fread(first, 2, 2, file), 2u);
        if (suffix[1] == 'f') EXPECT_EQ(first[0], f.fm[0]);
        else EXPECT_EQ(first[1], f.psg[1]);
        fclose(file);
        remove((base + suffix).c_str());
    }
    unsetenv("GENESIS_AUDIO_PREDRC");
}

} // namespace
