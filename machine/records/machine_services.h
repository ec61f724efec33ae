// What the machine asks of the layers above it: the feedback replay around
// each frame and the store of translation-gap evidence. The state services
// install these when they start (the host starts them); until then every
// slot is null and the machine runs without them.
#pragma once

#include <cstdint>

struct GenesisSimInput;


// The evidence tables, one per kind of gap.
enum : int {
    kEvidenceDispatchMiss = 0,
    kEvidenceFloorCoverage = 1,
    kEvidenceInteriorLabel = 2,
    kEvidenceFloorUnsafe = 3,
    kEvidenceRows = 4,
};

struct MachineReplayHooks {
    // Frame start: records the input or, in playback, replaces it; 0 ends
    // the run without running the frame.
    int32_t (*begin)(GenesisSimInput *input);
    void (*end_frame)(void);
};

struct MachineEvidenceHooks {
    // True when `address` was new to `row`.
    bool (*add)(int row, uint32_t address, uint64_t frame, const char *note);
    void (*add_coverage)(uint32_t address, uint32_t miss);
    void (*sync)(int row);
    void (*frame)(void);
};

void machine_set_replay_hooks(const MachineReplayHooks *hooks);
void machine_set_evidence_hooks(const MachineEvidenceHooks *hooks);

extern MachineReplayHooks g_machine_replay;
extern MachineEvidenceHooks g_machine_evidence;

// Set by the host from its debug switches: 1 lets the notes for developers
// of the machine (the Z80 synchronisation's limits firing, how a jump into a
// routine's middle wants translating) and of the layers over it (the
// evidence store's build and sessions, the rewind ring's sizes) reach
// standard error; 0, the default, keeps them to the counters and the
// evidence logs.
extern int g_machine_dev_notes;
