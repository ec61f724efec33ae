// Stand-ins for the screens that are not there yet: the input, system and
// solar panels, the PSX settings pages and binding tables, the shader row
// and the other consoles' controller cards (gamepad profiles, paks, mouse,
// motion, camera, light gun, assist shortcuts), the verification block, save
// row and cover art of disc consoles, the mods pages, the
// save-data manager and the three-dimensional background scene. Each keeps
// its signature, draws nothing and answers neutrally: no provider slots.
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
void draw_ps2_startup_background(ImDrawList *, ImVec2, ImVec2, float) {}
bool cover_applies(const LauncherModel *model) {
    return model && model->profile && model->profile->id && strcmp(model->profile->id, "psx") == 0;
}
void cover_show(LauncherModel *) {}
void ArtworkGallery::clear() {}

// ---------------------------------------------------------------------------
// Settings, players and controllers

void panel_input_draw(LauncherModel *, const LauncherTheme *) {}
void panel_system_draw(LauncherModel *, const LauncherTheme *) {}
void panel_solar_draw(LauncherModel *, const LauncherTheme *) {}
bool avail_input(const LauncherModel *model) {
    if (!model) return false;
    const bool psx = model->profile && model->profile->id && strcmp(model->profile->id, "psx") == 0;
    return (model->max_players > 2 && psx) || model->has_virtual_stylus;
}
bool avail_system(const LauncherModel *model) { return model && model->has_system_file && !model->bios_alt_ok; }
bool avail_solar(const LauncherModel *model) { return model && model->has_solar_sensor; }
void draw_psx_settings_page(LauncherModel *, const LauncherTheme &, int) {}
bool psx_has_pgxp_page(const LauncherModel *) { return false; }
void draw_assist_binding_editor(LauncherModel *, const LauncherTheme &, const char *) {}
void draw_shader_row(LauncherModel *, const LauncherTheme &) {}
void draw_gamepad_profile_row(LauncherModel *, const LauncherTheme &, int) {}
void draw_pak_config_card(LauncherModel *, const LauncherTheme &, int) {}
void draw_mouse_card(LauncherModel *, const LauncherTheme &) {}
void draw_motion_card(LauncherModel *, const LauncherTheme &) {}
bool camera_card_applies(const LauncherModel *) { return false; }
void draw_camera_card(LauncherModel *, const LauncherTheme &) {}
void draw_psx_binding_tables(LauncherModel *, const LauncherTheme &) {}
void draw_zapper_card(LauncherModel *, const LauncherTheme &) {}
void draw_controller_assist_shortcuts(LauncherModel *, const LauncherTheme &) {}
void draw_psx_compact_display_rows(LauncherModel *, const LauncherTheme &) {}

// ---------------------------------------------------------------------------
// Mods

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
bool mod_failed_packages_offered(const TarvexLauncherCModProvider *) { return false; }
int mod_failed_package_count(const TarvexLauncherCModProvider *) { return 0; }
bool mod_failed_package_at(const TarvexLauncherCModProvider *, int, LauncherFailedPackage *) { return false; }

// ---------------------------------------------------------------------------
// Save-data manager

bool avail_save(const LauncherModel *) { return false; }
void panel_save_draw(LauncherModel *, const LauncherTheme *) {}
bool avail_tpak(const LauncherModel *) { return false; }
void pak_kind_picker(LauncherModel *, int, float) {}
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
