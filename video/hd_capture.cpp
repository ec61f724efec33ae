// HD frame capture: span lists of the lines being rendered, three frame
// slots and the interning caches of pattern rows and palettes.
#include "hd_capture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vdp.h"
#include "identity_hash.h"

namespace {

HdCacheEntry s_pattern_meta[kHdPatterns];
uint32_t s_pattern_table[kHdPatterns * 2];
uint32_t s_patterns[kHdPatterns];
HdCacheEntry s_palette_meta[kHdPalettes];
uint32_t s_palette_table[kHdPalettes * 2];
uint32_t s_palettes[kHdPalettes * kHdPaletteWords];

constexpr int kNone = -1;
constexpr uint32_t kTombstone = 0xFFFFFFFFu;

int s_build = kNone;             // slot being built
const void *s_owner = nullptr;   // machine record being captured
int s_line = 0;                  // line being captured
HdSpan s_a[kHdLineSpans], s_b[kHdLineSpans], s_s[kHdLineSpans];

// The previous line's palette, remembered without a probe.
uint64_t s_palette_memo_serial = 0;
uint32_t s_palette_memo_slot = 0;
uint32_t s_palette_memo[kHdPaletteWords];

inline uint32_t probe_start(const HdInternCache *c, uint64_t key) {
    uint64_t h = key ^ (key >> 33);
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return (uint32_t)h & (c->table_size - 1);
}

inline HdFrameSlot *build_slot() { return s_build == kNone ? nullptr : &s_frames[s_build]; }

void abandon_build() {
    if (HdFrameSlot *slot = build_slot()) {
        slot->frame.valid = 0;
        slot->state.store(0);
    }
    s_build = kNone;
}

void publish(HdFrameSlot *slot) {
    g_gvdp_hd_capture_active = 0;
    slot->state.store(0);
    s_published.store(s_build);
    s_build = kNone;
}

inline bool complete(const HdFrameSlot *slot) {
    return slot->frame.lines_completed == slot->frame.height && (uint32_t)slot->palette_lines == slot->frame.height;
}

}  // namespace

HdInternCache s_pattern_cache = {s_pattern_meta, s_pattern_table, s_patterns, kHdPatterns, kHdPatterns * 2, 1, 0, 0};
HdInternCache s_palette_cache = {s_palette_meta, s_palette_table, s_palettes, kHdPalettes, kHdPalettes * 2,
                                 kHdPaletteWords, 0, 0};

HdLineState g_hd_line;
HdSpan *const g_hd_layer[3] = {s_a, s_b, s_s};
HdPatternMemo g_hd_pattern_memo[1 << kHdMemoBits];

HdFrameSlot *s_frames = nullptr;
std::atomic<int32_t> s_published{-1};
uint64_t s_serial = 0;
int g_gvdp_hd_capture_active = 0;
int g_gvdp_hd_enabled = 0;

// ---- caches ----------------------------------------------------------------------

uint32_t cache_intern(HdInternCache *c, uint64_t key, const uint32_t *item, uint32_t *fresh, uint64_t serial) {
    *fresh = 0;
    if (c->table_size == 0) return kHdNoSlot;
    const uint32_t tmask = c->table_size - 1;
    const size_t words = c->item_words;
    uint32_t at = probe_start(c, key), insert = kHdNoSlot;
    bool empty = false;
    for (uint32_t n = 0; n < c->table_size; ++n, at = (at + 1) & tmask) {
        const uint32_t v = c->table[at];
        if (v == 0) {
            if (insert == kHdNoSlot) insert = at;
            empty = true;
            break;
        }
        if (v == kTombstone) {
            if (insert == kHdNoSlot) insert = at;
            continue;
        }
        HdCacheEntry &e = c->entries[v - 1];
        const uint32_t *held = c->items + (size_t)(v - 1) * words;
        if (e.key == key && (words == 1 ? *held == *item : std::memcmp(held, item, words * 4) == 0)) {
            if (e.serial != serial) *fresh = 1;
            e.serial = serial;
            return v - 1;
        }
    }
    if (!empty && insert == kHdNoSlot) return kHdNoSlot;
    if (c->capacity == 0) return kHdNoSlot;

    // Clock hand over the entries, sparing those of the current frame.
    const uint32_t cmask = c->capacity - 1;
    uint32_t taken = kHdNoSlot;
    for (uint32_t n = 0; n < c->capacity; ++n) {
        const uint32_t e = (c->cursor + n) & cmask;
        if (c->entries[e].live && c->entries[e].serial == serial) continue;
        taken = e;
        c->cursor = c->cursor + n + 1;
        break;
    }
    if (taken == kHdNoSlot) {
        c->cursor += c->capacity;
        return kHdNoSlot;
    }
    HdCacheEntry &e = c->entries[taken];
    if (e.live) {
        uint32_t p = probe_start(c, e.key);
        for (uint32_t n = 0; n < c->table_size; ++n, p = (p + 1) & tmask) {
            if (c->table[p] == taken + 1) {
                c->table[p] = kTombstone;
                ++c->tombstones;
                break;
            }
        }
    }
    if (c->table[insert] == kTombstone) --c->tombstones;
    c->table[insert] = taken + 1;
    e.key = key;
    e.serial = serial;
    e.live = 1;
    std::memcpy(c->items + (size_t)taken * words, item, words * 4);
    *fresh = 1;
    return taken;
}

void cache_rehash(HdInternCache *c) {
    if (c->table_size == 0 || c->tombstones < c->table_size / 4) return;
    const uint32_t tmask = c->table_size - 1;
    std::memset(c->table, 0, (size_t)c->table_size * 4);
    for (uint32_t e = 0; e < c->capacity; ++e) {
        if (!c->entries[e].live) continue;
        uint32_t p = probe_start(c, c->entries[e].key);
        while (c->table[p] != 0) p = (p + 1) & tmask;
        c->table[p] = e + 1;
    }
    c->tombstones = 0;
}

// ---- slots and switch ------------------------------------------------------------

int gvdp_hd_allocate_slots(void) {
    if (!s_frames) s_frames = static_cast<HdFrameSlot *>(std::calloc(kHdSlots, sizeof(HdFrameSlot)));
    return s_frames != nullptr;
}

void gvdp_hd_set_enabled(int on) {
    on = on && s_frames ? 1 : 0;
    if (on == g_gvdp_hd_enabled) return;
    g_gvdp_hd_enabled = on;
    gvdp_hd_reset();
}

void gvdp_hd_reset(void) {
    s_published.store(-1);
    g_gvdp_hd_capture_active = 0;
    abandon_build();
    s_owner = nullptr;
}

void gvdp_hd_withdraw(void) {
    s_published.store(-1);
    if (HdFrameSlot *slot = build_slot()) slot->frame.valid = 0;
    g_gvdp_hd_capture_active = 0;
}

// ---- rows ------------------------------------------------------------------------

void gvdp_hd_begin_row(const void *machine, int line, int row_length, int x0, int active_width, int backdrop,
                       int border, int display_enabled, int shadow_mode) {
    if (!s_frames) return;
    if (line == 0) {
        g_gvdp_hd_capture_active = 0;
        abandon_build();
        s_owner = machine;
        cache_rehash(&s_pattern_cache);
        cache_rehash(&s_palette_cache);
        const int published = s_published.load();
        for (int i = 0; i < (int)kHdSlots && s_build == kNone; ++i) {
            if (i == published) continue;
            int32_t expected = 0;
            if (s_frames[i].state.compare_exchange_strong(expected, (int32_t)kHdBuilding)) s_build = i;
        }
        if (s_build == kNone) {
            s_published.store(-1);
            return;
        }
        HdFrameSlot &slot = s_frames[s_build];
        HdFrame &f = slot.frame;
        f.serial = ++s_serial;
        f.width = (uint32_t)row_length;
        f.height = (uint32_t)gvdp_output_height(static_cast<const GenesisVdp *>(machine));
        f.total_spans = f.new_patterns = f.new_palettes = f.lines_completed = 0;
        f.valid = 1;
        std::memset(slot.line_captured, 0, sizeof slot.line_captured);
        std::memset(slot.line_palette, 0, sizeof slot.line_palette);
        slot.palette_lines = 0;
    }
    HdFrameSlot *slot = build_slot();
    if (!slot || machine != s_owner) return;
    HdFrame &f = slot->frame;
    if (!f.valid || row_length < 1 || row_length > (int)kHdMaxRow || f.height > kHdMaxLines || line < 0 ||
        (uint32_t)line >= f.height || (uint32_t)row_length != f.width || x0 < 0 || x0 > row_length ||
        active_width < 0 || row_length - x0 < active_width) {
        gvdp_hd_withdraw();
        return;
    }
    s_line = line;
    g_hd_line.serial = (uint32_t)f.serial;
    g_hd_line.width = f.width;
    g_hd_line.counts[0] = g_hd_line.counts[1] = g_hd_line.counts[2] = 0;
    uint32_t *w = f.rows[line].w;
    std::memset(w, 0, sizeof f.rows[line].w);
    w[kHdRowLength] = (uint32_t)row_length;
    w[kHdRowX0] = (uint32_t)x0;
    w[kHdRowActive] = (uint32_t)active_width;
    w[kHdRowBackdrop] = (uint32_t)backdrop;
    w[kHdRowBorder] = (uint32_t)border;
    w[kHdRowShadow] = shadow_mode ? 1 : 0;
    w[kHdRowOperators] = (uint32_t)line * kHdColumns;
    w[kHdRowDisplay] = display_enabled ? 1 : 0;
    std::memset(f.operators + (size_t)line * kHdColumns, 0, (size_t)((row_length + 7) / 8) * 4);
    g_gvdp_hd_capture_active = 1;
}

void gvdp_hd_row_diagnostic(uint32_t origin, uint32_t mask) {
    if (!g_gvdp_hd_capture_active) return;
    uint32_t *w = s_frames[s_build].frame.rows[s_line].w;
    w[kHdRowDiag] = 1;
    w[kHdRowDiagOrigin] = origin;
    w[kHdRowDiagMask] = mask;
}

void gvdp_hd_emit_slow(int layer, int x, int width, uint32_t pattern, int first, int flip, int palette_base, int priority,
                  uint32_t mask, uint32_t source) {
    if (!g_gvdp_hd_capture_active || mask == 0 || layer < 0 || layer > 2) return;
    HdFrame &f = s_frames[s_build].frame;
    if (width < 1 || width > 8 || first < 0 || width + first > 8 || x < 0 || (uint32_t)x >= f.width ||
        f.width - (uint32_t)x < (uint32_t)width) {
        gvdp_hd_withdraw();
        return;
    }
    const uint32_t attr = (uint32_t)(palette_base & 0xFF) | (uint32_t)(priority & 1) << 8 | (mask & 0xFFFF) << 16;
    const uint32_t shape = (uint32_t)width | (uint32_t)first << 8 | (uint32_t)(flip & 1) << 16;
    HdSpan *spans = g_hd_layer[layer];
    uint32_t &count = g_hd_line.counts[layer];
    if (hd_extend_last(layer, x, width, pattern, first, flip, attr)) return;
    if (count >= kHdLineSpans) {
        gvdp_hd_withdraw();
        return;
    }
    // By VRAM row when known: the lines of one tile row meet neighbouring entries.
    HdPatternMemo &memo = g_hd_pattern_memo[hd_memo_index(pattern, source)];
    uint32_t slot;
    if (memo.serial == (uint32_t)f.serial && memo.word == pattern) {
        slot = memo.slot;
    } else if (memo.word == pattern && memo.serial != 0 && s_pattern_meta[memo.slot].live &&
               s_pattern_meta[memo.slot].key == pattern) {
        // A hit of an earlier frame, as the probe would find it: new for this frame.
        slot = memo.slot;
        HdCacheEntry &e = s_pattern_meta[slot];
        if (e.serial != f.serial) {
            e.serial = f.serial;
            f.patterns[slot] = pattern;
            f.new_pattern_list[f.new_patterns++] = slot;
        }
        memo.serial = (uint32_t)f.serial;
    } else {
        uint32_t fresh;
        slot = cache_intern(&s_pattern_cache, pattern, &pattern, &fresh, f.serial);
        if (slot == kHdNoSlot) {
            gvdp_hd_withdraw();
            return;
        }
        if (fresh) {
            f.patterns[slot] = pattern;
            f.new_pattern_list[f.new_patterns++] = slot;
        }
        memo = {(uint32_t)f.serial, pattern, slot};
    }
    spans[count++] = {(uint32_t)x, slot, shape, attr};
    if (layer < 2) g_hd_line.last_word[layer] = pattern;
}

void gvdp_hd_operator(int x, int highlight, int priority) {
    if (!g_gvdp_hd_capture_active || x < 0 || x >= (int)kHdMaxRow) return;
    const int bit = x & 7;
    s_frames[s_build].frame.operators[(size_t)s_line * kHdColumns + (x >> 3)] |=
        1u << (bit + (highlight ? 8 : 0)) | (uint32_t)(priority ? 1 : 0) << (16 + bit);
}

void gvdp_hd_end_row(void) {
    HdFrameSlot *slot = build_slot();
    if (!slot) return;
    HdFrame &f = slot->frame;
    if (!g_gvdp_hd_capture_active) {
        if (!f.valid) s_published.store(-1);
        return;
    }
    const uint32_t line_spans = g_hd_line.counts[0] + g_hd_line.counts[1] + g_hd_line.counts[2];
    if (f.total_spans + line_spans > kHdFrameSpans) {
        gvdp_hd_withdraw();
        return;
    }
    // Sprite masks are disjoint, so the order among equal x is free.
    std::sort(s_s, s_s + g_hd_line.counts[2], [](const HdSpan &a, const HdSpan &b) { return a.x < b.x; });
    uint32_t *w = f.rows[s_line].w;
    for (int layer = 0; layer < 3; ++layer) {
        w[kHdRowFirstA + layer * 2] = f.total_spans;
        w[kHdRowCountA + layer * 2] = g_hd_line.counts[layer];
        std::memcpy(f.spans + f.total_spans, g_hd_layer[layer], (size_t)g_hd_line.counts[layer] * sizeof(HdSpan));
        f.total_spans += g_hd_line.counts[layer];
    }
    if (!slot->line_captured[s_line]) {
        slot->line_captured[s_line] = 1;
        ++f.lines_completed;
    }
    g_gvdp_hd_capture_active = 0;
    if (f.valid && complete(slot)) publish(slot);
}

void gvdp_hd_palette(int line, const uint32_t *palette) {
    HdFrameSlot *slot = build_slot();
    if (!slot || line < 0 || line >= (int)kHdMaxLines || !slot->line_captured[line]) return;
    HdFrame &f = slot->frame;
    if (!f.valid || (uint32_t)line >= f.height) return;
    uint32_t pslot = s_palette_memo_slot;
    if (s_palette_memo_serial != f.serial || std::memcmp(s_palette_memo, palette, sizeof s_palette_memo) != 0) {
        uint64_t key = kFnv64ChainStart;
        for (uint32_t i = 0; i < kHdPaletteWords; ++i) key = (key ^ palette[i]) * kFnv64Prime;
        uint32_t fresh;
        pslot = cache_intern(&s_palette_cache, key, palette, &fresh, f.serial);
        if (pslot == kHdNoSlot) {
            gvdp_hd_withdraw();
            return;
        }
        if (fresh) {
            std::memcpy(f.palettes + (size_t)pslot * kHdPaletteWords, palette, kHdPaletteWords * 4);
            f.new_palette_list[f.new_palettes++] = pslot;
        }
        std::memcpy(s_palette_memo, palette, sizeof s_palette_memo);
        s_palette_memo_serial = f.serial;
        s_palette_memo_slot = pslot;
    }
    f.rows[line].w[kHdRowPalette] = pslot;
    if (!slot->line_palette[line]) {
        slot->line_palette[line] = 1;
        ++slot->palette_lines;
    }
    if (complete(slot)) publish(slot);
}

// ---- readers ---------------------------------------------------------------------

const HdFrame *gvdp_hd_acquire(void) {
    if (!s_frames) return nullptr;
    for (;;) {
        const int32_t p = s_published.load();
        if (p < 0 || p >= (int32_t)kHdSlots) return nullptr;
        HdFrameSlot &slot = s_frames[p];
        int32_t n = slot.state.load();
        if (n < 0 || n == INT32_MAX) {
            if (n == INT32_MAX) return nullptr;
            continue;
        }
        if (!slot.state.compare_exchange_strong(n, n + 1)) continue;
        if (s_published.load() == p && slot.frame.valid) return &slot.frame;
        gvdp_hd_release(&slot.frame);
    }
}

void gvdp_hd_release(const HdFrame *frame) {
    if (!s_frames || !frame) return;
    for (uint32_t i = 0; i < kHdSlots; ++i) {
        if (&s_frames[i].frame != frame) continue;
        int32_t n = s_frames[i].state.load();
        while (n > 0 && !s_frames[i].state.compare_exchange_weak(n, n - 1)) {
        }
        return;
    }
}
