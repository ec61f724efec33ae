// Stand-ins for the screens that are not there yet: the setup wizard and
// the save-data manager. Each keeps its signature, draws nothing and answers
// neutrally: no provider slots.
#include <cstdio>
#include <cstring>

#include "launcher_screens.h"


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
