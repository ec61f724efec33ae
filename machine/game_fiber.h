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
// declared. No lock is taken on the game fiber today; one that ever is must
// be noted with game_fiber_lock_note, which a debug build checks is released
// at every restart.
//
// A restart goes on natively when no native level beneath the dropped
// handler lives (tarvex_chain_lives), else on the interpreter, which follows
// the 68000's own stack. The interpreter then hands the game back to the
// translated routines at the first transfer to a routine's entry once the
// levels that lived are left too (A7 above the highest of them, no level of
// its own pushed since).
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
// place at the loaded PC, run by the interpreter along the 68000 stack.
void glue_reseat_game_fiber(void);

// An interrupt handler left its frame without an RTE for `went` (a soft
// reset, a stack reset): the code it stopped is left too, and the game goes
// on at `went` from the bottom of its fiber. The handler's bookkeeping has
// ended (handover_handler_dropped). Fatal off the game fiber.
[[noreturn]] void game_fiber_restart_dropped(uint32_t went);

// The interpreter a restart left driving (interp_drive_mainloop with its
// levels' top) found no level beneath alive at a transfer to `pc`, a
// translated routine's entry: the game goes back to the translated routines
// there, from the bottom of its fiber.
[[noreturn]] void game_fiber_back_native(uint32_t pc);

// The game goes on at pc on the interpreter, from the bottom of its fiber,
// with the 68000 state as it is in g_cpu: what translated code asks for when
// it meets what it cannot follow natively mid-instruction (an address error
// inside an access, the trace bit set). Fatal off the game fiber.
[[noreturn]] void game_fiber_interpret_from(uint32_t pc);

// Locks taken on the game fiber: +1 when taken, -1 when released. A restart
// with one held is a fault (checked in debug builds).
void game_fiber_lock_note(int delta);
