// The lockstep probe: with "QZ5_LOCKSTEP_FD" naming an open file descriptor,
// every 68000 instruction boundary (the same call in translated code and in
// the interpreter) writes one LockstepRecord there, so a developer tool can
// run both modes of one image side by side and name where they part
// (tools/divergence_finder.cpp). Off, it costs nothing: it runs only from the
// boundary's diagnostics path, which is off unless a switch asks for it.
//
// Switches, read once at the first boundary:
//   QZ5_LOCKSTEP_FD=N        the descriptor to write to (no probe without it)
//   QZ5_LOCKSTEP_EVERY=K     a work-RAM digest every K boundaries as well as at
//                            every routine entry (default 4096; 0: entries only)
//   QZ5_LOCKSTEP_SPAN=A:B    a digest at every boundary with index A..B
//   QZ5_LOCKSTEP_RAM_AT=I    the whole work RAM after record I, then the probe stops
// Game thread only. Records are written in the host's byte order.
#pragma once

#include <cstdint>

struct LockstepRecord {
    uint64_t index;     // boundaries since power-on, from 0
    uint64_t stack;     // digest of the 64 bytes at A7 (0 outside work RAM)
    uint64_t ram;       // digest of work RAM when flags has kLockstepRam
    uint32_t frame;     // frames stepped before this one
    uint32_t clock;     // master clocks into the frame
    uint32_t pc;        // the instruction about to run
    uint32_t routine;   // the routine-table entry at or below pc (0: none)
    uint32_t d[8], a[8];
    uint32_t sr, usp;
    uint32_t flags;
    uint32_t pad;
};
static_assert(sizeof(LockstepRecord) == 120);

enum : uint32_t {
    kLockstepRam = 1,      // `ram` holds a digest
    kLockstepEntry = 2,    // pc is a routine's entry
    kLockstepRamDump = 4,  // 65,536 bytes of work RAM follow
};

// 1 when the switches ask for the probe (it is then set up).
int lockstep_probe_setup();
void lockstep_probe_note(uint32_t pc);
// The digest both sides use for work RAM.
uint64_t lockstep_digest(const uint8_t *bytes, uint32_t count);
