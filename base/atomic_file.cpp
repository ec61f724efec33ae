/*
 * Writes a file under a temporary name beside its target and gives it the target's name once the
 * data is synced; exclusive mode writes straight to the target instead. A begin call returns a
 * heap record, write calls feed it, and commit or abort ends it, after which the pointer is dead.
 * The first failure stays in the record and makes later writes and the commit fail too. The sweep
 * needs no record: it reads a process id back out of leftover names, so the name format in
 * begin_in and the parser in temp_owner must change together.
 */
#include "atomic_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

uint64_t g_atomic_file_fault_after;

// NAME_MAX of Linux file systems: the longest one part of a path may be.
constexpr size_t kAtomicNameMax = 255;

struct tarvex_atomic_file {
    FILE *stream;
    char *final_path;
    // In exclusive mode this is the same pointer as final_path, not a second copy.
    char *temp_path;
    uint64_t size_budget;
    uint64_t written;
    int failed;
    int error;  // errno of the first failure, handed back when the write ends
    int temp_exists;
    int mode;
    int dir;  // the folder both names are in: AT_FDCWD, or a descriptor of our own
};

// Pins a relative path to the working directory of the moment, so a chdir between begin and commit
// cannot send the rename to another folder. The result is malloc'ed; null means no memory or no
// readable working directory.
static char *absolute_path(const char *path) {
    size_t len = strlen(path);
    if (path[0] == '/') {
        char *out = static_cast<char *>(malloc(len + 1));
        if (out) memcpy(out, path, len + 1);
        return out;
    }
    size_t cap = 256;
    char *cwd = nullptr;
    for (;;) {
        char *grown = static_cast<char *>(realloc(cwd, cap));
        if (!grown) {
            free(cwd);
            return nullptr;
        }
        cwd = grown;
        if (getcwd(cwd, cap)) break;
        if (errno != ERANGE) {
            free(cwd);
            return nullptr;
        }
        cap *= 2;
    }
    size_t dlen = strlen(cwd);
    bool slash = dlen > 0 && cwd[dlen - 1] == '/';
    char *out = static_cast<char *>(malloc(dlen + (slash ? 0 : 1) + len + 1));
    if (out) snprintf(out, dlen + 2 + len, "%s%s%s", cwd, slash ? "" : "/", path);
    free(cwd);
    return out;
}

// Frees the record but not the stream or the temporary on disk, which the caller must deal with
// first. errno is restored because the cleanup may change it after the caller's real error.
static void release(tarvex_atomic_file *f) {
    const int saved = errno;
    if (f->temp_path != f->final_path) free(f->temp_path);
    free(f->final_path);
    if (f->dir >= 0) close(f->dir);
    free(f);
    errno = saved;
}

// Every failed call says why in errno: the first failure's reason, which
// sticks.
static int fail(tarvex_atomic_file *f, int error) {
    // A caller that only repeats an old failure passes 0; on a first failure 0 becomes EIO, so a
    // failed call does not leave errno at 0.
    if (!f->failed) f->error = error ? error : EIO;
    f->failed = 1;
    errno = f->error;
    return 0;
}

// How much of `path` the temporary keeps before its tail: all of it, unless
// the last part and the tail would pass the file system's name limit; then
// the last part is cut (at a character's start) so a target of any legal
// length can be written. The tail alone says whose temporary it is.
static size_t temp_stem_length(const char *path, size_t tail) {
    const char *slash = strrchr(path, '/');
    const size_t folder = slash ? static_cast<size_t>(slash + 1 - path) : 0;
    const size_t name = strlen(path) - folder;
    // A target longer than the limit cannot be made: its own name says so.
    if (name + tail <= kAtomicNameMax || name > kAtomicNameMax) return folder + name;
    // With a 40-byte tail and a 250-byte name, 290 passes 255, so 215 bytes are kept, or fewer if
    // the first dropped byte is a UTF-8 continuation byte (10xxxxxx), since the cut would then
    // split a character.
    size_t keep = kAtomicNameMax - tail;
    while (keep > 0 && (static_cast<unsigned char>(path[folder + keep]) & 0xC0) == 0x80) --keep;
    return folder + keep;
}

// `final_path` (malloc'ed, taken over) names the target within `dir`.
static tarvex_atomic_file *begin_in(int dir, char *final_path, uint64_t size, int mode) {
    auto *f = final_path ? static_cast<tarvex_atomic_file *>(malloc(sizeof(tarvex_atomic_file))) : nullptr;
    if (!f) {
        free(final_path);
        if (dir >= 0) close(dir);
        return nullptr;
    }
    *f = tarvex_atomic_file{};
    f->final_path = final_path;
    f->dir = dir;
    f->mode = mode;
    f->size_budget = size;

    if (mode == kAtomicExclusive) {
        f->temp_path = f->final_path;
        int fd = openat(f->dir, f->final_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            release(f);
            return nullptr;
        }
        f->stream = fdopen(fd, "wb");
        if (!f->stream) {
            close(fd);
            release(f);
            return nullptr;
        }
        return f;
    }

    size_t cap = strlen(f->final_path) + 64;
    f->temp_path = static_cast<char *>(malloc(cap));
    if (!f->temp_path) {
        release(f);
        return nullptr;
    }
    // temp_owner accepts attempts below 16 as well; raise the two together or the sweep will pass
    // over the later names.
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        char tail[64];
        const int tail_len = snprintf(tail, sizeof tail, ".tmp-%lu-%p-%u", static_cast<unsigned long>(getpid()),
                                      static_cast<void *>(f), attempt);
        const size_t stem = temp_stem_length(f->final_path, static_cast<size_t>(tail_len));
        snprintf(f->temp_path, cap, "%.*s%s", static_cast<int>(stem), f->final_path, tail);
        // A replaced file gets the permissions a new file would (0666 under
        // the umask), a created one stays private.
        const int fd = openat(f->dir, f->temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              mode == kAtomicReplace ? 0666 : 0600);
        if (fd >= 0) {
            f->stream = fdopen(fd, "wb");
            if (!f->stream) {
                close(fd);
                unlinkat(f->dir, f->temp_path, 0);
                break;
            }
            f->temp_exists = 1;
            return f;
        }
        if (errno != EEXIST) break;
    }
    release(f);
    return nullptr;
}

tarvex_atomic_file *atomic_begin(const char *path, uint64_t size, int mode) {
    if (!path || !path[0]) {
        errno = ENOENT;
        return nullptr;
    }
    return begin_in(AT_FDCWD, absolute_path(path), size, mode);
}

tarvex_atomic_file *tarvex_atomic_file_begin_at(int dir, const char *name, uint64_t size) {
    if (!name || !name[0] || strchr(name, '/')) {
        errno = name && name[0] ? EINVAL : ENOENT;
        return nullptr;
    }
    const int own = fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return nullptr;
    return begin_in(own, strdup(name), size, kAtomicReplace);
}

tarvex_atomic_file *tarvex_atomic_file_begin(const char *path, uint64_t size) {
    return atomic_begin(path, size, kAtomicReplace);
}

tarvex_atomic_file *tarvex_atomic_file_begin_create(const char *path, uint64_t size) {
    return atomic_begin(path, size, kAtomicCreate);
}

// A return of 1 means accepted, not stored: in the buffered modes a disk error may show up only at
// flush or commit.
int tarvex_atomic_file_write(tarvex_atomic_file *f, const void *data, size_t length) {
    if (!f) return 0;
    if (f->failed) return fail(f, 0);
    if (!data && length != 0) return fail(f, EINVAL);
    // Written as a subtraction because written + length could wrap; written never exceeds the
    // budget, so the difference cannot. With a budget of 10 and 8 written, 2 more bytes pass and 3
    // give EFBIG.
    if (length > f->size_budget - f->written) return fail(f, EFBIG);
    if (length == 0) return 1;
    if (g_atomic_file_fault_after && f->written + length > g_atomic_file_fault_after) {
        // Test seam: the bytes up to the fault reach the file, then the device "fails".
        const size_t keep = f->written < g_atomic_file_fault_after ? g_atomic_file_fault_after - f->written : 0;
        // With the fault at 10, 8 bytes written and 5 more asked for, 2 go out and the call fails
        // with ENOSPC.
        if (keep && fwrite(data, 1, keep, f->stream) == keep) f->written += keep;
        return fail(f, ENOSPC);
    }
    // This mode goes past the stdio buffer straight to the descriptor. write may take part of the
    // data or be interrupted by a signal, so the loop carries on from where it stopped.
    if (f->mode == kAtomicExclusive) {
        int fd = fileno(f->stream);
        const char *p = static_cast<const char *>(data);
        size_t left = length;
        while (left > 0) {
            ssize_t n = write(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return fail(f, n < 0 ? errno : EIO);
            p += n;
            left -= static_cast<size_t>(n);
        }
    } else if (fwrite(data, 1, length, f->stream) != length) {
        return fail(f, errno);
    }
    f->written += length;
    return 1;
}

int tarvex_atomic_file_flush(tarvex_atomic_file *f) {
    if (!f) return 0;
    if (f->failed) return fail(f, 0);
    if (fflush(f->stream) != 0 || ferror(f->stream)) return fail(f, errno);
    return 1;
}

// A step runs only if the one before it succeeded: flush, sync, close, then give the file its
// name. Naming it before the sync could leave the target with incomplete data after a crash.
// Whichever branch is taken, the stream is closed exactly once.
int tarvex_atomic_file_commit(tarvex_atomic_file *f) {
    if (!f) return 0;
    int result = 0;
    if (f->failed) {
        fclose(f->stream);
    } else if (fflush(f->stream) != 0 || ferror(f->stream)) {
        fail(f, errno);
        fclose(f->stream);
    } else if (fsync(fileno(f->stream)) != 0) {
        fail(f, errno);
        fclose(f->stream);
    } else if (fclose(f->stream) != 0) {
        fail(f, errno);
    } else if (f->mode == kAtomicExclusive) {
        result = 1;
    } else if (f->mode == kAtomicCreate) {
        // A link fails with EEXIST where a rename would overwrite, so an existing target survives.
        // It adds a second name to the same file, so the temporary name goes either way.
        result = linkat(f->dir, f->temp_path, f->dir, f->final_path, 0) == 0;
        if (!result) fail(f, errno);
        unlinkat(f->dir, f->temp_path, 0);
        f->temp_exists = 0;
    } else if (renameat(f->dir, f->temp_path, f->dir, f->final_path) == 0) {
        f->temp_exists = 0;
        result = 1;
    } else {
        fail(f, errno);
    }
    f->stream = nullptr;
    if (f->temp_exists) unlinkat(f->dir, f->temp_path, 0);
    const int error = f->error;
    release(f);
    if (!result) errno = error;
    return result;
}

// Keeps errno as it was, so a caller that aborts after a failed write still reports the write's
// reason.
void tarvex_atomic_file_abort(tarvex_atomic_file *f) {
    if (!f) return;
    const int saved = errno;
    if (f->stream) fclose(f->stream);
    if (f->temp_exists) unlinkat(f->dir, f->temp_path, 0);
    release(f);
    errno = saved;
}

int tarvex_atomic_file_set_mode(tarvex_atomic_file *f, unsigned mode) {
    if (!f) return 0;
    if (f->failed) return fail(f, 0);
    // fchmod acts on the open file and is not masked by the umask; the bits stay with the file
    // when it is renamed or linked.
    if (fchmod(fileno(f->stream), static_cast<mode_t>(mode)) != 0) return fail(f, errno);
    return 1;
}

// The data length serves as the budget. Null data with a length is turned away before begin, so it
// leaves no file behind.
static int one_shot(const char *path, const void *data, size_t length, int mode) {
    if (!data && length != 0) {
        errno = EINVAL;
        return 0;
    }
    tarvex_atomic_file *f = atomic_begin(path, length, mode);
    if (!f) return 0;
    if (!tarvex_atomic_file_write(f, data, length)) {
        tarvex_atomic_file_abort(f);
        return 0;
    }
    return tarvex_atomic_file_commit(f);
}

int tarvex_atomic_file_store(const char *path, const void *data, size_t length) {
    return one_shot(path, data, length, kAtomicReplace);
}

int tarvex_atomic_file_create(const char *path, const void *data, size_t length) {
    return one_shot(path, data, length, kAtomicCreate);
}

int tarvex_file_create_exclusive(const char *path, const void *data, size_t length) {
    return one_shot(path, data, length, kAtomicExclusive);
}

int genesis_atomic_file_store(const char *path, const void *data, size_t length) {
    return tarvex_atomic_file_store(path, data, length);
}

// "<pid>-<record>-<attempt>" after ".tmp-", as atomic_begin prints them; the
// process id comes out, 0 when the rest is not of that form.
static unsigned long temp_owner(const char *tail) {
    char *end = nullptr;
    if (*tail < '1' || *tail > '9') return 0;
    unsigned long pid = strtoul(tail, &end, 10);
    if (*end++ != '-') return 0;
    if (strncmp(end, "(nil)", 5) == 0) {
        end += 5;
    } else {
        if (strncmp(end, "0x", 2) != 0) return 0;
        const char *digits = end += 2;
        while (isxdigit(static_cast<unsigned char>(*end))) ++end;
        if (end == digits) return 0;
    }
    if (*end++ != '-' || *end < '0' || *end > '9') return 0;
    unsigned long attempt = strtoul(end, &end, 10);
    // For 1234-0x55d0-3 this returns 1234; an attempt of 16 or any trailing text gives 0.
    return *end == '\0' && attempt < 16 ? pid : 0;
}

// The folder given counts as level 8 and its subfolders as 7 down to 0, whose own subfolders are
// not entered.
constexpr int kSweepDepth = 8;

// One folder and, to a few levels, the folders inside it (never through a
// link): a save into "sub/x.bin" leaves its temporary in "sub".
static int sweep_folder(DIR *d, struct timespec before, int depth) {
    int removed = 0;
    while (const dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth <= 0) continue;
            // O_NOFOLLOW covers the time since fstatat: if the folder has been swapped for a link,
            // the open fails and the entry is passed over.
            const int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            DIR *inner = fd >= 0 ? fdopendir(fd) : nullptr;
            if (!inner) {
                if (fd >= 0) close(fd);
                continue;
            }
            removed += sweep_folder(inner, before, depth - 1);
            closedir(inner);
            continue;
        }
        const char *mark = strstr(e->d_name, ".tmp-");
        if (!mark) continue;
        while (const char *later = strstr(mark + 1, ".tmp-")) mark = later;
        // The last .tmp- counts, since the target's own name may contain one:
        // a.tmp-b.tmp-12-0x5f-0 belongs to process 12.
        const unsigned long pid = temp_owner(mark + 5);
        // kill treats 0 and negative ids as process groups, so a number that does not fit a
        // positive pid_t must not reach it.
        if (pid == 0 || pid > static_cast<unsigned long>(INT32_MAX)) continue;
        if (!S_ISREG(st.st_mode)) continue;
        const bool older = st.st_mtim.tv_sec < before.tv_sec ||
                           (st.st_mtim.tv_sec == before.tv_sec && st.st_mtim.tv_nsec < before.tv_nsec);
        // A writer still running (or a process that took its id) keeps its file.
        if (!older || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        // Reached only when kill, sending no signal, has answered ESRCH; EPERM would mean the
        // process exists, so its file stays.
        if (unlinkat(dirfd(d), e->d_name, 0) == 0) ++removed;
    }
    return removed;
}

int tarvex_atomic_file_sweep(const char *dir, struct timespec before) {
    DIR *d = dir ? opendir(dir) : nullptr;
    if (!d) return 0;
    const int removed = sweep_folder(d, before, kSweepDepth);
    closedir(d);
    return removed;
}
