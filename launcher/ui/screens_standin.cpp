// Stand-ins for the screens that are not there yet: the verification
// block, save row and cover art of disc consoles, the setup wizard, and the
// save-data manager. Each keeps its signature, draws nothing and answers
// neutrally: no provider slots.
#include <cstdio>
#include <cstring>

#include "launcher_screens.h"

char g_cover_line[200];
double g_cover_line_until;

// ---------------------------------------------------------------------------
// Verification block, save row, cover art

void draw_verdict_block(LauncherModel *, const LauncherTheme &, float, bool, bool) {}
void draw_save_row(LauncherModel *, const LauncherTheme &) {}
void draw_cover_buttons(LauncherModel *, const LauncherTheme &, ImVec2, float) {}
void draw_artwork_gallery(LauncherModel *, float, float) {}
bool cover_applies(const LauncherModel *model) {
    return model && model->profile && model->profile->id && strcmp(model->profile->id, "psx") == 0;
}
void cover_show(LauncherModel *) {}
void ArtworkGallery::clear() {}

// ---------------------------------------------------------------------------
// Mods and first-run setup

void draw_setup_wizard_modal(LauncherModel *, const LauncherTheme *) {}
void draw_bios_confirm_modal(LauncherModel *, const LauncherTheme &) {}
void draw_bios_play_modal(LauncherModel *, const LauncherTheme &) {}

// ---------------------------------------------------------------------------
// Save-data manager

bool avail_save(const LauncherModel *) { return false; }
void panel_save_draw(LauncherModel *, const LauncherTheme *) {}
bool avail_tpak(const LauncherModel *) { return false; }
void pak_kind_picker(LauncherModel *, int, float) {}
void pak_body_transfer(LauncherModel *, const LauncherTheme &, int) {}
void draw_pak_card(LauncherModel *, const LauncherTheme &, int, float) {}
void panel_tpak_draw(LauncherModel *, const LauncherTheme *) {}

namespace card_manager_ui {
State g_state;
void draw(LauncherModel *) {}
void shutdown() { g_state = State{}; }
void continue_guard() {
    if (g_state.pending_guard.action == 4) g_state.exit_ready = true;
}
}  // namespace card_manager_ui
