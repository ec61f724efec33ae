#include "wait_loop.h"

#include <cstddef>
#include <cstring>

#include <emmintrin.h>

#include "bus.h"
#include "machine_records.h"
#include "time_keeping.h"
#include "vdp.h"

uint64_t g_wait_loop_skipped;

namespace {

// The master clock at the next boundary, then its refresh charge, as the
// instruction boundary keeps them when it has nothing else to do. False when
// that boundary would do more (a line end, an interrupt).
inline bool boundary(uint64_t &m, uint64_t &refresh, uint64_t limit, uint32_t cycles)
{
    m += kM68kClockDivider * cycles;
    if (m >= limit) return false;
    if (m >= refresh) {
        refresh = m + kRefreshPeriod;
        m += kRefreshCharge;
    }
    return true;
}

// Skipping iterations from a branch boundary.
struct Walk {
    const TrWaitLoop *loop;
    uint64_t key;          // charges and leap salt, as in LoopSums
    uint32_t salt;
    uint32_t per;          // cycles per iteration
    uint64_t last_offset;  // master clocks from the head's boundary to the branch's (no refresh)
    uint64_t m;            // the master clock at the last branch boundary
    uint64_t refresh;
    uint64_t prev_m, prev_refresh;  // the same one iteration before
};

// One step of the walk: whole iterations with no refresh up to `limit` or
// the next refresh, at most `max`, else one iteration boundary by boundary
// (across a refresh). Answers how many iterations, 0 when none fits.
inline __attribute__((always_inline)) uint64_t step(Walk &w, uint64_t limit, uint64_t max)
{
    const TrWaitLoop &loop = *w.loop;
    const uint32_t n = loop.insns, last = loop.charged[n - 1];
    // Whole iterations with no refresh: the head's boundary moves 7 x per.
    const uint64_t head = w.m + kM68kClockDivider * last;
    const uint64_t stop = w.refresh < limit ? w.refresh : limit;
    if (head + w.last_offset < stop) {
        const uint64_t room = stop - 1 - head - w.last_offset, iter = kM68kClockDivider * w.per;
        // A 32-bit division where it fits: the common case, and much cheaper.
        uint64_t j = (room | iter) >> 32 ? room / iter + 1 : (uint32_t)room / (uint32_t)iter + 1;
        if (j > max) j = max;
        w.prev_m = w.m + kM68kClockDivider * w.per * (j - 1);
        w.prev_refresh = w.refresh;
        w.m += kM68kClockDivider * w.per * j;
        return j;
    }
    uint64_t t = w.m, r = w.refresh;
    bool ok = boundary(t, r, limit, last);
    for (uint32_t i = 0; ok && i + 1 < n; ++i) ok = boundary(t, r, limit, loop.charged[i]);
    if (!ok) return 0;
    w.prev_m = w.m;
    w.prev_refresh = w.refresh;
    w.m = t;
    w.refresh = r;
    return 1;
}

// From a branch boundary with the next refresh `d` clocks ahead, the walk up
// to and through the iteration that takes that refresh depends on `d` and the
// loop's charges alone, and so do the next few such leaps: they are worked out
// once and then jumped across. After leap j (counted from 0) the walk has
// taken `iters[j]` iterations, moved the clock by `dm[j]` and has the refresh
// `d_next[j]` ahead. Loops of up to four instructions; `d` is at most a period.
constexpr uint32_t kChain = 4;
struct Leap {
    uint64_t charges;  // the loop's charges, 16 bits each; 0 when unused
    uint32_t insns;
    uint16_t d;
    uint16_t d_next[kChain];
    uint32_t iters[kChain], dm[kChain];
};
constexpr uint32_t kLeapSlots = 1024;
Leap s_leaps[kLeapSlots];

// What the walk needs of a loop's charges, worked out on its first skip: the
// loops' tables are constant, so an entry holds while its loop and charges
// pointers match.
struct LoopSums {
    const TrWaitLoop *loop;
    const uint16_t *charged;
    uint32_t insns;
    uint32_t per;          // cycles per iteration
    uint64_t last_offset;  // master clocks from the head's boundary to the branch's (no refresh)
    uint64_t key;          // the charges, 16 bits each, for loops of up to four instructions
    uint32_t salt;         // the key's slot offset in the leap table
};
constexpr uint32_t kSumSlots = 16;
LoopSums s_sums[kSumSlots];

inline const LoopSums &sums_of(const TrWaitLoop &loop)
{
    LoopSums &s = s_sums[((uintptr_t)&loop >> 4) & (kSumSlots - 1)];
    if (s.loop == &loop && s.charged == loop.charged && s.insns == loop.insns) return s;
    const uint32_t n = loop.insns;
    uint32_t per = 0;
    uint64_t last_offset = 0, key = 0;
    for (uint32_t i = 0; i < n; ++i) {
        per += loop.charged[i];
        if (i + 1 < n) last_offset += kM68kClockDivider * loop.charged[i];
        if (i < 4) key |= (uint64_t)loop.charged[i] << (16 * i);
    }
    s = {&loop, loop.charged, n, per, last_offset, key, (uint32_t)(key * 0x9E3779B97F4A7C15ull >> 54)};
    return s;
}

// Moves `w` on by whole iterations whose boundaries all stay below `limit`,
// at most `max`; answers how many.
inline __attribute__((always_inline)) uint64_t advance(Walk &w, uint64_t limit, uint64_t max)
{
    uint64_t iters = 0;
    const TrWaitLoop &loop = *w.loop;
    if (loop.insns <= 4) {
        const uint64_t key = w.key;
        const uint32_t salt = w.salt;
        // Jumps while the refresh comes before `limit` and the whole jump stays
        // below it; past such a refresh the steps below do the same.
        while (w.refresh < limit) {
            const uint64_t d = w.refresh - w.m;
            if (d > kRefreshPeriod) break;
            Leap &e = s_leaps[(salt + d) & (kLeapSlots - 1)];
            if (e.charges != key || e.insns != loop.insns || e.d != d) {
                Walk t = w;
                t.m = 1ull << 40;
                t.refresh = t.m + d;
                e.charges = key;
                e.insns = loop.insns;
                e.d = (uint16_t)d;
                uint64_t k = 0;
                for (uint32_t j = 0; j < kChain; ++j) {
                    // Whole iterations before the refresh, if any, then the one that takes it.
                    const uint64_t r = t.refresh;
                    k += step(t, UINT64_MAX, UINT64_MAX);
                    if (t.refresh == r) k += step(t, UINT64_MAX, UINT64_MAX);
                    e.d_next[j] = (uint16_t)(t.refresh - t.m);
                    e.iters[j] = (uint32_t)k;
                    e.dm[j] = (uint32_t)(t.m - (1ull << 40));
                }
            }
            // The most leaps that fit: each ends further on.
            uint32_t j = 0;
            while (j < kChain && e.iters[j] <= max - iters && w.m + e.dm[j] < limit) ++j;
            if (j == 0) break;
            --j;
            // The last leap's start, and from it the boundary one iteration back.
            const uint64_t start = j ? w.m + e.dm[j - 1] : w.m;
            const uint32_t before = j ? e.iters[j - 1] : 0;
            w.prev_refresh = j ? start + e.d_next[j - 1] : w.refresh;
            w.prev_m = start + kM68kClockDivider * w.per * (e.iters[j] - before - 1);
            w.m += e.dm[j];
            w.refresh = w.m + e.d_next[j];
            iters += e.iters[j];
            if (j + 1 < kChain) break;
        }
    }
    while (iters < max) {
        const uint64_t k = step(w, limit, max - iters);
        if (!k) break;
        iters += k;
    }
    return iters;
}

// The first clock after t, before `horizon`, at which the status read sees
// other bits of `decisive` than in `v`, following its changes on (a few at
// most before the line ends: blanking edges and a fill's end).
inline uint64_t status_change(uint64_t t, uint16_t v, uint16_t decisive, uint64_t horizon)
{
    const GenesisVdp *vdp = &g_machine.vdp;
    t = gvdp_status_steady_until(vdp, t);
    for (int k = 0; k < 4 && t < horizon && !((gvdp_status_at(vdp, t) ^ v) & decisive); ++k)
        t = gvdp_status_steady_until(vdp, t);
    return t;
}

// Stores `e` into `count` ring slots from `first`, two slots at a time.
inline void fill_ring(uint32_t first, uint32_t count, uint64_t e)
{
    const __m128i two = _mm_set1_epi64x((long long)e);
    char *p = (char *)&g_bus_ring.slots[first];
    uint32_t k = 0;
    for (; k + 2 <= count; k += 2) _mm_storeu_si128((__m128i *)(p + 8 * k), two);
    if (k < count) std::memcpy(p + 8 * k, &e, 8);
}

// Charges `iters` skipped iterations ending at the walk's position as the
// iterations would have charged them.
__attribute__((always_inline)) inline void commit(const TrWaitLoop &loop, const uint32_t *addresses, const Walk &w,
                                                  uint64_t iters, uint32_t per, uint32_t last, uint32_t counter)
{
    const uint32_t n = loop.insns;
    const uint64_t m = w.m, refresh = w.refresh;
    counter += (uint32_t)(per * iters);
    g_clock.cpu_master = m;
    g_clock.refresh_at = refresh;
    g_cycles.counter = counter;
    g_clock.last_stamp = counter - last;
    g_cycles.accumulator += (uint32_t)(per * iters);
    g_cycles.insns += n * iters;
    g_wait_loop_skipped += iters;
    if (loop.reads) {
        const uint64_t total = loop.reads * iters;
        g_bus_watch.accesses += (uint32_t)total;
        g_bus_ring.hybrid_cycles += 10 * total;
        // The ring ends with the reads of the last iterations, in order.
        const uint32_t keep = total < kBusRingSlots ? (uint32_t)total : kBusRingSlots;
        uint32_t at_slot = g_bus_ring.head + (uint32_t)(total - keep);
        if (loop.reads == 1) {
            // One entry over and over: at most two runs of slots, stored as
            // whole 8-byte slots (nothing reads the padding).
            static_assert(sizeof(BusRingEntry) == 8 && offsetof(BusRingEntry, kind) == 4);
            const uint64_t e = (addresses[0] & 0xFFFFFF) | (uint64_t)loop.kinds[0] << 32;
            const uint32_t first = at_slot & (kBusRingSlots - 1);
            const uint32_t run1 = keep < kBusRingSlots - first ? keep : kBusRingSlots - first;
            fill_ring(first, run1, e);
            fill_ring(0, keep - run1, e);
        } else {
            uint32_t r = (uint32_t)((total - keep) % loop.reads);
            for (uint32_t k = 0; k < keep; ++k, ++at_slot) {
                g_bus_ring.slots[at_slot & (kBusRingSlots - 1)] = {addresses[r] & 0xFFFFFF, loop.kinds[r]};
                if (++r == loop.reads) r = 0;
            }
        }
        g_bus_ring.head += (uint32_t)total;
        g_bus_ring.total += total;
    }
}

// The skip for a loop that reads the VDP status (kStatus) or only work RAM
// and ROM: two copies, so the common one carries none of the status work.
template <bool kStatus>
__attribute__((always_inline)) inline void skip(const TrWaitLoop &loop, const uint32_t *addresses)
{
    const uint32_t n = loop.insns;
    const LoopSums &sums = sums_of(loop);
    const uint32_t per = sums.per;  // cycles per iteration
    const uint32_t last = loop.charged[n - 1];
    uint32_t counter = g_cycles.counter;
    if (per == 0 || counter - g_clock.last_stamp != last) return;

    // Boundaries must stay below the line end and before an interrupt that
    // could be taken. One the VDP or the mask keeps out stays out: the loop
    // writes neither.
    const uint64_t due = qz5_takeable_due();
    const uint64_t limit = due < g_clock.raster_master ? due + 1 : g_clock.raster_master;
    // No whole iteration fits: the usual case one iteration after a skip.
    const uint64_t m0 = g_clock.cpu_master;
    if (m0 + kM68kClockDivider * per >= limit) return;
    // The loop's one status read, if any: the iteration just run saw
    // g_vdp_status_read_value, `access` cycles after the boundary of its
    // instruction `at`. Skipped iterations must see the same (their
    // boundaries below `same`), or at least the same bits a branch looks at.
    uint64_t same = UINT64_MAX;
    uint32_t access = 0, at = 0;
    uint16_t decisive = 0;
    const uint64_t t0 = g_vdp_status_read_at;
    const uint16_t v0 = g_vdp_status_read_value;
    for (uint32_t r = 0; kStatus && r < loop.reads; ++r) {
        const uint32_t a = addresses[r] & 0xFFFFFF;
        if (a < 0x400000 || a >= 0xFF0000) continue;
        if (a - 0xC00004 >= 4 || loop.kinds[r] > kRingR16 || same != UINT64_MAX) return;
        const uint16_t d = loop.decisive[r];
        decisive = loop.kinds[r] == kRingR16 ? d : (a & 1) ? d & 0xFF : (uint16_t)(d << 8);
        access = (uint32_t)kM68kClockDivider * loop.access[r];
        at = loop.at[r];
        if (gvdp_status_at(&g_machine.vdp, t0) != v0) return;  // it saw flags a read clears
        const uint64_t until = gvdp_status_steady_until(&g_machine.vdp, t0);
        same = until > access ? until - access : 0;
    }
    // Watchdogs: stay well inside both.
    const uint64_t run = qz5_insns_without_yield();
    if (run + 2ull * n >= kInsnWatchdogLimit - 1 ||
        (uint64_t)g_bus_watch.accesses + 2ull * loop.reads >= kBusWatchdogLimit - 1)
        return;
    // Iterations move the clock 7 x per each and stay below `limit`, so no
    // more than a seventh of the distance fit: caps above that change nothing.
    const uint64_t most = (limit > m0 ? limit - m0 : 0) >> 2;  // at least a seventh
    uint64_t max_iters = UINT64_MAX;
    if (most >= 1ull << 32 || kInsnWatchdogLimit - 1 - run < n * (most + 1) ||
        kBusWatchdogLimit - 2 - (uint64_t)g_bus_watch.accesses < loop.reads * (most + 1) ||
        0xFFFFFFFFull - counter < per * most) {
        max_iters = (kInsnWatchdogLimit - 1 - run) / n - 1;
        if (loop.reads) {
            const uint64_t w = (kBusWatchdogLimit - 2 - (uint64_t)g_bus_watch.accesses) / loop.reads;
            if (w < max_iters) max_iters = w > 0 ? w - 1 : 0;
        }
        const uint64_t wrap = (0xFFFFFFFFull - counter) / per;  // the cycle counter must not wrap
        if (wrap < max_iters) max_iters = wrap;
    }

    Walk w{&loop, sums.key, sums.salt, per, sums.last_offset, m0, g_clock.refresh_at, 0, 0};
    if (!kStatus || same >= limit) {
        const uint64_t iters = advance(w, limit, max_iters);
        if (iters) commit(loop, addresses, w, iters, per, last, counter);
        return;
    }
    // Beyond `same` the status differs in bits no branch looks at, up to
    // `decided`: the loop runs on the same way, but the registers it loads
    // differ. Unless the last iteration below the bound saw the same again,
    // it is left to run and load them, before any boundary that does more
    // than count. The walk is greedy, so the walk to `same` is a prefix of
    // the one to the bound; the last iteration tells which case it is.
    const uint64_t decided = status_change(t0, v0, decisive, limit + access);
    const uint64_t bound = decided > access ? (decided - access < limit ? decided - access : limit) : 0;
    uint64_t iters = advance(w, bound, max_iters);
    if (!iters) return;
    uint64_t t = w.prev_m, r = w.prev_refresh;
    bool below = boundary(t, r, same, last);
    for (uint32_t i = 0; below && i + 1 < n; ++i) below = boundary(t, r, same, loop.charged[i]);
    if (!below) {
        // Its read's moment: from the branch's boundary back by the cycles
        // between, and by the refresh charges that may lie there.
        uint64_t back = sums.last_offset;  // less the cycles before the read's instruction
        for (uint32_t i = 0; i < at && i + 1 < n; ++i) back -= kM68kClockDivider * loop.charged[i];
        const uint64_t hi = w.m - back + access, lo = hi - kRefreshCharge * (back / kRefreshPeriod + 1);
        const GenesisVdp *vdp = &g_machine.vdp;
        if (gvdp_status_at(vdp, lo) != v0 || gvdp_status_steady_until(vdp, lo) <= hi) {
            if (--iters == 0) return;
            w.m = w.prev_m;
            w.refresh = w.prev_refresh;
        }
    }
    commit(loop, addresses, w, iters, per, last, counter);
}

}  // namespace

void tr_wait_skip(const TrWaitLoop &loop, const uint32_t *addresses)
{
    if (!qz5_short_path_open() || g_slice.irq_in_progress == 1) return;
    for (uint32_t r = 0; r < loop.reads; ++r) {
        const uint32_t a = addresses[r] & 0xFFFFFF;
        if (a >= 0x400000 && a < 0xFF0000) return skip<true>(loop, addresses);
    }
    skip<false>(loop, addresses);
}
