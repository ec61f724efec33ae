// The netplay screens' table for the frame (launcher_families.h).
#include "netplay.h"

namespace {

// The designators must follow the member order of LauncherNetplayScreens, and a member left out
// here would be a null pointer. The two lambdas capture nothing, which lets them convert to plain
// function pointers; they give the frame a way to clear flags that live on the netplay side.
const LauncherNetplayScreens kNetplayScreens = {
    .draw_lobby_list = draw_netplay,
    .draw_lobby_room = draw_lobby,
    .draw_mode_page = draw_netplay_mode_page,
    .draw_signin_page = draw_netplay_signin_page,
    .draw_player_modal = draw_netplay_player_modal,
    .draw_host_modal = draw_netplay_host_modal,
    .draw_direct_modal = draw_netplay_direct_modal,
    .draw_automatch_modal = draw_netplay_automatch_modal,
    .draw_report_modal = draw_netplay_report_modal,
    .avail_identity = avail_identity,
    .panel_identity_draw = panel_identity_draw,
    .emoji_display = emoji_display,
    .effective_name = np_effective_name,
    .guess_local_seat = np_guess_local_seat,
    .open_name_modal = np_open_name_modal,
    .connect_and_list = np_connect_and_list,
    .save_network_settings = np_save_network_settings,
    .refresh_host_ip = np_refresh_host_ip,
    .automatch_queue = np_automatch_queue,
    .lobby_snapshot = np_lobby_snapshot,
    .lobby_start = np_lobby_start,
    .pick_game_rom = lobby_pick_game_rom,
    .unsync_lobby_settings = [] { g_lobby_settings_synced = false; },
    .undismiss_lobby_rom = [] { s_lobby_rom_dismissed = false; },
    .lan_command = np_debug_lan_command,
    .in_room = np_table_in_room,
    .server_url = np_table_server_url,
    .set_server_url = np_table_set_server_url,
    .leave_room = np_table_leave_room,
    .pump = np_table_pump,
    .rescan_lan = np_table_rescan_lan,
    .lobby_at = np_table_lobby_at,
    .join = np_table_join,
    .automatch = np_table_automatch,
    .automatch_leave = np_table_automatch_leave,
};

}  // namespace

// Hands over the address of a constant with static storage, so the pointer stays valid until the
// program ends. Calling this again passes the same table.
void launcher_netplay_install() { launcher_set_netplay_screens(&kNetplayScreens); }
