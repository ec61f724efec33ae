// Per-frame scene preparation of the widescreen extension: which rules of the
// game's scenes hold this frame, read from the game's work RAM.
#include <algorithm>
#include <cstring>

#include "vdp.h"
#include "widescreen.h"

int32_t run_as_original = 0;
int s_ws_bgdiag = 0;
int s_ws_periodic_planes[2];
int s_flyer_x = 0;
int s_flyer_flip = 0;
int32_t s_ws_plane_a_origin = -1;
WsStreamTile s_ws_stream_tile = nullptr;
int32_t first_map_strip = 0;
int32_t first_cache_column = 0;
int32_t map_top_row = 0;
int s_ws_window_rows = 0;
int s_ws_probe_lines = 0;
int s_ws_probe_empty = 0;

namespace {

// Work-RAM words of the game's scenes (68000 addresses).
constexpr uint32_t kGameMode = 0xFFF0B8;      // 0, 3 and 9 have scene rules
constexpr uint32_t kPlayState = 0xFFF2FA;     // 1 in play; 0 or $FFFF with the game-over tests
constexpr uint32_t kStateFlags = 0xFFF2F0;    // bit 15 set: not in play
constexpr uint32_t kSmoothBlockA = 0xFFF150;  // non-zero: no smooth gameplay
constexpr uint32_t kSmoothBlockB = 0xFFF302;  // non-zero: no smooth gameplay
constexpr uint32_t kGameOverTimer = 0xFFF2FC;  // game-over test with $FFFF in play state
constexpr uint32_t kGameOverPhase = 0xFFF148;  // the same, below 7
constexpr uint32_t kStreamOn = 0xFFF26A;      // non-zero: plane A holds the streamed map
constexpr uint32_t kStreamCell = 0xFFF24A;    // origin in 4-pixel steps
constexpr uint32_t kStreamHalf = 0xFFF266;    // 0: origin 32 pixels further
constexpr uint32_t kStreamPixel = 0xFFF242;   // map position, 16 per strip
constexpr uint32_t kMapTop = 0xFFF140;        // map rows held in plane A
constexpr uint32_t kSceneHigh = 0xFFF276;     // scene number, high word
constexpr uint32_t kSceneLow = 0xFFF278;
constexpr uint32_t kFlyerGone = 0xFFF27E;     // flyer scene conditions
constexpr uint32_t kFlyerPhase = 0xFFF226;
constexpr uint32_t kFlyerWait = 0xFFF228;
constexpr uint32_t kFlyerHidden = 0xFF8818;
constexpr uint32_t kFlyerCountHigh = 0xFFF27A;  // the flyer's countdown, 32 bits
constexpr uint32_t kFlyerCountLow = 0xFFF27C;

constexpr uint32_t kFlyerScene = 0x64020;
constexpr uint32_t kPeriodicSceneFirst = 0x64000, kPeriodicSceneLast = 0x64248;

uint16_t no_peek(uint32_t) { return 0; }
WsPeek16 s_peek = no_peek;
int s_flyer_set = 0;

inline uint16_t peek(uint32_t a) { return gvdp_ws_peek16(a); }


// Plane A at $C000 and planes of 64 x 32 cells: the layout of the game's
// scrolling scenes.
bool plane_a_scene_layout(const GenesisVdp *vdp) {
    return gvdp_plane_a_base(vdp) == 0xC000 && gvdp_plane_width_code(vdp) == 1 && gvdp_plane_height_code(vdp) == 0;
}

// The game draws some screens as a left half mirrored into the right half;
// widening such a frame would show the seam.
bool mirrored_scene(const GenesisVdp *vdp) {
    for (int row = 0; row < 32; ++row) {
        const uint32_t at = 0xC000 + row * 128;
        bool mirrored = true;
        for (int k = 0; k < 4 && mirrored; ++k) {
            const uint16_t left = ws_vram_word(vdp->vram, at + k * 2);
            const uint16_t right = ws_vram_word(vdp->vram, at + (56 - k) * 2);
            mirrored = ((left ^ right) & ~0x0800) == 0 && (right & 0x0600) == 0x0200;
        }
        if (mirrored) return true;
    }
    return false;
}

// Plane A of scene 3 holds only blank tiles and the sky's repeating tiles.
bool periodic_plane_a(const GenesisVdp *vdp) {
    bool content = false;
    for (uint32_t a = 0xC000; a < 0xC000 + 64 * 32 * 2; a += 2) {
        const uint16_t e = ws_vram_word(vdp->vram, a);
        if (e == 0xC000) continue;
        const uint16_t pattern = e & 0x7FF;
        if ((e >> 13) != 6 || !(pattern == 0x3FE || pattern == 0x3FF || (pattern & 0x7F0) == 0x3E0)) return false;
        content = true;
    }
    return content;
}

void remove_flyer() {
    s_host_sprites = nullptr;
    s_host_sprites_user = nullptr;
    for (uint32_t &c : s_host_palette) c = 0xFF000000u;
    s_host_palette_enabled = 0;
    s_flyer_x = 0;
    s_flyer_set = 0;
}

}  // namespace

void gvdp_ws_set_peek(WsPeek16 peek) { s_peek = peek ? peek : no_peek; }

uint16_t gvdp_ws_peek16(uint32_t address) { return s_peek(address & 0xFFFFFE); }

int game_over_backdrop_active(void) {
    if (!(peek(kStateFlags) & 0x8000)) return 0;
    const uint16_t state = peek(kPlayState);
    if (state == 0) return 1;
    if (state == 0xFFFF) return peek(kGameOverTimer) != 0 && peek(kGameOverPhase) < 7;
    return 0;
}

int is_game_over_center_sprite(uint16_t tile, uint8_t size, int x) {
    if (size == 5 && (tile & 0xFFE3) == 0xA7E0) return 1;
    return x == -64 && size == 13 && (tile & 0x7FFF) == 0x0458;
}

void draw_kravel_flyer(void *context, const uint8_t *vram, HostSpriteRow *rec) {
    const GenesisVdp *vdp = (const GenesisVdp *)context;
    if (!vdp || !gvdp_h40(vdp)) return;
    const int r = rec->row - 120;
    if (r < 0 || r > 15) return;
    const int extra = std::clamp(s_ws_extra, 0, 96);
    const int start = rec->origin + s_flyer_x;
    const int end = std::min({rec->origin + 320 + extra, rec->width, kMaxRowWidth});
    const int first_pattern = s_flyer_flip ? 0x6E4 : 0x6D6;
    for (int p = 0; p < 32; ++p) {
        const int pos = start + p;
        if (pos >= end) break;
        if (pos < 0) continue;
        const int q = s_flyer_flip ? 31 - p : p;
        const int pattern = first_pattern + r / 8 + (q / 8) * 2;
        const uint32_t at = (uint32_t)(pattern * 32 + (r & 7) * 4 + (q & 7) / 2) & 0xFFFF;
        const uint8_t colour = (uint8_t)((q & 1) ? vram[at] & 15 : vram[at] >> 4);
        if (!colour || rec->op[pos]) continue;
        rec->idx[pos] = colour;
        rec->op[pos] = 1;
        rec->hi[pos] = 1;
    }
}

void prepare_widescreen_frame(void) {
    GenesisVdp *vdp = &g_machine.vdp;

    // Smooth gameplay, and with it the catch-up allowance, only while playing.
    const uint16_t play = peek(kPlayState), flags = peek(kStateFlags);
    g_catchup.smooth_gameplay =
        play == 1 && !(flags & 0x8000) && peek(kSmoothBlockA) == 0 && peek(kSmoothBlockB) == 0 && run_as_original == 0;
    if (!g_catchup.smooth_gameplay) g_catchup.left = 0;

    const int native = gvdp_native_width(vdp);
    int extra = std::clamp(s_ws_extra, 0, (kMaxRowWidth - native) / 2);
    const uint16_t mode = peek(kGameMode);
    const uint32_t scene = (uint32_t)peek(kSceneHigh) << 16 | peek(kSceneLow);
    const bool layout = plane_a_scene_layout(vdp);

    bool mirrored = false;
    if (mode == 9 && extra > 0 && peek(kStreamOn) == 0 && layout && mirrored_scene(vdp)) {
        mirrored = true;
        s_ws_extra = 0;
        extra = 0;
    }

    s_ws_periodic_planes[0] = s_ws_periodic_planes[1] = 0;
    const bool periodic_scene = mode == 0 && extra > 0 && scene >= kPeriodicSceneFirst && scene <= kPeriodicSceneLast;
    if (periodic_scene) s_ws_periodic_planes[0] = s_ws_periodic_planes[1] = 1;
    if (mode == 3 && extra > 0 && layout && periodic_plane_a(vdp)) s_ws_periodic_planes[0] = 1;

    s_ws_plane_a_origin = -1;
    s_ws_stream_tile = nullptr;
    if (extra > 0 && !periodic_scene && !(mode == 3 && s_ws_periodic_planes[0]) && layout && peek(kStreamOn) != 0) {
        const uint16_t b = peek(kStreamCell), a = peek(kStreamHalf);
        if (b <= 127 && b % 8 == 0 && (a == 0 || a == 0xFFFF)) {
            s_ws_plane_a_origin = ((a == 0 ? 32 : 0) + 4 * b) & 511;
            const uint16_t r = peek(kStreamPixel);
            if (r <= 4095 && r % 16 == 0) {
                first_map_strip = r / 16 - 15;
                first_cache_column = s_ws_plane_a_origin / 8;
                map_top_row = (peek(kMapTop) & 0x1E0) / 8;
                s_ws_stream_tile = stream_tile;
            }
        }
    }

    s_ws_center_sprite = nullptr;
    if (extra > 0 && (flags & 0x8000) &&
        (play == 0 || (play == 0xFFFF && peek(kGameOverTimer) != 0 && peek(kGameOverPhase) <= 6)))
        s_ws_center_sprite = is_game_over_center_sprite;

    if (s_flyer_set) remove_flyer();
    if (extra <= 0 || mirrored) return;
    if (native == 320 && mode == 0 && scene == kFlyerScene && peek(kFlyerGone) == 0 && peek(kFlyerPhase) == 5 &&
        peek(kFlyerWait) == 0 && peek(kFlyerHidden) == 0) {
        const uint32_t u = (uint32_t)peek(kFlyerCountHigh) << 16 | peek(kFlyerCountLow);
        // A flyer step every 5 counts: 7/4 pixel further right, the other frame.
        if (u <= 515 && (515 - u) % 5 == 0) {
            const int k = (int)(515 - u) / 5;
            const int x = (7 * k + 2) / 4 + 320;
            if (x <= extra + 319) {
                s_flyer_x = x;
                s_flyer_flip = k & 1;
                s_host_sprites = draw_kravel_flyer;
                s_host_sprites_user = vdp;
                s_flyer_set = 1;
            }
        }
    }
}
