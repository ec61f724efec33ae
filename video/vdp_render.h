// Scanline renderer, sprites and the colour lookup of the indexed rows.
//
// Indexed row: one byte per pixel; 0-63 a CRAM entry, 64-127 the same
// shadowed, 128-191 highlighted, 192 opaque black, 193-255 host colours.
#pragma once

#include <array>
#include <cstdint>

#include "machine_records.h"

inline constexpr int kMaxRowWidth = 512;
inline constexpr uint8_t kIndexBlack = 192;

// ---- colour lookup ---------------------------------------------------------

// ARGB8888 for every indexed-row value; entries 0-191 follow CRAM.
extern uint32_t s_cram_argb[256];
// Counts the changes to s_cram_argb (never 0): every writer bumps it, so a row
// converted at one count looks the same at that count.
extern uint64_t g_cram_argb_serial;
// DAC renditions of the 512 nine-bit colours: normal, shadow, highlight.
extern const std::array<std::array<uint32_t, 512>, 3> genesis_dac_colors;
uint32_t bgr9_to_argb(uint16_t colour, int kind);
// Rebuilds entries 0-191 from CRAM (power-on and state loads).
void gvdp_rebuild_colours(const GenesisVdp *vdp);
// dst[i] = palette[row[i]] for `count` pixels; `palette` has 256 entries.
void gvdp_indexed_to_argb(const uint8_t *row, uint32_t *dst, int32_t count, const uint32_t *palette);

// ---- sprites -----------------------------------------------------------------

struct SpriteRecord {
    uint16_t tile;   // priority, palette, flips, first pattern
    uint16_t xword;  // x + 128
    uint8_t row;     // line within the sprite
    uint8_t size;    // low four bits of attribute byte 2
    uint8_t index;   // sprite table entry
    uint8_t pad;
};
static_assert(sizeof(SpriteRecord) == 8);

// Two banks by line parity, 20 records each.
extern SpriteRecord s_obj[2][20];
extern int s_obj_count[2];
extern int s_spr_mask_armed;
// Lifts the pixel budget and the interlace per-line limit; saved with the
// machine section, set by nothing else.
extern int32_t s_unlimited_sprites;

// Sprite layer of the row being composed: colour indices, and one byte of
// flags per pixel (0 where no sprite pixel landed).
extern uint8_t s_spr_idx[kMaxRowWidth];
extern uint8_t s_spr_flags[kMaxRowWidth];
inline constexpr uint8_t kSprDrawn = 1;    // an opaque sprite pixel took it
inline constexpr uint8_t kSprColour = 2;   // it shows s_spr_idx
inline constexpr uint8_t kSprHigh = 4;     // priority bit
inline constexpr uint8_t kSprShadow = 8;   // operator colour 15
inline constexpr uint8_t kSprHilite = 16;  // operator colour 14

// Builds the list of sprites crossing `line` into bank line & 1.
void sprite_parse(GenesisVdp *vdp, int line);
// Draws the row's sprites into the sprite layer; `origin` is the row
// position of the native picture's left edge.
void sprite_render_line(GenesisVdp *vdp, int row, int width, int origin);

// ---- scanline renderer -----------------------------------------------------

struct NativeRowJob {
    GenesisVdp *vdp;
    int row;
    uint8_t *indexed;     // kMaxRowWidth bytes
    const void *layers;   // layers captured earlier; never supplied here
    int width;
    int prepared;
    uint32_t *argb;       // kMaxRowWidth pixels
    int converted;
};

// Renders one row into `out` (kMaxRowWidth bytes) and returns its width.
int gvdp_render_scanline_body(GenesisVdp *vdp, int row, uint8_t *out);
void native_row_prepare(NativeRowJob *job);
const uint32_t *native_row_fetch(NativeRowJob *job);

// Row geometry: native width W, extra columns E per side, row width D and the
// row position O of the native picture's left edge.
struct RowGeometry {
    int native;
    int extra;
    int pad;
    int width;
    int origin;
};
RowGeometry gvdp_row_geometry(const GenesisVdp *vdp);

// Winning layer by (sprite opaque + 2 x sprite priority) x 16 + class A +
// 4 x class B, a class being a plane byte's bits 7-6. Low two bits: 0
// backdrop, 1 plane B, 2 plane A, 3 sprite; bit 2: the winner is high priority.
// The composer applies the same order sixteen lanes at a time.
extern const uint8_t s_layer_select[64];

// Plane pixel bytes: bit 7 priority, bit 6 opaque, bits 0-5 CRAM index.
// While the HD capture is active every tile also goes to it as a span of
// `layer` (0 plane A or window, 1 plane B; -1 none) at row position `hd_x`.
void fetch_plane_span(const GenesisVdp *vdp, uint8_t *out, uint8_t *clear, int count, uint16_t base,
                      int width_cells, int height_cells, int x, int y, bool tall_cells, int layer, int hd_x);

// ---- widescreen extension (widescreen.h holds its scene rules)

extern int s_ws_extra;      // extra pixels per side this frame
extern int s_ws_canvas_w;   // canvas width, at most 512
extern int s_ws_bar_black;  // bars beyond the widened picture are black
// Sprites that lie wholly outside the native picture are shown only when
// the frame's decision is valid and marks their entry.
extern uint8_t s_ws_show[128];
extern int s_ws_show_valid;
// Sprites the scene keeps inside the native picture, or none.
extern int (*s_ws_center_sprite)(uint16_t tile, uint8_t size, int x);
struct HostSpriteRow {
    int row;
    int width;
    int origin;
    uint8_t *idx;
    uint8_t *op;
    uint8_t *hi;
};
extern void (*s_host_sprites)(void *ctx, const uint8_t *vram, HostSpriteRow *rec);
extern void *s_host_sprites_user;
extern uint32_t s_host_palette[63];
extern int s_host_palette_enabled;

// Valid screen-x range [start, end) of plane 0 (A) or 1 (B) on a widened row.
void ws_plane_span(int native, int extra, int plane_width_px, int hscroll, int plane, int *start, int *end);
// Per-frame sprite decision, at the start of display line 0.
void ws_decide_sprites();
// Plane A data beyond the 512-pixel plane in the extra areas (`plane_a` by
// row position, `scroll_a` plane A's horizontal scroll of the row).
void extend_stream_row(const GenesisVdp *vdp, int row, uint8_t *plane_a, const RowGeometry &g, int scroll_a);
// Which extra areas to blank after composition: bit 0 left, bit 1 right.
int ws_side_blanking(const GenesisVdp *vdp, int scroll_line, bool window_row, const RowGeometry &g);
