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
