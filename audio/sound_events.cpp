// Stand-in until the sound-event queue lands.
#include "sound_events.h"

void audio_event_push(uint32_t, uint32_t, uint32_t) {}
