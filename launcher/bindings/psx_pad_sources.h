// PlayStation players on gamepads: each is tied to one physical pad by its
// SDL joystick GUID. These keep the players' pad choices, the connected pads
// (g_pads) and the psx gamepad binding store in step. UI thread only.
#pragma once

struct LauncherModel;

// Launcher start and the controller view (psx and ps2): fills the display
// names of gamepad players' pads that have none ("Gamepad" counts as none)
// from the store, else a "Controller …" label made from the GUID.
void launcher_binds_hydrate_psx_pad_names(LauncherModel *model);
// Every frame on psx (not ps2), after the pads were polled: gives gamepad
// players without a pad the first free one, follows pads that come and go,
// keeps names and live pad ids current.
void launcher_binds_sync_psx_pad_sources(LauncherModel *model, int pad_count);
// When the launcher is about to start the game (psx only): every gamepad
// player gets a pad, and each pad's name and dead zone go into the store.
void launcher_binds_prepare_psx_launch(LauncherModel *model, int pad_count);
