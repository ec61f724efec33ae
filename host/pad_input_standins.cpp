// Stand-ins until the input script, the command server and the in-game
// menu's pause request are part of the build: no script, no remote buttons,
// and a game that is never in a state the menu could pause.
#include "pad_input_links.h"

int s_active = 0;
uint8_t s_held_mask[kGenMaxPlayers] = {};
uint8_t s_players_used[kGenMaxPlayers] = {};

int s_tcp_input_active = 0;
uint8_t s_tcp_input_keys = 0;

int32_t menu_pause_request = -1;

uint16_t menu_pause_pad(int32_t *request, uint16_t pad) {
    *request = -1;
    return pad;
}
