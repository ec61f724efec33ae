// The load-hold overlay image and placement, and the menu's pause request
// over the game's work-RAM flags.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "load_hold.h"
#include "machine_records.h"
#include "pad_input.h"
#include "pad_input_links.h"
#include "save_states_screen.h"

namespace {

// The expected numbers fit a 240x40 panel centred 8 pixels above the bottom edge: for 320x224, x =
// (320 - 240) / 2 = 40 and y = 224 - 40 - 8 = 176. At 200x150 the width drops to 200 - 16 = 184
// and the height to 184 * 40 / 240 = 30, truncated. A width of 16 leaves nothing between the
// margins, and a height of 16 has no room for the panel.
TEST(LoadHoldOverlay, Placement) {
    struct Case {
        int lw, lh;
        bool drawn;
        SDL_Rect want;
    } cases[] = {
        {320, 224, true, {40, 176, 240, 40}},
        {200, 150, true, {8, 112, 184, 30}},
        {16, 100, false, {}},
        {100, 16, false, {}},
    };
    for (const Case &c : cases) {
        SDL_Rect r{};
        EXPECT_EQ(load_hold_place(c.lw, c.lh, &r), c.drawn) << c.lw << "x" << c.lh;
        if (!c.drawn) continue;
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.w, c.want.w);
        EXPECT_EQ(r.h, c.want.h);
    }
}

TEST(LoadHoldOverlay, BarFillsWithElapsedTime) {
    std::vector<uint32_t> px(kLoadHoldW * kLoadHoldH);
    auto at = [&](int x, int y) { return px[(size_t)y * kLoadHoldW + x]; };
    struct Case {
        int64_t ms;
        int fill;  // trunc(ms * 216 / 1500), 216 from 1500 on
    } cases[] = {{-5, 0}, {0, 0}, {700, 100}, {1400, 201}, {1500, 216}, {4000, 216}};
    for (const Case &c : cases) {
        load_hold_image(px.data(), c.ms);
        EXPECT_EQ(at(0, 0), 0xFFF6C66Bu);
        EXPECT_EQ(at(239, 39), 0xFFF6C66Bu);
        EXPECT_EQ(at(5, 20), 0xEC101A31u);
        if (c.fill > 0) {
            // The bar starts at x 12, so 700 ms (fill 100) has its last lit pixel at x 111 and its
            // first dark one at x 112. Fills of 0 and 216 each skip the check that would land
            // outside the bar.
            EXPECT_EQ(at(12 + c.fill - 1, 26), 0xFFF6C66Bu) << c.ms;
        }
        if (c.fill < 216) {
            EXPECT_EQ(at(12 + c.fill, 26), 0xFF23324Cu) << c.ms;
        }
        EXPECT_EQ(at(228, 26), 0xEC101A31u);
    }
    // Some text pixels on rows 8 to 15, none above.
    int lit = 0;
    // Reads the image left by the last case, 4000 ms. The 16 characters, 8 pixels wide each, cover
    // x 12 to 139.
    for (int y = 8; y < 16; ++y)
        for (int x = 12; x < 12 + 16 * 8; ++x) lit += at(x, y) == 0xFFF2F1EAu;
    EXPECT_GT(lit, 40);
    for (int x = 1; x < 239; ++x) EXPECT_NE(at(x, 7), 0xFFF2F1EAu);
    // Its text has a glyph for every character and ends left of the bar's
    // right end (x 227).
    EXPECT_STREQ(kLoadHoldText, "Loading State...");
    // The glyph for '?' stands for a character the font lacks, so a real '?' in the text would
    // fail here too.
    for (const char *p = kLoadHoldText; *p; ++p) EXPECT_NE(font8_glyph((unsigned char)*p), font8_glyph('?')) << *p;
    EXPECT_LE(12 + 8 * (int)strlen(kLoadHoldText), 228);
}

// Stores the high byte first, as the 68000 does. The mask turns a bus address into an index, so
// 0xFFF300 lands at g_ram[0xF300].
void poke16(uint32_t a, uint16_t v) {
    g_ram[a & 0xFFFF] = (uint8_t)(v >> 8);
    g_ram[(a + 1) & 0xFFFF] = (uint8_t)v;
}

struct PauseCase {
    const char *name;
    uint16_t paused_flag;   // $FFF300
    uint16_t mode;          // $FFF2FA
    uint8_t start_held;     // $FFF123
    uint8_t start_last;     // $FFF121
    // 1 asks for a pause, 0 for a resume, and -1 means nothing is pending.
    int32_t request;
    int32_t want_request;
    uint16_t want_pad;      // from pad 0x0001 (Up)
};

TEST(MenuPausePad, RequestTable) {
    const PauseCase cases[] = {
        {"running, pause wanted: press Start", 0, 1, 0, 0, 1, 1, 0x0081},
        {"running, Start seen last frame: release", 0, 1, 0, 0x80, 1, 1, 0x0001},
        {"Start still held by the game: withheld", 0, 1, 0x80, 0, 1, 1, 0x0001},
        {"paused as asked: request cleared", 1, 1, 0, 0, 1, -1, 0x0001},
        {"paused, resume wanted: press Start", 1, 1, 0, 0, 0, 0, 0x0081},
        {"running as asked: cleared", 0, 1, 0, 0, 0, -1, 0x0001},
        {"not pausable: cleared, pad untouched", 0, 2, 0, 0, 1, -1, 0x0001},
    };
    for (const PauseCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing also puts $FFF2F0 at zero, which the table's pausable rows rely on.
        memset(g_ram, 0, sizeof g_ram);
        poke16(0xFFF300, c.paused_flag);
        poke16(0xFFF2FA, c.mode);
        g_ram[0xF123] = c.start_held;
        g_ram[0xF121] = c.start_last;
        int32_t request = c.request;
        EXPECT_EQ(menu_pause_pad(&request, 0x0001), c.want_pad);
        EXPECT_EQ(request, c.want_request);
    }
    // A negative $FFF2F0 also makes the game unpausable.
    memset(g_ram, 0, sizeof g_ram);
    poke16(0xFFF2FA, 1);
    poke16(0xFFF2F0, 0x8000);
    int32_t request = 1;
    // The player's own Start bit (0x0080) passes through even as the request is dropped.
    EXPECT_EQ(menu_pause_pad(&request, 0x0081), 0x0081);
    EXPECT_EQ(request, -1);
}

}  // namespace
