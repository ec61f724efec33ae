#include "window_fit.h"

#include "env_switches.h"
#include "settings.h"

namespace {

int clamp_scale(int scale) { return scale < 1 ? 1 : scale > 8 ? 8 : scale; }

}  // namespace

void window_fit_size(int scale, int wide_cells, int *w, int *h) {
    scale = clamp_scale(scale);
    if (wide_cells >= 0) {
        const int steps = wide_cells + 20;
        *w = 16 * scale * steps;
        *h = 9 * scale * steps;
    } else {
        *w = 320 * scale;
        *h = 224 * scale;
    }
}

int window_fit_scale(int chosen, int wide_cells, const SDL_Rect &area, const int frame[4]) {
    int scale = clamp_scale(chosen);
    for (; scale > 1; --scale) {
        int w = 0, h = 0;
        window_fit_size(scale, wide_cells, &w, &h);
        if (w + frame[1] + frame[3] <= area.w && h + frame[0] + frame[2] <= area.h) break;
    }
    return scale;
}

void window_fit_frame(SDL_Window *window, int frame[4]) {
    if (!window || SDL_GetWindowBordersSize(window, &frame[0], &frame[1], &frame[2], &frame[3]) != 0)
        frame[0] = frame[1] = frame[2] = frame[3] = 0;
}

int32_t window_fit_scale_at_open(int32_t chosen) {
    // The environment is the process's own and does not change while it runs.
    static HostEnv env;
    static bool read = false;
    if (!read) {
        host_env_read(&env);
        read = true;
    }
    SDL_Rect area;
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0)
        return clamp_scale(chosen);
    // The launcher draws with its window's context current; start-up counts
    // the game window's frame, which the same window manager makes alike.
    int frame[4];
    window_fit_frame(SDL_GL_GetCurrentWindow(), frame);
    return window_fit_scale(chosen, host_env_widescreen_cells(&g_app_config, &env), area, frame);
}
