// Keyboard profile files: one player's complete set of keyboard keys saved
// under a name in a per-console folder, listed, found, written safely
// (temporary file, then rename), put on a player, and matched against a
// player's current keys. Works through the console's keyboard adapter. UI
// thread only.
#pragma once

#include <cstdint>

struct KbAdapter;
struct LauncherModel;

enum {
    kKbpNameMax = 32,
    kKbpListMax = 64,    // "Default" and 63 files
    kKbpScanMax = 128,   // names kept from one directory listing
    // Entries one listing looks at: the folder holds the profiles the
    // launcher lists (63) and a few files beside them; 32 times the names kept.
    kKbpEntriesMax = 4096,
    kKbpPathSize = 1024,
};

// Result codes of tui_kbp_save and tui_kbp_load.
enum {
    kKbpDone = 0,
    kKbpInvalidName = 1,
    kKbpReserved = 2,
    kKbpExists = 3,
    kKbpMissing = 4,
    kKbpUnreadable = 5,
    kKbpFailed = 6,
};

// The launcher's keyboard-profile state (the fields the profile files fill;
// the profile row keeps its own beside them).
struct TuiKbProfiles {
    char names[kKbpListMax][kKbpNameMax + 1];  // [0] is always "Default"
    int32_t count;
    char in_use[kKbpNameMax + 1];  // empty when no profile holds the keys
};
extern TuiKbProfiles g_kb_profiles;

// Fills the profile folder for the adapter's console and returns it (empty
// when there is none): the adapter's own variable, else
// $TARVEX_UI_KEYBOARD_PROFILES_DIR/<id>, else under $XDG_CONFIG_HOME, else
// under $HOME/.config. Nothing is created.
const char *tui_kbp_dir(const KbAdapter *adapter);
// The folder last filled by tui_kbp_dir.
const char *tui_kbp_current_dir(void);

// 0 valid, 1 invalid, 2 reserved ("Default" in any case).
int kbp_check_name(const char *name);
// negative, 0 or positive: case-folded byte order, then plain byte order.
int kbp_order(const char *a, const char *b);
// The valid profile names (file stems) in dir, sorted; at most 128.
int kbp_files(const char *dir, char names[][kKbpNameMax + 1]);
// g_kb_profiles.names: "Default" and the first 63 files; the count.
int tui_kbp_list(const char *dir);
// 1 with the path of the profile (its spelling on disk) when it exists,
// letter case ignored, and its path fits 1,023 characters.
int kbp_find(const char *dir, const char *name, char *out_path);

// A profile file's keys for the player (0-based) into keys (buttons x keys,
// button-major): its own section, else player 1's; unnamed inputs keep the
// defaults. 1 when the file gave keys.
int kbp_generic_read(const KbAdapter *adapter, int player, const char *path, int32_t *keys);
// A key name of a profile file as a key code; 0 when unknown.
int32_t kbp_scancode_of(const KbAdapter *adapter, const char *name);
// A key code as written in a profile file into out (64 bytes).
void kbp_key_name(const KbAdapter *adapter, int32_t code, char *out);

// Sets g_kb_profiles.in_use for the player (0-based); cached per player.
void tui_kbp_in_use(const KbAdapter *adapter, const char *dir, const char *binds_path, int player);
// Writes the player's (1-based) keys as a profile; a result code.
int tui_kbp_save(LauncherModel *model, int player, const char *name, bool may_replace);
// Puts a profile's keys, or the defaults for "Default", on the player
// (1-based); a result code. The caller rebuilds the labels afterwards.
int tui_kbp_load(LauncherModel *model, int player, const char *name);

// Any change invalidates every cached in-use answer (renames, deletes,
// an opened list).
void tui_kbp_bump_generation(void);
