#include "user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "atomic_file.h"

namespace {

int check_regular(const struct stat &st, uint64_t cap) {
    if (!S_ISREG(st.st_mode)) return kUserFileNotRegular;
    return static_cast<uint64_t>(st.st_size) > cap ? kUserFileTooLarge : 0;
}

// A descriptor on a regular file of at most `cap` bytes, or -1 with *result.
// Without `follow`, a symbolic link as the last part is refused.
int open_regular(const char *path, uint64_t cap, bool follow, int *result, uint64_t *size) {
    struct stat st;
    if (!path || !*path) {
        *result = ENOENT;
        return -1;
    }
    // Looked at before opening too: opening some devices does things.
    if ((follow ? stat(path, &st) : lstat(path, &st)) != 0) *result = errno;
    else *result = !follow && S_ISLNK(st.st_mode) ? kUserFileLink : check_regular(st, cap);
    if (*result != 0) return -1;
    // Without O_NONBLOCK the open itself waits for a FIFO's writer, and the
    // path may have become one (or a link) since the look above.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        *result = !follow && errno == ELOOP ? kUserFileLink : errno;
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

// The whole of the file open on `fd` (closed here), as user_file_read gives it.
int read_whole(int fd, uint64_t size, uint64_t cap, char **data, size_t *length) {
    int result = 0;
    // The size is only a start: the file may grow while it is read (or say 0,
    // as /proc files do), so the cap also bounds the bytes read. One byte past
    // the cap tells a file that is too large.
    size_t room = static_cast<size_t>(size) + 2, len = 0;
    char *text = static_cast<char *>(malloc(room));
    while (text && result == 0) {
        if (len + 1 == room) {
            const size_t grown = room > (cap + 2) / 2 ? cap + 2 : room * 2;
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
        if (len > cap) result = kUserFileTooLarge;
    }
    if (!text) result = ENOMEM;
    close(fd);
    if (result != 0) {
        free(text);
        return result;
    }
    text[len] = '\0';
    *data = text;
    *length = len;
    return 0;
}

int read_regular(const char *path, uint64_t cap, bool follow, char **data, size_t *length) {
    *data = nullptr;
    *length = 0;
    if (cap > SIZE_MAX - 2) cap = SIZE_MAX - 2;
    int result = 0;
    uint64_t size = 0;
    const int fd = open_regular(path, cap, follow, &result, &size);
    return fd < 0 ? result : read_whole(fd, size, cap, data, length);
}

}  // namespace

const char *user_file_reason(int result) {
    switch (result) {
    case 0: return "no error";
    case kUserFileNotRegular: return "not a regular file (a directory, FIFO or device)";
    case kUserFileTooLarge: return "too large for this kind of file";
    case kUserFileLink: return "a symbolic link";
    default: return strerror(result);
    }
}

FILE *user_file_open(const char *path, uint64_t cap, int *result) {
    uint64_t size = 0;
    int why = 0;
    const int fd = open_regular(path, cap, true, &why, &size);
    FILE *f = fd < 0 ? nullptr : fdopen(fd, "rb");
    if (fd >= 0 && !f) {
        why = errno;
        close(fd);
    }
    if (result) *result = why;
    return f;
}

FILE *user_file_open_noted(const char *tag, const char *path, uint64_t cap, int *result) {
    int why = 0;
    FILE *f = user_file_open(path, cap, &why);
    if (!f && why != ENOENT) fprintf(stderr, "%s cannot read %s: %s\n", tag, path, user_file_reason(why));
    if (result) *result = why;
    return f;
}

int user_file_read(const char *path, uint64_t cap, char **data, size_t *length) {
    return read_regular(path, cap, true, data, length);
}

int user_file_read_unlinked(const char *path, uint64_t cap, char **data, size_t *length) {
    return read_regular(path, cap, false, data, length);
}

FILE *user_file_create(const char *path, bool append, int *result) {
    int why = 0;
    FILE *f = nullptr;
    // Not emptied by the open itself: a FIFO or device must not be touched.
    const int fd = path && *path ? open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644)
                                 : (errno = ENOENT, -1);
    struct stat st;
    if (fd < 0) {
        why = errno;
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

int user_file_replace(const char *path, const void *data, size_t length) {
    if (!path || !*path) return ENOENT;
    struct stat st;
    // A link is followed, so the user's own arrangement (a settings file kept
    // elsewhere) survives the rename.
    char *resolved = lstat(path, &st) == 0 && S_ISLNK(st.st_mode) ? realpath(path, nullptr) : nullptr;
    const char *target = resolved ? resolved : path;
    const bool exists = stat(target, &st) == 0;
    int result = 0;
    if (exists && !S_ISREG(st.st_mode)) {
        result = kUserFileNotRegular;
    } else if (exists && access(target, W_OK) != 0) {
        result = errno;  // the rename would go past the file's own permission
    } else if (tarvex_atomic_file *f = tarvex_atomic_file_begin(target, length)) {
        if (exists) tarvex_atomic_file_set_mode(f, st.st_mode & 07777);
        tarvex_atomic_file_write(f, data, length);
        if (!tarvex_atomic_file_commit(f)) result = errno ? errno : EIO;
    } else {
        result = errno ? errno : EIO;
    }
    free(resolved);
    return result;
}
