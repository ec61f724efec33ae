#include "ini_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char *g_launcher_keybinds_path = nullptr;

char *ini_read_whole(const char *path, size_t *length) {
    if (length) *length = 0;
    if (!path) {
        errno = ENOENT;
        return nullptr;
    }
    FILE *f = fopen(path, "rb");
    if (!f) return nullptr;
    size_t cap = 4096, len = 0;
    char *text = static_cast<char *>(malloc(cap));
    bool failed = text == nullptr;
    while (!failed) {
        if (cap - len < 2) {
            char *grown = static_cast<char *>(realloc(text, cap * 2));
            if (!grown) {
                failed = true;
                break;
            }
            text = grown;
            cap *= 2;
        }
        size_t n = fread(text + len, 1, cap - len - 1, f);
        len += n;
        if (n == 0) {
            failed = ferror(f) != 0;
            break;
        }
    }
    // A directory opens but fails to read; keep that errno for the caller.
    int err = failed ? (errno ? errno : EIO) : 0;
    fclose(f);
    if (failed) {
        free(text);
        errno = err;
        return nullptr;
    }
    text[len] = '\0';
    if (length) *length = len;
    return text;
}

namespace {

bool write_all(int fd, const char *data, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= (size_t)n;
    }
    return true;
}

// Only when no temporary can be made beside the file (a directory we may not
// write into): truncating in place is then the one way to save at all.
int write_in_place(const char *path, const char *data, size_t length) {
    int fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return 0;
    bool ok = write_all(fd, data, length);
    if (close(fd) != 0) ok = false;
    return ok ? 1 : 0;
}

}  // namespace

int ini_write_whole(const char *path, const char *data, size_t length) {
    if (!path || !*path) return 0;
    std::string target = path;
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path, resolved)) target = resolved;
    }
    bool exists = stat(target.c_str(), &st) == 0;

    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        tmp = target + ".tmp." + std::to_string(getpid()) + "." + std::to_string(attempt);
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return exists ? write_in_place(target.c_str(), data, length) : 0;

    bool ok = write_all(fd, data, length);
    if (ok && exists) ok = fchmod(fd, st.st_mode & 07777) == 0;
    if (ok) ok = fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (ok) ok = rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(tmp.c_str());
    return ok ? 1 : 0;
}
