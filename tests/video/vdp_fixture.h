// Small helpers that drive the VDP through its ports, as the 68000 would.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vdp.h"
#include "vdp_render.h"

struct VdpFixture : ::testing::Test {
    GenesisVdp *vdp = &g_machine.vdp;

    void SetUp() override {
        std::memset(&g_machine, 0, sizeof g_machine);
        g_clock.cpu_master = 0;
        g_clock.access_cost = 0;
        g_catchup.left = 0;
        s_ws_extra = 0;
        s_ws_canvas_w = 0;
        s_spr_mask_armed = 0;
        s_unlimited_sprites = 0;
        gvdp_power_on(vdp);
    }

    void reg(int r, int v) { gvdp_write_ctrl(vdp, (uint16_t)(0x8000 | (r << 8) | (v & 0xFF))); }
    // Access command: code CD5..CD0 and address.
    void command(int code, uint16_t addr) {
        gvdp_write_ctrl(vdp, (uint16_t)(((code & 3) << 14) | (addr & 0x3FFF)));
        gvdp_write_ctrl(vdp, (uint16_t)(((code & 0x3C) << 2) | (addr >> 14)));
    }
    void vram(uint16_t addr, std::initializer_list<uint16_t> words) {
        command(1, addr);
        for (uint16_t w : words) gvdp_write_data(vdp, w);
    }
    void vram_fill_words(uint16_t addr, uint16_t word, int count) {
        command(1, addr);
        for (int i = 0; i < count; ++i) gvdp_write_data(vdp, word);
    }
    void cram(int index, uint16_t colour) {
        command(3, (uint16_t)(index * 2));
        gvdp_write_data(vdp, colour);
    }
    void vsram(int index, uint16_t value) {
        command(5, (uint16_t)(index * 2));
        gvdp_write_data(vdp, value);
    }
    // An 8x8 tile whose every pixel has `colour`.
    void solid_tile(int tile, int colour) {
        const uint16_t w = (uint16_t)(colour * 0x1111);
        vram_fill_words((uint16_t)(tile * 32), w, 16);
    }
    // Sprite table entry (y and x in screen pixels, +128 added here).
    void sprite(uint16_t sat, int index, int y, int size, int link, uint16_t tile, int x) {
        vram((uint16_t)(sat + index * 8),
             {(uint16_t)(y + 128), (uint16_t)((size << 8) | link), tile, (uint16_t)(x + 128)});
    }

    // H40, display on, planes 64x32: A at $C000, B at $E000, window $B000,
    // sprites $A800, H scroll $AC00, auto-increment 2, backdrop 0.
    void standard_mode() {
        reg(0, 0x04);
        reg(1, 0x44);
        reg(2, 0x30);
        reg(3, 0x2C);
        reg(4, 0x07);
        reg(5, 0x54);
        reg(7, 0x00);
        reg(11, 0x00);
        reg(12, 0x81);
        reg(13, 0x2B);
        reg(15, 0x02);
        reg(16, 0x01);
        reg(17, 0x00);
        reg(18, 0x00);
    }

    std::vector<uint8_t> render(int row) {
        std::vector<uint8_t> out(kMaxRowWidth, 0xEE);
        const int w = gvdp_render_scanline_body(vdp, row, out.data());
        out.resize((size_t)w);
        return out;
    }
    // Sprite lists for `line` as the frame scheduler builds them, then the row.
    std::vector<uint8_t> render_with_sprites(int row) {
        sprite_parse(vdp, row);
        return render(row);
    }
};

// Indexed row as text: two hex digits per pixel, for compact goldens.
inline std::string hex_row(const std::vector<uint8_t> &row, int from, int to) {
    static const char *k = "0123456789ABCDEF";
    std::string s;
    for (int i = from; i < to; ++i) {
        s += k[row[(size_t)i] >> 4];
        s += k[row[(size_t)i] & 15];
    }
    return s;
}
