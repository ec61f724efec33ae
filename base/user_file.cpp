#include "user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "atomic_file.h"

namespace {

int check_regular(const struct stat &st, uint64_t cap) {
    if (!S_ISREG(st.st_mode)) return kUserFileNotRegular;
    return static_cast<uint64_t>(st.st_size) > cap ? kUserFileTooLarge : 0;
}

// A descriptor on a regular file of at most `cap` bytes, or -1 with *result.
// `path` is taken from `dir`; unless `follow`, a link there is refused.
int open_regular(int dir, const char *path, bool follow, uint64_t cap, int *result, uint64_t *size) {
    struct stat st;
    if (!path || !*path) {
        *result = ENOENT;
        return -1;
    }
    // Looked at before opening too: opening some devices does things.
    *result = fstatat(dir, path, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0 ? errno
              : S_ISLNK(st.st_mode)                                         ? kUserFileIsLink
                                                                            : check_regular(st, cap);
    if (*result != 0) return -1;
    // Without O_NONBLOCK the open itself waits for a FIFO's writer, and the
    // path may have become one (or a link) since the look above.
    const int fd = openat(dir, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        *result = errno == ELOOP && !follow ? kUserFileIsLink : errno;
        return -1;
    }
    int why = fstat(fd, &st) != 0 ? errno : check_regular(st, cap);
    // Reads of a regular file never wait; plain blocking reads from here on.
    if (why == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) why = errno;
    if (why != 0) {
        close(fd);
        *result = why;
        return -1;
    }
    *size = static_cast<uint64_t>(st.st_size);
    *result = 0;
    return fd;
}

// A stream's view of its file: the bytes before `cap`, whatever the file
// holds by the time they are read (it may grow while read, or say 0 at the
// open, as /proc files do). Seeking goes where the file is; only reads stop.
struct CappedFile {
    int fd;
    uint64_t at;
    uint64_t cap;
};

ssize_t capped_read(void *cookie, char *buf, size_t size) {
    auto *c = static_cast<CappedFile *>(cookie);
    if (c->at >= c->cap) return 0;
    if (size > c->cap - c->at) size = static_cast<size_t>(c->cap - c->at);
    ssize_t n;
    do n = read(c->fd, buf, size);
    while (n < 0 && errno == EINTR);
    if (n > 0) c->at += static_cast<uint64_t>(n);
    return n;
}

int capped_seek(void *cookie, off64_t *offset, int whence) {
    auto *c = static_cast<CappedFile *>(cookie);
    const off64_t at = lseek64(c->fd, *offset, whence);
    if (at < 0) return -1;
    c->at = static_cast<uint64_t>(at);
    *offset = at;
    return 0;
}

int capped_close(void *cookie) {
    auto *c = static_cast<CappedFile *>(cookie);
    const int closed = close(c->fd);
    delete c;
    return closed;
}

FILE *open_stream(int dir, const char *path, bool follow, uint64_t cap, int *result) {
    uint64_t size = 0;
    int why = 0;
    const int fd = open_regular(dir, path, follow, cap, &why, &size);
    auto *cookie = fd < 0 ? nullptr : new (std::nothrow) CappedFile{fd, 0, cap};
    FILE *f = cookie ? fopencookie(cookie, "rb", {capped_read, nullptr, capped_seek, capped_close}) : nullptr;
    if (fd >= 0 && !f) {
        why = cookie ? errno : ENOMEM;
        delete cookie;
        close(fd);
    }
    if (result) *result = why;
    return f;
}

// The file's bytes up to `head` of them (a file of more than `cap` is
// refused); *more is set when the file held bytes past `head`.
int read_whole(int dir, const char *path, bool follow, uint64_t cap, uint64_t head, char **data, size_t *length,
               bool *more) {
    *data = nullptr;
    *length = 0;
    *more = false;
    if (cap > SIZE_MAX - 2) cap = SIZE_MAX - 2;
    const uint64_t limit = head < cap ? head : cap;
    int result = 0;
    uint64_t size = 0;
    const int fd = open_regular(dir, path, follow, cap, &result, &size);
    if (fd < 0) return result;
    // The size is only a start: the file may grow while it is read (or say 0,
    // as /proc files do), so the limit also bounds the bytes read. One byte
    // past it tells a file that holds more.
    size_t room = static_cast<size_t>(size < limit ? size : limit) + 2, len = 0;
    char *text = static_cast<char *>(malloc(room));
    while (text && result == 0) {
        if (len + 1 == room) {
            const size_t grown = room > (limit + 2) / 2 ? limit + 2 : room * 2;
            char *bigger = grown > room ? static_cast<char *>(realloc(text, grown)) : nullptr;
            if (!bigger) {
                result = grown > room ? ENOMEM : kUserFileTooLarge;
                break;
            }
            text = bigger;
            room = grown;
        }
        const ssize_t n = read(fd, text + len, room - 1 - len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = errno;
        if (n <= 0) break;
        len += static_cast<size_t>(n);
        if (len > limit) {
            if (limit == cap) result = kUserFileTooLarge;
            break;
        }
    }
    if (!text) result = ENOMEM;
    close(fd);
    if (result != 0) {
        free(text);
        return result;
    }
    if (len > limit) {
        *more = true;
        len = static_cast<size_t>(limit);
    }
    text[len] = '\0';
    *data = text;
    *length = len;
    return 0;
}

// One part of a path from outside: the bytes up to the next '/' or the end.
bool next_part(const char **at, const char **part, size_t *n) {
    if (!**at) return false;
    *part = *at;
    const char *end = strchr(*at, '/');
    *n = end ? static_cast<size_t>(end - *at) : strlen(*at);
    *at = end ? end + 1 : *at + *n;
    return true;
}

bool refused_path(const char *path) {
    if (!path[0] || path[0] == '/' || strchr(path, '\\')) return true;
    if (isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return true;
    const char *at = path, *part = nullptr;
    size_t n = 0;
    while (next_part(&at, &part, &n))
        if (n == 2 && part[0] == '.' && part[1] == '.') return true;
    return false;
}

// The folder `part` (n bytes) inside `fd`, never through a link; -1 and *why.
int open_folder_part(int fd, const char *part, size_t n, int *why) {
    char folder[NAME_MAX + 1];
    if (n > NAME_MAX) {
        *why = ENAMETOOLONG;
        return -1;
    }
    memcpy(folder, part, n);
    folder[n] = '\0';
    const int next = openat(fd, folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next >= 0) return next;
    // A link there fails as ELOOP or as "not a folder": say which.
    const int error = errno;
    struct stat st;
    const bool link = error == ELOOP || (error == ENOTDIR && fstatat(fd, folder, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                         S_ISLNK(st.st_mode));
    *why = link ? kUserFileIsLink : error;
    return -1;
}

}  // namespace

const char *user_file_reason(int result) {
    switch (result) {
    case 0: return "no error";
    case kUserFileNotRegular: return "not a regular file (a directory, FIFO or device)";
    case kUserFileTooLarge: return "too large for this kind of file";
    case kUserFileIsLink: return "a symbolic link";
    case kUserPathRefused: return "not a plain relative path ('/' alone separates its parts; no '\\', no '..')";
    default: return strerror(result);
    }
}

const char *user_file_write_failure(int result) {
    switch (result) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO: return "failed while writing";
    default: return "failed to open";
    }
}

FILE *user_file_open(const char *path, uint64_t cap, int *result) {
    return open_stream(AT_FDCWD, path, true, cap, result);
}

FILE *user_file_open_at(int dir, const char *name, uint64_t cap, int *result) {
    return open_stream(dir, name, false, cap, result);
}

FILE *user_file_open_noted(const char *tag, const char *path, uint64_t cap, int *result) {
    int why = 0;
    FILE *f = user_file_open(path, cap, &why);
    if (!f && why != ENOENT) fprintf(stderr, "%s cannot read %s: %s\n", tag, path, user_file_reason(why));
    if (result) *result = why;
    return f;
}

int user_file_read(const char *path, uint64_t cap, char **data, size_t *length) {
    bool more = false;
    return read_whole(AT_FDCWD, path, true, cap, UINT64_MAX, data, length, &more);
}

int user_file_read_at(int dir, const char *name, uint64_t cap, char **data, size_t *length) {
    bool more = false;
    return read_whole(dir, name, false, cap, UINT64_MAX, data, length, &more);
}

int user_file_read_unlinked(const char *path, uint64_t cap, char **data, size_t *length) {
    bool more = false;
    return read_whole(AT_FDCWD, path, false, cap, UINT64_MAX, data, length, &more);
}

int user_file_read_head(const char *path, bool unlinked, uint64_t cap, uint64_t head, char **data, size_t *length,
                        bool *more) {
    return read_whole(AT_FDCWD, path, !unlinked, cap, head, data, length, more);
}

FILE *user_file_create(const char *path, bool append, int *result) {
    int why = 0;
    FILE *f = nullptr;
    // Not emptied by the open itself: a FIFO or device must not be touched.
    const int fd = path && *path ? open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644)
                                 : (errno = ENOENT, -1);
    struct stat st;
    if (fd < 0) {
        // O_NOFOLLOW meets a link as the last part as ELOOP: say it as one.
        why = errno == ELOOP ? kUserFileIsLink : errno;
    } else if (fstat(fd, &st) != 0) {
        why = errno;
    } else if (!S_ISREG(st.st_mode)) {
        why = kUserFileNotRegular;
    } else if (fcntl(fd, F_SETFL, (fcntl(fd, F_GETFL) & ~O_NONBLOCK) | (append ? O_APPEND : 0)) != 0 ||
               (!append && ftruncate(fd, 0) != 0)) {
        why = errno;
    } else if (!(f = fdopen(fd, append ? "ab" : "wb"))) {
        why = errno;
    }
    if (!f && fd >= 0) close(fd);
    if (result) *result = why;
    return f;
}

FILE *user_file_create_noted(const char *tag, const char *path, bool append, int *result) {
    int why = 0;
    FILE *f = user_file_create(path, append, &why);
    if (!f) fprintf(stderr, "%s cannot write %s: %s\n", tag, path ? path : "", user_file_reason(why));
    if (result) *result = why;
    return f;
}

namespace {

// Where a replace puts the file: the path itself, the file a link points at,
// or, for a link to a file not there yet, the name it points at (relative to
// the link's folder), as save RAM does: the link is the user's arrangement and
// stays. Empty with *result set when a link leads to another link that leads
// nowhere.
std::string replace_target(const char *path, int *result) {
    *result = 0;
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (char *resolved = realpath(path, nullptr)) {
        std::string target = resolved;
        free(resolved);
        return target;
    }
    char link[4096];
    const ssize_t n = readlink(path, link, sizeof link - 1);
    if (n <= 0) return path;  // gone since the look above: a plain new file
    link[n] = '\0';
    const char *slash = strrchr(path, '/');
    std::string target = link[0] == '/' || !slash ? std::string(link) : std::string(path, slash + 1) + link;
    // A chain is not followed further: its next link would be replaced.
    if (lstat(target.c_str(), &st) == 0) {
        *result = ELOOP;
        return std::string();
    }
    return target;
}

// Rewrites `name` in `dir` (AT_FDCWD for a path) through a synced temporary
// beside it. With `follow` a link there is followed to its file; without, a
// link is refused.
int replace_in(int dir, const char *name, bool follow, const void *data, size_t length) {
    const int at = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    struct stat st;
    const bool exists = fstatat(dir, name, &st, at) == 0;
    int result = 0;
    if (exists && S_ISLNK(st.st_mode)) {
        result = kUserFileIsLink;
    } else if (exists && !S_ISREG(st.st_mode)) {
        result = kUserFileNotRegular;
    } else if (exists && !(st.st_mode & S_IWUSR)) {
        // Read-only by its owner's choice, which root's access() would pass.
        result = EACCES;
    } else if (exists && faccessat(dir, name, W_OK, at) != 0) {
        result = errno;  // the rename would go past the file's own permission
    } else if (tarvex_atomic_file *f = dir == AT_FDCWD ? tarvex_atomic_file_begin(name, length)
                                                        : tarvex_atomic_file_begin_at(dir, name, length)) {
        if (exists) tarvex_atomic_file_set_mode(f, st.st_mode & 07777);
        tarvex_atomic_file_write(f, data, length);
        if (!tarvex_atomic_file_commit(f)) result = errno ? errno : EIO;
    } else {
        result = errno ? errno : EIO;
    }
    return result;
}

}  // namespace

int user_file_replace(const char *path, const void *data, size_t length) {
    if (!path || !*path) return ENOENT;
    int result = 0;
    const std::string target = replace_target(path, &result);
    return result != 0 ? result : replace_in(AT_FDCWD, target.c_str(), true, data, length);
}

int user_file_replace_unlinked(const char *path, const void *data, size_t length) {
    if (!path || !*path) return ENOENT;
    return replace_in(AT_FDCWD, path, false, data, length);
}

int user_path_open_folder(const char *base, const char *path, const char **name, int *result) {
    *name = nullptr;
    int why = !base || !*base ? ENOENT : !path || refused_path(path) ? kUserPathRefused : 0;
    int fd = -1;
    if (why == 0 && (fd = open(base, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) why = errno;
    // Every part before the last '/' is a folder, opened from the one before.
    const char *slash = why == 0 ? strrchr(path, '/') : nullptr;
    const char *leaf = slash ? slash + 1 : path;
    const char *at = path, *part = nullptr;
    size_t n = 0;
    while (fd >= 0 && at < leaf && next_part(&at, &part, &n)) {
        if (n == 0 || (n == 1 && part[0] == '.')) continue;
        const int next = open_folder_part(fd, part, n, &why);
        close(fd);
        fd = next;
    }
    // A path ending in '/' or "." names a folder, not a file.
    if (fd >= 0 && (!*leaf || strcmp(leaf, ".") == 0)) why = kUserPathRefused;
    // Said here for a clear refusal; the file's opener refuses a link itself.
    struct stat st;
    if (fd >= 0 && why == 0 && fstatat(fd, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        why = kUserFileIsLink;
    if (why != 0 && fd >= 0) {
        close(fd);
        fd = -1;
    }
    if (fd >= 0) *name = leaf;
    if (result) *result = why;
    return fd;
}

int user_file_replace_at(int dir, const char *name, const void *data, size_t length) {
    if (!name || !*name) return ENOENT;
    return replace_in(dir, name, false, data, length);
}
