// A worker thread with one job slot, for jobs worth running beside the main
// thread (the shadow FM chip's frame, background file writes).
#pragma once

#include <cstdint>

#include "engine_job.h"

struct SDL_Thread;
struct SDL_mutex;
struct SDL_cond;

struct EngineWorker {
    SDL_Thread *thread;
    SDL_mutex *mutex;  // guards the slot, the stop flag and the count
    SDL_cond *cond;    // signalled on every change of the slot
    EngineJob job;     // null when the slot is empty
    void *arg;
    int32_t stop;
    uint64_t completed;
};

extern EngineWorker *s_shadow_worker;
extern EngineExecutor s_executor;
extern void *s_executor_context;

// Null on a single-processor machine or when anything cannot be made.
EngineWorker *genesis_worker_create(void);
int worker_main(void *worker);
// Waits for a free slot, then hands the job over.
void genesis_worker_submit(EngineWorker *worker, EngineJob job, void *arg);
// Waits until the slot is empty again.
void genesis_worker_join(EngineWorker *worker);
// Waits for the slot, stops the thread and frees the worker.
void genesis_worker_destroy(EngineWorker *worker);
uint64_t genesis_worker_completed(EngineWorker *worker);

void execute_shadow_jobs(EngineJob main_job, void *main_arg, EngineJob shadow_job, void *shadow_arg, void *worker);
void shadow_worker_cleanup(void);
// Host start-up: a worker for the shadow FM job (the host leaves it out when
// its "GENESIS_ENGINE_WORKERS" says so). True when the executor was installed.
bool genesis_install_shadow_worker(void);
