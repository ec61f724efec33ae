// Whole-file writes that readers see either complete or not at all: the bytes
// go to a private temporary next to the target, are synced, and are then put
// in place by a rename (replace) or a hard link (create). A third mode
// creates the target itself exclusively, without a temporary. Results are
// 1 or a record on success, 0 or null with errno set on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

struct tarvex_atomic_file;

enum : int {
    kAtomicReplace = 0,
    kAtomicCreate = 1,
    kAtomicExclusive = 2,
};

// Test seam: when non-zero, writes fail once a file would pass this many bytes.
extern uint64_t g_atomic_file_fault_after;

// `size` is the byte budget: writes may not go past it.
tarvex_atomic_file *tarvex_atomic_file_begin(const char *path, uint64_t size);
tarvex_atomic_file *tarvex_atomic_file_begin_create(const char *path, uint64_t size);
tarvex_atomic_file *atomic_begin(const char *path, uint64_t size, int mode);
// A replace of `name` (one part, no '/') in the folder open as `dir`: the
// temporary is made and renamed in that same folder, never through a link
// (whatever is at `name` is replaced, not followed). `dir` may be closed
// once this returns.
tarvex_atomic_file *tarvex_atomic_file_begin_at(int dir, const char *name, uint64_t size);
// Failures are sticky: a caller may write several pieces and check only the commit.
int tarvex_atomic_file_write(tarvex_atomic_file *file, const void *data, size_t length);
int tarvex_atomic_file_flush(tarvex_atomic_file *file);
// Always ends the write and frees the record; on failure errno says why.
int tarvex_atomic_file_commit(tarvex_atomic_file *file);
void tarvex_atomic_file_abort(tarvex_atomic_file *file);
// Permission bits the file gets when it is put in place (not exclusive mode).
int tarvex_atomic_file_set_mode(tarvex_atomic_file *file, unsigned mode);

int tarvex_atomic_file_store(const char *path, const void *data, size_t length);
int tarvex_atomic_file_create(const char *path, const void *data, size_t length);
int tarvex_file_create_exclusive(const char *path, const void *data, size_t length);

// Store callback for the save-RAM writer.
int genesis_atomic_file_store(const char *path, const void *data, size_t length);

// Removes the temporaries that interrupted writes left in dir and in the
// folders below it (eight levels deep, never through a link): regular files
// named as the writer names them ("<target>.tmp-<pid>-<record>-<attempt>",
// the target cut short where the whole would pass 255 bytes),
// last changed before `before`, whose process no longer runs. Returns how
// many went.
int tarvex_atomic_file_sweep(const char *dir, struct timespec before);
