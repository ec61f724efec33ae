// The rewind snapshot ring: where each snapshot goes, buffer recycling,
// drops, and the null-ring and failing-callback edges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tbe_snap_ring.h"

namespace {

// The buffer has to come from malloc because a store that returns 1 takes it over. The tests free
// it themselves only after a refused store.
uint8_t *bytes(uint8_t fill, size_t n = 16) {
    auto *p = static_cast<uint8_t *>(std::malloc(n));
    std::memset(p, fill, n);
    return p;
}

// Writes `want` bytes of the tick's low byte; grows the buffer when needed.
struct Capturer {
    uint64_t want = 32;
    int fail = 0;
    uint64_t claim = 0;  // reported length instead of want, when set
    int calls = 0;
    int allocations = 0;
};

// Follows the callback's contract: 0 means failure, 1 means success. A failure returns before the
// buffer is touched, so what the ring passed in stays valid. On success the possibly moved pointer
// and its new capacity go back through the same arguments.
int capture(void *user, uint32_t tick, uint8_t **buffer, uint64_t *capacity, uint64_t *length) {
    auto *c = static_cast<Capturer *>(user);
    c->calls++;
    if (c->fail) return 0;
    // Allocates only when the buffer offered is missing or too small, so allocations counts how
    // often the ring had no usable spare to offer.
    if (!*buffer || *capacity < c->want) {
        *buffer = static_cast<uint8_t *>(std::realloc(*buffer, c->want));
        *capacity = c->want;
        c->allocations++;
    }
    std::memset(*buffer, static_cast<int>(tick & 0xFF), c->want);
    *length = c->claim ? c->claim : c->want;
    return 1;
}

TEST(SnapRing, DepthIsClampedAndNullRingsDoNothing) {
    // Asking for 0 gives the default of 40 and 600 is cut to the limit of 512, while 1 and 512 are
    // kept as asked.
    for (auto [asked, got] : {std::pair{0u, 40u}, {600u, 512u}, {1u, 1u}, {512u, 512u}}) {
        tbe_snap_ring *r = tbe_snap_ring_create(asked);
        EXPECT_EQ(tbe_snap_ring_depth(r), got);
        tbe_snap_ring_destroy(r);
    }
    // Starts at 7 so that the 0 below proves peek writes the size even when it finds nothing.
    uint64_t size = 7;
    EXPECT_EQ(tbe_snap_ring_peek(nullptr, 1, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(tbe_snap_ring_store(nullptr, 1, nullptr, 0), 0);
    EXPECT_EQ(tbe_snap_ring_count(nullptr), 0u);
    EXPECT_EQ(tbe_snap_ring_drop_after(nullptr, 0), 0u);
    tbe_snap_ring_clear(nullptr);
    tbe_snap_ring_destroy(nullptr);
}

TEST(SnapRing, AFullRingEvictsTheOldestAndMovesTheCursorBehindIt) {
    tbe_snap_ring *r = tbe_snap_ring_create(40);
    Capturer c;
    // Ticks 1 to 40 fill slots 0 to 39, after which the cursor has wrapped to 0.
    for (uint32_t t = 1; t <= 40; ++t) ASSERT_EQ(tbe_snap_ring_capture(r, t, capture, &c), 1);
    EXPECT_EQ(tbe_snap_ring_count(r), 40u);
    EXPECT_EQ(r->cursor, 0u);
    ASSERT_EQ(tbe_snap_ring_capture(r, 41, capture, &c), 1);
    EXPECT_FALSE(tbe_snap_ring_has(r, 1));
    EXPECT_TRUE(tbe_snap_ring_has(r, 41));
    // Tick 1 sat in slot 0, so its eviction puts tick 41 there and the cursor moves on to slot 1.
    EXPECT_EQ(r->slots[0].tick, 41u);
    EXPECT_EQ(r->cursor, 1u);
    EXPECT_EQ(tbe_snap_ring_oldest_tick(r), 2u);
    EXPECT_EQ(tbe_snap_ring_newest_tick(r), 41u);
    // Steady state: evicted buffers come back as the spare.
    const int before = c.allocations;
    // Capture 41 left the evicted buffer of tick 1 as the spare, so these 158 captures can each
    // reuse the buffer evicted by the one before.
    for (uint32_t t = 42; t < 200; ++t) ASSERT_EQ(tbe_snap_ring_capture(r, t, capture, &c), 1);
    EXPECT_EQ(c.allocations, before);
    uint64_t size = 0;
    const uint8_t *p = tbe_snap_ring_peek(r, 199, &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(p[31], 199);
    tbe_snap_ring_destroy(r);
}

TEST(SnapRing, OneSlotKeepsOnlyTheNewestTick) {
    tbe_snap_ring *r = tbe_snap_ring_create(1);
    Capturer c;
    for (uint32_t t = 1; t <= 3; ++t) ASSERT_EQ(tbe_snap_ring_capture(r, t, capture, &c), 1);
    EXPECT_EQ(tbe_snap_ring_count(r), 1u);
    EXPECT_TRUE(tbe_snap_ring_has(r, 3));
    EXPECT_FALSE(tbe_snap_ring_has(r, 2));
    tbe_snap_ring_destroy(r);
}

TEST(SnapRing, EqualSmallestTicksEvictTheHigherIndex) {
    tbe_snap_ring *r = tbe_snap_ring_create(3);
    for (uint32_t t = 1; t <= 3; ++t) ASSERT_EQ(tbe_snap_ring_store(r, t, bytes(1), 16), 1);
    // The slots now hold ticks 1, 2 and 1, a tie that ordinary stores cannot produce because a
    // held tick is replaced in place.
    r->slots[2].tick = 1;  // two slots now hold the smallest tick
    ASSERT_EQ(tbe_snap_ring_store(r, 9, bytes(9), 16), 1);
    EXPECT_EQ(r->slots[2].tick, 9u);
    EXPECT_EQ(r->slots[0].tick, 1u);
    // One past slot 2 wraps to 0 in a ring of three.
    EXPECT_EQ(r->cursor, 0u);
    tbe_snap_ring_destroy(r);
}

TEST(SnapRing, StoringAHeldTickReplacesItInPlace) {
    tbe_snap_ring *r = tbe_snap_ring_create(8);
    ASSERT_EQ(tbe_snap_ring_store(r, 5, bytes(1), 16), 1);
    ASSERT_EQ(tbe_snap_ring_store(r, 6, bytes(2), 16), 1);
    const uint32_t cursor = r->cursor;
    // The replacement differs in both fill and length, so a stale pointer or a stale size would
    // show below.
    ASSERT_EQ(tbe_snap_ring_store(r, 5, bytes(3, 8), 8), 1);
    EXPECT_EQ(tbe_snap_ring_count(r), 2u);
    EXPECT_EQ(r->cursor, cursor);
    uint64_t size = 0;
    EXPECT_EQ(tbe_snap_ring_peek(r, 5, &size)[0], 3);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(tbe_snap_ring_store(r, 7, nullptr, 4), 0);
    uint8_t *kept = bytes(0);
    EXPECT_EQ(tbe_snap_ring_store(r, 7, kept, 0), 0);
    std::free(kept);  // refused: the caller still owns it
    tbe_snap_ring_destroy(r);
}

TEST(SnapRing, DropsAndTheNextFreeSlotFromTheCursor) {
    tbe_snap_ring *r = tbe_snap_ring_create(8);
    for (uint32_t t = 5; t <= 9; ++t) ASSERT_EQ(tbe_snap_ring_store(r, t, bytes(1), 16), 1);  // slots 0-4
    EXPECT_EQ(tbe_snap_ring_drop_tick(r, 7), 1);
    EXPECT_EQ(tbe_snap_ring_drop_tick(r, 7), 0);
    // After five stores the cursor stands at 5, so the search finds slot 5 before it could wrap
    // round to slot 2, which the drop freed.
    ASSERT_EQ(tbe_snap_ring_store(r, 10, bytes(1), 16), 1);
    EXPECT_EQ(r->slots[5].tick, 10u) << "the first free slot from the cursor, not the dropped one";
    EXPECT_FALSE(r->slots[2].used);

    tbe_snap_ring *s = tbe_snap_ring_create(8);
    for (uint32_t t = 3; t <= 8; ++t) ASSERT_EQ(tbe_snap_ring_store(s, t, bytes(1), 16), 1);
    // Only ticks strictly newer than 5 go: 6, 7 and 8. Ticks 3, 4 and 5 stay.
    EXPECT_EQ(tbe_snap_ring_drop_after(s, 5), 3u);
    EXPECT_EQ(tbe_snap_ring_count(s), 3u);
    EXPECT_EQ(tbe_snap_ring_newest_tick(s), 5u);
    tbe_snap_ring_clear(s);
    EXPECT_EQ(tbe_snap_ring_oldest_tick(s), 0u);
    EXPECT_EQ(tbe_snap_ring_newest_tick(s), 0u);
    tbe_snap_ring_destroy(r);
    tbe_snap_ring_destroy(s);
}

TEST(SnapRing, FailedCapturesChangeNoSlot) {
    tbe_snap_ring *r = tbe_snap_ring_create(4);
    Capturer c;
    ASSERT_EQ(tbe_snap_ring_capture(r, 1, capture, &c), 1);
    c.claim = 1000;  // more than the spare holds
    // The callback returns 1 with a 32-byte buffer but reports 1000 bytes. The ring must check the
    // length against the capacity, or a later reader would run past the buffer.
    EXPECT_EQ(tbe_snap_ring_capture(r, 2, capture, &c), 0);
    EXPECT_EQ(r->spare.size, 0u);
    c.claim = 0;
    c.fail = 1;
    EXPECT_EQ(tbe_snap_ring_capture(r, 2, capture, &c), 0);
    EXPECT_EQ(tbe_snap_ring_count(r), 1u);
    EXPECT_NE(r->spare.data, nullptr) << "the spare survives for the next attempt";
    EXPECT_EQ(tbe_snap_ring_capture(r, 2, nullptr, &c), 0);
    // After a clear, the next capture must get a new spare from the callback.
    tbe_snap_ring_clear(r);
    EXPECT_EQ(tbe_snap_ring_depth(r), 4u);
    EXPECT_EQ(r->spare.data, nullptr);
    EXPECT_EQ(r->spare.capacity, 0u);
    c.fail = 0;
    // Counted after the clear, so the one extra allocation can only come from the capture of tick
    // 3.
    const int before = c.allocations;
    ASSERT_EQ(tbe_snap_ring_capture(r, 3, capture, &c), 1);
    EXPECT_EQ(c.allocations, before + 1);
    tbe_snap_ring_destroy(r);
}

// A null user is this callback's signal to refuse. Otherwise it hands over a fresh malloc buffer.
int host_save(void *user, uint32_t tick, uint8_t **data, uint64_t *size) {
    if (!user) return 0;
    *data = bytes(static_cast<uint8_t>(tick), 12);
    *size = 12;
    return 1;
}
// Returns 77 rather than 1 so that the test can see the load passing the host's own result
// through.
int host_load(void *, uint32_t tick, const uint8_t *data, uint64_t size) {
    return data[0] == static_cast<uint8_t>(tick) && size == 12 ? 77 : 0;
}

TEST(SnapRing, HostCallbacksSaveAndLoad) {
    tbe_snap_ring *r = tbe_snap_ring_create(4);
    int user = 0;
    tbe_snap_host host{&user, host_save, host_load};
    ASSERT_EQ(tbe_snap_ring_save(r, 9, &host), 1);
    EXPECT_EQ(tbe_snap_ring_load(r, 9, &host), 77);
    EXPECT_EQ(tbe_snap_ring_load(r, 8, &host), 0);
    // The null user makes the save fail inside the callback, and the null load pointer covers a
    // tick that is held but has no loader.
    tbe_snap_host refusing{nullptr, host_save, nullptr};
    EXPECT_EQ(tbe_snap_ring_save(r, 10, &refusing), 0);
    EXPECT_EQ(tbe_snap_ring_load(r, 9, &refusing), 0);
    tbe_snap_ring_destroy(r);
}

}  // namespace
