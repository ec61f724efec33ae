#include "audio_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio_mixer.h"
#include "machine_services.h"

namespace {

std::vector<uint8_t> read_file(const std::string &path) {
    std::vector<uint8_t> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    return bytes;
}

uint32_t u32_at(const std::vector<uint8_t> &b, size_t off) {
    return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}
uint16_t u16_at(const std::vector<uint8_t> &b, size_t off) { return static_cast<uint16_t>(b[off] | (b[off + 1] << 8)); }
int16_t s16_at(const std::vector<uint8_t> &b, size_t off) { return static_cast<int16_t>(u16_at(b, off)); }

class AudioOutput : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        std::memset(&s_stats, 0, sizeof s_stats);
        audio_set_psg_vol_div(8);
        audio_set_master_volume(100);
        std::memset(s_psg_accum, 0, sizeof s_psg_accum);
        std::memset(s_fm_accum, 0, sizeof s_fm_accum);
        // Test cases run as parallel processes, each needs its own file; the
        // name must survive a death test's re-run of the program.
        wav_ = ::testing::TempDir() + "audio_output_test_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
    }
    void TearDown() override {
        audio_wav_stop();
        audio_close();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        remove(wav_.c_str());
    }
    // Bridge contents are read under the device lock.
    zub_stats bridge_stats() {
        zub_stats st{};
        SDL_LockAudioDevice(s_dev);
        zub_get_stats(&s_bridge, &st);
        SDL_UnlockAudioDevice(s_dev);
        return st;
    }
    std::string wav_;
};

TEST_F(AudioOutput, DeviceOpensAtTheSettingsRateOrFortyEightKilohertz) {
    struct Case {
        int32_t setting, asked;
    };
    const Case cases[] = {{48000, 48000}, {7999, 48000}, {192001, 48000}, {192000, 192000}, {44100, 44100}};
    g_machine_dev_notes = 1;  // the bridge's line is a developer's note
    for (const Case &tc : cases) {
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(audio_open(tc.setting, 100), 1) << tc.setting;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(s_output_rate, tc.asked);
        EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
        // The bridge resamples to whatever the device granted.
        char line[160];
        snprintf(line, sizeof line,
                 "[audio] DRC bridge: 223721 Hz internal -> %d Hz device (preroll 200 ms, conceal on)\n",
                 static_cast<int>(s_bridge.config.output_rate));
        EXPECT_NE(err.find(line), std::string::npos) << err;
        EXPECT_EQ(s_bridge.config.input_rate, 223721.0);
        EXPECT_EQ(s_bridge.config.preroll_ms, 200.0);
        EXPECT_EQ(s_bridge.capacity, 53727);
        EXPECT_EQ(s_stats.min_fill_ms, UINT32_MAX);
        EXPECT_EQ(s_playback_enabled, 1);
        audio_close();
        EXPECT_EQ(s_dev, 0u);
        EXPECT_EQ(s_bridge_ready, 0);
    }
    // Without the notes a user's terminal gets none of it.
    g_machine_dev_notes = 0;
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(audio_open(48000, 100), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("DRC bridge"), std::string::npos);
    audio_close();
}

TEST_F(AudioOutput, MasterVolumeFromTheSetting) {
    const int32_t cases[][2] = {{100, 256}, {50, 128}, {0, 0}, {-5, 0}, {150, 256}, {33, 84}};
    for (const auto &c : cases) {
        audio_set_master_volume(c[0]);
        EXPECT_EQ(s_master_vol, c[1]) << c[0];
    }
}

TEST_F(AudioOutput, TenFrameCaptureHeader) {
    ASSERT_EQ(audio_wav_start(wav_.c_str()), 0);
    for (int i = 0; i < 10; i++) s_psg_accum[i] = static_cast<int16_t>(8 * (i + 1));
    audio_flush(0, 0, 0, 10);
    EXPECT_EQ(s_wav_data_bytes, 40u);
    ::testing::internal::CaptureStderr();
    audio_wav_stop();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[audio] WAV capture stopped: 40 bytes\n");
    const auto b = read_file(wav_);
    ASSERT_EQ(b.size(), 84u);
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    EXPECT_EQ(u32_at(b, 4), 76u);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u32_at(b, 16), 16u);
    EXPECT_EQ(u16_at(b, 20), 1);
    EXPECT_EQ(u16_at(b, 22), 2);
    EXPECT_EQ(u32_at(b, 24), 223721u);
    EXPECT_EQ(u32_at(b, 28), 894884u);
    EXPECT_EQ(u16_at(b, 32), 4);
    EXPECT_EQ(u16_at(b, 34), 16);
    EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
    EXPECT_EQ(u32_at(b, 40), 40u);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(s16_at(b, 44 + 4 * i), i + 1);      // PSG / 8
        EXPECT_EQ(s16_at(b, 44 + 4 * i + 2), i + 1);
    }
}

// Leaving the process without a stop still gives a true header.
TEST_F(AudioOutput, CaptureHeaderIsFinishedAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            audio_wav_start(wav_.c_str());
            audio_flush(0, 0, 0, 10);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const auto b = read_file(wav_);
    ASSERT_EQ(b.size(), 84u);
    EXPECT_EQ(u32_at(b, 4), 76u);
    EXPECT_EQ(u32_at(b, 40), 40u);
}

TEST_F(AudioOutput, CaptureOnAnUnwritablePathStopsTheEarlierOne) {
    ASSERT_EQ(audio_wav_start(wav_.c_str()), 0);
    audio_flush(0, 0, 0, 3);
    EXPECT_EQ(audio_wav_start("/nonexistent-dir/x.wav"), ENOENT);
    EXPECT_EQ(s_wav_file, nullptr);
    const auto b = read_file(wav_);
    ASSERT_EQ(b.size(), 44u + 12u);
    EXPECT_EQ(u32_at(b, 40), 12u);
}

// A WAV header cannot count past 4 GiB: appending stops at the limit.
TEST_F(AudioOutput, CaptureStopsAtTheWavSizeLimit) {
    ASSERT_EQ(audio_wav_start(wav_.c_str()), 0);
    s_wav_data_bytes = kWavMaxDataBytes - 8;
    audio_flush(0, 0, 0, 10);
    EXPECT_EQ(s_wav_data_bytes, kWavMaxDataBytes);
    audio_flush(0, 0, 0, 10);
    EXPECT_EQ(s_wav_data_bytes, kWavMaxDataBytes);
    audio_wav_stop();
    const auto b = read_file(wav_);
    ASSERT_EQ(b.size(), 44u + 8u);
    EXPECT_EQ(u32_at(b, 4), 0xFFFFFFFFu - 3u);
    EXPECT_EQ(u32_at(b, 40), kWavMaxDataBytes);
}

TEST_F(AudioOutput, MixHoldsFmAndClamps) {
    ASSERT_EQ(audio_wav_start(wav_.c_str()), 0);
    audio_set_psg_vol_div(1);
    // FM frame k carries k on the left, -k on the right.
    for (int k = 0; k < 889; k++) {
        s_fm_accum[2 * k] = static_cast<int16_t>(k);
        s_fm_accum[2 * k + 1] = static_cast<int16_t>(-k);
    }
    audio_flush(0, 0, 889, 3732);
    // Clamping: 32,767 + 1,000 and -32,768 - 1,000; PSG division truncates.
    s_fm_accum[0] = 1000;
    s_fm_accum[1] = -1000;
    s_fm_accum[2] = 0;
    s_fm_accum[3] = 0;
    s_psg_accum[0] = 32767;
    s_psg_accum[1] = -32768;
    audio_flush(0, 0, 1, 2);
    audio_set_psg_vol_div(8);
    s_psg_accum[0] = -15;
    audio_flush(0, 0, 0, 1);
    audio_wav_stop();
    const auto b = read_file(wav_);
    ASSERT_EQ(b.size(), 44u + 4u * (3732 + 2 + 1));
    for (int i = 0; i < 3732; i++) {
        const int k = static_cast<int>(static_cast<int64_t>(i) * 889 / 3732);
        ASSERT_EQ(s16_at(b, 44 + 4 * i), k) << i;
        ASSERT_EQ(s16_at(b, 44 + 4 * i + 2), -k) << i;
    }
    EXPECT_EQ(s16_at(b, 44 + 4 * 3731), 888);
    const size_t c = 44 + 4 * 3732;
    EXPECT_EQ(s16_at(b, c), 32767);
    EXPECT_EQ(s16_at(b, c + 2), 32767 - 1000);
    EXPECT_EQ(s16_at(b, c + 4), -32768 + 1000);  // frame 1 holds FM frame 0
    EXPECT_EQ(s16_at(b, c + 6), -32768);         // -32,768 - 1,000
    EXPECT_EQ(s16_at(b, c + 8), -1);       // -15 / 8 truncates toward zero
    EXPECT_EQ(s_stats.total_fm_frames, 890u);
    EXPECT_EQ(s_stats.total_mixed_frames, 3735u);
    EXPECT_EQ(s_stats.flushes, 3u);
    EXPECT_EQ(s_stats.flushes_without_device, 3u);
}

TEST_F(AudioOutput, FlushFeedsTheBridgeAfterVolumeAndCaptureBefore) {
    ASSERT_EQ(audio_open(48000, 50), 1);
    ASSERT_EQ(audio_wav_start(wav_.c_str()), 0);
    audio_set_psg_vol_div(1);
    s_psg_accum[0] = -3;
    s_psg_accum[1] = 1000;
    audio_flush(1, 1, 0, 2);
    SDL_LockAudioDevice(s_dev);
    EXPECT_EQ(s_bridge.write_pos, 2u);
    EXPECT_EQ(s_bridge.ring[0], -1.0f / 32768.0f);  // -3 x 128 / 256 truncates to -1
    EXPECT_EQ(s_bridge.ring[3], 500.0f / 32768.0f);
    SDL_UnlockAudioDevice(s_dev);
    // Fast-forward: the capture keeps every frame, the bridge gets nothing.
    audio_flush(2, 0, 0, 2);
    EXPECT_EQ(bridge_stats().frames_pushed, 2u);
    EXPECT_EQ(s_stats.flushes_without_device, 1u);
    audio_wav_stop();
    const auto b = read_file(wav_);
    ASSERT_EQ(b.size(), 44u + 16u);
    EXPECT_EQ(s16_at(b, 44), -3);
    EXPECT_EQ(s16_at(b, 44 + 8), -3);
}

TEST_F(AudioOutput, PauseAndResumeEmptyTheBridge) {
    ASSERT_EQ(audio_open(48000, 100), 1);
    for (int i = 0; i < 3732; i++) s_psg_accum[i] = 8000;
    for (int f = 0; f < 15; f++) audio_flush(f, 1, 0, 3732);  // 250 ms of input
    audio_set_playback_enabled(0);
    EXPECT_EQ(bridge_stats().frames_pushed, 0u);
    audio_flush(15, 1, 0, 3732);  // paused: nothing reaches the bridge
    EXPECT_EQ(bridge_stats().frames_pushed, 0u);
    audio_set_playback_enabled(1);
    // 150 ms after the resume: still silence.
    for (int f = 0; f < 9; f++) audio_flush(f, 1, 0, 3732);
    std::vector<int16_t> out(2048);
    SDL_LockAudioDevice(s_dev);
    genesis_audio_callback(nullptr, reinterpret_cast<Uint8 *>(out.data()), 4096);
    SDL_UnlockAudioDevice(s_dev);
    for (int16_t s : out) ASSERT_EQ(s, 0);
    for (int f = 0; f < 4; f++) audio_flush(f, 1, 0, 3732);  // past 200 ms
    SDL_LockAudioDevice(s_dev);
    genesis_audio_callback(nullptr, reinterpret_cast<Uint8 *>(out.data()), 4096);
    SDL_UnlockAudioDevice(s_dev);
    EXPECT_EQ(out[2 * 1000], 1000);  // 8,000 / 8, faded in
}

TEST_F(AudioOutput, CallbackWithoutBridgeIsSilent) {
    std::vector<uint8_t> buf(4096, 0xAB);
    genesis_audio_callback(nullptr, buf.data(), 4096);
    for (uint8_t v : buf) ASSERT_EQ(v, 0);
}

TEST_F(AudioOutput, UnderrunsReportedFromTheThirtyFirstFlush) {
    ASSERT_EQ(audio_open(48000, 100), 1);
    auto bump_underruns = [] {
        SDL_LockAudioDevice(s_dev);
        s_bridge.stats.underruns += 5;
        SDL_UnlockAudioDevice(s_dev);
    };
    ::testing::internal::CaptureStderr();
    for (uint32_t f = 0; f < 30; f++) {
        if (f == 10) bump_underruns();
        audio_flush(f, 1, 0, 4);
    }
    bump_underruns();
    audio_flush(30, 1, 0, 4);
    audio_flush(31, 1, 0, 4);
    bump_underruns();
    audio_flush(32, 1, 0, 4);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_stats.underrun_events, 2u);
    EXPECT_EQ(err.find("(event 3)"), std::string::npos);
    EXPECT_NE(err.find("[AUDIO-DELIVERY] UNDERRUN frame=30 flush=30 dt_us="), std::string::npos) << err;
    EXPECT_NE(err.find("(event 2)"), std::string::npos);
    EXPECT_LT(s_stats.min_fill_ms, UINT32_MAX);
}

} // namespace
