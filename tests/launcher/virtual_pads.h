// SDL's game controllers with virtual pads for the launcher's screens and
// capture, and the SDL events a pad would send. The first attached pad is
// usually a spare, so the pads under test have non-zero instance ids.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include "connected_pads.h"
#include "launcher_ui.h"
#include "virtual_pad.h"

struct VirtualPads {
    int indexes[4];
    int count = 0;
    VirtualPads() {
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    // The new pad's instance id; the launcher's pad list is polled again.
    int attach(const char *name) {
        const int index = attach_virtual_pad(name);
        EXPECT_GE(index, 0) << SDL_GetError();
        indexes[count++] = index;
        g_pad_count = launcher_input_poll(false);
        return g_pads[g_pad_count - 1].instance;
    }
    static void set_button(int instance, int button, bool down) {
        SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(instance), button, down ? 1 : 0);
        SDL_JoystickUpdate();
    }
    // A trigger rests at -32768 (read as 0), a stick at 0.
    static void set_axis(int instance, int axis, int value) {
        SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(instance), axis, (Sint16)value);
        SDL_JoystickUpdate();
    }
    ~VirtualPads() {
        launcher_input_shutdown();
        for (int i = count - 1; i >= 0; --i) SDL_JoystickDetachVirtual(indexes[i]);
        g_pad_count = 0;
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
};

inline SDL_Event pad_button(int instance, int button) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = instance;
    e.cbutton.button = (Uint8)button;
    return e;
}

inline SDL_Event pad_axis(int instance, int axis, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = instance;
    e.caxis.axis = (Uint8)axis;
    e.caxis.value = (Sint16)value;
    return e;
}
