/*
 * Collects appended bytes in memory and writes each full buffer to its file, through a worker or,
 * without one, on the calling thread. Bytes go from genesis_host_stream_write to hand_over, which
 * swaps the two buffers, then to write_job; collect takes in the outcome before the next swap, so
 * a stream has at most one buffer in flight. Open streams form a list that the flush of all
 * streams and the exit handler walk.
 */
#include "host_stream.h"

#include <cstdlib>
#include <cstring>

genesis_host_stream *s_streams;
static bool s_exit_registered;
static const HostStreamWorkerOps *s_worker_ops;

// Only the pointer is kept, and it is used again for submit, join and destroy, so the table must
// stay valid and installed while a stream has a worker.
void genesis_host_stream_set_worker_ops(const HostStreamWorkerOps *ops) { s_worker_ops = ops; }

void write_job(void *arg) {
    genesis_host_stream *s = static_cast<genesis_host_stream *>(arg);
    size_t n = s->inflight_length ? fwrite(s->inflight_data, 1, s->inflight_length, s->file) : 0;
    s->result = (n == s->inflight_length && !ferror(s->file)) ? 1u : 0u;
}

static void hand_over(genesis_host_stream *s) {
    s->inflight_length = s->fill;
    s->fill = 0;
    s->inflight_data = s->buffers[s->active];
    s->active ^= 1u;
    s->result = 0;
    s->in_flight = 1;
    if (s->worker)
        s_worker_ops->submit(s->worker, write_job, s);
    else
        write_job(s);
}

static void collect(genesis_host_stream *s) {
    // The join comes first: until it returns, write_job may still be reading the in-flight fields
    // and setting the result.
    if (s->worker) s_worker_ops->join(s->worker);
    s->in_flight = 0;
    s->inflight_length = 0;
    if (s->result == 0) {
        s->error = 1;
        s->failed = 1;
    }
}

genesis_host_stream *genesis_host_stream_create(FILE *file) {
    void *block = calloc(1, sizeof(genesis_host_stream) + 2 * kHostStreamCapacity);
    if (!block) return nullptr;
    if (!s_exit_registered) {
        if (atexit(drain_at_exit) != 0) {
            free(block);
            return nullptr;
        }
        s_exit_registered = true;
    }
    genesis_host_stream *s = static_cast<genesis_host_stream *>(block);
    uint8_t *bytes = reinterpret_cast<uint8_t *>(s + 1);
    s->file = file;
    s->capacity = kHostStreamCapacity;
    s->buffers[0] = bytes;
    s->buffers[1] = bytes + kHostStreamCapacity;
    s->worker = s_worker_ops ? s_worker_ops->create() : nullptr;
    s->next = s_streams;
    s_streams = s;
    return s;
}

void genesis_host_stream_write(genesis_host_stream *s, const void *data, size_t length) {
    if (!s || s->error) return;
    const uint8_t *src = static_cast<const uint8_t *>(data);
    while (length > 0) {
        uint64_t room = s->capacity - s->fill;
        // Takes what fits. On an empty stream, 300000 bytes split into 262144, which fill one
        // buffer and are handed over, and 37856, which wait in the other.
        size_t n = length < room ? length : static_cast<size_t>(room);
        memcpy(s->buffers[s->active] + s->fill, src, n);
        s->fill += n;
        src += n;
        length -= n;
        if (s->fill < s->capacity) return;
        if (s->in_flight) {
            collect(s);
            if (s->failed) return;
        }
        if (s->failed) return;
        hand_over(s);
    }
}

static int flush_one(genesis_host_stream *s) {
    int ok = 1;
    if (s->in_flight) {
        collect(s);
        if (s->failed) ok = 0;
    }
    // Catches a failure that an earlier append had already collected.
    if (ok && s->failed) ok = 0;
    if (ok && s->fill > 0) {
        hand_over(s);
        if (s->in_flight) collect(s);
        if (s->failed) ok = 0;
    }
    // Nothing is in flight by now, so this thread can use the file without meeting the worker.
    if (fflush(s->file) != 0 || ferror(s->file)) s->error = 1;
    return ok && !s->error;
}

int genesis_host_stream_flush_all(void) {
    int all = 1;
    for (genesis_host_stream *s = s_streams; s; s = s->next)
        if (!flush_one(s)) all = 0;
    return all;
}

int genesis_host_stream_destroy(genesis_host_stream *s) {
    if (!s) return 1;
    int ok = flush_one(s);
    if (s->worker) {
        s_worker_ops->destroy(s->worker);
        s->worker = nullptr;
    }
    for (genesis_host_stream **link = &s_streams; *link; link = &(*link)->next) {
        if (*link == s) {
            *link = s->next;
            break;
        }
    }
    free(s);
    return ok;
}

void drain_at_exit(void) {
    // Destroying a stream unlinks it from the head, which is what ends this loop.
    while (s_streams) {
        if (!genesis_host_stream_destroy(s_streams)) fputs("[host-stream] file write failed at exit\n", stderr);
    }
}
