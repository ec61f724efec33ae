// VDP ports, registers, DMA, status word and HV counter.
#include <cstring>

#include "vdp.h"
#include "vdp_render.h"

// Carries out what the CPU does through the VDP ports and what the VDP does at each line start.
// Control words set a register or, in pairs, an address and access code; data words and DMA then
// go through the store helpers, which keep the sprite table cache, the colour lookup and the VSRAM
// line snapshot in step with memory. DMA moves its data at once and accounts for time separately:
// a 68000 transfer advances g_clock.cpu_master, a fill only sets fill_busy_until for the status
// word. gvdp_power_on must come before the rest, as it installs the colour callback.
uint64_t fill_busy_until = 0;
uint16_t s_vsram_line[40];
int s_vsram_line_valid = 0;
uint64_t g_gvdp_sat_serial = 0;

namespace {

constexpr uint64_t kLineClocks = kLineMasterClocks;
constexpr uint64_t kFrameClocks = kFrameMasterClocks;

// H40 horizontal counter through the sync area: 21 steps of uneven width.
constexpr uint16_t kSyncWidths[21] = {8, 8, 16, 17, 20, 20, 20, 18, 20, 20, 20,
                                      19, 19, 20, 20, 20, 18, 20, 20, 20, 17};

// 68000 access cost in master clocks; nothing while the catch-up allowance
// holds the clock still.
uint64_t access_cost_clocks() {
    if (qz5_catchup_frozen()) return 0;
    return g_clock.access_cost > 0 ? kM68kClockDivider * (uint64_t)g_clock.access_cost : 0;
}

inline uint16_t sat_mask(const GenesisVdp *vdp) { return gvdp_h40(vdp) ? 0xFC00 : 0xFE00; }

// VRAM writes have to come through here, or the sprite cache goes stale. In H40 the mask 0xFC00
// makes the table 1024 bytes long and the cache offset is the low 10 bits of the address; in H32
// it is 512 bytes and 9 bits.
inline void vram_store_byte(GenesisVdp *vdp, uint16_t b, uint8_t value) {
    vdp->vram[b] = value;
    const uint16_t s = sat_mask(vdp);
    // The mask drops the address bits the current width ignores.
    if (((b ^ gvdp_sprite_base_raw(vdp)) & s) == 0) {
        vdp->sat_cache[b & (uint16_t)~s] = value;
        ++g_gvdp_sat_serial;
    }
}

// A display line below V with the display on and the beam not yet past the
// active part: a VSRAM write there also reaches the line being drawn.
void vsram_store(GenesisVdp *vdp, uint16_t addr, uint16_t word) {
    // VSRAM holds 40 words; writes beyond them are dropped, though the callers still advance the
    // address.
    if (addr >= 80) return;
    const uint16_t v = word & 0x03FF;
    vdp->vsram[addr >> 1] = v;
    if (gvdp_column_vscroll(vdp) && gvdp_display_on(vdp)) {
        const uint64_t V = (uint64_t)gvdp_active_lines(vdp);
        const uint64_t k = (g_clock.cpu_master % kFrameClocks) / kLineClocks;
        const uint64_t h = g_clock.cpu_master % kLineClocks;
        if ((k + V) % kFrameLines < V && h <= 860) s_vsram_line[addr >> 1] = v;
    }
}

void cram_store(GenesisVdp *vdp, uint16_t addr, uint16_t word) {
    // Addresses wrap after 64 colours, so 0x80 writes entry 0 again.
    const int index = (addr >> 1) & 63;
    const uint16_t c = word & 0x0EEE;
    vdp->cram[index] = c;
    if (vdp->on_cram_write) vdp->on_cram_write(vdp->on_cram_write_ctx, index, c);
}

void fifo_push(GenesisVdp *vdp, uint16_t word) {
    vdp->fifo[vdp->fifo_pos & 3] = word;
    // After the step fifo_pos names the oldest of the four words, which gvdp_peek_data uses for
    // CRAM reads.
    vdp->fifo_pos = (vdp->fifo_pos + 1) & 3;
}

inline uint32_t dma_length(const GenesisVdp *vdp) {
    const uint32_t n = gvdp_dma_length_raw(vdp);
    // A length of zero means the full 65536 units.
    return n ? n : 65536;
}

// Walks a transfer of `units` through the frame from `start`: the blanking
// window is one segment, every active line another. Returns the end time.
uint64_t transfer_end(uint64_t start, uint32_t units, uint32_t rate_free, uint32_t rate_active,
                      bool display_on, uint64_t blank_end, int *segments) {
    uint64_t t = start;
    uint64_t left = units;
    int segs = 0;
    for (;;) {
        const uint64_t fc = t % kFrameClocks;
        uint64_t seg_end;
        uint32_t rate;
        if (fc < blank_end) {
            seg_end = blank_end;
            rate = rate_free;
        } else {
            seg_end = (fc / kLineClocks + 1) * kLineClocks;
            rate = display_on ? rate_active : rate_free;
        }
        // At least 1, because both branches put seg_end beyond fc, so the walk advances even when
        // a short segment moves no whole unit.
        const uint64_t s = seg_end - fc;
        ++segs;
        const uint64_t moved = rate * s / kLineClocks;
        // The transfer ends inside this segment, so only the time for the remaining units is
        // added; an exact fit ends on the segment's edge below.
        if (left < moved) {
            t += left * kLineClocks / rate;
            break;
        }
        t += s;
        if (left == moved) break;
        left -= moved;
    }
    if (segments) *segments = segs;
    return t;
}

inline uint64_t blank_end_clock(const GenesisVdp *vdp) {
    // The 240-line picture leaves less blanking: the difference, 54720 clocks, is its 16 extra
    // lines at 3420 each.
    return gvdp_v30(vdp) ? 71820 : 126540;
}

void dma_68k(GenesisVdp *vdp) {
    const uint32_t n = dma_length(vdp);
    // Set during the transfer so that a status read made from dma_read sees it. Without a dma_read
    // callback the command is dropped, with clock and address unchanged.
    vdp->dma_busy = 1;
    if (!vdp->dma_read) {
        vdp->dma_busy = 0;
        return;
    }
    const bool wide = gvdp_h40(vdp);
    const bool to_vram = (vdp->code & 0x0F) == 1;
    const uint32_t rate_free = to_vram ? (wide ? 102 : 83) : (wide ? 198 : 161);
    const uint32_t rate_active = to_vram ? (wide ? 9 : 8) : (wide ? 18 : 16);
    const uint64_t start = g_clock.cpu_master;
    int segs = 0;
    const uint64_t end = transfer_end(start, n, rate_free, rate_active, gvdp_display_on(vdp),
                                      blank_end_clock(vdp), &segs);
    const uint64_t cost = access_cost_clocks();
    // The clock moves before the data does, so vsram_store judges every word by the time the
    // transfer ends. The comparison with cost keeps the clock from falling behind start.
    g_clock.cpu_master = (segs > 1 && end - start >= cost) ? end - cost : end;

    uint32_t src = gvdp_dma_source(vdp);
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t w = vdp->dma_read(vdp->dma_read_ctx, src);
        fifo_push(vdp, w);
        switch (vdp->code & 0x0F) {
        case 3: cram_store(vdp, vdp->addr, w); break;
        case 5: vsram_store(vdp, vdp->addr, w); break;
        default: vram_write_word(vdp, vdp->addr, w); break;
        }
        vdp->addr = (uint16_t)(vdp->addr + gvdp_auto_increment(vdp));
        // Only the low 17 bits count, so the source wraps inside its 128 KiB block: 0x03FFFE is
        // followed by 0x020000.
        src = (src & 0xFE0000) | ((src + 2) & 0x1FFFF);
    }
    vdp->dma_busy = 0;
}

void dma_fill(GenesisVdp *vdp, uint16_t w) {
    const uint32_t n = dma_length(vdp);
    const bool wide = gvdp_h40(vdp);
    const bool on = gvdp_display_on(vdp);
    const uint64_t start = g_clock.cpu_master + ((on && !vdp->in_vblank) ? (wide ? 380 : 426) : (wide ? 32 : 40));
    // Fill rates count bytes, hence twice the VRAM word rates in dma_68k. The CPU clock is not
    // moved; the program runs on and sees the busy bit until this time.
    fill_busy_until = transfer_end(start, n, wide ? 204 : 166, wide ? 18 : 16, on, blank_end_clock(vdp), nullptr);

    const uint16_t inc = gvdp_auto_increment(vdp);
    // One whole word goes first, then n copies of its high byte, each to the address with bit 0
    // flipped. With address 0x1000, increment 1 and n = 2 the bytes go to 0x1000 and 0x1003, and
    // the address ends at 0x1003.
    vram_write_word(vdp, vdp->addr, w);
    const uint8_t hi = (uint8_t)(w >> 8);
    for (uint32_t k = 1; k <= n; ++k)
        vram_store_byte(vdp, (uint16_t)((uint16_t)(vdp->addr + k * inc) ^ 1), hi);
    vdp->addr = (uint16_t)(vdp->addr + (n + 1) * inc);
    vdp->fill_pending = 0;
}

void dma_copy(GenesisVdp *vdp) {
    const uint32_t n = dma_length(vdp);
    uint16_t s = gvdp_dma_copy_source(vdp);
    uint16_t d = vdp->addr;
    const uint16_t inc = gvdp_auto_increment(vdp);
    for (uint32_t i = 0; i < n; ++i) {
        // Bytes move one at a time in rising source order, so an overlapping copy reads what it
        // has just written: a destination one above the source with increment 1 repeats the first
        // byte throughout.
        vram_store_byte(vdp, d, vdp->vram[s]);
        s = (uint16_t)(s + 1);
        d = (uint16_t)(d + inc);
    }
    vdp->addr = (uint16_t)(vdp->addr + n * inc);
}

// Registers 1 and 5 change what the line being drawn shows.
void write_mid_line_register(GenesisVdp *vdp, int r, uint8_t d) {
    const uint64_t h = g_clock.cpu_master % kLineClocks;
    const uint64_t k = (g_clock.cpu_master % kFrameClocks) / kLineClocks;
    const int V = gvdp_active_lines(vdp);
    const int L = (int)((k + (uint64_t)V) % kFrameLines);
    const int width = gvdp_native_width(vdp);
    int x = 0;
    bool inside = true;
    if (h > 860) {
        // Pixels take 8 clocks in H40 and 10 in H32: h = 1660 gives 800 / 8 + 16 = 116 in H40. Up
        // to clock 860 x stays 0 and the change counts as before the picture.
        x = (int)((h - 860) / (gvdp_h40(vdp) ? 8 : 10)) + 16;
        inside = x < width;
    }
    const uint8_t old = vdp->regs[r];
    // Stored before the sprite work below, so sprite_parse sees the new value.
    vdp->regs[r] = d;

    // The list being redone is the next line's, so that line must still be active. Turning the
    // display on needs this because gvdp_line_start parses nothing while it is off.
    if (L < V - 1 && !gvdp_interlace2(vdp)) {
        if (r == 5) {
            if (gvdp_display_on(vdp) && h <= 860) sprite_parse(vdp, L + 1);
        } else if (!(old & 0x40) && (d & 0x40) && inside) {
            sprite_parse(vdp, L + 1);
        }
    }
    if (r == 1 && ((old ^ d) & 0x40) && L < V && h > 860) {
        const bool on = (d & 0x40) != 0;
        vdp->toggle_line = (int16_t)L;
        // The span covers the pixels with the display off: in H40, switching on at 116 records 0
        // to 116, switching off there 116 to 320. Past the right edge it is empty and only the
        // kind tells the direction. A second toggle on the line replaces the first.
        if (x < width) {
            vdp->toggle_x0 = (int16_t)(on ? 0 : x);
            vdp->toggle_x1 = (int16_t)(on ? x : width);
            vdp->toggle_kind = on ? 0 : 1;
        } else {
            vdp->toggle_x0 = (int16_t)width;
            vdp->toggle_x1 = (int16_t)width;
            vdp->toggle_kind = on ? 2 : 1;
        }
    }
}

}  // namespace

void vram_write_word(GenesisVdp *vdp, uint16_t address, uint16_t word) {
    const uint16_t even = address & 0xFFFE;
    uint8_t first = (uint8_t)(word >> 8), second = (uint8_t)word;
    // An odd address swaps the bytes within its word: 0x1234 to 0x1001 puts 0x34 at 0x1000 and
    // 0x12 at 0x1001.
    if (address & 1) {
        first = (uint8_t)word;
        second = (uint8_t)(word >> 8);
    }
    vram_store_byte(vdp, even, first);
    vram_store_byte(vdp, (uint16_t)(even | 1), second);
}

void gvdp_write_ctrl(GenesisVdp *vdp, uint16_t w) {
    if (!vdp->ctrl_pending) {
        // Tested only when no second word is awaited; otherwise the same bit pattern is taken as
        // the rest of a command.
        if ((w & 0xC000) == 0x8000) {
            const int r = (w >> 8) & 0x1F;
            const uint8_t d = (uint8_t)w;
            if (r == 1 || r == 5)
                write_mid_line_register(vdp, r, d);
            else if (r < 24)
                vdp->regs[r] = d;
            vdp->code = 0;
            return;
        }
        vdp->ctrl_pending = 1;
        vdp->addr = (uint16_t)((vdp->addr & 0xC000) | (w & 0x3FFF));
        vdp->code = (uint8_t)((vdp->code & 0x3C) | (w >> 14));
        return;
    }
    vdp->ctrl_pending = 0;
    // The second word brings address bits 15-14 and code bits 5-2. For example 0x4000 then 0x0003
    // gives address 0xC000 and code 1, a VRAM write.
    vdp->addr = (uint16_t)((vdp->addr & 0x3FFF) | ((w & 3) << 14));
    vdp->code = (uint8_t)((vdp->code & 0x03) | ((w >> 2) & 0x3C));
    if ((vdp->code & 0x20) && gvdp_dma_enabled(vdp)) {
        switch (gvdp_dma_mode(vdp)) {
        case 0:
        case 1: dma_68k(vdp); break;
        // A fill starts only when the next data write supplies its value.
        case 2: vdp->fill_pending = 1; break;
        default: dma_copy(vdp); break;
        }
    }
}

void gvdp_write_data(GenesisVdp *vdp, uint16_t w) {
    // Data port access also abandons a half-written command, so the next control word counts as a
    // first one.
    vdp->ctrl_pending = 0;
    fifo_push(vdp, w);
    if (vdp->fill_pending) {
        dma_fill(vdp, w);
        return;
    }
    switch (vdp->code & 0x0F) {
    case 3: cram_store(vdp, vdp->addr, w); break;
    case 5: vsram_store(vdp, vdp->addr, w); break;
    default: vram_write_word(vdp, vdp->addr, w); break;
    }
    vdp->addr = (uint16_t)(vdp->addr + gvdp_auto_increment(vdp));
}

uint16_t gvdp_peek_data(const GenesisVdp *vdp) {
    const uint16_t a = vdp->addr;
    switch (vdp->code & 0x0F) {
    case 4: return a <= 79 ? vdp->vsram[a >> 1] : 0;
    // CRAM keeps only the 0x0EEE bits; the others are filled from the oldest FIFO word.
    case 8: return (uint16_t)(vdp->cram[(a >> 1) & 63] | (vdp->fifo[vdp->fifo_pos & 3] & 0xF111));
    default: return (uint16_t)((vdp->vram[a & 0xFFFE] << 8) | vdp->vram[a | 1]);
    }
}

uint16_t gvdp_read_data(GenesisVdp *vdp) {
    vdp->ctrl_pending = 0;
    const uint16_t w = gvdp_peek_data(vdp);
    vdp->addr = (uint16_t)(vdp->addr + gvdp_auto_increment(vdp));
    return w;
}

uint64_t g_vdp_status_read_at;
uint16_t g_vdp_status_read_value;

uint16_t gvdp_read_status(GenesisVdp *vdp) {
    vdp->ctrl_pending = 0;
    const uint64_t t = g_clock.cpu_master + access_cost_clocks();
    const uint16_t s = gvdp_status_at(vdp, t);
    // Cleared only after s was built, so each flag is reported by one read and then gone.
    vdp->sprite_overflow = 0;
    vdp->sprite_collision = 0;
    g_vdp_status_read_at = t;
    g_vdp_status_read_value = s;
    return s;
}

uint16_t gvdp_peek_status(const GenesisVdp *vdp) {
    uint16_t s = 0x3600;
    if (vdp->vint_pending) s |= 0x80;
    if (vdp->sprite_overflow) s |= 0x40;
    if (vdp->sprite_collision) s |= 0x20;
    if (vdp->in_vblank) s |= 0x08;
    // Unlike gvdp_status_at, this takes blanking from the stored flags, not from the clock or the
    // display bit.
    if (vdp->in_hblank) s |= 0x04;
    if (vdp->dma_busy || g_clock.cpu_master < fill_busy_until) s |= 0x02;
    return s;
}

uint16_t gvdp_read_hv_counter(GenesisVdp *vdp) {
    const uint64_t h = g_clock.cpu_master % kLineClocks;
    const uint64_t k = (g_clock.cpu_master % kFrameClocks) / kLineClocks;
    uint32_t hb;
    if (!gvdp_h40(vdp)) {
        const uint32_t c = (uint32_t)(h / 20);
        // The count jumps from 147 to 233, then wraps to 0 at c = 38.
        hb = c <= 14 ? c + 133 : (c + 218) & 0xFF;
    } else if (h < 272) {
        hb = 165 + (uint32_t)(h / 16);
    } else if (h < 652) {
        // The 21 widths add up to 380, exactly 652 - 272, so the search cannot run off the table.
        // The count goes from 182 straight to 228 and reaches 247 in the last step.
        uint64_t rest = h - 272;
        int step = 0;
        while (rest >= kSyncWidths[step]) rest -= kSyncWidths[step++];
        hb = step == 0 ? 182 : 227 + (uint32_t)step;
    } else {
        hb = (248 + (uint32_t)((h - 652) / 16)) & 0xFF;
    }
    int v = (int)((k + (uint64_t)gvdp_active_lines(vdp)) % kFrameLines);
    // The counter repeats some values to fit 262 lines into a byte: 234 reads 0xEA, 235 becomes
    // -27 and reads 0xE5, and 261 reads 0xFF.
    if (v > 234) v -= kFrameLines;
    return (uint16_t)(((uint32_t)(v & 0xFF) << 8) | hb);
}

int gvdp_output_height(const GenesisVdp *vdp) {
    const int v = gvdp_active_lines(vdp);
    return gvdp_interlace2(vdp) ? v * 2 : v;
}

void gvdp_power_on(GenesisVdp *vdp) {
    vdp->ctrl_pending = 0;
    vdp->code = 0;
    vdp->addr = 0;
    vdp->status_odd = 0;
    vdp->in_vblank = 0;
    vdp->in_hblank = 0;
    vdp->dma_busy = 0;
    vdp->sprite_overflow = 0;
    vdp->sprite_collision = 0;
    vdp->vint_pending = 0;
    vdp->hint_counter = 0;
    vdp->vsram_line = 0;
    vdp->fill_pending = 0;
    vdp->toggle_line = -1;
    if (gvdp_auto_increment(vdp) == 0) vdp->regs[15] = 2;
    vdp->on_cram_write = colour_cb;
    vdp->on_cram_write_ctx = nullptr;
    fill_busy_until = 0;
    s_vsram_line_valid = 0;
    std::memset(s_vsram_line, 0, sizeof s_vsram_line);
    gvdp_sat_replaced();
    gvdp_rebuild_colours(vdp);
}

int gvdp_line_start(GenesisVdp *vdp, int L) {
    const int V = gvdp_active_lines(vdp);
    const int E = V - 1;
    if (L != vdp->toggle_line) vdp->toggle_line = -1;
    const bool sprites_on = gvdp_display_on(vdp) && !gvdp_interlace2(vdp);

    auto snapshot = [&] {
        std::memcpy(s_vsram_line, vdp->vsram, sizeof s_vsram_line);
        s_vsram_line_valid = 1;
        vdp->vsram_line = (uint16_t)L;
    };
    auto count = [&] {
        // A reload value of N fires on every N + 1st counted line: from 2 the counter goes 2, 1, 0
        // and the third call fires.
        if (vdp->hint_counter == 0) {
            vdp->hint_counter = gvdp_hint_reload(vdp);
            return 1;
        }
        --vdp->hint_counter;
        return 0;
    };

    int fire = 0;
    if (L == 261 && sprites_on) {
        sprite_parse(vdp, 0);
        snapshot();
        vdp->hint_counter = gvdp_hint_reload(vdp);
    } else if ((L < E && sprites_on) || L == 0) {
        if (L < E && sprites_on) sprite_parse(vdp, L + 1);
        if (L == 0) ws_decide_sprites();
        snapshot();
        fire = count();
    } else {
        snapshot();
        if (L < V) {
            fire = count();
        } else if (L == V) {
            // The first blanking line reloads the counter whatever it holds, but still fires if it
            // had already run down to zero.
            const uint16_t old = vdp->hint_counter;
            vdp->in_vblank = 1;
            vdp->hint_counter = gvdp_hint_reload(vdp);
            vdp->vint_pending = 1;
            fire = old == 0;
        } else {
            vdp->hint_counter = gvdp_hint_reload(vdp);
        }
    }
    if (L == 261 || L == 0) vdp->in_vblank = 0;
    return fire;
}
