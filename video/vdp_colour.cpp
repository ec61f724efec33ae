// Colour lookup of the indexed rows: CRAM colours through the DAC ladders.
#include <array>
#include <cstdlib>

#include "vdp.h"
#include "vdp_render.h"

namespace {

// Turns CRAM colours into ARGB words for the indexed rows. The three brightness ladders are
// expanded at compile time into tables of 512 colours, and colour_cb, which CRAM writes reach
// through on_cram_write, stores a colour's three renditions in s_cram_argb. It also raises
// g_cram_argb_serial, which own_indexed_sink relies on to see that a line converted earlier is out
// of date.
constexpr uint8_t kLadder[3][8] = {
    {0, 49, 87, 119, 146, 174, 206, 255},     // normal
    {0, 27, 49, 71, 87, 103, 119, 130},       // shadow
    {130, 146, 157, 174, 190, 206, 228, 255}, // highlight
};

constexpr std::array<std::array<uint32_t, 512>, 3> make_dac() {
    std::array<std::array<uint32_t, 512>, 3> t{};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 512; ++i) {
            // Red is in the low three bits of the index, then green, then blue; bgr9_to_argb must
            // build its index in the same order.
            const uint32_t r = kLadder[k][i & 7], g = kLadder[k][(i >> 3) & 7], b = kLadder[k][i >> 6];
            t[k][i] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return t;
}

// RGB565 rendition for comparisons against 16-bit renderers.
uint32_t rgb565_colour(int r, int g, int b, int kind) {
    int r5, g6, b5;
    if (kind == 0) {
        r5 = r * 34 / 8; g6 = g * 34 / 4; b5 = b * 34 / 8;
    } else if (kind == 1) {
        r5 = 2 * r; g6 = g * 17 / 4; b5 = 2 * b;
    } else {
        // Highlight begins where shadow ends: red 0 gives 119 / 8 = 14, the same as 2 * 7 in
        // shadow.
        r5 = (17 * r + 119) / 8; g6 = (17 * g + 119) / 4; b5 = (17 * b + 119) / 8;
    }
    const uint32_t R = (uint32_t)(r5 * 255 / 31), G = (uint32_t)(g6 * 255 / 63), B = (uint32_t)(b5 * 255 / 31);
    return 0xFF000000u | R << 16 | G << 8 | B;
}

bool compare_rgb565() {
    static const bool on = std::getenv("QZ5_COMPARE_RGB565") != nullptr;
    return on;
}

}  // namespace

constexpr std::array<std::array<uint32_t, 512>, 3> genesis_dac_colors = make_dac();

uint32_t s_cram_argb[256];
uint64_t g_cram_argb_serial = 1;

namespace {
// Entry 192 is opaque black from the start.
struct CramArgbInit {
    CramArgbInit() { s_cram_argb[kIndexBlack] = 0xFF000000u; }
} s_cram_argb_init;
}  // namespace

uint32_t bgr9_to_argb(uint16_t colour, int kind) {
    const int r = (colour >> 1) & 7, g = (colour >> 5) & 7, b = (colour >> 9) & 7;
    if (kind < 0 || kind > 2) kind = 0;
    if (compare_rgb565()) return rgb565_colour(r, g, b, kind);
    return genesis_dac_colors[kind][b * 64 + g * 8 + r];
}

// Colour n fills entries n, n + 64 and n + 128: normal, shadow, highlight.
void colour_cb(void *, int index, uint16_t colour) {
    if (index < 0 || index > 63) return;
    s_cram_argb[index] = bgr9_to_argb(colour, 0);
    s_cram_argb[index + 64] = bgr9_to_argb(colour, 1);
    s_cram_argb[index + 128] = bgr9_to_argb(colour, 2);
    ++g_cram_argb_serial;
}

void gvdp_rebuild_colours(const GenesisVdp *vdp) {
    for (int i = 0; i < 64; ++i) colour_cb(nullptr, i, vdp->cram[i]);
    s_cram_argb[kIndexBlack] = 0xFF000000u;
    ++g_cram_argb_serial;
}
