// Widescreen extension: widened rows driven through the VDP ports, the scene
// rules read from poked game RAM, the map stream and the sprite decision.
#include <cstring>

#include "vdp_fixture.h"
#include "widescreen.h"

namespace {

// Work RAM as the scene rules see it through the installed peek.
uint8_t s_test_ram[0x10000];
uint16_t test_peek(uint32_t a) {
    if (a < 0xFF0000) return 0;
    return (uint16_t)(s_test_ram[a & 0xFFFF] << 8 | s_test_ram[(a + 1) & 0xFFFF]);
}

struct WidescreenFixture : VdpFixture {
    void SetUp() override {
        VdpFixture::SetUp();
        std::memset(s_test_ram, 0, sizeof s_test_ram);
        gvdp_ws_set_peek(test_peek);
        s_ws_exact_history.count = s_ws_animated_history.count = 0;
        s_ws_show_valid = 0;
        s_ws_center_sprite = nullptr;
        s_host_sprites = nullptr;
        s_ws_bgdiag = 0;
        s_ws_bar_black = 0;
        s_ws_plane_a_origin = -1;
        s_ws_stream_tile = nullptr;
        s_ws_periodic_planes[0] = s_ws_periodic_planes[1] = 0;
        s_ws_window_rows = s_ws_probe_lines = s_ws_probe_empty = 0;
        run_as_original = 0;
        standard_mode();
        for (int c = 1; c < 16; ++c) solid_tile(c, c);
    }
    void TearDown() override {
        s_ws_extra = 0;
        s_ws_bgdiag = 0;
        gvdp_ws_set_peek(nullptr);
        prepare_widescreen_frame();
    }
    void poke(uint32_t a, uint16_t v) {
        s_test_ram[a & 0xFFFF] = (uint8_t)(v >> 8);
        s_test_ram[(a + 1) & 0xFFFF] = (uint8_t)v;
    }
    void poke8(uint32_t a, uint8_t v) { s_test_ram[a & 0xFFFF] = v; }
    // Plane B at $E000: column c shows tile 1 + c mod 15 (solid colour of that number).
    void plane_b_columns() {
        for (int row = 0; row < 32; ++row)
            for (int c = 0; c < 64; ++c) vram((uint16_t)(0xE000 + row * 128 + c * 2), {(uint16_t)(1 + c % 15)});
    }
    void hscroll(int a, int b) { vram(0xAC00, {(uint16_t)(a & 0x3FF), (uint16_t)(b & 0x3FF)}); }
    void widen(int extra) {
        s_ws_extra = extra;
        s_ws_canvas_w = 0;
    }
    // Native x relative pixel of a rendered widened row.
    static int at(const std::vector<uint8_t> &row, int extra, int x) { return row[(size_t)(extra + x)]; }
};

// ---- planes ------------------------------------------------------------------------

// Plane B (64 cells, tile = 1 + column mod 15) at E = 64: the seam rule and
// the mirror beyond it, by hand: plane x = screen x - scroll.
TEST_F(WidescreenFixture, PlaneBContinuesIntoBothExtraAreasOrMirrorsAtItsSeam) {
    plane_b_columns();
    struct Case {
        const char *name;
        int scroll, x, colour;
    } cases[] = {
        // scroll 0: seam at screen 0, so x -1 mirrors x 0 (column 0) and x -9 mirrors x 8 (column 1).
        {"seam at 0, x -1 mirrors column 0", 0, -1, 1},
        {"seam at 0, x -9 mirrors column 1", 0, -9, 2},
        {"seam at 0, right area is plane x 320 (column 40)", 0, 320, 11},
        {"seam at 0, x 352 is column 44", 0, 352, 15},
        // scroll 100: x -64 is plane x 448-100... = (-164) & 511 = 348, column 43.
        {"scroll 100, x -64 is column 43", 100, -64, 14},
        {"scroll 100, x -1 is plane 411, column 51", 100, -1, 7},
        // scroll 200: right seam h = (319 - 200) & 511 = 119, mask - h = 392: no mirror; x 383 is plane 183, column 22.
        {"scroll 200, x 383 is column 22", 200, 383, 8},
    };
    widen(64);
    for (const Case &c : cases) {
        hscroll(0, c.scroll);
        const auto row = render(40);
        ASSERT_EQ(row.size(), 448u);
        EXPECT_EQ(at(row, 64, c.x), c.colour) << c.name;
    }
}

TEST_F(WidescreenFixture, PlaneASeamAndTheNarrowPlaneCase) {
    // Plane A everywhere tile 3 (colour 3, low priority); plane B empty.
    vram_fill_words(0xC000, 0x0003, 64 * 32);
    widen(64);
    struct Case {
        const char *name;
        int scroll, x, colour;
    } cases[] = {
        // No origin: the seam is plane x 0; scroll 0 puts it at screen 0, so the left area is transparent.
        {"seam at screen 0: left area empty", 0, -1, 0},
        {"seam at screen 0: right area continues", 0, 330, 3},
        // scroll 64 (g = 448, so 512 < 320 + 448): no widening of plane A at all.
        {"narrow plane: left area empty", 64, -10, 0},
        {"narrow plane: right area empty", 64, 330, 0},
        {"narrow plane: native picture drawn", 64, 10, 3},
        // scroll 480 puts the seam at screen -32: x -20 is plane, x -40 is beyond the seam.
        {"seam at -32: inside", 480, -20, 3},
        {"seam at -32: beyond", 480, -40, 0},
    };
    for (const Case &c : cases) {
        hscroll(c.scroll, 0);
        const auto row = render(40);
        EXPECT_EQ(at(row, 64, c.x), c.colour) << c.name;
    }
}

TEST_F(WidescreenFixture, WithNoExtraColumnsTheRowIsTheNativeRow) {
    plane_b_columns();
    hscroll(0, 37);
    const auto native = render(40);
    widen(64);
    const auto wide = render(40);
    ASSERT_EQ(native.size(), 320u);
    ASSERT_EQ(wide.size(), 448u);
    // The native picture is the same wherever plane B's seam falls outside it.
    EXPECT_EQ(hex_row(native, 0, 320), hex_row(wide, 64, 384));
}

TEST_F(WidescreenFixture, HudWindowRowsAndRegister17BlankTheSides) {
    plane_b_columns();
    widen(64);
    reg(18, 0x02);  // window rows 0-15: the HUD band
    auto hud = render(5);
    EXPECT_EQ(at(hud, 64, -64), kIndexBlack);
    EXPECT_EQ(at(hud, 64, -1), kIndexBlack);
    EXPECT_EQ(at(hud, 64, 320), kIndexBlack);
    EXPECT_EQ(at(hud, 64, 383), kIndexBlack);
    auto play = render(100);
    EXPECT_EQ(at(play, 64, -1), 1);   // mirrors column 0
    EXPECT_EQ(at(play, 64, 320), 11);  // column 40
    EXPECT_EQ(s_ws_window_rows, 1);

    reg(18, 0x00);
    struct Case {
        int r17;
        bool left, right;
    } cases[] = {
        {0x02, true, false},   // window left of x 32
        {0x00, false, false},  // no window column
        {0x85, false, true},   // window right of x 80
        {0x93, false, true},   // right of x 304
        {0x94, false, false},  // right of x 320: not inside the native width
        {0x9F, false, false},  // right of x 496: outside it
    };
    for (const Case &c : cases) {
        reg(17, c.r17);
        const auto row = render(100);
        EXPECT_EQ(at(row, 64, -5) == kIndexBlack, c.left) << std::hex << c.r17;
        EXPECT_EQ(at(row, 64, 330) == kIndexBlack, c.right) << std::hex << c.r17;
    }
}

TEST_F(WidescreenFixture, ProbesCountRowsAtScrollLineFourModuloEight) {
    // Plane B filled only in columns 0-39 (the native picture at scroll 0):
    // both 96-pixel sides are empty.
    for (int row = 0; row < 32; ++row) vram_fill_words((uint16_t)(0xE000 + row * 128), 0x0001, 40);
    for (int row = 0; row < 24; ++row) render(row);
    EXPECT_EQ(s_ws_probe_lines, 3);  // rows 4, 12, 20
    EXPECT_EQ(s_ws_probe_empty, 3);

    // Filled across the plane: neither side is empty.
    s_ws_probe_lines = s_ws_probe_empty = 0;
    vram_fill_words(0xE000, 0x0001, 64 * 32);
    for (int row = 0; row < 24; ++row) render(row);
    EXPECT_EQ(s_ws_probe_lines, 3);
    EXPECT_EQ(s_ws_probe_empty, 0);

    // Interlace mode 2: never probed.
    s_ws_probe_lines = 0;
    reg(12, 0x87);
    for (int row = 0; row < 24; ++row) render(row);
    EXPECT_EQ(s_ws_probe_lines, 0);
}

TEST_F(WidescreenFixture, BackgroundDiagnosticShadesPlaneBsSeamColumn) {
    plane_b_columns();
    widen(64);
    vram(0xAC00, {0, 10});  // whole-plane entry: plane B x 0 at screen x 10
    reg(11, 0x03);          // per-line scroll: the diagnostic still takes the whole-plane entry
    vram(0xAC00 + 40 * 4, {0, 200});
    s_ws_bgdiag = 1;
    const auto row = render(40);
    EXPECT_EQ(at(row, 64, 10), 1 + 64);  // column 0, shadowed
    EXPECT_EQ(at(row, 64, 11), 1);
    EXPECT_EQ(at(row, 64, 9), 4);        // plane x 511: column 63
}

// ---- frame preparation -----------------------------------------------------------

TEST_F(WidescreenFixture, SmoothGameplayOnlyWhilePlaying) {
    struct Case {
        uint16_t state, flags, block_a, block_b;
        int original, smooth;
    } cases[] = {
        {1, 0, 0, 0, 0, 1},
        {1, 0x8000, 0, 0, 0, 0},
        {1, 0x7FFF, 0, 0, 0, 1},
        {2, 0, 0, 0, 0, 0},
        {1, 0, 1, 0, 0, 0},
        {1, 0, 0, 1, 0, 0},
        {1, 0, 0, 0, 1, 0},
    };
    for (const Case &c : cases) {
        poke(0xFFF2FA, c.state);
        poke(0xFFF2F0, c.flags);
        poke(0xFFF150, c.block_a);
        poke(0xFFF302, c.block_b);
        run_as_original = c.original;
        g_catchup.left = 1234;
        prepare_widescreen_frame();
        EXPECT_EQ(g_catchup.smooth_gameplay, c.smooth) << c.state << " " << c.flags << " " << c.original;
        EXPECT_EQ(g_catchup.left, c.smooth ? 1234u : 0u);
    }
}

TEST_F(WidescreenFixture, AMirroredSceneTurnsWideningOffForTheFrame) {
    poke(0xFFF0B8, 9);
    // Row 3: columns 0-3 repeated at 56, 55, 54, 53 with the horizontal flip.
    vram(0xC000 + 3 * 128, {0x0201, 0x0202, 0x0203, 0x0204});
    const uint16_t right[4] = {0x0A01, 0x0A02, 0x0A03, 0x0A04};
    for (int k = 0; k < 4; ++k) vram((uint16_t)(0xC000 + 3 * 128 + (56 - k) * 2), {right[k]});
    widen(64);
    prepare_widescreen_frame();
    EXPECT_EQ(s_ws_extra, 0);
    EXPECT_EQ(render(10).size(), 320u);

    // A right-hand entry with bit 10 set is not the mirror.
    vram((uint16_t)(0xC000 + 3 * 128 + 53 * 2), {0x0E04});
    widen(64);
    prepare_widescreen_frame();
    EXPECT_EQ(s_ws_extra, 64);
}

TEST_F(WidescreenFixture, PeriodicPlaneScenes) {
    widen(64);
    struct Case {
        const char *name;
        uint16_t mode;
        uint32_t scene;
        uint16_t other_entry;  // one plane A entry besides the blank $C000 ones
        int a, b;
    } cases[] = {
        {"mode 0, first periodic scene", 0, 0x64000, 0x0001, 1, 1},
        {"mode 0, last periodic scene", 0, 0x64248, 0x0001, 1, 1},
        {"mode 0, past the range", 0, 0x64249, 0x0001, 0, 0},
        {"mode 3, sky pattern $3FE", 3, 0, 0xC3FE, 1, 0},
        {"mode 3, sky pattern $3E7 palette bits 110", 3, 0, 0xC3E7, 1, 0},
        {"mode 3, other pattern", 3, 0, 0xC3FD, 0, 0},
        {"mode 3, wrong bits 13-15", 3, 0, 0xE3FE, 0, 0},
        {"mode 3, only blank entries", 3, 0, 0xC000, 0, 0},
    };
    for (const Case &c : cases) {
        vram_fill_words(0xC000, 0xC000, 64 * 32);
        vram(0xC000 + 700, {c.other_entry});
        poke(0xFFF0B8, c.mode);
        poke(0xFFF276, (uint16_t)(c.scene >> 16));
        poke(0xFFF278, (uint16_t)c.scene);
        prepare_widescreen_frame();
        EXPECT_EQ(s_ws_periodic_planes[0], c.a) << c.name;
        EXPECT_EQ(s_ws_periodic_planes[1], c.b) << c.name;
    }
    // A periodic plane is drawn across the whole row.
    poke(0xFFF0B8, 0);
    poke(0xFFF276, 6);
    poke(0xFFF278, 0x4000);
    prepare_widescreen_frame();
    int start, end;
    ws_plane_span(320, 64, 512, 0, 0, &start, &end);
    EXPECT_EQ(start, -64);
    EXPECT_EQ(end, 384);
}

TEST_F(WidescreenFixture, MapStreamPosition) {
    widen(64);
    struct Case {
        const char *name;
        uint16_t on, b, a, r, top;
        int origin, stream, strip, column, top_row;
    } cases[] = {
        {"a = $FFFF: origin 4b", 1, 8, 0xFFFF, 320, 0x0040, 32, 1, 5, 4, 8},
        {"a = 0: origin 32 + 4b", 1, 16, 0, 4080, 0x01E0, 96, 1, 240, 12, 60},
        {"origin wraps at 512", 1, 120, 0, 0, 0, 0, 1, -15, 0, 0},
        {"r above 4,095: no stream", 1, 8, 0, 4096, 0, 64, 0, 0, 0, 0},
        {"r not a multiple of 16", 1, 8, 0, 328, 0, 64, 0, 0, 0, 0},
        {"b not a multiple of 8", 1, 9, 0, 320, 0, -1, 0, 0, 0, 0},
        {"b above 127", 1, 128, 0, 320, 0, -1, 0, 0, 0, 0},
        {"a neither 0 nor $FFFF", 1, 8, 5, 320, 0, -1, 0, 0, 0, 0},
        {"no stream flag", 0, 8, 0, 320, 0, -1, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        poke(0xFFF26A, c.on);
        poke(0xFFF24A, c.b);
        poke(0xFFF266, c.a);
        poke(0xFFF242, c.r);
        poke(0xFFF140, c.top);
        prepare_widescreen_frame();
        EXPECT_EQ(s_ws_plane_a_origin, c.origin) << c.name;
        EXPECT_EQ(s_ws_stream_tile != nullptr, c.stream != 0) << c.name;
        if (!c.stream) continue;
        EXPECT_EQ(first_map_strip, c.strip) << c.name;
        EXPECT_EQ(first_cache_column, c.column) << c.name;
        EXPECT_EQ(map_top_row, c.top_row) << c.name;
    }
    // Widening off: no origin.
    widen(0);
    prepare_widescreen_frame();
    EXPECT_EQ(s_ws_plane_a_origin, -1);
}

TEST_F(WidescreenFixture, GameOverCentringAndBackdrop) {
    struct Case {
        uint16_t flags, state, timer, phase;
        int active;
    } cases[] = {
        {0x8000, 0, 0, 0, 1},      {0x8000, 0xFFFF, 1, 6, 1}, {0x8000, 0xFFFF, 1, 7, 0},
        {0x8000, 0xFFFF, 0, 0, 0}, {0x0000, 0, 0, 0, 0},      {0x8000, 1, 1, 0, 0},
    };
    widen(64);
    for (const Case &c : cases) {
        poke(0xFFF2F0, c.flags);
        poke(0xFFF2FA, c.state);
        poke(0xFFF2FC, c.timer);
        poke(0xFFF148, c.phase);
        prepare_widescreen_frame();
        EXPECT_EQ(game_over_backdrop_active(), c.active);
        EXPECT_EQ(s_ws_center_sprite != nullptr, c.active != 0);
    }
    EXPECT_TRUE(is_game_over_center_sprite(0xA7E0 | 0x1C, 5, 100));
    EXPECT_FALSE(is_game_over_center_sprite(0xA7E0 | 0x04, 13, 100));
    EXPECT_TRUE(is_game_over_center_sprite(0x8458, 13, -64));
    EXPECT_FALSE(is_game_over_center_sprite(0x0458, 13, -63));
}

TEST_F(WidescreenFixture, GameOverSpritesStayInsideTheNativePicture) {
    poke(0xFFF2F0, 0x8000);  // game over: $FFF2FA = 0
    widen(64);
    prepare_widescreen_frame();
    // A claimed 4 x 2-cell sprite at x -64 beside a visible one, and a claimed
    // 2 x 2-cell sprite straddling the native left edge.
    for (int t = 0; t < 8; ++t) solid_tile(0x458 + t, 5);
    for (int t = 0; t < 4; ++t) solid_tile(0x7E0 + t, 6);
    sprite(0xA800, 0, 50, 13, 1, 0x0458, -64);
    sprite(0xA800, 1, 50, 12, 2, 0x0007, -28);  // 4 x 1 cells over x -28 to 3: touches it
    sprite(0xA800, 2, 70, 5, 0, 0xA7E0, -8);
    ws_decide_sprites();
    const auto row = render_with_sprites(52);
    EXPECT_EQ(at(row, 64, -60), 0);  // the claimed sprite is not drawn
    EXPECT_EQ(at(row, 64, -26), 7);  // its neighbour, partly inside, is
    const auto straddle = render_with_sprites(72);
    EXPECT_EQ(at(straddle, 64, -7), 0);    // the straddling one is cut at the edge...
    EXPECT_EQ(at(straddle, 64, 3), 0x16);  // ...and shows inside it (palette 1, colour 6)
}

TEST_F(WidescreenFixture, FlyerCountdown) {
    widen(64);
    poke(0xFFF278, 0x4020);
    poke(0xFFF276, 0x0006);
    poke(0xFFF226, 5);
    struct Case {
        uint32_t count;
        int x, flip;
    } cases[] = {
        {515, 320, 0}, {510, 322, 1}, {505, 324, 0}, {514, 0, 0}, {516, 0, 0},
        // k = 37: x = (259 + 2) / 4 + 320 = 385, beyond E + 319 = 383.
        {515 - 5 * 37, 0, 0},
        {515 - 5 * 36, 383, 0},
    };
    for (const Case &c : cases) {
        poke(0xFFF27A, (uint16_t)(c.count >> 16));
        poke(0xFFF27C, (uint16_t)c.count);
        prepare_widescreen_frame();
        EXPECT_EQ(s_flyer_x, c.x) << c.count;
        EXPECT_EQ(s_host_sprites != nullptr, c.x != 0) << c.count;
        if (c.x) {
            EXPECT_EQ(s_flyer_flip, c.flip) << c.count;
        }
    }
    // Another scene condition failing: no flyer, host palette reset.
    poke(0xFFF27C, 515);
    poke(0xFF8818, 1);
    prepare_widescreen_frame();
    EXPECT_EQ(s_flyer_x, 0);
    EXPECT_EQ(s_host_palette_enabled, 0);
    EXPECT_EQ(s_host_palette[0], 0xFF000000u);
}

TEST_F(WidescreenFixture, FlyerIsDrawnOnRows120To135WhereNoSpriteIs) {
    widen(64);
    poke(0xFFF278, 0x4020);
    poke(0xFFF276, 0x0006);
    poke(0xFFF226, 5);
    poke(0xFFF27C, 515);
    solid_tile(0x6D6, 3);  // column 0, top
    solid_tile(0x6D7, 3);  // column 0, bottom
    solid_tile(0x6D8, 4);  // column 1, top
    solid_tile(0x6EA, 6);  // mirrored frame: its column 3 shows first
    // A visible 2-cell-wide sprite over native x 316-331 on rows 120-127.
    solid_tile(0x20, 9);
    solid_tile(0x21, 9);
    sprite(0xA800, 0, 120, 4, 0, 0x0020, 316);
    prepare_widescreen_frame();
    ws_decide_sprites();
    auto row = render_with_sprites(120);
    EXPECT_EQ(at(row, 64, 321), 9);  // the sprite keeps its pixels
    EXPECT_EQ(at(row, 64, 333), 4);  // flyer column 1
    EXPECT_EQ(render_with_sprites(128)[64 + 320], 3);
    EXPECT_EQ(render_with_sprites(119)[64 + 320], 0);
    EXPECT_EQ(render_with_sprites(136)[64 + 320], 0);

    poke(0xFFF27C, 510);  // flipped frame at x 322: its column 3 first
    solid_tile(0x6EB, 6);
    prepare_widescreen_frame();
    ws_decide_sprites();
    EXPECT_EQ(render_with_sprites(124)[64 + 322], 9);
    EXPECT_EQ(render_with_sprites(128)[64 + 325], 6);
}

// ---- map stream ------------------------------------------------------------------

// Stream at origin 32 (b = 8, a = $FFFF), r = 320: first strip 5, cache
// column 4, top row 0. Map: strip 5 row 0 is block 2 (matching plane A's
// columns 4-7), strip 4 row 0 is block 3 whose entry 3 is pattern 7.
struct StreamFixture : WidescreenFixture {
    void SetUp() override {
        WidescreenFixture::SetUp();
        poke(0xFFF26A, 1);
        poke(0xFFF24A, 8);
        poke(0xFFF266, 0xFFFF);
        poke(0xFFF242, 320);
        poke8(0xFF4000 + 5 * 16, 2);
        poke8(0xFF4000 + 4 * 16, 3);
        const uint16_t block2[4] = {0x0101, 0x0102, 0x0103, 0x0104};
        for (int k = 0; k < 4; ++k) poke(0xFF0000 + 2 * 32 + k * 2, block2[k]);
        poke(0xFF0000 + 3 * 32 + 3 * 2, 0x0007);
        // Plane A row 0 columns 4-7: the game's bits 14-15 differ and are ignored.
        vram(0xC000 + 4 * 2, {0x4101, 0x0102, 0x0103, 0x8104});
        solid_tile(7, 5);
        widen(64);
        prepare_widescreen_frame();
    }
};

TEST_F(StreamFixture, StreamTileLooksUpTheGamesMap) {
    ASSERT_NE(s_ws_stream_tile, nullptr);
    uint16_t entry = 0;
    // Column -1: strip 4, block column 3; priority from reference column 3.
    ASSERT_EQ(stream_tile(vdp->vram, 0, -1, &entry), 1);
    EXPECT_EQ(entry, 0x8007);
    // Column -2: block column 2 of block 3 (zero), priority from reference column 2.
    ASSERT_EQ(stream_tile(vdp->vram, 0, -2, &entry), 1);
    EXPECT_EQ(entry, 0x0000);
    // Rewritten reference columns: neither candidate matches.
    vram(0xC000 + 5 * 2, {0x0199});
    EXPECT_EQ(stream_tile(vdp->vram, 0, -1, &entry), 0);
}

TEST_F(StreamFixture, ExtendStreamRowDrawsLeftOfTheOrigin) {
    // Plane A scroll -40: e = (40 - 32) & 511 = 8, so the origin column sits at
    // screen x -8 and map column -1 covers screen x -16 to -9.
    hscroll(-40, 0);
    auto row = render(0);
    for (int x = -16; x <= -9; ++x) EXPECT_EQ(at(row, 64, x), 0x05) << x;
    EXPECT_EQ(at(row, 64, -17), 0);
    // A scroll that leaves more than 512 - W pixels left of the screen: nothing.
    hscroll(0, 0);  // e = 480
    row = render(0);
    EXPECT_EQ(at(row, 64, -12), 0);
    // Interlace mode 2: off.
    hscroll(-40, 0);
    reg(12, 0x87);
    row = render(0);
    EXPECT_EQ(at(row, 64, -12), 0);
}

// ---- sprite decision over runs of frames --------------------------------------------

struct Spr {
    int x, y, size;
    uint16_t tile;
};

struct DecisionFixture : WidescreenFixture {
    void SetUp() override {
        WidescreenFixture::SetUp();
        widen(64);
    }
    // Writes the list (linked in order) and decides; returns the shown flags.
    std::vector<int> frame(const std::vector<Spr> &list) {
        for (size_t i = 0; i < list.size(); ++i) {
            const Spr &s = list[i];
            sprite(0xA800, (int)i, s.y, s.size, i + 1 < list.size() ? (int)i + 1 : 0, s.tile, s.x);
        }
        ws_decide_sprites();
        std::vector<int> shown;
        for (size_t i = 0; i < list.size(); ++i) shown.push_back(s_ws_show_valid && s_ws_show[i]);
        return shown;
    }
};

TEST_F(DecisionFixture, SpritesTouchingAVisibleObjectAreShown) {
    const std::vector<Spr> list = {
        {312, 100, 0, 1},  // visible, over x 312-319
        {324, 100, 0, 2},  // wholly right of the picture, 4 pixels from it
        {336, 100, 0, 3},  // touches only the previous one
        {360, 100, 0, 4},  // parked alone
        {312, 236, 0, 5},  // visible at the bottom
        {322, 240, 0, 6},  // touches it, but y above 239
        {312, -4, 0, 7},   // visible at the top
        {322, -9, 0, 8},   // touches it, but wholly above the screen
        {-40, 50, 0, 9},   // parked alone on the left
    };
    EXPECT_EQ(frame(list), (std::vector<int>{1, 1, 1, 0, 1, 0, 1, 0, 0}));
    // Drawn accordingly: the neighbour shows, the parked sprite does not.
    const auto row = render_with_sprites(102);
    EXPECT_EQ(at(row, 64, 326), 2);
    EXPECT_EQ(at(row, 64, 338), 3);
    EXPECT_EQ(at(row, 64, 362), 0);
}

TEST_F(DecisionFixture, ASpriteThatLeftThePictureStaysShown) {
    EXPECT_EQ(frame({{316, 80, 0, 1}}), std::vector<int>{1});
    EXPECT_EQ(frame({{330, 80, 0, 1}}), std::vector<int>{1});  // moved 14, same pattern
    EXPECT_EQ(frame({{350, 80, 0, 1}}), std::vector<int>{0});  // moved 20: a new sprite
}

TEST_F(DecisionFixture, AStillSpriteIsHiddenSixtyFramesAfterItStopped) {
    frame({{316, 80, 0, 1}});
    EXPECT_EQ(frame({{330, 80, 0, 1}}), std::vector<int>{1});  // the frame it moved there
    for (int k = 1; k <= 59; ++k) ASSERT_EQ(frame({{330, 80, 0, 1}}), std::vector<int>{1}) << k;
    EXPECT_EQ(frame({{330, 80, 0, 1}}), std::vector<int>{0});
    EXPECT_EQ(frame({{330, 80, 0, 1}}), std::vector<int>{0});
}

TEST_F(DecisionFixture, AnAnimatedSpriteIsKeptByTheAnimatedHistory) {
    // 2 x 2 cells; the pattern changes every frame, palette and priority do not.
    frame({{310, 60, 5, 0x2010}});
    for (int k = 1; k <= 10; ++k)
        ASSERT_EQ(frame({{321, 60, 5, (uint16_t)(0x2010 + 4 * k)}}), std::vector<int>{1}) << k;
    // Another palette breaks the pairing.
    EXPECT_EQ(frame({{321, 60, 5, 0x4050}}), std::vector<int>{0});
}

TEST_F(DecisionFixture, AnEqualDistancePairingIsVoid) {
    // Two old sprites 10 + 10 away from the new one: no choice.
    frame({{310, 100, 5, 0x0010}, {310, 120, 5, 0x0010}});
    EXPECT_EQ(frame({{320, 110, 5, 0x0030}}), std::vector<int>{0});
    // One old sprite: paired.
    s_ws_exact_history.count = s_ws_animated_history.count = 0;
    frame({{310, 100, 5, 0x0010}});
    EXPECT_EQ(frame({{320, 110, 5, 0x0030}}), std::vector<int>{1});
}

TEST_F(DecisionFixture, AFrameWithoutWideningOrInInterlaceEmptiesTheHistories) {
    frame({{316, 80, 0, 1}});
    widen(0);
    frame({{316, 80, 0, 1}});
    EXPECT_EQ(s_ws_show_valid, 0);
    widen(64);
    EXPECT_EQ(frame({{326, 80, 0, 1}}), std::vector<int>{0});

    frame({{316, 80, 0, 1}});
    reg(12, 0x87);
    frame({{316, 80, 0, 1}});
    EXPECT_EQ(s_ws_show_valid, 0);
    reg(12, 0x81);
    EXPECT_EQ(frame({{326, 80, 0, 1}}), std::vector<int>{0});
}

}  // namespace
