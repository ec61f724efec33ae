// The machine's saved payloads on arbitrary bytes: the "sched", "exec" and
// "machine" sections and the save-state stream. The first byte picks the
// reader; no payload may make a reader touch memory outside its records.
#include <cstdio>
#include <cstring>

#include "../machine/machine.h"
#include "../machine/machine_state.h"
#include "sound_chips_once.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool s_powered = false;
    if (!s_powered) {
        genesis_power_on();
        s_powered = true;
    }
    fuzz_sound_chips_once();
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
