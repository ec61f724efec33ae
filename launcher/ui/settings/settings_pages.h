// The settings page's smaller parts for other consoles: shader presets, the
// input, system and solar cards, and the PSX settings pages with their
// picture presets. Everything runs on the UI thread; nothing here is locked.
// The PSX pages read the game's mod provider again on every frame (records
// zeroed before each call) and keep nothing between frames.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "launcher_model.h"
#include "launcher_theme.h"

// ============================================================================
// Shader presets (files under assets/shaders)
// ============================================================================

struct ShaderPresetEntry {
    std::string label;  // relative path without extension, "/" separators
    std::string path;   // full path, "/" separators
};
// asset("assets/shaders"), computed once per process.
const std::string &shader_presets_dir();
// The .glsl and .glslp files under `folder` (case-insensitive extension;
// hidden "." and "_" components skipped; folder links not followed), sorted.
std::vector<ShaderPresetEntry> shader_presets_scan(const std::filesystem::path &folder);
void refresh_shader_presets();
// Whether the stored text names the preset's file (as given, or as an asset).
bool shader_path_matches(const std::string &preset_path, const char *shader_path);
// The text a chosen preset is stored as: "assets/shaders/..." for the nes and
// SUPER NINTENDO games, else relative to the working directory; the full path
// when no relative path exists.
std::string shader_preset_text(const LauncherModel *model, const ShaderPresetEntry &preset);

// ============================================================================
// Input, system and solar cards (their panels are in launcher_screens.h)
// ============================================================================

void draw_input_controls(LauncherModel *model, const LauncherTheme &theme);
void draw_named_system_file(LauncherModel *model, const LauncherTheme &theme);
void draw_system_controls(LauncherModel *model, const LauncherTheme &theme);

// ============================================================================
// PSX settings pages and picture presets
// ============================================================================

struct PsxPresetValue {
    const char *package;
    const char *feature;  // null: any feature of the package
    const char *option;
    const char *faithful;
    const char *best;
};
struct PsxPresetSwitch {
    const char *package;
    const char *feature;
    int32_t enabled;  // the state both presets set
};

extern const char *const kPsxSettingsPackage;  // "psx.runtime.settings"

// Card columns for the width the page has: 3 from 1500 px, 2 from 840, else 1.
int psx_page_columns(float width);
// Mod changes wait while the launcher closes, a job runs, or a disc console
// has no verified disc.
bool psx_mod_changes_locked(const LauncherModel *model);
// The first feature with that package and id, filled into out.
bool psx_feature(const LauncherModel *model, const char *package, const char *feature_id,
                 TarvexLauncherCModFeature &out);
// Option group headings of a page feature, first seen first.
std::vector<std::string> psx_page_headings(const LauncherModel *model, const char *feature_id);
// The card an ungrouped runtime option belongs to: "PGXP", "PGXP tuning",
// "Audio", "Input", "Picture", "Display", "System", "Image" or "Effects".
const char *psx_runtime_class(const char *feature_id, const char *option_id, bool pgxp_feature);
// Counts (and draws when `draw`) the matching options of a runtime feature.
int psx_runtime_rows(LauncherModel *model, const char *feature_id, const char *card, const char *group, bool draw);
// Switch and options of every feature of an enhancement package.
void psx_package_group(LauncherModel *model, const char *package);
void psx_settings_card(LauncherModel *model, const LauncherTheme &theme, const char *card);
bool psx_native_resolution_preset(const LauncherModel *model);
bool psx_preset_available(const LauncherModel *model);
// "Faithful", "Best" or "Custom".
const char *psx_current_preset(const LauncherModel *model);
// Best (true) or Faithful; a failed step leaves the provider's error in mod_error,
// which the preset row shows until the next preset.
void psx_apply_preset(LauncherModel *model, bool best);
