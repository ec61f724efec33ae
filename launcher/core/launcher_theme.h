// The launcher's look: one LauncherTheme value per run, chosen by the
// console's platform id, with the user's colour overrides from
// "theme_game.ini" laid over it. Built on the UI thread; the frame loop
// publishes the running theme in g_th for the screens to read.
#pragma once

#include <cstddef>
#include <cstdint>

// Straight (not premultiplied) RGBA, each 0..1.
struct LvkColor {
    float r, g, b, a;
};

enum { kThemeColorCount = 16 };

struct LauncherTheme {
    // The 16 overridable colours, in override-bit order (background = bit 0).
    LvkColor background;
    LvkColor background2;
    LvkColor panel;
    LvkColor panel_hovered;
    LvkColor control;
    LvkColor control_hovered;
    LvkColor border;
    LvkColor accent;
    LvkColor accent_dim;
    LvkColor accent_text;
    LvkColor accent2;
    LvkColor text;
    LvkColor text_muted;
    LvkColor good;
    LvkColor warn;
    LvkColor focus_ring;
    // Never overridden.
    LvkColor scanline;
    float space_xs;
    float space_sm;
    float space_md;
    float space_lg;
    float radius_sm;
    float radius_lg;
    float font_size;
    float focus_ring_width;
    int background_kind;  // 0 gradient, 1 three-dimensional scene, 2 animated waves
    int scanlines;        // non-zero: scanlines over the background
};

// The colours are read as an array of 16 in override-bit order.
static_assert(sizeof(LvkColor) == 16, "four floats");
static_assert(offsetof(LauncherTheme, focus_ring) == 15 * sizeof(LvkColor), "colour 15 is the focus ring");

// Colour overrides from theme_game.ini: bit n of mask set means colors[n]
// replaces colour n.
struct LauncherThemeOverrides {
    uint32_t mask;
    LvkColor colors[kThemeColorCount];
};

extern LauncherThemeOverrides g_game_overrides;
extern bool g_game_overrides_loaded;
// The theme of the running launcher; null outside a run.
extern const LauncherTheme *g_th;

// The palette for the platform id with g_game_overrides applied. Null: the
// default palette.
LauncherTheme launcher_theme_for_game(const char *platform_id);
