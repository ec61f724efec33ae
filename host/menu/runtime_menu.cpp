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

void close_menu(void) { tarvex_runtime_ui_close(s_runtime_ui.menu); }

void say(RuntimeUiHost *h, const char *text) {
    if (h && h->menu) tarvex_runtime_ui_set_status(h->menu, text, kUiStatusFrames);
}

SDL_Window *window_of(const RuntimeUiHost *h) { return h ? h->window : nullptr; }

// ---- how each row reads the value in effect and sets it --------------------

// The window's own mode: the hot keys change it without the setting.
int32_t get_fullscreen(const RuntimeUiHost *h) {
    return h && h->window ? host_window_fullscreen_mode(h->window) : g_app_config.fullscreen;
}
int set_fullscreen(RuntimeUiHost *h, int32_t v) {
    if (h && h->window)
        host_choose_fullscreen(h->window, v);
    else
        g_app_config.fullscreen = v;
    return 1;
}

// The scale the window has, which a screen too small for the chosen one
// lowers.
int32_t get_window_scale(const RuntimeUiHost *h) {
    return host_window_fit_scale(window_of(h), g_app_config.window_scale);
}
// A scale the screen has no room for is not offered: the row stays at the
// largest that fits and says so.
int set_window_scale(RuntimeUiHost *h, int32_t v) {
    if (host_window_fit_scale(window_of(h), v) < v) {
        say(h, "Largest that fits this screen");
        return 0;
    }
    g_app_config.window_scale = v;
    host_window_show_scale(window_of(h), v);
    return 1;
}

int32_t get_view_mode(const RuntimeUiHost *h) { return h ? h->mode : 0; }
int set_view_mode(RuntimeUiHost *h, int32_t v) {
    if (h) h->mode = v;
    s_presentation_mode = v;
    s_ws_user_on = v != 0;
    g_app_config.widescreen = v != 0;
    g_app_config.widescreen_adaptive = v == 2;
    if (v == 1) s_ws_user_cells = 8;
    return 1;
}

int32_t get_linear_filter(const RuntimeUiHost *) { return g_app_config.linear_filter; }
int set_linear_filter(RuntimeUiHost *h, int32_t v) {
    g_app_config.linear_filter = v;
    if (h && h->texture && SDL_SetTextureScaleMode(h->texture, v ? SDL_ScaleModeLinear : SDL_ScaleModeNearest) == 0)
        s_frame_texture_filtered = v ? 1 : 0;
    return 1;
}

// The mixer's volume: a hand-written one past 0..100 plays clamped.
int32_t get_volume(const RuntimeUiHost *) {
    const int32_t v = g_app_config.volume;
    return v < 0 ? 0 : v > 100 ? 100 : v;
}
int set_volume(RuntimeUiHost *, int32_t v) {
    g_app_config.volume = v;
    audio_set_master_volume(v);
    return 1;
}

int32_t get_fill(const RuntimeUiHost *) { return g_app_config.widescreen_fill; }
int set_fill(RuntimeUiHost *, int32_t v) {
    g_app_config.widescreen_fill = v;
    return 1;
}

// The live switch, which QZ5_RUN_AS_ORIGINAL turns on without the setting.
int32_t get_run_as_original(const RuntimeUiHost *) { return run_as_original != 0; }
int set_run_as_original(RuntimeUiHost *, int32_t v) {
    g_app_config.run_as_original = v != 0;
    run_as_original = v != 0;
    return 1;
}

int32_t get_bypass(const RuntimeUiHost *) { return g_app_config.bypass_filter; }
int set_bypass(RuntimeUiHost *, int32_t v) {
    g_app_config.bypass_filter = v != 0;
    audio_mixer_set_filter_bypass(v != 0);
    return 1;
}

// The scale a start with this setting and this environment renders at, any
// of 1..64 (a hand-edited 3 is 3).
int32_t get_internal_scale(const RuntimeUiHost *) {
    int32_t scale = 1;
    int hd_requested = 0;
    host_env_internal_scale(&g_app_config, &g_host.env, &scale, &hd_requested);
    return scale;
}
// The environment's switch wins over the setting at every start.
int set_internal_scale(RuntimeUiHost *h, int32_t v) {
    if (g_host.env.internal_scale > 0) {
        say(h, "Set by GENESIS_INTERNAL_SCALE");
        return 0;
    }
    g_app_config.internal_scale = v;
    return 1;
}

int32_t get_slot(const RuntimeUiHost *) { return s_quickstate_slot; }
int set_slot(RuntimeUiHost *, int32_t v) {
    s_quickstate_slot = v;
    return 1;
}

// ---- the action rows ----------------------------------------------------------

int act_resume(RuntimeUiHost *, const tarvex_runtime_ui_item *) {
    menu_pause_request = 0;
    close_menu();
    return 1;
}

int act_restart(RuntimeUiHost *h, const tarvex_runtime_ui_item *item) {
    if (!tarvex_runtime_ui_confirm(h ? h->menu : nullptr, item,
                                   "Press again to restart. Current progress will be lost."))
        return 0;
    g_host.restart_requested = 1;
    close_menu();
    return 1;
}

int act_save(RuntimeUiHost *h, const tarvex_runtime_ui_item *) {
    char name[32];
    snprintf(name, sizeof name, "native_save_%d.bin", s_quickstate_slot);
    SaveRefusal why = SaveRefusal::none;
    if (!runner_save_state_file(name, &why)) {
        char status[kUiStatusSize];
        snprintf(status, sizeof status, "Save failed: %s", save_refusal_words(why));
        say(h, status);
        return 0;
    }
    slot_files_note_saved(s_quickstate_slot);
    return 1;
}

// Loading discards the current play, so it takes a second press.
int act_load(RuntimeUiHost *h, const tarvex_runtime_ui_item *item) {
    if (!tarvex_runtime_ui_confirm(h ? h->menu : nullptr, item, "Press again to load. Current progress will be lost."))
        return 0;
    char name[32];
    snprintf(name, sizeof name, "native_save_%d.bin", s_quickstate_slot);
    LoadRefusal why = LoadRefusal::none;
    if (!runner_load_state_file(name, &why)) {
        char status[kUiStatusSize];
        snprintf(status, sizeof status, "Load failed: %s", load_refusal_words(why, false));
        say(h, status);
        return 0;
    }
    menu_pause_request = 0;
    close_menu();
    // The menu is gone: the game's box says what the load did.
    slot_notice_say(g_hold_ops.ticks_ms(), kLoadedNoticeFormat, s_quickstate_slot, "");
    return 1;
}

// ---- the rows -----------------------------------------------------------------

const char *const kFullscreenLabels[] = {"Windowed", "Borderless", "Exclusive"};
const char *const kViewLabels[] = {"Native", "16:9 fixed", "Adaptive"};
const int32_t kViewValues[] = {0, 1, 2};
const char *const kFillLabels[] = {"Off (bars)", "Stretch", "Zoom"};
const char *const kResolutionLabels[] = {"Native", "2x", "4x", "8x", "16x", "32x", "64x"};
const int32_t kResolutionScales[] = {1, 2, 4, 8, 16, 32, 64};

// One row of the menu: what it shows (id, page, label, hint, kind, the values
// it takes from minimum to maximum, its choices), how it reads the value in
// effect and sets one, or what its press does. A set is only asked for a
// value of the row's range; it may still refuse one and say why.
struct MenuRow {
    tarvex_runtime_ui_item item;
    int32_t (*get)(const RuntimeUiHost *h);  // null for an action
    int (*set)(RuntimeUiHost *h, int32_t value);
    int (*act)(RuntimeUiHost *h, const tarvex_runtime_ui_item *item);  // actions only
    const char *unlisted;  // a value in effect the choices lack is shown as the number and this, or "?" when null
};

// The menu's rows in menu order; the menu draws, reads and writes through
// this table only.
const MenuRow kMenuRows[] = {
    {{"display.fullscreen", "Display", "Fullscreen", "Choose windowed or fullscreen output.", kUiChoice, 0, 2, 1,
      kFullscreenLabels, 3, nullptr},
     get_fullscreen, set_fullscreen, nullptr, nullptr},
    {{"display.window_scale", "Display", "Window scale", "Resize the window in native-size steps.", kUiInteger, 1, 8,
      1, nullptr, 0, nullptr},
     get_window_scale, set_window_scale, nullptr, nullptr},
    {{"display.view_mode", "Display", "View mode", "Native, fixed widescreen, or live window aspect.", kUiChoice, 0, 2,
      1, kViewLabels, 3, kViewValues},
     get_view_mode, set_view_mode, nullptr, nullptr},
    {{"graphics.linear_filter", "Graphics", "Linear filter", "Smooth the final game image.", kUiToggle, 0, 1, 1,
      nullptr, 0, nullptr},
     get_linear_filter, set_linear_filter, nullptr, nullptr},
    {{"audio.volume", "Audio", "Volume", "Set the in-game mixer volume.", kUiInteger, 0, 100, 5, nullptr, 0, nullptr},
     get_volume, set_volume, nullptr, nullptr},
    {{"system.resume", "System", "Resume game", "Close settings and return to the game.", kUiAction, 0, 0, 0, nullptr,
      0, nullptr},
     nullptr, nullptr, act_resume, nullptr},
    {{"video.widescreen_fill", "Display", "Fill window", "Extra width: bars, stretch, or zoom.", kUiChoice, 0, 2, 1,
      kFillLabels, 3, nullptr},
     get_fill, set_fill, nullptr, nullptr},
    {{"system.restart_game", "System", "Restart game",
      "Return to power-on with the selected cartridge and current settings.", kUiAction, 0, 0, 0, nullptr, 0, nullptr},
     nullptr, nullptr, act_restart, nullptr},
    {{"gameplay.run_as_original", "Gameplay", "Run as original",
      "Use the original Genesis CPU speed, including slowdown during combat.", kUiToggle, 0, 1, 1, nullptr, 0,
      nullptr},
     get_run_as_original, set_run_as_original, nullptr, nullptr},
    {{"audio.bypass_filter", "Audio", "Unfiltered audio",
      "Bypass native hardware low-pass filters. A separate enhanced FM path retains its own sound.", kUiToggle, 0, 1,
      1, nullptr, 0, nullptr},
     get_bypass, set_bypass, nullptr, nullptr},
    {{"video.internal_resolution", "Video", "Internal resolution (restart)",
      "Applies next launch. Unsupported hardware keeps native presentation.", kUiChoice, 1, 64, 1, kResolutionLabels,
      7, kResolutionScales},
     get_internal_scale, set_internal_scale, nullptr, "x"},
    {{"states.slot", "Save states", "Slot", "Separate from campaign files. Shift+F1..F9 saves; F1..F9 loads.",
      kUiInteger, 1, 9, 1, nullptr, 0, nullptr},
     get_slot, set_slot, nullptr, nullptr},
    {{"states.save", "Save states", "Save state",
      "Capture the next completed gameplay tick in this slot (overwrites its previous quickstate).", kUiAction, 0, 0,
      0, nullptr, 0, nullptr},
     nullptr, nullptr, act_save, nullptr},
    {{"states.load", "Save states", "Load state",
      "Restore this build's quickstate. Character/mod/video setup must match. Unsaved gameplay is replaced.",
      kUiAction, 0, 0, 0, nullptr, 0, nullptr},
     nullptr, nullptr, act_load, nullptr},
};
constexpr int kMenuRowCount = (int)(sizeof kMenuRows / sizeof kMenuRows[0]);
static_assert(kMenuRowCount <= kUiMaxItems);

const MenuRow *row_of(const tarvex_runtime_ui_item *item) {
    if (!item || !item->id) return nullptr;
    for (const MenuRow &r : kMenuRows)
        if (strcmp(r.item.id, item->id) == 0) return &r;
    return nullptr;
}

}  // namespace

int runtime_ui_get(void *ctx, const tarvex_runtime_ui_item *item, int32_t *value) {
    const MenuRow *row = row_of(item);
    if (!row || !row->get) return 0;
    *value = row->get(static_cast<const RuntimeUiHost *>(ctx));
    return 1;
}

int runtime_ui_set(void *ctx, const tarvex_runtime_ui_item *item, int32_t value) {
    const MenuRow *row = row_of(item);
    if (!row || !row->set || value < row->item.minimum || value > row->item.maximum) return 0;
    return row->set(static_cast<RuntimeUiHost *>(ctx), value);
}

// A value in effect outside an item's list of choices.
void runtime_ui_text(void *ctx, const tarvex_runtime_ui_item *item, char *text, int size) {
    const MenuRow *row = row_of(item);
    int32_t value = 0;
    if (row && row->unlisted && runtime_ui_get(ctx, item, &value))
        snprintf(text, (size_t)size, "%d%s", (int)value, row->unlisted);
    else
        snprintf(text, (size_t)size, "?");
}

int runtime_ui_action(void *ctx, const tarvex_runtime_ui_item *item) {
    const MenuRow *row = row_of(item);
    return row && row->act ? row->act(static_cast<RuntimeUiHost *>(ctx), item) : 0;
}

int runtime_menu_items(tarvex_runtime_ui_item *out, int room) {
    int n = 0;
    for (; n < kMenuRowCount && n < room; ++n) out[n] = kMenuRows[n].item;
    return n;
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
    static tarvex_runtime_ui_item s_items[kMenuRowCount];
    host.items = s_items;
    host.item_count = runtime_menu_items(s_items, kMenuRowCount);
    s_runtime_ui.window = g_host.window;
    s_runtime_ui.renderer = g_host.renderer;
    s_runtime_ui.texture = g_host.texture;
    s_runtime_ui.mode = s_presentation_mode;
    if (!s_runtime_ui.menu) s_runtime_ui.menu = tarvex_runtime_ui_create(&host);
}

void runtime_menu_destroy(void) {
    tarvex_runtime_ui_destroy(s_runtime_ui.menu);
    s_runtime_ui.menu = nullptr;
}
