// The launcher screens as the frame loop, the fonts, the driver and the
// screens themselves reach each other: the whole frame with its footer and
// Play flow, the panel registry and the game panel, assets and fonts, the
// pickers and the background, and the services of the settings, mods,
// netplay and save-data screens. Everything runs on the main thread; the
// shared records are the launch-commit job (its mutex guards progress) and
// the core's cover job (g_cover_lock guards its state, result and notify).
// Functions returning bool report success or "yes" as true.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "card_manager.h"
#include "launcher_model.h"
#include "launcher_pickers.h"
#include "launcher_theme.h"
#include "launcher_ui.h"

// ============================================================================
// Frame, footer and Play flow
// ============================================================================

// One whole launcher frame inside the current ImGui frame, at the logical size.
void draw_ui(LauncherModel *model, const LauncherTheme *theme, float width, float height);
// The strip under the page body: page options on the left, the call to
// action on the right (lobby actions on the netplay pages).
void draw_footer(LauncherModel *model, const LauncherTheme &theme);
// The glowing call-to-action button at the cursor; true when pressed (never
// while disabled).
bool neon_cta(const char *id, const char *label, ImVec2 size, bool enabled, bool arrow);

// What the call to action shows and does now.
struct CallToAction {
    const char *label;  // "PLAY", "RESUME" or "Launching..."
    bool enabled;
    bool setup_route;   // a press asks for the setup's generate step instead of Play
    bool rich_tooltip;  // the tooltip is the headline and the note, wrapped
    char tooltip[256];  // shown while disabled and hovered; empty: none
};
CallToAction cta_decide(const LauncherModel *model);
// The press of the call to action: the setup request, an immediate resume or
// the Play request (launch_pending 0 -> 1).
void cta_press(LauncherModel *model, const CallToAction &cta);

// The Play flow; true when the launch goes ahead or a background commit runs.
bool launch_play_now(LauncherModel *model);
// "Restore Defaults": the game's default block over the settings, keeping
// record_replay, normalised as the model's first fill normalises it.
void restore_default_settings(LauncherModel *model);

// The build's version text; the header shows "Version %s" when not empty.
extern const char *game_version;
// A request of the verification block to scroll its note into view (screen y).
extern bool g_disc_note_reveal;
extern float g_disc_note_top, g_disc_note_bottom;

// ============================================================================
// Panel registry and page composition
// ============================================================================

struct PanelSpec {
    const char *id;  // null ends the table
    int32_t page;    // kPageDashboard, kPageSettings or kPageControllerConfig
    int32_t layout;  // 0 primary, 1 card, 2 wide
    bool (*avail)(const LauncherModel *model);             // null: always
    void (*draw)(LauncherModel *model, const LauncherTheme *theme);
};
extern const PanelSpec kPanelRegistry[13];

// The registry row of `id` when the null-terminated list names it and its
// test allows it; else null.
const PanelSpec *find_composed(const char *const *list, const char *id, LauncherModel *model);
void draw_dashboard(LauncherModel *model, const LauncherTheme &theme, int width);
void draw_settings(LauncherModel *model, const LauncherTheme &theme);
// A label visitor: raises *(float *)max_width to the label's width rounded up.
void settings_measure_label(const char *label, void *max_width);

extern bool g_settings_two_col;
extern float g_game_visible_h;
extern bool g_game_fill_h;
extern bool g_save_fill_h;

// ============================================================================
// Game panel
// ============================================================================

void panel_game_draw(LauncherModel *model, const LauncherTheme *theme);
void draw_game_panel(LauncherModel *model, const LauncherTheme &theme, bool fill);
// Box art, or a drawn cartridge, centred in the available width.
void hero_boxart_centered(const LauncherTexture &tex, float max_height, float avail_width);
void draw_disc_selector(LauncherModel *model, const LauncherTheme &theme, float width, bool framed);
// The art's height for a visible height (the blocks below reserved); below
// 96 the art is left out.
float game_panel_art_height(const LauncherModel *model, float visible_height, float inner_width);
// "Copy details": the file's checksums and the required ROM, into out.
void game_details_text(const LauncherModel *model, char *out, size_t size);
// The MSU-1 copy's name beside the game file: Title.sfc -> Title.msu1.sfc.
void msu1_output_path(const char *rom_path, char *out, size_t size);
// "Patch ROM": patches a copy beside the game file (written whole or not at
// all) and makes it the chosen game. False when nothing was written.
bool msu1_patch_rom(LauncherModel *model);

// Images of the run, loaded and freed by the frame loop.
extern LauncherTexture g_boxart, g_fixed_controller, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark;
extern LauncherTexture g_cart[5];
extern LauncherTexture g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none, g_memcard;

// ============================================================================
// Assets and fonts
// ============================================================================

// The path of a launcher asset: absolute names as they are, "assets/..."
// inside the assets directory, other names beside it; an empty name the
// folder that holds the assets directory, with a trailing "/". A static
// buffer the next call overwrites.
const char *asset(const char *name);
// Merges a font file into the atlas's last font when the file opens.
void merge_font_if_present(const char *path, float size, float density, const ImWchar *ranges);

// ============================================================================
// Background (the pickers, folder addresses and scenes: launcher_pickers.h)
// ============================================================================

void draw_crt_background(ImVec2 position, ImVec2 size);

// ============================================================================
// Verification block, save row and cover art (disc consoles)
// ============================================================================

// The headline, the checklist and the disc note; reveal_note lets a new
// serial note ask the frame (g_disc_note_reveal) to scroll it into view.
void draw_verdict_block(LauncherModel *model, const LauncherTheme &theme, float width, bool show_disc_selector,
                        bool reveal_note);
// The note's reveal bookkeeping of one frame (disc_note_seen and
// disc_note_reveal_frames): true on the two frames after a new error note.
bool verdict_note_reveal(LauncherModel *model, const char *note, bool is_error);

void draw_save_row(LauncherModel *model, const LauncherTheme &theme);
// A typed password: digits 1..8, spaces, tabs, line breaks and '-' skipped;
// true with the digits when there are exactly twelve.
bool save_password_parse(const char *text, uint8_t digits[12]);
// The 22-byte record at offset (negative: 0) of path, the file first padded
// with zeros to max(min_size (2048 when 0 or less), offset + 22); created
// when missing. false when the file could not be opened or written.
bool save_password_write_record(const char *path, int32_t offset, int32_t min_size, const uint8_t digits[12]);
// "Save" of the password editor: the record (a rejected text writes
// nothing) or the text file, then the model's password read back.
void save_password_store(LauncherModel *model, const char *text);
// The battery-save file of the chosen game ("" when none).
const char *save_battery_path(const LauncherModel *model);
// The import pick's callback: the picked file over the save, atomically.
void save_battery_import(LauncherModel *model, const char *picked);
// "Clear": the save copied to "%s.bak", then deleted; false (the save kept)
// when the backup could not be written completely.
bool save_battery_clear(const char *save_path);

// Cover art (psx) and the per-serial artwork gallery (disc layouts).
void draw_cover_buttons(LauncherModel *model, const LauncherTheme &theme, ImVec2 origin, float width);
void draw_artwork_gallery(LauncherModel *model, float height, float width);
bool cover_applies(const LauncherModel *model);
// The game folder's downloaded cover into g_boxart when it is a valid picture.
void cover_show(LauncherModel *model);
struct ArtworkGallery {
    std::string key;                           // serial the folder was scanned for
    std::vector<std::filesystem::path> files;  // image files, in display order
    std::vector<LauncherTexture> images;       // those that loaded within the budget
    size_t index = 0;                          // picture shown
    bool open = false;                         // "Cover gallery" popup
    // Frees every texture and forgets the scan.
    void clear();
};
extern ArtworkGallery g_artwork;
namespace launcher_artwork {
// 0 "front" in the lower-cased name, 1 "back", 2 "disc", else 3.
int rank(const std::filesystem::path &path);
// Display order: rank, then the path text byte by byte.
bool before(const std::filesystem::path &a, const std::filesystem::path &b);
// 1..64 letters, digits, '-', '.', '_', not starting with '.'.
bool serial_is_folder_name(const std::string &serial);
// The .png/.jpg/.jpeg/.tga files of base/serial in display order; nothing
// for a serial that is no folder name or a folder that cannot be read.
std::vector<std::filesystem::path> scan(const std::filesystem::path &base, const std::string &serial);
}  // namespace launcher_artwork
extern std::string g_cover_path;  // game_dir + "launcher-cover.jpg"; empty while unknown
extern int32_t g_cover_tool;      // -1 not looked up, 1 curl found, 0 not
extern char g_cover_line[200];
extern double g_cover_line_until;
// Test seams: the gallery's and the cover's texture calls (headless tests
// have no GL) and the download the cover job runs.
extern LauncherTexture (*g_art_texture_load)(const char *path);
extern void (*g_art_texture_free)(LauncherTexture *texture);
extern int (*g_cover_fetch)(void *user, const char *url, const char *out_path);
extern void *g_cover_fetch_user;

// ============================================================================
// Settings, players and controllers
// ============================================================================

// The open capture's use of one SDL event: true when the event is consumed
// (key presses always, pad events, a mouse button bound as a key); false
// when no capture is open or the event should reach Dear ImGui.
bool try_capture(LauncherModel *model, const SDL_Event *event);
// SDL instance id + 1 of the configured player's gamepad, or 0.
int selected_capture_pad_instance(const LauncherModel *model);
// Ends a player or assist capture (not a hot-key or camera capture).
void capture_end(LauncherModel *model);
// Rows of the player's binding table: the profile's buttons, or those of the
// player's pad type; 0..24 (12 without a profile).
int binding_row_count(const LauncherModel *model, int player);
// SDL's game-controller button name with the launcher's short names.
const char *settings_pad_button_label(int button);
// The binding table's Auto Map walk: next step and player, -1 when idle.
extern int s_automap_i;
extern int s_automap_player;
// Pad code text (0 unbound, 1..99 button + 1, 100..999 axis direction,
// 1000 + mask a chord) cut to size; key code text of the model-held tables.
void settings_pad_label(int code, char *out, size_t size);
const char *settings_key_label(int code);

// Controller panel, player cards and sources.
struct PadModeOpt {
    int32_t value;
    const char *label;
};
int pad_mode_options(const LauncherModel *model, PadModeOpt *out);  // at most 9
int np_guess_local_seat(const LauncherModel *model);
int draw_player_strip(LauncherModel *model, const LauncherTheme &theme);
void draw_player_panel(LauncherModel *model, const LauncherTheme &theme, int player, float width);
void draw_player_card(LauncherModel *model, const LauncherTheme &theme, int player, float width);
void draw_fixed_controller(const TarvexLauncherCFixedController &fixed, const LauncherTheme &theme, float width);
void draw_source_selectables(LauncherModel *model, int player);

// Controller configuration page and its cards.
void draw_controller_config_view(LauncherModel *model, const LauncherTheme &theme);
void draw_binding_table(LauncherModel *model, const LauncherTheme &theme);
void draw_gamepad_profile_row(LauncherModel *model, const LauncherTheme &theme, int player);
// Save Profile of a store console: the player's pad name (or the fallback
// label of its GUID), whether the user named it, and the dead zone go into
// the store; the name becomes the player's pad name. Nothing without a GUID.
struct PadSpec;
void pad_profile_save(LauncherModel *model, int player, const PadSpec *spec, const char *path);
void draw_pak_config_card(LauncherModel *model, const LauncherTheme &theme, int player);
void draw_mouse_card(LauncherModel *model, const LauncherTheme &theme);
void draw_motion_card(LauncherModel *model, const LauncherTheme &theme);
bool camera_card_applies(const LauncherModel *model);
void draw_camera_card(LauncherModel *model, const LauncherTheme &theme);
void draw_psx_binding_tables(LauncherModel *model, const LauncherTheme &theme);
void draw_zapper_card(LauncherModel *model, const LauncherTheme &theme);
void draw_controller_assist_shortcuts(LauncherModel *model, const LauncherTheme &theme);
void pak_kind_picker(LauncherModel *model, int player, float width);
// The Transfer Pak body of a pak port: cartridge and battery-save pickers.
void pak_body_transfer(LauncherModel *model, const LauncherTheme &theme, int port);
void draw_pak_card(LauncherModel *model, const LauncherTheme &theme, int player, float width);
// Keyboard profile row of the binding table (0-based player): the list is
// read again after every note, a change of player or of the player's keys.
void draw_kb_profile_row(LauncherModel *model, const LauncherTheme &theme, int player);
void kb_profile_read(LauncherModel *model, int player);
// A result note of the profile store's codes, shown for three seconds.
void kb_profile_note(int code, const char *action, const char *name);
// The name box of the save and rename dialogs; true when the trimmed name
// (out_name, 33 bytes) may be used.
bool kb_profile_name_box(const LauncherTheme &theme, const char *id, char *out_name, const char *exists_text,
                         bool may_exist);
void draw_kb_profile_notes(const LauncherTheme &theme);
void draw_kb_load_file_button(LauncherModel *model, int player);

void panel_controller_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_video_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_audio_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_input_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_system_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_solar_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_hotkeys_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_controller_config_draw(LauncherModel *model, const LauncherTheme *theme);
bool avail_input(const LauncherModel *model);
bool avail_system(const LauncherModel *model);
bool avail_solar(const LauncherModel *model);
void draw_psx_settings_page(LauncherModel *model, const LauncherTheme &theme, int page);
bool psx_has_pgxp_page(const LauncherModel *model);
void draw_assist_binding_editor(LauncherModel *model, const LauncherTheme &theme, const char *table_id);
// Whether the shortcut tables show a pad column: always but on psx, where
// player 1 needs a connected gamepad.
bool assist_pad_column_available(const LauncherModel *model);
// The psx hint under the shortcut tables while a shortcut holds one button.
void draw_assist_pad_chord_hint(const LauncherModel *model, const LauncherTheme &theme);
// A shortcut's pad code text into out (112 bytes); on psx a single button
// or axis reads "select + ...".
void assist_pad_label(const LauncherModel *model, int code, char *out);
// The header row of the current table, each column reported to the UI probe.
void table_headers_probed();
// The help text of a settings row's label, shown when it is hovered; null: none.
const char *row_label_help_text(const char *label);

// Display card: the rows of the settings block's display fields, offered by
// the model's capability flags. any_deep_display: the full row list applies.
bool any_deep_display(const LauncherModel *model);
void draw_display_controls(LauncherModel *model, const LauncherTheme &theme);
void draw_shader_row(LauncherModel *model, const LauncherTheme &theme);
// The PSX pages' compact picture rows drawn above the display rows.
void draw_psx_compact_display_rows(LauncherModel *model, const LauncherTheme &theme);
// Audio card; the Audio Buffer card edits the mod provider's option at once.
void draw_audio_controls(LauncherModel *model, const LauncherTheme &theme);
void draw_audio_buffer_setting(LauncherModel *model, const LauncherTheme &theme);
// The buffer slider (20..180 ms in 5 ms steps) with its reset button; true
// when the value changed this frame.
bool draw_audio_buffer_slider(const char *id, int *milliseconds);
// Hotkeys card: the offered hot keys (21-bit mask) and the lowest other
// offered key with the same chord (-1 none; unbound keys never match).
extern const char *const kHotkeyNames[kLmHotkeys];
uint32_t hotkey_offered_mask(const LauncherModel *model);
int hotkey_duplicate_of(const LauncherModel *model, int index);

// ============================================================================
// Mods and first-run setup
// ============================================================================

// One mod commit on a worker thread. The UI thread writes the slot copies
// and image_path only while no job runs; the worker writes succeeded and
// error before it sets done (release), and fraction and progress_text only
// under mutex. cancel is set by the UI thread and read by report.
struct LauncherModCommitJob {
    std::thread thread;
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    float fraction = -1.0f;  // -1 unknown
    char progress_text[1024] = {};
    bool running = false;
    bool start_pending = false;  // armed; the frame loop starts the thread
    bool succeeded = false;
    int (*commit)(void *user) = nullptr;
    int (*commit_with_progress)(void *user, const char *game_image_path,
                                int (*report)(void *context, float fraction, const char *text),
                                void *context) = nullptr;
    const char *(*last_error)(void *user) = nullptr;
    void *user_data = nullptr;
    std::string image_path;
    char error[1024] = {};

    LauncherModCommitJob() = default;
    LauncherModCommitJob(const LauncherModCommitJob &) = delete;
    LauncherModCommitJob &operator=(const LauncherModCommitJob &) = delete;
    ~LauncherModCommitJob();
    // error := text (1,023 bytes at most); null or empty: the generic failure.
    void copy_error(const char *text);
    // The progress callback: 1 go on, 0 cancelled. Never throws.
    static int report(void *context, float fraction, const char *text);
    // Runs the worker body on thread.
    void start();
    // Copies the provider's slots and arms the job; false when the provider
    // has no commit or a job runs (error then says why when it threw).
    bool arm(const TarvexLauncherCModProvider *provider, const char *image_path);
};

// The launcher session's single commit job with the memory of its last
// background check.
struct LauncherModPreparation : LauncherModCommitJob {
    const TarvexLauncherCModProvider *provider = nullptr;
    std::string key_path;
    uint64_t revision = 0;
    bool have_key = false;
    bool launch_after_commit = false;
    bool failed = false;  // the last check threw: not repeated for this provider and path
    char prep_error[1024] = {};
    bool close_requested = false;

    // prep_error := text, formatted as data; null or empty: the generic failure.
    void copy_error(const char *text);
    // 0 nothing to do, 1 ready, 2 commit job armed, 3 failed (text in
    // prep_error, or in error when arming failed).
    int prepare_if_changed(const TarvexLauncherCModProvider *provider, bool resume, const char *game_image_path);
    // The mod step of Play: true when the game may start now or the job that
    // starts it is armed; false puts the reason into the mods status and
    // opens the mods page.
    bool begin_launch(LauncherModel *model);
};

// The frame loop's launch-commit job while the loop runs, else null.
extern LauncherModPreparation *s_launch_commit;

// The game image every mod call is given: the patched copy, else the game file.
const char *mod_game_image_path(const LauncherModel *model);
// The mods status after a failed provider call: its last error, else the
// generic failure text.
void mod_note_error(LauncherModel *model);
// Synchronous commit and BIOS re-check; true when the game may start.
bool mod_commit_launch(LauncherModel *model);
void draw_mod_packages(LauncherModel *model, const LauncherTheme &theme);
void draw_mod_features(LauncherModel *model, const LauncherTheme &theme);
// The features marked for quick access, with their switches, under the
// heading "Quick Mods"; the save panel draws it as one of its tiles.
void draw_quick_mods(LauncherModel *model, const LauncherTheme &theme);
void draw_setup_wizard_modal(LauncherModel *model, const LauncherTheme *theme);
void draw_bios_confirm_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_bios_play_modal(LauncherModel *model, const LauncherTheme &theme);
// One option row of a mod feature: its label and the control its type asks
// for; compact while g_psx_compact_settings is set. A refused change is
// noted in mod_note (the mods status line).
void draw_mod_feature_option(LauncherModel *model, const TarvexLauncherCModFeature &feature,
                             const TarvexLauncherCModOption &option);
// Switches a feature on or off through the provider when mod changes are
// allowed; a refusal is noted in mod_note.
void change_mod_feature(LauncherModel *model, const TarvexLauncherCModFeature &feature, bool enabled);

// The provider's failed-package slots (positions 28 and 29): offered when
// both are set; the count is 0 and a record is not filled without them.
bool mod_failed_packages_offered(const TarvexLauncherCModProvider *provider);
int mod_failed_package_count(const TarvexLauncherCModProvider *provider);
bool mod_failed_package_at(const TarvexLauncherCModProvider *provider, int index, LauncherFailedPackage *out);

// The one mod binding capture: the frame loop's event routing writes text
// ("key:N", "mouse:N", "wheel:up", "wheel:down") while owner is set.
struct ModBindingCapture {
    unsigned owner = 0;  // ImGui id of the capturing widget; 0 idle
    int slot = 0;        // entry 0..2
    int frame = 0;       // ImGui frame the owner last drew itself
    bool allow_wheel = false;
    char text[64] = {};
};
extern ModBindingCapture s_mod_binding_capture;

// ============================================================================
// Netplay and the chat's emoji
// ============================================================================

int np_debug_lan_command(LauncherModel *model, const char *command);

struct EmojiSprite {
    std::string cluster;
    uint32_t code_point = 0;  // the private-use code point it is shown as
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    bool ready = false;
    int glyph_index = -1;
};
extern std::vector<EmojiSprite> g_emoji_sprites;
extern bool g_emoji_atlas_dirty;

// The joined room, copied from the netplay table once per frame by the lobby
// page and the footer; zeroed, then filled by np_lobby_snapshot.
struct LobbySnapshot {
    LobbyMemberInfo seats[8];
    bool seat_occupied[8];
    LobbyMemberInfo spectator_members[4];
    bool spectator_occupied[4];
    int32_t seat_count;        // 2..8
    int32_t spectator_count;   // 0..4
    int32_t spectator_base;    // position number of spectator seat 0
    int32_t seated_count;
    int32_t not_ready_count;
    char not_ready_names[160];
    int32_t needs_files_count;
    char needs_files_text[256];
    int32_t local_missing_count;
    char local_missing_text[160];
    bool cannot_launch;
    bool local_is_host;
    bool two_console;
};

extern bool g_lobby_settings_synced;
extern bool s_lobby_rom_dismissed;

void draw_netplay(LauncherModel *model, const LauncherTheme &theme);
void draw_lobby(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_mode_page(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_signin_page(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_player_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_host_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_direct_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_automatch_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_report_modal(LauncherModel *model, const LauncherTheme &theme);
bool avail_identity(const LauncherModel *model);
void panel_identity_draw(LauncherModel *model, const LauncherTheme *theme);
void emoji_display(const char *text, char *out, size_t size);
const char *np_effective_name(LauncherModel *model);
void np_open_name_modal(LauncherModel *model);
void np_connect_and_list(LauncherModel *model);
void np_save_network_settings(const LauncherModel *model);
void np_refresh_host_ip(LauncherModel *model);
void np_automatch_queue(LauncherModel *model, const char *queue);
void np_lobby_snapshot(LauncherModel *model, const TarvexLauncherCNetplayCallbacks *table, LobbySnapshot *out);
void np_lobby_start(LauncherModel *model, const TarvexLauncherCNetplayCallbacks *table);
void lobby_pick_game_rom(LauncherModel *model);

// The netplay table's slots the frame and the footer call. A slot the table
// does not carry answers as missing: -1 from in_room, null texts, false.
int np_table_in_room(const LauncherModel *model);
const char *np_table_server_url(const LauncherModel *model);
bool np_table_set_server_url(const LauncherModel *model, const char *url);
void np_table_leave_room(const LauncherModel *model);
void np_table_pump(const LauncherModel *model);
bool np_table_rescan_lan(const LauncherModel *model);
// Fills a zeroed lobby row, terminated; false when the slot is missing or fails.
bool np_table_lobby_at(const LauncherModel *model, int index, NetplayLobbyInfo *out);
// 0 joined, -2 wrong password, -3 no LAN lobby, other failures; -100: no slot.
int np_table_join(const LauncherModel *model, const NetplayLobbyInfo *lobby, const char *password,
                  const char *bind_address, char *error);
struct NpAutomatch {
    bool offered;
    int state;  // 1 queued, 2 and 3 an offer to answer
    int waiting;
    int seconds;
    int queue_count;
};
NpAutomatch np_table_automatch(const LauncherModel *model);
void np_table_automatch_leave(const LauncherModel *model);

// ============================================================================
// Save-data manager
// ============================================================================

bool avail_save(const LauncherModel *model);
void panel_save_draw(LauncherModel *model, const LauncherTheme *theme);
bool avail_tpak(const LauncherModel *model);
void panel_tpak_draw(LauncherModel *model, const LauncherTheme *theme);

