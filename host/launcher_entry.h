// What the host uses of the launcher core and the launcher's binding writer.
#pragma once

#include <cstddef>

// format_pad_bind and kPadBindTextSize: the launcher bindings' pad text.
#include "genesis_pad_text.h"
#include "launch_outcome.h"
#include "tarvex_launcher_c.h"

// Runs the launcher window before the game; returns a LaunchOutcome. On
// kLaunchPlay with a chosen ROM, *rom_path_out points to its path.
int run_tarvex_launcher(const char *title, const char *cached_rom_path_text, const char **rom_path_out,
                        const char *settings_path, const char *rom_cfg_path);

enum { kRomCfgPathSize = 600 };

// First line of the cached ROM path file, trimmed, into buffer (600 bytes).
// 1 when the result is not empty, else 0 (buffer left empty).
int rom_cfg_read(const char *path, char *buffer);

// Makes rom_path the cached ROM path file's line (the launcher's remembered
// file); nothing is written when the file already says so. A failure is
// reported and leaves the file as it was.
void rom_cfg_remember(const char *path, const char *rom_path);

// Test seam: the launcher run that run_tarvex_launcher calls (null restores
// the real window).
using LauncherWindowRunFn = int (*)(const char *title, TarvexLauncherCSettings *settings,
                                    const TarvexLauncherCConfig *config, const char *assets_dir,
                                    const char *incoming_path);
void launcher_entry_set_window_run(LauncherWindowRunFn fn);
