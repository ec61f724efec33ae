#include "load_hold.h"

#include "pad_input.h"

LoadHold s_load_hold;
SDL_Keycode s_load_key;
int s_load_hold_focused = 1;
int s_pending_save;

void load_hold_cancel(void) {
    s_load_hold = LoadHold{};
    s_load_key = 0;
}

void load_hold_event(const SDL_Event *e, SDL_Window *window) {
    switch (e->type) {
    case SDL_KEYUP:
        if (s_load_hold.source == 2 && s_load_key != 0 && e->key.keysym.sym == s_load_key) load_hold_cancel();
        break;
    case SDL_WINDOWEVENT:
        if (window && e->window.windowID != SDL_GetWindowID(window)) break;
        if (e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) s_load_hold_focused = 1;
        if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            s_load_hold_focused = 0;
            load_hold_cancel();
        }
        break;
    case SDL_CONTROLLERDEVICEADDED:
        open_pad_index(e->cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        close_pad_instance(e->cdevice.which);
        break;
    default:
        break;
    }
}
