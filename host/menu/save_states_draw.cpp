// The local save-states screen's drawing: the slot grid and the rewind
// browser on a 640 x 448 panel, in the 8 x 8 font, which the load hold's
// overlay shares. Where the panel shows smaller (a window at scale 1), it is
// drawn at that size, its texts in the in-game menu's 5 x 7 font.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "rewind_history.h"
#include "runtime_ui.h"
#include "save_states_screen.h"
#include "slot_files.h"
#include "states_screen.h"

const uint8_t FONT8[59][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // space
    {0x18, 0x3C, 0x3C, 0x18, 0x18, 0x00, 0x18, 0x00},  // !
    {0x36, 0x36, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // "
    {0x36, 0x36, 0x7F, 0x36, 0x7F, 0x36, 0x36, 0x00},  // #
    {0x0C, 0x3E, 0x03, 0x1E, 0x30, 0x1F, 0x0C, 0x00},  // $
    {0x00, 0x63, 0x33, 0x18, 0x0C, 0x66, 0x63, 0x00},  // %
    {0x1C, 0x36, 0x1C, 0x6E, 0x3B, 0x33, 0x6E, 0x00},  // &
    {0x06, 0x06, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00},  // '
    {0x18, 0x0C, 0x06, 0x06, 0x06, 0x0C, 0x18, 0x00},  // (
    {0x06, 0x0C, 0x18, 0x18, 0x18, 0x0C, 0x06, 0x00},  // )
    {0x00, 0x66, 0x3C, 0xFF, 0x3C, 0x66, 0x00, 0x00},  // *
    {0x00, 0x0C, 0x0C, 0x3F, 0x0C, 0x0C, 0x00, 0x00},  // +
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C, 0x06},  // ,
    {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00},  // -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C, 0x00},  // .
    {0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x01, 0x00},  // /
    {0x3E, 0x63, 0x73, 0x7B, 0x6F, 0x67, 0x3E, 0x00},  // 0
    {0x0C, 0x0E, 0x0C, 0x0C, 0x0C, 0x0C, 0x3F, 0x00},  // 1
    {0x1E, 0x33, 0x30, 0x1C, 0x06, 0x33, 0x3F, 0x00},  // 2
    {0x1E, 0x33, 0x30, 0x1C, 0x30, 0x33, 0x1E, 0x00},  // 3
    {0x38, 0x3C, 0x36, 0x33, 0x7F, 0x30, 0x78, 0x00},  // 4
    {0x3F, 0x03, 0x1F, 0x30, 0x30, 0x33, 0x1E, 0x00},  // 5
    {0x1C, 0x06, 0x03, 0x1F, 0x33, 0x33, 0x1E, 0x00},  // 6
    {0x3F, 0x33, 0x30, 0x18, 0x0C, 0x0C, 0x0C, 0x00},  // 7
    {0x1E, 0x33, 0x33, 0x1E, 0x33, 0x33, 0x1E, 0x00},  // 8
    {0x1E, 0x33, 0x33, 0x3E, 0x30, 0x18, 0x0E, 0x00},  // 9
    {0x00, 0x0C, 0x0C, 0x00, 0x00, 0x0C, 0x0C, 0x00},  // :
    {0x00, 0x0C, 0x0C, 0x00, 0x00, 0x0C, 0x0C, 0x06},  // ;
    {0x18, 0x0C, 0x06, 0x03, 0x06, 0x0C, 0x18, 0x00},  // <
    {0x00, 0x00, 0x3F, 0x00, 0x00, 0x3F, 0x00, 0x00},  // =
    {0x06, 0x0C, 0x18, 0x30, 0x18, 0x0C, 0x06, 0x00},  // >
    {0x1E, 0x33, 0x30, 0x18, 0x0C, 0x00, 0x0C, 0x00},  // ?
    {0x3E, 0x63, 0x7B, 0x7B, 0x7B, 0x03, 0x1E, 0x00},  // @
    {0x0C, 0x1E, 0x33, 0x33, 0x3F, 0x33, 0x33, 0x00},  // A
    {0x3F, 0x66, 0x66, 0x3E, 0x66, 0x66, 0x3F, 0x00},  // B
    {0x3C, 0x66, 0x03, 0x03, 0x03, 0x66, 0x3C, 0x00},  // C
    {0x1F, 0x36, 0x66, 0x66, 0x66, 0x36, 0x1F, 0x00},  // D
    {0x7F, 0x06, 0x06, 0x3E, 0x06, 0x06, 0x7F, 0x00},  // E
    {0x7F, 0x06, 0x06, 0x3E, 0x06, 0x06, 0x06, 0x00},  // F
    {0x3C, 0x66, 0x03, 0x03, 0x73, 0x66, 0x7C, 0x00},  // G
    {0x33, 0x33, 0x33, 0x3F, 0x33, 0x33, 0x33, 0x00},  // H
    {0x1E, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x1E, 0x00},  // I
    {0x78, 0x30, 0x30, 0x30, 0x33, 0x33, 0x1E, 0x00},  // J
    {0x67, 0x66, 0x36, 0x1E, 0x36, 0x66, 0x67, 0x00},  // K
    {0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x7F, 0x00},  // L
    {0x63, 0x77, 0x7F, 0x7F, 0x6B, 0x63, 0x63, 0x00},  // M
    {0x63, 0x67, 0x6F, 0x7B, 0x73, 0x63, 0x63, 0x00},  // N
    {0x1C, 0x36, 0x63, 0x63, 0x63, 0x36, 0x1C, 0x00},  // O
    {0x3F, 0x66, 0x66, 0x3E, 0x06, 0x06, 0x06, 0x00},  // P
    {0x1E, 0x33, 0x33, 0x33, 0x3B, 0x1E, 0x38, 0x00},  // Q
    {0x3F, 0x66, 0x66, 0x3E, 0x36, 0x66, 0x67, 0x00},  // R
    {0x1E, 0x33, 0x07, 0x0E, 0x38, 0x33, 0x1E, 0x00},  // S
    {0x3F, 0x2D, 0x0C, 0x0C, 0x0C, 0x0C, 0x1E, 0x00},  // T
    {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x3F, 0x00},  // U
    {0x33, 0x33, 0x33, 0x33, 0x33, 0x1E, 0x0C, 0x00},  // V
    {0x63, 0x63, 0x63, 0x6B, 0x7F, 0x77, 0x63, 0x00},  // W
    {0x63, 0x63, 0x36, 0x1C, 0x1C, 0x36, 0x63, 0x00},  // X
    {0x33, 0x33, 0x33, 0x1E, 0x0C, 0x0C, 0x1E, 0x00},  // Y
    {0x7F, 0x63, 0x31, 0x18, 0x4C, 0x66, 0x7F, 0x00},  // Z
};

namespace {
const uint8_t kFont8Bar[8] = {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x00};  // |
}  // namespace

const uint8_t *font8_glyph(unsigned char c) {
    if (c == '|') return kFont8Bar;
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    return FONT8[(c < ' ' || c > 'Z' ? '?' : c) - ' '];
}

uint32_t g_states_panel[kPanelW * kPanelH];

namespace {

constexpr uint32_t kGridBack = 0xFF101A31;
constexpr uint32_t kGridBand = 0xFFB66937;
constexpr uint32_t kRewindBand = 0xEC101A31;
constexpr uint32_t kGold = 0xFFF6C66B;
constexpr uint32_t kWhite = 0xFFF2F1EA;
constexpr uint32_t kCell = 0xFF23324C;
constexpr uint32_t kCellBorder = 0xFF556481;
constexpr uint32_t kEmptyBox = 0xFF17243C;
constexpr uint32_t kThumbBorder = 0xFF7483A0;

// The size the panel is drawn at, rows of s_w pixels. Places below are on
// the 640 x 448 panel and mapped to it.
int s_w = kPanelW, s_h = kPanelH;

int at_x(int x) { return x * s_w / kPanelW; }
int at_y(int y) { return y * s_h / kPanelH; }

// Pixels of the drawn panel, x0 to x1 and y0 to y1 exclusive.
void fill_px(int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int r = y0 < 0 ? 0 : y0; r < y1 && r < s_h; ++r)
        for (int c = x0 < 0 ? 0 : x0; c < x1 && c < s_w; ++c) g_states_panel[r * s_w + c] = colour;
}

void fill(int x, int y, int w, int h, uint32_t colour) { fill_px(at_x(x), at_y(y), at_x(x + w), at_y(y + h), colour); }

// One pixel thick at every size.
void frame_border(int x, int y, int w, int h, uint32_t colour) {
    const int x0 = at_x(x), y0 = at_y(y), x1 = at_x(x + w), y1 = at_y(y + h);
    fill_px(x0, y0, x1, y0 + 1, colour);
    fill_px(x0, y1 - 1, x1, y1, colour);
    fill_px(x0, y0, x0 + 1, y1, colour);
    fill_px(x1 - 1, y0, x1, y1, colour);
}

// A 128 x 90 thumbnail scaled to the box by nearest pixel.
void blit_thumb(const uint32_t *thumb, int x, int y, int w, int h) {
    const int x0 = at_x(x), y0 = at_y(y), dw = at_x(x + w) - x0, dh = at_y(y + h) - y0;
    for (int r = 0; r < dh; ++r)
        for (int c = 0; c < dw; ++c) {
            if (x0 + c >= s_w || y0 + r >= s_h) continue;
            g_states_panel[(y0 + r) * s_w + x0 + c] = thumb[(r * kThumbH / dh) * kThumbW + c * kThumbW / dw];
        }
}

// Font pixels of a text at `scale` on the drawn panel: the 8 x 8 font keeps
// whole pixels, and where that would take less than one (a panel smaller
// than 640 x 448, which SDL would otherwise shrink, dropping rows of every
// glyph) the menu's 5 x 7 font at one pixel takes its place.
int font_pixels(int scale) {
    const int across = scale * s_w / kPanelW, down = scale * s_h / kPanelH;
    return across < down ? across : down;
}

int text_pixels_wide(const char *text, int scale) {
    const int k = font_pixels(scale);
    const int n = static_cast<int>(std::strlen(text));
    return k >= 1 ? 8 * k * n : text_width(text, 1) - 1;
}

// A text whose 8 x 8 glyphs at `scale` would start at (x, y) of the panel;
// the small font sits in the middle of the rows those glyphs take.
void text_at_px(const char *text, int x0, int y, int scale, uint32_t colour) {
    const int k = font_pixels(scale);
    if (k >= 1) {
        save_states_draw_text(text, x0, at_y(y), k, colour);
        return;
    }
    // Centred, rounding up: the rows below are what the borders under
    // "SELECTED" and the rewind footer need.
    const int y0 = at_y(y), spare = at_y(y + 8 * scale) - y0 - 7;
    const int lift = spare >= 0 ? -(spare / 2) : (1 - spare) / 2;
    draw_text(g_states_panel, s_w, s_h, s_w * 4, x0, y0 - lift, 1, colour, text, s_w);
}

void text(const char *text, int x, int y, int scale, uint32_t colour) { text_at_px(text, at_x(x), y, scale, colour); }

// Centred across the box from x, w wide.
void text_centred(const char *text, int x, int w, int y, uint32_t colour) {
    text_at_px(text, at_x(x) + (at_x(x + w) - at_x(x) - text_pixels_wide(text, 1)) / 2, y, 1, colour);
}

void draw_slot_grid(void) {
    fill(0, 0, kPanelW, kPanelH, kGridBack);
    fill(0, 0, kPanelW, 9, kGridBand);
    text("SAVE STATES", 22, 20, 2, kGold);
    text(kSlotGridHint, 23, 44, 1, kWhite);
    for (int i = 0; i < kSlotCount; ++i) {
        const int c = i % 3, r = i / 3;
        const int x = 207 * c, y = 116 * r;
        const bool selected = i == g_states_screen.selected;
        fill(20 + x, 68 + y, 194, 107, kCell);
        frame_border(20 + x, 68 + y, 194, 107, selected ? kGold : kCellBorder);
        const bool refused = g_slot_table.exists[i] && g_slot_table.refused[i] != LoadRefusal::none;
        if (refused) {
            // A state the load refuses: why, centred in the box, for a picture.
            fill(26 + x, 73 + y, 120, 84, kEmptyBox);
            text_centred(load_refusal_words(g_slot_table.refused[i], true), 26 + x, 120, 112 + y, kWhite);
        } else if (g_slot_table.exists[i] && g_slot_table.has_thumb[i]) {
            blit_thumb(g_slot_table.thumb[i], 26 + x, 73 + y, 120, 84);
        } else {
            fill(26 + x, 73 + y, 120, 84, kEmptyBox);
            text(g_slot_table.exists[i] ? "SAVED" : "EMPTY", 63 + x, 112 + y, 1, kWhite);
        }
        // The labels' column, moved left where the small font would reach
        // the border: a gap, then the widest label.
        const int border = at_x(214 + x) - 1;
        const int labels = std::min(at_x(152 + x), border - 1 - text_pixels_wide("SLOT 9", 1));
        char label[16];
        snprintf(label, sizeof label, "SLOT %d", i + 1);
        text_at_px(label, labels, 80 + y, 1, kGold);
        if (!refused) text_at_px(g_slot_table.exists[i] ? "LOAD" : "NEW", labels, 101 + y, 1, kWhite);
        if (selected) text("SELECTED", 28 + x, 162 + y, 1, kGold);
    }
    if (g_states_screen.status[0]) text(g_states_screen.status, 22, 421, 1, kGold);
}

void draw_rewind(void) {
    std::memset(g_states_panel, 0, sizeof g_states_panel);
    fill(0, 276, kPanelW, kPanelH - 276, kRewindBand);
    fill(0, 276, kPanelW, 3, kGold);
    text("REWIND", 20, 288, 2, kGold);
    const RewindHistory &h = rewind_history();
    const int selected = g_states_screen.selected;
    char line[96];
    snprintf(line, sizeof line, kRewindHintFormat, static_cast<double>(selected) * h.interval / 60.0);
    text(line, 20, 313, 1, kWhite);
    if (h.count >= 1 && h.entries) {
        const int n = h.count < 4 ? h.count : 4;
        for (int k = 0; k < n; ++k) {
            const int index = std::clamp(n - 1 - k + selected, 0, h.count - 1);
            const int x = 20 + 153 * k;
            blit_thumb(rewind_history_entry(index).thumb, x, 334, 141, 99);
            frame_border(x, 334, 141, 99, index == selected ? kGold : kThumbBorder);
        }
    }
    text(kRewindFooter, 20, 436, 1, kWhite);
}

}  // namespace

void save_states_draw_text(const char *text, int x, int y, int scale, uint32_t colour) {
    for (const char *p = text; *p; ++p, x += 8 * scale) {
        const uint8_t *glyph = font8_glyph(static_cast<unsigned char>(*p));
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b) {
                if (!(glyph[r] & (1u << b))) continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        const int px = x + b * scale + dx, py = y + r * scale + dy;
                        if (px >= 0 && px < s_w && py >= 0 && py < s_h) g_states_panel[py * s_w + px] = colour;
                    }
            }
    }
}

void save_states_draw_panel_at(int width, int height) {
    s_w = std::clamp(width, 1, kPanelW);
    s_h = std::clamp(height, 1, kPanelH);
    if (g_states_screen.mode == StatesMode::slot_grid) draw_slot_grid();
    else if (g_states_screen.mode == StatesMode::rewind_browser) draw_rewind();
}

void save_states_draw_panel(void) { save_states_draw_panel_at(kPanelW, kPanelH); }
