// The PlayStation (psx and ps2) keyboard keys the game runtime reads: five
// players, a main and an alternate key for each of the 24 DualShock inputs,
// in the keybinds file; and the keyboard-profile files of these consoles.
// Players are 0-based. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct KbAdapter;
struct LauncherBindBackend;
struct LauncherModel;

enum { kPsxPlayers = 5, kPsxInputs = 24 };

extern const char *const kPsxKbKeyName[24];
extern int32_t s_psx_binds[5][24];
extern int32_t s_psx_binds_alt[5][24];
extern int s_psx_binds_init;
extern uint32_t s_psx_kb_seen_players;

// Loads the tables, writing the file from the defaults when it cannot be read
// or holds no counted line.
void tui_psx_binds_init(const char *path);
// Writes the whole keybinds file; 1 on success.
int psx_kb_write_ini(const char *path);
// Appends one player's 24 input lines.
void psx_kb_write_player_keys(std::string &out, int player);
// Parses a file (or text) into the tables; the count of useful lines (0 for
// a file that cannot be opened).
int psx_kb_parse_ini(const char *path, int32_t main[5][24], int32_t alt[5][24], uint32_t *seen);
int psx_kb_parse_text(const char *text, size_t length, int32_t main[5][24], int32_t alt[5][24], uint32_t *seen);
// One player's keys from a profile (the player's section, else player 1's);
// 1 when the file gave them.
int psx_kb_read_profile_row(const char *path, int player, int32_t main[24], int32_t alt[24]);
int32_t psx_kb_name_to_scancode(const char *name);

int32_t psx_get(const KbAdapter *adapter, const char *path, int player, int input, int slot);
int32_t psx_default(const KbAdapter *adapter, int player, int input, int slot);
void psx_apply(const KbAdapter *adapter, const char *path, int player, const int32_t *keys);
void psx_reset(const KbAdapter *adapter, const char *path, int player);
int psx_save_file(const KbAdapter *adapter, const char *path, int player, const char *file);
int psx_load_file(const KbAdapter *adapter, const char *path, int player, const char *file);
int psx_matches_file(const KbAdapter *adapter, const char *path, int player, const char *file);
int psx_is_default(const KbAdapter *adapter, const char *path, int player);

extern const KbAdapter kPsxAdapter;
extern const KbAdapter kPs2Adapter;

// The psx and ps2 rows of the back-end table (players 1-based). Players 6-8
// have no keys (labels "(unbound)"); pads of every player live in the psx
// gamepad binding store.
void psx_backend_labels(const LauncherBindBackend *self, LauncherModel *model, int player);
void psx_backend_set_button_slot(const LauncherBindBackend *self, LauncherModel *model, int player, int row,
                                 int slot, int code);
// The player's chosen gamepad back to the default sources, else (players
// 1-5) the keys back to the defaults with no second keys.
void psx_backend_reset(const LauncherBindBackend *self, LauncherModel *model, int player);
// Window start: the keybinds file, the psx store, then the pad names.
void psx_backend_init(const LauncherBindBackend *self, LauncherModel *model);
