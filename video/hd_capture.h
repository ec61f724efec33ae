// HD frame capture: each rendered line as the spans that made it (plane A,
// plane B and sprite pattern runs, shadow/highlight operators, backdrop,
// border and the line's palette), assembled into one of three frame slots
// and published when every line of the frame is complete.
//
// The scanline renderer reports spans while it draws (main thread, inside the
// frame step); the presenter borrows the published frame, hands it to the GPU
// renderer and releases it. The slot states change only by compare-and-swap
// (claim, borrow, release) or by the owner's plain store (publish, abandon),
// so the reader may live on another thread. A frame that cannot be captured
// exactly is withdrawn: nothing is published for it and presentation falls
// back to the CPU image.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "machine_records.h"

enum : uint32_t {
    kHdMaxLines = 480,
    kHdMaxRow = 512,
    kHdLineSpans = 584,                        // per layer and line
    kHdFrameSpans = kHdLineSpans * kHdMaxLines,  // 280,320
    kHdPatterns = 65536,
    kHdPalettes = 1024,
    kHdColumns = 64,                           // operator words per line
    kHdPaletteWords = 256,
    kHdRowWords = 20,
    kHdSlots = 3,
    kHdBuilding = 0xC0000000u,                 // slot state while being built
    kHdNoSlot = 0xFFFFFFFFu,                   // cache_intern failure
};

// Span: x; pattern slot; width | first column << 8 | flip << 16;
// palette base | priority << 8 | pixel mask << 16.
struct HdSpan {
    uint32_t x;
    uint32_t pattern;
    uint32_t shape;
    uint32_t attr;
};
static_assert(sizeof(HdSpan) == 16);

inline uint32_t hd_span_width(const HdSpan &s) { return s.shape & 0xFF; }
inline uint32_t hd_span_first(const HdSpan &s) { return (s.shape >> 8) & 0xFF; }
inline uint32_t hd_span_flip(const HdSpan &s) { return (s.shape >> 16) & 1; }
inline uint32_t hd_span_palette(const HdSpan &s) { return s.attr & 0xFF; }
inline uint32_t hd_span_priority(const HdSpan &s) { return (s.attr >> 8) & 1; }
inline uint32_t hd_span_mask(const HdSpan &s) { return s.attr >> 16; }

// Row record words.
enum HdRowWord {
    kHdRowLength = 0,
    kHdRowX0,
    kHdRowActive,
    kHdRowBackdrop,
    kHdRowBorder,
    kHdRowShadow,
    kHdRowDiag,
    kHdRowDiagOrigin,
    kHdRowDiagMask,
    kHdRowPalette,
    kHdRowFirstA,
    kHdRowCountA,
    kHdRowFirstB,
    kHdRowCountB,
    kHdRowFirstS,
    kHdRowCountS,
    kHdRowOperators,
    kHdRowDisplay,
};
struct HdRowRecord {
    uint32_t w[kHdRowWords];
};
static_assert(sizeof(HdRowRecord) == 80);

// Operator word of an 8-pixel column, pixel k: bit k shadow, bit 8 + k
// highlight, bit 16 + k the operator sprite's priority.
struct HdFrame {
    uint64_t serial;
    uint32_t width;
    uint32_t height;
    uint32_t total_spans;
    uint32_t new_patterns;
    uint32_t new_palettes;
    uint32_t valid;
    uint32_t lines_completed;
    HdRowRecord rows[kHdMaxLines];
    HdSpan spans[kHdFrameSpans];
    uint32_t operators[kHdMaxLines * kHdColumns];
    uint32_t patterns[kHdPatterns];          // by pattern cache slot
    uint32_t new_pattern_list[kHdPatterns];
    uint32_t palettes[kHdPalettes * kHdPaletteWords];  // by palette cache slot
    uint32_t new_palette_list[kHdPalettes];
};
static_assert(offsetof(HdFrame, rows) == 36);

struct HdFrameSlot {
    std::atomic<int32_t> state;  // 0 free/unread, kHdBuilding, n > 0 readers
    int32_t line_captured[kHdMaxLines];
    int32_t line_palette[kHdMaxLines];
    int32_t palette_lines;
    HdFrame frame;
};

// ---- interning caches ----------------------------------------------------------

struct HdCacheEntry {
    uint64_t key;
    uint64_t serial;  // last frame that used it
    uint32_t live;
};
// Probe table: 0 empty, all ones a tombstone, else entry number + 1.
struct HdInternCache {
    HdCacheEntry *entries;
    uint32_t *table;
    uint32_t *items;
    uint32_t capacity;    // power of two
    uint32_t table_size;  // power of two
    uint32_t item_words;
    uint32_t cursor;      // eviction clock hand
    uint32_t tombstones;
};

// Slot of the item (key, item words), or kHdNoSlot; `fresh` = 1 when the slot
// is new for the frame of `serial`. Entries of that frame are never evicted.
uint32_t cache_intern(HdInternCache *cache, uint64_t key, const uint32_t *item, uint32_t *fresh, uint64_t serial);
// Rebuilds the probe table once tombstones fill a quarter of it.
void cache_rehash(HdInternCache *cache);
// The capture's own caches.
extern HdInternCache s_pattern_cache;
extern HdInternCache s_palette_cache;

// ---- capture -------------------------------------------------------------------

extern HdFrameSlot *s_frames;            // kHdSlots slots, or null
extern std::atomic<int32_t> s_published;  // -1 for none
extern uint64_t s_serial;
// The current line is being captured (tested by the span emitters).
extern int g_gvdp_hd_capture_active;
// The capture switch, set by the host when HD rendering is requested.
extern int g_gvdp_hd_enabled;

// Allocates the three zeroed slots once; 1 when they exist.
int gvdp_hd_allocate_slots(void);
// Sets the capture switch (needs the slots); a change resets the capture.
void gvdp_hd_set_enabled(int on);
// Forgets the published frame and the frame being built.
void gvdp_hd_reset(void);

void gvdp_hd_begin_row(const void *machine, int line, int row_length, int x0, int active_width, int backdrop,
                       int border, int display_enabled, int shadow_mode);
// Background-diagnostic words of the open row.
void gvdp_hd_row_diagnostic(uint32_t origin, uint32_t mask);
// The open line, for the inline emitter: spans per layer, each plane's last
// pattern word, and the frame being built.
struct HdLineState {
    uint32_t counts[3];
    uint32_t last_word[2];
    uint32_t serial;  // low bits of the frame serial
    uint32_t width;   // row length
};
extern HdLineState g_hd_line;
extern HdSpan *const g_hd_layer[3];

// Pattern rows this frame already interned, found without a probe: a small
// direct-mapped table keyed by VRAM row address (else by the word). Entries
// of the frame being built are never evicted, so a remembered slot stays right.
struct HdPatternMemo {
    uint32_t serial;  // low bits of the frame serial
    uint32_t word, slot;
};
constexpr int kHdMemoBits = 14;
extern HdPatternMemo g_hd_pattern_memo[1 << kHdMemoBits];
inline uint32_t hd_memo_index(uint32_t pattern, uint32_t source) {
    return source != kHdNoSlot ? (source >> 2) & ((1u << kHdMemoBits) - 1)
                               : (pattern * 0x9E3779B1u) >> (32 - kHdMemoBits);
}

// A plane run that continues the previous span of its layer (same pattern
// word, adjacent columns, same flip, palette and priority) widens that span.
inline bool hd_extend_last(int layer, int x, int width, uint32_t pattern, int first, int flip, uint32_t attr) {
    const uint32_t count = g_hd_line.counts[layer];
    if (layer >= 2 || count == 0) return false;
    HdSpan &prev = g_hd_layer[layer][count - 1];
    const uint32_t pw = hd_span_width(prev), pf = hd_span_first(prev);
    if (prev.x + pw != (uint32_t)x || pf + pw != (uint32_t)first || pw + (uint32_t)width > 8 ||
        hd_span_flip(prev) != (uint32_t)(flip & 1) || (prev.attr & 0x1FF) != (attr & 0x1FF) ||
        g_hd_line.last_word[layer] != pattern)
        return false;
    prev.shape += (uint32_t)width;
    return true;
}

// Every case of gvdp_hd_emit: checks, merging, interning, withdrawal.
void gvdp_hd_emit_slow(int layer, int x, int width, uint32_t pattern, int first, int flip, int palette_base,
                       int priority, uint32_t mask, uint32_t source);

// layer 0 plane A (or window), 1 plane B, 2 sprites. `source`, the VRAM
// address of the pattern row when known, only speeds up the interning.
// Called once per tile row drawn, so the usual case is inline: a valid run
// that extends the previous span, or whose pattern row this frame already
// interned; the slow path does exactly the same for those.
inline void gvdp_hd_emit(int layer, int x, int width, uint32_t pattern, int first, int flip, int palette_base,
                         int priority, uint32_t mask, uint32_t source = kHdNoSlot) {
    if (!g_gvdp_hd_capture_active) return;
    if (mask != 0 && (unsigned)layer <= 2 && width >= 1 && first >= 0 && width + first <= 8 && x >= 0 &&
        (uint32_t)x < g_hd_line.width && g_hd_line.width - (uint32_t)x >= (uint32_t)width) {
        const uint32_t attr = (uint32_t)(palette_base & 0xFF) | (uint32_t)(priority & 1) << 8 | (mask & 0xFFFF) << 16;
        if (hd_extend_last(layer, x, width, pattern, first, flip, attr)) return;
        uint32_t &count = g_hd_line.counts[layer];
        HdSpan *spans = g_hd_layer[layer];
        const HdPatternMemo &memo = g_hd_pattern_memo[hd_memo_index(pattern, source)];
        if (count < kHdLineSpans && memo.serial == g_hd_line.serial && memo.word == pattern) {
            const uint32_t shape = (uint32_t)width | (uint32_t)first << 8 | (uint32_t)(flip & 1) << 16;
            spans[count++] = {(uint32_t)x, memo.slot, shape, attr};
            if (layer < 2) g_hd_line.last_word[layer] = pattern;
            return;
        }
    }
    gvdp_hd_emit_slow(layer, x, width, pattern, first, flip, palette_base, priority, mask, source);
}
// Operator pixels of a sprite at row position x (shadow or highlight).
void gvdp_hd_operator(int x, int highlight, int priority);
void gvdp_hd_end_row(void);
// The line's 256-entry palette, after its row was closed.
void gvdp_hd_palette(int line, const uint32_t *palette);
// Something spans cannot express: no frame this time.
void gvdp_hd_withdraw(void);

// Borrows the published frame, or null.
const HdFrame *gvdp_hd_acquire(void);
void gvdp_hd_release(const HdFrame *frame);
