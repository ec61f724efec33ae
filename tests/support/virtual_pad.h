// A virtual SDL game controller with every standard button and axis, for
// tests that need a connected pad without hardware.
#pragma once

#include <SDL.h>

// The new device's joystick index, or -1 (SDL_GetError says why).
inline int attach_virtual_pad(const char *name) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}
