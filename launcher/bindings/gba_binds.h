// The gba row of the back-end table: keys of players 1-8 in the generic
// keybinds file, and player 1's gamepad in the gba gamepad binding store,
// a first and a second source per button. UI thread only.
#pragma once

struct LauncherBindBackend;
struct LauncherModel;

void gba_backend_labels(const LauncherBindBackend *self, LauncherModel *model, int player);
void gba_backend_set_pad_slot(const LauncherBindBackend *self, LauncherModel *model, int player, int row, int slot,
                              int kind, int index, int sign);
void gba_backend_reset(const LauncherBindBackend *self, LauncherModel *model, int player);
