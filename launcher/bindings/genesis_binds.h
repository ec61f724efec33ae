// The launcher's copy of the Genesis players' key and pad bindings, kept in
// the "[input.p%d]" sections of the game's settings.ini, and the short labels
// of pad bindings. Players are 0-based here (section "[input.p%d]" is
// player + 1). UI thread only.
#pragma once

#include <cstdint>

#include "genesis_pad_text.h"

struct KbAdapter;

enum {
    kGenBindPlayers = 6,  // held and written; the file is read for the first 4
    kGenLoadPlayers = 4,
    kPadLabelSize = 32,
};

// Sets the default bindings, loads the file over them and marks them loaded.
void gen_binds_init(const char *path);
// gen_binds_init on first use only.
void gen_binds_ensure(const char *path);

// The loaded bindings, loading first when needed. A player outside 0..5 or a
// button outside 0..11 reads as unbound.
int32_t gen_binds_key(const char *path, int player, int button);
PadBinding gen_binds_pad(const char *path, int player, int button);
// Store one binding in memory (not the file); 0 when out of range.
int gen_binds_set_key(const char *path, int player, int button, int32_t code);
int gen_binds_set_pad(const char *path, int player, int button, PadBinding binding);

// Overlays the "key." and "pad." entries of sections "[input.p1]".."[input.p4]"
// onto the bindings; a file that cannot be opened changes nothing.
void gen_load_ini(const char *path);
// Rewrites the player's "key." and "pad." entries by the settings file's one
// rewrite (ini_merge_sections, as the game's save): a line that still gives
// the binding in effect stays as written, every other line is kept.
// 1 when written; 0 leaves the file as it was (unreadable, unwritable, or a
// player outside 0..5).
int gen_write_player(const char *path, int player);

// Short text of a pad binding (SDL game-controller names) into 32 bytes.
void genesis_pad_label(int kind, int index, int sign, char *out);

// Row functions of the Genesis keyboard adapter (one key per button).
int32_t kbg_get(const KbAdapter *adapter, const char *path, int player, int button, int slot);
int32_t kbg_def(const KbAdapter *adapter, int player, int button, int slot);
void kbg_apply(const KbAdapter *adapter, const char *path, int player, const int32_t *keys);
