// The netplay screens, a library of their own above the frame: the pages
// and modals, the lobby room and its snapshot, the netplay table's slots the
// frame and footer call, the chat's emoji text and the scripted LAN
// commands. The frame and the other families reach them only through the
// table launcher_netplay_install puts in place (launcher_families.h); the
// program calls that at start, tests and fuzz targets call the rest.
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

#include "launcher_families.h"
#include "launcher_model.h"
#include "launcher_theme.h"

// Installs the netplay screens' table into the frame.
void launcher_netplay_install();

int np_debug_lan_command(LauncherModel *model, const char *command);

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
// The local player's seat: the pending start's, else the position of the
// member with the player's (or the account's) name, else 0.
int np_guess_local_seat(const LauncherModel *model);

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
NpAutomatch np_table_automatch(const LauncherModel *model);
void np_table_automatch_leave(const LauncherModel *model);
