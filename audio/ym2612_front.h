// The YM2612 as the bus sees it during a frame: timers, status and busy flag
// modelled in the bus record from the master-clock time of each access.
#pragma once

#include <cstdint>

#include "machine_records.h"

// Called before a YM2612 write is queued; port 0-3, absolute master time T.
void ym_write_side_effect(GenesisBus *bus, uint32_t port, uint32_t value, uint64_t time);
// Status byte: bits 0-1 timer flags, bit 7 busy.
uint8_t ym_read_status(GenesisBus *bus, uint64_t time);
