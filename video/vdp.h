// The VDP as the bus and the frame scheduler see it.
#pragma once

#include <cstdint>

#include "machine_records.h"

// Ports (the bus decodes $C00000-$C0000F and calls these).
void gvdp_write_data(GenesisVdp *vdp, uint16_t word);
void gvdp_write_ctrl(GenesisVdp *vdp, uint16_t word);
uint16_t gvdp_read_data(GenesisVdp *vdp);
uint16_t gvdp_read_status(GenesisVdp *vdp);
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

// VDP part of power-on, after the record was zeroed: toggle span cleared,
// auto-increment 2, fill-busy time and VSRAM snapshot forgotten.
void gvdp_power_on(GenesisVdp *vdp);

// Line-start work of raster line `line` (0-261): toggle expiry, sprite list of
// the next line, VSRAM snapshot, H-interrupt counter, vertical blanking flags.
// Returns 1 when the horizontal interrupt fires on this line.
int gvdp_line_start(GenesisVdp *vdp, int line);

// Active lines: 224, or 240 in 30-row mode.
inline int gvdp_active_lines(const GenesisVdp *vdp) { return (vdp->regs[1] & 0x08) ? 240 : 224; }
// Native width: 320 in H40, 256 in H32.
inline int gvdp_native_width(const GenesisVdp *vdp) { return (vdp->regs[12] & 0x01) ? 320 : 256; }
inline bool gvdp_interlace2(const GenesisVdp *vdp) { return (vdp->regs[12] & 0x06) == 0x06; }
inline bool gvdp_display_on(const GenesisVdp *vdp) { return (vdp->regs[1] & 0x40) != 0; }

// Master-clock time up to which the status word reports a fill as busy.
extern uint64_t fill_busy_until;
// VSRAM as it stood at the start of the current line.
extern uint16_t s_vsram_line[40];
extern int s_vsram_line_valid;
