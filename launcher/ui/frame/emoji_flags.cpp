// Emoji elements and flag glyphs: a UTF-8 decoder, the scanner that finds
// where one emoji element ends, the 26 x 26 flag sheet and the resampler
// that turns a flag into RGBA pixels at a glyph height. There is no colour
// emoji rasteriser: only flags get sprites.
#include <cstdlib>
#include <cstring>

#include "launcher_ui.h"
#include "pictures.h"

// Finds where an emoji element ends in UTF-8 text, cuts flags out of a loaded sheet and maps
// elements to and from private code points. The scanner and the mappings are pure functions over
// the range tables, built on utf8_decode, and need no sheet. Rendering depends on shared state: a
// successful load fills g_sheet, the cell sizes and g_present together, and until then a flag
// request returns false. The sheet is indexed by letter pair, with the first letter as row and the
// second as column. Nothing here locks, so loading and rendering must not overlap.
uint8_t *g_sheet;
int g_sheet_w, g_cell_w, g_cell_h;
uint8_t g_present[26 * 26];
bool g_probed;
int g_backend;

namespace {

struct Range {
    uint32_t lo, hi;
};

// Code points that scan_element accepts as emoji on their own, with no selector after them. The
// bounds are inclusive. The skin tones 0x1F3FB to 0x1F3FF lie inside the 0x1F300 to 0x1F64F entry,
// so a lone tone is an element too.
const Range kEmojiDefault[] = {
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615},
    {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE},
    {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C},
    {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F}, {0x1F232, 0x1F236},
    {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB},
    {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Code points that stay text unless U+FE0F follows them directly. Moving an entry between the two
// tables changes whether the bare character is taken as an emoji.
const Range kTextDefault[] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122}, {0x2139, 0x2139},
    {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x2328, 0x2328}, {0x23CF, 0x23CF}, {0x23ED, 0x23EF}, {0x23F1, 0x23F2},
    {0x23F8, 0x23FA}, {0x24C2, 0x24C2}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FC},
    {0x2600, 0x2604}, {0x260E, 0x260E}, {0x2611, 0x2611}, {0x2618, 0x2618}, {0x261D, 0x261D}, {0x2620, 0x2620},
    {0x2622, 0x2623}, {0x2626, 0x2626}, {0x262A, 0x262A}, {0x262E, 0x262F}, {0x2638, 0x263A}, {0x2640, 0x2640},
    {0x2642, 0x2642}, {0x265F, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668}, {0x267B, 0x267B},
    {0x267E, 0x267E}, {0x2692, 0x2692}, {0x2694, 0x2697}, {0x2699, 0x2699}, {0x269B, 0x269C}, {0x26A0, 0x26A0},
    {0x26A2, 0x26A7}, {0x26B0, 0x26B1}, {0x26C8, 0x26CD}, {0x26CF, 0x26CF}, {0x26D1, 0x26D1}, {0x26D3, 0x26D3},
    {0x26E9, 0x26E9}, {0x26EB, 0x26F1}, {0x26F4, 0x26F4}, {0x26F7, 0x26F9}, {0x2702, 0x2704}, {0x2708, 0x2709},
    {0x270C, 0x270D}, {0x270F, 0x270F}, {0x2712, 0x2712}, {0x2714, 0x2714}, {0x2716, 0x2716}, {0x271D, 0x271D},
    {0x2721, 0x2721}, {0x2733, 0x2734}, {0x2744, 0x2744}, {0x2747, 0x2747}, {0x2763, 0x2764}, {0x27A1, 0x27A1},
    {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299},
    {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202}, {0x1F237, 0x1F237},
};

// The emoji font's glyph ranges, in the order their private code points run.
const Range kEmojiFontRanges[] = {{0x1F300, 0x1F5FF}, {0x1F600, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}};
// Flags take 26 * 26 = 676 values, 0xE000 to 0xE2A3, which ends below the font block at 0xE300.
// The four font ranges hold 0x300 + 0x50 + 0x80 + 0x100 values, so that block runs to 0xE7CF.
// Reordering or resizing a range shifts the values after it in both mapping directions.
constexpr uint32_t kFlagBase = 0xE000, kEmojiFontBase = 0xE300;

template <size_t N>
bool in_set(const Range (&set)[N], uint32_t cp) {
    for (const Range &r : set)
        if (cp >= r.lo && cp <= r.hi) return true;
    return false;
}

bool is_regional(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }
bool is_skin_tone(uint32_t cp) { return cp >= 0x1F3FB && cp <= 0x1F3FF; }

// Decodes at pos; returns the code point and advances pos (0 at the end).
uint32_t next(const unsigned char *text, size_t length, size_t *pos) {
    uint32_t cp = 0;
    *pos += (size_t)utf8_decode(text + *pos, length - *pos, &cp);
    return cp;
}

}  // namespace

// Needs at least one readable byte, since text[0] is read before length is looked at. A stray
// continuation byte, a cut-off sequence or a bad follow-up byte gives U+FFFD and a length of 1, so
// a caller moves on by one byte and can pick up the next valid character. Example: F0 9F 87 BA
// starts as 0, then becomes 0x1F, 0x7C7 and 0x1F1FA, and returns 4.
int utf8_decode(const unsigned char *text, size_t length, uint32_t *code_point) {
    const unsigned char c = text[0];
    if (c < 0x80) {
        *code_point = c;
        return 1;
    }
    int extra;
    uint32_t cp;
    if (c >= 0xC0 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF7) {
        extra = 3;
        cp = c & 0x07;
    } else {
        *code_point = 0xFFFD;
        return 1;
    }
    if ((size_t)extra >= length) {
        *code_point = 0xFFFD;
        return 1;
    }
    for (int i = 1; i <= extra; ++i) {
        if ((text[i] & 0xC0) != 0x80) {
            *code_point = 0xFFFD;
            return 1;
        }
        cp = (cp << 6) | (text[i] & 0x3F);
    }
    *code_point = cp;
    return extra + 1;
}

// Returns the byte length of the emoji element at the start of text, or 0 when the text there is
// not one. U+FFFD with length 1 from a high byte marks malformed input, while a properly encoded
// U+FFFD has length 3.
size_t scan_element(const unsigned char *text, size_t length) {
    if (length == 0) return 0;
    uint32_t first = 0;
    const int first_len = utf8_decode(text, length, &first);
    if (first == 0xFFFD && first_len == 1 && text[0] >= 0x80) return 0;
    size_t pos = (size_t)first_len;
    // Looks ahead without moving pos. The caller commits by copying after into pos, so a failed
    // match leaves the element's end where it was. At the end of the text it yields 0, which
    // matches none of the tests below.
    auto peek = [&](size_t at, size_t *after) -> uint32_t {
        if (at >= length) {
            *after = at;
            return 0;
        }
        size_t p = at;
        const uint32_t cp = next(text, length, &p);
        *after = p;
        return cp;
    };
    size_t after = 0;
    if (is_regional(first)) {
        return is_regional(peek(pos, &after)) ? after : pos;
    }
    // Digits, # and * count only as keycaps. "1" followed by U+FE0F and U+20E3 is 1 + 3 + 3 = 7
    // bytes, while a plain "1" returns 0 and remains text.
    if (first == '#' || first == '*' || (first >= '0' && first <= '9')) {
        uint32_t cp = peek(pos, &after);
        if (cp == 0xFE0F) {
            pos = after;
            cp = peek(pos, &after);
        }
        return cp == 0x20E3 ? after : 0;
    }
    if (in_set(kEmojiDefault, first)) {
        if (peek(pos, &after) == 0xFE0F) pos = after;
        if (!is_skin_tone(first) && is_skin_tone(peek(pos, &after))) pos = after;
        // A tag run counts only when its terminator closes it.
        size_t p = pos;
        uint32_t cp = peek(p, &after);
        bool any = false;
        while (cp >= 0xE0020 && cp <= 0xE007E) {
            any = true;
            p = after;
            cp = peek(p, &after);
        }
        if (any && cp == 0xE007F) pos = after;
        return pos;
    }
    if (in_set(kTextDefault, first)) {
        if (peek(pos, &after) != 0xFE0F) return 0;
        pos = after;
        if (is_skin_tone(peek(pos, &after))) pos = after;
        return pos;
    }
    return 0;
}

// Takes a sheet whose sides divide evenly by 26; 832 x 624, for instance, gives cells of 32 x 24.
// The checks run before the old sheet is freed, so a failed load leaves the previous sheet and its
// presence table in use. On success g_sheet owns the pixels until the next successful load. A cell
// counts as present once one of its pixels has non-zero alpha.
bool tarvex_emoji_flags_load(const char *path) {
    if (!path || !*path) return false;
    int w = 0, h = 0;
    uint8_t *pixels = lvk_image_load_rgba(path, &w, &h);
    if (!pixels) return false;
    if (w < 26 || h < 26 || w % 26 != 0 || h % 26 != 0) {
        lvk_image_free(pixels);
        return false;
    }
    if (g_sheet) lvk_image_free(g_sheet);
    g_sheet = pixels;
    g_sheet_w = w;
    g_cell_w = w / 26;
    g_cell_h = h / 26;
    for (int r = 0; r < 26; ++r)
        for (int c = 0; c < 26; ++c) {
            uint8_t present = 0;
            for (int y = 0; y < g_cell_h && !present; ++y) {
                const uint8_t *row = g_sheet + ((size_t)(r * g_cell_h + y) * w + (size_t)c * g_cell_w) * 4;
                for (int x = 0; x < g_cell_w; ++x)
                    if (row[x * 4 + 3]) {
                        present = 1;
                        break;
                    }
            }
            g_present[r * 26 + c] = present;
        }
    return true;
}

// Renders exactly one flag, two regional indicators of 4 bytes each, and clears out first so a
// failure leaves no stale pixels in it. The malloc'd buffer is handed over through out and no
// pointer to it is kept here. Width follows the cell's shape: a 32 x 24 cell at height 18 gives 32
// * 18 / 24 = 24.
bool tarvex_emoji_render(const char *cluster, size_t length, int height, TarvexEmojiImage *out) {
    if (out) *out = TarvexEmojiImage{};
    if (!cluster || length == 0 || height <= 0 || !out) return false;
    const auto *text = reinterpret_cast<const unsigned char *>(cluster);
    uint32_t a = 0, b = 0;
    bool flag = length == 8 && utf8_decode(text, 8, &a) == 4 && utf8_decode(text + 4, 4, &b) == 4 &&
                is_regional(a) && is_regional(b);
    const int row = (int)(a - 0x1F1E6), col = (int)(b - 0x1F1E6);
    if (!flag || !g_sheet || !g_present[row * 26 + col]) {
        if (!g_probed) {
            g_probed = true;
            g_backend = 0;
        }
        return false;
    }
    const int width = (int)((double)g_cell_w * height / g_cell_h + 0.5);
    if (width <= 0) return false;
    auto *pixels = static_cast<uint8_t *>(malloc((size_t)width * height * 4));
    if (!pixels) return false;
    const double step_x = (double)g_cell_w / width, step_y = (double)g_cell_h / height;
    const int cell_x = col * g_cell_w, cell_y = row * g_cell_h;
    for (int y = 0; y < height; ++y) {
        int y0 = (int)(y * step_y), y1 = (int)((y + 1) * step_y);
        // When enlarging, a step is below 1 and both ends can truncate to the same source row, so
        // the box is widened to at least one row. The columns below get the same treatment.
        if (y1 < y0 + 1) y1 = y0 + 1;
        if (y1 > g_cell_h) y1 = g_cell_h;
        for (int x = 0; x < width; ++x) {
            int x0 = (int)(x * step_x), x1 = (int)((x + 1) * step_x);
            if (x1 < x0 + 1) x1 = x0 + 1;
            if (x1 > g_cell_w) x1 = g_cell_w;
            double sum_a = 0, sum_r = 0, sum_g = 0, sum_b = 0;
            int count = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const uint8_t *p = g_sheet + ((size_t)(cell_y + sy) * g_sheet_w + cell_x + sx) * 4;
                    // Colours are weighted by alpha so that transparent pixels do not darken the
                    // edges. One opaque pixel with red 255 averaged with one transparent black
                    // pixel gives red 255 and alpha 128. Without the sum_a test below, a fully
                    // transparent box would divide by zero.
                    const double alpha = p[3] / 255.0;
                    sum_a += alpha;
                    sum_r += p[0] * alpha;
                    sum_g += p[1] * alpha;
                    sum_b += p[2] * alpha;
                    ++count;
                }
            uint8_t *o = pixels + ((size_t)y * width + x) * 4;
            if (count == 0 || sum_a == 0.0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            o[0] = (uint8_t)(sum_r / sum_a + 0.5);
            o[1] = (uint8_t)(sum_g / sum_a + 0.5);
            o[2] = (uint8_t)(sum_b / sum_a + 0.5);
            o[3] = (uint8_t)(sum_a / count * 255.0 + 0.5);
        }
    }
    out->width = width;
    out->height = height;
    out->pixels = pixels;
    return true;
}

// Gives the single code point that stands for an element, or 0 if it has none. For the flag U, S
// the letters are 20 and 18, so the result is 0xE000 + 26 * 20 + 18 = 0xE21A. Other elements are
// mapped by their first code point alone, so a following skin tone or selector does not change the
// value.
uint32_t tarvex_emoji_private_code_point(const unsigned char *element, size_t length) {
    if (!element || length == 0) return 0;
    uint32_t first = 0, second = 0;
    const int n = utf8_decode(element, length, &first);
    if (is_regional(first) && length >= 8 && utf8_decode(element + n, length - n, &second) == 4 &&
        is_regional(second))
        return kFlagBase + 26 * (first - 0x1F1E6) + (second - 0x1F1E6);
    uint32_t offset = 0;
    for (const Range &r : kEmojiFontRanges) {
        if (first >= r.lo && first <= r.hi) return kEmojiFontBase + offset + (first - r.lo);
        offset += r.hi - r.lo + 1;
    }
    return 0;
}

// Undoes the font half of the mapping by walking the ranges in the same order. 0xE600 has offset
// 0x300, which uses up the first range and lands on 0x1F600. Flag values and those past the last
// range return 0.
uint32_t tarvex_emoji_font_code_point(uint32_t private_code_point) {
    if (private_code_point < kEmojiFontBase) return 0;
    uint32_t offset = private_code_point - kEmojiFontBase;
    for (const Range &r : kEmojiFontRanges) {
        const uint32_t n = r.hi - r.lo + 1;
        if (offset < n) return r.lo + offset;
        offset -= n;
    }
    return 0;
}
