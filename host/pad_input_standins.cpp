// Stand-ins until the input script and the command server are part of the
// build: no script and no remote buttons.
#include "pad_input_links.h"

int s_active = 0;
uint8_t s_held_mask[kGenMaxPlayers] = {};
uint8_t s_players_used[kGenMaxPlayers] = {};

int s_tcp_input_active = 0;
uint8_t s_tcp_input_keys = 0;
