// Interpreted runs of real 68000 code the game has put in work RAM.
#pragma once

#include <cstdint>

#include "dispatch.h"

// Runs from `address` until the run leaves it by the hand-over's rules: a
// return at the native level's slot (or one enclosing it), charged with RTR's
// condition codes taken, its return address left for the native caller; an
// RTE that ends a handler level or returns from a call level; or a jump onto
// a translated routine's entry (`*handed`, status 4), which the caller runs
// next as a tail transfer, so a loop that passes through work RAM stays
// native. Every instruction keeps the forced interpreter's time. What the
// run cannot finish, the interpreter takes over from the exact state (on the
// game fiber; no return then). 0 on a normal end. Off the game fiber only: 1
// an instruction it cannot run, 2 too many instructions, 3 the PC left for
// $400000-$FEFFFF.
int ram_code_run(uint32_t address, const DispatchEntry **handed);
