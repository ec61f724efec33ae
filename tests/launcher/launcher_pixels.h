// Pixels of launcher screenshots: an RGB PNG read back, and the colour the
// background gradient has on a row (the theme's background at the top, its
// second tone at 42 % of the height, the background again at the bottom).
#pragma once

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher_theme.h"

struct Rgb {
    int r, g, b;
};

struct Shot {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    explicit Shot(const std::string &path) {
        int n = 0;
        unsigned char *px = stbi_load(path.c_str(), &w, &h, &n, 3);
        if (px) rgb.assign(px, px + (size_t)w * h * 3);
        stbi_image_free(px);
    }
    bool ok() const { return !rgb.empty(); }
    Rgb at(int x, int y) const {
        const unsigned char *p = &rgb[((size_t)y * w + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    }
};

inline int to_byte(float v) { return (int)(v * 255.0f + 0.5f); }
inline Rgb rgb_of(const LvkColor &c) { return Rgb{to_byte(c.r), to_byte(c.g), to_byte(c.b)}; }

// The gradient at pixel row y of an h-pixel window (no glow: below 90 px).
inline Rgb background_at(const LauncherTheme &t, int y, int h) {
    const float split = 0.42f * h, centre = y + 0.5f;
    const LvkColor &a = centre < split ? t.background : t.background2;
    const LvkColor &b = centre < split ? t.background2 : t.background;
    const float f = centre < split ? centre / split : (centre - split) / (h - split);
    auto mix = [f](float x, float y) { return x + (y - x) * f; };
    return Rgb{to_byte(mix(a.r, b.r)), to_byte(mix(a.g, b.g)), to_byte(mix(a.b, b.b))};
}

inline bool near(const Rgb &a, const Rgb &b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The pixel of a rectangle (clipped to the shot) closest to a colour, as the
// largest channel difference; 255 for an empty rectangle.
inline int closest_in(const Shot &shot, float x0, float y0, float x1, float y1, const Rgb &want) {
    int best = 255;
    for (int y = std::max((int)y0, 0); y < std::min((int)y1, shot.h); ++y)
        for (int x = std::max((int)x0, 0); x < std::min((int)x1, shot.w); ++x) {
            const Rgb p = shot.at(x, y);
            best = std::min(best, std::max({std::abs(p.r - want.r), std::abs(p.g - want.g), std::abs(p.b - want.b)}));
        }
    return best;
}
