// The game fiber's life: its creation and resets from the scheduler, its
// bottom, and the restarts from that bottom that a handler dropping its frame
// without an RTE asks for. Runs on the emulation thread; the restarts on the
// game fiber itself.
//
// The rule of the bottom: a restart longjmps from deep in the game's native
// stack to the bottom of its fiber and skips every frame between. No frame
// between the restart point and the bottom may hold a destructor or a lock:
// those frames are translated routines, the trampoline and the interpreter,
// whose records (NativeFrame, HandoverBookkeeping, the interpreter's decoded
// instruction) are checked to be trivially destructible where they are
// declared. No lock is ever taken on the game fiber: the one lock of the
// machine, the engine worker's, is released while its job (the frame) runs.
//
// Which drive a restart goes on in is the hand-over's decision
// (machine/handover/handover.h); this file only keeps the bottom.
#pragma once

#include <cstddef>
#include <cstdint>

// The game coroutine as the runtime sees it.
struct GameFiberState {
    int32_t running;
    uint32_t resume_pc;  // 68000 address a new game fiber starts at; 0 = cold start
    // The instruction an end-of-line yield stopped before (g_cpu.PC still
    // names the one before it while the game waits there).
    uint32_t yield_pending_pc;
    int32_t resume_along_stack;  // the next start follows the 68000 stack (after a state-file load)
    int32_t yield_site;          // why the game last yielded (kYield...)
    int32_t yielded_vblank;
    void *stack_top;  // a local at the top of the game fiber's stack
    size_t stack_last_report;
};

extern GameFiberState g_game;

// 1 when the game fiber now runs (not the scheduler, not a test without one).
bool game_fiber_current(void);
// Hands the line back to the scheduler; `site` says why (kYield...).
void game_fiber_yield(int32_t site);

int create_game_fiber(uint32_t resume_address);
// The game fiber's body. Its bottom is also where a restart goes on, on a
// fresh native stack.
void game_fiber_func(void);
void glue_restart_game_fiber(uint32_t address);
// After a state-file load, which holds no coroutine: restarts the game in
// place at the loaded PC, run by the interpreter along the 68000 stack up to
// its first transfer to a routine's entry, where the translated routines take
// the game back.
void glue_reseat_game_fiber(void);

// How the game runs above the bottom of its fiber.
enum : int32_t {
    kDriveNative = 0,   // translated routines on a native call chain
    kDriveAlong = 1,    // the interpreter along the 68000's stack (its calls to routines run natively)
    kDriveWatched = 2,  // the interpreter, until the levels that lived beneath it are left too
};

// 1 while the game fiber runs above an armed bottom: a restart can go on.
bool game_fiber_bottom_armed(void);
// How the game runs now (kDrive...) and, watched, the highest address a
// level beneath the interpreter holds (0 none).
int32_t game_fiber_drive(void);
uint32_t game_fiber_live_top(void);
// The game goes on at `pc` from the bottom of its fiber, run as `drive`
// says (watched: until A7 rises above `live_top`). Every native frame above
// the bottom is skipped; the hand-over decides the drive (handover.h).
[[noreturn]] void game_fiber_go_on(uint32_t pc, int32_t drive, uint32_t live_top);

