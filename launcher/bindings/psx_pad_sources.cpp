#include "psx_pad_sources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "binding_files.h"
#include "connected_pads.h"
#include "launcher_model.h"
#include "pad_store.h"

namespace {

constexpr int kGamepadSource = 2;

bool profile_is(const LauncherModel *m, const char *id) {
    const char *platform = launcher_binds_platform(m);
    return platform && strcmp(platform, id) == 0;
}

// "Gamepad" is SDL's placeholder for a pad it cannot name: no name at all.
bool named(const char *name) { return name && name[0] && strcmp(name, "Gamepad") != 0; }

bool on_pad(const LauncherModel *m, int p) { return m->settings.player_source[p] == kGamepadSource; }

const char *guid_of(const LauncherModel *m, int p) { return m->settings.player_pad_guid[p]; }

// Some gamepad player in [0, below) other than `self` holds this GUID.
bool held(const LauncherModel *m, const char *guid, int self, int below) {
    for (int j = 0; j < below; ++j)
        if (j != self && on_pad(m, j) && guid_of(m, j)[0] && strcmp(guid_of(m, j), guid) == 0) return true;
    return false;
}

// Copies a pad name into the player's 64-byte name; true when it changed.
bool set_name(LauncherModel *m, int p, const char *name) {
    char now[64];
    snprintf(now, sizeof now, "%s", name);
    if (strcmp(now, m->player_pad_name[p]) == 0) return false;
    memcpy(m->player_pad_name[p], now, sizeof now);
    return true;
}

int connected_with(const char *guid, int pad_count) {
    for (int k = 0; k < pad_count; ++k)
        if (strcmp(g_pads[k].guid, guid) == 0) return k;
    return -1;
}

int clamp_pads(int pad_count) { return std::clamp(pad_count, 0, (int)kLauncherMaxPads); }

void give_pad(LauncherModel *m, int p, int k) {
    launcher_model_set_source(m, p, kGamepadSource, g_pads[k].instance, g_pads[k].name, g_pads[k].guid);
}

// With no pad connected, the first remembered pad nobody else holds.
void give_known_pad(LauncherModel *m, int p, const PadStore *store) {
    int used = 0;
    for (const PadMap &map : store->maps) used += map.used != 0;
    const char *path = psx_input_ini_path();
    for (int n = 0; n < used; ++n) {
        char guid[40] = "", label[64] = "";
        if (!tui_pad_binds_known_at(path, n, guid, label)) continue;
        if (guid[0] && held(m, guid, p, kLmMaxPlayers)) continue;
        if (!named(label)) psx_fallback_pad_label(guid, label);
        launcher_model_set_source(m, p, kGamepadSource, 0, label, guid);
        return;
    }
}

}  // namespace

void launcher_binds_hydrate_psx_pad_names(LauncherModel *m) {
    if (!m || !is_psx_profile(m)) return;
    for (int p = 0; p < kLmMaxPlayers; ++p) {
        const char *guid = guid_of(m, p);
        if (!on_pad(m, p) || !guid[0] || named(m->player_pad_name[p])) continue;
        m->player_pad_name[p][0] = '\0';
        PadStore *store = pad_store::ensure_init(&kPsxPadSpec, psx_input_ini_path());
        const PadMap *map = store ? pad_store::find_map(store, guid) : nullptr;
        if (map && map->name[0]) set_name(m, p, map->name);
        if (!named(m->player_pad_name[p])) psx_fallback_pad_label(guid, m->player_pad_name[p]);
    }
}

void launcher_binds_sync_psx_pad_sources(LauncherModel *m, int pad_count) {
    if (!m || !profile_is(m, "psx")) return;
    pad_count = clamp_pads(pad_count);
    const char *path = psx_input_ini_path();
    PadStore *store = pad_store::ensure_init(&kPsxPadSpec, path);
    int visible = std::min(launcher_model_visible_player_count(m), (int)kLmMaxPlayers);
    for (int i = 0; i < visible; ++i) {
        if (!on_pad(m, i)) continue;
        if (!guid_of(m, i)[0]) {
            if (pad_count > 0) {
                int pick = 0;
                for (int k = 0; k < pad_count; ++k)
                    if (g_pads[k].guid[0] && !held(m, g_pads[k].guid, i, kLmMaxPlayers)) {
                        pick = k;
                        break;
                    }
                give_pad(m, i, pick);
            } else if (store) {
                give_known_pad(m, i, store);
            }
        }
        const char *guid = guid_of(m, i);
        if (!guid[0]) continue;
        int k = connected_with(guid, pad_count);
        const PadMap *map = store ? pad_store::find_map(store, guid) : nullptr;
        if (k >= 0) {
            m->player_live_pad[i] = g_pads[k].instance;
            if (map && map->name_custom) {
                if (map->name[0]) set_name(m, i, map->name);
            } else if (named(g_pads[k].name) && set_name(m, i, g_pads[k].name)) {
                tui_pad_binds_remember(&kPsxPadSpec, path, guid, m->player_pad_name[i]);
            }
        } else {
            m->player_live_pad[i] = 0;
            if (map && named(map->name)) set_name(m, i, map->name);
            else if (!named(m->player_pad_name[i])) psx_fallback_pad_label(guid, m->player_pad_name[i]);
        }
    }
}

void launcher_binds_prepare_psx_launch(LauncherModel *m, int pad_count) {
    if (!m || !profile_is(m, "psx")) return;
    pad_count = clamp_pads(pad_count);
    const char *path = psx_input_ini_path();
    PadStore *store = pad_store::ensure_init(&kPsxPadSpec, path);
    for (int i = 0; i < kLmMaxPlayers; ++i) {
        if (!on_pad(m, i)) continue;
        if (!guid_of(m, i)[0] && pad_count > 0) {
            int pick = 0;
            for (int k = 0; k < pad_count; ++k)
                if (!held(m, g_pads[k].guid, i, i)) {
                    pick = k;
                    break;
                }
            give_pad(m, i, pick);
        }
        const char *guid = guid_of(m, i);
        if (!guid[0]) continue;
        const PadMap *map = store ? pad_store::find_map(store, guid) : nullptr;
        char label[64];
        int typed = 0;
        if (!map || !map->name_custom) {
            if (named(m->player_pad_name[i])) snprintf(label, sizeof label, "%s", m->player_pad_name[i]);
            else psx_fallback_pad_label(guid, label);
            int k = connected_with(guid, pad_count);
            if (k >= 0 && named(g_pads[k].name)) {
                snprintf(label, sizeof label, "%s", g_pads[k].name);
                set_name(m, i, label);
                m->player_live_pad[i] = g_pads[k].instance;
            }
        } else {
            if (map->name[0]) snprintf(label, sizeof label, "%s", map->name);
            else psx_fallback_pad_label(guid, label);
            typed = 1;
        }
        tui_pad_binds_save_profile(&kPsxPadSpec, path, guid, label, typed,
                                   std::clamp(m->settings.player_deadzone[i], 0, 100));
    }
}
