// State that pad input reads but other parts of the host own: the input
// script's held buttons, the command server's player-1 buttons and the
// in-game menu's pause request.
#pragma once

#include <cstdint>

#include "settings.h"

// Input script.
extern int s_active;                          // 1 while a script runs
extern uint8_t s_held_mask[kGenMaxPlayers];   // held buttons, pad bits 1..128
extern uint8_t s_players_used[kGenMaxPlayers];

// Command server.
extern int s_tcp_input_active;
extern uint8_t s_tcp_input_keys;  // player 1, pad bits 1..128

// Menu pause request: -1 none, 1 pause the game, 0 let it run.
extern int32_t menu_pause_request;
// Player 1's pad word with Start pressed on the menu's behalf as the request
// needs; clears *request (to -1) once the game is in the requested state.
uint16_t menu_pause_pad(int32_t *request, uint16_t pad);
