#include "pad_input.h"

#include <cstdio>
#include <cstring>

#include "genesis_sim.h"
#include "pad_input_links.h"
#include "tarvex_input.h"

SDL_GameController *s_pad[kGenMaxPlayers] = {};
int32_t s_pad_jid[kGenMaxPlayers] = {-1, -1, -1, -1, -1, -1};
int32_t s_player_limit = 0;

int s_gameplay_blocked = 0;
int s_pending_load = 0;
uint32_t s_current_frame_for_input = 0;
uint32_t s_script_start_frame = 0;
uint32_t s_script_right_frame = 0;

namespace {

const uint8_t *sdl_keyboard_state(int *count) { return SDL_GetKeyboardState(count); }

}  // namespace

const OverlayButton kOverlayButtons[kOverlayButtonCount] = {
    {SDL_CONTROLLER_BUTTON_BACK, kOverlayBack},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kOverlayRightStick},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kOverlayRightShoulder},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kOverlayDpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kOverlayDpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kOverlayDpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kOverlayDpadRight},
    {SDL_CONTROLLER_BUTTON_A, kOverlayA},
    {SDL_CONTROLLER_BUTTON_B, kOverlayB},
    {SDL_CONTROLLER_BUTTON_X, kOverlayX},
};

namespace {

// Frames after "--script-start" on which A is pressed: three taps, each held
// for two frames, to get through the title screens.
const uint32_t kScriptedATaps[] = {700, 701, 750, 751, 800, 801};

const char *pad_name(SDL_GameController *pad) {
    const char *name = SDL_GameControllerName(pad);
    return name ? name : "";
}

int pad_slot_count() {
    if (s_player_limit < 0) return 0;
    return s_player_limit < kGenMaxPlayers ? s_player_limit : kGenMaxPlayers;
}

// Player 1's presses given on the command line, counted in frame indices.
uint16_t scripted_presses(uint32_t frame) {
    uint16_t bits = 0;
    uint32_t start = s_script_start_frame;
    if (start != 0) {
        if (frame == start || frame == start + 1) bits |= kPadStart;
        for (uint32_t tap : kScriptedATaps)
            if (frame == start + tap) bits |= kPadA;
    }
    if (s_script_right_frame != 0 && frame >= s_script_right_frame) bits |= kPadRight;
    return bits;
}

bool player_connected(int p) {
    const PlayerInputMap *m = &g_input_map[p];
    if (m->device & 1) return true;
    if ((m->device & 2) && s_pad[p] && SDL_GameControllerGetAttached(s_pad[p])) return true;
    return s_active && s_players_used[p];
}

}  // namespace

InputKeyboardState g_input_keyboard_state = sdl_keyboard_state;

int bind_held(SDL_GameController *controller, const PadBinding *binding, int32_t threshold) {
    if (!controller || !binding) return 0;
    JuvDevice sample;
    memset(&sample, 0, sizeof sample);
    uint32_t code = 0;
    if (binding->kind == 1 && binding->index >= 0 && binding->index <= 31) {
        if (SDL_GameControllerGetButton(controller, (SDL_GameControllerButton)binding->index))
            sample.buttons = 1u << binding->index;
        code = kJuvCodeButtonFirst + (uint32_t)binding->index;
    } else if (binding->kind == 2 && binding->index >= 0 && binding->index < kJuvAxisCount) {
        sample.axes[binding->index] = SDL_GameControllerGetAxis(controller, (SDL_GameControllerAxis)binding->index);
        code = kJuvCodeAxisFirst + 2u * (uint32_t)binding->index + (binding->sign >= 0 ? 1u : 0u);
    }
    return juv_binding_held(&sample, code, threshold) ? 1 : 0;
}

uint16_t input_current_mask(int player) {
    if (player < 0 || player >= kGenMaxPlayers) return 0;
    const PlayerInputMap *m = &g_input_map[player];
    bool keyboard = m->device & 1;
    bool gamepad = m->device & 2;
    uint16_t mask = 0;

    if (keyboard) {
        int count = 0;
        const uint8_t *keys = g_input_keyboard_state ? g_input_keyboard_state(&count) : nullptr;
        for (int b = 0; keys && b < kGenButtonCount; b++) {
            int32_t sc = m->keys[b];
            if (sc >= 1 && sc <= 511 && sc < count && keys[sc]) mask |= k_btn_bit[b];
        }
    }
    if (!gamepad) return mask;

    SDL_GameController *pad = s_pad[player];
    if (!pad) return mask;
    int32_t deadzone = m->deadzone < 0 ? 0 : (m->deadzone > 100 ? 100 : m->deadzone);
    int32_t threshold = deadzone * 32767 / 100;
    // A three-button player's X, Y, Z and Mode bindings stay unread on the
    // controller; the keyboard reports all twelve.
    int buttons = m->pad_type == 1 ? kGenButtonCount : 8;
    for (int b = 0; b < buttons; b++)
        if (bind_held(pad, &m->pad_binds[b], threshold)) mask |= k_btn_bit[b];

    // The left stick always drives the d-pad, on top of any binding.
    int32_t x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    int32_t y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    if (x < -threshold)
        mask |= kPadLeft;
    else if (x > threshold)
        mask |= kPadRight;
    if (y < -threshold)
        mask |= kPadUp;
    else if (y > threshold)
        mask |= kPadDown;
    return mask;
}

void collect_sim_input(GenesisSimInput *input) {
    memset(input, 0, sizeof *input);
    const uint32_t frame = s_current_frame_for_input;

    for (int p = 0; p < 2; p++) {
        const PlayerInputMap *m = &g_input_map[p];
        input->six_button[p] = m->pad_type == 1 ? 1 : 0;
        if (s_gameplay_blocked) continue;
        uint16_t live = input_current_mask(p);
        uint16_t held = live;
        if (s_active) held |= s_held_mask[p];
        if (p == 0) {
            held |= scripted_presses(frame);
            if (s_tcp_input_active) held |= s_tcp_input_keys;
        }
        uint16_t word = held & kPadBasicMask;
        // Only the player's own devices press the extra buttons of a six-button pad.
        if (m->pad_type == 1) word |= live & kPadSixButtonMask;
        input->pads[p] = word;
    }

    if (menu_pause_request >= 0) input->pads[0] = menu_pause_pad(&menu_pause_request, input->pads[0]);

    if (!s_gameplay_blocked) {
        for (int p = 2; p < kGenMaxPlayers; p++) {
            uint16_t word = input_current_mask(p);
            if (s_active) word |= s_held_mask[p];
            input->pads[p] = word;
        }
    }

    for (int p = 0; p < kGenMaxPlayers; p++)
        if (player_connected(p)) input->connected |= 1u << p;
}

void open_pad_index(int joystick_index) {
    if (!SDL_IsGameController(joystick_index)) return;
    int slots = pad_slot_count();
    int slot = -1;
    for (int i = 0; i < slots; i++) {
        if (!s_pad[i]) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return;

    SDL_GameController *pad = SDL_GameControllerOpen(joystick_index);
    if (!pad) {
        fprintf(stderr, "[gamepad] SDL_GameControllerOpen(%d): %s\n", joystick_index, SDL_GetError());
        return;
    }
    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    // SDL hands out the same handle again for an open controller; the extra
    // reference is given back so one close later frees it.
    for (int i = 0; i < kGenMaxPlayers; i++) {
        if (s_pad[i] && s_pad_jid[i] == id) {
            SDL_GameControllerClose(pad);
            return;
        }
    }
    s_pad[slot] = pad;
    s_pad_jid[slot] = id;
    fprintf(stderr, "[gamepad] P%d: %s\n", slot + 1, pad_name(pad));
}

int close_pad_instance(SDL_JoystickID instance_id) {
    int closed = 0;
    for (int i = 0; i < kGenMaxPlayers; i++) {
        if (!s_pad[i] || s_pad_jid[i] != instance_id) continue;
        fprintf(stderr, "[gamepad] P%d removed: %s\n", i + 1, pad_name(s_pad[i]));
        SDL_GameControllerClose(s_pad[i]);
        s_pad[i] = nullptr;
        s_pad_jid[i] = -1;
        closed++;
    }
    return closed;
}

void close_all_pads() {
    for (int i = 0; i < kGenMaxPlayers; i++) {
        if (s_pad[i]) SDL_GameControllerClose(s_pad[i]);
        s_pad[i] = nullptr;
        s_pad_jid[i] = -1;
    }
    s_player_limit = 2;
    s_pending_load = 0;
}

int gamepad_overlay_mask() {
    SDL_GameController *pad = s_pad[0];
    if (!pad) return 0;
    int mask = 0;
    for (const OverlayButton &ob : kOverlayButtons)
        if (SDL_GameControllerGetButton(pad, ob.button)) mask |= ob.bit;
    return mask;
}

int gamepad_consume_quickload() {
    if (!s_pending_load) return 0;
    s_pending_load = 0;
    return 1;
}

void input_gameplay_capture_changed(void *user_data, int captured) {
    (void)user_data;
    s_gameplay_blocked = captured ? 1 : 0;
}

void live_pre_raster(void *user) { (void)user; }

int32_t rdb_post_drain(void *user) {
    (void)user;
    return 1;
}
