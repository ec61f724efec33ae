// Evidence of gaps in the translated code: four tables of 68000 addresses
// (dispatch misses, interpreter-floor coverage, interior-label misses,
// declined floor runs), each address kept once with a note of when it was
// first seen, at most kEvidenceEntriesMax a table (base/evidence_limits.h).
// Each table lives in a TOML file of the data directory that accumulates
// across runs of one build; the code generator reads the files back as extra
// entries. A write merges what another run on the same folder wrote to the
// file meanwhile, under a lock on the folder, so neither drops the other's.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host_stream.h"
#include "machine_services.h"

// What the store needs of the host, given before runtime_evidence_init:
// the directory of the files ("" keeps everything in memory), the game's
// short id and title, the FNV-1a 32 of the ROM image, and whether fresh
// evidence was asked for (the host's "--fresh-evidence" or its
// "GENESIS_EVIDENCE_FRESH", which it reads once).
void runtime_evidence_configure(const char *directory, const char *game_id, const char *title, uint32_t rom_hash,
                                int fresh);
// The engine worker for background writes; without it (or when it cannot be
// made) rows are written on the calling thread.
void runtime_evidence_set_worker_ops(const HostStreamWorkerOps *ops);

// Start-up of the store: loads the four files and hands the machine its
// evidence hooks. Adds and syncs do nothing before it.
void runtime_evidence_init(void);
// Adds `address` (low 24 bits) to `row`; true when it was new.
bool runtime_evidence_add(int row, uint32_t address, uint64_t frame, const char *note);
// Adds an interpreter-floor entry to the coverage row; `miss` is the entry
// whose floor run discovered it.
void floor_record_coverage(uint32_t address, uint32_t miss);
// Asks for a background write of a dirty row.
void runtime_evidence_sync(int row);
// Per-frame step of the store, and the final synchronous write: false when a
// table could not be written (said once; its earlier file stays whole). The
// process's exit flushes only when no final write has run since the last
// change, so a failed final write is not tried, nor said, again.
void runtime_evidence_frame(void);
bool runtime_evidence_flush(void);
void evidence_atexit(void);
// The writer pump: start requested table writes, collect a finished one.
void write_requested(void);
void poll_write(void);

// Replaces '#', ',', '[', ']', CR, LF and other control characters with
// blanks, in place.
void sanitize(char *text);
// Keeps A-Z, a-z, 0-9, '-' and '_' of `text`, at most 63 characters; "game"
// when nothing is left. `out` holds 64 bytes.
void evidence_game_id(const char *text, char out[64]);

// The running executable's FNV-1a 32 (never 0), and the build description.
uint32_t genesis_build_exe_fingerprint(void);
// Starts hashing the executable on a thread of its own, so the fingerprint is
// ready by the time start-up asks for it.
void genesis_build_exe_fingerprint_prefetch(void);
const char *genesis_build_info_string(void);

// Header values of an evidence file as read back.
struct EvidenceHeader {
    char game[64];
    char build_id[64];
    char first_updated[32];
    uint32_t sessions;
    uint64_t frames;
};
// Parses an evidence file's text as the store reads a table (at most
// kEvidenceEntriesMax addresses, each of the ROM area or work RAM); the entry
// count, with the header in `header` when given. The entries go nowhere: for
// checks and fuzzing of the reader.
int runtime_evidence_parse(FILE *file, EvidenceHeader *header);

// Read access for diagnostics and tests.
bool runtime_evidence_contains(int row, uint32_t address);
int runtime_evidence_count(int row);
// The note stored with an entry, or null when the entry is absent or has none.
const char *runtime_evidence_note(int row, uint32_t address);
bool runtime_evidence_dirty(int row);
uint32_t runtime_evidence_requested_mask(void);
uint32_t runtime_evidence_sessions(int row);
// A row whose file could not be moved aside at start: kept in memory only.
bool runtime_evidence_held(int row);
// Back to the state before configure and init (tests): forgets every entry
// and stops the worker without writing.
void runtime_evidence_reset(void);
