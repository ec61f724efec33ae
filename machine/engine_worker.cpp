/*
 * Runs one job at a time on a second SDL thread beside the caller's. The slot is emptied only
 * after its job has run, so an empty slot means finished work, and that is what submit, join and
 * destroy wait for. One mutex guards the slot, the stop flag and the counter, and one condition
 * variable wakes both sides.
 */
#include "engine_worker.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

EngineWorker *s_shadow_worker;
EngineExecutor s_executor;
void *s_executor_context;

int worker_main(void *data) {
    auto *w = static_cast<EngineWorker *>(data);
    SDL_LockMutex(w->mutex);
    for (;;) {
        if (!w->job) {
            if (w->stop) break;
            SDL_CondWait(w->cond, w->mutex);
            continue;
        }
        if (w->stop) break;  // a job still in the slot is dropped
        EngineJob job = w->job;
        void *arg = w->arg;
        // Unlocked while the job runs, but the job stays in the slot, so submit and join keep
        // waiting.
        SDL_UnlockMutex(w->mutex);
        job(arg);
        SDL_LockMutex(w->mutex);
        w->completed++;
        w->job = nullptr;
        w->arg = nullptr;
        SDL_CondBroadcast(w->cond);
    }
    SDL_UnlockMutex(w->mutex);
    return 0;
}

EngineWorker *genesis_worker_create(void) {
    if (SDL_GetCPUCount() <= 1) return nullptr;
    auto *w = static_cast<EngineWorker *>(calloc(1, sizeof(EngineWorker)));
    if (!w) return nullptr;
    w->mutex = SDL_CreateMutex();
    // Each step needs the one before, so testing the thread alone covers all three. The zeroed
    // slot and stop flag are ready before the thread starts.
    w->cond = w->mutex ? SDL_CreateCond() : nullptr;
    w->thread = w->cond ? SDL_CreateThread(worker_main, "Genesis engine work", w) : nullptr;
    if (!w->thread) {
        if (w->cond) SDL_DestroyCond(w->cond);
        if (w->mutex) SDL_DestroyMutex(w->mutex);
        free(w);
        return nullptr;
    }
    return w;
}

// Call with the mutex held; the wait releases it so the worker can finish.
static void wait_slot_empty(EngineWorker *w) {
    while (w->job) SDL_CondWait(w->cond, w->mutex);
}

void genesis_worker_submit(EngineWorker *w, EngineJob job, void *arg) {
    SDL_LockMutex(w->mutex);
    wait_slot_empty(w);
    w->job = job;
    w->arg = arg;
    SDL_CondSignal(w->cond);
    SDL_UnlockMutex(w->mutex);
}

void genesis_worker_join(EngineWorker *w) {
    SDL_LockMutex(w->mutex);
    wait_slot_empty(w);
    SDL_UnlockMutex(w->mutex);
}

uint64_t genesis_worker_completed(EngineWorker *w) {
    SDL_LockMutex(w->mutex);
    uint64_t n = w->completed;
    SDL_UnlockMutex(w->mutex);
    return n;
}

void genesis_worker_destroy(EngineWorker *w) {
    if (!w) return;
    SDL_LockMutex(w->mutex);
    // The last job must finish before `stop` is set, since the worker drops a job it finds
    // afterwards.
    wait_slot_empty(w);
    w->stop = 1;
    SDL_CondBroadcast(w->cond);
    SDL_UnlockMutex(w->mutex);
    SDL_WaitThread(w->thread, nullptr);
    SDL_DestroyCond(w->cond);
    SDL_DestroyMutex(w->mutex);
    free(w);
}

// Returns only once both jobs are done, so their arguments may live on the caller's stack. Without
// a worker the shadow job runs first, on the calling thread.
void execute_shadow_jobs(EngineJob main_job, void *main_arg, EngineJob shadow_job, void *shadow_arg, void *worker) {
    auto *w = static_cast<EngineWorker *>(worker);
    if (shadow_job && w) {
        genesis_worker_submit(w, shadow_job, shadow_arg);
        main_job(main_arg);
        genesis_worker_join(w);
    } else if (shadow_job) {
        shadow_job(shadow_arg);
        main_job(main_arg);
    } else {
        main_job(main_arg);
        if (w) genesis_worker_join(w);
    }
}

void shadow_worker_cleanup(void) {
    // The executor is withdrawn before the worker it points to is freed.
    s_executor = nullptr;
    s_executor_context = nullptr;
    if (s_shadow_worker) {
        fprintf(stderr, "[Engine work] mode=shadow completed=%llu\n",
                (unsigned long long)genesis_worker_completed(s_shadow_worker));
        genesis_worker_destroy(s_shadow_worker);
    }
    s_shadow_worker = nullptr;
}

bool genesis_install_shadow_worker(void) {
    EngineWorker *w = genesis_worker_create();
    if (!w) return false;
    s_shadow_worker = w;
    s_executor_context = w;
    s_executor = execute_shadow_jobs;
    atexit(shadow_worker_cleanup);
    return true;
}
