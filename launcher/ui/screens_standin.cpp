// Stand-ins for the screens that are not there yet: the verification
// block, save row and cover art of disc consoles, the mods pages with their
// option rows and setup wizard, and the save-data manager. Each keeps its
// signature, draws nothing and answers neutrally: no provider slots.
#include <cstdio>
#include <cstring>

#include "launcher_screens.h"

ModBindingCapture s_mod_binding_capture;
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

LauncherModPreparation::~LauncherModPreparation() {
    if (commit_with_progress) cancel_requested = true;
    if (worker.joinable()) worker.join();
}
int LauncherModPreparation::prepare_if_changed(const TarvexLauncherCModProvider *, bool, const char *) { return 0; }
void LauncherModPreparation::copy_error(const char *text) {
    snprintf(prep_error, sizeof prep_error, "%s", text && *text ? text : "The mod operation failed.");
}
void launcher_commit_worker(LauncherModCommitJob *job) {
    const int ok = job->commit ? job->commit(job->user) : 1;
    job->result_ok = ok != 0;
    if (!ok) {
        const char *e = job->last_error ? job->last_error(job->user) : nullptr;
        snprintf(job->commit_error, sizeof job->commit_error, "%s", e && *e ? e : "The mod operation failed.");
    }
    job->done = true;
}
int mod_commit_launch(LauncherModel *) { return 1; }
void draw_mod_packages(LauncherModel *, const LauncherTheme &) {}
void draw_mod_features(LauncherModel *, const LauncherTheme &) {}
void draw_setup_wizard_modal(LauncherModel *, const LauncherTheme *) {}
void draw_bios_confirm_modal(LauncherModel *, const LauncherTheme &) {}
void draw_bios_play_modal(LauncherModel *, const LauncherTheme &) {}
void draw_mod_feature_option(LauncherModel *, const TarvexLauncherCModFeature &, const TarvexLauncherCModOption &) {}
void change_mod_feature(LauncherModel *, const TarvexLauncherCModFeature &, bool) {}
bool mod_failed_packages_offered(const TarvexLauncherCModProvider *) { return false; }
int mod_failed_package_count(const TarvexLauncherCModProvider *) { return 0; }
bool mod_failed_package_at(const TarvexLauncherCModProvider *, int, LauncherFailedPackage *) { return false; }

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
