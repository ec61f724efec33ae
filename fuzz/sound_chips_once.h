// The sound chips as start-up makes them, once per fuzzing process.
#pragma once

#include "../audio/sega_psg.h"
#include "../audio/ym2612_front.h"

inline void fuzz_sound_chips_once() {
    static bool s_ready = false;
    if (s_ready) return;
    ym2612_init();
    sega_psg_reset(get_psg());
    s_ready = true;
}
