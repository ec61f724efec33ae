// One-task background runner, and on top of it the background persistence of
// a fixed-size block of memory to a file through a store function.
#pragma once

#include <cstddef>
#include <cstdint>

// --- one-task worker ---
struct tarvex_worker;

tarvex_worker *tarvex_worker_create(void);
// Runs function(argument) on a thread of its own after joining any earlier
// task; on the calling thread when the worker is null or no thread can start.
void tarvex_worker_start(tarvex_worker *worker, void (*function)(void *), void *argument);
int tarvex_worker_busy(tarvex_worker *worker);
// Waits for the task and empties the worker; rethrows what escaped the task.
void tarvex_worker_join(tarvex_worker *worker);
void tarvex_worker_destroy(tarvex_worker *worker);

// Test seam: makes every thread start fail as if the platform had refused it.
void tarvex_worker_fail_thread_start(int fail);

// --- background persistence ---
typedef int (*tarvex_persist_store_fn)(const char *path, const void *data, size_t length);
typedef void (*tarvex_persist_completed_fn)(const char *path, const void *data, size_t length, void *user);

struct tarvex_persist {
    tarvex_worker *worker;  // made on the first write; may stay null
    tarvex_persist_store_fn store;
    tarvex_persist_completed_fn completed;
    void *completed_user;
    char *path;
    uint64_t length;
    uint8_t *committed;  // the block as last written successfully
    uint8_t *pending;    // the block being written
    uint32_t busy;
    uint32_t job_result;
    uint32_t failed;  // sticky
    uint32_t worker_created;
};

tarvex_persist *tarvex_persist_create(const char *path, const void *data, size_t length,
                                      tarvex_persist_store_fn store);
void tarvex_persist_on_completed(tarvex_persist *record, tarvex_persist_completed_fn callback, void *user);
// 1 while no failure is recorded; collects a finished write without waiting.
int tarvex_persist_poll(tarvex_persist *record);
// 1 started (or nothing to do), 0 a write is still running, -1 failure.
int tarvex_persist_submit(tarvex_persist *record, const void *data);
int tarvex_persist_submit_force(tarvex_persist *record, const void *data);
int tarvex_persist_wait(tarvex_persist *record);
// Synchronous write of data when it differs from the committed copy.
int tarvex_persist_flush(tarvex_persist *record, const void *data);
int tarvex_persist_destroy(tarvex_persist *record);
void persist_job(void *record);
