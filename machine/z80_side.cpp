// Stand-in until the Z80 side lands.
#include "z80_side.h"

void machine_z80_sync_to(uint32_t) {}
