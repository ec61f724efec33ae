// What the other screen families may call of the netplay screens: the
// pages and modals, the lobby room and its snapshot, the netplay table's
// slots the frame and footer call, the chat's emoji text and the scripted
// LAN commands.
//
// Who reaches it: only a game whose launch description supplies a netplay
// table and sets netplay_enabled (the model's has_netplay); the identity
// panel also needs has_identity_panel and a profile listing "identity"
// (nds). The Genesis game supplies no table: its frames only pass the
// netplay modals' early returns (their open flags stay clear), the font
// atlas's empty emoji sprite list and, for a "netplay:" script step, the
// missing-table answer. UI thread only; texts the table returns are
// borrowed and copied at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher_model.h"
#include "launcher_theme.h"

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
