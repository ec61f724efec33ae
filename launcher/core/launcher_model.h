// The launcher's state: one LauncherModel per launcher run, created on the
// run's stack, filled by launcher_model_init from the game's launch
// description and settings block, then read and written directly by every
// screen on the main (UI) thread. Pointers into the launch description stay
// valid for the whole run; the model never frees them.
//
// Operations report failure through a verdict or status field and an English
// sentence in one of the model's fixed-size texts; nothing here throws.
// Functions returning int use 1 for yes/success and 0 for no/failure unless
// their comment says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "launch_outcome.h"
#include "system_profiles.h"
#include "tarvex_launcher_c.h"

enum {
    kLmPathSize = 512,
    kLmIdentTextSize = 1024,
    kLmStatusTextSize = 640,
    kLmMaxPlayers = 8,
    kLmBindRows = 24,
    kLmHotkeys = 21,
    kLmPasswordRecordSize = 22,
    kLmStartEntries = 48,
};

// Game-file verdicts (rom_verdict).
enum {
    kVerdictNone = 0,
    kVerdictVerified = 1,
    kVerdictNotVerified = 2,
    kVerdictWrongDump = 3,
    kVerdictNotRecognized = 4,
    kVerdictArchive = 5,
    kVerdictUnreadable = 6,
    kVerdictNotAnImage = 7,  // no image of the console at all (the game's describe_fn says why)
};

// The pages the frame switches between (the model's page). The numbers are
// the ones the scripted driver and the tests have always used.
enum LauncherPage {
    kPageDashboard = 0,
    kPageSettings = 1,
    kPageControllerConfig = 2,
    kPageLobbyList = 3,
    kPageMods = 4,  // also where a failed preparation or mod commit lands
    kPageAssistTools = 5,
    kPageCredits = 6,
    kPageLobbyRoom = 7,
    kPageNetplayMode = 8,
    kPageNetplaySignIn = 9,
};

struct LauncherModel {
    // --- 1. Game identity ---
    const char *title;
    const char *region;
    const char *console_name;
    const char *rom_cfg_name;
    bool kept_flag;
    bool has_msu1;
    const char *msu1_note;
    const char *msu1_patch_path;
    bool msu1_offer_pending;
    bool msu1_decided;
    bool has_battery_save;
    const char *battery_save_path;
    TarvexSavePathFn battery_save_path_fn;
    void *battery_save_user;
    bool has_solar_sensor;
    bool game_running;
    bool mouse_key_binds;
    bool has_chat_moderation;
    bool has_launcher_hotkey;    // the "Open launcher" hot key is offered
    bool has_screenshot_hotkey;  // the "Screenshot" hot key is offered
    bool has_integer_scale;
    bool has_hd_textures;

    // --- 2. Save data and password ---
    const char *password_text_path;
    const char *password_name;
    const char *password_record_path;
    const char *password_caption;
    const void *save_data;
    int32_t password_file_size;
    int32_t password_record_offset;
    char password_text[128];
    bool has_zapper;
    bool zapper_mouse;
    bool zapper_crosshair;

    // --- 3. Disc, card and BIOS services ---
    TarvexDiscVerifyFn disc_verify_fn;
    TarvexCompanionFn sbi_attach_fn;
    const TarvexLauncherCCardService *card_service;
    TarvexCardInspectFn card_inspect_fn;
    TarvexBiosVerifySimpleFn bios_check_fn;
    TarvexBiosVerifyFn bios_verify_fn;
    void *bios_verify_user;
    bool keeps_setup_paths;
    TarvexSetupPathsFn setup_paths_fn;
    TarvexSetupDiscPathsFn setup_disc_paths_fn;
    void *setup_paths_user;

    // --- 4. BIOS and disc preparation ---
    bool bios_flow_enabled;
    void *prepare_disc_fn;
    void *prepare_disc_progress_fn;
    void *rebuild_fn;
    void *ensure_toolchain_fn;
    TarvexToolsPresentFn tools_present_fn;
    void *bios_prepare_fn;
    TarvexVerifiedFileFn verified_file_fn;
    const char *generate_label;
    const char *disc_step_text;
    const char *setup_text;
    const char *prep_status_preparing;
    const char *prep_status_ready;
    const char *build_status;
    const char *build_done_status;
    const char *bios_job_title;
    const char *bios_step_text;
    const char *bios_prepare_label;
    const char *bios_job_status;
    const char *bios_job_done;
    void *fmv_optimize_hook;
    void *fmv_timing_hook;
    const char *fmv_optimize_status;
    const char *fmv_optimize_done;
    const char *fmv_timing_status;
    const char *fmv_timing_done;
    bool setup_generate_option;
    bool build_after_prepare;
    bool restart_after_build;
    bool build_step_required;
    bool has_tools_step;

    // --- 5. Run control ---
    bool disc_not_build_image;  // the disc-preparation flag
    char relaunch_exe[512];
    bool closing;               // the game's verification callback asked to stop

    // --- 6. Artwork and paks ---
    const char *boxart_image;
    char game_dir[512];         // configuration directory, with a trailing separator
    const char *cover_url_template;
    int32_t pak_port_count;
    TarvexPakDescribeFn pak_describe_fn;

    // --- 7. Option lists and flags ---
    bool has_controller_paks;
    const char *const *audio_devices;
    int32_t audio_device_count;
    const char *const *renderer_labels;
    int32_t renderer_count;
    const char *const *renderer_ids;
    const char *renderer_note;
    const char *const *internal_res_labels;
    const int32_t *internal_res_values;
    int32_t internal_res_count;
    const char *internal_res_note;
    bool has_render_pipeline;
    bool has_smooth_motion;
    bool no_linear_filter;  // hides the Linear filtering row
    bool no_bindings;       // the configuration page ends before the binding cards
    bool has_frame_interpolation;
    bool has_kb_mouse;
    bool has_ps1_mouse;
    bool has_guncon;
    bool has_negcon;
    bool has_motion;
    bool has_scaling_filter;
    bool has_automatic_quality;
    bool has_frame_blending;
    bool has_run_ahead;
    bool has_record_replay;
    const char *record_replay_tooltip;
    bool has_shader;
    bool has_fmv_filter;
    bool has_netplay;
    bool netplay_mode;
    TarvexNetplayModeFn on_netplay_mode;
    const void *netplay_data;
    int32_t netplay_count;
    const TarvexLauncherCNetplayCallbacks *netplay;
    const TarvexLauncherCModProvider *mod_provider;  // stays null in this build
    bool mods_show_packages;
    char mod_error[256];  // why the last picture preset stopped; shown under the preset row
    char mod_search[96];           // the mods pages' search text
    int32_t mod_selected_package;  // provider index of the package in the detail pane

    // --- 8. Launch status and ROM patching ---
    char launch_status[256];
    bool has_rom_patch;
    const char *rom_patch_note;
    const char *patch_cache_dir;
    const char *expected_patched_sha1;
    char rom_patch_error[256];
    char patched_rom_path[512];
    char patched_rom_info[48];

    // --- 9. Display and assist data ---
    const char *const *aspect_labels;
    int32_t aspect_count;
    bool aspect_experimental;
    const char *aspect_row_label;
    const char *aspect_tooltip;
    bool has_aspect_option;
    const char *const *display_layout_labels;
    int32_t display_layout_count;
    bool has_affine_smoothing;
    bool has_virtual_stylus;
    bool zapper_from_game;
    bool has_assist_tools;
    const char *assist_description;
    const char *const *assist_keys_table;
    int32_t assist_key_count;
    bool assist_pad_only;
    uint32_t assist_pad_only_mask;
    int32_t assist_select_index;
    const char *credits_text;
    int32_t fast_forward_min;
    int32_t fast_forward_max;
    int32_t fast_forward_mode;
    int32_t assist_default_keys[16];
    int32_t assist_default_pads[16];

    // --- 10. Players and identity checks ---
    int32_t max_players;
    uint32_t port_mask;
    const TarvexLauncherCFixedController *fixed_controller;
    uint32_t save_panel_value;
    uint32_t expected_crc32;
    int32_t has_expected_crc32;
    const uint8_t *expected_sha256;
    uint64_t expected_sha256_count;
    const char *const *expected_sha1;
    uint64_t expected_sha1_count;
    const TarvexLauncherCRomDump *rom_dumps;
    int32_t rom_dump_count;
    const char *rom_hint;
    TarvexDescribeFn describe_fn;
    TarvexWindowScaleFn window_scale_fn;  // null: the chosen scale, clamped to the list
    void *describe_user;
    TarvexReadFileFn read_fn;
    TarvexReleaseFileFn release_fn;
    void *read_user;

    // --- 11. Display option flags, patterns, profile ---
    bool has_pad_modes;
    bool pad_mode_per_player;
    int32_t default_pad_mode;
    bool players_hidden;
    int32_t aspect_mask;
    bool has_window_size;
    bool has_renderer_choice;
    bool has_internal_resolution;
    bool has_supersampling;
    bool has_antialiasing;
    bool has_texture_filter;
    const char *const *texture_filter_labels;
    const int32_t *texture_filter_values;
    int32_t texture_filter_count;
    bool has_screen_kind;
    bool has_scanlines;
    bool has_skip_fmv;
    bool has_hq_spu;
    bool has_settings_page;
    bool has_scaling_vsync_rows;
    bool has_present_target_rows;
    bool widescreen_lock_gate;
    const char *const *file_patterns;
    int32_t file_pattern_count;
    const char *file_filter_label;
    bool has_interp_fps;
    int32_t interp_choice_count;  // refresh class
    bool has_rewind;
    bool has_vsync;
    bool vsync_four_state;
    bool has_system_file;  // the console needs a BIOS
    const char *system_file_name;
    const char *const *bios_patterns;
    int32_t bios_pattern_count;
    const char *bios_filter_label;
    bool has_deadzone_step;
    bool has_identity_panel;
    const char *identity_text;
    const char *media_noun;
    const char *const *language_names;
    int32_t language_count;
    const SystemProfile *profile;
    // The launch description holds the bindings itself: the controller
    // screens edit the model's tables instead of a bindings file.
    bool binds_in_config;

    // --- 12. The chosen game file ---
    bool has_rom;
    char rom_path[512];
    char rom_sha1[41];
    char rom_file_name[128];
    char rom_size_text[48];
    bool rom_crc_match;
    bool rom_sha256_match;
    bool rom_sha1_match;
    int32_t rom_verdict;
    char rom_sha256[65];
    char rom_crc32[9];
    char rom_identified_as[128];
    char rom_note[kLmIdentTextSize];
    const TarvexLauncherCDisc *discs;
    int32_t disc_count;
    int32_t disc_index;
    char disc_paths[8][512];
    char disc_labels[8][32];
    // Disc verification block.
    char disc_serial[16];
    char disc_region[8];
    bool disc_header_ok;
    int32_t disc_verdict;
    uint64_t disc_value;
    char disc_text1[65];
    char disc_text2[160];
    int32_t disc_track_count;
    int32_t disc_serial_state;
    int32_t disc_sbi_state;  // 2 SBI file present, 1 missing, else not applicable
    char needed_serial[96];
    char disc_note_seen[256];
    int32_t disc_note_reveal_frames;
    bool disc_locked;  // file lock
    const char *artwork_root;
    bool has_quick_memcard;
    // Memory cards and controller paks.
    uint16_t memcard_used[2];
    bool memcard_inspected[2];
    bool memcard_valid[2];
    bool memcard_no_placeholder[2];
    bool tpak_cart_ok[4];
    bool tpak_save_ok[4];
    TarvexLauncherCPakInfo tpak_info[4];
    bool tpak_described[4];

    // --- 13. The settings block the screens edit ---
    TarvexLauncherCSettings settings;

    // --- 14. Defaults, view and action ---
    TarvexLauncherCSettings default_settings;
    bool has_default_settings;
    bool has_config_ini;
    int32_t page;
    int32_t result_action;  // a LauncherAction
    int32_t config_player;

    // --- 15. Per-screen state ---
    // BIOS and setup.
    int32_t setup_step;
    int32_t setup_entry;
    bool setup_wizard_open;
    bool setup_wizard_requested;
    bool bios_ready;
    bool bios_extra;
    bool bios_needs_build;
    bool bios_in_build;
    bool bios_default_usable;
    bool bios_rejected;
    bool system_file_generated;
    bool bios_fallback;
    bool bios_alt_ok;
    bool bios_error;
    bool setup_generate_requested;
    bool bios_return_to_setup;  // cancelling "Switch BIOS?" brings the wizard back
    int32_t setup_error_scroll;  // frames left to scroll a new setup error into view
    char bios_text1[64];
    char bios_text2[64];
    char bios_note[256];
    // Launch.
    bool prep_busy;
    int32_t launch_pending;  // 0 idle, 1 Play requested, 2 armed, 3 launching
    float prep_progress[2];
    char prep_title[128];
    char prep_status[256];
    char bios_notice[256];
    // Preparation jobs: prep_progress[0] is the last fraction (-1 unknown).
    float prep_phase;  // spinner, 0..1
    char prep_error[kLmStatusTextSize];
    char prep_extra[2][kLmStatusTextSize];  // cleared by every job start
    bool prepared;       // a disc is ready or a build completed
    bool pending_setup;
    bool build_tools_ready;
    bool tool_steps[2];  // the two tool steps after the toolchain
    // Content import for a mod feature: the mods screen fills these from the
    // provider before it sets up an import job.
    TarvexContentImportFn content_import_fn;
    void *content_import_user;
    // A BIOS pick waiting for the user's answer, or on trial until the job
    // it needs succeeds (with the path to go back to).
    bool bios_confirm_pending;
    char bios_pending_path[512];
    bool bios_rollback_armed;
    char bios_rollback_path[512];
    // Start entries, each possibly bound to one disc (kind 1, disc number).
    int32_t start_entry_kind[kLmStartEntries];
    int32_t start_entry_disc[kLmStartEntries];
    int32_t start_entry_count;
    bool has_start_entries;
    int32_t start_entry_selected;  // -1 none
    char status_text[kLmStatusTextSize];
    // Netplay.
    bool lobby_name_given;
    int32_t selected_lobby;
    char name_edit[64];
    char netplay_text[256];
    char host_lobby_name[96];
    char port_text[16];
    char network_status[64];
    bool lobby_is_lan;
    int32_t netplay_list_mode;
    char start_lobby_name[96];
    bool lobby_requested;
    char host_text[64];
    char join_port_text[16];
    int32_t room_size;
    int32_t lobby_counter;
    uint8_t lobby_flag;
    int32_t room_max_players;
    // Players and binding capture.
    int32_t player_tab;
    int32_t player_live_pad[8];
    char player_pad_name[8][64];
    bool capture_active;
    int32_t capture_button;
    int32_t capture_slot;
    bool capture_pad;
    bool capture_map_all;
    bool map_all_on_pad;
    int32_t map_all_step;
    bool capture_wait_release;
    bool capture_accept_mouse;
    bool capture_accept_mouse2;
    bool capture_assist;  // the capture stores into the extra-key list
    bool camera_capture_active;
    int32_t camera_capture_action;  // 0..11
    bool hotkey_capture_active;
    // Labels.
    char key_labels[8][24][32];
    char key_alt_labels[8][24][32];
    char pad_labels[8][24][32];
    char pad_alt_labels[8][24][32];
    char camera_labels[12][32];  // the NES camera keys
    char hotkey_labels[21][32];
    // Set by the scripted driver and read by the screens.
    int32_t save_card_tab;
    int32_t start_entry;          // -1 none
    int32_t mod_feature_index;
    int32_t hotkey_capture_index;
    bool capture_other;           // the capture stores a hotkey or another target
    char mod_note[256];
    // Requests and edit buffers of the launcher frame's modals and footers:
    // a modal is open while its flag is set.
    bool skip_modal_open;
    bool restore_defaults_open;
    bool fmv_optimize_modal_open;
    bool fmv_timing_modal_open;
    bool network_settings_open;
    bool join_lobby_open;
    bool blocklist_open;
    bool host_modal_open;
    bool name_modal_open;
    bool name_modal_flag;
    bool direct_modal_open;
    bool automatch_modal_open;
    bool lobby_list_active;  // cleared whenever the launcher leaves kPageLobbyList
    bool room_info_open;
    bool host_lan;
    char lobby_server_url[256];
    char join_password[64];
    char join_error[160];
    char lan_lobby_address[96];
    char host_lobby_password[64];
    // Disc-based consoles: the mounted dump hosting would use.
    int32_t disc_mount_ok;
    char disc_mount_path[512];
    char disc_mount_note[256];
    // Netplay screens. Service texts are copied in, cut at each field's size.
    char lobby_status[256];         // one status or error line of the netplay pages
    char name_error[128];
    char lobby_name_error[128];
    bool name_modal_prompted;       // the online page opened the name modal once
    char preferred_ip[64];
    int32_t local_address_count;
    NetplayLocalAddress local_addresses[8];
    int32_t host_max_players;
    bool lobby_delay_manual;
    bool lobby_prediction_manual;
    bool match_flag_a;
    bool match_flag_b;
    int32_t netplay_view;            // chosen display view for netplay
    char console_nickname[64];       // empty: the console default
    char relay_text[200];
    char lobby_public_address[64];
    bool lobby_public_address_asked;
    char server_chat_input[256];
    uint32_t server_chat_last_serial;
    bool server_chat_refocus;
    char lobby_chat_input[256];
    uint32_t lobby_chat_last_serial;
    bool lobby_chat_refocus;
    bool report_modal_open;
    char report_message_id[40];
    char report_sender[64];
    int32_t report_reason;
    char report_note[256];
    char report_error[160];
    bool match_offer_open;
};

// ============================================================================
// Initialisation and views
// ============================================================================

void launcher_model_init(LauncherModel *model, const TarvexLauncherCSettings *settings,
                         const TarvexLauncherCConfig *config, const char *incoming_path);
void launcher_model_set_view(LauncherModel *model, int view);

// 1 when equal ignoring the case of A..Z; 0 when a is null.
int lps_streq_ci(const char *a, const char *b);
// 1 when the last path components of two non-empty texts are equal ignoring case.
int lm_same_cache_name(const char *a, const char *b);
// A remembered game file through the sidecar `name` (relative to the current
// directory, then beside the program); out holds 1,024 bytes.
int lm_try_cached_rom_name(const char *name, char *out);
// First line (up to 1,023 characters, trailing CR/LF removed) into out (1,024
// bytes); 1 when non-empty. A first line that does not fit counts as none.
int lm_read_first_line(const char *path, char *out);
int lm_cache_candidate_path(const char *dir, const char *name, char *out, size_t size);
int lm_path_readable(const char *path);
// The running program's directory (no trailing separator); empty when unknown.
void lm_running_exe_dir(char *out, size_t size);
// Test seam: a non-null text replaces the program's directory.
void lm_set_exe_dir_override(const char *dir);

// BIOS status from the current BIOS path and the game's verification.
void launcher_model_refresh_bios_status(LauncherModel *model);

// ============================================================================
// Display, audio and rewind options
// ============================================================================

void launcher_model_cycle_scaling_filter(LauncherModel *model);
const char *launcher_model_scaling_filter_label(const LauncherModel *model);
void launcher_model_cycle_display_layout(LauncherModel *model);
const char *launcher_model_display_layout_label(const LauncherModel *model);
void launcher_model_cycle_aspect(LauncherModel *model);
const char *launcher_model_aspect_label(const LauncherModel *model);
int launcher_model_cycle_freq(LauncherModel *model);
const char *launcher_model_freq_label(const LauncherModel *model);
int launcher_model_cycle_window_size(LauncherModel *model);
const char *launcher_model_window_size_label(const LauncherModel *model);
void launcher_model_cycle_supersampling(LauncherModel *model);
const char *launcher_model_supersampling_label(const LauncherModel *model);
void launcher_model_cycle_aa(LauncherModel *model);
const char *launcher_model_aa_label(const LauncherModel *model);
void launcher_model_toggle_texture_filter(LauncherModel *model);
const char *launcher_model_texture_filter_label(const LauncherModel *model);
void launcher_model_cycle_fmv_filter(LauncherModel *model);
const char *launcher_model_fmv_filter_label(const LauncherModel *model);
void launcher_model_cycle_screen_kind(LauncherModel *model);
const char *launcher_model_screen_kind_label(const LauncherModel *model);
void launcher_model_cycle_interp_fps(LauncherModel *model);
const char *launcher_model_interp_fps_label(const LauncherModel *model);
// Rewind depth and interval: the label is the value as it stands; a step
// (+1 or -1) moves to the neighbouring choice, wrapping; a cycle steps up.
void launcher_model_step_rewind_depth(LauncherModel *model, int step);
void launcher_model_cycle_rewind_depth(LauncherModel *model);
const char *launcher_model_rewind_depth_label(const LauncherModel *model);
void launcher_model_step_rewind_interval(LauncherModel *model, int step);
void launcher_model_cycle_rewind_interval(LauncherModel *model);
const char *launcher_model_rewind_interval_label(const LauncherModel *model);
void launcher_model_cycle_language(LauncherModel *model);
const char *launcher_model_language_label(const LauncherModel *model);
const char *launcher_model_renderer_label(const LauncherModel *model);
const char *launcher_model_renderer_label_at(const LauncherModel *model, int index);
const char *launcher_model_vsync_forced_off_by(const LauncherModel *model);
int launcher_model_negcon_mode_available(const LauncherModel *model);
void launcher_model_set_shader_path(LauncherModel *model, const char *path);

// ============================================================================
// Game-file identification
// ============================================================================

void lm_identify_rom(LauncherModel *model, const uint8_t *data, size_t size);
// The phrase naming the dump the game needs, into 640 bytes; empty when none.
void lm_rom_requirement(const LauncherModel *model, char *out);
// printf-style append; nothing when fewer than two bytes remain.
void lm_appendf(char *buffer, size_t capacity, const char *format, ...) __attribute__((format(printf, 3, 4)));
// SHA-1 of a whole buffer: 20-byte big-endian digest.
void tarvexui_sha1_compute(const void *data, size_t length, uint8_t out[20]);

// ============================================================================
// Selection and verification
// ============================================================================

void launcher_model_set_rom(LauncherModel *model, const char *path);
void run_verify(LauncherModel *model);
// 1 when the console's media is a disc image.
bool lm_profile_disc_based(const LauncherModel *model);
// Headline of the verdict into 64 bytes.
void launcher_model_rom_headline(const LauncherModel *model, char *out);
// Path without extension, "\" read as "/", into 512 bytes; its length.
size_t lm_path_key(const char *path, char *out);
// Base name without extension, A..Z lowered, into 128 bytes; its length.
size_t lm_path_stem(const char *path, char *out);
// At most capacity - 1 bytes, always terminated.
void copy_str(char *dst, size_t capacity, const char *src);

// ============================================================================
// ROM patching
// ============================================================================

// At Play: decides which file the game boots. Without a patch in effect the
// game file itself (true). Otherwise applies the user's IPS/IPS32/BPS file to
// the verified game file, checks it and publishes it in the cache directory as
// "<game sha1>-<patch sha1><ext>" (patched_rom_path). false with the sentence
// in rom_patch_error; a refusal keeps the previous patched path. Null: true.
bool launcher_model_prepare_rom_patch(LauncherModel *model);

// ============================================================================
// Players, sources and binding capture
// ============================================================================

int launcher_model_visible_player_count(const LauncherModel *model);
int launcher_model_controller_port(const LauncherModel *model, int tab);
int launcher_model_player_tab(const LauncherModel *model);
void launcher_model_set_source(LauncherModel *model, int player, int kind, int instance, const char *label,
                               const char *guid);
void swap_seats_0_1(LauncherModel *model);
const char *launcher_model_player_src_label(const LauncherModel *model, int player);
void launcher_model_set_pad_mode(LauncherModel *model, int player, int value);
void launcher_model_begin_map_all(LauncherModel *model);
// A name on its way into a file (pad names from device descriptors, typed
// names): C0 and C1 control characters and DEL are dropped, so one name can
// never become several lines; at most capacity - 1 bytes, cut between whole
// UTF-8 characters, always terminated. dst may be src.
void lm_sanitize_name(char *dst, size_t capacity, const char *src);
void launcher_model_map_all_advance(LauncherModel *model);
void launcher_model_set_captured_key(LauncherModel *model, int key);
void launcher_model_set_captured_pad(LauncherModel *model, int binding);

// The Map All walk, as indexes into the PlayStation button table.
extern const int32_t kPsxGamepadBindOrder[24];
extern const char *const kSrcNames[5];

// ============================================================================
// Save data, paks and the Play gate
// ============================================================================

bool launcher_model_can_launch(const LauncherModel *model);
void lm_inspect_memcard(LauncherModel *model, int card);
int launcher_model_memcard_blocks_used(const LauncherModel *model, int card);
int launcher_model_pak_ports(const LauncherModel *model);
int launcher_model_n64_pak_kind(const LauncherModel *model, int port);
void lm_refresh_tpak_files(LauncherModel *model, int port);
void lm_inspect_tpak(LauncherModel *model, int port);
int launcher_model_tpak_blocking_port(const LauncherModel *model);
int launcher_model_netplay_room_max_players(const LauncherModel *model);
// The room limit for a LAN (1) or online (0) room: the table's answer above 1
// capped at 8, else the launch description's players clamped to 2..8.
int launcher_model_netplay_room_max_players(const LauncherModel *model, int lan);
void launcher_model_password_reload(LauncherModel *model);
// A save the launcher reads, copies or backs up (a battery save, a password
// record, a Transfer Pak cartridge or its save): at most 64 MiB, eight times
// the largest Game Boy cartridge (8 MiB) and far above any battery save.
inline constexpr uint64_t kLmSaveFileMax = 64ull << 20;
// True when the file opens as a user's save and yields a byte; a refusal
// other than a missing file is said on standard error.
bool lm_file_has_bytes(const char *path);
// Copies `path` to `backup` (made anew); 0 when done, else the reason as
// base/user_file.h gives it (ENOENT for a missing file), said on stderr.
int lm_backup_file(const char *path, const char *backup);
// Copies between two open files in 8 KiB pieces and closes both.
bool lm_copy_open_files(FILE *source, FILE *destination);
// Imports a battery save over target_path through "%s.import.tmp", keeping
// the old target as "%s.bak"; the target is unchanged on any failure.
void lm_import_file_atomic(const char *source_path, const char *target_path);

// The password record: "QVHPASS\0", version 1, 12 digits 1..8, check byte.
extern const char kLmQvhPassMagic[8];
uint8_t lm_password_check_byte(const uint8_t digits[12]);
