// The two-scene test program booted headless as the host boots it, with its
// routines translated, and stepped frame by frame. A frame's record is its
// frame-hash line, the replay hashes and a hash of its audio.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "digest.h"
#include "dispatch.h"
#include "genesis_sim.h"
#include "machine.h"
#include "machine_reset.h"
#include "row_sink.h"
#include "sega_psg.h"
#include "time_keeping.h"
#include "ym2612_front.h"

inline constexpr uint32_t kSceneFrames = 0xFF0000;
inline constexpr uint32_t kSceneIndex = 0xFF000C;
inline constexpr uint32_t kProgress1 = 0xFF0010;
inline constexpr uint32_t kProgress2 = 0xFF0014;

inline uint32_t ram32(uint32_t a) {
    a &= 0xFFFF;
    return (uint32_t)g_ram[a] << 24 | (uint32_t)g_ram[a + 1] << 16 | (uint32_t)g_ram[a + 2] << 8 | g_ram[a + 3];
}

inline void two_scenes_boot() {
    test_machine_power_on();
    const std::string path = std::string(TEST_ROM_DIR) + "/two_scenes.bin";
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::memset(g_rom, 0xFF, sizeof g_rom);
    ASSERT_EQ(std::fread(g_rom, 1, 0x100000, f), 0x100000u);
    std::fclose(f);
    ASSERT_GT(s_dispatch_rows, 0u) << "the routines are translated";
    auto be32 = [](size_t a) {
        return (uint32_t)g_rom[a] << 24 | (uint32_t)g_rom[a + 1] << 16 | (uint32_t)g_rom[a + 2] << 8 | g_rom[a + 3];
    };
    tarvex_set_entry_points(be32(4), be32(0x78), be32(0x70));
    if (!s_main_fiber) {
        ASSERT_EQ(machine_start_coroutines(), 1);
    } else {
        glue_restart_game_fiber(0);
        g_game.resume_pc = 0;
    }
    ym2612_init();
    sega_psg_reset(get_psg());
}

inline uint64_t fnv64(uint64_t h, const void *data, size_t n) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// Pad 1 presses Start on the listed frames (counted from the first step).
struct SceneRun {
    std::vector<uint32_t> start_frames;
    uint32_t frame = 0;
};

// One frame; its record line.
inline std::string two_scenes_step(SceneRun *run) {
    GenesisSimHooks hooks{};
    hooks.row_sink = genesis_indexed_sink_adapter;
    hooks.row_sink_ctx = &s_direct_pixels;
    static int16_t fm[4096 * 2], psg[16384];
    uint64_t fm_n = 0, psg_n = 0;
    const GenesisSimAudio audio{fm, 4096, &fm_n, psg, 16384, &psg_n};
    GenesisSimInput in{};
    for (uint32_t f : run->start_frames)
        if (f == run->frame) in.pads[0] = 0x80;
    run->frame++;
    if (genesis_sim_step(&in, &audio, &hooks) != 1) return "step refused\n";
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    qz5_write_frame_hash(out, 0, s_framebuf, static_cast<unsigned>(s_frame_stride),
                         static_cast<unsigned>(qz5_frame_width), static_cast<unsigned>(qz5_frame_height));
    std::fclose(out);
    std::string line(text, size);
    std::free(text);
    uint32_t h[4] = {};
    genesis_rb_replay_hashes(h, 8388608);
    uint64_t a = fnv64(0xCBF29CE484222325ull, fm, fm_n * 4);
    a = fnv64(a, psg, psg_n * 2);
    // Group 0 (registers and scheduler) is left out: the scheduler's slice
    // bookkeeping follows the master clock's phase, which no section keeps.
    char tail[128];
    std::snprintf(tail, sizeof tail, "cpu %016llx replay %08x %08x %08x audio %016llx\n",
                  static_cast<unsigned long long>(fnv64(0xCBF29CE484222325ull, &g_cpu, sizeof g_cpu)), h[1], h[2],
                  h[3], static_cast<unsigned long long>(a));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line + " " + tail;
}

inline std::vector<std::string> two_scenes_run(SceneRun *run, unsigned frames) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < frames; ++i) out.push_back(two_scenes_step(run));
    return out;
}
