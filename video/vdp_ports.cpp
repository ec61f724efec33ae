// Stand-in until the VDP lands: ports accept and ignore everything.
#include "vdp.h"

void gvdp_write_data(GenesisVdp *, uint16_t) {}
void gvdp_write_ctrl(GenesisVdp *, uint16_t) {}
uint16_t gvdp_read_data(GenesisVdp *) { return 0; }
uint16_t gvdp_read_status(GenesisVdp *) { return 0x3400; }
uint16_t gvdp_read_hv_counter(GenesisVdp *) { return 0; }
uint16_t gvdp_peek_data(const GenesisVdp *) { return 0; }
uint16_t gvdp_peek_status(const GenesisVdp *) { return 0x3400; }
int gvdp_output_height(const GenesisVdp *) { return 224; }
void colour_cb(void *, int, uint16_t) {}
