/*
 * Runs one task at a time on a thread and, built on that, writes copies of a memory block through
 * a store function without holding up the caller. A submit copies the block to pending and starts
 * the job; a later poll, submit, wait or destroy collects it on the caller's thread, updates
 * committed and runs the callback. While a job runs, the owner leaves pending and job_result
 * alone. A failed write is sticky and ends that record's use. Nothing here locks, so one thread at
 * a time may use an object.
 */
#include "worker.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

struct tarvex_worker {
    std::thread thread;
    // Set with release by the thread and read with acquire by tarvex_worker_busy; escaped needs no
    // atomic because the owner reads it after joining.
    std::atomic<bool> done{true};
    std::exception_ptr escaped;
    bool started = false;
};

static std::atomic<bool> s_fail_thread_start{false};

void tarvex_worker_fail_thread_start(int fail) { s_fail_thread_start.store(fail != 0); }

tarvex_worker *tarvex_worker_create(void) { return new (std::nothrow) tarvex_worker; }

void tarvex_worker_join(tarvex_worker *w) {
    if (!w || !w->started) return;
    w->thread.join();
    // Both started and escaped are reset before the rethrow, so the worker can take another task
    // and the same exception is not thrown twice.
    w->started = false;
    if (w->escaped) {
        std::exception_ptr e = w->escaped;
        w->escaped = nullptr;
        std::rethrow_exception(e);
    }
}

void tarvex_worker_start(tarvex_worker *w, void (*function)(void *), void *argument) {
    if (!w) {
        function(argument);
        return;
    }
    tarvex_worker_join(w);
    w->done.store(false, std::memory_order_relaxed);
    try {
        if (s_fail_thread_start.load()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        w->thread = std::thread([w, function, argument] {
            try {
                function(argument);
            } catch (...) {
                w->escaped = std::current_exception();
            }
            w->done.store(true, std::memory_order_release);
        });
        w->started = true;
    } catch (const std::system_error &) {
        // No thread could be started: the task runs right here, and its exceptions go straight to
        // the caller.
        w->done.store(true, std::memory_order_relaxed);
        function(argument);
    }
}

int tarvex_worker_busy(tarvex_worker *w) {
    if (!w || !w->started) return 0;
    return w->done.load(std::memory_order_acquire) ? 0 : 1;
}

void tarvex_worker_destroy(tarvex_worker *w) {
    if (!w) return;
    try {
        tarvex_worker_join(w);
    } catch (...) {
        delete w;
        throw;
    }
    delete w;
}

// --- background persistence ---

void persist_job(void *arg) {
    tarvex_persist *p = static_cast<tarvex_persist *>(arg);
    p->job_result = p->store(p->path, p->pending, static_cast<size_t>(p->length)) ? 1u : 0u;
}

tarvex_persist *tarvex_persist_create(const char *path, const void *data, size_t length,
                                      tarvex_persist_store_fn store) {
    if (!path || !path[0] || length == 0 || !data || !store) return nullptr;
    const uint64_t limit = (uint64_t{1} << 63) - 41;
    if (static_cast<uint64_t>(length) > limit) return nullptr;
    if (length > (SIZE_MAX - sizeof(tarvex_persist)) / 2) return nullptr;
    // One zeroed block holds the record and both copies: for length 8192, committed begins right
    // after the record and pending 8192 bytes later. The test above keeps this sum from wrapping.
    tarvex_persist *p = static_cast<tarvex_persist *>(calloc(1, sizeof(tarvex_persist) + 2 * length));
    if (!p) return nullptr;
    size_t plen = strlen(path);
    p->path = static_cast<char *>(malloc(plen + 1));
    if (!p->path) {
        free(p);
        return nullptr;
    }
    memcpy(p->path, path, plen + 1);
    p->store = store;
    p->length = length;
    p->committed = reinterpret_cast<uint8_t *>(p + 1);
    p->pending = p->committed + length;
    memcpy(p->committed, data, length);
    return p;
}

void tarvex_persist_on_completed(tarvex_persist *p, tarvex_persist_completed_fn callback, void *user) {
    if (!p) return;
    p->completed = callback;
    p->completed_user = user;
}

// 0 when the collected write failed.
static int collect(tarvex_persist *p) {
    // 1 also covers nothing to collect and a write still running; just a finished, failed write
    // gives 0.
    if (!p->busy || tarvex_worker_busy(p->worker)) return 1;
    tarvex_worker_join(p->worker);
    p->busy = 0;
    if (p->job_result == 0) {
        p->failed = 1;
        return 0;
    }
    memcpy(p->committed, p->pending, static_cast<size_t>(p->length));
    if (p->completed) p->completed(p->path, p->committed, static_cast<size_t>(p->length), p->completed_user);
    return 1;
}

int tarvex_persist_poll(tarvex_persist *p) {
    if (!p) return 0;
    collect(p);
    return p->failed ? 0 : 1;
}

static void start_write(tarvex_persist *p, const void *data) {
    // worker_created is set even when creation returned null, so it is tried once; the job then
    // runs on the calling thread.
    if (!p->worker_created) {
        p->worker = tarvex_worker_create();
        p->worker_created = 1;
    }
    // Copied before the thread starts, so the caller may go on changing its data.
    memcpy(p->pending, data, static_cast<size_t>(p->length));
    p->busy = 1;
    p->job_result = 0;
    tarvex_worker_start(p->worker, persist_job, p);
}

static int submit(tarvex_persist *p, const void *data, bool force) {
    if (!p || !data) return -1;
    if (p->busy) {
        if (!collect(p) || p->failed) return -1;
        if (p->busy) return 0;
    } else if (p->failed) {
        return -1;
    }
    if (!force && memcmp(data, p->committed, static_cast<size_t>(p->length)) == 0) return 1;
    start_write(p, data);
    // A job that ran on the calling thread is already finished, so this poll reports its failure
    // at once.
    return tarvex_persist_poll(p) ? 1 : -1;
}

int tarvex_persist_submit(tarvex_persist *p, const void *data) { return submit(p, data, false); }

int tarvex_persist_submit_force(tarvex_persist *p, const void *data) { return submit(p, data, true); }

// Blocks until a running write is done, then collects it.
static int join_and_collect(tarvex_persist *p) {
    tarvex_worker_join(p->worker);
    return collect(p);
}

int tarvex_persist_wait(tarvex_persist *p) {
    if (!p) return 0;
    join_and_collect(p);
    return p->failed ? 0 : 1;
}

int tarvex_persist_flush(tarvex_persist *p, const void *data) {
    if (!p || !data) return 0;
    join_and_collect(p);
    if (p->failed) return 0;
    if (memcmp(data, p->committed, static_cast<size_t>(p->length)) != 0) {
        start_write(p, data);
        if (!tarvex_persist_poll(p)) return 0;
    }
    tarvex_worker_join(p->worker);
    return tarvex_persist_poll(p);
}

int tarvex_persist_destroy(tarvex_persist *p) {
    if (!p) return 1;
    // The thread uses the record, so it is joined before anything is freed.
    int collected = join_and_collect(p);
    int result = collected && !p->failed;
    tarvex_worker_destroy(p->worker);
    free(p->path);
    free(p);
    return result;
}
