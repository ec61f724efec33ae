// The game's built-in enhancements (widescreen scene renderer, playtest
// diagnostics, high presentation rate, unfiltered audio) offered to the
// launcher's mods screens and to the feedback replay as mod packages: one
// feature per package, switches and choices stored straight into
// g_app_config, committed to settings.ini. Main thread only.
#pragma once

#include "settings.h"
#include "tarvex_launcher_c.h"

// Fills the one provider record and returns it. The widescreen package is
// listed when `video_callbacks` has its first three slots set, the
// high-refresh package when its slots 10 to 12 are set; without a table
// neither. `settings_path` is the file the commit writes; its mod sections
// are read here for the refused packages.
TarvexLauncherCModProvider *app_config_video_mods(const VideoExtensionCallbacks *video_callbacks,
                                                  const char *settings_path);

// The provider's slots. Listing calls answer 1 and fill the cleared record,
// or 0 (nothing written) for a missing record or an index out of range.
// Feature and option arguments are id texts or records starting with one.
// Unknown ids or values answer 0 and change nothing.
int video_mod_count(void *user);
int video_mod_package(void *user, int index, TarvexLauncherCModPackage *package);
int video_mod_feature(void *user, int index, TarvexLauncherCModFeature *feature, int flags);
int video_mod_option(void *user, const char *package_id, const void *feature, int index,
                     TarvexLauncherCModOption *option);
int video_mod_choice(void *user, const char *package_id, const void *feature, const void *option, int index,
                     TarvexLauncherCModChoice *choice);
int video_mod_enable(void *user, const char *package_id, const char *feature, int on);
int video_mod_set(void *user, const char *package_id, const void *feature, const void *option, const char *value);
// Reloads settings.ini under the six enhancement fields and writes it whole.
// 0 with the error text set when the file could not be written.
int video_mod_commit(void *user);
// The last error text, empty when none.
const char *video_mod_error(void *user);
// The packages refused when the provider was filled: each "[mods.NAME]"
// section of the settings file that names no built-in package, in file
// order (at most 8). The record is filled with the name and the reason.
int video_mod_failed_count(void *user);
int video_mod_failed_at(void *user, int index, LauncherFailedPackage *out);

// The rate option's choices: values, labels and the stored rates.
extern const char *const presentation_choices[4];
extern const char *const s_presentation_rates[4];
extern const int32_t rates[4];
