#include "gba_binds.h"

#include "binding_dispatch.h"
#include "binding_files.h"
#include "launcher_model.h"
#include "pad_store.h"

namespace {

constexpr int kGbaButtons = 10;

bool on_pad(const LauncherModel *m, int p) { return m->settings.player_source[p] == 2; }

}  // namespace

void gba_backend_labels(const LauncherBindBackend *self, LauncherModel *m, int player) {
    launcher_binds_generic_labels(self, m, player);
    if (player != 1) return;
    const char *path = gba_input_ini_path();
    const char *guid = m->settings.player_pad_guid[0];
    for (int r = 0; r < kGbaButtons; r++) {
        tui_pad_binds_label(&kTuiGbaPadSpec, path, guid, r, m->pad_labels[0][r]);
        tui_pad_binds_label(&kTuiGbaPadSpec, path, guid, r + kGbaButtons, m->pad_alt_labels[0][r]);
    }
}

void gba_backend_set_pad_slot(const LauncherBindBackend *self, LauncherModel *m, int player, int row, int slot,
                              int kind, int index, int sign) {
    const char *guid = m->settings.player_pad_guid[0];
    if (player != 1 || row < 0 || row >= kGbaButtons || slot < 0 || slot > 1 || !guid[0]) return;
    const char *path = gba_input_ini_path();
    tui_pad_binds_set(&kTuiGbaPadSpec, path, guid, row + kGbaButtons * slot, kind, index, sign);
    tui_pad_binds_remember(&kTuiGbaPadSpec, path, guid, m->player_pad_name[0]);
    for (int p = 1; p <= kLmMaxPlayers; p++) gba_backend_labels(self, m, p);
}

void gba_backend_reset(const LauncherBindBackend *self, LauncherModel *m, int player) {
    if (player != 1 || !on_pad(m, 0)) {
        launcher_binds_generic_reset(self, m, player);
        gba_backend_labels(self, m, player);
        return;
    }
    tui_pad_binds_reset(&kTuiGbaPadSpec, gba_input_ini_path(), m->settings.player_pad_guid[0]);
    for (int p = 1; p <= kLmMaxPlayers; p++) gba_backend_labels(self, m, p);
}
