// Stand-in until the YM2612 front lands.
#include "ym2612_front.h"

void ym_write_side_effect(GenesisBus *, uint32_t, uint32_t, uint64_t) {}
uint8_t ym_read_status(GenesisBus *bus, uint64_t) { return bus->ym_status & 3; }
