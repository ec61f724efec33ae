// The in-game menu's software drawing: blended rectangles, outlines and a
// 5x7 font into a 32-bit ARGB copy of the frame, laid out in units of the
// frame height / 224 so the menu keeps its proportions at every size (across,
// a smaller unit when the frame is too narrow for the panel). Layout first,
// then drawing, so checks read the same text places the pixels come from.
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

// The stride is in bytes and may exceed width * 4, so the step is taken on a byte pointer before
// casting back.
uint32_t *row_at(uint32_t *pixels, int stride, int y) {
    return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(pixels) + (size_t)y * (size_t)stride);
}

// The table covers codes 32 to 95, so lower case is folded to upper case first. '|' is code 124,
// outside the table, and must be caught before the range test.
uint64_t glyph_for(unsigned char c) {
    if (c == '|') return kMenuFontBar;
    if (c >= 'a' && c <= 'z') c = (unsigned char)(c - 'a' + 'A');
    return c >= 32 && c <= 95 ? kMenuFont5x7[c - 32] : kMenuFontFallback;
}

// Takes channels from 0 to 1 and truncates: 0.5 gives 127. A value above 1 would spill into the
// bits of the neighbouring channel.
uint32_t theme_rgb(const LvkColor &c) {
    return (uint32_t)(c.r * 255.0f) << 16 | (uint32_t)(c.g * 255.0f) << 8 | (uint32_t)(c.b * 255.0f);
}

struct MenuColours {
    uint32_t panel, bar, divider, title, selected, normal;
};

MenuColours menu_colours(void) {
    // The theme name is fixed here; ui->game_id plays no part in the menu's colours.
    const LauncherTheme t = launcher_theme_for_game("genesis");
    return {theme_rgb(t.panel),  theme_rgb(t.control_hovered), theme_rgb(t.border),
            theme_rgb(t.accent2), theme_rgb(t.text),           theme_rgb(t.text_muted)};
}

}  // namespace

void rect(uint32_t *pixels, int width, int height, int stride, int x, int y, int w, int h, uint32_t colour,
          int alpha) {
    // Clips to the frame, so callers may pass boxes that hang over an edge: x = -3 with w = 10
    // fills columns 0 to 6. A box with no area left draws nothing.
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int x1 = x + w > width ? width : x + w, y1 = y + h > height ? height : y + h;
    if (x0 >= x1 || y0 >= y1) return;
    const uint32_t opaque = 0xFF000000u | (colour & 0xFFFFFF);
    // Opaque fills skip reading the old pixels.
    if (alpha >= 255) {
        for (int yy = y0; yy < y1; ++yy) {
            uint32_t *row = row_at(pixels, stride, yy);
            for (int xx = x0; xx < x1; ++xx) row[xx] = opaque;
        }
        return;
    }
    // The two weights add up to 255, so a blended channel never exceeds 255 and cannot carry into
    // the next one. Colour 255 at alpha 128 over 0 gives 128 * 255 / 255 = 128.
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

// The four bars lie inside the box and overlap at the corners, which does not show because they
// are opaque.
void outline(uint32_t *pixels, int width, int height, int stride, int x, int y, int w, int h, int t,
             uint32_t colour) {
    rect(pixels, width, height, stride, x, y, w, t, colour, 255);
    rect(pixels, width, height, stride, x, y + h - t, w, t, colour, 255);
    rect(pixels, width, height, stride, x, y, t, h, colour, 255);
    rect(pixels, width, height, stride, x + w - t, y, t, h, colour, 255);
}

// Counts the blank column after each glyph, the last one too: "ABC" at s = 2 is 36 wide with the
// last 2 pixels empty. Bytes from 128 up take no room, just as draw_text_scaled skips them.
int text_width(const char *text, int s) {
    int n = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p)
        if (*p < 128) n++;
    return n * 6 * s;
}

void draw_text_scaled(uint32_t *pixels, int width, int height, int stride, int x, int y, int sx, int sy,
                      uint32_t colour, const char *text, int right_limit) {
    if (!text) return;
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        if (*p >= 128) continue;
        // Stops before a glyph that would cross the limit, so none is drawn in part. Its sixth
        // column is blank and may lie beyond the limit.
        if (x + 5 * sx > right_limit) break;
        const uint64_t g = glyph_for(*p);
        for (int r = 0; r < 7; ++r) {
            // Takes the five bits of row r. In the loop below, 16 >> c tests them from the left,
            // so bit 4 is column 0.
            const uint32_t bits = (uint32_t)(g >> (5 * r)) & 31;
            for (int c = 0; c < 5; ++c)
                if (bits & (16u >> c))
                    rect(pixels, width, height, stride, x + c * sx, y + r * sy, sx, sy, colour, 255);
        }
        x += 6 * sx;
    }
}

void draw_text(uint32_t *pixels, int width, int height, int stride, int x, int y, int s, uint32_t colour,
               const char *text, int right_limit) {
    draw_text_scaled(pixels, width, height, stride, x, y, s, s, colour, text, right_limit);
}

void render_toast_argb(const tarvex_runtime_ui *ui, uint32_t *px, int W, int H, int stride, int u) {
    if (!ui || (!ui->toast_title && !ui->toast_message)) return;
    const MenuColours c = menu_colours();
    const char *lines[8];
    int lens[8], n = 0;
    if (ui->toast_title) {
        lines[n] = ui->toast_title;
        lens[n++] = (int)strlen(ui->toast_title);
    }
    // Splits the message at line breaks. The title and the message share the 8 lines, and whatever
    // comes after is not shown.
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
        // The lines point into the whole message and have no terminator of their own, so each is
        // copied, up to 255 bytes, before it is measured or drawn.
        snprintf(buf, sizeof buf, "%.*s", lens[i], lines[i]);
        const int tw = text_width(buf, u);
        if (tw > widest) widest = tw;
    }
    // Four units of margin on each side of the widest line, held to the frame less one unit at
    // either edge. Text too wide for that is cut by the right limit when drawn.
    int bw = 8 * u + widest;
    if (bw > W - 2 * u) bw = W - 2 * u;
    // Each line takes 9 units and the margins 6 together: two lines at u = 2 make 36 + 12 = 48
    // pixels.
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

int menu_wrap(const char *text, int columns, const char **starts, int *lengths, int max) {
    // With at least one column, every pass takes at least one byte, so the loop always moves on.
    if (columns < 1) columns = 1;
    int n = 0;
    const char *p = text ? text : "";
    while (n < max) {
        while (*p == ' ') ++p;  // blanks at a break are dropped
        if (!*p) break;
        const char *start = p, *q = p, *blank = nullptr;
        int glyphs = 0;
        // The blank is noted before the width test, so one just past the last column still ends
        // the line: "HELLO WORLD" at 5 columns gives "HELLO" and "WORLD".
        for (; *q; ++q) {
            if (*q == ' ') blank = q;
            const int w = (unsigned char)*q < 128 ? 1 : 0;
            if (glyphs + w > columns) break;
            glyphs += w;
        }
        // The line ends at the end of the text, else at the last blank, else inside the word:
        // "ABCDEFG" at 3 columns gives "ABC", "DEF" and "G".
        const char *end = !*q ? q : blank && blank > start ? blank : q;  // no blank: cut the word
        // The next line starts from the untrimmed end; trimming below only shortens the line being
        // returned.
        p = end;
        while (end > start && end[-1] == ' ') --end;
        starts[n] = start;
        lengths[n++] = (int)(end - start);
    }
    return n;
}

namespace {

// Glyphs that fit between left and right: the last glyph needs 5 of its 6 units.
int columns_between(int left, int right, int ux) { return (right - left + ux) / (6 * ux); }

void add_text(MenuLayout *L, int role, int x, int y, int right, uint32_t colour, const char *text, int length) {
    // Once the array is full, further texts are left out.
    if (L->count >= kMenuTextMax) return;
    MenuText &t = L->texts[L->count++];
    t.role = role;
    t.x = x;
    t.y = y;
    t.right = right;
    t.colour = colour;
    // A negative length means the whole string. Wrapped lines pass their own length, as they do
    // not end at a terminator.
    if (length < 0) length = (int)strlen(text);
    if (length > kMenuTextSize - 1) length = kMenuTextSize - 1;
    memcpy(t.text, text, (size_t)length);
    t.text[length] = 0;
}

// Right-aligned to `right`, but never left of `left`.
void add_right(MenuLayout *L, int role, int left, int right, int y, uint32_t colour, const char *text, int length) {
    // The x of 0 is provisional. The width is measured on the stored copy, which may be shorter
    // than the text passed in.
    add_text(L, role, 0, y, right, colour, text, length);
    MenuText &t = L->texts[L->count - 1];
    const int x = right - text_width(t.text, L->unit_x);
    t.x = x < left ? left : x;
}

const char *const kListHint = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
const char *const kSubPageHint = "ENTER OPEN  ESC BACK";

// The footer's hint for the selected row.
const char *selected_hint(const tarvex_runtime_ui *ui) {
    if (!ui->in_page) return kListHint;
    char name[kUiSubPathSize];
    const tarvex_runtime_ui_item *item = tarvex_runtime_ui_page_entry(ui, ui->selected, name, sizeof name);
    // A null item can mean a sub-page or no row at all; the row count tells which, so an empty
    // view gets the general hint.
    if (!item) return page_walk(ui, -1, nullptr, nullptr, nullptr) > ui->selected ? kSubPageHint : kListHint;
    return item->description && item->description[0] ? item->description : kListHint;
}

void layout_header(const tarvex_runtime_ui *ui, const MenuColours &c, MenuLayout *L) {
    const int ux = L->unit_x, uy = L->unit_y, il = L->inner_left, ir = L->inner_right;
    const char *title = ui->game_title ? ui->game_title : "Settings";
    char subtitle[256];
    // Inside a sub-page the path replaces the menu title, with "Video/CRT" shown as "Video > CRT".
    if (ui->in_page && ui->sub_path[0]) {
        char path[256];
        open_page_path(ui, path);
        size_t o = 0;
        // Leaves room for a whole " > " and the terminator in every round.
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
    // The subtitle drops to a second line when the two texts and a gap of 4 units do not fit side
    // by side. With a panel of 244 at unit 1 there are 228 pixels: 37 glyphs need 226 and fit, 38
    // need 232 and do not.
    const int extra = L->panel_w - 16 * ux < 6 * ux * chars + 4 * ux ? 10 * uy : 0;
    add_text(L, kMenuTitle, il, 14 * uy, ir, c.title, title, -1);
    add_right(L, kMenuSubtitle, il, ir, 14 * uy + extra, c.normal, subtitle, -1);
    L->header = 38 * uy + extra;
    L->divider_y = 30 * uy + extra;
}

void layout_rows(const tarvex_runtime_ui *ui, const MenuColours &c, MenuLayout *L) {
    const int ux = L->unit_x, uy = L->unit_y, il = L->inner_left, ir = L->inner_right, hh = L->header;
    // Reads the header and list_bottom, so tarvex_runtime_ui_layout must set both before calling
    // this. A row takes 15 units.
    int visible = (L->list_bottom - hh) / (15 * uy);
    if (visible < 1) visible = 1;
    const int rows = ui->in_page ? page_walk(ui, -1, nullptr, nullptr, nullptr) : ui->page_count;
    const int sel = ui->in_page ? ui->selected : ui->page;
    // Scrolls just far enough to keep the selected row last in view: row 7 with 5 visible starts
    // at row 3.
    const int first = sel < visible ? 0 : sel - visible + 1;
    L->bar_y = -1;
    for (int row = first; row < rows && row < first + visible; ++row) {
        const int ry = hh + 15 * uy * (row - first);
        const bool selected = row == sel;
        // The bar is 15 units high and starts 3 above the text, so the 7-unit glyphs sit inside
        // it.
        if (selected) L->bar_y = ry - 3 * uy;
        char name[kUiSubPathSize];
        const tarvex_runtime_ui_item *item = nullptr;
        if (ui->in_page) {
            item = tarvex_runtime_ui_page_entry(ui, row, name, sizeof name);
        } else {
            snprintf(name, sizeof name, "%s", ui->page_names[row]);
        }
        if (!item) {
            add_text(L, kMenuRowName, il, ry, ir - 12 * ux, selected ? c.selected : c.normal, name, -1);
            add_text(L, kMenuRowMark, ir - 5 * ux, ry, ir, selected ? c.title : c.normal, ">", 1);
            continue;
        }
        char value[96];
        item_value(ui, item, value);
        // A disabled row can still be selected: it gets the bar, but keeps the normal text
        // colours.
        const bool lit = selected && tarvex_runtime_ui_item_enabled(ui, item);
        const int vw = text_width(value, ux);
        add_text(L, kMenuRowValue, ir - vw, ry, ir, lit ? c.title : c.normal, value, -1);
        // The label stops 8 units short of the value, so a long value cuts the label and not the
        // other way round.
        add_text(L, kMenuRowName, il, ry, ir - vw - 8 * ux, lit ? c.selected : c.normal, item->label, -1);
    }
}

}  // namespace

namespace {

// The unit across is the unit down, unless the frame is too narrow for the
// panel at that unit (an interlaced 320 x 448 frame): then the largest that
// fits, so texts keep their length instead of being cut.
int menu_unit_x(int W, int uy) {
    // At 320 x 448 the unit down is 2, which would need 512 across, so the unit across becomes 1.
    // It never goes below 1, even in a frame narrower than 256.
    int ux = uy;
    while (ux > 1 && 256 * ux > W) --ux;
    return ux;
}

}  // namespace

void tarvex_runtime_ui_layout(const tarvex_runtime_ui *ui, int W, int H, MenuLayout *L) {
    const MenuColours c = menu_colours();
    const int uy = H >= 224 ? H / 224 : 1, ux = menu_unit_x(W, uy);
    L->unit_x = ux;
    L->unit_y = uy;
    L->count = 0;
    // The panel leaves at least 6 units free on each side: 256 wide at unit 1 gives exactly 244.
    int pw = 244 * ux < W - 12 * ux ? 244 * ux : W - 12 * ux;
    if (pw < 1) pw = 1;
    L->panel_w = pw;
    L->panel_x = (W - pw) / 2;
    L->inner_left = L->panel_x + 8 * ux;
    L->inner_right = L->panel_x + pw - 8 * ux;
    const int il = L->inner_left, ir = L->inner_right, pb = H - 6 * uy;
    // At the full panel width this is 38 columns: (228 + 1) / 6.
    const int columns = columns_between(il, ir, ux);
    layout_header(ui, c, L);

    // The footer grows upwards by a line for each extra line of the hint or
    // the status; the list above it gives up the room.
    const char *starts[kMenuWrapLines];
    int lengths[kMenuWrapLines];
    // The hint and status are wrapped before the rows are placed, because their line counts decide
    // where the list ends.
    const int hint_lines = menu_wrap(selected_hint(ui), columns, starts, lengths, kMenuWrapLines);
    const char *status_starts[kMenuWrapLines];
    int status_lengths[kMenuWrapLines];
    L->status_lines =
        ui->status_timer > 0 ? menu_wrap(ui->status, columns, status_starts, status_lengths, kMenuWrapLines) : 0;
    // The fixed 28 units already hold one line of each, so only extra lines count. At height 224
    // the list ends at 218 - 28 = 190, and a hint of three lines moves that up to 172.
    const int grow = (hint_lines > 1 ? hint_lines - 1 : 0) + (L->status_lines > 1 ? L->status_lines - 1 : 0);
    L->list_bottom = pb - 28 * uy - 9 * uy * grow;
    layout_rows(ui, c, L);

    for (int i = 0; i < hint_lines; ++i)
        add_text(L, kMenuHint, il, L->list_bottom + 3 * uy + 9 * uy * i, ir, c.normal, starts[i], lengths[i]);
    // The last status line keeps its place at the bottom and earlier ones stack above it, while
    // the hint runs down from the list's end.
    for (int i = 0; i < L->status_lines; ++i)
        add_right(L, kMenuStatus, il, ir, pb - 12 * uy - 9 * uy * (L->status_lines - 1 - i), c.title,
                  status_starts[i], status_lengths[i]);
}

void tarvex_runtime_ui_render_argb8888(tarvex_runtime_ui *ui, uint32_t *px, int W, int H, int stride) {
    if (!ui || !px || W <= 0 || H <= 0 || stride < W * 4) return;
    // A closed menu draws only the toast. The status timer does not run meanwhile.
    if (!ui->open) {
        render_toast_argb(ui, px, W, H, stride, H >= 224 ? H / 224 : 1);
        return;
    }
    const MenuColours c = menu_colours();
    MenuLayout L;
    tarvex_runtime_ui_layout(ui, W, H, &L);
    const int ux = L.unit_x, uy = L.unit_y;
    // With the starting dim of 150 / 255 the division cancels out and the alpha is about 130; a
    // larger dim is held at 255.
    int dim_alpha = (int)(130.0f * ui->dim / 0.5882353f);
    if (dim_alpha > 255) dim_alpha = 255;
    rect(px, W, H, stride, 0, 0, W, H, 0, dim_alpha);
    const int pw = L.panel_w, pxl = L.panel_x, il = L.inner_left, ph = H - 12 * uy;
    rect(px, W, H, stride, pxl, 6 * uy, pw, ph, c.panel, (int)(238 * ui->opacity));
    // The outline: rows one unit down thick, columns one unit across.
    rect(px, W, H, stride, pxl, 6 * uy, pw, uy, c.title, 255);
    rect(px, W, H, stride, pxl, 6 * uy + ph - uy, pw, uy, c.title, 255);
    rect(px, W, H, stride, pxl, 6 * uy, ux, ph, c.title, 255);
    rect(px, W, H, stride, pxl + pw - ux, 6 * uy, ux, ph, c.title, 255);
    rect(px, W, H, stride, il, L.divider_y, pw - 16 * ux, uy, c.divider, 255);
    if (L.bar_y >= 0) {
        const int bx = pxl + 4 * ux < 0 ? 0 : pxl + 4 * ux;
        rect(px, W, H, stride, bx, L.bar_y, pw - 8 * ux, 15 * uy, c.bar, 255);
    }
    rect(px, W, H, stride, il, L.list_bottom - 4 * uy, pw - 16 * ux, uy, c.divider, 255);
    // Texts come after the panel, bar and dividers, so nothing of the menu covers them.
    for (int i = 0; i < L.count; ++i) {
        const MenuText &t = L.texts[i];
        draw_text_scaled(px, W, H, stride, t.x, t.y, ux, uy, t.colour, t.text, t.right);
    }
    // The only place where the timer counts down, so a status lasts a number of drawn frames, not
    // a time. When it runs out the pending item goes too, and the next press asks for confirmation
    // again.
    if (ui->status_timer > 0) {
        ui->status_timer--;
        if (ui->status_timer == 0) ui->pending = nullptr;
    }
    // Drawn last, so the toast lies over the open menu.
    render_toast_argb(ui, px, W, H, stride, uy);
}
