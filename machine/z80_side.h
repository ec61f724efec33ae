// The Z80 as the 68000 side sees it: lazy catch-up to the 68000's time.
#pragma once

#include <cstdint>

// Runs the Z80 up to `time` (master clocks within the frame).
void machine_z80_sync_to(uint32_t time);
