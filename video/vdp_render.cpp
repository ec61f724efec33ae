// Scanline renderer: planes, window and sprites composed by priority into
// one indexed row, with shadow and highlight.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "hd_capture.h"
#include "le_bytes.h"
#include "vdp.h"
#include "vdp_render.h"
#include "widescreen.h"

int s_ws_extra = 0;
int s_ws_canvas_w = 0;
int s_ws_bar_black = 0;
int (*s_ws_center_sprite)(uint16_t, uint8_t, int) = nullptr;
void (*s_host_sprites)(void *, const uint8_t *, HostSpriteRow *) = nullptr;
void *s_host_sprites_user = nullptr;
uint32_t s_host_palette[63];
int s_host_palette_enabled = 0;

const uint8_t s_layer_select[64] = {
    0, 2, 0, 6, 1, 2, 1, 6, 0, 2, 0, 6, 5, 5, 5, 6,
    3, 3, 3, 6, 3, 3, 3, 6, 3, 3, 3, 6, 5, 5, 5, 6,
    0, 2, 0, 6, 1, 2, 1, 6, 0, 2, 0, 6, 5, 5, 5, 6,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
};

namespace {

// Plane rows by row position.
alignas(64) uint8_t s_row_a[kMaxRowWidth];
alignas(64) uint8_t s_row_b[kMaxRowWidth];

inline uint16_t vram_word(const GenesisVdp *vdp, uint16_t a) {
    return (uint16_t)((vdp->vram[a & 0xFFFE] << 8) | vdp->vram[a | 1]);
}

inline int plane_cells(int bits) { return bits == 1 ? 64 : bits == 3 ? 128 : 32; }

struct PlaneSpanArgs {
    uint16_t base;
    int width_cells;
    int height_cells;
    int scroll;   // horizontal scroll: plane x = screen x - scroll
    int line;     // plane line
    bool tall;
    int range_start, range_end;
    int origin;   // row position of screen x 0, for the HD capture
};

// Plane fetch over screen x0..x1-1 on a possibly widened row: inside the
// plane's valid range a plain fetch; outside it plane A is transparent and
// plane B mirrors the range edge.
void fetch_ws_plane_span(const GenesisVdp *vdp, uint8_t *row_at_x0, int x0, int x1, int plane,
                         const PlaneSpanArgs &a) {
    const int lo = std::max(x0, a.range_start), hi = std::min(x1, a.range_end);
    if (lo < hi)
        fetch_plane_span(vdp, row_at_x0 + (lo - x0), nullptr, hi - lo, a.base, a.width_cells, a.height_cells,
                         lo - a.scroll, a.line, a.tall, plane, a.origin + lo);
    if (lo <= x0 && hi >= x1) return;
    // Transparent or mirrored pixels are not pattern runs of the plane.
    if (g_gvdp_hd_capture_active) gvdp_hd_withdraw();
    for (int x = x0; x < x1; ++x) {
        if (x >= a.range_start && x < a.range_end) continue;
        uint8_t *dst = row_at_x0 + (x - x0);
        if (plane == 0 || a.range_start >= a.range_end) {
            *dst = 0;
            continue;
        }
        int src = x < a.range_start ? a.range_start + (a.range_start - 1 - x) : a.range_end - 1 - (x - a.range_end);
        src = std::clamp(src, a.range_start, a.range_end - 1);
        fetch_plane_span(vdp, dst, nullptr, 1, a.base, a.width_cells, a.height_cells, src - a.scroll, a.line,
                         a.tall, -1, 0);
    }
}

// Byte lanes, 0xFF/0x00 masks per lane: sixteen pixels at a time with SSE2,
// thirty-two where the CPU has AVX2 (the same lane rules, the same bytes).
typedef uint8_t Lanes16 __attribute__((vector_size(16)));
typedef uint8_t Lanes32 __attribute__((vector_size(32)));
// The lane helpers are always inlined, so no 32-byte vector ever crosses a
// call; the note (issued at the end of the file) does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

struct LayerRows {
    const uint8_t *a, *b, *idx, *flags;
};

template <typename L>
__attribute__((always_inline)) inline L load_lanes(const uint8_t *p) {
    L v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// All ones where the lane has `bit` set; an equality test is one compare.
template <typename L>
__attribute__((always_inline)) inline L has(L v, uint8_t bit) {
    return (L)((v & bit) == bit);
}
template <typename L>
__attribute__((always_inline)) inline L pick(L m, L yes, L no) {
    return (m & yes) | (~m & no);
}

// The order of s_layer_select, lane by lane: high sprite, high A, high B,
// low sprite, low A, low B, backdrop; then the shadow/highlight operators.
template <typename L>
__attribute__((always_inline)) inline void compose_lanes(const LayerRows &r, int k, uint8_t *out, uint8_t backdrop,
                                                        bool shadow_mode) {
    const L a = load_lanes<L>(r.a + k), b = load_lanes<L>(r.b + k);
    const L spr = load_lanes<L>(r.idx + k);
    const L flags = load_lanes<L>(r.flags + k);
    const L sop = has(flags, kSprColour), shi = has(flags, kSprHigh);
    const L aop = has<L>(a, 0x40), bop = has<L>(b, 0x40);
    const L ahi = has<L>(a, 0x80), bhi = has<L>(b, 0x80);
    const L ca = a & 63, cb = b & 63;
    if (!shadow_mode) {
        // Without operators only the winner's colour matters: each layer in
        // rising priority overwrites what lies under it.
        const L ap = a & 0xC0, bp = b & 0xC0, sp = flags & (kSprColour | kSprHigh);
        L c = backdrop - (L){};
        c = bp == 0x40 ? cb : c;
        c = ap == 0x40 ? ca : c;
        c = sp == kSprColour ? spr : c;
        c = bp == 0xC0 ? cb : c;
        c = ap == 0xC0 ? ca : c;
        c = sp == (kSprColour | kSprHigh) ? spr : c;
        std::memcpy(out, &c, sizeof c);
        return;
    }
    const L w_s_hi = sop & shi;
    const L w_a_hi = aop & ahi & ~w_s_hi;
    const L w_b_hi = bop & bhi & ~(w_s_hi | w_a_hi);
    const L high = w_s_hi | w_a_hi | w_b_hi;
    const L w_s_lo = sop & ~high;
    const L w_a_lo = aop & ~(high | w_s_lo);
    const L w_b_lo = bop & ~(high | w_s_lo | w_a_lo);
    L c = backdrop - (L){};
    c = pick(w_b_lo | w_b_hi, cb, c);
    c = pick(w_a_lo | w_a_hi, ca, c);
    c = pick(w_s_lo | w_s_hi, spr, c);
    if (shadow_mode) {
        const L sh = has(flags, kSprShadow), hl = has(flags, kSprHilite);
        const L p = ahi | bhi;
        const L host = (L)(spr >= 64) & (w_s_hi | w_s_lo);
        const L k64 = 64 - (L){}, k128 = 128 - (L){}, zero = (L){};
        const L plane_hi = w_a_hi | w_b_hi;
        const L c14 = (L)((c & 15) == 14);
        // Low sprite, low plane and backdrop share the operator rules; they
        // differ only without an operator.
        L add = pick(p, zero, k64);
        add = pick(w_s_lo & c14, zero, add);
        add = pick(hl, pick(p, k128, zero), add);
        add = pick(sh, k64, add);
        add = pick(w_s_hi, pick(sh, k64, pick(hl & p, k128, zero)), add);
        add = pick(plane_hi, pick(sh & shi, k64, pick(hl & shi, k128, zero)), add);
        add = pick(host, zero, add);
        c += add;
    }
    std::memcpy(out, &c, sizeof c);
}

// Whole groups of lanes from `k`; returns where they stop. The rows are a
// local copy, so the stores cannot make the loop reload them, and the mode is
// fixed so the operator constants stay out of the plain loop.
template <typename L, bool kShadow>
__attribute__((always_inline)) inline int compose_groups(const LayerRows rows, uint8_t *out, int k, int to,
                                                        uint8_t backdrop) {
    for (; k + (int)sizeof(L) <= to; k += (int)sizeof(L)) compose_lanes<L>(rows, k, out + k, backdrop, kShadow);
    return k;
}

int compose_sse2(const LayerRows &rows, uint8_t *out, int k, int to, uint8_t backdrop, bool shadow_mode) {
    return shadow_mode ? compose_groups<Lanes16, true>(rows, out, k, to, backdrop)
                       : compose_groups<Lanes16, false>(rows, out, k, to, backdrop);
}

__attribute__((target("avx2"))) int compose_avx2(const LayerRows &rows, uint8_t *out, int k, int to,
                                                 uint8_t backdrop, bool shadow_mode) {
    return shadow_mode ? compose_groups<Lanes32, true>(rows, out, k, to, backdrop)
                       : compose_groups<Lanes32, false>(rows, out, k, to, backdrop);
}

const bool s_have_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

void compose(const GenesisVdp *vdp, uint8_t *out, int from, int to) {
    const uint8_t backdrop = gvdp_backdrop(vdp);
    const bool shadow_mode = gvdp_shadow_highlight(vdp);
    const LayerRows rows = {s_row_a, s_row_b, s_spr_idx, s_spr_flags};
    int k = from;
    if (s_have_avx2) k = compose_avx2(rows, out, k, to, backdrop, shadow_mode);
    k = compose_sse2(rows, out, k, to, backdrop, shadow_mode);
    const int n = to - k;
    if (n <= 0) return;
    // The last few pixels go through the same lanes from padded copies.
    uint8_t tail[4][16] = {};
    const uint8_t *src[4] = {s_row_a, s_row_b, s_spr_idx, s_spr_flags};
    for (int i = 0; i < 4; ++i) std::memcpy(tail[i], src[i] + k, (size_t)n);
    uint8_t result[16];
    compose_lanes<Lanes16>({tail[0], tail[1], tail[2], tail[3]}, 0, result, backdrop, shadow_mode);
    std::memcpy(out + k, result, (size_t)n);
}

// Background diagnostic: the screen columns where plane B's x is 0 are shadowed.
void shade_plane_b_seam(uint8_t *out, const RowGeometry &g, int scroll_b, int mask) {
    const int W = g.native, E = g.extra;
    for (int x = -E + ((scroll_b + E) & mask); x < W + E; x += mask + 1) {
        uint8_t &p = out[g.origin + x];
        if (p <= kIndexBlack) p = (uint8_t)((p & 63) + 64);
    }
}

void fill_display_off(const GenesisVdp *vdp, uint8_t *out, const RowGeometry &g, uint8_t bar) {
    const int b_width = g.native + 2 * g.extra;
    if (g.width - b_width > 1) std::memset(out, bar, (size_t)g.pad);
    std::memset(out + g.pad, gvdp_backdrop(vdp), (size_t)b_width);
    std::memset(out + g.pad + b_width, bar, (size_t)(g.width - g.pad - b_width));
}

int render_row(GenesisVdp *vdp, int row, uint8_t *out, const RowGeometry &g) {
    const bool wide = gvdp_h40(vdp);
    const bool interlaced = gvdp_interlace2(vdp);
    const int W = g.native, E = g.extra, O = g.origin;
    const uint8_t bar = s_ws_bar_black ? kIndexBlack : gvdp_backdrop(vdp);
    const bool shadow_mode = gvdp_shadow_highlight(vdp);

    g_gvdp_hd_capture_active = 0;
    if (g_gvdp_hd_enabled)
        gvdp_hd_begin_row(vdp, row, g.width, g.pad, W + 2 * E, gvdp_backdrop(vdp), bar, gvdp_display_on(vdp) ? 1 : 0,
                          shadow_mode ? 1 : 0);

    if (!gvdp_display_on(vdp)) {
        fill_display_off(vdp, out, g, bar);
        gvdp_hd_end_row();
        return g.width;
    }

    const int scroll_line = interlaced ? row >> 1 : row;
    const uint16_t base_a = gvdp_plane_a_base(vdp);
    const uint16_t base_b = gvdp_plane_b_base(vdp);
    const uint16_t base_w = gvdp_window_base(vdp);
    const int wc = plane_cells(gvdp_plane_width_code(vdp)), hc = plane_cells(gvdp_plane_height_code(vdp));
    const int window_cells = wide ? 64 : 32;

    const uint16_t hs_base = gvdp_hscroll_base(vdp);
    uint16_t hs_at = hs_base;
    switch (gvdp_hscroll_mode(vdp)) {
    case 0: break;
    case 2: hs_at = (uint16_t)(hs_base + (scroll_line & ~7) * 4); break;
    default: hs_at = (uint16_t)(hs_base + scroll_line * 4); break;
    }
    const int hs_a = vram_word(vdp, hs_at) & 0x3FF;
    // The background diagnostic shows plane B as the whole-plane entry places it.
    const int hs_b = vram_word(vdp, (uint16_t)((s_ws_bgdiag ? hs_base : hs_at) + 2)) & 0x3FF;

    const uint16_t *vs = s_vsram_line_valid ? s_vsram_line : vdp->vsram;
    const int vmask = interlaced ? 0x7FF : 0x3FF;
    const bool column_vscroll = gvdp_column_vscroll(vdp);

    const int wrow_limit = gvdp_window_y(vdp);
    const bool window_row = gvdp_window_down(vdp) ? scroll_line >= wrow_limit : scroll_line < wrow_limit;
    const int wx = gvdp_window_x(vdp);
    const bool window_right = gvdp_window_right(vdp);
    auto in_window = [&](int x) { return window_row || (window_right ? x >= wx : x < wx); };
    if (window_row) ++s_ws_window_rows;
    if (!interlaced && (scroll_line & 7) == 4)
        ws_probe_line(vdp->vram, scroll_line, W, base_a, base_b, wc, hc, hs_a, hs_b, vs[0] & vmask, vs[1] & vmask);

    if (s_ws_bgdiag) gvdp_hd_row_diagnostic((uint32_t)(O + hs_b), (uint32_t)(wc * 8 - 1));

    sprite_render_line(vdp, row, g.width, O);
    if (s_host_sprites) {
        // The hook sees the layer as 0/1 bytes: shown colour and priority.
        static uint8_t op[kMaxRowWidth], hi[kMaxRowWidth];
        constexpr uint8_t kOperator = kSprShadow | kSprHilite;
        for (int k = 0; k < g.width; ++k) {
            op[k] = (s_spr_flags[k] & kSprColour) ? 1 : 0;
            hi[k] = (s_spr_flags[k] & kSprHigh) ? 1 : 0;
        }
        // Whatever the hook draws is no pattern run: the capture compares.
        static uint8_t before[3][kMaxRowWidth];
        const bool compare = g_gvdp_hd_capture_active != 0;
        if (compare) {
            std::memcpy(before[0], s_spr_idx, (size_t)g.width);
            std::memcpy(before[1], op, (size_t)g.width);
            std::memcpy(before[2], hi, (size_t)g.width);
        }
        if (shadow_mode)
            for (int k = 0; k < g.width; ++k) op[k] |= (s_spr_flags[k] & kOperator) ? 1 : 0;
        HostSpriteRow rec = {row, g.width, O, s_spr_idx, op, hi};
        s_host_sprites(s_host_sprites_user, vdp->vram, &rec);
        for (int k = 0; k < g.width; ++k) {
            uint8_t &f = s_spr_flags[k];
            if (shadow_mode && (f & kOperator)) op[k] = 0;
            op[k] = op[k] ? 1 : 0;
            hi[k] = hi[k] ? 1 : 0;
            f = (uint8_t)((f & ~(kSprColour | kSprHigh)) | (op[k] ? kSprColour : 0) | (hi[k] ? kSprHigh : 0));
        }
        if (compare && (std::memcmp(before[0], s_spr_idx, (size_t)g.width) ||
                        std::memcmp(before[1], op, (size_t)g.width) || std::memcmp(before[2], hi, (size_t)g.width)))
            gvdp_hd_withdraw();
    }

    const int plane_w_px = wc * 8;
    PlaneSpanArgs pa{base_a, wc, hc, hs_a, 0, interlaced, 0, W, O};
    PlaneSpanArgs pb{base_b, wc, hc, hs_b, 0, interlaced, 0, W, O};
    if (E > 0) {
        ws_plane_span(W, E, plane_w_px, hs_a, 0, &pa.range_start, &pa.range_end);
        ws_plane_span(W, E, plane_w_px, hs_b, 1, &pb.range_start, &pb.range_end);
    }

    auto do_span = [&](int x0, int x1, int column) __attribute__((always_inline)) {
        int va, vb;
        if (column_vscroll) {
            va = vs[2 * column];
            vb = vs[2 * column + 1];
        } else {
            va = vs[0];
            vb = vs[1];
        }
        pa.line = row + (va & vmask);
        pb.line = row + (vb & vmask);
        uint8_t *a_at = s_row_a + O + x0;
        if (x0 >= 0 && x1 <= W && in_window(x0))
            fetch_plane_span(vdp, a_at, nullptr, x1 - x0, base_w, window_cells, hc, x0, row, interlaced, 0, O + x0);
        else
            fetch_ws_plane_span(vdp, a_at, x0, x1, 0, pa);
        fetch_ws_plane_span(vdp, s_row_b + O + x0, x0, x1, 1, pb);
    };

    if (E > 0) do_span(-E, 0, 0);
    // Native spans end at the window's edge and, with per-column vertical
    // scroll, at every 16-pixel column.
    for (int x = 0; x < W;) {
        int end = column_vscroll ? (x & ~15) + 16 : W;
        if (!window_row && wx > x && wx < end) end = wx;
        do_span(x, end, x >> 4);
        x = end;
    }
    if (E > 0) do_span(W, W + E, W / 16 - 1);

    if (E > 0) extend_stream_row(vdp, row, s_row_a, g, hs_a);

    const int b_width = W + 2 * E;
    // Bars only where the canvas is wider than the picture.
    if (g.width > b_width) {
        if (g.width - b_width > 1) std::memset(out, bar, (size_t)g.pad);
        std::memset(out + g.pad + b_width, bar, (size_t)(g.width - g.pad - b_width));
    }

    const int blank = E > 0 ? ws_side_blanking(vdp, scroll_line, window_row, g) : 0;
    compose(vdp, out, g.pad, g.pad + b_width);
    if (s_ws_bgdiag) shade_plane_b_seam(out, g, hs_b, wc * 8 - 1);
    if (blank & 1) std::memset(out + g.pad, kIndexBlack, (size_t)E);
    if (blank & 2) std::memset(out + O + W, kIndexBlack, (size_t)E);
    if (blank && g_gvdp_hd_capture_active) gvdp_hd_withdraw();
    gvdp_hd_end_row();
    return g.width;
}

}  // namespace

RowGeometry gvdp_row_geometry(const GenesisVdp *vdp) {
    RowGeometry g;
    g.native = gvdp_native_width(vdp);
    const int max_extra = (kMaxRowWidth - g.native) / 2;
    g.extra = std::clamp(s_ws_extra, 0, max_extra);
    const int b_width = g.native + 2 * g.extra;
    g.width = std::clamp(s_ws_canvas_w, b_width, kMaxRowWidth);
    g.pad = (g.width - b_width) / 2;
    g.origin = g.pad + g.extra;
    return g;
}

namespace {

// A name-table entry: the word at the even address, as vram_word reads it,
// in one load.
inline uint16_t name_entry(const uint8_t *vram, uint16_t a) { return be_get16(vram + (a & 0xFFFE)); }

// Priority and palette bits of a name-table entry (by its high byte) in every
// byte of a plane-pixel group.
constexpr std::array<uint64_t, 256> make_attr() {
    std::array<uint64_t, 256> t{};
    for (int hi = 0; hi < 256; ++hi) t[hi] = (uint64_t)((hi & 0x80) | ((hi >> 1) & 0x30)) * 0x0101010101010101ull;
    return t;
}
constexpr auto kAttr = make_attr();

// Address of a name-table entry's pattern row; `line4` is the row within the
// cell x 4, mirrored by a vertical flip.
template <int kPatternShift>
inline unsigned cell_row_at(uint16_t entry, unsigned line4) {
    constexpr unsigned kMirror = kPatternShift == 6 ? 60 : 28;  // (cell height - 1) x 4
    const unsigned off = line4 ^ ((entry & 0x1000) ? kMirror : 0u);
    const unsigned at = ((unsigned)(entry & 0x7FF) << kPatternShift) + off;
    return kPatternShift == 6 ? at & 0xFFFC : at;  // 32-byte patterns cannot pass the top
}

// The eight pixels of pattern row `p` as plane bytes in screen order: colour,
// 0x40 when opaque, and the entry's priority and palette bits. A horizontal
// flip is the byte-reversed group.
inline uint64_t expand_row(const uint8_t *p, uint16_t entry) {
    // Nibbles spread one per byte, the high nibble first, with the opaque
    // bit 0x40 on the nonzero ones.
    uint32_t raw;
    std::memcpy(&raw, p, 4);
    const __m128i v = _mm_cvtsi32_si128((int)raw), nibble = _mm_set1_epi8(15);
    const __m128i colours =
        _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(v, 4), nibble), _mm_and_si128(v, nibble));
    const __m128i opaque = _mm_andnot_si128(_mm_cmpeq_epi8(colours, _mm_setzero_si128()), _mm_set1_epi8(0x40));
    uint64_t y = (uint64_t)_mm_cvtsi128_si64(_mm_or_si128(colours, opaque));
    const uint64_t flipped = __builtin_bswap64(y);
    y = (entry & 0x0800) ? flipped : y;
    return y | kAttr[entry >> 8];
}

template <int kPatternShift>
inline uint64_t cell_pixels(const uint8_t *vram, uint16_t entry, unsigned line4) {
    return expand_row(vram + cell_row_at<kPatternShift>(entry, line4), entry);
}

// Whole cells from name-table column `col` on: one 8-byte group each, with
// the pattern size fixed so the loop state stays in registers. Runs of one
// entry (blank sky, filled areas) repeat the last group.
template <int kPatternShift>
inline uint8_t *fetch_whole_cells(const uint8_t *vram, uint8_t *dst, int cells, uint16_t row_addr, unsigned col,
                                  unsigned width_cells, unsigned line4) {
    uint32_t last = 0x10000;  // no entry: the first cell decodes
    uint64_t y = 0, run4 = 0;
    Lanes16 y2 = {};  // y twice
    while (cells > 0) {
        // Up to the plane's right edge, where the columns wrap.
        const int seg = std::min(cells, (int)(width_cells - col));
        const unsigned at = row_addr + col * 2u;
        if ((at & 1) == 0 && at + (unsigned)seg * 2 <= 0x10000) {
            // The entries lie in order below the top of VRAM: compare them raw.
            const uint8_t *e = vram + at;
            for (int i = 0; i < seg;) {
                uint16_t raw;
                std::memcpy(&raw, e, 2);
                if (raw != last) {
                    last = raw;
                    run4 = (uint64_t)raw * 0x0001000100010001ull;
                    y = cell_pixels<kPatternShift>(vram, (uint16_t)(raw << 8 | raw >> 8), line4);
                    y2 = (Lanes16)_mm_set1_epi64x((long long)y);  // in registers, not through memory
                }
                std::memcpy(dst, &y, 8);
                ++i, e += 2, dst += 8;
                // Inside a run, four entries are checked with one compare and
                // their groups stored without decoding.
                for (; i + 4 <= seg; i += 4, e += 8, dst += 32) {
                    uint64_t four;
                    std::memcpy(&four, e, 8);
                    if (four != run4) break;
                    std::memcpy(dst, &y2, 16);
                    std::memcpy(dst + 16, &y2, 16);
                }
            }
        } else {
            for (int i = 0; i < seg; ++i, dst += 8) {
                const uint16_t entry = name_entry(vram, (uint16_t)(at + i * 2));
                y = cell_pixels<kPatternShift>(vram, entry, line4);
                std::memcpy(dst, &y, 8);
            }
            last = 0x10000;
        }
        cells -= seg;
        col = 0;
    }
    return dst;
}

// The low `n` (0-7) bytes of a group, in screen order, in at most three
// stores.
inline void store_part(uint8_t *out, uint64_t v, int n) {
    if (n & 4) {
        const uint32_t w = (uint32_t)v;
        std::memcpy(out, &w, 4);
        out += 4;
        v >>= 32;
    }
    if (n & 2) {
        const uint16_t w = (uint16_t)v;
        std::memcpy(out, &w, 2);
        out += 2;
        v >>= 16;
    }
    if (n & 1) *out = (uint8_t)v;
}

// A span with no HD capture: the cell cut at its start, whole cells, the
// cell cut at its end. `count` is above 0 and x within the plane.
template <int kPatternShift>
__attribute__((noinline)) void fetch_span_fast(const uint8_t *vram, uint8_t *out, int count, uint16_t row_addr,
                                               unsigned x, unsigned width_cells, unsigned line4) {
    const unsigned wmask = width_cells * 8 - 1;
    if (x & 7) {
        const uint64_t px = cell_pixels<kPatternShift>(vram, name_entry(vram, (uint16_t)(row_addr + (x >> 3) * 2)),
                                                       line4);
        const int start = (int)(x & 7);
        const int n = std::min(8 - start, count);
        store_part(out, px >> (start * 8), n);
        out += n;
        count -= n;
        x = (x + (unsigned)n) & wmask;
    }
    const int cells = count >> 3;
    out = fetch_whole_cells<kPatternShift>(vram, out, cells, row_addr, x >> 3, width_cells, line4);
    count -= cells * 8;
    if (count <= 0) return;
    x = (x + (unsigned)cells * 8) & wmask;
    const uint64_t px = cell_pixels<kPatternShift>(vram, name_entry(vram, (uint16_t)(row_addr + (x >> 3) * 2)),
                                                   line4);
    store_part(out, px, count);
}

}  // namespace

void fetch_plane_span(const GenesisVdp *vdp, uint8_t *out, uint8_t *clear, int count, uint16_t base,
                      int width_cells, int height_cells, int x, int y, bool tall_cells, int layer, int hd_x) {
    if (clear) std::memset(clear, 0, (size_t)std::max(count, 0));
    const int cell_h = tall_cells ? 16 : 8;
    y &= height_cells * cell_h - 1;
    const int wmask = width_cells * 8 - 1;
    const uint16_t row_addr = (uint16_t)(base + width_cells * (y >> (tall_cells ? 4 : 3)) * 2);
    const unsigned line4 = (unsigned)(y & (cell_h - 1)) * 4;
    const uint8_t *vram = vdp->vram;
    x &= wmask;
    if (!g_gvdp_hd_capture_active || layer < 0) {
        if (count <= 0) return;
        if (tall_cells)
            fetch_span_fast<6>(vram, out, count, row_addr, (unsigned)x, (unsigned)width_cells, line4);
        else
            fetch_span_fast<5>(vram, out, count, row_addr, (unsigned)x, (unsigned)width_cells, line4);
        return;
    }
    // Under the HD capture every cell also goes to it as a run.
    while (count > 0) {
        const uint16_t entry = name_entry(vram, (uint16_t)(row_addr + (x >> 3) * 2));
        const uint16_t row_at = (uint16_t)(tall_cells ? cell_row_at<6>(entry, line4) : cell_row_at<5>(entry, line4));
        const uint64_t px = expand_row(vram + row_at, entry);
        const int start = x & 7;
        const int n = std::min(8 - start, count);
        gvdp_hd_emit(layer, hd_x, n, be_get32(vram + row_at), start, (entry >> 11) & 1, (entry >> 9) & 0x30,
                     entry >> 15, 0xFF, row_at);
        hd_x += n;
        uint8_t bytes[8];
        std::memcpy(bytes, &px, 8);
        for (int i = 0; i < n; ++i) out[i] = bytes[start + i];
        out += n;
        count -= n;
        x = (x + n) & wmask;
    }
}

int gvdp_render_scanline_body(GenesisVdp *vdp, int row, uint8_t *out) {
    const RowGeometry g = gvdp_row_geometry(vdp);
    if (vdp->toggle_line == row && row >= 0) {
        const int x0 = std::clamp<int>(vdp->toggle_x0, 0, g.native);
        const int x1 = std::clamp<int>(vdp->toggle_x1, x0, g.native);
        if (vdp->toggle_kind == 2) {
            vdp->toggle_line = -1;
            gvdp_set_display_on(vdp, false);
            render_row(vdp, row, out, g);
            gvdp_set_display_on(vdp, true);
            return g.width;
        }
        if (vdp->toggle_kind == 1) {
            gvdp_set_display_on(vdp, true);
            render_row(vdp, row, out, g);
            gvdp_set_display_on(vdp, false);
            std::memset(out + g.origin + x0, gvdp_backdrop(vdp), (size_t)(x1 - x0));
            if (x1 > x0) gvdp_hd_withdraw();
            return g.width;
        }
    }
    return render_row(vdp, row, out, g);
}

void native_row_prepare(NativeRowJob *job) {
    GenesisVdp *vdp = job->vdp;
    const bool blank_start = vdp->toggle_line == job->row && job->row >= 0 && vdp->toggle_kind == 0;
    int x0 = 0, x1 = 0;
    if (blank_start) {
        x0 = std::clamp<int>(vdp->toggle_x0, 0, gvdp_native_width(vdp));
        x1 = std::clamp<int>(vdp->toggle_x1, x0, gvdp_native_width(vdp));
    }
    job->width = gvdp_render_scanline_body(vdp, job->row, job->indexed);
    if (blank_start) {
        vdp->toggle_line = -1;
        const int off = (job->width - gvdp_native_width(vdp)) / 2;
        std::memset(job->indexed + off + x0, gvdp_backdrop(vdp), (size_t)(x1 - x0));
        if (x1 > x0) gvdp_hd_withdraw();
    }
    if (s_host_palette_enabled && std::memcmp(s_cram_argb + 193, s_host_palette, sizeof s_host_palette)) {
        std::memcpy(s_cram_argb + 193, s_host_palette, sizeof s_host_palette);
        ++g_cram_argb_serial;
    }
    job->prepared = 1;
}

namespace {

// Eight lookups per step, each fed by a byte load; a step of one index (sky,
// backdrop, filled areas) is one lookup stored eight times.
int32_t indexed_to_argb_plain(const uint8_t *row, uint32_t *dst, int32_t i, int32_t count, const uint32_t *palette) {
    const int32_t groups = count > i ? (count - i) >> 3 : 0;
    const uint8_t *r = row + i;
    uint32_t *d = dst + i;
    for (const uint8_t *end = r + (size_t)groups * 8; r != end; r += 8, d += 8) {
        uint64_t eight;
        std::memcpy(&eight, r, 8);
        // Equal to itself turned by one byte: all eight bytes are the same.
        if (eight == std::rotl(eight, 8)) {
            const __m128i c = _mm_set1_epi32((int)palette[r[0]]);
            std::memcpy(d, &c, 16);
            std::memcpy(d + 4, &c, 16);
            continue;
        }
        d[0] = palette[r[0]], d[1] = palette[r[1]], d[2] = palette[r[2]], d[3] = palette[r[3]];
        d[4] = palette[r[4]], d[5] = palette[r[5]], d[6] = palette[r[6]], d[7] = palette[r[7]];
    }
    return i + groups * 8;
}

// Sixteen pixels per step: each 64-entry quarter of the palette the group
// uses (CRAM, shadowed, highlighted, black and host colours) is four
// registers of two-table permutes.
__attribute__((target("avx512f"))) int32_t indexed_to_argb_avx512(const uint8_t *row, uint32_t *dst, int32_t count,
                                                                  const uint32_t *palette) {
    const __m512i quarter_bits = _mm512_set1_epi32(0xC0), upper32 = _mm512_set1_epi32(0x20);
    // CRAM colours (the first quarter) are by far the most common: kept in
    // registers for groups that use nothing else.
    const __m512i c0 = _mm512_loadu_si512(palette), c1 = _mm512_loadu_si512(palette + 16);
    const __m512i c2 = _mm512_loadu_si512(palette + 32), c3 = _mm512_loadu_si512(palette + 48);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i idx =
            _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i)));
        const __mmask16 upper = _mm512_test_epi32_mask(idx, upper32);
        if (!_mm512_test_epi32_mask(idx, quarter_bits)) {
            const __m512i lo = _mm512_permutex2var_epi32(c0, idx, c1), hi = _mm512_permutex2var_epi32(c2, idx, c3);
            _mm512_storeu_si512(dst + i, _mm512_mask_blend_epi32(upper, lo, hi));
            continue;
        }
        const __m512i quarter = _mm512_and_si512(idx, quarter_bits);
        __m512i out = _mm512_setzero_si512();
        for (unsigned left = 0xFFFF; left;) {
            const unsigned q = row[i + __builtin_ctz(left)] & 0xC0u;
            const __mmask16 m = _mm512_mask_cmpeq_epi32_mask((__mmask16)left, quarter, _mm512_set1_epi32((int)q));
            const uint32_t *t = palette + q;
            const __m512i lo = _mm512_permutex2var_epi32(_mm512_loadu_si512(t), idx, _mm512_loadu_si512(t + 16));
            const __m512i hi =
                _mm512_permutex2var_epi32(_mm512_loadu_si512(t + 32), idx, _mm512_loadu_si512(t + 48));
            out = _mm512_mask_mov_epi32(out, m, _mm512_mask_blend_epi32(upper, lo, hi));
            left &= ~(unsigned)m;
        }
        _mm512_storeu_si512(dst + i, out);
    }
    return i;
}

const bool s_have_avx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}();

}  // namespace

void gvdp_indexed_to_argb(const uint8_t *row, uint32_t *dst, int32_t count, const uint32_t *palette) {
    int32_t i = s_have_avx512 ? indexed_to_argb_avx512(row, dst, count, palette) : 0;
    i = indexed_to_argb_plain(row, dst, i, count, palette);
    for (; i < count; ++i) dst[i] = palette[row[i]];
}

const uint32_t *native_row_fetch(NativeRowJob *job) {
    if (!job->prepared) native_row_prepare(job);
    if (!job->converted) {
        gvdp_indexed_to_argb(job->indexed, job->argb, job->width, s_cram_argb);
        job->converted = 1;
    }
    return job->argb;
}
