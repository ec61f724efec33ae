// Widened frames against native ones, and the per-frame sprite decision with
// 80 listed sprites and full histories.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "vdp.h"
#include "vdp_render.h"
#include "widescreen.h"

namespace {

void reg(GenesisVdp *v, int r, int d) { gvdp_write_ctrl(v, (uint16_t)(0x8000 | r << 8 | d)); }
void at(GenesisVdp *v, uint16_t addr) {
    gvdp_write_ctrl(v, (uint16_t)(0x4000 | (addr & 0x3FFF)));
    gvdp_write_ctrl(v, (uint16_t)(addr >> 14));
}

// A gameplay-like scene: HUD window band, both planes filled across their
// width and scrolled per line, 80 sprites spread over the widened picture.
void build_scene(GenesisVdp *v) {
    std::memset(&g_machine, 0, sizeof g_machine);
    gvdp_power_on(v);
    const int regs[][2] = {{0, 0x04}, {1, 0x44}, {2, 0x30}, {3, 0x2C}, {4, 0x07}, {5, 0x54}, {7, 0x01},
                           {11, 0x03}, {12, 0x81}, {13, 0x2B}, {15, 0x02}, {16, 0x01}, {17, 0x00}, {18, 0x02}};
    for (auto &r : regs) reg(v, r[0], r[1]);
    std::mt19937 rng(7);
    at(v, 0x0000);
    for (int i = 0; i < 512 * 16; ++i) {
        uint16_t w = 0;
        for (int n = 0; n < 4; ++n) w = (uint16_t)(w << 4 | ((rng() & 3) ? (rng() & 15) : 0));
        gvdp_write_data(v, w);
    }
    for (uint16_t base : {0xC000, 0xB000, 0xE000}) {
        at(v, base);
        for (int i = 0; i < 64 * 32; ++i) gvdp_write_data(v, (uint16_t)((rng() & 0xF800) | (rng() % 512)));
    }
    at(v, 0xAC00);
    for (int i = 0; i < 224; ++i) {
        gvdp_write_data(v, (uint16_t)(0x3FF & -(100 + i / 4)));
        gvdp_write_data(v, (uint16_t)(0x3FF & -(50 + i / 8)));
    }
    at(v, 0xA800);
    for (int i = 0; i < 80; ++i) {
        gvdp_write_data(v, (uint16_t)(128 + (i * 37) % 224));
        gvdp_write_data(v, (uint16_t)(((rng() & 15) << 8) | (i + 1 < 80 ? i + 1 : 0)));
        gvdp_write_data(v, (uint16_t)((rng() & 0xF800) | (rng() % 512)));
        gvdp_write_data(v, (uint16_t)(128 - 96 + (i * 53) % 512));
    }
}

void BM_RenderFrame(benchmark::State &state) {
    GenesisVdp *v = &g_machine.vdp;
    build_scene(v);
    s_ws_extra = (int)state.range(0);
    s_ws_canvas_w = 0;
    ws_decide_sprites();
    static uint8_t row[kMaxRowWidth];
    for (auto _ : state) {
        for (int line = 0; line < 224; ++line) {
            sprite_parse(v, line);
            gvdp_render_scanline_body(v, line, row);
        }
        benchmark::DoNotOptimize(row[100]);
    }
    state.SetLabel(state.range(0) ? "widened" : "native");
    s_ws_extra = 0;
}
BENCHMARK(BM_RenderFrame)->Arg(0)->Arg(64)->Arg(96)->Unit(benchmark::kMicrosecond);

void BM_DecideSprites(benchmark::State &state) {
    GenesisVdp *v = &g_machine.vdp;
    build_scene(v);
    s_ws_extra = 96;
    // Full histories: the same 80 sprites last frame.
    ws_decide_sprites();
    for (WsSpriteHistory *h : {&s_ws_exact_history, &s_ws_animated_history}) {
        h->count = 80;
        for (int i = 0; i < 80; ++i) h->rec[i] = WsSprite{(i * 53) % 512 - 96, (i * 37) % 224, 16, 16, 0x0100, 3, 5};
    }
    const WsSpriteHistory exact = s_ws_exact_history, animated = s_ws_animated_history;
    for (auto _ : state) {
        s_ws_exact_history = exact;
        s_ws_animated_history = animated;
        ws_decide_sprites();
        benchmark::DoNotOptimize(s_ws_show[5]);
    }
    s_ws_extra = 0;
}
BENCHMARK(BM_DecideSprites)->Unit(benchmark::kMicrosecond);

}  // namespace
