// Stand-ins until the replay recorder lands. The hash
// function is a plain FNV-1a over the parts of the machine a checkpoint
// compares, so a checkpoint taken against a hand-made stream still means
// something.
#include "replay_standin.h"

#include "machine_records.h"

GenesisFeedbackReplay g_feedback_replay;

namespace {

uint32_t fnv1a(uint32_t h, const void *data, size_t length) {
    const auto *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < length; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

constexpr uint32_t kFnvBasis = 2166136261u;

}  // namespace

int32_t genesis_replay_begin(GenesisSimInput *) {
    GenesisFeedbackReplay &r = g_feedback_replay;
    if (!r.active) return 1;
    if (r.playing && (r.failed || r.finished)) return 0;
    return 1;
}

bool genesis_rb_replay_hashes(uint32_t hashes[4], size_t scratch_size) {
    if (scratch_size == 0) return false;
    uint32_t h = fnv1a(kFnvBasis, &g_cpu, sizeof g_cpu);
    h = fnv1a(h, &qz5_cpu_master, sizeof qz5_cpu_master);
    h = fnv1a(h, &qz5_raster_master, sizeof qz5_raster_master);
    hashes[0] = h;
    hashes[1] = fnv1a(kFnvBasis, g_ram, sizeof g_ram);
    const GenesisMachine &m = g_machine;
    h = fnv1a(kFnvBasis, m.vdp.vram, sizeof m.vdp.vram);
    h = fnv1a(h, m.vdp.cram, sizeof m.vdp.cram);
    h = fnv1a(h, m.vdp.vsram, sizeof m.vdp.vsram);
    h = fnv1a(h, m.vdp.regs, sizeof m.vdp.regs);
    h = fnv1a(h, m.bus.z80_ram, sizeof m.bus.z80_ram);
    hashes[2] = h;
    hashes[3] = kFnvBasis;
    return true;
}

bool tarvex_replay_hashes(TarvexReplayWriter *writer, uint32_t, const uint32_t *) { return writer != nullptr; }

const char *tarvex_replay_error(TarvexReplayWriter *) { return nullptr; }

