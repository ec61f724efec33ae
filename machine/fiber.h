// Stackful coroutines for the game: a small kit (create on a stack we map,
// resume, yield, status, re-initialise in place) and the `Fiber` records of
// the main thread and the game.
#pragma once

#include <cstddef>
#include <cstdint>

// Saved registers of a suspended side. The second word is the stack pointer.
struct FiberContext {
    uint64_t rip, rsp, rbp, rbx, r12, r13, r14, r15;
};
static_assert(sizeof(FiberContext) == 64);
static_assert(offsetof(FiberContext, rsp) == 8);

enum : int32_t {
    kCoroDead = 0,
    kCoroNormal = 1,
    kCoroRunning = 2,
    kCoroSuspended = 3,
};

enum : int32_t {
    kCoroOk = 0,
    kCoroInvalidCoroutine,
    kCoroNotSuspended,
    kCoroNotRunning,
    kCoroStackOverflow,
    kCoroNotDeadOrSuspended,
    kCoroInvalidArguments,
};

struct FiberCoro {
    FiberContext ctx;   // the coroutine's registers while it is suspended
    FiberContext back;  // the resumer's registers while the coroutine runs
    void (*entry)(FiberCoro *co);
    void *user;
    uint32_t magic;
    int32_t state;
    uint8_t *stack_low;
    size_t stack_size;
    // AddressSanitizer's view of the two stacks across switches.
    void *asan_fake_self;
    const void *asan_back_bottom;
    size_t asan_back_size;
};
inline constexpr size_t kFiberHeaderBytes = 288;
static_assert(sizeof(FiberCoro) <= kFiberHeaderBytes);
static_assert(offsetof(FiberCoro, ctx) == 0);

// Prepares a suspended coroutine whose first resume calls entry(co). Also
// re-initialises a suspended or dead coroutine in place.
int fiber_coro_init(FiberCoro *co, void *stack_low, size_t stack_size, void (*entry)(FiberCoro *), void *user);
int fiber_coro_resume(FiberCoro *co);
int fiber_coro_yield(FiberCoro *co);
int fiber_coro_status(const FiberCoro *co);
// Short name of a result and the sentence reported for a refusal.
const char *fiber_coro_result_text(int result);
const char *fiber_coro_error_message(int result, bool yielding);

inline constexpr uint32_t kFiberMagic = 0x46494252;  // 'FIBR'
inline constexpr size_t kFiberStackBytes = 33554432;
inline constexpr size_t kFiberGuardBytes = 65536;

struct Fiber {
    uint32_t magic;
    uint32_t is_thread;
    FiberCoro *coro;  // null for the thread record
    void (*entry)(void *arg);
    void *arg;
    size_t header_size;
    size_t page_size;
    size_t guard_size;
    size_t map_length;
    uint8_t *map_base;
    uint8_t *stack_low;
    uint8_t *stack_high;
    // The used-stack mark: the lowest word known written, and the bottom of
    // the painted band beneath it (fiber_stack_high_water keeps both).
    mutable uint8_t *touched_low;
    mutable uint8_t *paint_low;
};

extern Fiber *s_main_fiber;  // the thread's record, made at start
extern Fiber *s_game_fiber;
extern Fiber *s_current;     // the record now running

// The main thread's record (one per process); becomes current when none is.
Fiber *fiber_init_thread(void);
// Maps header, guard and stack and creates a suspended coroutine running
// entry(arg). Null on failure.
Fiber *fiber_create(void (*entry)(void *), void *arg);
// Re-creates the coroutine in place on the same mapping; a kit result.
int fiber_reset(Fiber *fiber, void (*entry)(void *), void *arg);
void fiber_destroy(Fiber *fiber);
// The deepest the fiber's stack has been used since fiber_create or
// fiber_reset, in bytes below its top; 0 for the thread record. Called on
// the thread that switches the fiber, never from another thread. It reads a
// band of at most a few hundred KiB and asks the kernel which pages beneath
// it were touched, so once a second is cheap. Words the fiber wrote with
// zero beneath the band's bottom are not seen (it may then read a little
// low); pages swapped out beneath the band likewise.
size_t fiber_stack_high_water(const Fiber *fiber);

// Thread fiber -> created fiber resumes it; created fiber -> thread fiber
// yields. Anything else is fatal.
void fiber_switch(Fiber *target);
[[noreturn]] void fiber_fatal(const char *message);
[[noreturn]] void as_created(const char *operation);
void fiber_mco_entry(FiberCoro *co);

// True when the kernel enforces user shadow stacks on this process, which
// our context switch cannot live with.
bool fiber_user_shadow_stack_active(void);
