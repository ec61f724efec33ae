// Planes on a widened row: where each plane may continue past the native
// edges, which sides are blanked, the emptiness probes, and plane A drawn from
// the game's streamed level map beyond the 512-pixel plane.
#include <algorithm>

#include "hd_capture.h"
#include "vdp.h"
#include "widescreen.h"

namespace {

inline uint8_t ram_byte(uint32_t a) {
    const uint16_t w = gvdp_ws_peek16(a);
    return (uint8_t)((a & 1) ? w : w >> 8);
}

// The game's level map: one block index per strip (4 tile columns) and block
// row, and 4 x 4-tile blocks of name-table entries.
constexpr uint32_t kStripTable = 0xFF4000;
constexpr uint32_t kBlockTable = 0xFF0000;
constexpr uint32_t kPlaneA = 0xC000;  // the scrolling scenes' plane A, 64 cells wide

// Plane pixel bytes of one tile's pattern row (priority, opaque, palette, colour).
inline uint8_t plane_pixel(uint16_t entry, uint32_t bits, int q) {
    const int sh = (entry & 0x0800) ? q * 4 : 28 - q * 4;
    const uint8_t colour = (uint8_t)((bits >> sh) & 15);
    return (uint8_t)(((entry >> 8) & 0x80) | ((entry >> 9) & 0x30) | (colour ? 0x40 | colour : 0));
}

void stream_part(const uint8_t *vram, uint8_t *row_at_origin, int x0, int x1, int e, int map_row) {
    const int tile_row = (map_row >> 3) & 31, line = map_row & 7;
    for (int x = x0; x < x1;) {
        const int v = x + e;
        const int column = v >> 3;  // floor: negative left of the origin
        const int px = v & 7;
        const int n = std::min(8 - px, x1 - x);
        uint16_t entry;
        if (s_ws_stream_tile(vram, tile_row, column, &entry)) {
            const int tl = (entry & 0x1000) ? 7 - line : line;
            const uint32_t bits = ws_vram_long(vram, ((entry & 0x7FF) * 32u + tl * 4u) & 0xFFFF);
            for (int q = 0; q < n; ++q) row_at_origin[x + q] = plane_pixel(entry, bits, px + q);
            // Map tiles replace plane A pixels outside its spans.
            if (g_gvdp_hd_capture_active) gvdp_hd_withdraw();
        }
        x += n;
    }
}

}  // namespace

void ws_plane_span(int native, int extra, int plane_width_px, int hscroll, int plane, int *start, int *end) {
    const int W = native, E = extra;
    if (E <= 0) {
        *start = 0;
        *end = W;
        return;
    }
    if (s_ws_periodic_planes[plane & 1]) {
        *start = -E;
        *end = W + E;
        return;
    }
    const int mask = plane_width_px - 1;
    int g, h;
    if (plane == 1) {
        g = -hscroll & mask;
        h = (W - hscroll - 1) & mask;
    } else {
        // Plane A's seam is the map stream's origin column.
        const int o = std::max(s_ws_plane_a_origin, 0);
        g = (-hscroll - o) & mask;
        if (plane_width_px < W + g) {
            *start = 0;
            *end = W;
            return;
        }
        h = (W - hscroll - o - 1) & mask;
    }
    *start = g < E ? -g : -E;
    *end = mask - h < E ? W + (mask - h) : W + E;
}

int ws_side_blanking(const GenesisVdp *vdp, int, bool window_row, const RowGeometry &g) {
    if (window_row) return 3;
    const int position = gvdp_window_x(vdp);
    if (!gvdp_window_right(vdp)) return position != 0 ? 1 : 0;
    return position < g.native ? 2 : 0;
}

int ws_probe_plane_empty(const uint8_t *vram, uint16_t base, int width_cells, int height_cells, int x, int line) {
    line &= height_cells * 8 - 1;
    const uint32_t row_addr = base + (uint32_t)(width_cells * (line >> 3) * 2);
    const int wmask = width_cells * 8 - 1;
    uint32_t last = 0x10000;  // no entry yet
    for (int i = 0; i < 12; ++i) {
        const uint16_t entry = ws_vram_word(vram, row_addr + (uint32_t)(((x + 8 * i) & wmask) >> 3) * 2);
        // The same entry again reads the same pattern row, already found empty.
        if (entry == last) continue;
        last = entry;
        const int tl = (entry & 0x1000) ? 7 - (line & 7) : line & 7;
        if (ws_vram_long(vram, ((entry & 0x7FF) * 32u + tl * 4u) & 0xFFFF)) return 0;
    }
    return 1;
}

void ws_probe_line(const uint8_t *vram, int scroll_line, int native, uint16_t base_a, uint16_t base_b,
                   int width_cells, int height_cells, int scroll_a, int scroll_b, int vertical_a, int vertical_b) {
    ++s_ws_probe_lines;
    const int la = scroll_line + vertical_a, lb = scroll_line + vertical_b;
    const bool left = ws_probe_plane_empty(vram, base_a, width_cells, height_cells, -96 - scroll_a, la) &&
                      ws_probe_plane_empty(vram, base_b, width_cells, height_cells, -96 - scroll_b, lb);
    const bool right = !left && ws_probe_plane_empty(vram, base_a, width_cells, height_cells, native - scroll_a, la) &&
                       ws_probe_plane_empty(vram, base_b, width_cells, height_cells, native - scroll_b, lb);
    if (left || right) ++s_ws_probe_empty;
}

int stream_tile(const uint8_t *vram, int tile_row, int column, uint16_t *entry) {
    const int a = tile_row & 31;
    const int ref_strip = column < 0 ? first_map_strip : first_map_strip + 15;
    const int ref_column = first_cache_column + (column < 0 ? 0 : 60);
    uint16_t ref[4];
    for (int k = 0; k < 4; ++k) ref[k] = ws_vram_word(vram, kPlaneA + a * 128 + ((ref_column + k) & 63) * 2);

    // Plane A holds 32 of the map's 64 tile rows; the other candidate is the
    // row 32 further, which the plane shows at the same place.
    const int t = (map_top_row + ((a - map_top_row) & 31)) & 63;
    const int candidates[2] = {t / 4, (t ^ 32) / 4};
    int block_row = -1;
    for (int cand : candidates) {
        const uint32_t block = ram_byte(kStripTable + (uint32_t)(ref_strip * 16 + cand));
        bool same = true;
        for (int k = 0; k < 4 && same; ++k) {
            const uint16_t m = gvdp_ws_peek16(kBlockTable + block * 32 + (uint32_t)((a & 3) * 4 + k) * 2);
            same = ((m ^ ref[k]) & 0x3FFF) == 0;
        }
        if (same) {
            block_row = cand;
            break;
        }
    }
    if (block_row < 0) return 0;

    const int target = first_map_strip + (column >> 2);
    const int v = column & 3;
    const uint32_t block = ram_byte(kStripTable + (uint32_t)(target * 16 + block_row));
    const uint16_t m = gvdp_ws_peek16(kBlockTable + block * 32 + (uint32_t)((a & 3) * 4 + v) * 2);
    *entry = (uint16_t)((m & 0x3FFF) | (ref[v] & 0xC000));
    return 1;
}

void extend_stream_row(const GenesisVdp *vdp, int row, uint8_t *plane_a, const RowGeometry &g, int scroll_a) {
    const int W = g.native, E = g.extra;
    if (!s_ws_stream_tile || E <= 0 || gvdp_interlace2(vdp) || s_ws_plane_a_origin < 0) return;
    const int e = (-scroll_a - s_ws_plane_a_origin) & 511;
    if (W + e > 512) return;
    const uint16_t *vs = s_vsram_line_valid ? s_vsram_line : vdp->vsram;
    const bool column_vscroll = gvdp_column_vscroll(vdp);
    uint8_t *at_origin = plane_a + g.origin;
    if (e < E) stream_part(vdp->vram, at_origin, -E, -e, e, (row + (vs[0] & 0x3FF)) & 0x3FF);
    if (512 - e < W + E) {
        const int v = column_vscroll ? vs[2 * (W / 16 - 1)] : vs[0];
        stream_part(vdp->vram, at_origin, 512 - e, W + E, e, (row + (v & 0x3FF)) & 0x3FF);
    }
}
