// The machine's saved payloads on arbitrary bytes: the "sched", "exec" and
// "machine" sections and the save-state stream. The first byte picks the
// reader; a refused payload must change nothing, an accepted one must leave
// a machine that runs a frame.
#include <cstdio>
#include <cstring>

#include "../machine/genesis_sim.h"
#include "../machine/machine.h"
#include "../machine/machine_state.h"
#include "../audio/sega_psg.h"
#include "../audio/ym2612_front.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool s_ready = false;
    if (!s_ready) {
        genesis_power_on();
        ym2612_init();
        sega_psg_reset(get_psg());
        s_ready = true;
    }
    if (size < 1) return 0;
    const uint8_t *p = data + 1;
    const size_t n = size - 1;
    switch (data[0] & 3) {
    case 0: glue_rb_sched_load(p, n); break;
    case 1: glue_rb_exec_load(p, n); break;
    case 2: machine_rb_load(p, n); break;
    default: {
        FILE *f = fmemopen(const_cast<uint8_t *>(p), n ? n : 1, "rb");
        if (!f) return 0;
        if (!n) fgetc(f);
        host_machine_read(f);
        fclose(f);
        break;
    }
    }
    return 0;
}
