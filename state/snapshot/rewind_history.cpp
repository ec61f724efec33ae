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

tbe_snap_ring *s_ring;
LocalStateEntry *s_meta;
int s_depth, s_interval, s_cadence, s_head, s_count;
uint32_t s_tick;
size_t s_history_bytes;

namespace {

int entry_index(int k) { return (s_head - 1 - k + s_depth) % s_depth; }

void release_entry(LocalStateEntry &e) {
    s_history_bytes -= e.size;
    e.size = 0;
}

}  // namespace

void genesis_local_states_init(int enabled, int depth, int interval) {
    genesis_local_states_shutdown();
    snprintf(s_dir, sizeof s_dir, "%s", runner_file_dir());
    const char *off = getenv("ZERUVUZODUVIR_REWIND");
    if (off && off[0] == '0') enabled = 0;
    const char *d = getenv("ZERUVUZODUVIR_REWIND_DEPTH");
    const char *i = getenv("ZERUVUZODUVIR_REWIND_INTERVAL");
    if (d && d[0]) depth = static_cast<int>(strtol(d, nullptr, 10));
    if (i && i[0]) interval = static_cast<int>(strtol(i, nullptr, 10));
    s_depth = std::clamp(depth, 4, 240);
    s_interval = std::clamp(interval, 1, 60);
    if (!enabled) return;
    s_ring = tbe_snap_ring_create(static_cast<uint32_t>(s_depth));
    s_meta = static_cast<LocalStateEntry *>(std::calloc(static_cast<size_t>(s_depth), sizeof(LocalStateEntry)));
    if (!s_ring || !s_meta) {
        fprintf(stderr, "[rewind] allocation failed; disabled\n");
        genesis_local_states_shutdown();
        return;
    }
    fprintf(stderr, "[rewind] %d snapshots, interval %d (%.1f seconds)\n", s_depth, s_interval,
            s_depth * s_interval / 60.0);
}

void genesis_local_states_note_frame(const uint32_t *pixels, int stride, int width, int height) {
    if (!pixels || stride < width || width <= 0 || height <= 0 || s_mode != 0) return;
    int cols = kThumbW, rows, x0 = 0, y0 = 0;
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
    if (rows < kThumbH || cols < kThumbW)
        for (uint32_t &p : s_live_thumb) p = 0xFF000000;
    for (int r = 0; r < rows; ++r) {
        const uint32_t *src = pixels + static_cast<size_t>(r * height / rows) * stride;
        uint32_t *dst = s_live_thumb + (y0 + r) * kThumbW + x0;
        for (int c = 0; c < cols; ++c) dst[c] = src[s_col_of[c]] | 0xFF000000;
    }

    if (!s_ring || !s_meta) return;
    if (++s_cadence < s_interval) return;
    s_cadence = 0;
    const uint32_t tick = s_tick + 1;
    if (!tbe_snap_ring_capture(s_ring, tick, genesis_rb_capture, nullptr)) return;
    s_tick = tick;
    uint64_t size = 0;
    tbe_snap_ring_peek(s_ring, tick, &size);
    if (s_count == 0 && g_machine_dev_notes)
        fprintf(stderr, "[rewind] snapshot size %zu bytes; full ring about %.1f MiB\n", static_cast<size_t>(size),
                s_depth * static_cast<double>(size) / 1048576.0);
    LocalStateEntry &e = s_meta[s_head];
    release_entry(e);
    e.tick = tick;
    e.size = size;
    s_history_bytes += size;
    std::memcpy(e.thumb, s_live_thumb, sizeof e.thumb);
    s_head = (s_head + 1) % s_depth;
    if (s_count < s_depth) s_count++;
    while (s_count > 1 && s_history_bytes + static_cast<uint64_t>(s_depth) * kEntryCharge > kHistoryBudget) {
        LocalStateEntry &old = s_meta[(s_head - s_count + s_depth) % s_depth];
        tbe_snap_ring_drop_tick(s_ring, old.tick);
        release_entry(old);
        s_count--;
    }
    if (s_tick == 1 && g_machine_dev_notes)
        fprintf(stderr,
                "[rewind] local presentation %zu bytes; retained history %zu bytes; budget %u MiB (plus one capture "
                "spare)\n",
                static_cast<size_t>(0), s_history_bytes + static_cast<size_t>(s_depth) * kEntryCharge, 128u);
}

const LocalStateEntry &local_states_entry(int k) { return s_meta[entry_index(k)]; }

int local_states_restore(int k) {
    if (k < 0 || k >= s_count || !s_meta) return 0;
    const LocalStateEntry &e = s_meta[entry_index(k)];
    uint64_t size = 0;
    const uint8_t *blob = tbe_snap_ring_peek(s_ring, e.tick, &size);
    if (!blob || !genesis_rb_load(blob, static_cast<size_t>(size))) return 0;
    const uint32_t tick = e.tick;
    tbe_snap_ring_drop_after(s_ring, tick);
    for (int j = 0; j < k; ++j) release_entry(s_meta[entry_index(j)]);
    s_count -= k;
    s_head = (s_head - k + s_depth) % s_depth;
    s_cadence = 0;
    s_tick = tick;
    return 1;
}

void local_states_reset_history(void) {
    if (s_meta)
        for (int i = 0; i < s_depth; ++i) release_entry(s_meta[i]);
    s_cadence = 0;
    s_head = 0;
    s_count = 0;
    s_tick = 0;
}

void genesis_local_states_shutdown(void) {
    if (s_ring && g_machine_dev_notes) {
        fprintf(stderr, "[rewind] shutdown: %d snapshots retained, %zu guest/presentation/thumbnail bytes\n", s_count,
                s_history_bytes + static_cast<size_t>(s_depth) * kEntryCharge);
    }
    tbe_snap_ring_destroy(s_ring);
    s_ring = nullptr;
    local_states_reset_history();
    std::free(s_meta);
    s_meta = nullptr;
    s_history_bytes = 0;
    s_mode = 0;
    s_depth = 0;
}
