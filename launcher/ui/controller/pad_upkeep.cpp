// The frame loop's per-frame pad upkeep of other consoles' profiles (the
// Genesis profile does none of it): the PSX pad sources, the SNES players'
// pads followed from frame to frame, and the PSX pad binding capture by
// polling the D-pad, which arrives as held buttons rather than events.
#include <cstring>

#include "controller_screens.h"
#include "launcher_binds_upkeep.h"
#include "launcher_ui.h"

namespace {

bool profile_is(const LauncherModel *m, const char *id) {
    return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

// The player (other than `self`) that holds the pad, or -1.
int holder_of(const LauncherModel *m, int players, int instance, int self) {
    for (int p = 0; p < players; ++p)
        if (p != self && m->settings.player_source[p] == 2 && m->settings.player_pad_instance[p] == instance + 1)
            return p;
    return -1;
}

void hold(LauncherModel *m, int p, const LauncherPad &pad) {
    m->settings.player_pad_instance[p] = pad.instance + 1;
    m->player_live_pad[p] = pad.instance;
}

// SNES players on a gamepad keep their pad while it stays connected, else
// take the first free one (the one whose GUID they remember, when they do).
void snes_assign_pads(LauncherModel *m) {
    const int players = m->max_players < 8 ? m->max_players : 8;
    TarvexLauncherCSettings &s = m->settings;
    for (int p = 0; p < players; ++p) {
        if (s.player_source[p] != 2) continue;
        const LauncherPad *kept = nullptr;
        for (int i = 0; i < g_pad_count && !kept; ++i) {
            const LauncherPad &pad = g_pads[i];
            bool earlier = false;
            for (int q = 0; q < p; ++q)
                if (s.player_source[q] == 2 && s.player_pad_instance[q] == pad.instance + 1) earlier = true;
            if (s.player_pad_instance[p] == pad.instance + 1 && strcmp(pad.guid, s.player_pad_guid[p]) == 0 && !earlier)
                kept = &pad;
        }
        if (kept) {
            hold(m, p, *kept);
        } else {
            s.player_pad_instance[p] = 0;
            m->player_live_pad[p] = 0;
        }
    }
    for (int p = 0; p < players; ++p) {
        if (s.player_source[p] != 2 || s.player_pad_instance[p] != 0) continue;
        const bool remembers = s.player_pad_guid[p][0] != '\0';
        for (int i = 0; i < g_pad_count; ++i) {
            const LauncherPad &pad = g_pads[i];
            if (!pad.guid[0] || holder_of(m, players, pad.instance, p) >= 0) continue;
            if (remembers && strcmp(pad.guid, s.player_pad_guid[p]) != 0) continue;
            if (remembers) {
                hold(m, p, pad);
            } else {
                launcher_model_set_source(m, p, 2, pad.instance, pad.name, pad.guid);
                launcher_binds_apply_snes_pad_profile(m, p + 1);
            }
            break;
        }
    }
    for (int p = 0; p < players; ++p) {
        if (!s.player_pad_guid[p][0]) continue;
        char name[64];
        if (snes_profile_get(s.player_pad_guid[p], "Name", name, sizeof name)) {
            copy_str(m->player_pad_name[p], sizeof m->player_pad_name[p], name);
            continue;
        }
        for (int i = 0; i < g_pad_count; ++i)
            if (s.player_pad_instance[p] == g_pads[i].instance + 1)
                copy_str(m->player_pad_name[p], sizeof m->player_pad_name[p], g_pads[i].name);
    }
}

void end_capture(LauncherModel *m) {
    m->capture_active = false;
    m->capture_pad = false;
    m->capture_map_all = false;
    m->map_all_on_pad = false;
    m->map_all_step = 0;
    m->capture_assist = false;
}

// A PSX pad capture of the four D-pad rows binds the held D-pad button.
void psx_poll_capture(LauncherModel *m) {
    if (!m->capture_active || !m->capture_pad) return;
    if (m->map_all_on_pad || m->capture_wait_release) {
        if (!launcher_input_gamepad_at_rest(selected_capture_pad_instance(m) - 1)) return;
        m->map_all_on_pad = false;
        m->capture_wait_release = false;
        return;
    }
    static const int kExpect[4] = {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                   SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
    const int row = m->capture_button;
    const int player = m->config_player < 0 ? 0 : m->config_player > 7 ? 7 : m->config_player;
    const int held_pad = m->settings.player_pad_instance[player];
    if (row < 0 || row > 3 || held_pad <= 0) return;
    if (!((launcher_input_gamepad_button_mask(held_pad - 1) >> kExpect[row]) & 1u)) return;
    launcher_binds_set_pad_button(m, player + 1, row, 1, kExpect[row], 0);
    if (m->capture_map_all)
        launcher_model_map_all_advance(m);
    else
        end_capture(m);
}

}  // namespace

void launcher_pad_upkeep(LauncherModel *model) {
    if (is_psx_profile(model) && !profile_is(model, "ps2")) {
        launcher_binds_sync_psx_pad_sources(model, g_pad_count);
        g_pad_count = launcher_input_poll(model->has_motion);
    }
    if (profile_is(model, "snes")) snes_assign_pads(model);
    if (profile_is(model, "psx")) psx_poll_capture(model);
}
