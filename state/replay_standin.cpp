// Stand-ins until the replay recorder lands.
#include "replay_standin.h"

#include "machine_records.h"

// Holds the replay's shared run state, zero at start and so inactive, and lets a frame run unless
// an active playback has failed or finished.
GenesisFeedbackReplay g_feedback_replay;


int32_t genesis_replay_begin(GenesisSimInput *) {
    GenesisFeedbackReplay &r = g_feedback_replay;
    if (!r.active) return 1;
    if (r.playing && (r.failed || r.finished)) return 0;
    return 1;
}

bool tarvex_replay_hashes(TarvexReplayWriter *writer, uint32_t, const uint32_t *) { return writer != nullptr; }

const char *tarvex_replay_error(TarvexReplayWriter *) { return nullptr; }

