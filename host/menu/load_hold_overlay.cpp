// The load hold's overlay: a 240 x 40 image with a filling bar, drawn near
// the bottom of the window after the frame copy and before present; after a
// save, or a load that was refused, the same box says so for a few seconds.
#include <cstdio>

#include "load_hold.h"
#include "save_states_screen.h"
#include "slot_files.h"

SlotNotice s_slot_notice;

namespace {

SDL_Texture *s_load_hold_texture;
uint32_t s_load_hold_pixels[kLoadHoldW * kLoadHoldH];

void fill(uint32_t *px, int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1 && x < kLoadHoldW; ++x) px[y * kLoadHoldW + x] = colour;
}

void box(uint32_t *px) {
    fill(px, 0, 0, kLoadHoldW - 1, kLoadHoldH - 1, 0xEC101A31);
    fill(px, 0, 0, kLoadHoldW - 1, 0, 0xFFF6C66B);
    fill(px, 0, kLoadHoldH - 1, kLoadHoldW - 1, kLoadHoldH - 1, 0xFFF6C66B);
    fill(px, 0, 0, 0, kLoadHoldH - 1, 0xFFF6C66B);
    fill(px, kLoadHoldW - 1, 0, kLoadHoldW - 1, kLoadHoldH - 1, 0xFFF6C66B);
}

void text(uint32_t *px, const char *s, int y, uint32_t colour) {
    int x = 12;
    for (const char *p = s; *p; ++p, x += 8) {
        const uint8_t *glyph = font8_glyph((unsigned char)*p);
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b)
                if ((glyph[r] >> b) & 1 && x + b < kLoadHoldW) px[(y + r) * kLoadHoldW + x + b] = colour;
    }
}

}  // namespace

void slot_notice_say(uint64_t now_ms, const char *head_format, int slot, const char *why) {
    s_slot_notice.until_ms = now_ms + kSlotNoticeMs;
    snprintf(s_slot_notice.head, sizeof s_slot_notice.head, head_format, slot);
    snprintf(s_slot_notice.why, sizeof s_slot_notice.why, "%s", why ? why : "");
}

void slot_notice_image(uint32_t *px, const SlotNotice &notice) {
    box(px);
    text(px, notice.head, notice.why[0] ? 8 : 16, 0xFFF2F1EA);
    if (notice.why[0]) text(px, notice.why, 22, 0xFFF6C66B);
}

void load_hold_image(uint32_t *px, int64_t elapsed_ms) {
    box(px);
    text(px, kLoadHoldText, 8, 0xFFF2F1EA);
    fill(px, 12, 24, 227, 29, 0xFF23324C);
    if (elapsed_ms < 0) return;
    const int64_t width = elapsed_ms >= (int64_t)kLoadHoldMs ? 216 : elapsed_ms * 216 / (int64_t)kLoadHoldMs;
    if (width > 0) fill(px, 12, 24, 12 + (int)width - 1, 29, 0xFFF6C66B);
}

bool load_hold_place(int lw, int lh, SDL_Rect *out) {
    const int w = lw - 16 < kLoadHoldW ? lw - 16 : kLoadHoldW;
    if (w < 1 || lh <= 16) return false;
    *out = SDL_Rect{(lw - w) / 2, lh - w / 6 - 8, w, w / 6};
    return true;
}

void load_hold_destroy_texture(void) {
    if (s_load_hold_texture) SDL_DestroyTexture(s_load_hold_texture);
    s_load_hold_texture = nullptr;
}

void draw_load_hold(SDL_Renderer *renderer) {
    if (!renderer) return;
    const uint64_t now = g_hold_ops.ticks_ms();
    const bool holding = s_load_hold.source != 0 && !s_load_hold.fired;
    const bool notice = !holding && now < s_slot_notice.until_ms;
    if (!holding && !notice) return;
    if (!s_load_hold_texture) {
        s_load_hold_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                kLoadHoldW, kLoadHoldH);
        if (!s_load_hold_texture) return;
        SDL_SetTextureBlendMode(s_load_hold_texture, SDL_BLENDMODE_BLEND);
    }
    if (holding)
        load_hold_image(s_load_hold_pixels, now < s_load_hold.start_ms ? -1 : (int64_t)(now - s_load_hold.start_ms));
    else
        slot_notice_image(s_load_hold_pixels, s_slot_notice);
    SDL_UpdateTexture(s_load_hold_texture, nullptr, s_load_hold_pixels, kLoadHoldW * 4);
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(renderer, &lw, &lh);
    if (lw == 0 || lh == 0) SDL_GetRendererOutputSize(renderer, &lw, &lh);
    SDL_Rect dst;
    if (load_hold_place(lw, lh, &dst)) SDL_RenderCopy(renderer, s_load_hold_texture, nullptr, &dst);
}

