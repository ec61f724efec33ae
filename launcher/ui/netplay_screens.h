// The netplay screens' shared layer over the game's netplay table: the
// calling rule, error sentences, network settings, the room snapshot, match
// start, match settings and required files. UI thread only. Texts the table
// returns are borrowed: they are read at once and copied, cut at the size of
// the model field that keeps them. Peer texts are never used as formats.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "launcher_screens.h"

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
