#include "sound_events.h"

#include <cstdlib>
#include <cstring>

#include "machine_records.h"
#include "user_file.h"

namespace {

constexpr uint64_t kOverflowReportLimit = 9;

AudioEvent s_ring[kAudioRingSize];
uint64_t s_head;
uint64_t s_tail;
uint64_t s_overflow_count;

// Working lists of the drain: more than the ring can hold, plus the merge twin.
AudioDrainEntry s_work[kAudioRingSize];
AudioDrainEntry s_merge[kAudioRingSize];

bool s_writedump_checked;
FILE *s_writedump;

bool s_toggles_read;
int32_t s_no_spread;
int32_t s_no_pairguard;
int32_t s_no_leftover;
int32_t s_no_clamp;

bool s_applied_checked;
FILE *s_applied_dump;

inline bool ring_full() { return ((s_head + 1) & kAudioRingMask) == s_tail; }

inline uint32_t ring_pending() { return (uint32_t)((s_head - s_tail) & kAudioRingMask); }

int32_t toggle_on(const char *name) {
    const char *v = getenv(name);
    return (v && v[0] && v[0] != '0') ? 1 : 0;
}

void read_toggles() {
    if (s_toggles_read) return;
    s_toggles_read = true;
    s_no_spread = toggle_on("GENESIS_MIXER_NO_SPREAD");
    s_no_pairguard = toggle_on("GENESIS_MIXER_NO_PAIRGUARD");
    s_no_leftover = toggle_on("GENESIS_MIXER_NO_LEFTOVER");
    s_no_clamp = toggle_on("GENESIS_MIXER_NO_CLAMP");
    if (s_no_spread | s_no_pairguard | s_no_leftover | s_no_clamp)
        fprintf(stderr, "[MIXER-TOGGLE] no_spread=%d no_pairguard=%d no_leftover=%d no_clamp=%d\n",
                s_no_spread, s_no_pairguard, s_no_leftover, s_no_clamp);
}

void open_applied_dump() {
    if (s_applied_checked) return;
    s_applied_checked = true;
    const char *path = getenv("GENESIS_AUDIO_APPLIEDDUMP");
    if (path && path[0]) s_applied_dump = user_file_create_noted("GENESIS_AUDIO_APPLIEDDUMP", path, false, nullptr);
}

// Each address write takes the stamp of the data write that follows it in the
// same YM2612 part, so ordering by stamp cannot pull the two apart.
void pair_guard(AudioDrainEntry *list, uint32_t count) {
    bool pending[2] = {false, false};
    uint32_t stamp[2] = {0, 0};
    for (uint32_t i = count; i-- > 0;) {
        AudioDrainEntry &e = list[i];
        if (e.port > 3) continue;
        const uint32_t part = e.port >> 1;
        if (e.port & 1) {
            pending[part] = true;
            stamp[part] = e.stamp;
        } else {
            if (pending[part]) e.stamp = stamp[part];
            pending[part] = false;
        }
    }
}

// Stable bottom-up merge of the ascending runs already present; returns the
// list that holds the result (s_work or s_merge).
AudioDrainEntry *sort_by_stamp(uint32_t count) {
    if (count < 2) return s_work;
    AudioDrainEntry *src = s_work;
    AudioDrainEntry *dst = s_merge;
    for (;;) {
        uint32_t runs = 0;
        uint32_t i = 0;
        while (i < count) {
            uint32_t mid = i + 1;
            while (mid < count && src[mid - 1].stamp <= src[mid].stamp) ++mid;
            uint32_t end = mid;
            if (end < count) {
                ++end;
                while (end < count && src[end - 1].stamp <= src[end].stamp) ++end;
            }
            if (i == 0 && mid == count) return src; // a single run: already sorted
            ++runs;
            uint32_t a = i, b = mid, o = i;
            while (a < mid && b < end) dst[o++] = (src[b].stamp < src[a].stamp) ? src[b++] : src[a++];
            while (a < mid) dst[o++] = src[a++];
            while (b < end) dst[o++] = src[b++];
            i = end;
        }
        AudioDrainEntry *t = src;
        src = dst;
        dst = t;
        if (runs <= 1) return src;
    }
}

} // namespace

FILE *audio_writedump() {
    if (!s_writedump_checked) {
        s_writedump_checked = true;
        const char *path = getenv("GENESIS_AUDIO_WRITEDUMP");
        if (path && path[0]) s_writedump = user_file_create_noted("GENESIS_AUDIO_WRITEDUMP", path, false, nullptr);
    }
    return s_writedump;
}

void audio_event_push(uint32_t stamp, uint32_t port, uint32_t value) {
    g_snd_line = (int32_t)(stamp / kLineMasterClocks);
    if (FILE *dump = (s_writedump_checked ? s_writedump : audio_writedump())) {
        if ((port & 0xFF) == kAudioPortPsg)
            fprintf(dump, "f=%lu sl=%u PSG $%02X mc=%lu wf=%lu pcz=$%04X\n", (unsigned long)g_snd_frame,
                    (unsigned)g_snd_line, value & 0xFF, (unsigned long)stamp, (unsigned long)g_snd_frame,
                    (unsigned)g_snd_pcz);
        else
            fprintf(dump, "f=%lu sl=%u FM  p%u $%02X mc=%lu wf=%lu pcz=$%04X\n", (unsigned long)g_snd_frame,
                    (unsigned)g_snd_line, port & 0xFF, value & 0xFF, (unsigned long)stamp,
                    (unsigned long)g_snd_frame, (unsigned)g_snd_pcz);
    }
    if (ring_full()) {
        if (++s_overflow_count <= kOverflowReportLimit)
            fprintf(stderr, "[audio-queue] OVERFLOW cap=%d head=%zu tail=%zu\n", (int)kAudioRingSize,
                    (size_t)s_head, (size_t)s_tail);
        return;
    }
    s_ring[s_head] = AudioEvent{stamp, (uint8_t)port, (uint8_t)value};
    s_head = (s_head + 1) & kAudioRingMask;
}

void audio_event_drain(AudioDrain *out) {
    read_toggles();
    open_applied_dump();

    uint32_t count = 0;
    while (s_tail != s_head) {
        const AudioEvent &ev = s_ring[s_tail];
        s_work[count] = AudioDrainEntry{ev.stamp, ev.port, ev.value, 0, count};
        ++count;
        s_tail = (s_tail + 1) & kAudioRingMask;
    }
    // Empty now: the next frame's writes start at the ring's front again,
    // where the cache still holds it.
    s_head = s_tail = 0;

    if (!s_no_pairguard) pair_guard(s_work, count);
    AudioDrainEntry *list = sort_by_stamp(count);

    if (!s_no_spread) {
        uint32_t keep = count;
        while (keep > 0 && list[keep - 1].stamp > kAudioFrameClocks) --keep;
        // An address write never ends a frame apart from its data write.
        if (keep > 0 && list[keep - 1].port <= 3 && !(list[keep - 1].port & 1)) --keep;
        for (uint32_t i = keep; i < count; ++i) {
            if (ring_full()) {
                ++s_overflow_count;
                break;
            }
            const AudioDrainEntry &e = list[i];
            const uint32_t stamp = (e.stamp > kAudioFrameClocks ? e.stamp : kAudioFrameClocks) - kAudioFrameClocks;
            s_ring[s_head] = AudioEvent{stamp, e.port, e.value};
            s_head = (s_head + 1) & kAudioRingMask;
        }
        count = keep;
    }

    out->events = list;
    out->count = count;
    out->no_leftover = s_no_leftover;
    out->applied_dump = s_applied_dump;
}

void audio_event_clear() {
    s_head = 0;
    s_tail = 0;
}

uint32_t audio_event_pending_count() { return ring_pending(); }

AudioEvent audio_event_pending_at(uint32_t index) {
    if (index >= ring_pending()) return AudioEvent{0, 0, 0};
    return s_ring[(s_tail + index) & kAudioRingMask];
}

uint64_t audio_event_overflow_count() { return s_overflow_count; }

size_t sec_evq_save(void *buffer, size_t capacity) {
    const uint32_t n = ring_pending();
    const size_t size = 4 + 8 * (size_t)n;
    if (!buffer) return size;
    if (capacity < size) return 0;
    uint8_t *p = static_cast<uint8_t *>(buffer);
    auto put32 = [](uint8_t *d, uint32_t v) {
        d[0] = (uint8_t)v;
        d[1] = (uint8_t)(v >> 8);
        d[2] = (uint8_t)(v >> 16);
        d[3] = (uint8_t)(v >> 24);
    };
    put32(p, n);
    for (uint32_t i = 0; i < n; ++i) {
        const AudioEvent &ev = s_ring[(s_tail + i) & kAudioRingMask];
        uint8_t *r = p + 4 + 8 * (size_t)i;
        put32(r, ev.stamp);
        r[4] = ev.port;
        r[5] = ev.value;
        r[6] = 0;
        r[7] = 0;
    }
    return size;
}

int sec_evq_load(const void *buffer, size_t length) {
    if (!buffer || length < 4) return 0;
    const uint8_t *p = static_cast<const uint8_t *>(buffer);
    auto get32 = [](const uint8_t *s) {
        return (uint32_t)s[0] | ((uint32_t)s[1] << 8) | ((uint32_t)s[2] << 16) | ((uint32_t)s[3] << 24);
    };
    const uint32_t n = get32(p);
    if (n > kAudioRingMask || length != 4 + 8 * (size_t)n) return 0;
    for (uint32_t i = 0; i < n; ++i)
        if (p[4 + 8 * (size_t)i + 4] > kAudioPortPsg) return 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t *r = p + 4 + 8 * (size_t)i;
        s_ring[i] = AudioEvent{get32(r), r[4], r[5]};
    }
    s_head = n;
    s_tail = 0;
    return 1;
}
