// The netplay screens' shared layer over the game's netplay table: the
// calling rule, error sentences, network settings, the room snapshot, match
// start, match settings and required files. UI thread only. Texts the table
// returns are borrowed: they are read at once and copied, cut at the size of
// the model field that keeps them. Peer texts are never used as formats.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "launcher_ui.h"
#include "netplay.h"

// The table when netplay is offered and the table is set, else null; a slot
// is called only when it is set, always with the table's user data first.
const TarvexLauncherCNetplayCallbacks *np_table(const LauncherModel *model);

// Passes unless the console plays disc images and the mounted dump was not
// verified for netplay (then the caller shows disc_mount_note or its own line).
bool np_disc_test(const LauncherModel *model);

// --- Service access ---------------------------------------------------------
extern const char *const kNpNetworkSettingsPath;  // relative to the working directory
void np_ingest_last_error(LauncherModel *model, const TarvexLauncherCNetplayCallbacks *table);
void np_push_blocks(LauncherModel *model);
void np_load_network_settings(LauncherModel *model);
// Forgets what this run pushed and loaded, as at start-up (tests, a new run).
void np_service_reset();

// --- Room -------------------------------------------------------------------
int np_lobby_max_peer_rtt_ms(const TarvexLauncherCNetplayCallbacks *table);
void np_try_launch(LauncherModel *model);
// The automatic input delay for the highest peer RTT, with or without rollback.
int np_auto_input_delay(int rtt_ms, bool rollback);

// --- Match settings and required files --------------------------------------
struct LobbyMissingFile {
    std::string package_id;
    std::string feature_id;
    std::string detail;
    TarvexLauncherCModResource resource;
};
std::vector<LobbyMissingFile> lobby_local_missing_files(LauncherModel *model,
                                                        const TarvexLauncherCNetplayCallbacks *table);
std::string lobby_files_labels(const LauncherModel *model, const char *needs);
// Reads the host's values into the model (clamped), as the settings block does.
void lobby_read_match_settings(LauncherModel *model, const TarvexLauncherCNetplayCallbacks *table);
void draw_lobby_match_settings(LauncherModel *model, const LauncherTheme &theme,
                               const TarvexLauncherCNetplayCallbacks *table, bool local_is_host);

// Copies at most size-1 bytes of a possibly unterminated fixed-size text.
void np_copy_fixed(char *dst, size_t dst_size, const char *src, size_t src_size);

// --- Pages ------------------------------------------------------------------
// The UI clock the pages' timers read (seconds); tests inject their own.
extern double (*g_np_clock)();
bool np_mode_card(const LauncherTheme &theme, const char *id, const char *title, const char *text, float width,
                  bool primary, bool enabled = true);
void draw_netplay_view(LauncherModel *model);
void np_go_online(LauncherModel *model);

// --- Host and join ----------------------------------------------------------
// 1..65535 written in digits only, else 0.
int np_port_value(const char *text);
// Whether a UDP socket can be bound to the port on all local IPv4 addresses
// (bound and closed at once; nothing is sent).
bool np_udp_port_free(int port);
void np_join_selected(LauncherModel *model);
void np_copyable_readonly_input(const char *label, char *text, size_t size, const LauncherTheme &theme);

// --- Chat, emoji, flags, player menu ----------------------------------------
struct ChatPanelIo {
    void *user_data;
    int (*send)(void *ud, const char *text);
    int (*count)(void *ud);
    int (*message_at)(void *ud, int index, NetplayChatMessage *out);
};
void draw_chat_panel(LauncherModel *model, const LauncherTheme &theme, const ChatPanelIo &io, const char *id,
                     const char *title, const char *empty_text, const char *input_hint, const char *unavailable_text,
                     char *input, uint32_t *last_serial, bool *refocus);
void np_draw_country_flag(const LauncherTheme &theme, const char *country);
void np_player_menu(LauncherModel *model, const LauncherTheme &theme, const char *account_id, const char *name,
                    const char *message_id);
int np_moderation_state(const char *account_id);

// --- Modals -----------------------------------------------------------------
// Opens the popup while its flag is set, centred, sized to its content.
bool begin_np_modal(const char *name, bool open, float width = 0);
struct NpReportReason {
    const char *id;
    const char *label;
};
extern const NpReportReason kReasons[7];

// --- Emoji sprites ------------------------------------------------------------
// Sprite i is shown as kEmojiSpriteBase + i: the supplementary private-use
// plane with a 32-bit ImWchar, else a BMP private-use block that the flag and
// emoji-font glyphs (U+E000..U+E7CF) leave free.
constexpr uint32_t kEmojiSpriteBase = sizeof(ImWchar) == 4 ? 0xF0000u : 0xF000u;
constexpr int kEmojiSpriteMax = 1024;
extern std::unordered_map<std::string, int> g_emoji_lookup;
// Back to cluster text: `out` holds 1,024 bytes.
void emoji_restore(const char *in, char *out);
int emoji_input_callback(ImGuiInputTextCallbackData *data);
// emoji_display, then every emoji element left as text is drawn through the
// font's private-use glyph for it (text for drawing only; never sent).
void np_display(const char *in, char *out, size_t size);
// Forgets every sprite (tests).
void emoji_reset();
// The cluster renderer for new sprites (the launcher's flag renderer; tests
// put their own).
struct TarvexEmojiImage;
extern bool (*g_emoji_renderer)(const char *cluster, size_t length, int pixel_size, TarvexEmojiImage *out);

// --- Lobby page ---------------------------------------------------------------
struct LobbySeatView {
    const LobbyMemberInfo *members;
    const bool *occupied;
    int32_t count;
    int32_t base;          // position number of row 0
    bool spectator_table;
    const char *prefix;    // "P" seats, "S" spectators
};
void draw_lobby_seat_row(LauncherModel *model, const LauncherTheme &theme, const TarvexLauncherCNetplayCallbacks *table,
                         const LobbySeatView &view, int row, const LobbySeatView *all_views, int view_count,
                         bool local_is_host, float font_size);
// A member dragged from position `from` dropped on `row` of `view`: moves,
// swaps or takes the seat, or writes why not into lobby_status.
void lobby_seat_drop(LauncherModel *model, const TarvexLauncherCNetplayCallbacks *table, const LobbySeatView &view,
                     int row, const LobbySeatView *all_views, int view_count, bool local_is_host, int from);
// Incoming seat requests are declined without asking until this clock time.
extern double s_swap_decline_until;
