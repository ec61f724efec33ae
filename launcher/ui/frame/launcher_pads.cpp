// Gamepads while the launcher runs: the list the controller screens read,
// rebuilt each frame from SDL's joysticks, with the controllers opened for
// navigation and capture events and the gyro read when asked for.
#include <cstdio>
#include <cstring>

#include "launcher_ui.h"

namespace {

// A controller held open between polls. A null controller marks the slot as free, and gyro_on
// records that the sensor was switched on here. Slot order has nothing to do with the order of
// g_pads.
struct OpenSlot {
    SDL_JoystickID instance;
    SDL_GameController *controller;
    bool gyro_on;
};
OpenSlot s_open[kLauncherMaxPads];

// Searches by instance ID because device indices shift when a pad is unplugged. The controller is
// tested first, since a free slot holds instance 0, which can also be a real ID.
OpenSlot *slot_of(int instance) {
    for (OpenSlot &s : s_open)
        if (s.controller && s.instance == instance) return &s;
    return nullptr;
}

void close_slot(OpenSlot &s) {
    if (s.gyro_on) SDL_GameControllerSetSensorEnabled(s.controller, SDL_SENSOR_GYRO, SDL_FALSE);
    SDL_GameControllerClose(s.controller);
    s = OpenSlot{};
}

}  // namespace

// Lists the pads, opens new ones, reads the gyro, then closes those that are gone. The first n
// entries of g_pads are valid and the rest stay zeroed.
int launcher_input_poll(bool want_gyro) {
    memset(g_pads, 0, sizeof g_pads);
    int n = 0;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count && n < kLauncherMaxPads; ++i) {
        // Plain joysticks take no place in the list, so i can run ahead of n.
        if (!SDL_IsGameController(i)) continue;
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
        if (instance < 0) continue;
        LauncherPad &pad = g_pads[n];
        pad.instance = instance;
        const char *name = SDL_GameControllerNameForIndex(i);
        snprintf(pad.name, sizeof pad.name, "%s", name ? name : "Gamepad");
        const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
        static const SDL_JoystickGUID kZero{};
        // An all-zero GUID means SDL has none, and pad.guid stays empty from the memset.
        if (memcmp(&guid, &kZero, sizeof guid) != 0) SDL_JoystickGetGUIDString(guid, pad.guid, sizeof pad.guid);

        OpenSlot *slot = slot_of(instance);
        if (!slot) {
            // Slots of departed pads are freed only at the end of the poll, so when all are taken
            // a new pad is listed now and opened on a later call.
            for (OpenSlot &s : s_open)
                if (!s.controller) {
                    slot = &s;
                    break;
                }
            if (slot) {
                slot->instance = instance;
                // A failed open leaves the controller null, so the slot stays free and the next
                // poll tries again.
                slot->controller = SDL_GameControllerOpen(i);
                slot->gyro_on = false;
                if (slot->controller) {
                    char *mapping = SDL_GameControllerMapping(slot->controller);
                    fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n",
                            (unsigned)instance, pad.name[0] ? pad.name : "Gamepad", pad.guid[0] ? pad.guid : "unknown",
                            mapping ? mapping : "");
                    SDL_free(mapping);
                }
            }
        }
        if (slot && slot->controller) {
            if (want_gyro) {
                // Switched on once and remembered; if enabling fails, the next poll that wants the
                // gyro retries.
                if (!slot->gyro_on && SDL_GameControllerHasSensor(slot->controller, SDL_SENSOR_GYRO) &&
                    SDL_GameControllerSetSensorEnabled(slot->controller, SDL_SENSOR_GYRO, SDL_TRUE) == 0)
                    slot->gyro_on = true;
                float sample[3];
                if (slot->gyro_on &&
                    SDL_GameControllerGetSensorData(slot->controller, SDL_SENSOR_GYRO, sample, 3) == 0) {
                    pad.gyro_valid = 1;
                    // The third value is the rotation around the z axis, in radians per second.
                    // Without a successful read gyro_valid stays 0.
                    pad.gyro = sample[2];
                }
            } else if (slot->gyro_on) {
                SDL_GameControllerSetSensorEnabled(slot->controller, SDL_SENSOR_GYRO, SDL_FALSE);
                slot->gyro_on = false;
            }
        }
        // Counted even without an open controller, so a pad that could not be opened still appears
        // in the list.
        ++n;
    }
    // Must follow the listing loop, because a slot is kept only if its instance was listed in this
    // poll.
    for (OpenSlot &s : s_open) {
        if (!s.controller) continue;
        bool listed = false;
        for (int i = 0; i < n; ++i)
            if (g_pads[i].instance == s.instance) listed = true;
        if (!listed) close_slot(s);
    }
    return n;
}

// Bit b stands for SDL button b, so A (0) gives 1 and Start (6) gives 64. An instance that is not
// open gives 0, the same as no button held.
unsigned launcher_input_gamepad_button_mask(int instance) {
    const OpenSlot *s = slot_of(instance);
    if (!s) return 0;
    unsigned mask = 0;
    for (int b = 0; b <= 20; ++b)
        if (SDL_GameControllerGetButton(s->controller, (SDL_GameControllerButton)b)) mask |= 1u << b;
    return mask;
}

unsigned launcher_input_any_button_mask() {
    unsigned mask = 0;
    for (const OpenSlot &s : s_open)
        if (s.controller) mask |= launcher_input_gamepad_button_mask(s.instance);
    return mask;
}

// A pad that is not open counts as at rest.
bool launcher_input_gamepad_at_rest(int instance) {
    const OpenSlot *s = slot_of(instance);
    if (!s) return true;
    if (launcher_input_gamepad_button_mask(instance) != 0) return false;
    // Four stick axes and two triggers. The limit is about a quarter of the full range: 7999 is
    // still at rest, 8000 is not.
    for (int a = 0; a < 6; ++a) {
        const int v = SDL_GameControllerGetAxis(s->controller, (SDL_GameControllerAxis)a);
        if (v < -7999 || v > 7999) return false;
    }
    return true;
}

// Frees every slot, so a later poll can open the pads again. Call it before SDL_Quit, while the
// controllers are still valid.
void launcher_input_shutdown() {
    for (OpenSlot &s : s_open)
        if (s.controller) close_slot(s);
}
