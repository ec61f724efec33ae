// The in-game menu on the running game: its items, the hooks that read and
// write g_app_config and the live switches, and the settings file write.
#include <cstdio>
#include <cstring>

#include "audio_mixer.h"
#include "audio_output.h"
#include "host_runtime.h"
#include "load_hold.h"
#include "pad_input.h"
#include "pad_input_links.h"
#include "runtime_ui.h"
#include "settings.h"
#include "slot_files.h"

RuntimeUiHost s_runtime_ui;
int s_quickstate_slot = 1;

namespace {

const char *const kFillLabels[] = {"Off (bars)", "Stretch", "Zoom"};
const char *const kResolutionLabels[] = {"Native", "2x", "4x", "8x", "16x", "32x", "64x"};
const int32_t kResolutionScales[] = {1, 2, 4, 8, 16, 32, 64};

const tarvex_runtime_ui_item kCustomItems[] = {
    {"video.widescreen_fill", "Display", "Fill window", "Extra width: bars, stretch, or zoom.", kUiChoice, 0, 2, 1,
     kFillLabels, 3, nullptr},
    {"system.restart_game", "System", "Restart game",
     "Return to power-on with the selected cartridge and current settings.", kUiAction, 0, 0, 0, nullptr, 0, nullptr},
    {"gameplay.run_as_original", "Gameplay", "Run as original",
     "Use the original Genesis CPU speed, including slowdown during combat.", kUiToggle, 0, 1, 1, nullptr, 0, nullptr},
    {"audio.bypass_filter", "Audio", "Unfiltered audio",
     "Bypass native hardware low-pass filters. A separate enhanced FM path retains its own sound.", kUiToggle, 0, 1,
     1, nullptr, 0, nullptr},
    {"video.internal_resolution", "Video", "Internal resolution (restart)",
     "Applies next launch. Unsupported hardware keeps native presentation.", kUiChoice, 1, 64, 1, kResolutionLabels,
     7, kResolutionScales},
    {"states.slot", "Save states", "Slot", "Separate from campaign files. Shift+F1..F9 saves; F1..F9 loads.",
     kUiInteger, 1, 9, 1, nullptr, 0, nullptr},
    {"states.save", "Save states", "Save state",
     "Capture the next completed gameplay tick in this slot (overwrites its previous quickstate).", kUiAction, 0, 0,
     0, nullptr, 0, nullptr},
    {"states.load", "Save states", "Load state",
     "Restore this build's quickstate. Character/mod/video setup must match. Unsaved gameplay is replaced.",
     kUiAction, 0, 0, 0, nullptr, 0, nullptr},
};

bool is(const tarvex_runtime_ui_item *item, const char *id) { return item->id && strcmp(item->id, id) == 0; }

void close_menu(void) { tarvex_runtime_ui_close(s_runtime_ui.menu); }

}  // namespace

int runtime_ui_get(void *ctx, const tarvex_runtime_ui_item *item, int32_t *value) {
    const RuntimeUiHost *h = static_cast<const RuntimeUiHost *>(ctx);
    const AppConfig &c = g_app_config;
    // The window's own mode: the hot keys change it without the setting.
    if (is(item, "display.fullscreen")) *value = h && h->window ? host_window_fullscreen_mode(h->window) : c.fullscreen;
    // The scale the window has, which a screen too small for the chosen one
    // lowers.
    else if (is(item, "display.window_scale")) *value = host_window_fit_scale(h ? h->window : nullptr, c.window_scale);
    else if (is(item, "display.view_mode")) *value = h ? h->mode : 0;
    else if (is(item, "graphics.linear_filter")) *value = c.linear_filter;
    // The mixer's volume: a hand-written one past 0..100 plays clamped.
    else if (is(item, "audio.volume")) *value = c.volume < 0 ? 0 : c.volume > 100 ? 100 : c.volume;
    else if (is(item, "audio.bypass_filter")) *value = c.bypass_filter;
    else if (is(item, "video.widescreen_fill")) *value = c.widescreen_fill;
    // The live switch, which QZ5_RUN_AS_ORIGINAL turns on without the setting.
    else if (is(item, "gameplay.run_as_original")) *value = run_as_original != 0;
    else if (is(item, "states.slot")) *value = s_quickstate_slot;
    // The scale a start with this setting and this environment renders at,
    // any of 1..64 (a hand-edited 3 is 3).
    else if (is(item, "video.internal_resolution")) {
        int hd_requested = 0;
        host_env_internal_scale(&c, &g_host.env, value, &hd_requested);
    } else {
        return 0;
    }
    return 1;
}

int runtime_ui_set(void *ctx, const tarvex_runtime_ui_item *item, int32_t value) {
    RuntimeUiHost *h = static_cast<RuntimeUiHost *>(ctx);
    AppConfig &c = g_app_config;
    if (is(item, "video.internal_resolution")) {
        if (value < 1 || value > 64) return 0;
        // The environment's switch wins over the setting at every start.
        if (g_host.env.internal_scale > 0) {
            if (h && h->menu)
                tarvex_runtime_ui_set_status(h->menu, "Set by GENESIS_INTERNAL_SCALE", kUiStatusFrames);
            return 0;
        }
        c.internal_scale = value;
    } else if (is(item, "gameplay.run_as_original")) {
        c.run_as_original = value != 0;
        run_as_original = value != 0;
    } else if (is(item, "states.slot")) {
        if (value < 1 || value > 9) return 0;
        s_quickstate_slot = value;
    } else if (is(item, "video.widescreen_fill")) {
        if (value < 0 || value > 2) return 0;
        c.widescreen_fill = value;
    } else if (is(item, "audio.bypass_filter")) {
        c.bypass_filter = value != 0;
        audio_mixer_set_filter_bypass(value != 0);
    } else if (is(item, "display.fullscreen")) {
        c.fullscreen = value;
        if (h && h->window)
            host_set_fullscreen(h->window, value == 2   ? SDL_WINDOW_FULLSCREEN
                                           : value == 1 ? SDL_WINDOW_FULLSCREEN_DESKTOP
                                                        : 0);
    } else if (is(item, "display.window_scale")) {
        // A scale the screen has no room for is not offered: the row stays
        // at the largest that fits and says so.
        SDL_Window *window = h ? h->window : nullptr;
        if (host_window_fit_scale(window, value) < value) {
            if (h && h->menu) tarvex_runtime_ui_set_status(h->menu, "Largest that fits this screen", kUiStatusFrames);
            return 0;
        }
        c.window_scale = value;
        host_window_show_scale(window, value);
    } else if (is(item, "display.view_mode")) {
        if (h) h->mode = value;
        s_presentation_mode = value;
        s_ws_user_on = value != 0;
        c.widescreen = value != 0;
        c.widescreen_adaptive = value == 2;
        if (value == 1) s_ws_user_cells = 8;
    } else if (is(item, "graphics.linear_filter")) {
        c.linear_filter = value;
        if (h && h->texture &&
            SDL_SetTextureScaleMode(h->texture, value ? SDL_ScaleModeLinear : SDL_ScaleModeNearest) == 0)
            s_frame_texture_filtered = value ? 1 : 0;
    } else if (is(item, "audio.volume")) {
        c.volume = value;
        audio_set_master_volume(value);
    } else {
        return 0;
    }
    return 1;
}

// A value in effect outside an item's list of choices.
void runtime_ui_text(void *ctx, const tarvex_runtime_ui_item *item, char *text, int size) {
    int32_t value = 0;
    if (is(item, "video.internal_resolution") && runtime_ui_get(ctx, item, &value))
        snprintf(text, (size_t)size, "%dx", (int)value);
    else
        snprintf(text, (size_t)size, "?");
}

int runtime_ui_action(void *ctx, const tarvex_runtime_ui_item *item) {
    RuntimeUiHost *h = static_cast<RuntimeUiHost *>(ctx);
    tarvex_runtime_ui *menu = h ? h->menu : nullptr;
    char name[32];
    if (is(item, "system.restart_game")) {
        if (!tarvex_runtime_ui_confirm(menu, item, "Press again to restart. Current progress will be lost."))
            return 0;
        g_host.restart_requested = 1;
        close_menu();
        return 1;
    }
    if (is(item, "system.resume")) {
        menu_pause_request = 0;
        close_menu();
        return 1;
    }
    if (is(item, "states.save")) {
        snprintf(name, sizeof name, "native_save_%d.bin", s_quickstate_slot);
        if (!runner_save_state_file(name)) {
            char status[kUiStatusSize];
            snprintf(status, sizeof status, "Save failed: %s", save_failure_words(runner_last_save_error()));
            tarvex_runtime_ui_set_status(menu, status, kUiStatusFrames);
            return 0;
        }
        slot_files_note_saved(s_quickstate_slot);
        return 1;
    }
    if (is(item, "states.load")) {
        // Loading discards the current play, so it takes a second press.
        if (!tarvex_runtime_ui_confirm(menu, item, "Press again to load. Current progress will be lost.")) return 0;
        snprintf(name, sizeof name, "native_save_%d.bin", s_quickstate_slot);
        if (!runner_load_state_file(name)) {
            char status[kUiStatusSize];
            snprintf(status, sizeof status, "Load failed: %s",
                     load_refusal_words(runner_last_load_refusal(), false));
            tarvex_runtime_ui_set_status(menu, status, kUiStatusFrames);
            return 0;
        }
        menu_pause_request = 0;
        close_menu();
        // The menu is gone: the game's box says what the load did.
        slot_notice_say(g_hold_ops.ticks_ms(), kLoadedNoticeFormat, s_quickstate_slot, "");
        return 1;
    }
    return 0;
}

void runtime_ui_save(void *) {
    if (!g_host.settings_path[0] || !app_config_save(g_host.settings_path))
        fputs("[NOTE] Could not save runtime settings.ini\n", stderr);
}

void runtime_menu_create(void) {
    tarvex_runtime_ui_host host{};
    host.menu_title = "Genesis runtime settings";
    host.game_id = "genesis";
    host.context = &s_runtime_ui;
    host.get = runtime_ui_get;
    host.set = runtime_ui_set;
    host.action = runtime_ui_action;
    host.host_text = runtime_ui_text;
    host.save = runtime_ui_save;
    host.input_capture = input_gameplay_capture_changed;
    host.feature_mask = 0x1827;
    host.view_mode_flags = 7;
    host.custom_items = kCustomItems;
    host.custom_count = (int32_t)(sizeof kCustomItems / sizeof kCustomItems[0]);
    s_runtime_ui.window = g_host.window;
    s_runtime_ui.renderer = g_host.renderer;
    s_runtime_ui.texture = g_host.texture;
    s_runtime_ui.mode = s_presentation_mode;
    if (!s_runtime_ui.menu) s_runtime_ui.menu = tarvex_runtime_ui_create_standard(&host);
}

void runtime_menu_destroy(void) {
    tarvex_runtime_ui_destroy(s_runtime_ui.menu);
    s_runtime_ui.menu = nullptr;
}
