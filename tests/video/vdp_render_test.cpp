// Scanline renderer: planes, scrolling, window, priority, shadow/highlight.
#include "row_sink.h"
#include "vdp_fixture.h"

namespace {

struct Render : VdpFixture {
    void SetUp() override {
        VdpFixture::SetUp();
        standard_mode();
    }
    // Tile whose row r, pixel i has colour ((3r + i) mod 15) + 1.
    void ramp_tile(int tile) {
        command(1, (uint16_t)(tile * 32));
        for (int r = 0; r < 8; ++r) {
            uint32_t bits = 0;
            for (int i = 0; i < 8; ++i) bits = bits << 4 | (uint32_t)((3 * r + i) % 15 + 1);
            gvdp_write_data(vdp, (uint16_t)(bits >> 16));
            gvdp_write_data(vdp, (uint16_t)bits);
        }
    }
    // Tile whose row r is solid colour r + 1.
    void row_tile(int tile) {
        command(1, (uint16_t)(tile * 32));
        for (int r = 0; r < 8; ++r) {
            gvdp_write_data(vdp, (uint16_t)((r + 1) * 0x1111));
            gvdp_write_data(vdp, (uint16_t)((r + 1) * 0x1111));
        }
    }
    void fill_plane(uint16_t base, uint16_t entry, int cells = 64 * 32) { vram_fill_words(base, entry, cells); }
    void hscroll(int a, int b) { vram(0xAC00, {(uint16_t)a, (uint16_t)b}); }
};

TEST_F(Render, ScrolledRampGolden) {
    ramp_tile(1);
    fill_plane(0xC000, 0x0001);
    hscroll(3, 0);
    // Row 0 holds colours 1..8; scrolled right by 3 the row starts at pixel 5.
    EXPECT_EQ(hex_row(render(0), 0, 16), "06070801020304050607080102030405");
    // Palette 1, both flips, vertical scroll 2: row 0 shows tile row 7-2 = 5,
    // colours (15+i) mod 15 + 1 = i + 1 reversed.
    fill_plane(0xC000, 0x1801 | 0x2000);
    hscroll(0, 0);
    vsram(0, 2);
    gvdp_line_start(vdp, 0);
    EXPECT_EQ(hex_row(render(0), 0, 8), "1817161514131211");
}

TEST_F(Render, ScrollFormulaOverRowsAndOffsets) {
    ramp_tile(1);
    fill_plane(0xC000, 0x0001);
    struct Case { int hs, vs, flags; };
    const Case cases[] = {{0, 0, 0}, {5, 0, 0}, {1023, 7, 0}, {200, 300, 0x0800}, {17, 9, 0x1000}, {8, 8, 0x1800}};
    for (const Case &c : cases) {
        fill_plane(0xC000, (uint16_t)(0x0001 | c.flags));
        hscroll(c.hs, 0);
        vsram(0, (uint16_t)c.vs);
        gvdp_line_start(vdp, 0);
        for (int row : {0, 3, 100, 223}) {
            const auto out = render(row);
            ASSERT_EQ(out.size(), 320u);
            for (int x = 0; x < 320; ++x) {
                int r = (row + c.vs) & 7, i = (x - c.hs) & 7;
                if (c.flags & 0x1000) r = 7 - r;
                if (c.flags & 0x0800) i = 7 - i;
                ASSERT_EQ(out[(size_t)x], (3 * r + i) % 15 + 1) << "hs " << c.hs << " vs " << c.vs << " row " << row << " x " << x;
            }
        }
    }
}

TEST_F(Render, RunsOfOneEntryFollowFlipsPaletteAndVramChanges) {
    ramp_tile(1);
    fill_plane(0xC000, 0x0001);
    vram(0xC000 + 2 * 2, {0x0801, 0x0001, 0x2001});  // cells 2-4: flipped, plain, palette 1
    hscroll(0, 0);
    const std::string plain = "0102030405060708", flipped = "0807060504030201";
    EXPECT_EQ(hex_row(render(0), 0, 40), plain + plain + flipped + plain + "1112131415161718");
    // One other entry inside a long run (cells 5-12 the same, 13 different).
    vram(0xC000 + 13 * 2, {0x2001});
    EXPECT_EQ(hex_row(render(0), 96, 120), plain + "1112131415161718" + plain);
    // Tile row 0 rewritten through the port between two lines.
    vram(32, {0x9999, 0x9999});
    EXPECT_EQ(hex_row(render(0), 0, 40), "0909090909090909090909090909090909090909090909090909090909090909"
                                         "1919191919191919");
    // Stored straight into VRAM, as a state load does.
    const uint8_t bytes[4] = {0xAB, 0xCD, 0xEF, 0x12};
    std::memcpy(vdp->vram + 32, bytes, 4);
    EXPECT_EQ(hex_row(render(0), 0, 40), "0A0B0C0D0E0F0102" "0A0B0C0D0E0F0102" "02010F0E0D0C0B0A"
                                         "0A0B0C0D0E0F0102" "1A1B1C1D1E1F1112");
}

TEST_F(Render, H32WideplaneWrapsAt512) {
    reg(12, 0x00);  // H32; the sprite table base keeps bit 9 here
    solid_tile(1, 3);
    solid_tile(2, 9);
    fill_plane(0xC000, 0x0001);
    vram(0xC000 + 63 * 2, {0x0002});  // last column of row 0
    hscroll(1, 0);
    const auto out = render(0);
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(hex_row(out, 0, 3), "090303");
}

TEST_F(Render, TwoCellVerticalScrollColumnsAreFixedToTheScreen) {
    row_tile(1);
    fill_plane(0xC000, 0x0001);
    reg(11, 0x04);
    for (int c = 0; c < 20; ++c) vsram(2 * c, (uint16_t)c);
    hscroll(4, 0);
    gvdp_line_start(vdp, 0);
    const auto out = render(0);
    // Column c shows tile row (0 + c) mod 8, whatever the horizontal scroll.
    EXPECT_EQ(hex_row(out, 14, 18), "01010202");
    EXPECT_EQ(hex_row(out, 316, 320), "04040404");  // column 19: row 3
}

TEST_F(Render, WindowColumnsAndRows) {
    solid_tile(1, 3);
    solid_tile(2, 5);
    fill_plane(0xC000, 0x0001);
    vram_fill_words(0xB000, 0x0002, 64 * 32);
    struct Case { int r17, r18, row; const char *cells; };  // one letter per 16 px: W window, A plane A
    const Case cases[] = {
        {0x02, 0x00, 0, "WWAAAAAAAAAAAAAAAAAA"},
        {0x82, 0x00, 0, "AAWWWWWWWWWWWWWWWWWW"},
        {0x00, 0x01, 7, "WWWWWWWWWWWWWWWWWWWW"},
        {0x00, 0x01, 8, "AAAAAAAAAAAAAAAAAAAA"},
        {0x00, 0x81, 8, "WWWWWWWWWWWWWWWWWWWW"},
        {0x9F, 0x00, 0, "AAAAAAAAAAAAAAAAAAAA"},  // right of 496: outside the picture
    };
    for (const Case &c : cases) {
        reg(17, c.r17);
        reg(18, c.r18);
        const auto out = render(c.row);
        std::string got;
        for (int x = 0; x < 320; x += 16) got += out[(size_t)x] == 5 ? 'W' : out[(size_t)x] == 3 ? 'A' : '?';
        EXPECT_EQ(got, c.cells) << "r17 " << c.r17 << " r18 " << c.r18 << " row " << c.row;
    }
}

// Winner by the priority order: high sprite, high A, high B, low sprite, low A,
// low B, backdrop; transparent pixels never win.
TEST_F(Render, PriorityOrderOverAllLayerCombinations) {
    solid_tile(1, 1);
    solid_tile(2, 2);
    solid_tile(3, 3);
    reg(7, 0x05);
    enum { kNone, kLow, kHigh, kClearHigh };
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 3; ++b)
            for (int s = 0; s < 3; ++s) {
                const uint16_t ea = a == kNone ? 0 : (uint16_t)((a == kLow ? 0 : 0x8000) | 0x2000 | (a == kClearHigh ? 0 : 1));
                const uint16_t eb = b == kNone ? 0 : (uint16_t)((b == kHigh ? 0x8000 : 0) | 0x4002);
                fill_plane(0xC000, ea);
                fill_plane(0xE000, eb);
                vram_fill_words(0xA800, 0, 8);
                if (s != kNone) sprite(0xA800, 0, 0, 0, 0, (uint16_t)((s == kHigh ? 0x8000 : 0) | 0x6003), 0);
                struct { bool on, high; uint8_t v; } layers[] = {
                    {s == kNone ? false : true, s == kHigh, 0x33},
                    {a == kLow || a == kHigh, a == kHigh, 0x11},
                    {b != kNone, b == kHigh, 0x22},
                };
                auto winner = [&](int first_layer) {
                    for (bool high : {true, false})
                        for (int l = first_layer; l < 3; ++l)
                            if (layers[l].on && layers[l].high == high) return layers[l].v;
                    return (uint8_t)0x05;
                };
                const auto out = render_with_sprites(0);
                // The priority table names the same winner.
                const int cls_a = a == kNone ? 0 : a == kLow ? 1 : a == kHigh ? 3 : 2;
                const int cls_b = b == kNone ? 0 : b == kLow ? 1 : 3;
                const int spr = s == kNone ? 0 : s == kLow ? 1 : 3;
                const uint8_t sel = s_layer_select[spr * 16 + cls_a + 4 * cls_b];
                const uint8_t by_layer[4] = {0x05, 0x22, 0x11, 0x33};
                EXPECT_EQ(by_layer[sel & 3], winner(0));
                EXPECT_EQ(out[3], winner(0)) << "a " << a << " b " << b << " s " << s;
                EXPECT_EQ(out[12], winner(1)) << "a " << a << " b " << b;
            }
}

struct ShadowCase {
    const char *name;
    uint16_t a;        // plane A entry
    uint16_t sprite0;  // tile word of the sprite at x 0 (0 = none)
    uint16_t sprite1;  // second sprite at the same place (0 = none)
    uint8_t want;
};

TEST_F(Render, ShadowHighlightCases) {
    solid_tile(1, 1);
    solid_tile(2, 14);
    solid_tile(3, 15);
    solid_tile(4, 3);
    reg(12, 0x89);
    reg(7, 0x05);
    const ShadowCase cases[] = {
        {"low plane shadowed", 0x2001, 0, 0, 0x51},
        {"high plane normal", 0xA001, 0, 0, 0x11},
        {"backdrop shadowed", 0x0000, 0, 0, 0x45},
        {"clear high A keeps low sprite normal", 0x8000, 0x4004, 0, 0x23},
        {"low sprite shadowed", 0x0000, 0x4004, 0, 0x63},
        {"low sprite colour 14 normal", 0x0000, 0x4002, 0, 0x2E},
        {"high sprite normal", 0x2001, 0xC004, 0, 0x23},
        {"shadow op on low plane", 0x2001, 0x6003, 0, 0x51},
        {"highlight op on low plane", 0x2001, 0x6002, 0, 0x11},
        {"highlight op on high plane", 0xA001, 0xE002, 0, 0x91},
        {"low highlight op on high plane", 0xA001, 0x6002, 0, 0x11},
        {"high shadow op on high plane", 0xA001, 0xE003, 0, 0x51},
        {"low shadow op on high plane", 0xA001, 0x6003, 0, 0x11},
        {"shadow op hides later sprite", 0x2001, 0x6003, 0x4004, 0x51},
    };
    for (const ShadowCase &c : cases) {
        fill_plane(0xC000, c.a);
        vram_fill_words(0xA800, 0, 16);
        if (c.sprite0) sprite(0xA800, 0, 0, 0, c.sprite1 ? 1 : 0, c.sprite0, 0);
        if (c.sprite1) sprite(0xA800, 1, 0, 0, 0, c.sprite1, 0);
        EXPECT_EQ(render_with_sprites(0)[4], c.want) << c.name;
    }
    // Without shadow/highlight palette 3 colours 14 and 15 are plain colours.
    reg(12, 0x81);
    fill_plane(0xC000, 0);
    vram_fill_words(0xA800, 0, 16);
    sprite(0xA800, 0, 0, 0, 1, 0x6002, 0);
    sprite(0xA800, 1, 0, 0, 0, 0x6003, 8);
    const auto out = render_with_sprites(0);
    EXPECT_EQ(hex_row(out, 6, 10), "3E3E3F3F");
}

// Extra columns on both sides (the widescreen hooks): the picture keeps its
// origin in the middle and the odd-width tail composes like the rest.
TEST_F(Render, WidenedRowGeometry) {
    solid_tile(1, 1);
    fill_plane(0xC000, 0x2001);
    reg(12, 0x89);
    // Scrolled 100 pixels left: plane A's seam lies 100 pixels left of the
    // picture, outside the widened row.
    hscroll(0x400 - 100, 0);
    s_ws_extra = 4;
    s_ws_canvas_w = 340;
    const RowGeometry g = gvdp_row_geometry(vdp);
    EXPECT_EQ(g.width, 340);
    EXPECT_EQ(g.pad, 6);
    EXPECT_EQ(g.origin, 10);
    const auto out = render(0);
    ASSERT_EQ(out.size(), 340u);
    EXPECT_EQ(hex_row(out, 4, 8), "00005151");   // bars show the backdrop index
    EXPECT_EQ(hex_row(out, 332, 336), "51510000");
    for (int k = 6; k < 334; ++k) ASSERT_EQ(out[(size_t)k], 0x51) << k;
    s_ws_extra = 0;
    s_ws_canvas_w = 0;
}

TEST_F(Render, DisplayDisabledShowsBackdrop) {
    solid_tile(1, 1);
    fill_plane(0xC000, 0x0001);
    reg(7, 0x2A);
    reg(1, 0x04);
    const auto out = render(10);
    ASSERT_EQ(out.size(), 320u);
    for (uint8_t v : out) ASSERT_EQ(v, 0x2A);
}

TEST_F(Render, MidLineToggleKinds) {
    solid_tile(1, 1);
    fill_plane(0xC000, 0x0001);
    reg(7, 0x05);
    uint8_t idx[kMaxRowWidth];
    uint32_t argb[kMaxRowWidth];

    // Switched off at x 26: the row is drawn up to 26, backdrop after.
    vdp->toggle_line = 4;
    vdp->toggle_x0 = 26;
    vdp->toggle_x1 = 320;
    vdp->toggle_kind = 1;
    reg(1, 0x04);
    NativeRowJob job{vdp, 4, idx, nullptr, 0, 0, argb, 0};
    native_row_prepare(&job);
    EXPECT_EQ(job.width, 320);
    EXPECT_EQ(idx[25], 0x01);
    EXPECT_EQ(idx[26], 0x05);
    EXPECT_EQ(idx[319], 0x05);
    EXPECT_EQ(vdp->regs[1] & 0x40, 0);

    // Switched on at x 40: backdrop before, then the picture.
    reg(1, 0x44);
    vdp->toggle_line = 5;
    vdp->toggle_x0 = 0;
    vdp->toggle_x1 = 40;
    vdp->toggle_kind = 0;
    job = {vdp, 5, idx, nullptr, 0, 0, argb, 0};
    native_row_prepare(&job);
    EXPECT_EQ(idx[39], 0x05);
    EXPECT_EQ(idx[40], 0x01);
    EXPECT_EQ(vdp->toggle_line, -1);

    // Switched on after the active part: the whole row is blank.
    vdp->toggle_line = 6;
    vdp->toggle_x0 = 320;
    vdp->toggle_x1 = 320;
    vdp->toggle_kind = 2;
    job = {vdp, 6, idx, nullptr, 0, 0, argb, 0};
    native_row_prepare(&job);
    EXPECT_EQ(idx[0], 0x05);
    EXPECT_EQ(idx[319], 0x05);
    EXPECT_EQ(vdp->regs[1] & 0x40, 0x40);
    EXPECT_EQ(vdp->toggle_line, -1);
}

std::vector<std::vector<uint32_t>> g_rows;
std::vector<uint32_t> g_lines;
void capture_sink(void *, uint32_t line, const uint32_t *row, int32_t count) {
    g_lines.push_back(line);
    g_rows.emplace_back(row, row + count);
}

TEST_F(Render, InterlaceGivesTwoRowsOfTallCells) {
    reg(12, 0x87);
    for (int c = 1; c < 16; ++c) cram(c, (uint16_t)((c & 7) << 1 | (c >> 3) << 5));
    // Tile 1 of 64 bytes (16 rows), row r solid colour r mod 15 + 1.
    command(1, 64);
    for (int r = 0; r < 16; ++r)
        for (int w = 0; w < 2; ++w) gvdp_write_data(vdp, (uint16_t)((r % 15 + 1) * 0x1111));
    fill_plane(0xC000, 0x0001);
    EXPECT_EQ(gvdp_output_height(vdp), 448);
    g_rows.clear();
    g_lines.clear();
    genesis_compose_line(vdp, 7, capture_sink, nullptr, nullptr);
    ASSERT_EQ(g_lines, (std::vector<uint32_t>{14, 15}));
    EXPECT_EQ(g_rows[0][100], s_cram_argb[15]);
    EXPECT_EQ(g_rows[1][100], s_cram_argb[1]);  // row 15 wraps the colour to 1
    EXPECT_NE(s_cram_argb[15], s_cram_argb[1]);
}

}  // namespace
