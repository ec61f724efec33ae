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

struct LocalStateEntry {
    uint32_t tick;
    uint32_t thumb[kThumbPixels];
    uint64_t size;
};

struct tbe_snap_ring;
extern tbe_snap_ring *s_ring;
extern LocalStateEntry *s_meta;  // s_depth entries, a circular buffer
extern int s_depth, s_interval, s_cadence, s_head, s_count;
extern uint32_t s_tick;
extern size_t s_history_bytes;

void genesis_local_states_init(int enabled, int depth, int interval);
// Per presented frame: the live thumbnail, and a capture when one is due.
void genesis_local_states_note_frame(const uint32_t *pixels, int stride, int width, int height);
void genesis_local_states_shutdown(void);
// Empties the history after a state load (the ring is cleared separately).
void local_states_reset_history(void);
// History index k (0 the newest, below s_count): its entry, and restoring
// it, which drops the newer ones; 1 or 0 with nothing changed.
const LocalStateEntry &local_states_entry(int k);
int local_states_restore(int k);
