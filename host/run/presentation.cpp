// From the finished frame to the window: the per-frame widescreen decision,
// the renderer's logical size, the copy into the window and the frame pacer.
#include <cstdio>
#include <cstdlib>

#include "bus.h"
#include "host_runtime.h"
#include "machine_records.h"
#include "row_sink.h"
#include "settings.h"
#include "vdp.h"
#include "vdp_render.h"
#include "widescreen.h"
#include "window_fit.h"

int s_ws_user_on;
int s_ws_user_cells;
int s_ws_last_hud_rows;
int s_presentation_mode;
int s_interlace_raw;
SDL_Window *s_game_window;
SDL_Renderer *s_video_renderer;
SDL_Texture *s_video_texture;
int s_frame_texture_filtered;

// Consecutive gameplay frames, and the background diagnostic's start-up switch.
int s_ws_settle;
int s_ws_bgdiag_on;

namespace {

constexpr int kMaxColumns = 12;

SDL_Renderer *s_last_renderer;
int s_last_lw, s_last_lh, s_last_integer = -1, s_last_ow, s_last_oh;
int s_trace_w = -1, s_trace_h = -1, s_trace_ow = -1, s_trace_oh = -1;
int s_windowed_x = SDL_WINDOWPOS_CENTERED, s_windowed_y = SDL_WINDOWPOS_CENTERED;
int s_windowed_w, s_windowed_h;
int s_windowed_frame[4];  // the window manager's frame as it was before fullscreen
int s_windowed_placed;    // a scale chosen in fullscreen: leaving puts the window at its new place
int s_placed_by_host;  // fullscreen covered the screen by the host's hand

int display_height(int h) { return (h > 240 && !s_interlace_raw) ? (h + 1) / 2 : h; }

}  // namespace

// ---------------------------------------------------------------------------
// Pacing

void pavrin_frame_pacer_setup(FramePacer *pacer, uint64_t frequency, double target_fps) {
    *pacer = FramePacer{};
    if (frequency == 0 || target_fps <= 0 || (double)frequency < target_fps) return;
    const double per = (double)frequency / target_fps;
    if (per >= 18446744073709551616.0) return;
    pacer->period = (uint64_t)per;
    pacer->fraction = per - (double)pacer->period;
}

uint64_t pavrin_frame_pacer_deadline(FramePacer *pacer, uint64_t now) {
    if (pacer->period == 0) {
        pacer->started = 0;
        return now;
    }
    uint64_t base;
    if (!pacer->started || (pacer->next_deadline < now && now - pacer->next_deadline > pacer->period)) {
        pacer->fraction_acc = 0;
        pacer->rational_acc = 0;
        pacer->started = 1;
        base = now;
    } else {
        base = pacer->next_deadline;
    }
    uint64_t next = base + pacer->period;
    if (pacer->rational_den) {
        pacer->rational_acc += pacer->rational_num;
        if (pacer->rational_acc >= pacer->rational_den) {
            next += 1;
            pacer->rational_acc -= pacer->rational_den;
        }
    } else {
        pacer->fraction_acc += pacer->fraction;
        if (pacer->fraction_acc >= 1.0) {
            next += 1;
            pacer->fraction_acc -= 1.0;
        }
    }
    pacer->next_deadline = next;
    return base;
}

constexpr Uint32 kWaitSliceMs = 20;

void genesis_host_wait_until(uint64_t deadline, uint64_t frequency) {
    if (frequency == 0) return;
    uint64_t now = SDL_GetPerformanceCounter();
    if (now >= deadline) return;
    uint64_t ms = (deadline - now) * 1000 / frequency;
    // A wait longer than a 60 Hz frame sleeps in slices and ends when a quit
    // (SIGTERM or SIGINT, the window's close) arrives, so a slow target rate
    // never holds the program's end back by a whole frame.
    while (ms > kWaitSliceMs) {
        SDL_Delay(kWaitSliceMs);
        if (SDL_QuitRequested()) return;
        now = SDL_GetPerformanceCounter();
        if (now >= deadline) return;
        ms = (deadline - now) * 1000 / frequency;
    }
    if (ms > 2) {
        SDL_Delay((Uint32)(ms - 1));
        if (SDL_GetPerformanceCounter() >= deadline) return;
    }
    while (SDL_GetPerformanceCounter() < deadline) {
    }
}

// ---------------------------------------------------------------------------
// Logical size and the copy into the window

void host_logical_size(int frame_w, int frame_h, int output_w, int output_h, int *lw, int *lh, int *integer) {
    const int h = display_height(frame_h);
    const int canvas = (s_ws_user_cells + 20) * 16;
    const int integer_setting = g_app_config.integer_scale != 0;
    if (!s_ws_user_on || s_presentation_mode == 0) {
        *lw = frame_w == 256 ? 320 : frame_w;
        *lh = h;
        *integer = integer_setting;
    } else if (s_presentation_mode == 1) {
        *lw = canvas;
        if (integer_setting) {
            *lh = h;
            *integer = 1;
        } else {
            *lh = 9 * (s_ws_user_cells + 20);
            *integer = 0;
        }
    } else if (g_app_config.widescreen_fill == 0) {
        *lw = canvas;
        *lh = h;
        *integer = integer_setting;
    } else {
        if (output_w > 0 && output_h > 0) {
            *lw = output_w;
            *lh = output_h;
        } else {
            *lw = canvas;
            *lh = h;
        }
        *integer = 0;
    }
}

void update_render_logical_size(SDL_Renderer *renderer) {
    if (!renderer) return;
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    int lw, lh, integer;
    host_logical_size(s_screen_width, s_screen_height, ow, oh, &lw, &lh, &integer);
    int cur_w = 0, cur_h = 0;
    SDL_RenderGetLogicalSize(renderer, &cur_w, &cur_h);
    // The output size is part of it: the logical size places the picture for
    // the output it was set against.
    const bool same = renderer == s_last_renderer && lw == s_last_lw && lh == s_last_lh && integer == s_last_integer &&
                      cur_w == lw && cur_h == lh && ow == s_last_ow && oh == s_last_oh;
    if (!same) {
        SDL_Window *window = SDL_RenderGetWindow(renderer);
        if (window) {
            if (integer)
                SDL_SetWindowMinimumSize(window, lw, lh);
            else
                SDL_SetWindowMinimumSize(window, 1, 1);
        }
        SDL_RenderSetIntegerScale(renderer, integer ? SDL_TRUE : SDL_FALSE);
        if (SDL_RenderSetLogicalSize(renderer, lw, lh) == 0) {
            s_last_renderer = renderer;
            s_last_lw = lw;
            s_last_lh = lh;
            s_last_integer = integer;
            s_last_ow = ow;
            s_last_oh = oh;
        }
    }
    // A line when the frame or the size drawn for changes (a resize, fullscreen).
    if (g_host.env.display_trace &&
        (s_screen_width != s_trace_w || s_screen_height != s_trace_h || ow != s_trace_ow || oh != s_trace_oh)) {
        SDL_Rect vp;
        SDL_RenderGetViewport(renderer, &vp);
        SDL_Window *window = SDL_RenderGetWindow(renderer);
        int mw = 0, mh = 0, hidpi = 0;
        if (window) {
            SDL_GetWindowMinimumSize(window, &mw, &mh);
            hidpi = (SDL_GetWindowFlags(window) & SDL_WINDOW_ALLOW_HIGHDPI) ? 1 : 0;
        }
        fprintf(stderr,
                "[display] raw=%dx%d logical=%dx%d output=%dx%d viewport=%d,%d,%d,%d integer=%d minimum=%dx%d "
                "hidpi=%d\n",
                s_screen_width, s_screen_height, s_last_lw, s_last_lh, ow, oh, vp.x, vp.y, vp.w, vp.h,
                SDL_RenderGetIntegerScale(renderer) ? 1 : 0, mw, mh, hidpi);
        s_trace_w = s_screen_width;
        s_trace_h = s_screen_height;
        s_trace_ow = ow;
        s_trace_oh = oh;
    }
}

void present_frame(SDL_Renderer *renderer, SDL_Texture *texture, const SDL_Rect *src) {
    int ow = 0, oh = 0;
    if (s_presentation_mode == 2 && g_app_config.widescreen_fill != 0 && src) {
        SDL_GetRendererOutputSize(renderer, &ow, &oh);
    }
    if (s_presentation_mode == 2 && g_app_config.widescreen_fill != 0 && src && ow > 0 && oh > 0 && src->w > 0 &&
        src->h > 0) {
        const int w = src->w, h = src->h;
        const double s = (double)ow / w;
        if ((double)oh / h * w >= ow) {
            const int dh = (int)(s * h + 0.5);
            SDL_Rect dst = {0, (oh - dh) / 2, ow, dh};
            SDL_RenderCopy(renderer, texture, src, &dst);
            return;
        }
        const int k = s_ws_last_hud_rows;
        if (g_app_config.widescreen_fill == 2 && k >= 1 && k <= 64) {
            const int hud = (int)(k * s + 0.5);
            const int rest = (int)((oh - hud) / s + 0.5);
            if (rest > 0 && rest < h - k) {
                SDL_Rect hud_src = {src->x, src->y, w, k};
                SDL_Rect hud_dst = {0, 0, ow, hud};
                SDL_Rect play_src = {src->x, src->y + k + (h - k - rest) / 2, w, rest};
                SDL_Rect play_dst = {0, hud, ow, oh - hud};
                SDL_RenderCopy(renderer, texture, &hud_src, &hud_dst);
                SDL_RenderCopy(renderer, texture, &play_src, &play_dst);
                return;
            }
        }
        int visible = (int)(oh / s + 0.5);
        if (visible > h) visible = h;
        SDL_Rect crop = {src->x, src->y + (h - visible) / 2, w, visible};
        SDL_RenderCopy(renderer, texture, &crop, nullptr);
        return;
    }
    SDL_RenderCopy(renderer, texture, src, nullptr);
}

// ---------------------------------------------------------------------------
// Per-frame widescreen decision

void prepare_host_view(void *) {
    if (s_video_renderer && s_presentation_mode == 2) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(s_video_renderer, &w, &h);
        if (h > 0) {
            const int a = (w * 224 + h / 2) / h;
            int columns = a < 297 ? 0 : (a - 312) / 16;
            if (columns > kMaxColumns) columns = kMaxColumns;
            s_ws_user_cells = columns;
            s_ws_user_on = 1;
        }
    }
    int canvas = 0, extra = 0;
    if (s_ws_user_on) {
        const uint8_t mode = glue_peek8(0xFFF325);
        bool gameplay;
        if (mode == 0)
            gameplay = (int16_t)gbus_peek16(0xFFF2FA) > 0 || game_over_backdrop_active();
        else
            gameplay = mode != 0xFF;
        if (gameplay) {
            s_ws_last_hud_rows = s_ws_window_rows;
            const int rows = s_ws_window_rows, probed = s_ws_probe_lines, empty = s_ws_probe_empty;
            s_ws_window_rows = s_ws_probe_lines = s_ws_probe_empty = 0;
            if (s_ws_settle < 65535) s_ws_settle++;
            const int columns = s_ws_user_cells < kMaxColumns ? s_ws_user_cells : kMaxColumns;
            extra = columns * 8;
            if (rows < 8 || (probed > 0 && empty * 100 >= probed * 45) || glue_peek8(0xFFF150) != 0) extra = 0;
        } else {
            s_ws_settle = 0;
            s_ws_last_hud_rows = s_ws_window_rows;
            s_ws_window_rows = s_ws_probe_lines = s_ws_probe_empty = 0;
        }
        canvas = (s_ws_user_cells + 20) * 16;
        if (canvas > kFrameBufWidth) canvas = kFrameBufWidth;
        if (canvas < 0) canvas = 0;
    }
    s_ws_canvas_w = canvas;
    s_ws_extra = extra;
    s_ws_bgdiag = s_ws_bgdiag_on;
}

void host_publish_frame_geometry(void) {
    const int base = gvdp_native_width(&g_machine.vdp);
    int extra = s_ws_extra < 0 ? 0 : s_ws_extra;
    if (extra > (kFrameBufWidth - base) / 2) extra = (kFrameBufWidth - base) / 2;
    int width = base + 2 * extra;
    if (s_ws_canvas_w > width) width = s_ws_canvas_w;
    s_screen_width = width;
    s_screen_height = gvdp_output_height(&g_machine.vdp);
}

void host_window_size(int scale, int *w, int *h) {
    window_fit_size(scale, s_presentation_mode != 0 ? g_host.ws.cells : -1, w, h);
}

namespace {

// The usable area of the window's display (display 0 before there is a
// window) and the frame a window manager puts around the window (none
// without one, or before the window is shown).
bool usable_room(SDL_Window *window, SDL_Rect *area, int frame[4]) {
    frame[0] = frame[1] = frame[2] = frame[3] = 0;
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (display < 0 || SDL_GetDisplayUsableBounds(display, area) != 0 || area->w <= 0 || area->h <= 0) return false;
    // A fullscreen window has no frame; the windowed one it goes back to has
    // the frame it had.
    if (host_window_fullscreen_mode(window) != 0)
        for (int i = 0; i < 4; ++i) frame[i] = s_windowed_frame[i];
    else
        window_fit_frame(window, frame);
    return true;
}

// The window's place along one axis: `at` moved just enough to lie within
// [lo, hi - size], or at `lo` when it is larger than that.
int keep_within(int at, int size, int lo, int hi) {
    if (at > hi - size) at = hi - size;
    return at < lo ? lo : at;
}

}  // namespace

int host_window_fit_scale(SDL_Window *window, int chosen) {
    SDL_Rect area;
    int frame[4];
    if (!usable_room(window, &area, frame)) return chosen < 1 ? 1 : chosen > 8 ? 8 : chosen;
    return window_fit_scale(chosen, s_presentation_mode != 0 ? g_host.ws.cells : -1, area, frame);
}

int host_window_show_scale(SDL_Window *window, int chosen) {
    if (!window) return 0;
    const int scale = host_window_fit_scale(window, chosen);
    int w = 0, h = 0;
    host_window_size(scale, &w, &h);
    // In fullscreen the windowed place and size change, for leaving it.
    const bool full = host_window_fullscreen_mode(window) != 0;
    int x = s_windowed_x, y = s_windowed_y, old_w = s_windowed_w, old_h = s_windowed_h;
    if (!full) {
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &old_w, &old_h);
    } else if (x == SDL_WINDOWPOS_CENTERED || y == SDL_WINDOWPOS_CENTERED) {
        host_remember_windowed_size(w, h);
        return scale;
    }
    // It grows and shrinks about its centre, then moves onto the usable area
    // as far as it has to, frame included.
    x += (old_w - w) / 2;
    y += (old_h - h) / 2;
    SDL_Rect area;
    int frame[4];
    if (usable_room(window, &area, frame)) {
        x = keep_within(x - frame[1], w + frame[1] + frame[3], area.x, area.x + area.w) + frame[1];
        y = keep_within(y - frame[0], h + frame[0] + frame[2], area.y, area.y + area.h) + frame[0];
    }
    host_remember_windowed_size(w, h);
    if (full) {
        s_windowed_x = x;
        s_windowed_y = y;
        s_windowed_placed = 1;
        return scale;
    }
    SDL_SetWindowSize(window, w, h);
    SDL_SetWindowPosition(window, x, y);
    return scale;
}

void host_remember_windowed_size(int w, int h) {
    s_windowed_w = w;
    s_windowed_h = h;
}

namespace {

// The area the window covers in a fullscreen mode: the display, or for an
// exclusive mode the video mode SDL will switch to, from the display's corner.
bool fullscreen_area(SDL_Window *window, Uint32 mode, SDL_Rect *area) {
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetDisplayBounds(display, area) != 0) return false;
    SDL_DisplayMode dm;
    if ((mode & SDL_WINDOW_FULLSCREEN_DESKTOP) != SDL_WINDOW_FULLSCREEN_DESKTOP &&
        SDL_GetWindowDisplayMode(window, &dm) == 0 && dm.w > 0 && dm.h > 0) {
        area->w = dm.w;
        area->h = dm.h;
    }
    return area->w > 0 && area->h > 0;
}

}  // namespace

int host_window_fullscreen_mode(SDL_Window *window) {
    const Uint32 flags = window ? SDL_GetWindowFlags(window) : 0;
    if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) return 1;
    return (flags & SDL_WINDOW_FULLSCREEN) ? 2 : 0;
}

void host_set_fullscreen(SDL_Window *window, Uint32 mode) {
    if (!window) return;
    const bool full = host_window_fullscreen_mode(window) != 0;
    if (!full && mode != 0) {
        SDL_GetWindowSize(window, &s_windowed_w, &s_windowed_h);
        SDL_GetWindowPosition(window, &s_windowed_x, &s_windowed_y);
        window_fit_frame(window, s_windowed_frame);
        s_windowed_placed = 0;
        // Fullscreen asks the window manager to cover the screen, and from
        // then on SDL draws for the screen's size. Without one nobody answers
        // and the window keeps its size, showing only the top-left of the
        // picture: cover the screen ourselves first.
        SDL_Rect area;
        s_placed_by_host = !host_window_manager_present(window) && fullscreen_area(window, mode, &area);
        if (s_placed_by_host) {
            SDL_SetWindowPosition(window, area.x, area.y);
            SDL_SetWindowSize(window, area.w, area.h);
        }
    }
    SDL_SetWindowFullscreen(window, mode);
    // Likewise no resize event brings the windowed size back: set it ourselves
    // (a window manager puts back the place itself).
    if (full && mode == 0 && s_windowed_w > 0 && s_windowed_h > 0) {
        SDL_SetWindowSize(window, s_windowed_w, s_windowed_h);
        if (s_placed_by_host || s_windowed_placed) {
            // SDL places the window by the frame it last heard of, none while
            // fullscreen, and the window manager puts the windowed frame back
            // round the place asked: ask for the frame's corner.
            int now[4];
            window_fit_frame(window, now);
            SDL_SetWindowPosition(window, s_windowed_x - s_windowed_frame[1] + now[1],
                                  s_windowed_y - s_windowed_frame[0] + now[0]);
        }
        s_placed_by_host = 0;
        s_windowed_placed = 0;
    }
}

bool host_is_fullscreen_key(SDL_Keycode sym, Uint16 mod) {
    return (sym == SDLK_RETURN && (mod & KMOD_ALT)) || (sym == SDLK_f && (mod & (KMOD_CTRL | KMOD_GUI))) ||
           sym == SDLK_F11;
}

void host_choose_fullscreen(SDL_Window *window, int mode) {
    g_app_config.fullscreen = mode;
    host_set_fullscreen(window, mode == 2 ? SDL_WINDOW_FULLSCREEN : mode == 1 ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void host_toggle_fullscreen(SDL_Window *window, SDL_Renderer *renderer) {
    if (!window) return;
    host_choose_fullscreen(window, host_window_fullscreen_mode(window) != 0 ? 0 : g_app_config.fullscreen == 2 ? 2 : 1);
    update_render_logical_size(renderer);
}

void host_fullscreen_by_key(SDL_Window *window, SDL_Renderer *renderer) {
    host_toggle_fullscreen(window, renderer);
    runtime_ui_save(nullptr);
}
