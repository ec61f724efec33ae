// The in-game menu's software drawing: blended rectangles, outlines and a
// 5x7 font into a 32-bit ARGB copy of the frame, laid out in units of the
// frame height / 224 so the menu keeps its proportions at every size.
#include <cstdio>
#include <cstring>

#include "launcher_theme.h"
#include "runtime_ui.h"

// Row r of a glyph in bits 5r..5r+4, the leftmost column in the highest bit.
const uint64_t kMenuFont5x7[64] = {
    0x000000000ULL, 0x100421084ULL, 0x100420A2EULL, 0x295F57D4AULL, 0x13C5751E4ULL, 0x0E6820B38ULL, 0x36554524CULL, 0x000002084ULL,  // ' '..
    0x088842082ULL, 0x208210888ULL, 0x009575480ULL, 0x0084F9080ULL, 0x208C00000ULL, 0x0000F8000ULL, 0x318000000ULL, 0x020820820ULL,  // '('..
    0x3A39ACE2EULL, 0x388421184ULL, 0x7D041062EULL, 0x3A211105FULL, 0x085F928C2ULL, 0x3A210FA1FULL, 0x3A31F4106ULL, 0x21082083FULL,  // '0'..
    0x3A317462EULL, 0x30417C62EULL, 0x018C03180ULL, 0x208C03180ULL, 0x088882082ULL, 0x001F07C00ULL, 0x208208888ULL, 0x100420A2EULL,  // '8'..
    0x3AB56862EULL, 0x4631FC62EULL, 0x7A31F463EULL, 0x3A308422EULL, 0x72518C65CULL, 0x7E10F421FULL, 0x4210F421FULL, 0x3E31BC22EULL,  // '@'..
    0x4631FC631ULL, 0x38842108EULL, 0x324210847ULL, 0x4654C5251ULL, 0x7E1084210ULL, 0x4631AD771ULL, 0x4633AE631ULL, 0x3A318C62EULL,  // 'H'..
    0x4210F463EULL, 0x36558C62EULL, 0x4654F463EULL, 0x78217420FULL, 0x10842109FULL, 0x3A318C631ULL, 0x11518C631ULL, 0x2AB5AC631ULL,  // 'P'..
    0x462A22A31ULL, 0x108454631ULL, 0x7E082083FULL, 0x39084210EULL, 0x002222200ULL, 0x38421084EULL, 0x000004544ULL, 0x7C0000000ULL,  // 'X'..
};

namespace {

// stride counts bytes, not pixels, so the step is taken on a byte pointer. Widening both factors
// to size_t first keeps the product out of int range.
uint32_t *row_at(uint32_t *pixels, int stride, int y) {
    return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(pixels) + (size_t)y * (size_t)stride);
}

// Small letters share the capitals' glyphs: 'a' (97) becomes 65 and reads entry 33. The table
// covers codes 32 to 95, and a code outside that range after folding gets the fallback glyph.
uint64_t glyph_for(unsigned char c) {
    if (c >= 'a' && c <= 'z') c = (unsigned char)(c - 'a' + 'A');
    return c >= 32 && c <= 95 ? kMenuFont5x7[c - 32] : kMenuFontFallback;
}

// Each channel is cut down, not rounded, so 0.5 gives 127. The top byte stays zero because rect
// puts in the opaque alpha itself.
uint32_t theme_rgb(const LvkColor &c) {
    return (uint32_t)(c.r * 255.0f) << 16 | (uint32_t)(c.g * 255.0f) << 8 | (uint32_t)(c.b * 255.0f);
}

struct MenuColours {
    uint32_t panel, bar, divider, title, selected, normal;
};

// The initialiser goes by position, so its order has to follow the members of MenuColours: a
// member moved there must move here too.
MenuColours menu_colours(void) {
    const LauncherTheme t = launcher_theme_for_game("genesis");
    return {theme_rgb(t.panel),  theme_rgb(t.control_hovered), theme_rgb(t.border),
            theme_rgb(t.accent2), theme_rgb(t.text),           theme_rgb(t.text_muted)};
}

// Text too wide for the space starts at left_limit and loses its end at right. Each character's
// width includes a blank column, so text that fits stops s pixels short of right. text must not be
// null, as text_width reads it at once.
void draw_right(uint32_t *px, int w, int h, int stride, int right, int y, int s, uint32_t colour, const char *text,
                int left_limit) {
    int x = right - text_width(text, s);
    if (x < left_limit) x = left_limit;
    draw_text(px, w, h, stride, x, y, s, colour, text, right);
}

}  // namespace

// Fills the part of the rectangle that lies inside the frame, so callers may pass positions partly
// or wholly outside it. Every pixel written ends up with alpha 0xFF, whichever branch runs.
void rect(uint32_t *pixels, int width, int height, int stride, int x, int y, int w, int h, uint32_t colour,
          int alpha) {
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int x1 = x + w > width ? width : x + w, y1 = y + h > height ? height : y + h;
    if (x0 >= x1 || y0 >= y1) return;
    const uint32_t opaque = 0xFF000000u | (colour & 0xFFFFFF);
    if (alpha >= 255) {
        for (int yy = y0; yy < y1; ++yy) {
            uint32_t *row = row_at(pixels, stride, yy);
            for (int xx = x0; xx < x1; ++xx) row[xx] = opaque;
        }
        return;
    }
    // The weights a and na add up to 255, so a blended channel cannot pass 255 and spill into its
    // neighbour. Black at alpha 130 over a channel of 200 gives 125 * 200 / 255 = 98.
    const uint32_t a = alpha < 0 ? 0 : (uint32_t)alpha, na = 255 - a;
    const uint32_t cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
    for (int yy = y0; yy < y1; ++yy) {
        uint32_t *row = row_at(pixels, stride, yy);
        for (int xx = x0; xx < x1; ++xx) {
            const uint32_t p = row[xx];
            const uint32_t r = (a * cr + na * ((p >> 16) & 0xFF)) / 255;
            const uint32_t g = (a * cg + na * ((p >> 8) & 0xFF)) / 255;
            const uint32_t b = (a * cb + na * (p & 0xFF)) / 255;
            row[xx] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
}

// The four bars lie inside the rectangle, so an outline never widens the box it frames. They
// overlap at the corners, which does not show because they are opaque.
void outline(uint32_t *pixels, int width, int height, int stride, int x, int y, int w, int h, int t,
             uint32_t colour) {
    rect(pixels, width, height, stride, x, y, w, t, colour, 255);
    rect(pixels, width, height, stride, x, y + h - t, w, t, colour, 255);
    rect(pixels, width, height, stride, x, y, t, h, colour, 255);
    rect(pixels, width, height, stride, x + w - t, y, t, h, colour, 255);
}

// A character takes five columns and a blank one, each s pixels wide. Bytes from 128 up are left
// out just as draw_text leaves them out; the two must agree or right-aligned text shifts.
int text_width(const char *text, int s) {
    int n = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p)
        if (*p < 128) n++;
    return n * 6 * s;
}

void draw_text(uint32_t *pixels, int width, int height, int stride, int x, int y, int s, uint32_t colour,
               const char *text, int right_limit) {
    if (!text) return;
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        if (*p >= 128) continue;
        // The trailing blank column is not counted, so a glyph may end exactly at the limit. One
        // that would cross it ends the text, so no glyph is cut in half.
        if (x + 5 * s > right_limit) break;
        const uint64_t g = glyph_for(*p);
        for (int r = 0; r < 7; ++r) {
            const uint32_t bits = (uint32_t)(g >> (5 * r)) & 31;
            for (int c = 0; c < 5; ++c)
                if (bits & (16u >> c)) rect(pixels, width, height, stride, x + c * s, y + r * s, s, s, colour, 255);
        }
        x += 6 * s;
    }
}

void render_toast_argb(const tarvex_runtime_ui *ui, uint32_t *px, int W, int H, int stride, int u) {
    if (!ui || (!ui->toast_title && !ui->toast_message)) return;
    const MenuColours c = menu_colours();
    // The lines point into the toast's own strings and are not terminated at a line break, hence
    // the separate lengths. Eight lines are the limit, title included, and further message lines
    // are dropped.
    const char *lines[8];
    int lens[8], n = 0;
    if (ui->toast_title) {
        lines[n] = ui->toast_title;
        lens[n++] = (int)strlen(ui->toast_title);
    }
    for (const char *m = ui->toast_message; m && n < 8;) {
        const char *nl = strchr(m, '\n');
        lines[n] = m;
        lens[n++] = nl ? (int)(nl - m) : (int)strlen(m);
        if (!nl) break;
        m = nl + 1;
    }
    int widest = 0;
    char buf[256];
    for (int i = 0; i < n; ++i) {
        snprintf(buf, sizeof buf, "%.*s", lens[i], lines[i]);
        const int tw = text_width(buf, u);
        if (tw > widest) widest = tw;
    }
    // Four units of padding on each side. Lines are 9 units apart and 7 high, so 9 * n + 6 also
    // leaves four units above the first line and below the last.
    int bw = 8 * u + widest;
    if (bw > W - 2 * u) bw = W - 2 * u;
    const int bx = (W - bw) / 2, by = 4 * u, bh = 9 * u * n + 6 * u;
    rect(px, W, H, stride, bx, by, bw, bh, c.panel, (int)(230 * ui->opacity));
    outline(px, W, H, stride, bx, by, bw, bh, u < 2 ? 1 : u / 2, c.title);
    for (int i = 0; i < n; ++i) {
        snprintf(buf, sizeof buf, "%.*s", lens[i], lines[i]);
        const bool title = ui->toast_title && i == 0;
        draw_text(px, W, H, stride, bx + 4 * u, 8 * u + 9 * u * i, u, title ? c.title : c.selected, buf,
                  bx + bw - 4 * u);
    }
}

void tarvex_runtime_ui_render_argb8888(tarvex_runtime_ui *ui, uint32_t *px, int W, int H, int stride) {
    if (!ui || !px || W <= 0 || H <= 0 || stride < W * 4) return;
    // Whole pixels per unit: a height of 720 gives 3, 1080 gives 4. Below 224 it stays 1, as 0
    // would make everything vanish and divide by zero in the row count.
    const int u = H >= 224 ? H / 224 : 1;
    if (!ui->open) {
        render_toast_argb(ui, px, W, H, stride, u);
        return;
    }
    const MenuColours c = menu_colours();
    // A dim of 0.5882353 stands for alpha 130, and other values scale with it: 0.5 gives 110.
    int dim_alpha = (int)(130.0f * ui->dim / 0.5882353f);
    if (dim_alpha > 255) dim_alpha = 255;
    rect(px, W, H, stride, 0, 0, W, H, 0, dim_alpha);

    // The panel is 244 units wide, or the frame less six units on each side when that is narrower.
    // At 1280x720 the unit is 3, so pw is 732, pxl 274, and the text runs from 298 to 982.
    int pw = 244 * u < W - 12 * u ? 244 * u : W - 12 * u;
    if (pw < 1) pw = 1;
    const int pxl = (W - pw) / 2, top = 6 * u, ph = H - 12 * u, pb = H - 6 * u;
    const int il = pxl + 8 * u, ir = pxl + pw - 8 * u;
    rect(px, W, H, stride, pxl, top, pw, ph, c.panel, (int)(238 * ui->opacity));
    outline(px, W, H, stride, pxl, top, pw, ph, u, c.title);

    // Header.
    const char *title = ui->game_title ? ui->game_title : "Settings";
    char subtitle[256];
    if (ui->in_page && ui->sub_path[0]) {
        char path[256];
        open_page_path(ui, path);
        size_t o = 0;
        // Each slash grows to three characters, so the loop goes on only while those and the final
        // zero still fit. A longer path is cut.
        for (const char *p = path; *p && o + 4 < sizeof subtitle; ++p) {
            if (*p == '/') {
                memcpy(subtitle + o, " > ", 3);
                o += 3;
            } else {
                subtitle[o++] = *p;
            }
        }
        subtitle[o] = 0;
    } else {
        snprintf(subtitle, sizeof subtitle, "%s", ui->menu_title ? ui->menu_title : "");
    }
    const int chars = (int)(strlen(title) + strlen(subtitle));
    // Title and subtitle share a line if they fit with four units between them; otherwise the
    // subtitle and all below it move down ten units. With u = 1 and a 244 pixel panel, 37
    // characters fit and 38 do not.
    const int extra = pw - 16 * u < 6 * u * chars + 4 * u ? 10 * u : 0;
    draw_text(px, W, H, stride, il, 14 * u, u, c.title, title, ir);
    draw_right(px, W, H, stride, ir, 14 * u + extra, u, c.normal, subtitle, il);
    const int hh = 38 * u + extra;
    rect(px, W, H, stride, il, 30 * u + extra, pw - 16 * u, u, c.divider, 255);

    // Rows.
    const int lb = pb - 28 * u;
    // At 720 high without the extra line, lb is 618 and hh 114, so 504 / 45 gives 11 rows.
    int visible = (lb - hh) / (15 * u);
    if (visible < 1) visible = 1;
    const int rows = ui->in_page ? page_walk(ui, -1, nullptr, nullptr, nullptr) : ui->page_count;
    const int sel = ui->in_page ? ui->selected : ui->page;
    // Scrolling follows from the selection alone, with no stored position. With 11 visible rows,
    // selecting row 12 makes row 2 the first, and the selection sits at the bottom.
    const int first = sel < visible ? 0 : sel - visible + 1;
    const char *hint = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
    for (int row = first; row < rows && row < first + visible; ++row) {
        const int ry = hh + 15 * u * (row - first);
        const bool selected = row == sel;
        if (selected) {
            const int bx = pxl + 4 * u < 0 ? 0 : pxl + 4 * u;
            rect(px, W, H, stride, bx, hh - 3 * u + 15 * u * (row - first), pw - 8 * u, 15 * u, c.bar, 255);
        }
        char name[kUiSubPathSize];
        const tarvex_runtime_ui_item *item = nullptr;
        if (ui->in_page) {
            item = tarvex_runtime_ui_page_entry(ui, row, name, sizeof name);
        } else {
            snprintf(name, sizeof name, "%s", ui->page_names[row]);
        }
        // A row without an item leads to a page: it shows a name and an arrow and has no value.
        if (!item) {
            draw_text(px, W, H, stride, il, ry, u, selected ? c.selected : c.normal, name, ir - 12 * u);
            draw_text(px, W, H, stride, ir - 5 * u, ry, u, selected ? c.title : c.normal, ">", ir);
            if (selected && ui->in_page) hint = "ENTER OPEN  ESC BACK";
            continue;
        }
        char value[96];
        item_value(ui, item, value);
        // A disabled item still gets the bar when selected, but its text keeps the normal colour.
        const bool lit = selected && tarvex_runtime_ui_item_enabled(ui, item);
        const int vw = text_width(value, u);
        draw_text(px, W, H, stride, ir - vw, ry, u, lit ? c.title : c.normal, value, ir);
        // The value has first claim on the row; the label stops eight units before it.
        draw_text(px, W, H, stride, il, ry, u, lit ? c.selected : c.normal, item->label, ir - vw - 8 * u);
        if (selected && item->description && item->description[0]) hint = item->description;
    }

    // Footer and status.
    rect(px, W, H, stride, il, lb - 4 * u, pw - 16 * u, u, c.divider, 255);
    draw_text(px, W, H, stride, il, lb + 3 * u, u, c.normal, hint, ir);
    if (ui->status_timer > 0) {
        // The far negative limit lets a long status run off the left edge, so its end stays
        // readable rather than its start.
        draw_right(px, W, H, stride, ir, pb - 12 * u, u, c.title, ui->status, -1 << 30);
        // The timer counts frames drawn with the menu open, not time, and stands still while it is
        // closed. Drawing therefore changes state: the last of these frames also drops the pending
        // item.
        ui->status_timer--;
        if (ui->status_timer == 0) ui->pending = nullptr;
    }
    // Drawn last so that the toast lies over the open menu.
    render_toast_argb(ui, px, W, H, stride, u);
}
