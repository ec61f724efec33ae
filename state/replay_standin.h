// Stand-ins for the feedback replay, as the
// frame step calls them. The replay recorder and player are not part of this
// build yet: without one the replay stays inactive and every frame runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "digest.h"

struct GenesisSimInput;
struct TarvexReplayWriter;

// Run state of the feedback replay, read and written by the frame step.
struct GenesisFeedbackReplay {
    int32_t initialised;
    int32_t active;
    int32_t playing;
    int32_t pending;   // this frame is a checkpoint
    int32_t failed;
    int32_t finished;
    uint32_t executions;  // checkpoints done
    FILE *stream;         // playback: the recorded lines
    const char *path;     // for messages
    uint64_t text_bytes;  // recorded text so far
    TarvexReplayWriter *writer;
};
extern GenesisFeedbackReplay g_feedback_replay;

inline constexpr uint64_t kReplayTextLimit = 67108864;
inline constexpr size_t kReplayHashScratch = 8388608;

// Start of every frame step: records the input or, in playback, replaces it.
// 0 means the frame must not run.
int32_t genesis_replay_begin(GenesisSimInput *input);
// Queues the "H" line of a checkpoint; false on failure.
bool tarvex_replay_hashes(TarvexReplayWriter *writer, uint32_t execution, const uint32_t hashes[4]);
// The writer's sticky error text, or null.
const char *tarvex_replay_error(TarvexReplayWriter *writer);
