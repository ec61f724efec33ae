// The menu's drawing primitives and panel layout on plain ARGB buffers,
// checked against hand-computed pixels and the Genesis theme's colours.
#include <gtest/gtest.h>

#include <vector>

#include "runtime_ui.h"

namespace {

struct Canvas {
    int w, h;
    std::vector<uint32_t> px;
    Canvas(int width, int height, uint32_t fill) : w(width), h(height), px((size_t)width * height, fill) {}
    uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
    uint32_t *data() { return px.data(); }
    int stride() const { return w * 4; }
};

// Genesis theme colours, each channel trunc(value * 255).
constexpr uint32_t kAccent2 = 0xFF16A1E6;  // 0.09, 0.635, 0.902
constexpr uint32_t kBar = 0xFF1F2C43;      // 0.122, 0.173, 0.263

TEST(MenuDraw, BlendedRectByHand) {
    Canvas c(8, 4, 0xFF336699);
    rect(c.data(), c.w, c.h, c.stride(), 2, 1, 3, 2, 0xFF8000, 100);
    // (100 * ch + 155 * old) / 255, truncated.
    const uint32_t r = (100 * 0xFF + 155 * 0x33) / 255, g = (100 * 0x80 + 155 * 0x66) / 255,
                   b = (100 * 0x00 + 155 * 0x99) / 255;
    EXPECT_EQ(c.at(2, 1), 0xFF000000u | r << 16 | g << 8 | b);
    EXPECT_EQ(c.at(4, 2), c.at(2, 1));
    EXPECT_EQ(c.at(5, 1), 0xFF336699u);
    EXPECT_EQ(c.at(2, 3), 0xFF336699u);
    // Clipped at the buffer's edges, opaque fill.
    rect(c.data(), c.w, c.h, c.stride(), -3, -3, 5, 5, 0x123456, 255);
    EXPECT_EQ(c.at(0, 0), 0xFF123456u);
    EXPECT_EQ(c.at(1, 1), 0xFF123456u);
    EXPECT_EQ(c.at(2, 0), 0xFF336699u);
}

TEST(MenuDraw, OutlineBands) {
    Canvas c(10, 10, 0xFF000000);
    outline(c.data(), c.w, c.h, c.stride(), 1, 1, 8, 6, 2, 0xFFFFFF);
    EXPECT_EQ(c.at(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(c.at(8, 6), 0xFFFFFFFFu);
    EXPECT_EQ(c.at(2, 4), 0xFFFFFFFFu);
    EXPECT_EQ(c.at(3, 3), 0xFF000000u);
    EXPECT_EQ(c.at(9, 1), 0xFF000000u);
}

// An L: the left column lit on all seven rows and the bottom row across.
void expect_L(const Canvas &c, int x, int y, int s) {
    for (int r = 0; r < 7; ++r)
        for (int col = 0; col < 5; ++col) {
            const bool lit = col == 0 || r == 6;
            for (int dy = 0; dy < s; ++dy)
                for (int dx = 0; dx < s; ++dx)
                    EXPECT_EQ(c.at(x + col * s + dx, y + r * s + dy), lit ? 0xFFFFFFFFu : 0xFF000000u)
                        << "col " << col << " row " << r;
        }
}

TEST(MenuDraw, TextGlyphsCapitalsUtf8AndLimit) {
    Canvas c(64, 24, 0xFF000000);
    draw_text(c.data(), c.w, c.h, c.stride(), 3, 2, 1, 0xFFFFFF, "l", 64);
    expect_L(c, 3, 2, 1);
    Canvas d(64, 24, 0xFF000000);
    draw_text(d.data(), d.w, d.h, d.stride(), 3, 2, 2, 0xFFFFFF, "\xC3\xA9L", 64);
    expect_L(d, 3, 2, 2);  // the two-byte character takes no space
    EXPECT_EQ(text_width("\xC3\xA9L", 2), 12);
    // The second glyph ends at 3 + 6 + 5 = 14: a limit of 13 drops it whole.
    Canvas e(64, 24, 0xFF000000);
    draw_text(e.data(), e.w, e.h, e.stride(), 3, 2, 1, 0xFFFFFF, "LL", 13);
    for (int y = 0; y < 24; ++y)
        for (int x = 9; x < 64; ++x) EXPECT_EQ(e.at(x, y), 0xFF000000u);
    draw_text(e.data(), e.w, e.h, e.stride(), 3, 2, 1, 0xFFFFFF, "LL", 14);
    expect_L(e, 9, 2, 1);
}

TEST(MenuDraw, TabAndQuoteUseTheFallbackGlyph) {
    EXPECT_EQ(kMenuFont5x7['"' - 32], 0x100420A2EULL);
    EXPECT_EQ(kMenuFont5x7['?' - 32], 0x100420A2EULL);
    Canvas a(16, 10, 0xFF000000), b(16, 10, 0xFF000000);
    draw_text(a.data(), a.w, a.h, a.stride(), 1, 1, 1, 0xFFFFFF, "\t", 16);
    draw_text(b.data(), b.w, b.h, b.stride(), 1, 1, 1, 0xFFFFFF, "?", 16);
    EXPECT_EQ(a.px, b.px);
    EXPECT_EQ(a.at(2, 1), 0xFFFFFFFFu);  // the top of the question mark
}

tarvex_runtime_ui *open_menu(void) {
    static const tarvex_runtime_ui_item item = {"x", "Page", "Item", "", kUiAction, 0, 0, 0, nullptr, 0, nullptr};
    tarvex_runtime_ui_host host{};
    host.menu_title = "Genesis runtime settings";
    host.items = &item;
    host.item_count = 1;
    tarvex_runtime_ui *ui = tarvex_runtime_ui_create(&host);
    tarvex_runtime_ui_open(ui);
    return ui;
}

struct PanelCase {
    int w, h, panel_x, panel_w, unit, header;  // header: 38u, or 48u with a second line
};

TEST(MenuDraw, PanelGeometryDimAndColours) {
    const PanelCase cases[] = {{320, 224, 38, 244, 1, 38}, {640, 448, 76, 488, 2, 76}, {200, 150, 6, 188, 1, 48}};
    for (const PanelCase &pc : cases) {
        SCOPED_TRACE(pc.w);
        tarvex_runtime_ui *ui = open_menu();
        Canvas c(pc.w, pc.h, 0xFFFFFFFF);
        tarvex_runtime_ui_render_argb8888(ui, c.data(), c.w, c.h, c.stride());
        const int u = pc.unit, top = 6 * u, bottom = pc.h - 6 * u - 1;
        // Outline corners and edges in the title colour.
        EXPECT_EQ(c.at(pc.panel_x, top), kAccent2);
        EXPECT_EQ(c.at(pc.panel_x + pc.panel_w - 1, bottom), kAccent2);
        // Outside the panel: white under the default dim (alpha 130) is 125.
        EXPECT_EQ(c.at(pc.panel_x - 1, pc.h / 2), 0xFF7D7D7Du);
        EXPECT_EQ(c.at(pc.panel_x + pc.panel_w, pc.h / 2), 0xFF7D7D7Du);
        EXPECT_EQ(c.at(pc.panel_x, top - 1), 0xFF7D7D7Du);
        // Inside: the panel colour (17, 23, 37) at alpha 238 over the dimmed 125.
        const uint32_t r = (238 * 17 + 17 * 125) / 255, g = (238 * 23 + 17 * 125) / 255,
                       b = (238 * 37 + 17 * 125) / 255;
        EXPECT_EQ(c.at(pc.panel_x + 2 * u, pc.h / 2), 0xFF000000u | r << 16 | g << 8 | b);
        // The selection bar of the first page row, from PX + 4u.
        EXPECT_EQ(c.at(pc.panel_x + 4 * u, pc.header - 3 * u), kBar);
        EXPECT_NE(c.at(pc.panel_x + 4 * u, pc.header - 3 * u - 1), kBar);
        tarvex_runtime_ui_destroy(ui);
    }
}

// At 320 x 224 the page list's hint (47 glyphs) is wider than the 228-pixel
// box (38 glyphs): it wraps after "CHANGE", and the footer grows a line
// upwards. A two-line status grows it once more; its lines are right-aligned.
TEST(MenuDraw, LongFooterAndStatusWrapInsideThePanel) {
    constexpr uint32_t kMuted = 0xFF7E8AA3;  // text_muted 0.498, 0.545, 0.643
    tarvex_runtime_ui *ui = open_menu();
    struct Case {
        const char *status;
        int divider_y, hint_y;  // LB - 4u and LB + 3u, LB = 190 - 9 per extra line
    } cases[] = {{nullptr, 177, 184}, {"Press again to restart. Current progress will be lost.", 168, 175}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.divider_y);
        if (k.status) tarvex_runtime_ui_set_status(ui, k.status, 180);
        Canvas c(320, 224, 0xFF000000);
        tarvex_runtime_ui_render_argb8888(ui, c.data(), c.w, c.h, c.stride());
        EXPECT_EQ(c.at(46, k.divider_y), 0xFF25344Bu) << "footer divider (border 0.149, 0.204, 0.298)";
        // "U" of "UP/DOWN" (row 0 = 10001) on the first line, "E" of "ENTER
        // ACCEPT" (row 0 = 11111) at the left of the second.
        EXPECT_EQ(c.at(46, k.hint_y), kMuted);
        EXPECT_NE(c.at(47, k.hint_y), kMuted);
        for (int x = 46; x < 51; ++x) EXPECT_EQ(c.at(x, k.hint_y + 9), kMuted) << x;
        // Nothing of the footer lies right of IR (274) or left of IL (46).
        for (int y = k.hint_y; y < 217; ++y) {  // row 217 is the outline
            for (int x = 274; x < 282; ++x) EXPECT_NE(c.at(x, y), kMuted) << x << "," << y;
            for (int x = 38 + 1; x < 46; ++x) EXPECT_NE(c.at(x, y), kAccent2) << x << "," << y;
        }
        if (k.status) {
            // "Press again to restart. Current" (31 glyphs, 186 pixels) from
            // 274 - 186 = 88 at y 197; "progress will be lost." (22) from 142
            // at y 206, its "." lit in columns 1-2 of rows 5-6 at 268.
            EXPECT_EQ(c.at(88, 197), kAccent2);
            EXPECT_EQ(c.at(142, 206), kAccent2);
            EXPECT_EQ(c.at(269, 211), kAccent2);
            EXPECT_EQ(c.at(270, 212), kAccent2);
        }
    }
    tarvex_runtime_ui_destroy(ui);
}

// An interlaced 320 x 448 frame: two units down, but the 2-unit panel (512
// with its margins) does not fit across, so the panel is 244 wide at x 38
// (unit 1 across) and 448 - 24 high from y 12; glyph cells are 1 x 2.
TEST(MenuDraw, NarrowTallFrameKeepsThePanelWidth) {
    tarvex_runtime_ui *ui = open_menu();
    Canvas c(320, 448, 0xFFFFFFFF);
    tarvex_runtime_ui_render_argb8888(ui, c.data(), c.w, c.h, c.stride());
    EXPECT_EQ(c.at(38, 12), kAccent2);
    EXPECT_EQ(c.at(38, 13), kAccent2);
    EXPECT_EQ(c.at(281, 435), kAccent2);
    EXPECT_EQ(c.at(37, 200), 0xFF7D7D7Du);
    EXPECT_EQ(c.at(282, 200), 0xFF7D7D7Du);
    EXPECT_NE(c.at(39, 200), kAccent2) << "the left band is one pixel across";
    EXPECT_NE(c.at(38, 14), 0xFF7D7D7Du);
    // "S" of the title "Settings" at (46, 28): row 0 = 01111 over rows 28-29.
    for (int y = 28; y < 30; ++y) {
        EXPECT_NE(c.at(46, y), kAccent2) << y;
        for (int x = 47; x < 51; ++x) EXPECT_EQ(c.at(x, y), kAccent2) << x << "," << y;
    }
    // The first page row's bar from HH - 3u = 76 - 6 = 70, from x 42.
    EXPECT_EQ(c.at(42, 70), kBar);
    EXPECT_NE(c.at(42, 69), kBar);
    tarvex_runtime_ui_destroy(ui);
}

TEST(MenuDraw, ClosedMenuDrawsNothing) {
    tarvex_runtime_ui *ui = open_menu();
    tarvex_runtime_ui_close(ui);
    Canvas c(320, 224, 0xFF204060);
    tarvex_runtime_ui_render_argb8888(ui, c.data(), c.w, c.h, c.stride());
    for (uint32_t p : c.px) ASSERT_EQ(p, 0xFF204060u);
    tarvex_runtime_ui_destroy(ui);
}

}  // namespace
