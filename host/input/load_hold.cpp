#include "load_hold.h"

#include "pad_input.h"
#include "settings.h"

LoadHold s_load_hold;
SDL_Keycode s_load_key;
int s_load_hold_focused = 1;
int s_pending_save;

void load_hold_cancel(void) {
    s_load_hold = LoadHold{};
    s_load_key = 0;
}

namespace {

bool is_player1_pad(SDL_JoystickID which) { return s_pad[0] && s_pad_jid[0] == which; }

bool window_event_is_ours(const SDL_Event *e, SDL_Window *window) {
    return !window || e->window.windowID == SDL_GetWindowID(window);
}

}  // namespace

void load_hold_event(const SDL_Event *e, SDL_Window *window) {
    // 1-2. The key or the pad button that holds the load is let go.
    switch (e->type) {
    case SDL_KEYUP:
        if (s_load_hold.source == 2 && s_load_key != 0 && e->key.keysym.sym == s_load_key) load_hold_cancel();
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (s_load_hold.source == 1 && is_player1_pad(e->cdevice.which)) load_hold_cancel();
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (s_load_hold.source == 1 && is_player1_pad(e->cbutton.which) &&
            e->cbutton.button == SDL_CONTROLLER_BUTTON_BACK)
            load_hold_cancel();
        break;
    case SDL_CONTROLLERBUTTONUP:
        if (s_load_hold.source == 1 && is_player1_pad(e->cbutton.which) &&
            e->cbutton.button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)
            load_hold_cancel();
        break;
    default:
        break;
    }

    // 3. Focus of the game window.
    if (e->type == SDL_WINDOWEVENT && window_event_is_ours(e, window)) {
        switch (e->window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: s_load_hold_focused = 1; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            s_load_hold_focused = 0;
            load_hold_cancel();
            break;
        default: break;
        }
    }

    // 4-5. Pads come and go.
    if (e->type == SDL_CONTROLLERDEVICEADDED) open_pad_index(e->cdevice.which);
    if (e->type == SDL_CONTROLLERDEVICEREMOVED) {
        if (is_player1_pad(e->cdevice.which)) s_pending_load = 0;
        close_pad_instance(e->cdevice.which);
    }

    // 6. Player 1's shoulders save and load slot 1, unless the pad is the
    // six-button pad (its shoulders are game buttons there).
    if ((e->type == SDL_CONTROLLERBUTTONDOWN || e->type == SDL_CONTROLLERBUTTONUP) && is_player1_pad(e->cbutton.which)) {
        const bool down = e->type == SDL_CONTROLLERBUTTONDOWN;
        const uint8_t button = e->cbutton.button;
        if ((down && button == SDL_CONTROLLER_BUTTON_BACK) || (!down && button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER))
            s_pending_load = 0;
        if (down && g_input_map[0].pad_type != 1) {
            if (button == SDL_CONTROLLER_BUTTON_LEFTSHOULDER) s_pending_save = 1;
            if (button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER && s_load_hold_focused &&
                !SDL_GameControllerGetButton(s_pad[0], SDL_CONTROLLER_BUTTON_BACK))
                s_pending_load = 1;
        }
    }

    // 7.
    if (!s_load_hold_focused) s_pending_load = 0;
}
