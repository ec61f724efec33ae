// Widescreen extension: the scene rules that decide what the extra columns
// on both sides of the native picture show.
//
// Main thread only, inside the frame step. Once per frame the frame step
// calls prepare_widescreen_frame (after the host chose s_ws_extra) and the
// frame scheduler calls ws_decide_sprites at display line 0; the renderer
// then asks ws_plane_span, extend_stream_row and ws_side_blanking per row
// (declared with the renderer in vdp_render.h). Nothing here is saved in
// save states; everything is decided again each frame.
//
// Game RAM is read only through the peek the machine installs
// (gvdp_ws_set_peek, its side-effect-free bus peek), which also sees save RAM
// mapped over work RAM. Without one every word reads as 0: no scene applies.
#pragma once

#include <cstdint>

#include "machine_records.h"
#include "vdp_render.h"

// Big-endian VRAM reads at any address (wrapped to the 64 KiB VRAM, words even).
inline uint16_t ws_vram_word(const uint8_t *vram, uint32_t a) {
    return (uint16_t)(vram[a & 0xFFFE] << 8 | vram[(a & 0xFFFE) | 1]);
}
inline uint32_t ws_vram_long(const uint8_t *vram, uint32_t a) {
    return (uint32_t)ws_vram_word(vram, a) << 16 | ws_vram_word(vram, a + 2);
}

// ---- game RAM peek -------------------------------------------------------------

typedef uint16_t (*WsPeek16)(uint32_t address);
void gvdp_ws_set_peek(WsPeek16 peek);
// The word at an even 68000 address as the installed peek sees it.
uint16_t gvdp_ws_peek16(uint32_t address);

// ---- frame preparation -----------------------------------------------------------

// Smooth-gameplay switch, scene number, mirrored scene, periodic planes,
// map-stream position, game-over centring and the flyer, in that order.
void prepare_widescreen_frame(void);
// The game-over text's backdrop is up; the host's gameplay test uses it.
int game_over_backdrop_active(void);
// The centre-sprite hook of the game-over screen.
int is_game_over_center_sprite(uint16_t tile, uint8_t size, int x);
// The host-drawn flyer (the host sprite hook of its scene); `context` is the VDP.
void draw_kravel_flyer(void *context, const uint8_t *vram, HostSpriteRow *rec);

// The console's own CPU speed: smooth gameplay and its catch-up stay off.
// Live switch, set from the settings at start-up and by the in-game menu.
extern int32_t run_as_original;

extern int s_ws_bgdiag;                // plane B background diagnostic
extern int s_ws_periodic_planes[2];    // plane A, plane B repeat seamlessly
extern int s_flyer_x;                  // native x of the flyer, 0 when none
extern int s_flyer_flip;               // the flyer's mirrored frame

// Map-stream position (origin -1 when there is none).
extern int32_t s_ws_plane_a_origin;
typedef int (*WsStreamTile)(const uint8_t *vram, int tile_row, int column, uint16_t *entry);
extern WsStreamTile s_ws_stream_tile;
extern int32_t first_map_strip;
extern int32_t first_cache_column;
extern int32_t map_top_row;

// Counters the renderer fills and the host's per-frame decision reads and resets.
extern int s_ws_window_rows;   // rendered rows in the window's row band
extern int s_ws_probe_lines;   // probed rows
extern int s_ws_probe_empty;   // probed rows with an empty side

// ---- planes, probes and the map stream -----------------------------------------

// Name-table entry the game would have written at a map position (tile row of
// plane A, map column counted from the stream origin); 1 when the game's
// reference columns confirm it, else 0.
int stream_tile(const uint8_t *vram, int tile_row, int column, uint16_t *entry);
// Counts a probed row and whether the 96 pixels beside the native picture are
// empty in both planes on one side.
void ws_probe_line(const uint8_t *vram, int scroll_line, int native, uint16_t base_a, uint16_t base_b,
                   int width_cells, int height_cells, int scroll_a, int scroll_b, int vertical_a, int vertical_b);
// Twelve 8-pixel tiles of one plane line from plane x: 1 when every pattern row touched is 0.
int ws_probe_plane_empty(const uint8_t *vram, uint16_t base, int width_cells, int height_cells, int x, int line);

// ---- sprite decision ---------------------------------------------------------------

struct WsSprite {
    int32_t x, y, w, h;  // relative to the native picture's top-left corner
    uint16_t tile;
    uint16_t age;        // frames the sprite has stood shown where it is
    uint8_t size;
};
struct WsSpriteHistory {
    WsSprite rec[80];
    int count;
};
extern WsSpriteHistory s_ws_exact_history;
extern WsSpriteHistory s_ws_animated_history;
