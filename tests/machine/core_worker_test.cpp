// The engine worker's one-slot protocol and the shadow-job executor.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>

#include "engine_worker.h"

namespace {

// Shared by the jobs and the test body, which may run at the same time, hence atomic.
std::atomic<int> s_running{0};
std::atomic<int> s_overlap{0};
std::atomic<int> s_done{0};

void slow_job(void *arg) {
    // fetch_add returns the count before the increment: a job entering alone sees 0, while one
    // entering during another's delay sees 1 and records an overlap.
    if (s_running.fetch_add(1) != 0) s_overlap++;
    // The delay holds the job open, so a submit or an executor that did not wait would show up in
    // the checks.
    SDL_Delay(20);
    *static_cast<int *>(arg) += 1;
    s_running.fetch_sub(1);
    s_done++;
}

void add_job(void *arg) { *static_cast<int *>(arg) += 10; }

TEST(EngineWorker, SubmitWaitsForThePreviousJob) {
    EngineWorker *w = genesis_worker_create();
    if (!w) GTEST_SKIP() << "single-processor machine: no worker is made";
    int a = 0, b = 0;
    s_done = 0;
    genesis_worker_submit(w, slow_job, &a);
    genesis_worker_submit(w, slow_job, &b);  // waits for the first
    // a and b are plain ints, so they are read only after the join; the second job can still be
    // running when its submit returns.
    genesis_worker_join(w);
    EXPECT_EQ(s_overlap.load(), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(genesis_worker_completed(w), 2u);
    genesis_worker_destroy(w);
}

TEST(EngineWorker, ExecutorGivesTheSameResultWithOrWithoutWorker) {
    int main_out = 0, shadow_out = 0;
    execute_shadow_jobs(add_job, &main_out, slow_job, &shadow_out, nullptr);
    EXPECT_EQ(main_out, 10);
    EXPECT_EQ(shadow_out, 1);
    EngineWorker *w = genesis_worker_create();
    if (!w) GTEST_SKIP() << "single-processor machine";
    execute_shadow_jobs(add_job, &main_out, slow_job, &shadow_out, w);
    EXPECT_EQ(main_out, 20);
    EXPECT_EQ(shadow_out, 2) << "the executor returns only after the shadow job";
    // Without a shadow job the worker gets nothing: its count stays at 1, from the call before, as
    // the first call ran without it.
    execute_shadow_jobs(add_job, &main_out, nullptr, nullptr, w);
    EXPECT_EQ(main_out, 30);
    EXPECT_EQ(genesis_worker_completed(w), 1u);
    genesis_worker_destroy(w);
}

// The switch is the host's, read once with its others (its run test switches
// the worker off with it); the machine installs what it is asked to.
TEST(EngineWorker, TheMachineReadsNoSwitch) {
    setenv("GENESIS_ENGINE_WORKERS", "off", 1);
    const bool installed = genesis_install_shadow_worker();
    // Unset ahead of the skip, which leaves the test early, so the variable never reaches later
    // tests.
    unsetenv("GENESIS_ENGINE_WORKERS");
    if (!installed) GTEST_SKIP() << "no worker on this machine";
    EXPECT_NE(s_executor, nullptr);
    shadow_worker_cleanup();
}

TEST(EngineWorker, CleanupReportsTheCompletedCount) {
    if (!genesis_install_shadow_worker()) GTEST_SKIP() << "no worker on this machine";
    int out = 0, main_out = 0;
    for (int i = 0; i < 3; i++) s_executor(add_job, &main_out, slow_job, &out, s_executor_context);
    // Capture starts after the three jobs, so the exact match covers only what the cleanup prints.
    testing::internal::CaptureStderr();
    shadow_worker_cleanup();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Engine work] mode=shadow completed=3\n");
    EXPECT_EQ(s_executor, nullptr);
    EXPECT_EQ(s_shadow_worker, nullptr);
}

}  // namespace
