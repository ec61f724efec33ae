// Stand-ins for the screens that are not there yet: the settings and
// controller panels, the verification block, save row and cover art of disc
// consoles, the mods pages and setup wizard, the netplay pages and modals,
// the save-data manager and the three-dimensional background scene. Each
// keeps its signature, draws nothing and answers neutrally: no capture, no
// provider slots, no netplay table slots.
#include <cstdio>
#include <cstring>

#include "launcher_screens.h"

int s_automap_i = -1;
ModBindingCapture s_mod_binding_capture;
std::vector<EmojiSprite> g_emoji_sprites;
bool g_emoji_atlas_dirty;
char g_cover_line[200];
double g_cover_line_until;
bool g_lobby_settings_synced;
bool s_lobby_rom_dismissed;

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

bool try_capture(LauncherModel *, const SDL_Event *) { return false; }
int selected_capture_pad_instance(const LauncherModel *) { return 0; }
void panel_controller_draw(LauncherModel *, const LauncherTheme *) {}
void panel_video_draw(LauncherModel *, const LauncherTheme *) {}
void panel_audio_draw(LauncherModel *, const LauncherTheme *) {}
void panel_input_draw(LauncherModel *, const LauncherTheme *) {}
void panel_system_draw(LauncherModel *, const LauncherTheme *) {}
void panel_solar_draw(LauncherModel *, const LauncherTheme *) {}
void panel_hotkeys_draw(LauncherModel *, const LauncherTheme *) {}
void panel_controller_config_draw(LauncherModel *, const LauncherTheme *) {}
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
const char *row_label_help_text(const char *) { return nullptr; }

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
bool mod_failed_packages_offered(const TarvexLauncherCModProvider *) { return false; }
int mod_failed_package_count(const TarvexLauncherCModProvider *) { return 0; }
bool mod_failed_package_at(const TarvexLauncherCModProvider *, int, LauncherFailedPackage *) { return false; }

// ---------------------------------------------------------------------------
// Netplay

int np_debug_lan_command(LauncherModel *, const char *) { return -1; }
void draw_netplay(LauncherModel *, const LauncherTheme &) {}
void draw_lobby(LauncherModel *, const LauncherTheme &) {}
void draw_netplay_mode_page(LauncherModel *, const LauncherTheme &) {}
void draw_netplay_signin_page(LauncherModel *, const LauncherTheme &) {}
void draw_netplay_player_modal(LauncherModel *, const LauncherTheme &) {}
void draw_netplay_host_modal(LauncherModel *, const LauncherTheme &) {}
void draw_netplay_direct_modal(LauncherModel *, const LauncherTheme &) {}
void draw_netplay_automatch_modal(LauncherModel *, const LauncherTheme &) {}
void draw_netplay_report_modal(LauncherModel *, const LauncherTheme &) {}
bool avail_identity(const LauncherModel *) { return false; }
void panel_identity_draw(LauncherModel *, const LauncherTheme *) {}
void emoji_display(const char *text, char *out, size_t size) {
    if (out && size) snprintf(out, size, "%s", text ? text : "");
}
const char *np_effective_name(LauncherModel *) { return nullptr; }
void np_open_name_modal(LauncherModel *model) { model->name_modal_open = true; }
void np_connect_and_list(LauncherModel *model) { model->lobby_list_active = true; }
void np_save_network_settings(const LauncherModel *) {}
void np_refresh_host_ip(LauncherModel *) {}
void np_automatch_queue(LauncherModel *, const char *) {}
void np_lobby_snapshot(LauncherModel *, const TarvexLauncherCNetplayCallbacks *, LobbySnapshot *out) {
    if (out) *out = LobbySnapshot{};
}
void np_lobby_start(LauncherModel *, const TarvexLauncherCNetplayCallbacks *) {}
void lobby_pick_game_rom(LauncherModel *) {}
int np_table_in_room(const LauncherModel *) { return -1; }
const char *np_table_server_url(const LauncherModel *) { return nullptr; }
bool np_table_set_server_url(const LauncherModel *, const char *) { return false; }
void np_table_leave_room(const LauncherModel *) {}
void np_table_pump(const LauncherModel *) {}
bool np_table_rescan_lan(const LauncherModel *) { return false; }
bool np_table_lobby_at(const LauncherModel *, int, LauncherLobbyRecord *) { return false; }
int np_table_join(const LauncherModel *, const LauncherLobbyRecord *, const char *, const char *, char *) {
    return -100;
}
NpAutomatch np_table_automatch(const LauncherModel *) { return NpAutomatch{}; }
void np_table_automatch_leave(const LauncherModel *) {}

// ---------------------------------------------------------------------------
// Save-data manager

bool avail_save(const LauncherModel *) { return false; }
void panel_save_draw(LauncherModel *, const LauncherTheme *) {}
bool avail_tpak(const LauncherModel *) { return false; }
void panel_tpak_draw(LauncherModel *, const LauncherTheme *) {}

namespace card_manager_ui {
State g_state;
void draw(LauncherModel *) {}
void shutdown() { g_state = State{}; }
void continue_guard() {
    if (g_state.pending_guard.action == 4) g_state.exit_ready = true;
}
}  // namespace card_manager_ui
