// The launcher's font atlas at the UI scale: the base, Japanese and symbol
// fonts, the monochrome emoji font's glyphs and the flag sprites as custom
// glyphs on private-use code points, the OpenGL font texture and the style
// derived from the theme.
#include <backends/imgui_impl_opengl3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

#include "imgui_compat.h"
#include "launcher_frame.h"
#include "launcher_ui.h"

// One entry for each sprite. apply_scale refreshes the pixels, the ready flag and glyph_index; the
// index refers to a rectangle of the current atlas, so it goes stale at the next atlas->Clear().
std::vector<EmojiSprite> g_emoji_sprites;
bool g_emoji_atlas_dirty;
// The rounded pixel height the sprites were last rendered at. It starts at 0, so the first
// apply_scale with a positive height renders them.
int g_emoji_px;
size_t g_emoji_sprite_bytes;

namespace {

// Inclusive first/last pairs ended by 0. ImGui keeps the pointer instead of copying the list, so
// range tables must outlive the atlas build.
const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
const ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                 0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
// 8 MiB of RGBA pixels. The total is tested before a sprite is rendered, so the last one accepted
// may run past it.
constexpr size_t kSpriteBudget = 8388608;
// The private-use block runs from 0xE300 to 0xE7CF (0xE300 + 1232 - 1).
constexpr uint32_t kEmojiFontFirst = 0xE300, kEmojiFontCount = 1232;

bool s_backend_line_printed;

// A glyph waiting for the atlas build: its custom rectangle index and one coverage byte per pixel,
// row by row. The pixels wait here because the rectangle has no position until Build has packed
// it.
struct FontGlyph {
    int rect;
    int width, height;
    std::vector<uint8_t> coverage;
};

// A font file's bytes in a vector (the emoji font, rasterised here).
std::vector<uint8_t> read_file(const char *path) {
    int size = 0;
    void *bytes = font_file_bytes(path, &size);
    // With null bytes and a size of 0 the range is empty, and so is the vector, which
    // add_emoji_font_glyphs takes as "no font".
    std::vector<uint8_t> data((const uint8_t *)bytes, (const uint8_t *)bytes + size);
    if (bytes) ImGui::MemFree(bytes);
    return data;
}

// A font file added to the atlas, which owns its bytes; null when it cannot be read.
ImFont *add_font_file(ImFontAtlas *atlas, const char *path, float px, const ImFontConfig &cfg,
                      const ImWchar *ranges) {
    int size = 0;
    void *bytes = font_file_bytes(path, &size);
    if (!bytes) return nullptr;
    // The caller's config is copied because it is used again for other fonts. The ownership flag
    // makes the atlas free the bytes, so they must not be freed here.
    ImFontConfig owned = cfg;
    owned.FontDataOwnedByAtlas = true;
    return atlas->AddFontFromMemoryTTF(bytes, size, px, &owned, ranges);
}

ImVec4 col(const LvkColor &c) { return ImVec4(c.r, c.g, c.b, c.a); }

}  // namespace

void launcher_apply_style(const LauncherTheme &t) {
    // Starts from a fresh style, so repeated calls never build on earlier values. Sizes are the
    // theme's own, with no UI scale applied.
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    style.WindowPadding = ImVec2(t.space_lg, t.space_lg);
    style.WindowRounding = style.ChildRounding = t.radius_lg;
    style.WindowBorderSize = style.ChildBorderSize = 1;
    style.FramePadding = ImVec2(t.space_md, t.space_sm);
    style.FrameRounding = style.GrabRounding = t.radius_sm;
    style.FrameBorderSize = 1;
    style.ItemSpacing = ImVec2(t.space_md, t.space_sm);
    ImVec4 *c = style.Colors;
    c[ImGuiCol_Text] = col(t.text);
    c[ImGuiCol_TextDisabled] = col(t.text_muted);
    c[ImGuiCol_WindowBg] = col(t.background);
    c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = col(t.panel);
    c[ImGuiCol_Border] = c[ImGuiCol_ScrollbarGrab] = c[ImGuiCol_Separator] = col(t.border);
    c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = col(t.control);
    for (ImGuiCol i : {ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_ScrollbarGrabHovered,
                       ImGuiCol_ButtonHovered, ImGuiCol_Header, ImGuiCol_HeaderHovered})
        c[i] = col(t.control_hovered);
    c[ImGuiCol_CheckMark] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = col(t.accent);
    c[lvk::kColNavCursor] = col(t.focus_ring);
    ImGui::GetStyle() = style;
}

namespace {

// Rasterises the emoji font's glyphs in its ranges (white coverage) and adds
// a custom glyph for each; the pixels are copied in after the build.
void add_emoji_font_glyphs(ImFont *font, const std::vector<uint8_t> &ttf, float px, std::vector<FontGlyph> *out) {
    stbtt_fontinfo info;
    // The empty test comes first because the offset lookup already reads the data. The font info
    // keeps pointing into ttf, which must stay unchanged until the loop ends.
    if (ttf.empty() || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) return;
    // Maps the font's ascent minus descent to px: with 1900 and -500 units and px 24, s is 24 /
    // 2400 = 0.01.
    const float s = stbtt_ScaleForPixelHeight(&info, px);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    ImFontAtlas *atlas = ImGui::GetIO().Fonts;
    for (uint32_t i = 0; i < kEmojiFontCount; ++i) {
        // Two code points are in play: cp finds the glyph in the font file, while the glyph is
        // registered in the atlas under its private-use code.
        const uint32_t cp = tarvex_emoji_font_code_point(kEmojiFontFirst + i);
        const int glyph = stbtt_FindGlyphIndex(&info, (int)cp);
        // Index 0 is the font's missing-glyph shape; skipping it avoids registering a box for a
        // character the font lacks.
        if (glyph == 0) continue;
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char *bitmap = stbtt_GetGlyphBitmap(&info, s, s, glyph, &w, &h, &xoff, &yoff);
        int advance = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&info, glyph, &advance, &lsb);
        if (bitmap && w > 0 && h > 0) {
            FontGlyph g;
            g.width = w;
            g.height = h;
            g.coverage.assign(bitmap, bitmap + (size_t)w * h);
            // stb measures yoff from the baseline, negative upwards, while ImGui wants an offset
            // from the top of the line. With a scaled ascent of 19 and yoff -15 the glyph starts 4
            // pixels down.
            g.rect = atlas->AddCustomRectFontGlyph(font, (ImWchar)(kEmojiFontFirst + i), w, h, advance * s,
                                                   ImVec2((float)xoff, ascent * s + yoff));
            out->push_back(std::move(g));
        }
        stbtt_FreeBitmap(bitmap, nullptr);
    }
}

}  // namespace

// Rebuilds everything in a fixed order: clear, add fonts, reserve custom rectangles, build, copy
// pixels, upload, style. It needs a current OpenGL context and must run outside an ImGui frame,
// while the atlas is unlocked.
void apply_scale(const LauncherTheme &theme, float scale, const char *base_font, const char *japanese_font,
                 const char *symbol_font, const char *emoji_font) {
    // Written as a negation so that NaN falls back to 1 as well as zero and negative scales.
    if (!(scale > 0.0f)) scale = 1.0f;
    const float size = theme.font_size;
    ImGuiIO &io = ImGui::GetIO();
    ImFontAtlas *atlas = io.Fonts;
    // Frees the fonts, their bytes and the custom rectangles, so ImFont pointers and rectangle
    // indices from before this call are invalid.
    atlas->Clear();

    ImFontConfig cfg;
    cfg.OversampleH = cfg.OversampleV = 2;
    ImFont *font = nullptr;
    font = add_font_file(atlas, base_font, lvk::font_raster_size(size, scale), cfg, kRanges);
    // The merges and custom glyphs below need a font to attach to, so a base font that cannot be
    // read is replaced by ImGui's built-in one.
    if (!font) {
        ImFontConfig builtin;
        builtin.SizePixels = lvk::font_raster_size(size, scale);
        font = atlas->AddFontDefault(&builtin);
    }
    ImFontConfig jp = cfg;
    // Merging adds glyphs to the font added last, so the Japanese and symbol fonts must follow the
    // base font. A Japanese file that cannot be read just leaves its glyphs out.
    jp.MergeMode = true;
    add_font_file(atlas, japanese_font, lvk::font_raster_size(size, scale), jp, atlas->GetGlyphRangesJapanese());
    merge_font_if_present(symbol_font, size, scale, kSymbolRanges);
    lvk::set_font_density(scale);

    // Flags and chat sprites: rendered again only when the glyph height changes.
    const int px = (int)(lvk::font_raster_size(size, scale) + 0.5f);
    if (px != g_emoji_px) {
        g_emoji_px = px;
        g_emoji_sprite_bytes = 0;
        for (EmojiSprite &s : g_emoji_sprites) {
            s.rgba.clear();
            s.ready = false;
            // Sprites later in the list stay not ready once the budget is reached. At 64 x 64 a
            // sprite takes 16384 bytes, so 512 of them fill it.
            if (g_emoji_sprite_bytes >= kSpriteBudget) continue;
            TarvexEmojiImage img;
            if (tarvex_emoji_render(s.cluster.data(), s.cluster.size(), px, &img)) {
                const size_t bytes = (size_t)img.width * img.height * 4;
                s.width = img.width;
                s.height = img.height;
                s.rgba.assign(img.pixels, img.pixels + bytes);
                s.ready = true;
                g_emoji_sprite_bytes += bytes;
                free(img.pixels);
            }
        }
    }
    bool any_placed = false;
    for (EmojiSprite &s : g_emoji_sprites) {
        // Reset even when the pixels are reused, since the old index belonged to the cleared
        // atlas.
        s.glyph_index = -1;
        if (!s.ready) continue;
        // The advance leaves one pixel after the sprite, and the offset centres it vertically:
        // height 20 in a 24 pixel line starts at 2.
        s.glyph_index = atlas->AddCustomRectFontGlyph(font, (ImWchar)(s.code_point & 0xFFFF), s.width, s.height,
                                                      (float)(s.width + 1),
                                                      ImVec2(0, (lvk::font_raster_size(size, scale) - s.height) * 0.5f));
        any_placed = true;
    }
    std::vector<FontGlyph> emoji_glyphs;
    add_emoji_font_glyphs(font, read_file(emoji_font), lvk::font_raster_size(size, scale), &emoji_glyphs);

    // Packs the fonts and the reserved rectangles; only now do the rectangles have positions to
    // copy into.
    atlas->Build();
    if (any_placed || !emoji_glyphs.empty()) {
        unsigned char *pixels = nullptr;
        int tw = 0, th = 0;
        // The RGBA buffer belongs to the atlas, and the OpenGL backend uploads this same buffer,
        // so pixels written here reach the texture.
        atlas->GetTexDataAsRGBA32(&pixels, &tw, &th);
        auto blit = [&](int rect_index, int w, int h, auto pixel_at) {
            const ImFontAtlasCustomRect *r = atlas->GetCustomRectByIndex(rect_index);
            if (!r || !r->IsPacked()) return;
            // Clipped to the reserved rectangle so a copy cannot spill into neighbouring glyphs.
            const int cw = w < r->Width ? w : r->Width, ch = h < r->Height ? h : r->Height;
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x) pixel_at(x, y, pixels + ((size_t)(r->Y + y) * tw + r->X + x) * 4);
        };
        for (const EmojiSprite &s : g_emoji_sprites)
            if (s.ready && s.glyph_index >= 0)
                blit(s.glyph_index, s.width, s.height, [&](int x, int y, unsigned char *dst) {
                    memcpy(dst, &s.rgba[((size_t)y * s.width + x) * 4], 4);
                });
        for (const FontGlyph &g : emoji_glyphs)
            blit(g.rect, g.width, g.height, [&](int x, int y, unsigned char *dst) {
                // White with coverage as alpha lets the text colour tint these glyphs, whereas
                // sprites keep their own colours.
                dst[0] = dst[1] = dst[2] = 255;
                dst[3] = g.coverage[(size_t)y * g.width + x];
            });
    }
    g_emoji_atlas_dirty = false;
    if (!s_backend_line_printed) {
        s_backend_line_printed = true;
        g_probed = true;
        if (launcher_boot_timing_on())
            fprintf(stderr, "[tui] color emoji backend: %s; flags: %s\n", "none", g_sheet ? "bundled sheet" : "provider");
    }
    // The old texture is released before the new one is made from the edited atlas pixels.
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    launcher_apply_style(theme);
}
