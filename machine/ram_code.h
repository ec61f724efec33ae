// Interpreted runs of real 68000 code the game has put in work RAM.
#pragma once

#include <cstdint>

#include "dispatch.h"

// Runs from `address` until the return that leaves it (RTS/RTR at call
// depth 0, charged with RTR's condition codes taken, its return address left
// for the native caller; or RTE at exception depth 0, executed, which starts
// an unwind). Every instruction keeps the forced interpreter's time. 0 on a normal end; 1 an instruction that does not decode or
// executes with an illegal operand; 2 too many instructions; 3 the PC left
// for $400000-$FEFFFF; 4 a jump at call depth 0 into ROM at the entry of a
// translated routine (`*handed`), which the caller runs next as a tail
// transfer, so a loop that passes through work RAM stays native.
int ram_code_run(uint32_t address, const DispatchEntry **handed);
