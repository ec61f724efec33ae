// The rewind history: a snapshot into the rewind ring every interval
// presented frames, each with the live thumbnail of its moment, kept within
// a memory budget. Main thread only; nothing is captured while the
// save-states screen is open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "slot_files.h"

inline constexpr size_t kEntryCharge = 46112;  // memory charged per history entry
inline constexpr uint64_t kHistoryBudget = 134217728;

struct RewindEntry {
    uint32_t tick;
    uint32_t thumb[kThumbPixels];
    uint64_t size;
};

struct tbe_snap_ring;
// The history's state. Only rewind_history.cpp changes it; others read it
// through rewind_history().
struct RewindHistory {
    tbe_snap_ring *ring;   // null while rewind is off
    RewindEntry *entries;  // depth entries, a circular buffer
    int depth;             // entries, 4 to 240
    int interval;          // frames between captures, 1 to 60
    int cadence;           // frames since the last capture
    int head;              // the entry the next capture fills
    int count;             // used entries, at most depth
    uint32_t tick;         // the newest capture's, 0 before the first
    size_t bytes;          // snapshot sizes of the used entries
};
const RewindHistory &rewind_history(void);

// The values as the host settled them from its settings and environment
// (which it reads once; nothing here reads them again). A depth or interval
// outside 4..240 or 1..60 is used at the nearer end.
void rewind_history_init(int enabled, int depth, int interval);
// Per presented frame: the live thumbnail, and a capture when one is due.
void rewind_history_note_frame(const uint32_t *pixels, int stride, int width, int height);
void rewind_history_shutdown(void);
// Empties the history after a state load (the ring is cleared separately).
void rewind_history_reset(void);
// History index k (0 the newest, below the count): its entry, and restoring
// it, which drops the newer ones; 1 or 0 with nothing changed.
const RewindEntry &rewind_history_entry(int k);
int rewind_history_restore(int k);
