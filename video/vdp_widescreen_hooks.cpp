// Widescreen hooks of the renderer, with the extension off: no extra
// columns, no scene rules. The widescreen extension replaces these bodies.
#include <cstring>

#include "vdp_render.h"

int s_ws_extra = 0;
int s_ws_canvas_w = 0;
int s_ws_bar_black = 0;
uint8_t s_ws_show[128];
int s_ws_show_valid = 0;
int (*s_ws_center_sprite)(uint16_t, uint8_t, int) = nullptr;
void (*s_host_sprites)(void *, const uint8_t *, HostSpriteRow *) = nullptr;
void *s_host_sprites_user = nullptr;
uint32_t s_host_palette[63];
int s_host_palette_enabled = 0;

void ws_plane_span(int native, int extra, int, int, int, int *start, int *end) {
    *start = -extra;
    *end = native + extra;
}

void ws_decide_sprites() {
    s_ws_show_valid = 0;
    std::memset(s_ws_show, 0, sizeof s_ws_show);
}

void extend_stream_row(const GenesisVdp *, int, uint8_t *, const RowGeometry &) {}

int ws_side_blanking(const GenesisVdp *, int, bool, const RowGeometry &) { return 0; }
