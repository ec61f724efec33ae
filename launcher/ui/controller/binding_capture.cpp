// The binding capture: while a screen has a capture open, the launcher loop
// hands each SDL event here before Dear ImGui. A key press, mouse button, pad
// button or axis completes, clears (Backspace) or cancels (Escape) the
// capture and is stored through the bindings dispatchers, the hot-key and
// camera writers or the model's own tables.
//
// Events the capture does not use and that are not key presses (mouse
// motion, refused mouse buttons, window events) go on to Dear ImGui, so the
// page stays usable while a capture or an Auto Map walk is open.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "binding_dispatch.h"
#include "connected_pads.h"
#include "controller_screens.h"
#include "launcher_ui.h"
#include "nes_gb_binds.h"

namespace {

constexpr int kAxisPressed = 20000;

bool is_profile(const LauncherModel *m, const char *id) {
    return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

int player_number(const LauncherModel *m) { return std::clamp(m->config_player, 0, 7) + 1; }

int keys_per_button(const LauncherModel *m) { return m->profile ? m->profile->keys_per_button : 1; }

// After a store or a clear: the next Map All step, or the end.
void finish(LauncherModel *m) {
    if (m->capture_map_all)
        launcher_model_map_all_advance(m);
    else
        capture_end(m);
}

void cancel_all(LauncherModel *m) {
    m->capture_active = false;
    m->capture_pad = false;
    m->capture_map_all = false;
    m->capture_wait_release = false;
    m->capture_assist = false;
    m->hotkey_capture_active = false;
    m->camera_capture_active = false;
    m->map_all_step = 0;
}

void store_key(LauncherModel *m, bool held, int code) {
    const int player = player_number(m);
    if (m->capture_assist) {
        launcher_model_set_captured_key(m, code);
        launcher_binds_set_assist_key(m, m->capture_button, code);
    } else if (held) {
        launcher_model_set_captured_key(m, code);
    } else if (keys_per_button(m) > 1) {
        if (is_profile(m, "n64"))
            launcher_binds_set_field(m, player, m->capture_button, m->capture_slot, 1, code);
        else
            launcher_binds_set_button_slot(m, player, m->capture_button, m->capture_slot, code);
    } else {
        launcher_binds_set_button(m, player, m->capture_button, code);
    }
    finish(m);
}

void clear_binding(LauncherModel *m, bool held) {
    const int player = player_number(m);
    if (m->capture_pad) {
        if (held || m->capture_assist)
            launcher_model_set_captured_pad(m, 0);
        else
            launcher_binds_set_pad_button_slot(m, player, m->capture_button, m->capture_slot, 0, 0, 0);
        finish(m);
        return;
    }
    if (m->capture_assist) {
        launcher_model_set_captured_key(m, 0);
        launcher_binds_set_assist_key(m, m->capture_button, 0);
    } else if (held) {
        launcher_model_set_captured_key(m, 0);
    } else if (keys_per_button(m) > 1) {
        // Each two-key store clears through the dispatcher it is written with.
        if (is_profile(m, "n64"))
            launcher_binds_set_field(m, player, m->capture_button, m->capture_slot, 0, -1);
        else
            launcher_binds_set_button_slot(m, player, m->capture_button, m->capture_slot, 0);
    } else {
        launcher_binds_set_button(m, player, m->capture_button, 0);
    }
    finish(m);
}

// The binding table's Auto Map walk counts as Map All for key repeats.
bool walk_running() { return s_automap_i >= 0; }

void key_down(LauncherModel *m, const SDL_KeyboardEvent &key, bool held) {
    if (key.keysym.sym == SDLK_ESCAPE) {
        cancel_all(m);
        return;
    }
    if (key.keysym.sym == SDLK_BACKSPACE && !key.repeat) {
        if (m->camera_capture_active) {
            launcher_binds_set_camera(m, m->camera_capture_action, 0);
            m->camera_capture_active = false;
        } else if (m->hotkey_capture_active) {
            if (m->hotkey_capture_index >= 0 && m->hotkey_capture_index < kLmHotkeys)
                launcher_binds_set_hotkey(m, m->hotkey_capture_index, nullptr);
            m->hotkey_capture_active = false;
        } else if (m->capture_active) {
            clear_binding(m, held);
        }
        return;
    }
    const int scancode = key.keysym.scancode;
    if (m->camera_capture_active) {
        launcher_binds_set_camera(m, m->camera_capture_action, scancode);
        m->camera_capture_active = false;
        return;
    }
    if (!m->capture_active) {
        char chord[64];
        if (!launcher_binds_hotkey_chord(scancode, key.keysym.sym, key.keysym.mod, chord)) return;
        if (m->hotkey_capture_index >= 0 && m->hotkey_capture_index < kLmHotkeys)
            launcher_binds_set_hotkey(m, m->hotkey_capture_index, chord);
        m->hotkey_capture_active = false;
        return;
    }
    if (m->capture_pad) return;
    if (key.repeat && (m->capture_map_all || walk_running())) return;
    store_key(m, held, scancode);
}

// A mouse button as a key; false when the capture refuses it.
bool mouse_down(LauncherModel *m, const SDL_MouseButtonEvent &button, bool held) {
    const bool touch = button.which == SDL_TOUCH_MOUSEID;
    if (keys_per_button(m) > 1 && m->profile) {
        if (!m->capture_accept_mouse || (m->mouse_key_binds && touch)) return false;
    } else if (!m->mouse_key_binds || !m->capture_accept_mouse || touch) {
        return false;
    }
    if (button.button < 1 || button.button > 5) return false;
    const int code = 0x200 + button.button;
    if (m->capture_assist || held) {
        store_key(m, held, code);
        return true;
    }
    const int player = player_number(m);
    if (keys_per_button(m) > 1)
        launcher_binds_set_button_slot(m, player, m->capture_button, m->capture_slot, code);
    else
        launcher_binds_set_button(m, player, m->capture_button, code);
    finish(m);
    return true;
}

int axis_code(int axis, int value) { return 100 + 2 * axis + (value > 0 ? 1 : 0); }

void assist_pad(LauncherModel *m, const SDL_Event &e) {
    int code;
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        const int b = e.cbutton.button;
        uint32_t mask = launcher_input_gamepad_button_mask(e.cbutton.which);
        if (b <= 31) mask |= 1u << b;
        const bool two = (mask & (mask - 1)) != 0;
        if (two) {
            code = 1000 + (int)mask;
        } else if (b > 31) {
            code = 0;
        } else if (strcmp(settings_pad_button_label(b), "select") == 0) {
            if (m->capture_button != m->assist_select_index) return;
            code = 1000 + (1 << b);
        } else {
            code = m->capture_button == m->assist_select_index ? 1000 + (1 << b) : b + 1;
        }
    } else if (e.type == SDL_CONTROLLERAXISMOTION && std::abs((int)e.caxis.value) >= kAxisPressed) {
        code = axis_code(e.caxis.axis, e.caxis.value);
    } else {
        return;
    }
    launcher_model_set_captured_pad(m, code);
    capture_end(m);
}

int event_instance(const SDL_Event &e) {
    return e.type == SDL_CONTROLLERAXISMOTION ? e.caxis.which : e.cbutton.which;
}

void player_pad(LauncherModel *m, const SDL_Event &e, bool held) {
    if (e.type != SDL_CONTROLLERBUTTONDOWN && e.type != SDL_CONTROLLERBUTTONUP && e.type != SDL_CONTROLLERAXISMOTION)
        return;
    const bool psx = is_profile(m, "psx");
    const bool needs_pad = psx || is_profile(m, "n64") || is_profile(m, "gba");
    const int assigned = selected_capture_pad_instance(m);
    const int instance = event_instance(e);
    // Widened: an event's instance is any Sint32, and INT_MAX + 1 overflows.
    if (assigned ? static_cast<long long>(instance) + 1 != assigned : needs_pad) return;
    if (m->capture_wait_release) {
        if (launcher_input_gamepad_at_rest(instance)) m->capture_wait_release = false;
        return;
    }
    const int row = m->capture_button;
    const int player = player_number(m);
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        const int b = e.cbutton.button;
        if (psx) {
            const bool dpad = b >= SDL_CONTROLLER_BUTTON_DPAD_UP && b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
            if (row >= 0 && row <= 3 ? b != row + SDL_CONTROLLER_BUTTON_DPAD_UP : dpad) return;
        }
        if (held)
            launcher_model_set_captured_pad(m, b + 1);
        else
            launcher_binds_set_pad_button_slot(m, player, row, m->capture_slot, 1, b, 0);
        finish(m);
        return;
    }
    if (e.type != SDL_CONTROLLERAXISMOTION || std::abs((int)e.caxis.value) < kAxisPressed) return;
    const int axis = e.caxis.axis;
    if (psx && !(row >= 16 && row <= 23) && axis < SDL_CONTROLLER_AXIS_TRIGGERLEFT) return;
    if (held) {
        if (row >= 0 && row < binding_row_count(m, m->config_player))
            m->settings.bind_pads[std::clamp(m->config_player, 0, 7)][row] = axis_code(axis, e.caxis.value);
    } else {
        launcher_binds_set_pad_button_slot(m, player, row, m->capture_slot, 2, axis, e.caxis.value > 0 ? 1 : -1);
    }
    finish(m);
}

bool pad_event(Uint32 type) {
    return (type >= SDL_JOYAXISMOTION && type <= SDL_JOYBATTERYUPDATED) ||
           (type >= SDL_CONTROLLERAXISMOTION && type < SDL_FINGERDOWN);
}

}  // namespace

int binding_row_count(const LauncherModel *m, int player) {
    const SystemProfile *p = m->profile;
    if (!p) return 12;
    int n = p->button_count;
    if (p->pad_types && p->pad_type_count > 0)
        for (int i = 0; i < p->pad_type_count; ++i)
            if (p->pad_types[i].value == m->settings.player_pad_type[std::clamp(player, 0, 7)]) n = p->pad_types[i].buttons;
    return std::clamp(n, 0, 24);
}

void capture_end(LauncherModel *m) {
    m->capture_active = false;
    m->capture_assist = false;
    m->capture_pad = false;
    m->capture_map_all = false;
    m->capture_wait_release = false;
    m->map_all_step = 0;
}

bool try_capture(LauncherModel *m, const SDL_Event *event) {
    if (!m || !event) return false;
    if (!m->capture_active && !m->hotkey_capture_active && !m->camera_capture_active) return false;
    const bool held = m->binds_in_config && !is_profile(m, "psx");
    const SDL_Event &e = *event;
    if (e.type == SDL_KEYDOWN) {
        key_down(m, e.key, held);
        return true;
    }
    if (e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT || e.type == SDL_TEXTEDITING) return true;
    if (m->camera_capture_active || !m->capture_active) return pad_event(e.type);
    if (!m->capture_pad) {
        if (e.type == SDL_MOUSEBUTTONDOWN) return mouse_down(m, e.button, held);
        return pad_event(e.type);
    }
    if (!pad_event(e.type)) return false;
    if (m->capture_assist)
        assist_pad(m, e);
    else
        player_pad(m, e, held);
    return true;
}

int selected_capture_pad_instance(const LauncherModel *m) {
    if (!m) return 0;
    const int p = std::clamp(m->config_player, 0, 7);
    if (m->player_live_pad[p]) return m->player_live_pad[p] + 1;
    const TarvexLauncherCSettings &s = m->settings;
    if (s.player_source[p] != 2) return 0;
    const int count = std::clamp(g_pad_count, 0, (int)kLauncherMaxPads);
    if (s.player_pad_instance[p])
        for (int i = 0; i < count; ++i)
            if (g_pads[i].instance + 1 == s.player_pad_instance[p]) return s.player_pad_instance[p];
    if (!s.player_pad_guid[p][0]) return 0;
    for (int i = 0; i < count; ++i)
        if (strcmp(g_pads[i].guid, s.player_pad_guid[p]) == 0) return g_pads[i].instance + 1;
    return 0;
}

const char *settings_pad_button_label(int button) {
    const char *name =
        button >= 0 && button < SDL_CONTROLLER_BUTTON_MAX
            ? SDL_GameControllerGetStringForButton((SDL_GameControllerButton)button)
            : nullptr;
    if (!name || !*name) return "button";
    static const char *const kRenamed[][2] = {{"back", "select"},       {"leftstick", "l3"}, {"rightstick", "r3"},
                                              {"leftshoulder", "l1"}, {"rightshoulder", "r1"}};
    for (const auto &r : kRenamed)
        if (strcmp(name, r[0]) == 0) return r[1];
    return name;
}
