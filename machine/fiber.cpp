#include "fiber.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FIBER_ASAN 1
#endif
#endif

#ifdef FIBER_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" void fiber_ctx_switch(FiberContext *save, const FiberContext *load);
extern "C" void fiber_entry_thunk(void);

Fiber *s_main_fiber;
Fiber *s_game_fiber;
Fiber *s_current;

static Fiber s_thread_record;
static constexpr uint32_t kCoroMagic = 0x434F524F;

static inline void asan_start(void **fake, const void *bottom, size_t size) {
#ifdef FIBER_ASAN
    __sanitizer_start_switch_fiber(fake, bottom, size);
#else
    (void)fake, (void)bottom, (void)size;
#endif
}

static inline void asan_finish(void *fake, const void **bottom, size_t *size) {
#ifdef FIBER_ASAN
    __sanitizer_finish_switch_fiber(fake, bottom, size);
#else
    (void)fake, (void)bottom, (void)size;
#endif
}

// Runs on the coroutine's own stack, entered through fiber_entry_thunk.
extern "C" [[noreturn]] void fiber_coro_main(FiberCoro *co) {
    asan_finish(nullptr, &co->asan_back_bottom, &co->asan_back_size);
    co->entry(co);
    co->state = kCoroDead;
    asan_start(nullptr, co->asan_back_bottom, co->asan_back_size);
    fiber_ctx_switch(&co->ctx, &co->back);
    __builtin_trap();  // a dead coroutine is never resumed
}

int fiber_coro_init(FiberCoro *co, void *stack_low, size_t stack_size, void (*entry)(FiberCoro *), void *user) {
    if (!co || !stack_low || stack_size < 4096 || !entry) return kCoroInvalidArguments;
    if (co->magic == kCoroMagic && co->state != kCoroSuspended && co->state != kCoroDead)
        return kCoroNotDeadOrSuspended;
    memset(co, 0, sizeof *co);
    co->magic = kCoroMagic;
    co->entry = entry;
    co->user = user;
    co->stack_low = static_cast<uint8_t *>(stack_low);
    co->stack_size = stack_size;
#ifdef FIBER_ASAN
    // Frames abandoned by an earlier run on this stack keep their poison.
    ASAN_UNPOISON_MEMORY_REGION(stack_low, stack_size);
#endif
    uintptr_t top = (reinterpret_cast<uintptr_t>(stack_low) + stack_size) & ~uintptr_t(15);
    co->ctx.rip = reinterpret_cast<uint64_t>(&fiber_entry_thunk);
    co->ctx.rsp = top;
    co->ctx.rbp = 0;
    co->ctx.r12 = reinterpret_cast<uint64_t>(co);
    co->ctx.r13 = reinterpret_cast<uint64_t>(&fiber_coro_main);
    co->state = kCoroSuspended;
    return kCoroOk;
}

int fiber_coro_resume(FiberCoro *co) {
    if (!co || co->magic != kCoroMagic) return kCoroInvalidCoroutine;
    if (co->state != kCoroSuspended) return kCoroNotSuspended;
    co->state = kCoroRunning;
    void *fake = nullptr;
    asan_start(&fake, co->stack_low, co->stack_size);
    fiber_ctx_switch(&co->back, &co->ctx);
    asan_finish(fake, nullptr, nullptr);
    return kCoroOk;
}

int fiber_coro_yield(FiberCoro *co) {
    if (!co || co->magic != kCoroMagic) return kCoroInvalidCoroutine;
    uint8_t *here = static_cast<uint8_t *>(__builtin_frame_address(0));
    if (here < co->stack_low || here >= co->stack_low + co->stack_size) return kCoroStackOverflow;
    if (co->state != kCoroRunning) return kCoroNotRunning;
    co->state = kCoroSuspended;
    asan_start(&co->asan_fake_self, co->asan_back_bottom, co->asan_back_size);
    fiber_ctx_switch(&co->ctx, &co->back);
    asan_finish(co->asan_fake_self, &co->asan_back_bottom, &co->asan_back_size);
    return kCoroOk;
}

int fiber_coro_status(const FiberCoro *co) {
    if (!co || co->magic != kCoroMagic) return kCoroDead;
    return co->state;
}

const char *fiber_coro_result_text(int result) {
    switch (result) {
    case kCoroOk: return "ok";
    case kCoroInvalidCoroutine: return "invalid coroutine";
    case kCoroNotSuspended: return "coroutine not suspended";
    case kCoroNotRunning: return "coroutine not running";
    case kCoroStackOverflow: return "stack overflow";
    case kCoroNotDeadOrSuspended: return "coroutine not dead or suspended";
    case kCoroInvalidArguments: return "invalid arguments";
    default: return "unknown error";
    }
}

const char *fiber_coro_error_message(int result, bool yielding) {
    switch (result) {
    case kCoroInvalidCoroutine:
        return yielding ? "attempt to yield an invalid coroutine" : "attempt to resume an invalid coroutine";
    case kCoroNotSuspended: return "attempt to resume a coroutine that is not suspended";
    case kCoroNotRunning: return "attempt to yield a coroutine that is not running";
    case kCoroStackOverflow: return "coroutine stack overflow, try increasing the stack size";
    case kCoroNotDeadOrSuspended: return "attempt to uninitialize a coroutine that is not dead or suspended";
    default: return fiber_coro_result_text(result);
    }
}

void fiber_fatal(const char *message) {
    fprintf(stderr, "[fiber] FATAL: %s\n", message);
    fflush(stderr);
    abort();
}

void as_created(const char *operation) {
    char text[160];
    snprintf(text, sizeof text, "%s on the currently running fiber", operation);
    fiber_fatal(text);
}

void fiber_mco_entry(FiberCoro *co) {
    Fiber *fiber = static_cast<Fiber *>(co->user);
    fiber->entry(fiber->arg);
    fiber_fatal("fiber entry returned (it is contracted to loop forever)");
}

Fiber *fiber_init_thread(void) {
    if (s_thread_record.magic != kFiberMagic) {
        s_thread_record.magic = kFiberMagic;
        s_thread_record.is_thread = 1;
    }
    if (!s_current) s_current = &s_thread_record;
    return &s_thread_record;
}

static size_t round_up(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

// ---- used-stack mark -------------------------------------------------------
// A band just beneath the deepest use so far holds a pattern; the stack
// beneath the band stays as the kernel mapped it (zero and not resident), so
// a fiber commits only the band. A query reads the band for the lowest
// changed word, asks mincore which pages beneath the band were touched since,
// and, while the fiber is not running, moves the band below the new mark.
// The reads and stores skip the sanitizer: the words beneath the stack
// pointer hold the stale redzones of frames that are gone.
#ifdef FIBER_ASAN
#define FIBER_NO_ASAN __attribute__((no_sanitize("address")))
#else
#define FIBER_NO_ASAN
#endif

static constexpr uint64_t kStackPaint = 0xA55AC33C5AA53CC3ull;  // neither an address nor a small number
static constexpr size_t kPaintBand = 262144;                    // deeper than a game's usual stack

// Volatile stores: a plain loop becomes a memset call, which the sanitizer
// checks against those redzones.
FIBER_NO_ASAN static void paint_words(uint8_t *low, uint8_t *high) {
    auto *w = reinterpret_cast<volatile uint64_t *>(low);
    auto *end = reinterpret_cast<volatile uint64_t *>(high);
    while (w < end) *w++ = kStackPaint;
}

// The lowest word in [low, high) that differs from `untouched`, or high.
FIBER_NO_ASAN static uint8_t *first_changed(uint8_t *low, uint8_t *high, uint64_t untouched) {
    const auto *words = reinterpret_cast<const uint64_t *>(low);
    const size_t count = (size_t)(high - low) / sizeof(uint64_t);
    size_t i = 0;
    while (i < count && words[i] == untouched) ++i;
    return low + i * sizeof(uint64_t);
}

// The lowest non-zero word of the resident pages in [low, high), or high.
// Pages that are not resident were never touched and are not read (reading
// would map them).
static uint8_t *lowest_touched_unpainted(uint8_t *low, uint8_t *high, size_t page) {
    unsigned char resident[4096];
    const size_t chunk = sizeof resident * page;
    for (uint8_t *at = low; at < high; at += chunk) {
        const size_t length = (size_t)(high - at) < chunk ? (size_t)(high - at) : chunk;
        if (mincore(at, length, resident) != 0) return high;
        for (size_t i = 0; i * page < length; ++i) {
            if (!(resident[i] & 1)) continue;
            uint8_t *page_low = at + i * page;
            uint8_t *page_high = page_low + page < high ? page_low + page : high;
            uint8_t *found = first_changed(page_low, page_high, 0);
            if (found < page_high) return found;
        }
    }
    return high;
}

// A fresh band beneath the stack's top, painted over in place (a restart
// comes with every state load and rewind step); beneath it the pages go
// back to the kernel, which costs nothing where the stack never reached.
static void stack_mark_start(Fiber *fiber) {
    const size_t size = (size_t)(fiber->stack_high - fiber->stack_low);
    const size_t band = size < kPaintBand ? size : kPaintBand;
    fiber->paint_low = fiber->stack_high - band;
    if (fiber->paint_low > fiber->stack_low)
        madvise(fiber->stack_low, (size_t)(fiber->paint_low - fiber->stack_low), MADV_DONTNEED);
    paint_words(fiber->paint_low, fiber->stack_high);
    fiber->touched_low = fiber->stack_high;
}

size_t fiber_stack_high_water(const Fiber *fiber) {
    if (!fiber || fiber->magic != kFiberMagic || fiber->is_thread || !fiber->coro || !fiber->paint_low) return 0;
    const bool running = fiber == s_current;
    uint8_t *touched = fiber->touched_low;
    if (!running && fiber_coro_status(fiber->coro) == kCoroSuspended) {
        uint8_t *sp = reinterpret_cast<uint8_t *>(fiber->coro->ctx.rsp);
        if (sp >= fiber->stack_low && sp < touched) touched = sp;
    }
    uint8_t *below = lowest_touched_unpainted(fiber->stack_low, fiber->paint_low, fiber->page_size);
    if (below < fiber->paint_low && below < touched) touched = below;
    if (touched > fiber->paint_low) {
        uint8_t *in_band = first_changed(fiber->paint_low, touched, kStackPaint);
        if (in_band < touched) touched = in_band;
    }
    fiber->touched_low = touched;
    // Moving the band writes beneath the mark: only while the fiber is off
    // its stack, so nothing written there is live.
    if (!running && touched < fiber->paint_low + kPaintBand / 2 && fiber->paint_low > fiber->stack_low) {
        uint8_t *floor = fiber->stack_low + (size_t)(touched - fiber->stack_low) / fiber->page_size * fiber->page_size;
        uint8_t *low = (size_t)(floor - fiber->stack_low) > kPaintBand ? floor - kPaintBand : fiber->stack_low;
        uint8_t *top = touched < fiber->paint_low ? touched : fiber->paint_low;
        paint_words(low, fiber->stack_low + (size_t)(top - fiber->stack_low) / 8 * 8);
        fiber->paint_low = low;
    }
    return (size_t)(fiber->stack_high - touched);
}

Fiber *fiber_create(void (*entry)(void *), void *arg) {
    long ps = sysconf(_SC_PAGESIZE);
    size_t page = ps > 0 ? (size_t)ps : 4096;
    size_t header = round_up(kFiberHeaderBytes, page);
    size_t guard = round_up(kFiberGuardBytes, page);
    size_t stack = round_up(kFiberStackBytes, page);
    size_t length = header + guard + stack;

    auto *fiber = static_cast<Fiber *>(calloc(1, sizeof(Fiber)));
    if (!fiber) return nullptr;
    void *map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        free(fiber);
        return nullptr;
    }
    uint8_t *base = static_cast<uint8_t *>(map);
    if (mprotect(base + header, guard, PROT_NONE) != 0) {
        munmap(map, length);
        free(fiber);
        return nullptr;
    }
    fiber->magic = kFiberMagic;
    fiber->is_thread = 0;
    fiber->coro = reinterpret_cast<FiberCoro *>(base);
    fiber->entry = entry;
    fiber->arg = arg;
    fiber->header_size = header;
    fiber->page_size = page;
    fiber->guard_size = guard;
    fiber->map_length = length;
    fiber->map_base = base;
    fiber->stack_low = base + header + guard;
    fiber->stack_high = base + length;
    stack_mark_start(fiber);
    if (fiber_coro_init(fiber->coro, fiber->stack_low, stack, fiber_mco_entry, fiber) != kCoroOk) {
        munmap(map, length);
        free(fiber);
        return nullptr;
    }
    return fiber;
}

int fiber_reset(Fiber *fiber, void (*entry)(void *), void *arg) {
    if (!fiber || fiber->magic != kFiberMagic || !fiber->coro) return kCoroInvalidCoroutine;
    int state = fiber_coro_status(fiber->coro);
    if (state != kCoroSuspended && state != kCoroDead) return kCoroNotDeadOrSuspended;
    fiber->entry = entry;
    fiber->arg = arg;
    int result = fiber_coro_init(fiber->coro, fiber->stack_low, (size_t)(fiber->stack_high - fiber->stack_low),
                                 fiber_mco_entry, fiber);
    if (result == kCoroOk) stack_mark_start(fiber);
    return result;
}

void fiber_destroy(Fiber *fiber) {
    if (!fiber || fiber->is_thread) return;
    if (fiber == s_current) as_created("fiber_destroy");
    fiber->magic = 0;
    munmap(fiber->map_base, fiber->map_length);
    free(fiber);
}

void fiber_switch(Fiber *target) {
    if (!target || target == s_current) return;
    if (!s_current || target->magic != kFiberMagic)
        fiber_fatal("fiber_switch with an unconverted thread or invalid target");
    Fiber *from = s_current;
    int result;
    bool yielding = false;
    if (from->is_thread && !target->is_thread) {
        s_current = target;
        result = fiber_coro_resume(target->coro);
    } else if (!from->is_thread && target->is_thread) {
        s_current = target;
        yielding = true;
        result = fiber_coro_yield(from->coro);
    } else {
        fiber_fatal("unsupported switch (only thread <-> created fiber)");
    }
    if (result != kCoroOk) {
        fprintf(stderr, "[fiber] minicoro: %s\n", fiber_coro_error_message(result, yielding));
        fiber_fatal(fiber_coro_result_text(result));
    }
    s_current = from;
}

bool fiber_user_shadow_stack_active(void) {
#if defined(__x86_64__) && defined(SYS_arch_prctl)
    unsigned long features = 0;
    // ARCH_SHSTK_STATUS; kernels without shadow-stack support refuse it.
    if (syscall(SYS_arch_prctl, 0x5005, &features) == 0) return (features & 1) != 0;
#endif
    return false;
}
