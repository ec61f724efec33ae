#include "wait_loop.h"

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
    m += 7ull * cycles;
    if (m >= limit) return false;
    if (m >= refresh) {
        refresh = m + kRefreshPeriod;
        m += kRefreshCharge;
    }
    return true;
}

// The bound below which the boundaries of skipped iterations must stay for
// their status read, `access` cycles after its boundary, to see what the
// iteration just run saw (the last status read); 0 when that read saw more
// than the clock gives (flags a read clears).
uint64_t status_steady_limit(uint32_t access)
{
    const GenesisVdp *vdp = &g_machine.vdp;
    const uint64_t t = g_vdp_status_read_at;
    if (gvdp_status_at(vdp, t) != g_vdp_status_read_value) return 0;
    const uint64_t until = gvdp_status_steady_until(vdp, t);
    return until > 7ull * access ? until - 7ull * access : 0;
}

}  // namespace

void tr_wait_skip(const TrWaitLoop &loop, const uint32_t *addresses)
{
    const NativeRegisterBudget &b = g_native_register_budget;
    if (!qz5_clock_started || catchup_left != 0 || s_diag_state != 1 || s_irq_in_progress == 1 ||
        b.interleave != 1 || b.irq_service != 0)
        return;
    uint64_t status_limit = UINT64_MAX;
    for (uint32_t r = 0; r < loop.reads; ++r) {
        const uint32_t a = addresses[r] & 0xFFFFFF;
        if (a < 0x400000 || a >= 0xFF0000) continue;
        if (a - 0xC00004 >= 4 || loop.kinds[r] > kRingR16 || status_limit != UINT64_MAX) return;
        status_limit = status_steady_limit(loop.access[r]);
        if (status_limit == 0) return;
    }
    const uint32_t n = loop.insns;
    uint32_t per = 0;  // cycles per iteration
    for (uint32_t i = 0; i < n; ++i) per += loop.charged[i];
    const uint32_t last = loop.charged[n - 1];
    uint32_t counter = g_audio_cycle_counter;
    if (per == 0 || counter - qz5_last_stamp != last) return;

    // Boundaries must stay below the line end and before an interrupt that
    // could be taken. One the VDP or the mask keeps out stays out: the loop
    // writes neither.
    const uint64_t due = qz5_takeable_due();
    uint64_t limit = due < qz5_raster_master ? due + 1 : qz5_raster_master;
    if (status_limit < limit) limit = status_limit;
    // Watchdogs: stay well inside both.
    const uint64_t run = g_native_insn_count - b.insn_start;
    if (run + 2ull * n >= 19999999ull || (uint64_t)s_watchdog_counter + 2ull * loop.reads >= kBusWatchdogLimit - 1)
        return;
    uint64_t max_iters = (19999999ull - run) / n - 1;
    if (loop.reads) {
        const uint64_t w = (kBusWatchdogLimit - 2 - (uint64_t)s_watchdog_counter) / loop.reads;
        if (w < max_iters) max_iters = w > 0 ? w - 1 : 0;
    }
    const uint64_t wrap = (0xFFFFFFFFull - counter) / per;  // the cycle counter must not wrap
    if (wrap < max_iters) max_iters = wrap;

    // Master clock offsets of the boundaries within an iteration (no refresh).
    uint64_t last_offset = 0;  // of the branch's boundary from the head's
    for (uint32_t i = 0; i + 1 < n; ++i) last_offset += 7ull * loop.charged[i];

    uint64_t m = qz5_cpu_master;  // at the last branch boundary
    uint64_t refresh = qz5_refresh_at;
    uint64_t iters = 0;
    while (iters < max_iters) {
        // Whole iterations with no refresh: the head's boundary moves 7 x per.
        const uint64_t head = m + 7ull * last;
        const uint64_t stop = refresh < limit ? refresh : limit;
        if (head + last_offset < stop) {
            uint64_t j = (stop - 1 - head - last_offset) / (7ull * per) + 1;
            if (j > max_iters - iters) j = max_iters - iters;
            m += 7ull * per * j;
            iters += j;
            continue;
        }
        // One iteration boundary by boundary, across a refresh.
        uint64_t t = m, r = refresh;
        bool ok = boundary(t, r, limit, last);
        for (uint32_t i = 0; ok && i + 1 < n; ++i) ok = boundary(t, r, limit, loop.charged[i]);
        if (!ok) break;
        m = t;
        refresh = r;
        ++iters;
    }
    if (!iters) return;

    counter += (uint32_t)(per * iters);
    qz5_cpu_master = m;
    qz5_refresh_at = refresh;
    g_audio_cycle_counter = counter;
    qz5_last_stamp = counter - last;
    g_cycle_accumulator += (uint32_t)(per * iters);
    g_native_insn_count += n * iters;
    g_wait_loop_skipped += iters;
    if (loop.reads) {
        const uint64_t total = loop.reads * iters;
        s_watchdog_counter += (uint32_t)total;
        g_hybrid_cycle_counter += 10 * total;
        // The ring ends with the reads of the last iterations, in order.
        const uint64_t keep = total < kBusRingSlots ? total : kBusRingSlots;
        for (uint64_t k = total - keep; k < total; ++k) {
            const uint32_t r = (uint32_t)(k % loop.reads);
            s_bus_ring[(s_bus_ring_head + k) & (kBusRingSlots - 1)] = {addresses[r] & 0xFFFFFF, loop.kinds[r]};
        }
        s_bus_ring_head += (uint32_t)total;
        s_bus_ring_total += total;
    }
}
