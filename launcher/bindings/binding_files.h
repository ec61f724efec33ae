// Which console keeps its bindings where: the model's platform id, the two
// profile tests and the paths of the gamepad binding store. UI thread only.
#pragma once

struct LauncherModel;

// The model's platform id, or null without a model, profile or id.
const char *launcher_binds_platform(const LauncherModel *model);

// "psx" or "ps2".
bool is_psx_profile(const LauncherModel *model);
// "snes".
bool is_snes_profile(const LauncherModel *model);

// "input.ini" in the keybinds path's directory (up to and including its last
// "/"), or plain "input.ini" when the path is unset or has no "/"; at most
// 1,023 characters. Each returns its own static buffer, valid until its next
// call.
const char *psx_input_ini_path(void);
const char *n64_input_ini_path(void);
const char *gba_input_ini_path(void);
