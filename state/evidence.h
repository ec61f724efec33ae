// Evidence of gaps in the translated code: four tables of 68000 addresses
// (dispatch misses, interpreter-floor coverage, interior-label misses,
// declined floor runs), each address kept once with a note of when it was
// first seen.
#pragma once

#include <cstdint>

enum : int {
    kEvidenceDispatchMiss = 0,
    kEvidenceFloorCoverage = 1,
    kEvidenceInteriorLabel = 2,
    kEvidenceFloorUnsafe = 3,
    kEvidenceRows = 4,
};

// Start-up of the store. Adds and syncs do nothing before it.
void runtime_evidence_init(void);
// Adds `address` (low 24 bits) to `row`; true when it was new.
bool runtime_evidence_add(int row, uint32_t address, uint64_t frame, const char *note);
// Adds an interpreter-floor entry to the coverage row; `miss` is the entry
// whose floor run discovered it.
void floor_record_coverage(uint32_t address, uint32_t miss);
// Asks for a background write of a dirty row.
void runtime_evidence_sync(int row);
// Per-frame step of the store, and the final synchronous write.
void runtime_evidence_frame(void);
void runtime_evidence_flush(void);
void evidence_atexit(void);
// The writer pump: start requested table writes, collect a finished one.
void write_requested(void);
void poll_write(void);

// Replaces '#', ',', '[', ']', CR and LF with blanks, in place.
void sanitize(char *text);

// Read access for diagnostics and tests.
bool runtime_evidence_initialised(void);
bool runtime_evidence_contains(int row, uint32_t address);
int runtime_evidence_count(int row);
// The note stored with an entry, or null when the entry is absent or has none.
const char *runtime_evidence_note(int row, uint32_t address);
bool runtime_evidence_dirty(int row);
uint32_t runtime_evidence_requested_mask(void);
