// Snapshots of the two-scene test program (translated, scene 2 running, so
// the game is suspended three calls deep): capture into a warm ring buffer,
// restore, the replay hashes, a recorded frame's replay lines, the digest, the per-frame note without a
// capture, and the memory of a full 240-entry rewind history.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/machine_reset.h"
#include "digest.h"
#include "feedback_replay.h"
#include "dispatch.h"
#include "genesis_sim.h"
#include "machine.h"
#include "row_sink.h"
#include "sega_psg.h"
#include "snapshot.h"
#include "tbe_snap_ring.h"
#include "time_keeping.h"
#include "ym2612_front.h"
#include "rewind_history.h"

namespace {

void step(uint16_t pad) {
    GenesisSimHooks hooks{};
    hooks.row_sink = genesis_indexed_sink_adapter;
    hooks.row_sink_ctx = &s_direct_pixels;
    GenesisSimInput in{};
    in.pads[0] = pad;
    genesis_sim_step(&in, nullptr, &hooks);
}

bool boot() {
    static bool booted;
    if (booted) return true;
    test_machine_power_on();
    FILE *f = std::fopen(TEST_ROM_DIR "/two_scenes.bin", "rb");
    if (!f) return false;
    std::memset(g_rom, 0xFF, sizeof g_rom);
    const size_t got = std::fread(g_rom, 1, 0x100000, f);
    std::fclose(f);
    if (got != 0x100000 || s_dispatch_rows == 0) return false;
    auto be32 = [](size_t a) {
        return (uint32_t)g_rom[a] << 24 | (uint32_t)g_rom[a + 1] << 16 | (uint32_t)g_rom[a + 2] << 8 | g_rom[a + 3];
    };
    tarvex_set_entry_points(be32(4), be32(0x78), be32(0x70));
    if (machine_start_coroutines() != 1) return false;
    ym2612_init();
    sega_psg_reset(get_psg());
    for (int i = 0; i < 20; ++i) step(i == 10 ? 0x80 : 0);  // into scene 2
    booted = true;
    return true;
}

void BM_CaptureWarm(benchmark::State &state) {
    if (!boot()) return state.SkipWithError("two_scenes not available");
    uint8_t *buffer = nullptr;
    uint64_t capacity = 0, length = 0;
    genesis_rb_capture(nullptr, 0, &buffer, &capacity, &length);
    for (auto _ : state) benchmark::DoNotOptimize(genesis_rb_capture(nullptr, 0, &buffer, &capacity, &length));
    state.counters["bytes"] = static_cast<double>(length);
    std::free(buffer);
}
BENCHMARK(BM_CaptureWarm)->Unit(benchmark::kMicrosecond);

void BM_Load(benchmark::State &state) {
    if (!boot()) return state.SkipWithError("two_scenes not available");
    std::vector<uint8_t> blob(genesis_rb_bound());
    blob.resize(genesis_rb_save_untracked(blob.data(), blob.size()));
    for (auto _ : state) benchmark::DoNotOptimize(genesis_rb_load(blob.data(), blob.size()));
}
BENCHMARK(BM_Load)->Unit(benchmark::kMicrosecond);

void BM_ReplayHashes(benchmark::State &state) {
    if (!boot()) return state.SkipWithError("two_scenes not available");
    uint32_t h[4];
    for (auto _ : state) benchmark::DoNotOptimize(genesis_rb_replay_hashes(h, 8388608));
}
BENCHMARK(BM_ReplayHashes)->Unit(benchmark::kMicrosecond);

void BM_Digest(benchmark::State &state) {
    if (!boot()) return state.SkipWithError("two_scenes not available");
    rb_digest d;
    for (auto _ : state) {
        genesis_rb_digest(&d);
        benchmark::DoNotOptimize(d.v[0]);
    }
}
BENCHMARK(BM_Digest)->Unit(benchmark::kMicrosecond);

void BM_NoteFrameWithoutCapture(benchmark::State &state) {
    if (!boot()) return state.SkipWithError("two_scenes not available");
    rewind_history_init(0, 60, 6);
    for (auto _ : state) rewind_history_note_frame(s_framebuf, s_frame_stride, 320, 224);
    rewind_history_shutdown();
}
BENCHMARK(BM_NoteFrameWithoutCapture)->Unit(benchmark::kMicrosecond);

// The main-thread cost a recording adds to a frame: the "I" line, the four
// replay hashes and the "H" line, both queued to the writer thread.
void BM_RecordedFrame(benchmark::State &state) {
    if (!boot()) return state.SkipWithError("two_scenes not available");
    char folder[] = "/tmp/replay_bench_XXXXXX";
    if (!mkdtemp(folder)) return state.SkipWithError("no scratch directory");
    static const ReplaySettingsSource kRecording = {[] { return 1; }, nullptr};
    genesis_replay_set_settings_source(&kRecording);
    genesis_replay_mods(nullptr, nullptr);
    genesis_replay_init(folder, nullptr, 0, 0x100000, nullptr, 0, 0, nullptr);
    GenesisSimInput in{};
    for (auto _ : state) {
        genesis_replay_begin(&in);
        genesis_replay_end_frame();
    }
    if (g_feedback_replay.failed) state.SkipWithError("recording stopped");
    genesis_replay_shutdown();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_RecordedFrame)->Unit(benchmark::kMicrosecond);

// One pass: 240 frames, each captured, then the history's retained bytes.
void BM_FullHistory240(benchmark::State &state) {
    if (!boot()) return state.SkipWithError("two_scenes not available");
    size_t retained = 0;
    for (auto _ : state) {
        rewind_history_init(1, 240, 1);
        for (int i = 0; i < 240; ++i) {
            step(0);
            rewind_history_note_frame(s_framebuf, s_frame_stride, 320, 224);
        }
        retained = rewind_history().bytes + 240 * kEntryCharge;
        rewind_history_shutdown();
    }
    state.counters["retained_MiB"] = static_cast<double>(retained) / 1048576.0;
}
BENCHMARK(BM_FullHistory240)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
