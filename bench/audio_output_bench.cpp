// Audio output per video frame: the flush (PSG + FM mix into 16-bit stereo at
// 223,721 Hz, float conversion, push into the resampling bridge under the
// device lock) plus the device callbacks that pull that frame back out at
// 48 kHz. Chip synthesis is measured by the chip benchmarks; the full frame
// stage is here too for reference.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio_mixer.h"
#include "audio_output.h"
#include "sega_psg.h"
#include "sound_events.h"
#include "ym2612_front.h"

namespace {

void fill_accumulators() {
    for (uint64_t i = 0; i < 3732; i++)
        s_psg_accum[i] = static_cast<int16_t>(6000 * std::sin(static_cast<double>(i) * 0.05));
    for (uint64_t k = 0; k < 889; k++) {
        s_fm_accum[2 * k] = static_cast<int16_t>(9000 * std::sin(static_cast<double>(k) * 0.11));
        s_fm_accum[2 * k + 1] = static_cast<int16_t>(-s_fm_accum[2 * k]);
    }
}

// One frame: flush 3,732 mixed frames, then pull the ~801 output frames a
// 48 kHz device takes per frame (in callback-sized pieces).
void BM_FlushAndResample(benchmark::State &state) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || !audio_open(48000, 80)) {
        state.SkipWithError("no audio device");
        return;
    }
    SDL_PauseAudioDevice(s_dev, 1);  // the benchmark plays the callback itself
    fill_accumulators();
    static int16_t out[1024 * 2];
    for (int f = 0; f < 15; f++) audio_flush(static_cast<uint32_t>(f), 1, 889, 3732);  // prime
    uint32_t frame = 15;
    double owed = 0.0;
    for (auto _ : state) {
        audio_flush(frame++, 1, 889, 3732);
        owed += 48000.0 / 59.94;
        while (owed >= 1.0) {
            const int n = static_cast<int>(std::min(owed, 1024.0));
            SDL_LockAudioDevice(s_dev);
            genesis_audio_callback(nullptr, reinterpret_cast<Uint8 *>(out), n * 4);
            SDL_UnlockAudioDevice(s_dev);
            owed -= n;
        }
        benchmark::DoNotOptimize(out[0]);
    }
    state.counters["fill_ms"] = zub_fill_ms(&s_bridge);
    state.counters["underruns"] = static_cast<double>(s_bridge.stats.underruns);
    audio_close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
BENCHMARK(BM_FlushAndResample)->Unit(benchmark::kMicrosecond);

// The frame's whole audio stage with a handful of writes: drain, FM and PSG
// rendering (DAC on), cross-fade.
void BM_FrameStage(benchmark::State &state) {
    ym2612_init();
    sega_psg_reset(get_psg());
    audio_event_clear();
    audio_mixer_init_filter(266, 1118);
    audio_mixer_set_filter_bypass(0);
    uint32_t n = 0;
    for (auto _ : state) {
        audio_event_push(0, 2, 0xB6);
        audio_event_push(0, 3, 0xC0);
        audio_event_push(1000, 0, 0x2B);
        audio_event_push(1000, 1, 0x80);
        for (uint32_t i = 0; i < 16; i++) {
            audio_event_push(50000 * i, 0, 0x2A);
            audio_event_push(50000 * i, 1, static_cast<uint8_t>(n + i * 13));
            audio_event_push(50000 * i + 700, 4, static_cast<uint8_t>(0x90 | (i & 15)));
        }
        n++;
        audio_frame_stage(s_fm_accum, kFmAccumFrames, &s_fm_count, s_psg_accum, kPsgAccumSamples, &s_psg_count,
                          nullptr, nullptr);
        benchmark::DoNotOptimize(s_fm_accum[0]);
    }
}
BENCHMARK(BM_FrameStage)->Unit(benchmark::kMicrosecond);

} // namespace
