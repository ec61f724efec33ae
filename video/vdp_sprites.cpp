// Sprites: per-line list building, limits, masking, collisions and the
// shadow/highlight operator pixels.
#include <immintrin.h>

#include <cstring>

#include "hd_capture.h"
#include "le_bytes.h"
#include "vdp.h"
#include "vdp_render.h"

SpriteRecord s_obj[2][20];
int s_obj_count[2];
int s_spr_mask_armed = 0;
int32_t s_unlimited_sprites = 0;

alignas(64) uint8_t s_spr_idx[kMaxRowWidth];
alignas(64) uint8_t s_spr_flags[kMaxRowWidth];

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;

// Eight pattern pixels as eight colour bytes in screen order. The nibbles are
// spread one per byte by halving shifts, which leaves the last pixel lowest:
// the flipped order; the plain order is its byte swap.
inline uint64_t spread(uint32_t bits, bool hflip) {
    uint64_t v = bits;
    v = (v | v << 16) & 0x0000FFFF0000FFFFull;
    v = (v | v << 8) & 0x00FF00FF00FF00FFull;
    v = (v | v << 4) & 0x0F0F0F0F0F0F0F0Full;
    return hflip ? v : __builtin_bswap64(v);
}

// Eight or sixteen lanes of a layer row, from any offset.
template <class Lanes>
inline Lanes load_lanes(const uint8_t *p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class Lanes>
inline void store_lanes(uint8_t *p, Lanes v) {
    std::memcpy(p, &v, sizeof v);
}

// The first `n` lanes (0-8) set.
inline uint64_t lanes_below(int n) {
    if (n <= 0) return 0;
    return n >= 8 ? kOnes : kOnes & ((1ull << (8 * n)) - 1);
}

// A whole cell inside the clip, eight pixels at a time, by the per-pixel
// rules: an opaque pixel on one already drawn only flags a collision (in
// `count_lanes`), operator colours 14/15 of palette 3 mark operator pixels.
// Returns the lanes drawn as plain colours.
inline uint64_t draw_cell(GenesisVdp *vdp, int p0, uint64_t colours, uint8_t pal, uint8_t prio, bool operators,
                          uint64_t count_lanes) {
    const uint64_t opaque = (colours | colours >> 1 | colours >> 2 | colours >> 3) & kOnes;
    const uint64_t flags = load_lanes<uint64_t>(s_spr_flags + p0);
    const uint64_t drawn = flags & kOnes;  // kSprDrawn
    if (drawn & opaque & count_lanes) vdp->sprite_collision = 1;
    const uint64_t fresh = opaque & ~drawn;
    if (!fresh) return 0;
    uint64_t plain = fresh, marks = 0;
    if (operators) {
        const uint64_t ops = fresh & colours >> 1 & colours >> 2 & colours >> 3;
        if (ops) {
            plain = fresh & ~ops;
            marks = (ops & colours) * kSprShadow | (ops & ~colours) * kSprHilite;
        }
    }
    const uint64_t keep = ~(plain * 0xFF);
    store_lanes(s_spr_idx + p0, (load_lanes<uint64_t>(s_spr_idx + p0) & keep) | ((colours | pal * kOnes) & ~keep));
    store_lanes(s_spr_flags + p0,
                flags | fresh * (uint64_t)(kSprDrawn | prio * kSprHigh) | plain * kSprColour | marks);
    return plain;
}

typedef uint8_t Lanes16 __attribute__((vector_size(16)));

inline bool any16(Lanes16 v) { return _mm_movemask_epi8((__m128i)v) != 0; }

// Two cells' pattern rows, as stored (first pixel in the high nibble of the
// first byte), to sixteen colour bytes in screen order.
inline Lanes16 spread_pair(uint32_t left, uint32_t right, bool hflip) {
    if (hflip) {
        left = __builtin_bswap32(left);
        right = __builtin_bswap32(right);
    }
    const __m128i v = _mm_cvtsi64_si128((long long)((uint64_t)left | (uint64_t)right << 32));
    const __m128i nibble = _mm_set1_epi8(15);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), nibble), low = _mm_and_si128(v, nibble);
    return (Lanes16)(hflip ? _mm_unpacklo_epi8(low, high) : _mm_unpacklo_epi8(high, low));
}

// Four cells' pattern rows, as spread_pair spreads them, two by two.
inline void spread_quad(uint32_t (&q)[4], bool hflip, Lanes16 &left, Lanes16 &right) {
    if (hflip)
        for (uint32_t &r : q) r = __builtin_bswap32(r);
    const __m128i v = _mm_set_epi32((int)q[3], (int)q[2], (int)q[1], (int)q[0]);
    const __m128i nibble = _mm_set1_epi8(15);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), nibble), low = _mm_and_si128(v, nibble);
    left = (Lanes16)(hflip ? _mm_unpacklo_epi8(low, high) : _mm_unpacklo_epi8(high, low));
    right = (Lanes16)(hflip ? _mm_unpackhi_epi8(low, high) : _mm_unpackhi_epi8(high, low));
}

// draw_cell for two neighbouring cells of one sprite at once, both inside
// the clip and the native picture.
inline void draw_cell_pair(GenesisVdp *vdp, int p0, Lanes16 c, uint8_t pal, uint8_t prio, bool operators) {
    const Lanes16 zero = {};
    const Lanes16 opaque = (Lanes16)(c != zero);
    const Lanes16 flags = load_lanes<Lanes16>(s_spr_flags + p0);
    const Lanes16 drawn = (Lanes16)((flags & kSprDrawn) != zero);
    if (any16(opaque & drawn)) vdp->sprite_collision = 1;
    const Lanes16 fresh = opaque & ~drawn;
    Lanes16 plain = fresh, marks = zero;
    if (operators) {
        const Lanes16 ops = fresh & (Lanes16)(c >= (zero + 14));
        if (any16(ops)) {
            plain = fresh & ~ops;
            marks = ops & (((Lanes16)(c == (zero + 15)) & kSprShadow) | ((Lanes16)(c == (zero + 14)) & kSprHilite));
        }
    }
    store_lanes(s_spr_idx + p0, (load_lanes<Lanes16>(s_spr_idx + p0) & ~plain) | ((c | pal) & plain));
    store_lanes(s_spr_flags + p0,
                flags | (fresh & (uint8_t)(kSprDrawn | prio * kSprHigh)) | (plain & kSprColour) | marks);
}

inline uint32_t raw_long(const GenesisVdp *vdp, uint16_t a) {
    uint32_t v;
    std::memcpy(&v, vdp->vram + (a & 0xFFFC), 4);
    return v;
}

typedef uint8_t Lanes32 __attribute__((vector_size(32)));

// draw_cell_pair for four neighbouring cells at once.
__attribute__((target("avx2"))) inline void draw_cell_quad(GenesisVdp *vdp, int p0, Lanes32 c, uint8_t pal,
                                                           uint8_t prio, bool operators) {
    const Lanes32 zero = {};
    const Lanes32 opaque = (Lanes32)(c != zero);
    Lanes32 flags, idx;
    std::memcpy(&flags, s_spr_flags + p0, 32);
    std::memcpy(&idx, s_spr_idx + p0, 32);
    const Lanes32 drawn = (Lanes32)((flags & kSprDrawn) != zero);
    if (!_mm256_testz_si256((__m256i)opaque, (__m256i)drawn)) vdp->sprite_collision = 1;
    const Lanes32 fresh = opaque & ~drawn;
    Lanes32 plain = fresh, marks = zero;
    if (operators) {
        const Lanes32 ops = fresh & (Lanes32)(c >= (zero + 14));
        if (!_mm256_testz_si256((__m256i)ops, (__m256i)ops)) {
            plain = fresh & ~ops;
            marks = ops & (((Lanes32)(c == (zero + 15)) & kSprShadow) | ((Lanes32)(c == (zero + 14)) & kSprHilite));
        }
    }
    idx = (idx & ~plain) | ((c | pal) & plain);
    flags |= (fresh & (uint8_t)(kSprDrawn | prio * kSprHigh)) | (plain & kSprColour) | marks;
    std::memcpy(s_spr_idx + p0, &idx, 32);
    std::memcpy(s_spr_flags + p0, &flags, 32);
}

// The pairs and the single cell of a whole sprite row from cell c on, with
// no clipping. The pattern row of cell k is at at0 + k * at_step.
inline void draw_row_from(GenesisVdp *vdp, int c, int t, int cells, int at0, int at_step, bool hflip, uint8_t pal,
                          uint8_t prio, bool operators) {
    for (; c + 2 <= cells; c += 2) {
        const uint32_t left = raw_long(vdp, (uint16_t)(at0 + c * at_step));
        const uint32_t right = raw_long(vdp, (uint16_t)(at0 + (c + 1) * at_step));
        if (left | right) draw_cell_pair(vdp, t + c * 8, spread_pair(left, right, hflip), pal, prio, operators);
    }
    if (c < cells) {
        const uint32_t bits = __builtin_bswap32(raw_long(vdp, (uint16_t)(at0 + c * at_step)));
        if (bits) draw_cell(vdp, t + c * 8, spread(bits, hflip), pal, prio, operators, kOnes);
    }
}

// The same row four cells at a time first.
__attribute__((target("avx2"))) void draw_row_avx2(GenesisVdp *vdp, int t, int cells, int at0, int at_step,
                                                   bool hflip, uint8_t pal, uint8_t prio, bool operators) {
    int c = 0;
    for (; c + 4 <= cells; c += 4) {
        uint32_t q[4];
        for (int k = 0; k < 4; ++k) q[k] = raw_long(vdp, (uint16_t)(at0 + (c + k) * at_step));
        if (!(q[0] | q[1] | q[2] | q[3])) continue;
        Lanes16 left, right;
        spread_quad(q, hflip, left, right);
        draw_cell_quad(vdp, t + c * 8, (Lanes32)_mm256_set_m128i((__m128i)right, (__m128i)left), pal, prio,
                       operators);
    }
    draw_row_from(vdp, c, t, cells, at0, at_step, hflip, pal, prio, operators);
}

// Checked once: the 32-lane cells run only where the CPU has them.
const bool s_have_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

inline uint16_t vram_word(const GenesisVdp *vdp, uint16_t a) {
    return (uint16_t)((vdp->vram[a] << 8) | vdp->vram[(uint16_t)(a + 1)]);
}

inline uint32_t vram_long(const GenesisVdp *vdp, uint16_t a) {
    // Pattern rows are 4-byte aligned, so the four bytes never wrap.
    const uint8_t *p = vdp->vram + (a & 0xFFFC);
    return be_get32(p);
}

// Interlace mode 2 lists sprites per double-resolution row, straight from VRAM.
int list_interlaced(GenesisVdp *vdp, int row, SpriteRecord *out) {
    const bool wide = gvdp_h40(vdp);
    const int entries = wide ? 80 : 64;
    const int limit = wide ? 20 : 16;
    const uint16_t base = gvdp_sprite_base(vdp);
    int n = 0, index = 0;
    for (int walked = 0; walked < entries; ++walked) {
        const uint16_t at = (uint16_t)(base + index * 8);
        const int y = (vram_word(vdp, at) & 0x3FF) - 256;
        const uint8_t size = vdp->vram[(uint16_t)(at + 2)] & 0x0F;
        const int height = ((size & 3) + 1) * 16;
        if (y <= row && row - y < height) {
            if (n >= limit && !s_unlimited_sprites) {
                vdp->sprite_overflow = 1;
                break;
            }
            if (n < 20) {
                out[n].tile = vram_word(vdp, (uint16_t)(at + 4));
                out[n].xword = vram_word(vdp, (uint16_t)(at + 6));
                out[n].row = (uint8_t)(row - y);
                out[n].size = size;
                out[n].index = (uint8_t)index;
                ++n;
            }
        }
        const int link = vdp->vram[(uint16_t)(at + 3)] & 0x7F;
        if (link == 0 || link >= entries) break;
        index = link;
    }
    return n;
}

// The walk of the sprite table, line by line, as the table stood when it was
// last taken: every line's matches in link order, the first twenty kept and
// the count capped one past them, which is all the limits ever ask. A table
// with 9-bit y and heights up to 32 reaches target line 542 at most.
constexpr int kSatTargets = 544;
constexpr int kSatBytes = 80 * 8;
struct SatLines {
    bool valid;
    bool wide;
    const GenesisVdp *vdp;
    uint64_t serial;  // g_gvdp_sat_serial when taken
    uint8_t seen[kSatBytes];
    uint8_t count[kSatTargets];
    uint8_t first[kSatTargets][20];
};
SatLines s_sat;

bool sat_lines_current(const GenesisVdp *vdp, bool wide) {
    const SatLines &t = s_sat;
    return t.valid && t.wide == wide && t.vdp == vdp && t.serial == g_gvdp_sat_serial;
}

void sat_lines_take(const GenesisVdp *vdp, bool wide, int entries) {
    SatLines &t = s_sat;
    t.valid = true;
    t.wide = wide;
    t.vdp = vdp;
    t.serial = g_gvdp_sat_serial;
    std::memcpy(t.seen, vdp->sat_cache, (size_t)entries * 8);
    std::memset(t.count, 0, sizeof t.count);
    int index = 0;
    for (int walked = 0; walked < entries; ++walked) {
        const uint8_t *c = t.seen + index * 8;
        const int y = ((c[0] << 8) | c[1]) & 0x1FF;
        const int height = ((c[2] & 3) + 1) * 8;
        for (int target = y; target < y + height; ++target) {
            uint8_t &n = t.count[target];
            if (n < 20) t.first[target][n] = (uint8_t)index;
            if (n <= 20) ++n;
        }
        const int link = c[3] & 0x7F;
        if (link == 0 || link >= entries) break;
        index = link;
    }
}

// A sprite row that the clip, the native picture or a capture cuts into:
// cell by cell, and pixel by pixel where a cell is cut.
__attribute__((noinline)) void draw_clipped(GenesisVdp *vdp, int t, int cells, int at0, int at_step, bool hflip,
                                            uint8_t pal, uint8_t prio, bool operators, int clip_lo, int clip_hi,
                                            bool widened, int native_left, int native_right) {
    for (int c = 0; c < cells; ++c) {
        const int p0 = t + c * 8;
        if (p0 + 8 <= clip_lo || p0 >= clip_hi) continue;
        const uint16_t row_at = (uint16_t)(at0 + c * at_step);
        uint32_t bits = vram_long(vdp, row_at);
        if (!bits) continue;
        if (p0 >= clip_lo && p0 + 8 <= clip_hi) {
            const uint64_t colours = spread(bits, hflip);
            if (!g_gvdp_hd_capture_active) {
                // Collisions count inside the native picture only.
                uint64_t counted = kOnes;
                if (widened && (p0 < native_left || p0 + 8 > native_right))
                    counted = lanes_below(native_right - p0) & ~lanes_below(native_left - p0);
                draw_cell(vdp, p0, colours, pal, prio, operators, counted);
                continue;
            }
            const uint64_t opaque = (colours | colours >> 1 | colours >> 2 | colours >> 3) & kOnes;
            if (!operators && !(widened && (load_lanes<uint64_t>(s_spr_flags + p0) & opaque))) {
                const uint64_t fresh = draw_cell(vdp, p0, colours, pal, prio, false, kOnes);
                // One byte per lane, 0 or 1: gathered into bit k for lane k.
                gvdp_hd_emit(2, p0, 8, bits, 0, hflip, pal, prio,
                             (uint32_t)((fresh * 0x0102040810204080ull) >> 56), row_at & 0xFFFCu);
                continue;
            }
        }
        uint32_t drawn_mask = 0;
        for (int px = 0; px < 8; ++px) {
            const int k = p0 + px;
            const int sh = hflip ? px * 4 : 28 - px * 4;
            const uint8_t colour = (bits >> sh) & 15;
            if (!colour || k < clip_lo || k >= clip_hi) continue;
            if (s_spr_flags[k] & kSprDrawn) {
                if (!widened || (k >= native_left && k < native_right)) vdp->sprite_collision = 1;
                continue;
            }
            const uint8_t marks = (uint8_t)(kSprDrawn | prio * kSprHigh);
            if (operators && colour >= 14) {
                s_spr_flags[k] = (uint8_t)(marks | (colour == 14 ? kSprHilite : kSprShadow));
                if (g_gvdp_hd_capture_active) gvdp_hd_operator(k, colour == 14, prio);
            } else {
                s_spr_idx[k] = pal | colour;
                s_spr_flags[k] = (uint8_t)(marks | kSprColour);
                drawn_mask |= 1u << px;
            }
        }
        if (g_gvdp_hd_capture_active && drawn_mask) {
            const int lo = p0 > clip_lo ? p0 : clip_lo, hi = p0 + 8 < clip_hi ? p0 + 8 : clip_hi;
            const int skip = lo - p0;
            gvdp_hd_emit(2, lo, hi - lo, bits, skip, hflip, pal, prio, drawn_mask >> skip,
                         row_at & 0xFFFCu);
        }
    }
}

}  // namespace

void sprite_parse(GenesisVdp *vdp, int line) {
    const bool wide = gvdp_h40(vdp);
    const int limit = wide ? 20 : 16;
    const int entries = wide ? 80 : 64;
    const int target = line + 128;
    const uint16_t base = gvdp_sprite_base(vdp);
    const int bank = line & 1;
    SpriteRecord *out = s_obj[bank];
    // Tables change far less often than lines are drawn: walk again only then.
    if (!sat_lines_current(vdp, wide)) sat_lines_take(vdp, wide, entries);
    int n = 0;
    if (target >= 0 && target < kSatTargets) {
        const int found = s_sat.count[target];
        n = found < limit ? found : limit;
        if (found > limit) vdp->sprite_overflow = 1;
    }
    for (int i = 0; i < n; ++i) {
        const int index = s_sat.first[target][i];
        const uint8_t *c = s_sat.seen + index * 8;
        const int y = ((c[0] << 8) | c[1]) & 0x1FF;
        // An entry starts 8-aligned, so its words never wrap.
        const uint8_t *entry = vdp->vram + (uint16_t)(base + index * 8);
        out[i].tile = be_get16(entry + 4);
        out[i].xword = be_get16(entry + 6);
        out[i].row = (uint8_t)(target - y);
        out[i].size = c[2] & 0x0F;
        out[i].index = (uint8_t)index;
    }
    s_obj_count[bank] = n;
}

namespace {
// Whatever the last line left in the sprite layer lies in [lo, hi).
int s_layer_lo = 0, s_layer_hi = kMaxRowWidth;
}  // namespace

namespace {
// One copy per mode, so the common one keeps its per-sprite state in
// registers.
template <bool interlaced, bool widened, bool quads>
__attribute__((always_inline)) inline void render_sprites(GenesisVdp *vdp, int row, int width, int origin) {
    if (s_layer_hi > s_layer_lo) std::memset(s_spr_flags + s_layer_lo, 0, (size_t)(s_layer_hi - s_layer_lo));
    int layer_lo = kMaxRowWidth, layer_hi = 0;

    const int native = gvdp_native_width(vdp);
    const bool shadow_mode = gvdp_shadow_highlight(vdp);
    const int budget = s_unlimited_sprites ? 1 << 30 : native;
    const int cell_h = interlaced ? 16 : 8;
    const int pattern_bytes = interlaced ? 64 : 32;
    const int native_left = origin, native_right = origin + native;

    SpriteRecord ilist[20];
    const SpriteRecord *list;
    int count;
    if (interlaced) {
        count = list_interlaced(vdp, row, ilist);
        list = ilist;
    } else {
        list = s_obj[row & 1];
        count = s_obj_count[row & 1];
        if (count < 0 || count > 20) count = 0;
    }

    int accumulated = 0;
    bool masked = false;
    bool overflow = false;
    // Every way out stores the armed state, so it lives in a register here.
    bool armed = s_spr_mask_armed != 0;
    const auto center_sprite = s_ws_center_sprite;
    for (int i = 0; i < count; ++i) {
        const SpriteRecord &s = list[i];
        const int w = ((s.size >> 2) & 3) + 1;
        const int h = (s.size & 3) + 1;
        accumulated += w * 8;
        const int xw = s.xword & 0x1FF;
        if (xw == 0) {
            if (armed) masked = true;
        } else {
            armed = true;
        }

        int cells = w;
        if (accumulated > budget) cells -= (accumulated - budget) / 8;

        const int x = xw - 128;
        const int t = origin + x;
        int clip_lo = 0, clip_hi = width;
        bool draw = !masked && cells > 0;
        if (draw && widened) {
            const int right = t + w * 8;
            const bool outside = right <= native_left || t >= native_right;
            if (center_sprite && center_sprite(s.tile, s.size, x)) {
                if (outside) draw = false;
                clip_lo = native_left;
                clip_hi = native_right < width ? native_right : width;
            } else if (outside) {
                draw = s_ws_show_valid && s_ws_show[s.index & 127];
            }
        }

        if (draw) {
            int srow = s.row;
            if (s.tile & 0x1000) srow = h * cell_h - 1 - srow;
            // Only a row past the sprite's height (a restored list) flips
            // below 0; there the division's rounding toward 0 stays.
            const int cell_shift = interlaced ? 4 : 3;
            const int cell_row = (srow >= 0 ? srow >> cell_shift : srow / cell_h) & 3;
            const int line = srow >= 0 ? srow & (cell_h - 1) : srow % cell_h;
            const bool hflip = (s.tile & 0x0800) != 0;
            const uint8_t pal = (uint8_t)((s.tile >> 9) & 0x30);
            const uint8_t prio = (uint8_t)(s.tile >> 15);
            const bool operators = shadow_mode && pal == 0x30;
            // Pattern numbers wrap at 11 bits, which the 16-bit address does by
            // itself.
            const int cell_step = h * pattern_bytes;
            const int first_col = hflip ? w - 1 : 0;
            const int at0 = (s.tile + cell_row) * pattern_bytes + line * 4 + first_col * cell_step;
            const int at_step = hflip ? -cell_step : cell_step;
            const int span_end = t + cells * 8;
            if (!g_gvdp_hd_capture_active && t >= clip_lo && span_end <= clip_hi &&
                (!widened || (t >= native_left && span_end <= native_right))) {
                layer_lo = t < layer_lo ? t : layer_lo;
                layer_hi = span_end > layer_hi ? span_end : layer_hi;
                if constexpr (quads)
                    draw_row_avx2(vdp, t, cells, at0, at_step, hflip, pal, prio, operators);
                else
                    draw_row_from(vdp, 0, t, cells, at0, at_step, hflip, pal, prio, operators);
            } else {
                const int lo = t > clip_lo ? t : clip_lo, hi = span_end < clip_hi ? span_end : clip_hi;
                if (lo < layer_lo) layer_lo = lo;
                if (hi > layer_hi) layer_hi = hi;
                draw_clipped(vdp, t, cells, at0, at_step, hflip, pal, prio, operators, clip_lo, clip_hi, widened,
                             native_left, native_right);
            }
        }

        if (accumulated >= budget && !s_unlimited_sprites) {
            vdp->sprite_overflow = 1;
            s_spr_mask_armed = accumulated >= width ? 1 : 0;
            overflow = true;
            break;
        }
    }
    if (!overflow) s_spr_mask_armed = 0;
    // A host hook may draw anywhere in the row after this.
    if (s_host_sprites) {
        layer_lo = 0;
        if (layer_hi < width) layer_hi = width;
    }
    s_layer_lo = layer_lo;
    s_layer_hi = layer_hi;
}

template <bool interlaced, bool widened>
__attribute__((noinline)) void render_sprites_sse2(GenesisVdp *vdp, int row, int width, int origin) {
    render_sprites<interlaced, widened, false>(vdp, row, width, origin);
}

// Flattened, so the 32-lane cells sit inside the sprite loop.
template <bool widened>
__attribute__((noinline, flatten, target("avx2"))) void render_sprites_avx2(GenesisVdp *vdp, int row, int width,
                                                                            int origin) {
    render_sprites<false, widened, true>(vdp, row, width, origin);
}
}  // namespace

void sprite_render_line(GenesisVdp *vdp, int row, int width, int origin) {
    if (width > kMaxRowWidth) width = kMaxRowWidth;
    if (width < 0) width = 0;
    const bool interlaced = gvdp_interlace2(vdp);
    if (!interlaced && !s_host_sprites && s_layer_hi <= s_layer_lo) {
        // No sprite on this line and nothing left from the last: what the
        // loop would leave behind.
        const int count = s_obj_count[row & 1];
        if (count <= 0 || count > 20) {
            s_spr_mask_armed = 0;
            s_layer_lo = kMaxRowWidth;
            s_layer_hi = 0;
            return;
        }
    }
    const bool widened = width > gvdp_native_width(vdp);
    if (interlaced) {
        if (widened)
            render_sprites_sse2<true, true>(vdp, row, width, origin);
        else
            render_sprites_sse2<true, false>(vdp, row, width, origin);
    } else if (s_have_avx2) {
        if (widened)
            render_sprites_avx2<true>(vdp, row, width, origin);
        else
            render_sprites_avx2<false>(vdp, row, width, origin);
    } else if (widened) {
        render_sprites_sse2<false, true>(vdp, row, width, origin);
    } else {
        render_sprites_sse2<false, false>(vdp, row, width, origin);
    }
}
