// The Genesis players' input map, the one store of their bindings, and the
// one reader and writer of the key and pad entries of the game's settings.ini
// ("[input.p%d]", player + 1; players are 0-based here). The game's input
// reads the map; the game's settings code (host/settings.cpp) loads and saves
// the players' numbers and takes every key and pad entry through the reader
// and writer below, as the launcher's binding screen does, so a binding read
// or written either way is one value and one line. Also the short labels of
// pad bindings. Main (UI) thread only.
#pragma once

#include <cstdint>

#include "genesis_pad_text.h"
#include "ini_files.h"

struct KbAdapter;

enum {
    kGenMaxPlayers = kGenInputSections,
    kPadLabelSize = 32,
};

struct PlayerInputMap {
    int32_t device;    // bit 0 keyboard, bit 1 gamepad
    int32_t pad_type;  // 0 three-button, 1 six-button
    int32_t deadzone;  // percent
    int32_t keys[kGenButtonCount];           // SDL scancodes, 0 unbound
    PadBinding pad_binds[kGenButtonCount];
};

extern PlayerInputMap g_input_map[kGenMaxPlayers];

// The default keys and pad bindings of every player (the numbers are the
// settings code's); the lines read are forgotten and the store counts as
// loaded.
void gen_binds_set_defaults(void);
// Forgets which lines gave the bindings, as a new reading of the file begins.
void gen_binds_forget_lines(void);
// One entry of a player's section: true when it is a key or pad entry, which
// then sets the binding, or is said in one line and leaves it as it was.
bool gen_binds_read_entry(int player, const char *section, const char *name, const char *value);
// The player's key and pad entries as a rewrite sets them
// (ini_merge_sections): a line that still gives the binding in effect stays.
void gen_binds_put_entries(int player, IniSetSection *section);
// After the player's entries were written: the file now gives them.
void gen_binds_note_written(int player);

// Sets the default bindings and loads the file over them.
void gen_binds_init(const char *path);
// gen_binds_init when nothing has set the store up yet.
void gen_binds_ensure(const char *path);

// The bindings, loading first when needed. A player outside 0..5 or a
// button outside 0..11 reads as unbound.
int32_t gen_binds_key(const char *path, int player, int button);
PadBinding gen_binds_pad(const char *path, int player, int button);
// Store one binding in memory (not the file); 0 when out of range.
int gen_binds_set_key(const char *path, int player, int button, int32_t code);
int gen_binds_set_pad(const char *path, int player, int button, PadBinding binding);

// Overlays the "key." and "pad." entries of sections "[input.p1]".."[input.p6]"
// onto the bindings, read as the game reads them; a file that cannot be
// opened changes nothing.
void gen_load_ini(const char *path);
// Rewrites the player's "key." and "pad." entries (gen_binds_put_entries, as
// the game's save writes them) by the settings file's one rewrite; every
// other line is kept.
// 1 when written; 0 leaves the file as it was (unreadable, unwritable, or a
// player outside 0..5).
int gen_write_player(const char *path, int player);

// Short text of a pad binding (SDL game-controller names) into 32 bytes.
void genesis_pad_label(int kind, int index, int sign, char *out);

// Row functions of the Genesis keyboard adapter (one key per button).
int32_t kbg_get(const KbAdapter *adapter, const char *path, int player, int button, int slot);
int32_t kbg_def(const KbAdapter *adapter, int player, int button, int slot);
void kbg_apply(const KbAdapter *adapter, const char *path, int player, const int32_t *keys);
