// The animated background behind every launcher frame, chosen by the theme:
// 0 a two-part gradient with a soft accent glow along the top, 1 the column
// scene, 2 the gradient and glow with four slow sine waves. Scanlines, when
// the theme asks, go over everything (the foreground list) except the
// column scene. Nothing is kept between frames.
#include <cmath>

#include "launcher_frame.h"
#include "launcher_pickers.h"

namespace {

constexpr float kSplit = 0.42f;       // where the gradient turns back, of the height
constexpr float kGlowHeight = 90.0f;  // px
constexpr float kGlowAlpha = 0.1f;
constexpr int kWaveCount = 4, kWavePoints = 96;
constexpr float kScanlinePitch = 3.0f;  // px

ImU32 packed(const LvkColor &c, float alpha_scale = 1.0f) {
    return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a * alpha_scale));
}

void draw_waves(ImDrawList *list, float px, float py, float w, float h, float t) {
    for (int i = 0; i < kWaveCount; ++i) {
        // Light blue (155, 210, 242), alpha 48 down to 24, thinner further down.
        const ImU32 colour = 0x30F2D29Bu - (ImU32)i * 0x08000000u;
        const float thickness = 14.0f - 2.0f * (float)i;
        ImVec2 previous;
        for (int j = 0; j <= kWavePoints; ++j) {
            const float f = (float)j / kWavePoints;
            const float y = 0.085f * std::sin(5.4f * f + 0.16f * t + 0.35f * (float)i) + 0.48f + 0.028f * (float)i;
            const ImVec2 point(px + w * f, py + h * y);
            if (j > 0) list->AddLine(previous, point, colour, thickness);
            previous = point;
        }
    }
}

void draw_scanlines(float px, float py, float w, float h, const LvkColor &colour) {
    const ImU32 c = packed(colour);
    if ((c & IM_COL32_A_MASK) == 0) return;
    ImDrawList *list = ImGui::GetForegroundDrawList();
    for (int row = 0;; ++row) {
        const float y = py + kScanlinePitch * (float)row;
        if (!(y < py + h)) break;
        list->AddLine(ImVec2(px, y), ImVec2(px + w, y), c, 1.0f);
    }
}

}  // namespace

void draw_crt_background(ImVec2 position, ImVec2 size) {
    if (!g_th) return;  // outside a launcher run
    const LauncherTheme &th = *g_th;
    ImDrawList *list = ImGui::GetBackgroundDrawList();
    const float t = (float)ImGui::GetTime();
    if (th.background_kind == 1) {
        draw_ps2_startup_background(list, position, size, t);
        return;
    }
    const float px = position.x, py = position.y, w = size.x, h = size.y;
    const ImU32 top = packed(th.background), middle = packed(th.background2);
    list->AddRectFilledMultiColor(ImVec2(px, py), ImVec2(px + w, py + kSplit * h), top, top, middle, middle);
    list->AddRectFilledMultiColor(ImVec2(px, py + kSplit * h), ImVec2(px + w, py + h), middle, middle, top, top);
    const ImU32 glow = packed(th.accent, kGlowAlpha), clear = packed(th.accent, 0.0f);
    list->AddRectFilledMultiColor(ImVec2(px, py), ImVec2(px + w, py + kGlowHeight), glow, glow, clear, clear);
    if (th.background_kind == 2) draw_waves(list, px, py, w, h, t);
    if (th.scanlines) draw_scanlines(px, py, w, h, th.scanline);
}
