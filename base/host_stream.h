// Append-only writer for files that receive a steady flow of bytes while the
// game runs (WAV capture, raw sample dumps). Two buffers: the producer fills
// one while an engine worker writes the other, so the frame loop waits for the
// disk only when it wraps onto a buffer whose write is still running.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine_job.h"

struct EngineWorker;

// The engine worker's operations. The stream library does not link the
// machine core, so the host installs these (genesis_worker_create,
// genesis_worker_submit, genesis_worker_join, genesis_worker_destroy) once at
// start-up. Without them, or when `create` gives null, full buffers are
// written on the producer's thread.
struct HostStreamWorkerOps {
    EngineWorker *(*create)(void);
    void (*submit)(EngineWorker *worker, EngineJob job, void *arg);  // waits for a free slot
    void (*join)(EngineWorker *worker);                              // waits for an empty slot
    void (*destroy)(EngineWorker *worker);  // waits, stops the thread, frees
};
void genesis_host_stream_set_worker_ops(const HostStreamWorkerOps *ops);

inline constexpr uint64_t kHostStreamCapacity = 262144;

struct genesis_host_stream {
    FILE *file;                 // not owned: the creator opens and closes it
    EngineWorker *worker;       // null: buffers are written on the producer's thread
    genesis_host_stream *next;  // list of open streams, newest first
    uint64_t capacity;
    uint64_t fill;              // bytes in the active buffer
    uint64_t inflight_length;   // bytes of the buffer handed to the worker
    uint32_t active;            // buffer being filled, 0 or 1
    uint32_t result;            // last buffer write: 1 whole, 0 failed
    uint32_t error;             // sticky: appends are ignored
    uint32_t failed;            // sticky: no further buffer is handed over
    uint32_t in_flight;
    uint8_t *buffers[2];        // behind the record, same allocation
    uint8_t *inflight_data;
};
static_assert(sizeof(genesis_host_stream) == 96);
static_assert(offsetof(genesis_host_stream, capacity) == 24);
static_assert(offsetof(genesis_host_stream, active) == 48);
static_assert(offsetof(genesis_host_stream, buffers) == 72);

extern genesis_host_stream *s_streams;

// Null when memory or the exit handler cannot be had (write the file directly then).
genesis_host_stream *genesis_host_stream_create(FILE *file);
void genesis_host_stream_write(genesis_host_stream *stream, const void *data, size_t length);
// 1 when every open stream wrote everything without error; streams stay open.
int genesis_host_stream_flush_all(void);
// Writes what is left, stops the worker, unlinks and frees the stream; the file
// stays open. 0 when any write of this stream failed; 1 for null.
int genesis_host_stream_destroy(genesis_host_stream *stream);
// Exit handler: destroys every open stream.
void drain_at_exit(void);
// The worker's job: writes the in-flight buffer.
void write_job(void *stream);
