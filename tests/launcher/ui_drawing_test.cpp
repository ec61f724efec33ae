// Launcher drawing read back from ImGui's draw lists: the animated
// backgrounds (gradient, glow, waves, scanlines) and left-elided text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "headless_imgui.h"
#include "launcher_pickers.h"
#include "launcher_screens.h"

namespace {

// Anti-aliasing off: every line segment and filled rectangle is one quad of
// four vertices, v0..v3 clockwise from the segment's start.
class Backgrounds : public ::testing::Test {
protected:
    void SetUp() override {
        theme_ = launcher_theme_for_game("genesis");
        g_th = &theme_;
        ImGui::GetStyle().AntiAliasedLines = false;
        ImGui::GetStyle().AntiAliasedFill = false;
    }
    void TearDown() override { g_th = nullptr; }
    // One frame at ImGui time 0; the background and foreground lists' vertices.
    void draw() {
        ui_.begin(0.0f);
        draw_crt_background(kPos, kSize);
        back_ = vertices(ImGui::GetBackgroundDrawList());
        front_ = vertices(ImGui::GetForegroundDrawList());
        ui_.end();
    }
    // Copied out element by element: ImVector's copy hands memcpy a null pointer when empty.
    static std::vector<ImDrawVert> vertices(const ImDrawList *list) {
        return std::vector<ImDrawVert>(list->VtxBuffer.begin(), list->VtxBuffer.end());
    }
    static ImU32 packed(const LvkColor &c, float alpha) { return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, alpha)); }

    const ImVec2 kPos = ImVec2(10, 20), kSize = ImVec2(400, 301);
    HeadlessImGui ui_;
    LauncherTheme theme_;
    std::vector<ImDrawVert> back_, front_;
};

TEST_F(Backgrounds, GradientGlowAndOneScanlineEveryThreePixels) {
    ASSERT_EQ(theme_.background_kind, 0);
    ASSERT_TRUE(theme_.scanlines);
    draw();
    ASSERT_EQ((int)back_.size(), 12) << "two gradient halves and the glow";
    const ImU32 top = packed(theme_.background, theme_.background.a),
                middle = packed(theme_.background2, theme_.background2.a);
    // Upper half: 20 .. 20 + 0.42 x 301 = 146.42, background to background2.
    EXPECT_EQ(back_[0].pos.y, 20);
    EXPECT_FLOAT_EQ(back_[2].pos.y, 146.42f);
    EXPECT_EQ(back_[0].col, top);
    EXPECT_EQ(back_[2].col, middle);
    // Lower half back to background at 321.
    EXPECT_FLOAT_EQ(back_[4].pos.y, 146.42f);
    EXPECT_EQ(back_[6].pos.y, 321);
    EXPECT_EQ(back_[4].col, middle);
    EXPECT_EQ(back_[6].col, top);
    // The glow: 90 px, the accent at a tenth of its alpha fading to none.
    EXPECT_EQ(back_[8].pos.x, 10);
    EXPECT_EQ(back_[10].pos.x, 410);
    EXPECT_EQ(back_[10].pos.y, 110);
    EXPECT_EQ(back_[8].col, packed(theme_.accent, theme_.accent.a * 0.1f));
    EXPECT_EQ(back_[10].col, packed(theme_.accent, 0));

    // Rows 20, 23, ... 317: 101 lines, each 1 px tall and the window wide.
    ASSERT_EQ((int)front_.size(), 101 * 4);
    const ImU32 scan = packed(theme_.scanline, theme_.scanline.a);
    for (int k = 0; k < 101; ++k) {
        const ImDrawVert *q = &front_[k * 4];
        EXPECT_NEAR(q[0].pos.y, 20 + 3 * k, 1e-3) << k;
        EXPECT_NEAR(q[3].pos.y, 21 + 3 * k, 1e-3) << k;
        EXPECT_FLOAT_EQ(q[0].pos.x, 10.5f);
        EXPECT_FLOAT_EQ(q[1].pos.x, 410.5f);
        EXPECT_EQ(q[0].col, scan);
    }
}

TEST_F(Backgrounds, KindsAndSwitches) {
    const struct {
        const char *name;
        int kind, scanlines;
        float scanline_alpha;
        int back_vertices, front_vertices;
    } rows[] = {
        {"column scene (its own vertices), never scanlines", 1, 1, 0.18f, -1, 0},
        {"transparent scanline colour", 0, 1, 0.0f, 12, 0},
        {"scanlines off", 0, 0, 0.18f, 12, 0},
        {"unknown kind: gradient and glow", 7, 0, 0.18f, 12, 0},
        {"waves: 4 x 96 segments", 2, 0, 0.18f, 12 + 4 * 96 * 4, 0},
    };
    for (const auto &r : rows) {
        theme_.background_kind = r.kind;
        theme_.scanlines = r.scanlines;
        theme_.scanline.a = r.scanline_alpha;
        draw();
        if (r.back_vertices < 0)
            EXPECT_GT((int)back_.size(), 12) << r.name;
        else
            EXPECT_EQ((int)back_.size(), r.back_vertices) << r.name;
        EXPECT_EQ((int)front_.size(), r.front_vertices) << r.name;
    }
    g_th = nullptr;
    draw();
    EXPECT_EQ((int)back_.size(), 0) << "no theme outside a run";
}

TEST_F(Backgrounds, WavesAtTimeZero) {
    theme_.background_kind = 2;
    draw();
    ASSERT_EQ((int)back_.size(), 12 + 4 * 96 * 4);
    const float h = kSize.y;
    for (int i = 0; i < 4; ++i) {
        // Each wave's first segment; its start is the middle of v0 and v3, half a
        // pixel down and right as ImGui draws lines.
        const ImDrawVert *q = &back_[12 + i * 96 * 4];
        const float baseline = 0.48f + 0.028f * (float)i;  // 0.48, 0.508, 0.536, 0.564
        const double y = 20 + h * (baseline + 0.085 * std::sin(0.35 * i)) + 0.5;
        EXPECT_NEAR((q[0].pos.y + q[3].pos.y) / 2, y, 1e-3) << "wave " << i;
        EXPECT_NEAR((q[0].pos.x + q[3].pos.x) / 2, 10.5, 1e-3);
        EXPECT_NEAR(std::hypot(q[0].pos.x - q[3].pos.x, q[0].pos.y - q[3].pos.y), 14 - 2 * i, 1e-3);
        const ImU32 colours[] = {0x30F2D29B, 0x28F2D29B, 0x20F2D29B, 0x18F2D29B};
        EXPECT_EQ(q[0].col, colours[i]);
        // The last segment ends at the right edge.
        const ImDrawVert *last = q + 95 * 4;
        EXPECT_NEAR((last[1].pos.x + last[2].pos.x) / 2, 410.5, 1e-3);
    }
    const ImDrawVert *wave0 = &back_[12];
    EXPECT_NEAR((wave0[0].pos.y + wave0[3].pos.y) / 2, 20 + 0.48 * h + 0.5, 1e-3) << "wave 0 starts at 0.48 h";
}

// ---------------------------------------------------------------------------
// elide_left, with ImGui's built-in font: 7 px for every glyph it has, and the
// same 7 px for "…", which it lacks and draws as its fallback.

TEST(ElideLeft, CutsFromTheLeftOnCharacterBoundaries) {
    HeadlessImGui ui;
    ui.begin(0.0f);
    ASSERT_EQ(ImGui::CalcTextSize("a").x, 7);
    ASSERT_EQ(ImGui::CalcTextSize("\xE2\x80\xA6").x, 7);
    const std::string ell = "\xE2\x80\xA6";
    const struct {
        const char *text;
        float max_w;
        size_t size;
        std::string want;
    } rows[] = {
        {"abcdefghij", 70, 64, "abcdefghij"},           // fits: whole
        {"abcdefghij", 69.9f, 64, ell + "cdefghij"},     // the mark costs a glyph too
        {"abcdefghij", 50, 64, ell + "efghij"},          // 7 + 6 x 7 = 49
        {"abcdefghij", 6, 64, ell},                      // nothing fits
        {"a", 3, 64, ell},                               // one byte
        {"", 0, 64, ""},
        {"abcdefghij", 50, 4, ell},                      // cut to the buffer
        {"abcdefghij", 50, 3, ""},                       // "…" itself does not fit
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 20, 64, ell + "\xC3\xA9"},  // never half an é
        {"\xC3\xA9\xC3\xA9", 28, 4, "\xC3\xA9"},
    };
    for (const auto &r : rows) {
        char buf[64];
        memset(buf, 'x', sizeof buf);
        elide_left(r.text, r.max_w, buf, r.size);
        EXPECT_EQ(std::string(buf), r.want) << r.text << " in " << r.max_w;
    }
    // A text longer than the 320-byte work buffer: its end still fits.
    const std::string long_text(1000, 'z');
    char buf[400];
    elide_left(long_text.c_str(), 703, buf, sizeof buf);  // 100 glyphs, not 101
    EXPECT_EQ(std::string(buf), ell + std::string(99, 'z'));
    ui.end();
}

}  // namespace
