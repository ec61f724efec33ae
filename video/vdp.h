// The VDP as the bus and the frame scheduler see it.
#pragma once

#include <cstdint>

#include "machine_records.h"

// ---------------------------------------------------------------- registers
// Register map (GenesisVdp::regs), the fields this model reads:
//   00 ---H----  H: horizontal interrupt enable
//   01 -DVMmP--  D: display on, V: vertical interrupt enable, M: DMA enable,
//                m: 30-row mode (240 lines), P: mode 5
//   02 --AAA---  plane A name table, address bits 15-13
//   03 --WWWWW-  window name table, address bits 15-11 (bit 11 ignored in H40)
//   04 -----BBB  plane B name table, address bits 15-13
//   05 -SSSSSSS  sprite table, address bits 15-9 (bit 9 ignored in H40)
//   07 --CCCCCC  backdrop colour index
//   0A CCCCCCCC  horizontal interrupt counter reload
//   0B -----VHH  V: two-cell vertical scroll, HH: horizontal scroll mode
//   0C ----SIIR  S: shadow/highlight, II: interlace (11 = double resolution), R: H40
//   0D --HHHHHH  horizontal scroll table, address bits 15-10
//   0F IIIIIIII  auto-increment
//   10 --VV--HH  plane size: VV height, HH width (00 32, 01 64, 11 128 cells)
//   11 R--XXXXX  window: R right of, XXXXX the split in units of 2 cells
//   12 D--YYYYY  window: D below, YYYYY the split in units of 8 lines
//   13 LLLLLLLL  DMA length, low byte; 14: high byte
//   15 SSSSSSSS  DMA source bits 8-1; 16: bits 16-9
//   17 MMSSSSSS  MM: DMA mode (0x 68000 transfer, 10 fill, 11 copy), source bits 22-17

inline bool gvdp_hint_enabled(const GenesisVdp *vdp) { return (vdp->regs[0] & 0x10) != 0; }
inline bool gvdp_display_on(const GenesisVdp *vdp) { return (vdp->regs[1] & 0x40) != 0; }
inline void gvdp_set_display_on(GenesisVdp *vdp, bool on) {
    vdp->regs[1] = (uint8_t)(on ? vdp->regs[1] | 0x40 : vdp->regs[1] & ~0x40);
}
inline bool gvdp_vint_enabled(const GenesisVdp *vdp) { return (vdp->regs[1] & 0x20) != 0; }
inline bool gvdp_dma_enabled(const GenesisVdp *vdp) { return (vdp->regs[1] & 0x10) != 0; }
inline bool gvdp_v30(const GenesisVdp *vdp) { return (vdp->regs[1] & 0x08) != 0; }
inline bool gvdp_mode5(const GenesisVdp *vdp) { return (vdp->regs[1] & 0x04) != 0; }
inline uint16_t gvdp_plane_a_base(const GenesisVdp *vdp) { return (uint16_t)((vdp->regs[2] & 0x38) << 10); }
inline uint16_t gvdp_window_base_raw(const GenesisVdp *vdp) { return (uint16_t)((vdp->regs[3] & 0x3F) << 10); }
inline uint16_t gvdp_plane_b_base(const GenesisVdp *vdp) { return (uint16_t)((vdp->regs[4] & 0x07) << 13); }
inline uint16_t gvdp_sprite_base_raw(const GenesisVdp *vdp) { return (uint16_t)(vdp->regs[5] << 9); }
inline uint8_t gvdp_backdrop(const GenesisVdp *vdp) { return vdp->regs[7] & 63; }
inline uint8_t gvdp_hint_reload(const GenesisVdp *vdp) { return vdp->regs[10]; }
inline bool gvdp_column_vscroll(const GenesisVdp *vdp) { return (vdp->regs[11] & 0x04) != 0; }
inline int gvdp_hscroll_mode(const GenesisVdp *vdp) { return vdp->regs[11] & 3; }
inline bool gvdp_h40(const GenesisVdp *vdp) { return (vdp->regs[12] & 0x01) != 0; }
inline bool gvdp_interlace2(const GenesisVdp *vdp) { return (vdp->regs[12] & 0x06) == 0x06; }
inline bool gvdp_shadow_highlight(const GenesisVdp *vdp) { return (vdp->regs[12] & 0x08) != 0; }
inline uint16_t gvdp_hscroll_base(const GenesisVdp *vdp) { return (uint16_t)((vdp->regs[13] & 0x3F) << 10); }
inline uint8_t gvdp_auto_increment(const GenesisVdp *vdp) { return vdp->regs[15]; }
inline int gvdp_plane_width_code(const GenesisVdp *vdp) { return vdp->regs[16] & 3; }
inline int gvdp_plane_height_code(const GenesisVdp *vdp) { return (vdp->regs[16] >> 4) & 3; }
inline bool gvdp_window_right(const GenesisVdp *vdp) { return (vdp->regs[17] & 0x80) != 0; }
inline int gvdp_window_x(const GenesisVdp *vdp) { return (vdp->regs[17] & 31) * 16; }  // pixels
inline bool gvdp_window_down(const GenesisVdp *vdp) { return (vdp->regs[18] & 0x80) != 0; }
inline int gvdp_window_y(const GenesisVdp *vdp) { return (vdp->regs[18] & 31) * 8; }  // lines
inline uint32_t gvdp_dma_length_raw(const GenesisVdp *vdp) {
    return vdp->regs[19] | ((uint32_t)vdp->regs[20] << 8);
}
// Source of a 68000 transfer (a byte address), and of a copy (a VRAM address).
inline uint32_t gvdp_dma_source(const GenesisVdp *vdp) {
    return ((((uint32_t)vdp->regs[23] << 16) | ((uint32_t)vdp->regs[22] << 8) | vdp->regs[21]) << 1) & 0xFFFFFE;
}
inline uint16_t gvdp_dma_copy_source(const GenesisVdp *vdp) { return (uint16_t)(vdp->regs[21] | (vdp->regs[22] << 8)); }
inline int gvdp_dma_mode(const GenesisVdp *vdp) { return vdp->regs[23] >> 6; }

// Fields derived from the registers.
// Active lines: 224, or 240 in 30-row mode.
inline int gvdp_active_lines(const GenesisVdp *vdp) { return gvdp_v30(vdp) ? 240 : 224; }
// Native width: 320 in H40, 256 in H32.
inline int gvdp_native_width(const GenesisVdp *vdp) { return gvdp_h40(vdp) ? 320 : 256; }
// The sprite table and window name table as the VDP uses them in the current width.
inline uint16_t gvdp_sprite_base(const GenesisVdp *vdp) {
    const uint16_t b = gvdp_sprite_base_raw(vdp);
    return gvdp_h40(vdp) ? (uint16_t)(b & 0xFC00) : b;
}
inline uint16_t gvdp_window_base(const GenesisVdp *vdp) {
    const uint16_t b = gvdp_window_base_raw(vdp);
    return gvdp_h40(vdp) ? (uint16_t)(b & 0xF800) : b;
}

// Ports (the bus decodes $C00000-$C0000F and calls these).
void gvdp_write_data(GenesisVdp *vdp, uint16_t word);
void gvdp_write_ctrl(GenesisVdp *vdp, uint16_t word);
uint16_t gvdp_read_data(GenesisVdp *vdp);
uint16_t gvdp_read_status(GenesisVdp *vdp);
// The status a read at master clock t sees, and the first moment after t at
// which the clock alone could change it (a blanking edge, a fill's end); only
// writes and line events change it otherwise. The last read's moment and
// value are kept for the wait loops' skip.
// Inline: the wait loops' skip asks both several times per call.
inline uint16_t gvdp_status_at(const GenesisVdp *vdp, uint64_t t);
inline uint64_t gvdp_status_steady_until(const GenesisVdp *vdp, uint64_t t);
extern uint64_t g_vdp_status_read_at;
extern uint16_t g_vdp_status_read_value;
uint16_t gvdp_read_hv_counter(GenesisVdp *vdp);
// Side-effect-free reads for host peeks.
uint16_t gvdp_peek_data(const GenesisVdp *vdp);
uint16_t gvdp_peek_status(const GenesisVdp *vdp);

// Rows of the current output: 224, 240 in 30-row mode, doubled in interlace mode 2.
int gvdp_output_height(const GenesisVdp *vdp);

// Installed in GenesisVdp::on_cram_write at power-on and after state loads.
void colour_cb(void *ctx, int index, uint16_t colour);

// Rebuilds the colour lookup from CRAM; state loads call it after the record
// is restored (with the live callbacks installed again).
void gvdp_rebuild_colours(const GenesisVdp *vdp);

// The one VRAM word store (data port, DMA, fill); keeps sat_cache current.
void vram_write_word(GenesisVdp *vdp, uint16_t address, uint16_t word);

// Moves on whenever sat_cache may have changed: every store to it, power-on
// and a whole machine image taken in. What is derived from the cache holds
// while it stays put.
extern uint64_t g_gvdp_sat_serial;
inline void gvdp_sat_replaced() { ++g_gvdp_sat_serial; }

// VDP part of power-on, after the record was zeroed: toggle span cleared,
// auto-increment 2, fill-busy time and VSRAM snapshot forgotten.
void gvdp_power_on(GenesisVdp *vdp);

// Line-start work of raster line `line` (0-261): toggle expiry, sprite list of
// the next line, VSRAM snapshot, H-interrupt counter, vertical blanking flags.
// Returns 1 when the horizontal interrupt fires on this line.
int gvdp_line_start(GenesisVdp *vdp, int line);

// Master-clock time up to which the status word reports a fill as busy.
extern uint64_t fill_busy_until;

inline uint16_t gvdp_status_at(const GenesisVdp *vdp, uint64_t t) {
    const uint64_t h = t % kLineMasterClocks;
    uint16_t s = 0x3600;
    if (vdp->vint_pending) s |= 0x80;
    if (vdp->sprite_overflow) s |= 0x40;
    if (vdp->sprite_collision) s |= 0x20;
    if (vdp->in_vblank || !gvdp_display_on(vdp)) s |= 0x08;
    if (gvdp_h40(vdp) ? (h >= 228 && h <= 871) : (h >= 280 && h <= 859)) s |= 0x04;
    if (vdp->dma_busy || t < fill_busy_until) s |= 0x02;
    return s;
}

inline uint64_t gvdp_status_steady_until(const GenesisVdp *vdp, uint64_t t) {
    const uint64_t h = t % kLineMasterClocks;
    const uint64_t first = gvdp_h40(vdp) ? 228 : 280, after = gvdp_h40(vdp) ? 872 : 860;
    uint64_t next = h < first ? t - h + first : h < after ? t - h + after : t - h + kLineMasterClocks + first;
    if (t < fill_busy_until && fill_busy_until < next) next = fill_busy_until;
    return next;
}
// VSRAM as it stood at the start of the current line.
extern uint16_t s_vsram_line[40];
extern int s_vsram_line_valid;
