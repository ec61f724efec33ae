// The local save-states screen's own loop: it takes the keyboard and pads
// until the slot grid or rewind browser closes, drawing the panel over the
// game picture.
#include <algorithm>

#include <SDL.h>

#include "audio_output.h"
#include "host_runtime.h"
#include "load_hold.h"
#include "pad_input.h"
#include "row_sink.h"
#include "save_states_screen.h"
#include "states_screen.h"

namespace {

constexpr int kCloseKeysMask = kOverlayBack | kOverlayRightStick | kOverlayRightShoulder | kOverlayA | kOverlayB;

bool close_keys_held(void) {
    const uint8_t *k = SDL_GetKeyboardState(nullptr);
    if (k && (k[SDL_SCANCODE_RETURN] || k[SDL_SCANCODE_SPACE] || k[SDL_SCANCODE_S] || k[SDL_SCANCODE_F7] ||
              k[SDL_SCANCODE_F8]))
        return true;
    return (gamepad_overlay_mask() & kCloseKeysMask) != 0;
}

// Enter or the pad's A: 1 when a rewind entry was restored. A slot loaded
// closes the grid, so the game's box says so, as a save is said.
int accept(void) {
    const StatesMode mode = g_states_screen.mode;
    const int slot = g_states_screen.selected + 1;
    if (!states_screen_accept()) return 0;
    if (mode == StatesMode::slot_grid) slot_notice_say(g_hold_ops.ticks_ms(), kLoadedNoticeFormat, slot, "");
    return mode == StatesMode::rewind_browser;
}

// 1 when the action restored a rewind entry.
int act_key(SDL_Keycode sym, bool repeat) {
    const bool first = !repeat;
    const StatesMode mode = g_states_screen.mode;
    if ((sym == SDLK_ESCAPE || sym == SDLK_F7 || sym == SDLK_F8) && first) {
        states_screen_close();
    } else if ((sym == SDLK_RETURN || sym == SDLK_SPACE) && first) {
        return accept();
    } else if (sym == SDLK_s && first) {
        if (mode == StatesMode::slot_grid) states_screen_save();
    } else if (sym == SDLK_LEFT) {
        states_screen_move(-1, +1);
    } else if (sym == SDLK_RIGHT) {
        states_screen_move(+1, -1);
    } else if (sym == SDLK_UP) {
        states_screen_move(-3, 0);
    } else if (sym == SDLK_DOWN) {
        states_screen_move(+3, 0);
    }
    return 0;
}

void dpad_move(int bits) {
    if (bits & kOverlayDpadLeft) states_screen_move(-1, +1);
    if (bits & kOverlayDpadRight) states_screen_move(+1, -1);
    if (g_states_screen.mode == StatesMode::slot_grid && (bits & kOverlayDpadUp)) states_screen_move(-3, 0);
    if (g_states_screen.mode == StatesMode::slot_grid && (bits & kOverlayDpadDown)) states_screen_move(+3, 0);
}

void panel_rect(SDL_Renderer *renderer, SDL_Rect *dst) {
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(renderer, &lw, &lh);
    if (lw == 0 || lh == 0) {
        lw = s_screen_width == 256 ? 320 : s_screen_width;
        lh = s_screen_height > 240 ? (s_screen_height + 1) / 2 : s_screen_height;
    }
    int w = lh * kPanelW / kPanelH;
    if (w > lw) w = lw;
    *dst = SDL_Rect{(lw - w) / 2, 0, w, lh};
}

// Where the panel is drawn 1:1 in the window's own pixels: when its place in
// the picture is under 448 rows of the window (a window at scale 1), SDL
// would shrink it and every glyph would lose rows. It then takes as many of
// the window's rows as it can, up to 448, and is drawn at that size.
bool panel_in_window(SDL_Renderer *renderer, const SDL_Rect &dst, SDL_Rect *out) {
    float sx = 1.0f, sy = 1.0f;
    SDL_RenderGetScale(renderer, &sx, &sy);
    if ((float)dst.h * sy >= (float)kPanelH) return false;
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(renderer, &ow, &oh) != 0 || ow < 1 || oh < 1) return false;
    const int h = oh < kPanelH ? oh : kPanelH;
    const int w = std::min({h * kPanelW / kPanelH, ow, kPanelW});
    *out = SDL_Rect{(ow - w) / 2, 0, w, h};
    return true;
}

// The panel over the game picture: at its own size into its place in the
// picture, or drawn at the window's size (the logical size set aside for
// the copy).
void show_panel(SDL_Renderer *renderer, SDL_Texture *panel) {
    SDL_Rect dst, own;
    panel_rect(renderer, &dst);
    if (!panel_in_window(renderer, dst, &own)) {
        save_states_draw_panel();
        SDL_UpdateTexture(panel, nullptr, g_states_panel, kPanelW * 4);
        SDL_RenderCopy(renderer, panel, nullptr, &dst);
        return;
    }
    const SDL_Rect drawn{0, 0, own.w, own.h};
    save_states_draw_panel_at(own.w, own.h);
    SDL_UpdateTexture(panel, &drawn, g_states_panel, own.w * 4);
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(renderer, &lw, &lh);
    const SDL_bool integer = SDL_RenderGetIntegerScale(renderer);
    if (lw && lh) SDL_RenderSetLogicalSize(renderer, 0, 0);
    SDL_RenderCopy(renderer, panel, &drawn, &own);
    if (lw && lh) {
        SDL_RenderSetLogicalSize(renderer, lw, lh);
        SDL_RenderSetIntegerScale(renderer, integer);
    }
}

}  // namespace

void save_states_screen_run(SDL_Renderer *renderer, SDL_Texture *game_texture, int *running, int fast_forward) {
    load_hold_cancel();
    SDL_Texture *panel =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kPanelW, kPanelH);
    if (!panel) {
        states_screen_close();
        return;
    }
    SDL_SetTextureBlendMode(panel, SDL_BLENDMODE_BLEND);
    if (s_dev && s_playback_enabled) audio_set_playback_enabled(0);
    SDL_Window *window = SDL_RenderGetWindow(renderer);
    int previous = gamepad_overlay_mask();
    int held_dirs = 0;
    uint64_t repeat_at = 0;
    const int dirs = kOverlayDpadUp | kOverlayDpadDown | kOverlayDpadLeft | kOverlayDpadRight;

    while (*running && g_states_screen.mode != StatesMode::closed) {
        int restored = 0;
        SDL_Event e;
        bool have = SDL_WaitEventTimeout(&e, 16) != 0;
        while (have) {
            load_hold_event(&e, window);
            if (e.type == SDL_QUIT) {
                *running = 0;
                break;
            }
            if (e.type == SDL_KEYDOWN && host_is_fullscreen_key(e.key.keysym.sym, e.key.keysym.mod))
                host_fullscreen_by_key(window, renderer);
            else if (e.type == SDL_KEYDOWN && g_states_screen.mode != StatesMode::closed)
                restored |= act_key(e.key.keysym.sym, e.key.repeat != 0);
            have = SDL_PollEvent(&e) != 0;
        }
        if (!*running) break;

        const int mask = gamepad_overlay_mask();
        const int pressed = mask & ~previous;
        previous = mask;
        if (g_states_screen.mode != StatesMode::closed) {
            if (pressed & kOverlayB) {
                states_screen_close();
            } else if (pressed & kOverlayA) {
                restored |= accept();
            } else if (pressed & kOverlayX) {
                if (g_states_screen.mode == StatesMode::slot_grid) states_screen_save();
            } else if (pressed & dirs) {
                dpad_move(pressed & dirs);
            }
        }
        const uint64_t now = SDL_GetTicks64();
        if ((mask & dirs) != held_dirs) {
            held_dirs = mask & dirs;
            repeat_at = now + 350;
        } else if (held_dirs && now >= repeat_at && g_states_screen.mode != StatesMode::closed) {
            dpad_move(held_dirs);
            repeat_at = now + 90;
        }
        if (restored) audio_reset_bridge();
        if (g_states_screen.mode == StatesMode::closed || !*running) break;

        SDL_RenderClear(renderer);
        const SDL_Rect src{0, 0, s_screen_width, s_screen_height};
        if (game_texture) SDL_RenderCopy(renderer, game_texture, &src, nullptr);
        show_panel(renderer, panel);
        SDL_RenderPresent(renderer);
    }
    SDL_DestroyTexture(panel);
    s_pending_save = 0;
    s_pending_load = 0;
    // The closing press must not reach the game.
    while (*running && close_keys_held()) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 16)) {
            do {
                load_hold_event(&e, window);
                if (e.type == SDL_QUIT) *running = 0;
            } while (SDL_PollEvent(&e));
        }
    }
    if (!fast_forward) {
        if (s_dev && !s_playback_enabled) audio_set_playback_enabled(1);
    } else if (s_dev && s_playback_enabled) {
        audio_set_playback_enabled(0);
    }
}
