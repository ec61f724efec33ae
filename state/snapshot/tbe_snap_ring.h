// A bounded set of snapshots tagged with a tick, for rewinding. The ring
// knows nothing of their contents: bytes come from a capture or host
// callback and leave through peek or a load callback. A steady stream of
// captures of one size allocates nothing (evicted buffers become the spare).
// Every function accepts a null ring and then does nothing and returns 0.
#pragma once

#include <cstddef>
#include <cstdint>

struct tbe_snap_slot {
    uint32_t used;
    uint32_t tick;
    uint8_t *data;
    uint64_t size;
    uint64_t capacity;
};

struct tbe_snap_ring {
    tbe_snap_slot *slots;
    uint32_t count;  // N, 1 to 512
    uint32_t used;
    uint32_t cursor;
    tbe_snap_slot spare;
};

struct tbe_snap_host {
    void *user;
    // A new snapshot in a malloc'd buffer whose ownership passes to the ring.
    int (*save)(void *user, uint32_t tick, uint8_t **data, uint64_t *size);
    int (*load)(void *user, uint32_t tick, const uint8_t *data, uint64_t size);
};

typedef int (*tbe_snap_capture_fn)(void *user, uint32_t tick, uint8_t **buffer, uint64_t *capacity,
                                   uint64_t *length);

inline constexpr uint32_t kSnapRingDefault = 40;
inline constexpr uint32_t kSnapRingMax = 512;

tbe_snap_ring *tbe_snap_ring_create(uint32_t count);
void tbe_snap_ring_destroy(tbe_snap_ring *ring);
void tbe_snap_ring_clear(tbe_snap_ring *ring);
uint32_t tbe_snap_ring_depth(const tbe_snap_ring *ring);
uint32_t tbe_snap_ring_count(const tbe_snap_ring *ring);
int tbe_snap_ring_has(const tbe_snap_ring *ring, uint32_t tick);
// Takes ownership of data (malloc'd) unless data is null or size 0.
int tbe_snap_ring_store(tbe_snap_ring *ring, uint32_t tick, uint8_t *data, uint64_t size);
int tbe_snap_ring_save(tbe_snap_ring *ring, uint32_t tick, const tbe_snap_host *host);
int tbe_snap_ring_capture(tbe_snap_ring *ring, uint32_t tick, tbe_snap_capture_fn capture, void *user);
// The stored bytes, owned by the ring; null (size 0) when the tick is absent.
const uint8_t *tbe_snap_ring_peek(const tbe_snap_ring *ring, uint32_t tick, uint64_t *size);
int tbe_snap_ring_load(tbe_snap_ring *ring, uint32_t tick, const tbe_snap_host *host);
int tbe_snap_ring_drop_tick(tbe_snap_ring *ring, uint32_t tick);
uint32_t tbe_snap_ring_drop_after(tbe_snap_ring *ring, uint32_t tick);
uint32_t tbe_snap_ring_oldest_tick(const tbe_snap_ring *ring);
uint32_t tbe_snap_ring_newest_tick(const tbe_snap_ring *ring);
