// The sound-event queue: every YM2612 and PSG write with its master-clock stamp.
#pragma once

#include <cstdint>

// Port 0-3: YM2612 (low two address bits); port 4: PSG. Low 8 bits of port
// and value count.
void audio_event_push(uint32_t stamp, uint32_t port, uint32_t value);
