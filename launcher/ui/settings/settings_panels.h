// What the other screen families may call of the settings page: its panels
// for the panel registry, the display and audio cards, the PSX settings
// pages and the hot-key table. The panels write only the model's settings
// block, which the game takes back when the launcher returns.
//
// Who reaches it: the settings page shows the panels the console profile
// lists. Video and audio are on every profile but psp (system and audio);
// they are the Genesis game's whole page: settings_display.cpp,
// settings_audio.cpp and settings_rows.cpp. Input, system and solar
// (settings_input_system.cpp) need the profile's list and their tests (psx
// with more than two players or a virtual stylus; a needed system file
// without an alternative; a solar sensor); hot keys (settings_hotkeys.cpp)
// are listed for 3do, gba, smsgg, vb, snes and psx; shader presets need
// has_shader; the audio buffer card the provider's psx low-latency feature;
// psx_settings.cpp is the psx profile's tabbed page. Main thread only.
#pragma once

#include <cstdint>

#include "launcher_model.h"
#include "launcher_theme.h"

// ============================================================================
// Settings panels
// ============================================================================

void panel_video_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_audio_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_input_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_system_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_solar_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_hotkeys_draw(LauncherModel *model, const LauncherTheme *theme);
bool avail_input(const LauncherModel *model);
bool avail_system(const LauncherModel *model);
bool avail_solar(const LauncherModel *model);
void draw_psx_settings_page(LauncherModel *model, const LauncherTheme &theme, int page);
bool psx_has_pgxp_page(const LauncherModel *model);
// The help text of a settings row's label, shown when it is hovered; null: none.
const char *row_label_help_text(const char *label);

// Display card: the rows of the settings block's display fields, offered by
// the model's capability flags. any_deep_display: the full row list applies.
bool any_deep_display(const LauncherModel *model);
void draw_display_controls(LauncherModel *model, const LauncherTheme &theme);
void draw_shader_row(LauncherModel *model, const LauncherTheme &theme);
// The PSX pages' compact picture rows drawn above the display rows.
void draw_psx_compact_display_rows(LauncherModel *model, const LauncherTheme &theme);
// Audio card; the Audio Buffer card edits the mod provider's option at once.
void draw_audio_controls(LauncherModel *model, const LauncherTheme &theme);
void draw_audio_buffer_setting(LauncherModel *model, const LauncherTheme &theme);
// The buffer slider (20..180 ms in 5 ms steps) with its reset button; true
// when the value changed this frame.
bool draw_audio_buffer_slider(const char *id, int *milliseconds);
// Hotkeys card: the offered hot keys (21-bit mask) and the lowest other
// offered key with the same chord (-1 none; unbound keys never match).
extern const char *const kHotkeyNames[kLmHotkeys];
uint32_t hotkey_offered_mask(const LauncherModel *model);
int hotkey_duplicate_of(const LauncherModel *model, int index);

// The settings rows' combo, which the controller page's device choice
// shares: begins a combo `id` and reports it (kind "combo") with its preview
// (kind "preview") while it is closed.
namespace settings_rows {
bool combo(const char *id, const char *preview);
}  // namespace settings_rows
