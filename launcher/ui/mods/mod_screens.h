// The mods pages' parts as they reach each other: the feature list and its
// order and search, single and bulk switches, the option widgets, the
// feature resources, the packages page's matcher and author line. All run on
// the UI thread; every provider call is guarded by its slot and reports a
// failure in the model's mod_note (the mods status line), never by throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "launcher_model.h"
#include "launcher_theme.h"

// ============================================================================
// Provider records
// ============================================================================

// Provider texts are data: every text field of a filled record is forced to
// end inside its array before the launcher reads it.
void mod_terminate(TarvexLauncherCModFeature *record);
void mod_terminate(TarvexLauncherCModPackage *record);
void mod_terminate(TarvexLauncherCModOption *record);
void mod_terminate(TarvexLauncherCModChoice *record);
void mod_terminate(TarvexLauncherCModResource *record);
void mod_terminate(TarvexLauncherCModVersion *record);
void mod_terminate(TarvexLauncherCModDiagnostic *record);

// The built-in PlayStation packages edited on that console's settings pages.
bool mod_console_settings_package(const char *package_id);
// Feature changes need a verified game file on these consoles (psx, psp,
// psvita, cdi); false without a profile.
bool mods_need_verified_game(const LauncherModel *model);
// A chosen game file with a verified verdict.
bool mod_game_verified(const LauncherModel *model);
// Re-runs the BIOS check after a stored mod change when the console needs one.
void mod_refresh_bios(LauncherModel *model);
// Opens an "http" or "https" address with the desktop's opener; other
// schemes are refused (false).
bool mod_url_openable(const char *url);
bool mod_open_url(const char *url);
// A link that opens `url` when it may be opened, else the label as plain text.
void mod_link(const char *label, const char *url, const LauncherTheme &theme);

// ============================================================================
// Features page
// ============================================================================

struct ModFeatureListItem {
    int32_t index;  // the provider's feature index
    TarvexLauncherCModFeature feature;
};

// "Advanced" group last, then group, "debug-server" last in its group, then
// name, package id and id (byte-wise); used with a stable sort.
bool mod_feature_less(const ModFeatureListItem &a, const ModFeatureListItem &b);
// Case-insensitive (ASCII) substring search over the feature's texts.
bool mod_feature_text_matches(const char *query, const TarvexLauncherCModFeature &feature);
bool diagnostic_sibling(const TarvexLauncherCModProvider *provider, const TarvexLauncherCModFeature &feature,
                        const char *sibling_id, TarvexLauncherCModFeature *out);
// change_mod_feature and draw_mod_feature_option: launcher_screens.h.
// Switches every switchable feature off, all or nothing.
void disable_all_mod_features(LauncherModel *model);
// The picker's answer to "Install": installs the archive at path (null: cancelled).
void mod_install_package(LauncherModel *model, const char *path);
// The "Install" button with its picker, followed on the same line; nothing on
// "ps2" or without the install slot. label_format gets the extension.
void draw_mod_install_button(LauncherModel *model, const char *label_format);

// ============================================================================
// Option widgets
// ============================================================================

struct ModIntegerEditState {
    int64_t value = 0;
    std::string source;  // the option text last synchronised from
};

// Parses a decimal int64 (anything else gives min), clamped to min..max.
int64_t mod_integer_parse(const TarvexLauncherCModOption &option, const char *text);
// Clamped to min..max and put on the step grid that starts at min.
int64_t mod_integer_snap(const TarvexLauncherCModOption &option, int64_t value);
// Decimals of a scaled slider: 1 for scales 2..19, 2 for 20..199 and so on.
int mod_scale_decimals(int64_t scale);
// The label of one binding entry ("Add...", "Right mouse", a key name...).
void mod_binding_label(const char *entry, char *out, size_t size);
// Entries joined by "," up to the last bound one (at least the first).
void mod_binding_join(char entries[3][64], char *out, size_t size);

float mod_option_control(const char *label);
bool draw_mod_integer_option(const TarvexLauncherCModOption &option, char *value, size_t capacity,
                             bool audio_buffer = false);
bool draw_mod_text_option(LauncherModel *model, const char *package_id, const char *feature_id,
                          const TarvexLauncherCModOption &option, char *value, size_t capacity);
bool draw_mod_binding_option(const TarvexLauncherCModOption &option, char *value, size_t capacity);
void tui_mod_text_browse(const TarvexLauncherCModProvider *provider, const char *package_id, const char *feature_id,
                         const char *option_id, const char *title, LauncherModel *model, const char *pending);

// ============================================================================
// Feature resources
// ============================================================================

void draw_mod_feature_files(LauncherModel *model, const TarvexLauncherCModFeature &feature,
                            const LauncherTheme &theme);
void pick_mod_feature_resource(LauncherModel *model, const char *package_id, const char *feature_id,
                               const TarvexLauncherCModResource &resource,
                               std::function<void(const char *path, bool stored)> done);
void prompt_missing_mod_resources(LauncherModel *model, const std::string &package_id,
                                  const std::string &feature_id, int start_index);

// ============================================================================
// Packages page
// ============================================================================

bool mod_text_matches(const char *query, const TarvexLauncherCModPackage &package);
void draw_linkified_mod_author(const char *author, const TarvexLauncherCModAuthorLink *links, int link_count,
                               const LauncherTheme &theme);
