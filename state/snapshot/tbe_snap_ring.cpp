#include "tbe_snap_ring.h"

#include <cstdlib>
#include <cstring>

namespace {

// Same tick, else a free slot from the cursor, else the oldest tick (the
// highest index among equals). Sets *same when the tick was already held.
int choose_target(const tbe_snap_ring *r, uint32_t tick, bool *same) {
    *same = false;
    for (uint32_t i = 0; i < r->count; ++i) {
        if (r->slots[i].used && r->slots[i].tick == tick) {
            *same = true;
            return static_cast<int>(i);
        }
    }
    if (r->used < r->count) {
        for (uint32_t k = 0; k < r->count; ++k) {
            const uint32_t i = (r->cursor + k) % r->count;
            if (!r->slots[i].used) return static_cast<int>(i);
        }
        return -1;
    }
    int best = -1;
    for (uint32_t i = 0; i < r->count; ++i) {
        if (!r->slots[i].used) continue;
        if (best < 0 || r->slots[i].tick <= r->slots[best].tick) best = static_cast<int>(i);
    }
    return best;
}

void empty_slot(tbe_snap_ring *r, tbe_snap_slot *s) {
    std::free(s->data);
    *s = tbe_snap_slot{};
    if (r->used > 0) r->used--;
}

}  // namespace

tbe_snap_ring *tbe_snap_ring_create(uint32_t count) {
    const uint32_t n = count == 0 ? kSnapRingDefault : count > kSnapRingMax ? kSnapRingMax : count;
    auto *r = static_cast<tbe_snap_ring *>(std::calloc(1, sizeof(tbe_snap_ring)));
    if (!r) return nullptr;
    r->slots = static_cast<tbe_snap_slot *>(std::calloc(n, sizeof(tbe_snap_slot)));
    if (!r->slots) {
        std::free(r);
        return nullptr;
    }
    r->count = n;
    return r;
}

void tbe_snap_ring_destroy(tbe_snap_ring *r) {
    if (!r) return;
    for (uint32_t i = 0; i < r->count; ++i) std::free(r->slots[i].data);
    std::free(r->spare.data);
    std::free(r->slots);
    std::free(r);
}

void tbe_snap_ring_clear(tbe_snap_ring *r) {
    if (!r) return;
    for (uint32_t i = 0; i < r->count; ++i) {
        std::free(r->slots[i].data);
        r->slots[i] = tbe_snap_slot{};
    }
    std::free(r->spare.data);
    r->spare = tbe_snap_slot{};
    r->used = 0;
    r->cursor = 0;
}

uint32_t tbe_snap_ring_depth(const tbe_snap_ring *r) { return r ? r->count : 0; }
uint32_t tbe_snap_ring_count(const tbe_snap_ring *r) { return r ? r->used : 0; }

int tbe_snap_ring_has(const tbe_snap_ring *r, uint32_t tick) {
    if (!r) return 0;
    for (uint32_t i = 0; i < r->count; ++i)
        if (r->slots[i].used && r->slots[i].tick == tick) return 1;
    return 0;
}

int tbe_snap_ring_store(tbe_snap_ring *r, uint32_t tick, uint8_t *data, uint64_t size) {
    if (!r || !data || size == 0) return 0;
    if (r->count == 0) {
        std::free(data);
        return 0;
    }
    bool same;
    const int t = choose_target(r, tick, &same);
    if (t < 0) {
        std::free(data);
        return 0;
    }
    tbe_snap_slot &s = r->slots[t];
    std::free(s.data);
    if (!same) {
        if (!s.used) r->used++;
        r->cursor = (static_cast<uint32_t>(t) + 1) % r->count;
    }
    s = tbe_snap_slot{1, tick, data, size, size};
    return 1;
}

int tbe_snap_ring_save(tbe_snap_ring *r, uint32_t tick, const tbe_snap_host *host) {
    if (!r || !host || !host->save) return 0;
    uint8_t *data = nullptr;
    uint64_t size = 0;
    if (!host->save(host->user, tick, &data, &size)) return 0;
    if (!data || size == 0) {
        std::free(data);
        return 0;
    }
    return tbe_snap_ring_store(r, tick, data, size);
}

int tbe_snap_ring_capture(tbe_snap_ring *r, uint32_t tick, tbe_snap_capture_fn capture, void *user) {
    if (!r || !capture) return 0;
    tbe_snap_slot &spare = r->spare;
    uint64_t length = 0;
    if (!capture(user, tick, &spare.data, &spare.capacity, &length)) {
        spare.size = 0;
        if (!spare.data) spare.capacity = 0;
        return 0;
    }
    if (!spare.data) {
        spare.size = spare.capacity = 0;
        return 0;
    }
    if (length == 0 || length > spare.capacity) {
        spare.size = 0;
        return 0;
    }
    bool same;
    const int t = choose_target(r, tick, &same);
    if (t < 0) {
        spare.size = 0;
        return 0;
    }
    tbe_snap_slot &s = r->slots[t];
    const tbe_snap_slot old = s;
    s = tbe_snap_slot{1, tick, spare.data, length, spare.capacity};
    spare = tbe_snap_slot{0, old.tick, old.data, 0, old.data ? old.capacity : 0};
    if (!old.used) r->used++;
    if (!same) r->cursor = (static_cast<uint32_t>(t) + 1) % r->count;
    return 1;
}

const uint8_t *tbe_snap_ring_peek(const tbe_snap_ring *r, uint32_t tick, uint64_t *size) {
    if (size) *size = 0;
    if (!r) return nullptr;
    for (uint32_t i = 0; i < r->count; ++i) {
        const tbe_snap_slot &s = r->slots[i];
        if (s.used && s.tick == tick) {
            if (size) *size = s.size;
            return s.data;
        }
    }
    return nullptr;
}

int tbe_snap_ring_load(tbe_snap_ring *r, uint32_t tick, const tbe_snap_host *host) {
    if (!r || !host || !host->load) return 0;
    uint64_t size = 0;
    const uint8_t *data = tbe_snap_ring_peek(r, tick, &size);
    if (!data || size == 0) return 0;
    return host->load(host->user, tick, data, size);
}

int tbe_snap_ring_drop_tick(tbe_snap_ring *r, uint32_t tick) {
    if (!r) return 0;
    for (uint32_t i = 0; i < r->count; ++i) {
        if (r->slots[i].used && r->slots[i].tick == tick) {
            empty_slot(r, &r->slots[i]);
            return 1;
        }
    }
    return 0;
}

uint32_t tbe_snap_ring_drop_after(tbe_snap_ring *r, uint32_t tick) {
    if (!r) return 0;
    uint32_t dropped = 0;
    for (uint32_t i = 0; i < r->count; ++i) {
        if (r->slots[i].used && r->slots[i].tick > tick) {
            empty_slot(r, &r->slots[i]);
            dropped++;
        }
    }
    return dropped;
}

uint32_t tbe_snap_ring_oldest_tick(const tbe_snap_ring *r) {
    if (!r) return 0;
    bool any = false;
    uint32_t t = 0;
    for (uint32_t i = 0; i < r->count; ++i)
        if (r->slots[i].used && (!any || r->slots[i].tick < t)) t = r->slots[i].tick, any = true;
    return t;
}

uint32_t tbe_snap_ring_newest_tick(const tbe_snap_ring *r) {
    if (!r) return 0;
    uint32_t t = 0;
    for (uint32_t i = 0; i < r->count; ++i)
        if (r->slots[i].used && r->slots[i].tick > t) t = r->slots[i].tick;
    return t;
}
