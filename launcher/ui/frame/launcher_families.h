// The two screen families built as libraries of their own above this one:
// the netplay screens (netplay/, launcher_netplay) and the save-data screens
// (save_data/, launcher_save_data). The frame and the families of this
// library reach them only through these tables, which the program installs
// at start, before any launcher run (launcher_netplay_install and
// launcher_save_data_install, in each family's header). A table is installed
// whole, every slot set, and stays for the life of the process.
//
// Until its table is installed a family is absent: the frame draws none of
// its pages, panels, modals or footer actions, as for a game that supplies
// neither a netplay table nor a card service, and a "netplay:" script step
// gets the missing-table answer. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher_model.h"
#include "launcher_theme.h"

// ============================================================================
// Netplay
// ============================================================================

// The joined room, copied from the netplay table once per frame by the lobby
// page and the footer; zeroed, then filled by lobby_snapshot.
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

struct NpAutomatch {
    bool offered;
    int state;  // 1 queued, 2 and 3 an offer to answer
    int waiting;
    int seconds;
    int queue_count;
};

struct LauncherNetplayScreens {
    // The bodies of pages 3 (lobby list), 7 (lobby room), 8 (mode) and 9
    // (sign-in), and the netplay modals the hub draws in its order.
    void (*draw_lobby_list)(LauncherModel *model, const LauncherTheme &theme);
    void (*draw_lobby_room)(LauncherModel *model, const LauncherTheme &theme);
    void (*draw_mode_page)(LauncherModel *model, const LauncherTheme &theme);
    void (*draw_signin_page)(LauncherModel *model, const LauncherTheme &theme);
    void (*draw_player_modal)(LauncherModel *model, const LauncherTheme &theme);
    void (*draw_host_modal)(LauncherModel *model, const LauncherTheme &theme);
    void (*draw_direct_modal)(LauncherModel *model, const LauncherTheme &theme);
    void (*draw_automatch_modal)(LauncherModel *model, const LauncherTheme &theme);
    void (*draw_report_modal)(LauncherModel *model, const LauncherTheme &theme);
    // The registry row "identity".
    bool (*avail_identity)(const LauncherModel *model);
    void (*panel_identity_draw)(LauncherModel *model, const LauncherTheme *theme);

    // UTF-8 text into `out` with emoji clusters as sprite glyphs.
    void (*emoji_display)(const char *text, char *out, size_t size);
    // The signed-in account name, else the local player name; may be null.
    const char *(*effective_name)(LauncherModel *model);
    // The local player's seat: the pending start's, else the seat of the
    // member with the player's name, else 0.
    int (*guess_local_seat)(const LauncherModel *model);
    void (*open_name_modal)(LauncherModel *model);
    void (*connect_and_list)(LauncherModel *model);
    void (*save_network_settings)(const LauncherModel *model);
    void (*refresh_host_ip)(LauncherModel *model);
    void (*automatch_queue)(LauncherModel *model, const char *queue);
    void (*lobby_snapshot)(LauncherModel *model, const TarvexLauncherCNetplayCallbacks *table, LobbySnapshot *out);
    void (*lobby_start)(LauncherModel *model, const TarvexLauncherCNetplayCallbacks *table);
    void (*pick_game_rom)(LauncherModel *model);
    // The lobby screens' own state the frame resets: the match settings are
    // read from the room again; the missing-game prompt shows again.
    void (*unsync_lobby_settings)(void);
    void (*undismiss_lobby_rom)(void);
    // The scripted driver's "netplay:" steps.
    int (*lan_command)(LauncherModel *model, const char *command);

    // The netplay table's slots the frame calls. A slot the table does not
    // carry answers as missing: -1 from in_room, null texts, false.
    int (*in_room)(const LauncherModel *model);
    const char *(*server_url)(const LauncherModel *model);
    bool (*set_server_url)(const LauncherModel *model, const char *url);
    void (*leave_room)(const LauncherModel *model);
    void (*pump)(const LauncherModel *model);
    bool (*rescan_lan)(const LauncherModel *model);
    // Fills a zeroed lobby row, terminated; false when the slot is missing or fails.
    bool (*lobby_at)(const LauncherModel *model, int index, NetplayLobbyInfo *out);
    // 0 joined, -2 wrong password, -3 no LAN lobby, other failures; -100: no slot.
    int (*join)(const LauncherModel *model, const NetplayLobbyInfo *lobby, const char *password,
                const char *bind_address, char *error);
    NpAutomatch (*automatch)(const LauncherModel *model);
    void (*automatch_leave)(const LauncherModel *model);
};

// The installed table, else null.
const LauncherNetplayScreens *launcher_netplay_screens();
void launcher_set_netplay_screens(const LauncherNetplayScreens *screens);

// ============================================================================
// Save data
// ============================================================================

struct LauncherSaveDataScreens {
    // The registry rows "save" and "tpak".
    bool (*avail_save)(const LauncherModel *model);
    void (*panel_save_draw)(LauncherModel *model, const LauncherTheme *theme);
    bool (*avail_tpak)(const LauncherModel *model);
    void (*panel_tpak_draw)(LauncherModel *model, const LauncherTheme *theme);
    // The controller pages' pak kind combo, Transfer Pak body and card.
    void (*pak_kind_picker)(LauncherModel *model, int player, float width);
    void (*pak_body_transfer)(LauncherModel *model, const LauncherTheme &theme, int port);
    void (*draw_pak_card)(LauncherModel *model, const LauncherTheme &theme, int player, float width);

    // The memory-card manager in the frame loop: its window after the
    // screens; closing with unsaved cards, which opens its unsaved guard
    // and answers true (the window stays open); a card-file request, which
    // is answered with `error`; true once its guard lets the run end; and
    // the shutdown at the end of the run.
    void (*draw_card_manager)(LauncherModel *model);
    bool (*hold_close)(void);
    void (*refuse_card_pick)(const char *error);
    bool (*card_manager_exit_ready)(void);
    void (*shutdown_card_manager)(void);
};

// The installed table, else null.
const LauncherSaveDataScreens *launcher_save_data_screens();
void launcher_set_save_data_screens(const LauncherSaveDataScreens *screens);
