// The rewind history and the local save-states screen: a live 128 x 90
// thumbnail of the presented frame, a snapshot every interval frames into
// the rewind ring, and a modal screen drawn in software over the game
// picture with the slot grid or the rewind browser.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "local_states.h"
#include "row_sink.h"
#include "runner_paths.h"
#include "snapshot.h"
#include "tbe_snap_ring.h"

// Keeps a ring of machine snapshots with matching thumbnails, and runs one modal screen that can
// load them or the numbered slot files. Frames arrive through genesis_local_states_note_frame,
// which refreshes the live thumbnail and, at each full interval, captures a snapshot under a
// rising tick and fills the metadata entry at s_head. The open calls set s_mode, the move and draw
// calls act on that mode, and accept loads the selection and closes the screen. The ring and
// s_meta are tied together by tick, so captures, drops and rewinds must change both. Init must run
// first to set the depth and interval.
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
// Kept apart because '|' lies beyond 'Z', where the 59-glyph table from space to 'Z' ends.
const uint8_t kFont8Bar[8] = {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x00};  // |
}  // namespace

// Lowercase letters share the capitals' glyphs, and other characters outside the table become '?',
// so the index stays within 0 to 58. For example 'a' (97) becomes 'A' (65) and picks row 33.
const uint8_t *font8_glyph(unsigned char c) {
    if (c == '|') return kFont8Bar;
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    return FONT8[(c < ' ' || c > 'Z' ? '?' : c) - ' '];
}

// Null while rewind is off; the slot grid works without it.
tbe_snap_ring *s_ring;
LocalStateEntry *s_meta;
// 0 is closed, 1 the rewind browser, 2 the slot grid.
int s_mode;
// A slot index in the grid; in the rewind browser, the number of snapshots back from the newest,
// so 0 is the newest.
int s_selected;
char s_status[64];
// s_head is the entry the next capture will write, and the s_count valid entries lie just before
// it, wrapping round. s_cadence counts frames since the last capture attempt.
int s_depth, s_interval, s_cadence, s_head, s_count;
// Tick of the newest kept capture. It goes back on an accepted rewind, so numbers above the
// restored one are used again.
uint32_t s_tick;
// Sum of the size fields in s_meta. Thumbnails are not in it; they are charged separately as
// kEntryCharge for each entry of the full depth.
size_t s_history_bytes;
uint32_t s_panel[kPanelW * kPanelH];

namespace {

constexpr uint32_t kGridBack = 0xFF101A31;
constexpr uint32_t kGridBand = 0xFFB66937;
// The one colour here whose top byte is below 0xFF.
constexpr uint32_t kRewindBand = 0xEC101A31;
constexpr uint32_t kGold = 0xFFF6C66B;
constexpr uint32_t kWhite = 0xFFF2F1EA;
constexpr uint32_t kCell = 0xFF23324C;
constexpr uint32_t kCellBorder = 0xFF556481;
constexpr uint32_t kEmptyBox = 0xFF17243C;
constexpr uint32_t kThumbBorder = 0xFF7483A0;

// Maps steps back from the newest snapshot to a place in s_meta. With depth 4, s_head 1 and k 2 it
// gives (1 - 1 - 2 + 4) % 4 = 2. Adding the depth keeps the sum from going negative as long as k
// is below s_depth.
int entry_index(int k) { return (s_head - 1 - k + s_depth) % s_depth; }

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Clips at the right and bottom edges only, so x and y must not be negative.
void fill(int x, int y, int w, int h, uint32_t colour) {
    for (int r = y; r < y + h && r < kPanelH; ++r)
        for (int c = x; c < x + w && c < kPanelW; ++c) s_panel[r * kPanelW + c] = colour;
}

// The border lies inside the w x h box, so it covers the outermost pixels of what was drawn there
// before.
void frame_border(int x, int y, int w, int h, uint32_t colour) {
    fill(x, y, w, 1, colour);
    fill(x, y + h - 1, w, 1, colour);
    fill(x, y, 1, h, colour);
    fill(x + w - 1, y, 1, h, colour);
}

// A 128 x 90 thumbnail scaled to w x h by nearest pixel.
void blit_thumb(const uint32_t *thumb, int x, int y, int w, int h) {
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            if (x + c >= kPanelW || y + r >= kPanelH) continue;
            // Multiplying before dividing spreads the samples over the whole thumbnail and keeps
            // them in range: for a 120 x 84 box the last column reads 119 * 128 / 120 = 126 and
            // the last row 83 * 90 / 84 = 88.
            s_panel[(y + r) * kPanelW + x + c] = thumb[(r * kThumbH / h) * kThumbW + c * kThumbW / w];
        }
}

void draw_slot_grid(void) {
    fill(0, 0, kPanelW, kPanelH, kGridBack);
    fill(0, 0, kPanelW, 9, kGridBand);
    local_states_text("SAVE STATES", 22, 20, 2, kGold);
    local_states_text(kSlotGridHint, 23, 44, 1, kWhite);
    for (int i = 0; i < kSlotCount; ++i) {
        // Slots run left to right, three to a row. Slot index 4 is column 1, row 1, which puts its
        // cell at x 227, y 184.
        const int c = i % 3, r = i / 3;
        const int x = 207 * c, y = 116 * r;
        const bool selected = i == s_selected;
        fill(20 + x, 68 + y, 194, 107, kCell);
        frame_border(20 + x, 68 + y, 194, 107, selected ? kGold : kCellBorder);
        // A slot can exist without a thumbnail; it then gets the empty box with "SAVED" and can
        // still be loaded.
        if (s_slot_exists[i] && s_slot_has_thumb[i]) {
            blit_thumb(s_slot_thumb[i], 26 + x, 73 + y, 120, 84);
        } else {
            fill(26 + x, 73 + y, 120, 84, kEmptyBox);
            local_states_text(s_slot_exists[i] ? "SAVED" : "EMPTY", 63 + x, 112 + y, 1, kWhite);
        }
        char label[16];
        snprintf(label, sizeof label, "SLOT %d", i + 1);
        local_states_text(label, 152 + x, 80 + y, 1, kGold);
        local_states_text(s_slot_exists[i] ? "LOAD" : "NEW", 152 + x, 101 + y, 1, kWhite);
        if (selected) local_states_text("SELECTED", 28 + x, 162 + y, 1, kGold);
    }
    if (s_status[0]) local_states_text(s_status, 22, 421, 1, kGold);
}

void draw_rewind(void) {
    // Everything above row 276 stays zero, so what the previous draw left in the panel does not
    // remain there.
    std::memset(s_panel, 0, sizeof s_panel);
    fill(0, 276, kPanelW, kPanelH - 276, kRewindBand);
    fill(0, 276, kPanelW, 3, kGold);
    local_states_text("REWIND", 20, 288, 2, kGold);
    char line[96];
    // Converts snapshots back into seconds at 60 frames a second: 5 steps at interval 30 show as
    // 2.5.
    snprintf(line, sizeof line, kRewindHintFormat,
             static_cast<double>(s_selected) * s_interval / 60.0);
    local_states_text(line, 20, 313, 1, kWhite);
    if (s_count >= 1 && s_meta) {
        const int n = s_count < 4 ? s_count : 4;
        for (int k = 0; k < n; ++k) {
            // Older snapshots stand to the left and the selected one at the right end: with
            // selection 5 of 10 the strip shows 8, 7, 6, 5. Near the end of the history the clamp
            // repeats the oldest, so selection 8 of 10 shows 9, 9, 9, 8.
            const int index = clamp(n - 1 - k + s_selected, 0, s_count - 1);
            const int x = 20 + 153 * k;
            blit_thumb(s_meta[entry_index(index)].thumb, x, 334, 141, 99);
            frame_border(x, 334, 141, 99, index == s_selected ? kGold : kThumbBorder);
        }
    }
    local_states_text(kRewindFooter, 20, 436, 1, kWhite);
}

// Takes the entry out of the byte total only; the ring's blob is dropped separately. Zeroing the
// size makes a second release subtract nothing.
void release_entry(LocalStateEntry &e) {
    s_history_bytes -= e.size;
    e.size = 0;
}

}  // namespace

void local_states_close(void) {
    s_mode = 0;
    s_selected = 0;
}

// The caller passes a step for each screen and the open one picks its own. The selection stops at
// both ends instead of wrapping, and a positive rewind step goes further back in time.
void local_states_move(int delta_grid, int delta_rewind) {
    if (s_mode == 2) s_selected = clamp(s_selected + delta_grid, 0, kSlotCount - 1);
    else if (s_mode == 1 && s_count > 0) s_selected = clamp(s_selected + delta_rewind, 0, s_count - 1);
}

// Advances 8 * scale pixels for each character without wrapping lines. Clear glyph bits leave the
// background as it is, and pixels are clipped at all four edges, so text may start outside the
// panel.
void local_states_text(const char *text, int x, int y, int scale, uint32_t colour) {
    for (const char *p = text; *p; ++p, x += 8 * scale) {
        const uint8_t *glyph = font8_glyph(static_cast<unsigned char>(*p));
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b) {
                // Bit 0 is the leftmost pixel of a glyph row.
                if (!(glyph[r] & (1u << b))) continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        const int px = x + b * scale + dx, py = y + r * scale + dy;
                        if (px >= 0 && px < kPanelW && py >= 0 && py < kPanelH) s_panel[py * kPanelW + px] = colour;
                    }
            }
    }
}

void local_states_draw_panel(void) {
    if (s_mode == 2) draw_slot_grid();
    else if (s_mode == 1) draw_rewind();
}

// ---------------------------------------------------------------- history

void genesis_local_states_init(int enabled, int depth, int interval) {
    // Lets init be called again: the old ring and metadata are freed before the depth they were
    // sized for changes.
    genesis_local_states_shutdown();
    // Set before the enabled check because loading a slot needs the folder even when rewind is
    // off.
    snprintf(s_dir, sizeof s_dir, "%s", runner_file_dir());
    const char *off = getenv("ZERUVUZODUVIR_REWIND");
    // The variable can only switch rewind off; other values leave the caller's choice standing.
    if (off && off[0] == '0') enabled = 0;
    const char *d = getenv("ZERUVUZODUVIR_REWIND_DEPTH");
    const char *i = getenv("ZERUVUZODUVIR_REWIND_INTERVAL");
    // Overrides the argument. Text that is not a number parses as 0, which the clamp below raises
    // to the minimum.
    if (d && d[0]) depth = static_cast<int>(strtol(d, nullptr, 10));
    if (i && i[0]) interval = static_cast<int>(strtol(i, nullptr, 10));
    s_depth = clamp(depth, 4, 240);
    s_interval = clamp(interval, 1, 60);
    if (!enabled) return;
    s_ring = tbe_snap_ring_create(static_cast<uint32_t>(s_depth));
    // Zeroed entries matter: the first capture into each one releases it, and a size of 0 then
    // subtracts nothing.
    s_meta = static_cast<LocalStateEntry *>(std::calloc(static_cast<size_t>(s_depth), sizeof(LocalStateEntry)));
    if (!s_ring || !s_meta) {
        fprintf(stderr, "[rewind] allocation failed; disabled\n");
        // Frees whichever of the two allocations did succeed and leaves both pointers null, which
        // the later calls take as rewind off.
        genesis_local_states_shutdown();
        return;
    }
    fprintf(stderr, "[rewind] %d snapshots, interval %d (%.1f seconds)\n", s_depth, s_interval,
            s_depth * s_interval / 60.0);
}

void genesis_local_states_note_frame(const uint32_t *pixels, int stride, int width, int height) {
    // stride counts pixels, not bytes. While a screen is open neither the live thumbnail nor the
    // history moves, so the entries being browsed stay put.
    if (!pixels || stride < width || width <= 0 || height <= 0 || s_mode != 0) return;
    int cols = kThumbW, rows, x0 = 0, y0 = 0;
    // Fits the picture into 128 x 90 with its shape kept. 320 x 224 gives 89 rows at full width;
    // 256 x 224 would need 112 rows, so it gets 90 rows, 102 columns and a left margin of 13.
    const int h128 = height * kThumbW / width;
    if (h128 > kThumbH) {
        rows = kThumbH;
        cols = width * kThumbH / height;
        if (cols < 1) cols = 1;
        x0 = (kThumbW - cols) / 2;
    } else {
        rows = h128 < 1 ? 1 : h128;
        y0 = (kThumbH - rows) / 2;
    }
    // Source columns of the destination columns, kept while the size stays.
    static int s_col_of[kThumbW], s_for_width = -1, s_for_cols = -1;
    if (s_for_width != width || s_for_cols != cols) {
        for (int c = 0; c < cols; ++c) s_col_of[c] = c * width / cols;
        s_for_width = width;
        s_for_cols = cols;
    }
    // Repaints the margins opaque black, which also removes remains of an earlier picture of
    // another shape.
    if (rows < kThumbH || cols < kThumbW)
        for (uint32_t &p : s_live_thumb) p = 0xFF000000;
    for (int r = 0; r < rows; ++r) {
        const uint32_t *src = pixels + static_cast<size_t>(r * height / rows) * stride;
        uint32_t *dst = s_live_thumb + (y0 + r) * kThumbW + x0;
        for (int c = 0; c < cols; ++c) dst[c] = src[s_col_of[c]] | 0xFF000000;
    }

    // The live thumbnail above is kept up even with rewind off.
    if (!s_ring || !s_meta) return;
    if (++s_cadence < s_interval) return;
    // Reset before the capture is tried, so a failed one is retried a full interval later, not on
    // the next frame.
    s_cadence = 0;
    const uint32_t tick = s_tick + 1;
    if (!tbe_snap_ring_capture(s_ring, tick, genesis_rb_capture, nullptr)) return;
    // Committed only after success, so a failed capture leaves no gap in the ticks.
    s_tick = tick;
    uint64_t size = 0;
    tbe_snap_ring_peek(s_ring, tick, &size);
    if (s_count == 0)
        fprintf(stderr, "[rewind] snapshot size %zu bytes; full ring about %.1f MiB\n", static_cast<size_t>(size),
                s_depth * static_cast<double>(size) / 1048576.0);
    LocalStateEntry &e = s_meta[s_head];
    // Once the ring has wrapped, this entry is the oldest one; its bytes must leave the total
    // before its size is overwritten.
    release_entry(e);
    e.tick = tick;
    e.size = size;
    s_history_bytes += size;
    std::memcpy(e.thumb, s_live_thumb, sizeof e.thumb);
    s_head = (s_head + 1) % s_depth;
    if (s_count < s_depth) s_count++;
    // Trims from the oldest end until blobs plus the fixed thumbnail charge fit the budget. One
    // snapshot is kept even if it alone exceeds it.
    while (s_count > 1 && s_history_bytes + static_cast<uint64_t>(s_depth) * kEntryCharge > kHistoryBudget) {
        // The oldest valid entry: with depth 8, s_head 2 and s_count 4 the valid ones are 6, 7, 0,
        // 1 and this gives 6.
        LocalStateEntry &old = s_meta[(s_head - s_count + s_depth) % s_depth];
        tbe_snap_ring_drop_tick(s_ring, old.tick);
        release_entry(old);
        s_count--;
    }
    if (s_tick == 1)
        fprintf(stderr,
                "[rewind] local presentation %zu bytes; retained history %zu bytes; budget %u MiB (plus one capture "
                "spare)\n",
                static_cast<size_t>(0), s_history_bytes + static_cast<size_t>(s_depth) * kEntryCharge, 128u);
}

int genesis_local_states_open_rewind(void) {
    // With fewer than two snapshots there is nothing earlier to go back to.
    if (!s_ring || s_count < 2 || s_mode != 0) return 0;
    s_selected = 0;
    s_mode = 1;
    return 1;
}

void genesis_local_states_open_slots(void) {
    if (s_mode != 0) return;
    // The grid draws from the cached slot arrays, so they are brought up to date before the screen
    // opens.
    refresh_slots();
    s_status[0] = 0;
    s_selected = 0;
    s_mode = 2;
}

// Returns 1 when a state was loaded and the screen closed. On 0 the screen stays as it was, apart
// from the status text after a failed slot load.
int genesis_local_states_accept(void) {
    if (s_mode == 1) {
        const int k = s_selected;
        if (k < 0 || k >= s_count || !s_meta) return 0;
        const LocalStateEntry &e = s_meta[entry_index(k)];
        uint64_t size = 0;
        const uint8_t *blob = tbe_snap_ring_peek(s_ring, e.tick, &size);
        // Nothing has been changed up to here, so a failed load keeps the whole history.
        if (!blob || !genesis_rb_load(blob, static_cast<size_t>(size))) return 0;
        const uint32_t tick = e.tick;
        tbe_snap_ring_drop_after(s_ring, tick);
        // Discards the snapshots newer than the restored one. This must come before s_head moves,
        // since entry_index counts from it. With depth 8, s_head 5, s_count 5 and k 2, entries 4
        // and 3 are released, and s_head and s_count both become 3, leaving entry 2 the newest.
        for (int j = 0; j < k; ++j) release_entry(s_meta[entry_index(j)]);
        s_count -= k;
        s_head = (s_head - k + s_depth) % s_depth;
        s_cadence = 0;
        // The next capture continues from the restored tick.
        s_tick = tick;
        local_states_close();
        return 1;
    }
    if (s_mode == 2) {
        const int i = s_selected;
        if (i < 0 || i >= kSlotCount || !s_slot_exists[i]) return 0;
        char name[kSlotPathSize];
        // File numbers start at 1 like the labels in the grid. The name is appended directly, so
        // s_dir must end in a separator.
        snprintf(name, sizeof name, "%snative_save_%d.bin", s_dir, i + 1);
        if (runner_load_state_file(name)) {
            local_states_close();
            return 1;
        }
        snprintf(s_status, sizeof s_status, "LOAD FAILED");
        return 0;
    }
    return 0;
}

// Releasing walks s_depth entries, so s_depth must still be the size s_meta was allocated with.
void local_states_reset_history(void) {
    if (s_meta)
        for (int i = 0; i < s_depth; ++i) release_entry(s_meta[i]);
    s_cadence = 0;
    s_head = 0;
    s_count = 0;
    s_tick = 0;
}

void genesis_local_states_shutdown(void) {
    // Reported before the reset below clears the counts.
    if (s_ring) {
        fprintf(stderr, "[rewind] shutdown: %d snapshots retained, %zu guest/presentation/thumbnail bytes\n", s_count,
                s_history_bytes + static_cast<size_t>(s_depth) * kEntryCharge);
    }
    tbe_snap_ring_destroy(s_ring);
    s_ring = nullptr;
    // Has to run before s_meta is freed and s_depth is cleared, as it uses both.
    local_states_reset_history();
    std::free(s_meta);
    s_meta = nullptr;
    s_history_bytes = 0;
    s_mode = 0;
    s_depth = 0;
}
