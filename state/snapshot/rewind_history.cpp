// The rewind history: a live 128 x 90 thumbnail of the presented frame and
// a snapshot every interval frames into the rewind ring.
#include "rewind_history.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine_services.h"
#include "runner_paths.h"
#include "snapshot.h"
#include "states_screen.h"
#include "tbe_snap_ring.h"

namespace {

RewindHistory s_history;

// Head is the slot to be filled next, so the newest entry sits one behind it; adding depth keeps
// the sum from going negative for any k below count. With depth 4 and head 1, k = 2 gives (1 - 1 -
// 2 + 4) % 4 = 2.
int entry_index(int k) { return (s_history.head - 1 - k + s_history.depth) % s_history.depth; }

// Zeroing the size makes a second release subtract nothing, so callers may release an entry that
// was never filled or is already free.
void release_entry(RewindEntry &e) {
    s_history.bytes -= e.size;
    e.size = 0;
}

}  // namespace

const RewindHistory &rewind_history(void) { return s_history; }

void rewind_history_init(int enabled, int depth, int interval) {
    RewindHistory &h = s_history;
    rewind_history_shutdown();
    // Set before the enabled test because the save slots build their file names from it even with
    // rewind off.
    snprintf(g_slot_dir, sizeof g_slot_dir, "%s", runner_file_dir());
    h.depth = std::clamp(depth, 4, 240);
    h.interval = std::clamp(interval, 1, 60);
    if (!enabled) return;
    h.ring = tbe_snap_ring_create(static_cast<uint32_t>(h.depth));
    h.entries = static_cast<RewindEntry *>(std::calloc(static_cast<size_t>(h.depth), sizeof(RewindEntry)));
    if (!h.ring || !h.entries) {
        fprintf(stderr, "[rewind] allocation failed; disabled\n");
        rewind_history_shutdown();
        return;
    }
    fprintf(stderr, "[rewind] %d snapshots, one every %d frames (%.1f seconds back)\n", h.depth, h.interval,
            h.depth * h.interval / 60.0);
}

void rewind_history_note_frame(const uint32_t *pixels, int stride, int width, int height) {
    if (!pixels || stride < width || width <= 0 || height <= 0 || g_states_screen.mode != StatesMode::closed) return;
    int cols = kThumbW, rows, x0 = 0, y0 = 0;
    // The picture keeps its shape: 320 x 240 would need 96 rows, over the 90 there are, so it
    // becomes 120 columns starting at x 4.
    const int h128 = height * kThumbW / width;
    if (h128 > kThumbH) {
        rows = kThumbH;
        cols = width * kThumbH / height;
        if (cols < 1) cols = 1;
        x0 = (kThumbW - cols) / 2;
    } else {
        rows = h128 < 1 ? 1 : h128;
        y0 = (kThumbH - rows) / 2;
    }
    // Source columns of the destination columns, kept while the size stays.
    static int s_col_of[kThumbW], s_for_width = -1, s_for_cols = -1;
    if (s_for_width != width || s_for_cols != cols) {
        for (int c = 0; c < cols; ++c) s_col_of[c] = c * width / cols;
        s_for_width = width;
        s_for_cols = cols;
    }
    // Blackens the bars too, which would otherwise keep pixels of an earlier frame of another
    // size.
    if (rows < kThumbH || cols < kThumbW)
        for (uint32_t &p : g_live_thumb) p = 0xFF000000;
    for (int r = 0; r < rows; ++r) {
        const uint32_t *src = pixels + static_cast<size_t>(r * height / rows) * stride;
        uint32_t *dst = g_live_thumb + (y0 + r) * kThumbW + x0;
        for (int c = 0; c < cols; ++c) dst[c] = src[s_col_of[c]] | 0xFF000000;
    }

    RewindHistory &h = s_history;
    if (!h.ring || !h.entries) return;
    if (++h.cadence < h.interval) return;
    // Cleared before the capture is tried, so a failed one waits a full interval, and its tick
    // number is used again.
    h.cadence = 0;
    const uint32_t tick = h.tick + 1;
    if (!tbe_snap_ring_capture(h.ring, tick, genesis_rb_capture, nullptr)) return;
    h.tick = tick;
    uint64_t size = 0;
    tbe_snap_ring_peek(h.ring, tick, &size);
    if (h.count == 0 && g_machine_dev_notes)
        fprintf(stderr, "[rewind] snapshot size %zu bytes; full ring about %.1f MiB\n", static_cast<size_t>(size),
                h.depth * static_cast<double>(size) / 1048576.0);
    RewindEntry &e = h.entries[h.head];
    // Once the buffer is full, head is on the oldest entry, whose size must leave the total before
    // it is overwritten.
    release_entry(e);
    e.tick = tick;
    e.size = size;
    h.bytes += size;
    std::memcpy(e.thumb, g_live_thumb, sizeof e.thumb);
    h.head = (h.head + 1) % h.depth;
    if (h.count < h.depth) h.count++;
    // Thumbnails are charged for the full depth from the start: at depth 240 that is 11066880
    // bytes, leaving 123150848 for snapshots. The oldest go first, and the newest stays even when
    // it alone is over the budget.
    while (h.count > 1 && h.bytes + static_cast<uint64_t>(h.depth) * kEntryCharge > kHistoryBudget) {
        RewindEntry &old = h.entries[(h.head - h.count + h.depth) % h.depth];
        tbe_snap_ring_drop_tick(h.ring, old.tick);
        release_entry(old);
        h.count--;
    }
    if (h.tick == 1 && g_machine_dev_notes)
        fprintf(stderr,
                "[rewind] local presentation %zu bytes; retained history %zu bytes; budget %u MiB (plus one capture "
                "spare)\n",
                static_cast<size_t>(0), h.bytes + static_cast<size_t>(h.depth) * kEntryCharge, 128u);
}

const RewindEntry &rewind_history_entry(int k) { return s_history.entries[entry_index(k)]; }

int rewind_history_restore(int k) {
    RewindHistory &h = s_history;
    if (k < 0 || k >= h.count || !h.entries) return 0;
    const RewindEntry &e = h.entries[entry_index(k)];
    uint64_t size = 0;
    const uint8_t *blob = tbe_snap_ring_peek(h.ring, e.tick, &size);
    if (!blob || !genesis_rb_load(blob, static_cast<size_t>(size))) return 0;
    const uint32_t tick = e.tick;
    tbe_snap_ring_drop_after(h.ring, tick);
    // Must run before head moves, since entry_index counts back from it. With depth 8, head 5 and
    // k = 2, entries 4 and 3 are released, head becomes 3 and the restored entry 2 is the newest.
    for (int j = 0; j < k; ++j) release_entry(h.entries[entry_index(j)]);
    h.count -= k;
    h.head = (h.head - k + h.depth) % h.depth;
    h.cadence = 0;
    // Later captures number on from here, reusing the ticks just dropped from the ring.
    h.tick = tick;
    return 1;
}

void rewind_history_reset(void) {
    RewindHistory &h = s_history;
    if (h.entries)
        for (int i = 0; i < h.depth; ++i) release_entry(h.entries[i]);
    h.cadence = 0;
    h.head = 0;
    h.count = 0;
    h.tick = 0;
}

void rewind_history_shutdown(void) {
    RewindHistory &h = s_history;
    if (h.ring && g_machine_dev_notes) {
        fprintf(stderr, "[rewind] shutdown: %d snapshots retained, %zu guest/presentation/thumbnail bytes\n", h.count,
                h.bytes + static_cast<size_t>(h.depth) * kEntryCharge);
    }
    tbe_snap_ring_destroy(h.ring);
    h.ring = nullptr;
    // Comes before the free and before depth is zeroed, because it walks the entries by depth.
    rewind_history_reset();
    std::free(h.entries);
    h.entries = nullptr;
    h.bytes = 0;
    g_states_screen.mode = StatesMode::closed;
    h.depth = 0;
}
