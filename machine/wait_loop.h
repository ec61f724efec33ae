// Idle iterations of the wait loops the code generator marks: a loop that
// only reads work RAM, ROM or the VDP status and branches, waiting for an
// interrupt or the VDP to change what it reads. Between two events (for the
// status also its blanking edges and a fill's end) nothing it reads can
// change, so every iteration until then repeats the last one exactly: the
// skip charges them all at once, with the same per-instruction time keeping
// (clock, refresh, counters, bus bookkeeping) the iterations would have done,
// and stops before the first instruction boundary that would do more than
// count (a line end, a due interrupt, a watchdog). Called by translated code
// on the game fiber, right after the loop's taken backward branch; the loop
// then goes on as before, so its exit comes at the same instruction and cycle.
#pragma once

#include <cstdint>

struct TrWaitLoop {
    uint32_t insns;          // instructions per iteration, the branch last
    const uint16_t *charged; // each instruction's charged cycles (the taken branch's last)
    uint32_t reads;          // bus reads per iteration
    const uint8_t *kinds;    // their ring kinds, in order
    const uint16_t *access;  // their instructions' access cost (cycles from the boundary to a VDP read)
    const uint16_t *decisive; // the bits of each read's value a branch of the loop depends on
    const uint8_t *at;       // each read's instruction, counted from the head
};

// `addresses`: the reads' addresses in this iteration. Skips nothing unless
// all lie in ROM or work RAM, but for at most one byte or word read of the
// VDP status, and the exact clock runs.
void tr_wait_skip(const TrWaitLoop &loop, const uint32_t *addresses);

// Iterations skipped so far (statistics).
extern uint64_t g_wait_loop_skipped;
