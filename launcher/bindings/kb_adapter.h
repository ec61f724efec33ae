// A console's keyboard adapter row: a uniform view of one console's keyboard
// bindings store for the keyboard profiles and the controller screens.
// Players are 0-based; key codes are SDL scancodes, 513..517 mouse buttons,
// 0 unbound.
#pragma once

#include <cstdint>

struct KbAdapter {
    const char *id;
    const char *dir_env;
    const char *dir_sub;
    const int32_t *slot_index;
    int32_t players;
    int32_t buttons;
    int32_t keys;  // keys per button: slot 0 main, slot 1 alternate
    const char *const *ids;
    int32_t (*get)(const KbAdapter *adapter, const char *path, int player, int button, int slot);
    int32_t (*def)(const KbAdapter *adapter, int player, int button, int slot);
    // keys: buttons x keys codes, button-major.
    void (*apply)(const KbAdapter *adapter, const char *path, int player, const int32_t *keys);
    void (*reset_keys)(const KbAdapter *adapter, const char *path, int player);
    int (*save_profile)(const KbAdapter *adapter, const char *path, int player, const char *file);
    int (*load_profile)(const KbAdapter *adapter, const char *path, int player, const char *file);
    int (*matches_file)(const KbAdapter *adapter, const char *path, int player, const char *file);
    int (*is_default)(const KbAdapter *adapter, const char *path, int player);
};
