/* Replay C interface: plain C functions over one replay writer
 * (replay_writer.h) for code without classes or exceptions.
 *
 * A handle keeps the first failure's text: from then on every call except
 * tarvex_replay_error and tarvex_replay_destroy returns 0 and does nothing, so
 * a replay written through it never has a hole, only an early end (a full
 * writer queue included). Queuing functions return 1 when the record was
 * queued, 0 when not; no exception leaves them. A handle is used from one
 * thread at a time; the writer's own thread writes the files. Error texts are
 * static and stay valid after the handle is destroyed. */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tarvex_replay tarvex_replay;

/* One sidecar of tarvex_replay_begin_with_sidecars: source is the file to copy
 * (copy list) or the text itself (inline list); path is the file to create. */
typedef struct tarvex_replay_sidecar {
    const char *source;
    const char *path;
} tarvex_replay_sidecar;

/* One hashed part of a frame record; an unchanged part repeats its last hash. */
typedef struct tarvex_replay_part {
    const void *data;
    uint64_t size;
    bool unchanged;
} tarvex_replay_part;

/* The four hashes of an "H" line, printed in order. */
typedef uint32_t tarvex_replay_frame_hashes[4];

/* A feedback-replay writer (16 MiB queue), or null. */
tarvex_replay *tarvex_replay_create(void);
/* format 0 to 2; capacity 0 for the format's default, else 137 to 33,554,432. */
tarvex_replay *tarvex_replay_create_profile(unsigned format, uint64_t capacity);

/* Begins the replay at path with header as its first bytes. Sidecars:
 * path.config.ini holds config, path.mods.toml copies the file mods_toml names
 * (empty: none), path.mods.txt holds mods_txt. */
int tarvex_replay_begin(tarvex_replay *replay, const char *path, const char *header, const char *config,
                        const char *mods_toml, const char *mods_txt);
/* As tarvex_replay_begin, but config names a file to copy. */
int tarvex_replay_begin_files(tarvex_replay *replay, const char *path, const char *header, const char *config,
                              const char *mods_toml, const char *mods_txt);
/* At most 64 entries each; an array may be null only with a count of 0. */
int tarvex_replay_begin_with_sidecars(tarvex_replay *replay, const char *path, const char *header,
                                      const tarvex_replay_sidecar *files, uint64_t file_count,
                                      const tarvex_replay_sidecar *texts, uint64_t text_count);
/* The text's bytes as they are; the caller supplies any line end. */
int tarvex_replay_line(tarvex_replay *replay, const char *text);
/* Data file bytes plus an "S" index line. */
int tarvex_replay_snapshot(tarvex_replay *replay, const void *data, uint64_t size);
/* Data file bytes only. */
int tarvex_replay_snapshot_raw(tarvex_replay *replay, const void *data, uint64_t size);
/* A hashed frame record of at most 12 parts. */
int tarvex_replay_frame_parts(tarvex_replay *replay, uint64_t frame, const tarvex_replay_part *parts,
                              uint64_t count);
/* Queues the line "H <frame> %08x %08x %08x %08x\n" (no hashing on the writer side). */
int tarvex_replay_hashes(tarvex_replay *replay, uint32_t frame, const tarvex_replay_frame_hashes hashes);
/* Removes a file on the writer thread, in queue order. */
int tarvex_replay_remove(tarvex_replay *replay, const char *path);
/* Closes the replay's files. */
int tarvex_replay_end(tarvex_replay *replay);
/* The kept failure, else the writer's current error, else null. */
const char *tarvex_replay_error(tarvex_replay *replay);
/* Writes out everything queued (no end record), frees the handle and returns
 * the kept failure or the writer's shutdown error, else null. */
const char *tarvex_replay_destroy(tarvex_replay *replay);

#ifdef __cplusplus
}
#endif
