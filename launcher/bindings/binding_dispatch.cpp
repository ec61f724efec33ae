/*
 * Routes the launcher's key and pad edits to the binding store of the console in the model. Each
 * dispatcher looks up the console's row in one table on every call and runs the function found
 * there; a row that lacks one ignores the edit or uses a related function. The Genesis and generic
 * keyboard back ends are written here, and both change the store in memory, write the file, undo
 * the change if that fails and then show what the store holds. launcher_binds_window_start comes
 * first, because it loads the stores. Hot keys and assist keys bypass the table and go to the
 * [KeyMap] section.
 */
#include "binding_dispatch.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "binding_files.h"
#include "binding_labels.h"
#include "gba_binds.h"
#include "generic_keybinds.h"
#include "genesis_binds.h"
#include "ini_files.h"
#include "kb_adapter.h"
#include "launcher_config_files.h"
#include "launcher_model.h"
#include "n64_input_cfg.h"
#include "nes_gb_binds.h"
#include "pad_store.h"
#include "psx_keybinds.h"
#include "snes_pad_map.h"

// Element r is the slot of the generic file that row r of the page edits, so row 0 is slot 8 and
// row 4 is slot 0. The length must equal the kb_rows of the table rows that use it.
const int32_t kKbIndexSnes[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// Ten rows; slots 2 and 3 of the generic file are not shown for this console.
const int32_t kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};
// Eleven rows; only slot 3 is left out of the first twelve.
const int32_t k3doKbIndex[11] = {8, 9, 10, 11, 0, 1, 2, 4, 5, 6, 7};
// Up Down Left Right, A S X Z, Q E W R T Y, Return, Right Shift, the arrows
// again for the left stick, nothing for the right stick.
const int32_t kPsxDefaults[24] = {82, 81, 80, 79, 4, 22, 27, 29, 20, 8, 26, 21,
                                  23, 28, 40, 229, 82, 81, 80, 79, 0, 0, 0, 0};

void launcher_binds_report_unwritten(const char *path) {
    fprintf(stderr, "[Keybinds] could not write %s\n", path ? path : "");
}

// ============================================================================
// Genesis: the "[input.p%d]" sections of the game's settings.ini; players 1
// and 2 are edited, 1 to 6 shown.
// ============================================================================

namespace {

// Asked for again on each call and not cached, so every load and edit uses the path that holds at
// that moment.
const char *genesis_path() { return launcher_keybinds_path_or("settings.ini"); }

// Players count from 1 here and from 0 in the store. The row check also protects the label arrays,
// which the setters index with the same row.
bool genesis_editable(int player, int row) { return player >= 1 && player <= 2 && row >= 0 && row < kGenButtonCount; }

void genesis_labels(const LauncherBindBackend *, LauncherModel *m, int player) {
    if (player < 1 || player > kLmMaxPlayers) return;
    const char *path = genesis_path();
    int p = player - 1;
    for (int b = 0; b < kGenButtonCount; b++) {
        // The page may show more players than the store has. Those get a fixed text and the store
        // is not asked about them.
        if (p >= kGenMaxPlayers) {
            snprintf(m->key_labels[p][b], kBindLabelSize, "(unbound)");
            snprintf(m->pad_labels[p][b], kBindLabelSize, "(unbound)");
            continue;
        }
        launcher_binds_key_label(gen_binds_key(path, p, b), m->key_labels[p][b]);
        PadBinding pad = gen_binds_pad(path, p, b);
        genesis_pad_label(pad.kind, pad.index, pad.sign, m->pad_labels[p][b]);
    }
}

void genesis_init(const LauncherBindBackend *, LauncherModel *) { gen_binds_init(genesis_path()); }

void genesis_set_button(const LauncherBindBackend *, LauncherModel *m, int player, int row, int code) {
    if (!genesis_editable(player, row)) return;
    const char *path = genesis_path();
    int p = player - 1;
    // Kept so that a failed write can be undone.
    int32_t before = gen_binds_key(path, p, row);
    gen_binds_set_key(path, p, row, code);
    if (!gen_write_player(path, p)) {
        // Puts memory back in step with the file, so that a later successful write does not carry
        // along an edit that was reported as failed.
        gen_binds_set_key(path, p, row, before);
        launcher_binds_report_unwritten(path);
    }
    // Read back from the store and not taken from `code`, so after a failed write the row shows
    // the old key again.
    launcher_binds_key_label(gen_binds_key(path, p, row), m->key_labels[p][row]);
}

void genesis_set_pad(const LauncherBindBackend *, LauncherModel *m, int player, int row, int kind, int index,
                     int sign) {
    if (!genesis_editable(player, row)) return;
    const char *path = genesis_path();
    int p = player - 1;
    PadBinding before = gen_binds_pad(path, p, row);
    // Only kind 2 has a direction, and there anything but -1 counts as 1. Kind 2 with sign 0 is
    // stored as 1, while kind 1 with sign -1 is stored as 0.
    PadBinding now = {kind, index, kind == 2 ? (sign == -1 ? -1 : 1) : 0};
    gen_binds_set_pad(path, p, row, now);
    if (!gen_write_player(path, p)) {
        gen_binds_set_pad(path, p, row, before);
        launcher_binds_report_unwritten(path);
    }
    // As with keys, the label comes from the store, which holds either the new entry or the
    // restored one.
    PadBinding shown = gen_binds_pad(path, p, row);
    genesis_pad_label(shown.kind, shown.index, shown.sign, m->pad_labels[p][row]);
}

void genesis_reset(const LauncherBindBackend *self, LauncherModel *m, int player) {
    if (player < 1 || player > 2) return;
    const char *path = genesis_path();
    int p = player - 1;
    // The player's whole set is saved before the first change, because the defaults go out in a
    // single write that succeeds or fails for all buttons together.
    int32_t keys[kGenButtonCount];
    PadBinding pads[kGenButtonCount];
    for (int b = 0; b < kGenButtonCount; b++) {
        keys[b] = gen_binds_key(path, p, b);
        pads[b] = gen_binds_pad(path, p, b);
        // The two players have different default keys but share the default pad entries.
        gen_binds_set_key(path, p, b, (p == 0 ? kGenDefaultKeyP1 : kGenDefaultKeyP2)[b]);
        gen_binds_set_pad(path, p, b, kGenDefaultPad[b]);
    }
    if (!gen_write_player(path, p)) {
        for (int b = 0; b < kGenButtonCount; b++) {
            gen_binds_set_key(path, p, b, keys[b]);
            gen_binds_set_pad(path, p, b, pads[b]);
        }
        launcher_binds_report_unwritten(path);
    }
    // Runs after success and failure alike; after a failure it shows the restored bindings.
    genesis_labels(self, m, player);
}

}  // namespace

// ============================================================================
// Generic keyboard rows: the generic keybinds file through the row's table.
// ============================================================================

void launcher_binds_generic_labels(const LauncherBindBackend *self, LauncherModel *m, int player) {
    if (player < 1 || player > kLmMaxPlayers) return;
    // Two limits apply: kb_rows is the length of the console's slot table and kLmBindRows that of
    // the label array. Passing either would run off an array.
    for (int r = 0; r < self->kb_rows && r < kLmBindRows; r++)
        launcher_binds_key_label(generic_binds_key(player - 1, self->kb_index[r]), m->key_labels[player - 1][r]);
}

void launcher_binds_generic_set_button(const LauncherBindBackend *self, LauncherModel *m, int player, int row,
                                       int code) {
    // The row is checked against kb_rows before it is used as an index into kb_index.
    if (player < 1 || player > kGenericPlayers || row < 0 || row >= self->kb_rows) return;
    int p = player - 1, slot = self->kb_index[row];
    int32_t before = generic_binds_key(p, slot);
    // When the store refuses the code nothing has changed, so there is nothing to write or to
    // undo, and the label stays as it is.
    if (!generic_binds_set_key(p, slot, code)) return;
    // Called after the change is in memory; a false result is treated as a failed write of the
    // generic file, and the old key goes back.
    if (!write_defaults()) {
        generic_binds_set_key(p, slot, before);
        launcher_binds_report_unwritten(generic_binds_path());
    }
    launcher_binds_key_label(generic_binds_key(p, slot), m->key_labels[p][row]);
}

void launcher_binds_generic_reset(const LauncherBindBackend *self, LauncherModel *m, int player) {
    if (player < 1 || player > kGenericPlayers) return;
    int p = player - 1;
    // Sized for every slot of the player and not just the rows on the page, so a reset also covers
    // hidden ones. A 3do reset restores slot 3 although no row shows it.
    int32_t before[kGenericSlots], defaults[kGenericSlots];
    generic_binds_copy_row(p, before);
    for (int s = 0; s < kGenericSlots; s++) defaults[s] = generic_binds_default_key(p, s);
    // The row is replaced in one step, so that the write below sees a complete set of defaults.
    generic_binds_put_row(p, defaults);
    if (!write_defaults()) {
        generic_binds_put_row(p, before);
        launcher_binds_report_unwritten(generic_binds_path());
    }
    launcher_binds_generic_labels(self, m, player);
}

// The generic file is always "keybinds.ini" in the working directory.
void launcher_binds_generic_init(const LauncherBindBackend *, LauncherModel *) { generic_binds_read("keybinds.ini"); }

// ============================================================================
// The back-end table
// ============================================================================

// psx and ps2 share their files and differ only in the keyboard adapter.
constexpr LauncherBindBackend playstation_row(const char *id, const KbAdapter *adapter) {
    // Members not named here are null, and the dispatchers test for that. There is a slot setter
    // for keys but no plain one, so launcher_binds_set_button reaches these consoles through slot
    // 0.
    return {.id = id,
            .default_file = "keybinds.ini",
            .kb_fixed = adapter,
            .set_button_slot = psx_backend_set_button_slot,
            .set_pad_button = psx_backend_set_pad,
            .reset_player = psx_backend_reset,
            .reload_labels = psx_backend_labels,
            .init = psx_backend_init};
}

// Consoles with stores of their own (psx, ps2, nes, gb, gbc, n64, gba) keep
// their rows here, so they never fall to the generic file.
const LauncherBindBackend kLauncherBindBackends[] = {
    {.id = "genesis",
     .default_file = "settings.ini",
     .kb_fixed = &kKbGenesis,
     .set_button = genesis_set_button,
     .set_pad_button = genesis_set_pad,
     .reset_player = genesis_reset,
     .reload_labels = genesis_labels,
     .init = genesis_init},
    {.id = "snes",
     .default_file = "keybinds.ini",
     .kb_index = kKbIndexSnes,
     .kb_rows = 12,
     .set_button = launcher_binds_generic_set_button,
     .set_pad_button = snes_backend_set_pad,
     .reset_player = snes_backend_reset,
     .reload_labels = snes_backend_labels,
     .init = launcher_binds_generic_init},
    {.id = "gba",
     .default_file = "keybinds.ini",
     .kb_index = kGbaKbIndex,
     .kb_rows = 10,
     .set_button = launcher_binds_generic_set_button,
     .set_pad_button_slot = gba_backend_set_pad_slot,
     .reset_player = gba_backend_reset,
     .reload_labels = gba_backend_labels,
     .init = launcher_binds_generic_init},
    {.id = "3do",
     .default_file = "keybinds.ini",
     .kb_index = k3doKbIndex,
     .kb_rows = 11,
     .set_button = launcher_binds_generic_set_button,
     .reset_player = launcher_binds_generic_reset,
     .reload_labels = launcher_binds_generic_labels,
     .init = launcher_binds_generic_init},
    playstation_row("psx", &kPsxAdapter),
    playstation_row("ps2", &kPs2Adapter),
    {.id = "nes",
     .default_file = "keybinds.ini",
     .kb_fixed = &kKbNes,
     .set_button = nes_backend_set_button,
     .reset_player = nes_backend_reset,
     .reload_labels = nes_backend_labels,
     .init = nes_backend_init},
    {.id = "gb",
     .default_file = "runtime_prefs.ini",
     .kb_fixed = &kKbGb,
     .set_button_slot = gb_backend_set_button_slot,
     .reset_player = gb_backend_reset,
     .reload_labels = gb_backend_labels,
     .init = gb_backend_init},
    {.id = "gbc",
     .default_file = "runtime_prefs.ini",
     .kb_fixed = &kKbGbc,
     .set_button_slot = gb_backend_set_button_slot,
     .reset_player = gb_backend_reset,
     .reload_labels = gb_backend_labels,
     .init = gb_backend_init},
    {.id = "n64",
     .default_file = "input.cfg",
     .kb_build = n64_backend_adapter,
     .set_button = n64_backend_set_button,
     .set_pad_button = n64_backend_set_pad,
     .set_field = n64_backend_set_field,
     .reset_player = n64_backend_reset,
     .reload_labels = n64_backend_labels,
     .init = n64_backend_init},
    // Every other id and no profile: the generic file, SNES row order.
    {.id = nullptr,
     .default_file = "keybinds.ini",
     .kb_index = kKbIndexSnes,
     .kb_rows = 12,
     .set_button = launcher_binds_generic_set_button,
     .reset_player = launcher_binds_generic_reset,
     .reload_labels = launcher_binds_generic_labels,
     .init = launcher_binds_generic_init},
};
// Includes the last row, whose id is null; code that walks the table by this count must not
// compare that id as text.
const int kLauncherBindBackendCount = (int)(sizeof kLauncherBindBackends / sizeof kLauncherBindBackends[0]);

// Does not return null, because the table contains a row without an id; the dispatchers rely on
// this and use the result unchecked. Removing that row would break them for every console that is
// not listed.
const LauncherBindBackend *launcher_binds_backend(const LauncherModel *model) {
    const char *id = launcher_binds_platform(model);
    const LauncherBindBackend *fallback = nullptr;
    for (const LauncherBindBackend &row : kLauncherBindBackends) {
        // The null id has to be dealt with before strcmp. The comparison is of whole texts and
        // minds case, so "gbc" does not stop at the "gb" row, and a model without a platform id
        // runs through to the fallback.
        if (!row.id) fallback = &row;
        else if (id && strcmp(row.id, id) == 0) return &row;
    }
    return fallback;
}

// ============================================================================
// The dispatchers
// ============================================================================

void launcher_binds_window_start(LauncherModel *model) {
    if (!model) return;
    const LauncherBindBackend *b = launcher_binds_backend(model);
    // The store has to be loaded before the labels are made, or they would show what was in memory
    // earlier.
    if (b->init) b->init(b, model);
    // Goes over all players the page can show, from 1, including those that a back end does not
    // let the user edit.
    for (int p = 1; p <= kLmMaxPlayers; p++) reload_player_display(model, p);
}

void launcher_binds_set_button(LauncherModel *model, int player, int row, int code) {
    if (!model) return;
    const LauncherBindBackend *b = launcher_binds_backend(model);
    // Consoles with several keys to a button have only the slot setter; a plain edit then replaces
    // the key in slot 0.
    if (b->set_button)
        b->set_button(b, model, player, row, code);
    else if (b->set_button_slot)
        b->set_button_slot(b, model, player, row, 0, code);
}

void launcher_binds_set_button_slot(LauncherModel *model, int player, int row, int slot, int code) {
    // Stricter than the other dispatchers: without a platform id the call ends here and does not
    // go to the generic row.
    if (!launcher_binds_platform(model)) return;
    const LauncherBindBackend *b = launcher_binds_backend(model);
    // There is no way round through set_button, so for a console without key slots even slot 0 is
    // ignored.
    if (b->set_button_slot) b->set_button_slot(b, model, player, row, slot, code);
}

void launcher_binds_set_pad_button(LauncherModel *model, int player, int row, int kind, int index, int sign) {
    if (!model) return;
    const LauncherBindBackend *b = launcher_binds_backend(model);
    // In this table only gba has a pad setter with slots, and a plain edit goes to its slot 0.
    // Rows with neither setter, such as 3do and nes, ignore pad edits.
    if (b->set_pad_button)
        b->set_pad_button(b, model, player, row, kind, index, sign);
    else if (b->set_pad_button_slot)
        b->set_pad_button_slot(b, model, player, row, 0, kind, index, sign);
}

void launcher_binds_set_pad_button_slot(LauncherModel *model, int player, int row, int slot, int kind, int index,
                                        int sign) {
    // A button has at most two pad slots, 0 and 1.
    if (!model || slot < 0 || slot > 1) return;
    const LauncherBindBackend *b = launcher_binds_backend(model);
    if (b->set_pad_button_slot)
        b->set_pad_button_slot(b, model, player, row, slot, kind, index, sign);
    else if (slot == 0 && b->set_pad_button)
        b->set_pad_button(b, model, player, row, kind, index, sign);
}

void launcher_binds_set_field(LauncherModel *model, int player, int row, int slot, int kind, int value) {
    if (!model) return;
    const LauncherBindBackend *b = launcher_binds_backend(model);
    // Only the n64 row supplies this function; for the others the call does nothing.
    if (b->set_field) b->set_field(b, model, player, row, slot, kind, value);
}

void launcher_binds_reset_player(LauncherModel *model, int player) {
    if (!model) return;
    const LauncherBindBackend *b = launcher_binds_backend(model);
    // Labels are not refreshed here. Each back end's reset has to do that itself, as the Genesis
    // and generic ones do in their last step.
    if (b->reset_player) b->reset_player(b, model, player);
}

// ============================================================================
// [KeyMap]: hot-key chords and the PlayStation assist keys
// ============================================================================

int launcher_binds_hotkey_chord(int scancode, int32_t keycode, uint16_t modifiers, char *out) {
    // The caller provides at least 64 bytes. Emptied first, so every return leaves a valid text.
    out[0] = '\0';
    // SDL numbers the left and right Ctrl, Shift, Alt and GUI keys in one unbroken run. A modifier
    // alone is not a chord yet, and 0 tells the caller so.
    if (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) return 0;
    const char *name = keycode ? SDL_GetKeyName((SDL_Keycode)keycode) : "";
    // A key without a name ends the capture with an empty text, which launcher_binds_set_hotkey
    // takes as a request to unbind.
    if (!name || !*name) return 1;
    // The prefixes come in a fixed order whatever order the keys were pressed in, and left and
    // right modifiers count alike: right Ctrl and left Shift with F5 give "Ctrl+Shift+F5". The GUI
    // key is not recorded.
    snprintf(out, 64, "%s%s%s%s", (modifiers & KMOD_CTRL) ? "Ctrl+" : "", (modifiers & KMOD_ALT) ? "Alt+" : "",
             (modifiers & KMOD_SHIFT) ? "Shift+" : "", name);
    return 1;
}

void launcher_binds_set_hotkey(LauncherModel *model, int index, const char *chord) {
    if (!model || index < 0 || index >= kLmHotkeys) return;
    // Null and an empty text both unbind. The file then gets "None" while the page shows
    // "(unbound)".
    bool bound = chord && *chord;
    const char *path = launcher_config_file();
    // Written before the label is touched, so a failure needs no undo and the page goes on showing
    // the chord that is still in the file.
    if (!launcher_ini_kv_write(path, "KeyMap", kHotkeyKey[index], bound ? chord : "None")) {
        launcher_binds_report_unwritten(path);
        return;
    }
    snprintf(model->hotkey_labels[index], sizeof model->hotkey_labels[index], "%s", bound ? chord : "(unbound)");
}

void launcher_binds_set_assist_key(LauncherModel *model, int index, int code) {
    // The index has to be within the four names this function handles and also below the number of
    // assist keys the model offers.
    if (!is_psx_profile(model) || index < 0 || index > 3 || index >= model->assist_key_count) return;
    // SDL's scancode name is what goes into the file. Codes outside SDL's range are not passed to
    // it, and a code of 0 or less is written as "None".
    const char *name = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)code) : nullptr;
    const char *path = launcher_config_file();
    if (!launcher_ini_kv_write(path, "KeyMap", kExtraKeyNames[index], name && *name ? name : "None")) {
        launcher_binds_report_unwritten(path);
        return;
    }
    // Reached only after a successful write, so a failed one leaves the model's key as it was.
    model->settings.assist_keys[index] = code;
}
