// The sound chips' saved blocks on arbitrary bytes: the FM block of a state
// file and the "fm" snapshot payload, the PSG block and the "psg" payload.
// Whatever is accepted must then render without reading outside a table.
#include <cstdio>

#include "sound_chips_once.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_sound_chips_once();
    if (size < 1) return 0;
    const uint8_t *p = data + 1;
    const size_t n = size - 1;
    int loaded = 0;
    FILE *f = nullptr;
    switch (data[0] & 3) {
    case 0: loaded = sec_fm_load(p, n); break;
    case 1: loaded = sega_psg_rb_load(get_psg(), p, n); break;
    default:
        f = n ? fmemopen(const_cast<uint8_t *>(p), n, "rb") : nullptr;
        if (!f) return 0;
        loaded = (data[0] & 3) == 2 ? ym2612_load_state(f) : sega_psg_load(get_psg(), f);
        fclose(f);
        break;
    }
    if (!loaded) return 0;
    int16_t frames[2 * 256];
    ym2612_advance(1008 * 200);
    ym2612_render_pair(frames, nullptr, 256);
    sega_psg_advance(get_psg(), 3420 * 20);
    sega_psg_render(get_psg(), frames, 256);
    return 0;
}
