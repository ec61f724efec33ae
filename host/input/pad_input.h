// Pad input: the frame's input record from SDL's keyboard array and the open
// game controllers, read through g_input_map, merged with the buttons that
// the input script, the command server and the scripted presses hold.
// SDL events are not read here; a press shorter than a frame can be missed.
// Main thread only.
#pragma once

#include <cstdint>

#include <SDL.h>

#include "settings.h"

struct GenesisSimInput;

// Genesis pad bits.
enum : uint16_t {
    kPadUp = 1,
    kPadDown = 2,
    kPadLeft = 4,
    kPadRight = 8,
    kPadB = 16,
    kPadC = 32,
    kPadA = 64,
    kPadStart = 128,
    kPadX = 256,
    kPadY = 512,
    kPadZ = 1024,
    kPadMode = 2048,
    kPadBasicMask = 0x00FF,
    kPadSixButtonMask = 0x0F00,
};

// Bits of gamepad_overlay_mask: player 1's controller buttons the host's own
// chords and the menus' pad navigation use.
enum {
    kOverlayBack = 1,
    kOverlayRightStick = 2,
    kOverlayRightShoulder = 4,
    kOverlayDpadUp = 8,
    kOverlayDpadDown = 16,
    kOverlayDpadLeft = 32,
    kOverlayDpadRight = 64,
    kOverlayA = 128,
    kOverlayB = 256,
    kOverlayX = 512,
};

// The controller button behind each overlay bit.
struct OverlayButton {
    SDL_GameControllerButton button;
    int bit;
};
inline constexpr int kOverlayButtonCount = 10;
extern const OverlayButton kOverlayButtons[kOverlayButtonCount];

// One open controller per player slot; null and -1 when the slot is empty.
extern SDL_GameController *s_pad[kGenMaxPlayers];
extern int32_t s_pad_jid[kGenMaxPlayers];
// How many slots, from player 1, open_pad_index may fill.
extern int32_t s_player_limit;

extern int s_gameplay_blocked;   // 1 while a menu holds the input
extern int s_pending_load;       // the pad's quick-load request
extern uint32_t s_current_frame_for_input;  // index of the frame about to run
extern uint32_t s_script_start_frame;       // "--script-start", 0 off
extern uint32_t s_script_right_frame;       // "--script-right", 0 off

// The keyboard array and its length; SDL_GetKeyboardState unless replaced
// (tests put their own array here).
typedef const uint8_t *(*InputKeyboardState)(int *count);
extern InputKeyboardState g_input_keyboard_state;

// Fills the whole record for the frame about to run.
void collect_sim_input(GenesisSimInput *input);

// Live 12-bit pad mask of player 0..5 from the keyboard and the player's
// controller; 0 for other players.
uint16_t input_current_mask(int player);

// 1 when the binding is pressed on the controller.
int bind_held(SDL_GameController *controller, const PadBinding *binding, int32_t threshold);

// Opens the joystick into the lowest free slot below s_player_limit when SDL
// reports it as a game controller and it is not open already.
void open_pad_index(int joystick_index);

// Closes every slot holding the controller, logging its removal; returns the
// number of slots closed.
int close_pad_instance(SDL_JoystickID instance_id);

// Shut-down: closes every slot, limit back to 2, no quick-load request.
void close_all_pads();

int gamepad_overlay_mask();
// 1 once per pad quick-load request.
int gamepad_consume_quickload();

// The in-game menu's input-capture hook.
void input_gameplay_capture_changed(void *user_data, int captured);

// Frame-step hooks with nothing to do.
void live_pre_raster(void *user);
int32_t rdb_post_drain(void *user);
