// Stand-ins (see host_standins.h). Nothing here writes files.
#include "host_standins.h"

#include <cstdio>

#include "identity_hash.h"
#include "machine_records.h"

// Stand-in: CPU registers, work RAM and the VDP memories. The full hash also
// covers the sound chips and the pending sound events.
uint64_t cosim_state_hash(int) {
    uint64_t h = genesis_fnv1a64(&g_cpu, sizeof g_cpu);
    h = genesis_fnv1a64(g_ram, kRamSize, h);
    h = genesis_fnv1a64(g_machine.vdp.vram, sizeof g_machine.vdp.vram, h);
    h = genesis_fnv1a64(g_machine.vdp.cram, sizeof g_machine.vdp.cram, h);
    h = genesis_fnv1a64(g_machine.vdp.vsram, sizeof g_machine.vdp.vsram, h);
    return h;
}

// Stand-in: state files are not readable by this build yet.
int runner_load_state_file(const char *path) {
    fprintf(stderr, "[LOAD] empty/missing %s\n", path ? path : "");
    return 0;
}

// Stand-in: no thumbnails or rewind history yet.
void genesis_local_states_note_frame(const uint32_t *, int, int, int) {}
void genesis_local_states_shutdown(void) {}

// Stand-in: nothing is recorded; a playback request is refused.
int genesis_replay_init(const char *, const char *replay_path, uint32_t, uint32_t, const uint8_t *, uint32_t, int) {
    if (replay_path && replay_path[0]) {
        fprintf(stderr, "[feedback-replay] playback is not available in this build\n");
        return 0;
    }
    return 1;
}
void genesis_replay_shutdown(void) {}
