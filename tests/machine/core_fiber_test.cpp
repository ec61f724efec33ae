// The game coroutine: switching, restart in place, the stack mapping, its
// used-stack mark and the fatal misuses.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include "core_test_util.h"
#include "machine_services.h"

namespace {

// Exercises the coroutine layer that game code runs on: resuming and yielding, the stack mapping
// and its guard, restarts in place, stack-use measurement and misuses that end the process. Most
// fibers here run a small entry function that does a little work and switches back to
// s_main_fiber, so test and entry take turns and can share plain globals such as s_steps. A global
// that an entry reads must be set before the switch into it. Fatal cases run in the child process
// of EXPECT_DEATH, so the parent's fibers stay as they were.
int s_steps;

// With a null arg this loops forever, one step per switch. With a limit it returns once s_steps
// reaches it, which breaks the rule that an entry never returns.
void counting_entry(void *arg) {
    int *limit = static_cast<int *>(arg);
    for (;;) {
        s_steps++;
        if (limit && s_steps >= *limit) break;
        fiber_switch(s_main_fiber);
    }
}

class FiberTest : public ::testing::Test {
protected:
    Fiber *fiber = nullptr;
    void SetUp() override {
        core_reset_state();
        s_steps = 0;
    }
    void TearDown() override {
        if (fiber) {
            // A test may have made its own fiber the game fiber; clearing the pointer keeps the
            // call below from destroying it a second time.
            if (s_game_fiber == fiber) s_game_fiber = nullptr;
            fiber_destroy(fiber);
        }
        machine_destroy_game_fiber();
    }
};

TEST_F(FiberTest, ResumeAndYieldAlternate) {
    fiber = fiber_create(counting_entry, nullptr);
    ASSERT_NE(fiber, nullptr);
    EXPECT_EQ(fiber_coro_status(fiber->coro), kCoroSuspended);
    for (int i = 1; i <= 3; i++) {
        fiber_switch(fiber);
        EXPECT_EQ(s_steps, i);
        EXPECT_EQ(s_current, s_main_fiber);
    }
    // The saved context's second word is the coroutine's stack pointer.
    EXPECT_GE(fiber->coro->ctx.rsp, reinterpret_cast<uint64_t>(fiber->stack_low));
    EXPECT_LT(fiber->coro->ctx.rsp, reinterpret_cast<uint64_t>(fiber->stack_high));
    // Reading the context as raw words pins rsp to byte offset 8, not just to its field name.
    EXPECT_EQ(reinterpret_cast<const uint64_t *>(&fiber->coro->ctx)[1], fiber->coro->ctx.rsp);
}

TEST_F(FiberTest, MappingHasHeaderGuardAndStack) {
    fiber = fiber_create(counting_entry, nullptr);
    ASSERT_NE(fiber, nullptr);
    EXPECT_EQ(fiber->magic, kFiberMagic);
    EXPECT_EQ(fiber->header_size % fiber->page_size, 0u);
    EXPECT_GE(fiber->header_size, kFiberHeaderBytes);
    EXPECT_GE(fiber->guard_size, kFiberGuardBytes);
    EXPECT_EQ((size_t)(fiber->stack_high - fiber->stack_low), kFiberStackBytes);
    EXPECT_EQ(fiber->stack_low, fiber->map_base + fiber->header_size + fiber->guard_size);
    // The stack grows down, so an overflow first reaches this byte, the last of the guard. The
    // volatile write cannot be optimised away.
    uint8_t *guard = fiber->stack_low - 1;
    EXPECT_DEATH(*(volatile uint8_t *)guard = 1, "");
}

TEST_F(FiberTest, CreateGameFiberAndRestartInPlace) {
    ASSERT_EQ(create_game_fiber(0x12345678), 1);
    // Only the low 24 bits of the address are kept.
    EXPECT_EQ(g_game.resume_pc, 0x345678u);
    EXPECT_EQ(g_game.running, 1);
    uint8_t *stack = s_game_fiber->stack_low;
    // A resume address without a routine: a miss, then the returned-entry yields.
    testing::internal::CaptureStderr();
    fiber_switch(s_game_fiber);
    fiber_switch(s_game_fiber);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_game.yield_site, kYieldReturnedEntry);

    // Every state load and rewind restore restarts the fiber: said only to
    // developers, with the debug switch.
    testing::internal::CaptureStderr();
    glue_restart_game_fiber(0x004000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    g_machine_dev_notes = 1;
    testing::internal::CaptureStderr();
    glue_restart_game_fiber(0x004000);
    std::string err = testing::internal::GetCapturedStderr();
    g_machine_dev_notes = 0;
    EXPECT_EQ(err, "[fiber] restarted game fiber at $004000\n");
    EXPECT_EQ(s_game_fiber->stack_low, stack) << "the mapping is reused";
    EXPECT_EQ(g_game.yield_site, kYieldNone);
    EXPECT_EQ(fiber_coro_status(s_game_fiber->coro), kCoroSuspended);
    testing::internal::CaptureStderr();
    // A restart leaves the fiber suspended, so the new address needs a switch to run.
    fiber_switch(s_game_fiber);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_fx.chain_end_ran, 1) << "the restarted fiber runs from the new address";
}

TEST_F(FiberTest, ColdStartSetsSrAndStackFromTheVectors) {
    g_rom[0] = 0x00, g_rom[1] = 0xFF, g_rom[2] = 0xFE, g_rom[3] = 0x00;
    // Without the floor the missed reset routine is skipped (on, the
    // interpreter would run the fixture's empty ROM as code).
    setenv("GENESIS_FLOOR", "0", 1);
    // Address 0 asks for the cold start: SR becomes $2700 (supervisor, mask 7) and A7 comes from
    // the first ROM long, written above as $00FFFE00.
    ASSERT_EQ(create_game_fiber(0), 1);
    testing::internal::CaptureStderr();
    fiber_switch(s_game_fiber);  // reset has no routine in the fixture table: a miss
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_cpu.SR, 0x2700);
    EXPECT_EQ(g_cpu.A[7], 0x00FFFE00u);
    EXPECT_NE(err.find("[GAME] QZ5 entry point returned unexpectedly!"), std::string::npos);
}

TEST_F(FiberTest, MisusesAreFatal) {
    fiber = fiber_create(counting_entry, nullptr);
    ASSERT_NE(fiber, nullptr);
    Fiber bogus{};
    EXPECT_DEATH(fiber_switch(&bogus), "\\[fiber\\] FATAL: fiber_switch with an unconverted thread or invalid target");
    EXPECT_DEATH(
        {
            s_current = nullptr;
            fiber_switch(fiber);
        },
        "fiber_switch with an unconverted thread or invalid target");
    // A copy of the thread's fiber passes the validity check, so it is the kind of switch, thread
    // to thread, that is refused.
    Fiber other_thread = *s_main_fiber;
    EXPECT_DEATH(fiber_switch(&other_thread), "unsupported switch \\(only thread <-> created fiber\\)");
    EXPECT_DEATH(as_created("fiber_reset"), "\\[fiber\\] FATAL: fiber_reset on the currently running fiber");
    int once = 1;
    Fiber *returning = fiber_create(counting_entry, &once);
    ASSERT_NE(returning, nullptr);
    EXPECT_DEATH(fiber_switch(returning), "fiber entry returned \\(it is contracted to loop forever\\)");
    // Only the child process died; here the fiber is still suspended and must be freed.
    fiber_destroy(returning);
}

// The restart is expected to end the process; the loop merely keeps the entry from returning.
void restart_from_inside(void *) {
    glue_restart_game_fiber(0x1000);
    for (;;) fiber_switch(s_main_fiber);
}

void switch_to_other(void *arg) {
    fiber_switch(static_cast<Fiber *>(arg));
    for (;;) fiber_switch(s_main_fiber);
}

TEST_F(FiberTest, RestartOffTheSchedulerAborts) {
    fiber = fiber_create(restart_from_inside, nullptr);
    ASSERT_NE(fiber, nullptr);
    EXPECT_DEATH(fiber_switch(fiber), "glue: glue_restart_game_fiber called off the scheduler fiber");
}

TEST_F(FiberTest, CreatedToCreatedSwitchIsRefused) {
    Fiber *second = fiber_create(counting_entry, nullptr);
    fiber = fiber_create(switch_to_other, second);
    ASSERT_NE(fiber, nullptr);
    EXPECT_DEATH(fiber_switch(fiber), "unsupported switch");
    // TearDown knows only the fiber member, so the second one is freed here.
    fiber_destroy(second);
}

TEST_F(FiberTest, KitRefusals) {
    // A zeroed control block is refused with an error code before any context is switched.
    FiberCoro co{};
    EXPECT_EQ(fiber_coro_resume(&co), kCoroInvalidCoroutine);
    EXPECT_EQ(fiber_coro_yield(&co), kCoroInvalidCoroutine);
    EXPECT_STREQ(fiber_coro_error_message(kCoroInvalidCoroutine, false), "attempt to resume an invalid coroutine");
    EXPECT_STREQ(fiber_coro_error_message(kCoroInvalidCoroutine, true), "attempt to yield an invalid coroutine");
    fiber = fiber_create(counting_entry, nullptr);
    ASSERT_NE(fiber, nullptr);
    EXPECT_EQ(fiber_coro_yield(fiber->coro), kCoroStackOverflow) << "yielding from outside its stack";
    EXPECT_STREQ(fiber_coro_error_message(kCoroStackOverflow, true),
                 "coroutine stack overflow, try increasing the stack size");
}

// Recursion to a depth set by the test; the deepest byte it wrote is taken
// from the addresses of its own frames, not from the mark under test.
size_t s_depth_wanted;
// Lowest frame address seen so far, hence the deepest. It only falls until a test sets it back to
// stack_high.
uintptr_t s_deepest;

// Uses a little over 1 KiB of stack per level. OR-ing in 1 keeps the fill from being zero, as the
// cast alone would make it at level 256, so written stack never looks untouched.
__attribute__((noinline)) void burrow(size_t levels) {
    volatile uint8_t frame[1024];
    for (size_t i = 0; i < sizeof frame; ++i) frame[i] = static_cast<uint8_t>(levels | 1);
    if (reinterpret_cast<uintptr_t>(&frame[0]) < s_deepest) s_deepest = reinterpret_cast<uintptr_t>(&frame[0]);
    if (levels > 1) burrow(levels - 1);
    // A write after the recursive call keeps this frame alive and rules out a tail call. At the
    // deepest level it clears index 1, so frame[0], the lowest byte, keeps its nonzero fill.
    frame[levels % sizeof frame] = 0;
}

void burrowing_entry(void *) {
    for (;;) {
        if (s_depth_wanted) burrow(s_depth_wanted / 1024);
        fiber_switch(s_main_fiber);
    }
}

// Returns the deepest reach since s_deepest was last reset, not that of this run alone: after four
// MiB, a 16 KiB run still returns the four MiB figure, as the mark should.
size_t burrow_to(Fiber *fiber, size_t bytes) {
    s_depth_wanted = bytes;
    fiber_switch(fiber);
    return reinterpret_cast<uintptr_t>(fiber->stack_high) - s_deepest;
}

TEST_F(FiberTest, StackHighWaterFollowsTheDeepestUse) {
    fiber = fiber_create(burrowing_entry, nullptr);
    ASSERT_NE(fiber, nullptr);
    EXPECT_EQ(fiber_stack_high_water(fiber), 0u) << "nothing ran yet";
    EXPECT_EQ(fiber_stack_high_water(s_main_fiber), 0u);
    s_deepest = reinterpret_cast<uintptr_t>(fiber->stack_high);
    // Near the top, then deep beneath where the first run reached, then
    // shallow again (the mark keeps the deepest), then deeper still.
    struct Step {
        const char *name;
        size_t bytes;
    };
    const Step steps[] = {
        {"shallow", 48 * 1024}, {"four MiB", 4u << 20}, {"shallow again", 16 * 1024}, {"nine MiB", 9u << 20},
        {"idle", 0},            {"nine MiB again", 9u << 20},
    };
    constexpr size_t kSlack = 8192;  // the switch's own frames beneath the entry
    for (const Step &step : steps) {
        const size_t reached = burrow_to(fiber, step.bytes);
        const size_t mark = fiber_stack_high_water(fiber);
        EXPECT_GE(mark, reached) << step.name;
        EXPECT_LE(mark, reached + kSlack) << step.name;
        EXPECT_EQ(fiber_stack_high_water(fiber), mark) << step.name << ": a second query reads the same";
    }

    // A restart in place starts the mark again.
    ASSERT_EQ(fiber_reset(fiber, burrowing_entry, nullptr), kCoroOk);
    EXPECT_EQ(fiber_stack_high_water(fiber), 0u);
    // Must be reset together with the fiber, or reached would still hold the nine MiB depth and
    // the new mark would fall short of it.
    s_deepest = reinterpret_cast<uintptr_t>(fiber->stack_high);
    const size_t reached = burrow_to(fiber, 32 * 1024);
    EXPECT_GE(fiber_stack_high_water(fiber), reached);
    EXPECT_LE(fiber_stack_high_water(fiber), reached + kSlack);
}

}  // namespace
