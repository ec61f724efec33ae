// Composing whole frames: both planes, the window and 80 sprites.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "row_sink.h"
#include "vdp.h"
#include "vdp_render.h"

namespace {

void reg(GenesisVdp *v, int r, int d) { gvdp_write_ctrl(v, (uint16_t)(0x8000 | r << 8 | d)); }
void at(GenesisVdp *v, uint16_t addr) {
    gvdp_write_ctrl(v, (uint16_t)(0x4000 | (addr & 0x3FFF)));
    gvdp_write_ctrl(v, (uint16_t)(addr >> 14));
}

void build_scene(GenesisVdp *v, bool shadow) {
    std::memset(&g_machine, 0, sizeof g_machine);
    qz5_cpu_master = 0;
    gvdp_power_on(v);
    const int regs[][2] = {{0, 0x04}, {1, 0x44}, {2, 0x30}, {3, 0x2C}, {4, 0x07}, {5, 0x54}, {7, 0x01},
                           {11, 0x03}, {12, shadow ? 0x89 : 0x81}, {13, 0x2B}, {15, 0x02}, {16, 0x01},
                           {17, 0x04}, {18, 0x02}};
    for (auto &r : regs) reg(v, r[0], r[1]);
    std::mt19937 rng(7);
    // 512 tiles of mixed patterns, a quarter of their pixels transparent.
    at(v, 0x0000);
    for (int i = 0; i < 512 * 16; ++i) {
        uint16_t w = 0;
        for (int n = 0; n < 4; ++n) w = (uint16_t)(w << 4 | ((rng() & 3) ? (rng() & 15) : 0));
        gvdp_write_data(v, w);
    }
    // Plane A, window and plane B name tables: random tiles, flips, palettes, priorities.
    for (uint16_t base : {0xC000, 0xB000, 0xE000}) {
        at(v, base);
        for (int i = 0; i < 64 * 32; ++i) gvdp_write_data(v, (uint16_t)((rng() & 0xF800) | (rng() % 512)));
    }
    // Per-line horizontal scroll.
    at(v, 0xAC00);
    for (int i = 0; i < 224; ++i) {
        gvdp_write_data(v, (uint16_t)(i * 3));
        gvdp_write_data(v, (uint16_t)(i / 2));
    }
    // 80 linked sprites of mixed sizes across the picture.
    at(v, 0xA800);
    for (int i = 0; i < 80; ++i) {
        gvdp_write_data(v, (uint16_t)(128 + (i * 37) % 224));
        gvdp_write_data(v, (uint16_t)(((rng() & 15) << 8) | (i + 1 < 80 ? i + 1 : 0)));
        gvdp_write_data(v, (uint16_t)((rng() & 0xF800) | (rng() % 512)));
        gvdp_write_data(v, (uint16_t)(128 + (i * 53) % 320));
    }
    for (int c = 0; c < 64; ++c) {
        gvdp_write_ctrl(v, (uint16_t)(0xC000 | c * 2));
        gvdp_write_ctrl(v, 0);
        gvdp_write_data(v, (uint16_t)(rng() & 0x0EEE));
    }
}

void run_frame(GenesisVdp *v) {
    for (int k = 0; k < 262; ++k) {
        const int line = (224 + k) % 262;
        gvdp_line_start(v, line);
        if (line < 224) genesis_compose_line(v, line, genesis_indexed_sink_adapter, &s_direct_pixels, &s_custom_producer);
    }
}

void BM_ComposeFrame(benchmark::State &state) {
    GenesisVdp *v = &g_machine.vdp;
    build_scene(v, state.range(0) != 0);
    for (auto _ : state) {
        run_frame(v);
        benchmark::DoNotOptimize(s_framebuf[100 * 512 + 100]);
    }
    state.SetLabel(state.range(0) ? "shadow/highlight" : "plain");
}
BENCHMARK(BM_ComposeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
