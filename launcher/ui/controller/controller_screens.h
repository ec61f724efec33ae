// What the other screen families may call of the controller screens: the
// binding capture the frame loop feeds with SDL events, the pad and key
// label texts, the controller panel and player cards of the dashboard, the
// controller configuration page with its cards, keyboard profiles and the
// assist shortcut editor. Binding changes are written at once into the
// console's bindings file (for the Genesis game settings.ini).
//
// Who reaches it: the controller panel is on every profile's dashboard and
// the configuration page on every profile. The Genesis game reaches the
// panel, sources, configuration view, binding table, capture and keyboard
// profile row. Not it: gamepad profile rows (snes, n64, psx, ps2), the PSX
// binding tables and pad upkeep (psx; upkeep also snes), the fixed
// controller (a description with fixed_controller), the pak, mouse, motion,
// zapper and camera cards (pak ports, has_kb_mouse, has_motion, has_zapper, a
// mod feature with camera_input) and the assist shortcuts (assist keys in
// the description). Main thread only.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "launcher_model.h"
#include "launcher_theme.h"
#include "tarvex_launcher_c.h"

// ============================================================================
// Binding capture and labels
// ============================================================================

// The open capture's use of one SDL event: true when the event is consumed
// (key presses always, pad events, a mouse button bound as a key); false
// when no capture is open or the event should reach Dear ImGui.
bool try_capture(LauncherModel *model, const SDL_Event *event);
// SDL instance id + 1 of the configured player's gamepad, or 0.
int selected_capture_pad_instance(const LauncherModel *model);
// Ends a player or assist capture (not a hot-key or camera capture).
void capture_end(LauncherModel *model);
// Rows of the player's binding table: the profile's buttons, or those of the
// player's pad type; 0..24 (12 without a profile).
int binding_row_count(const LauncherModel *model, int player);
// SDL's game-controller button name with the launcher's short names.
const char *settings_pad_button_label(int button);
// The binding table's Auto Map walk: next step and player, -1 when idle.
extern int s_automap_i;
extern int s_automap_player;
// Pad code text (0 unbound, 1..99 button + 1, 100..999 axis direction,
// 1000 + mask a chord) cut to size; key code text of the model-held tables.
void settings_pad_label(int code, char *out, size_t size);
const char *settings_key_label(int code);

// ============================================================================
// Controller panel and player cards
// ============================================================================

struct PadModeOpt {
    int32_t value;
    const char *label;
};
int pad_mode_options(const LauncherModel *model, PadModeOpt *out);  // at most 9
int draw_player_strip(LauncherModel *model, const LauncherTheme &theme);
void draw_player_panel(LauncherModel *model, const LauncherTheme &theme, int player, float width);
void draw_player_card(LauncherModel *model, const LauncherTheme &theme, int player, float width);
void draw_fixed_controller(const TarvexLauncherCFixedController &fixed, const LauncherTheme &theme, float width);
void draw_source_selectables(LauncherModel *model, int player);

void panel_controller_draw(LauncherModel *model, const LauncherTheme *theme);

// ============================================================================
// Controller configuration page and its cards
// ============================================================================

void draw_controller_config_view(LauncherModel *model, const LauncherTheme &theme);
void draw_binding_table(LauncherModel *model, const LauncherTheme &theme);
void draw_gamepad_profile_row(LauncherModel *model, const LauncherTheme &theme, int player);
// Save Profile of a store console: the player's pad name (or the fallback
// label of its GUID), whether the user named it, and the dead zone go into
// the store; the name becomes the player's pad name. Nothing without a GUID.
struct PadSpec;
void pad_profile_save(LauncherModel *model, int player, const PadSpec *spec, const char *path);
void draw_pak_config_card(LauncherModel *model, const LauncherTheme &theme, int player);
void draw_mouse_card(LauncherModel *model, const LauncherTheme &theme);
void draw_motion_card(LauncherModel *model, const LauncherTheme &theme);
bool camera_card_applies(const LauncherModel *model);
void draw_camera_card(LauncherModel *model, const LauncherTheme &theme);
void draw_psx_binding_tables(LauncherModel *model, const LauncherTheme &theme);
void draw_zapper_card(LauncherModel *model, const LauncherTheme &theme);
void draw_controller_assist_shortcuts(LauncherModel *model, const LauncherTheme &theme);

// Keyboard profile row of the binding table (0-based player): the list is
// read again after every note, a change of player or of the player's keys.
void draw_kb_profile_row(LauncherModel *model, const LauncherTheme &theme, int player);
void kb_profile_read(LauncherModel *model, int player);
// A result note of the profile store's codes, shown for three seconds.
void kb_profile_note(int code, const char *action, const char *name);
// The name box of the save and rename dialogs; true when the trimmed name
// (out_name, 33 bytes) may be used. `entered` (when given) tells whether
// Enter was pressed in the box this frame.
bool kb_profile_name_box(const LauncherTheme &theme, const char *id, char *out_name, const char *exists_text,
                         bool may_exist, bool *entered = nullptr);
void draw_kb_profile_notes(const LauncherTheme &theme);
void draw_kb_load_file_button(LauncherModel *model, int player);

void panel_controller_config_draw(LauncherModel *model, const LauncherTheme *theme);
void draw_assist_binding_editor(LauncherModel *model, const LauncherTheme &theme, const char *table_id);
// Whether the shortcut tables show a pad column: always but on psx, where
// player 1 needs a connected gamepad.
bool assist_pad_column_available(const LauncherModel *model);
// The psx hint under the shortcut tables while a shortcut holds one button.
void draw_assist_pad_chord_hint(const LauncherModel *model, const LauncherTheme &theme);
// A shortcut's pad code text into out (112 bytes); on psx a single button
// or axis reads "select + ...".
void assist_pad_label(const LauncherModel *model, int code, char *out);
// The header row of the current table, each column reported to the UI probe.
void table_headers_probed();
