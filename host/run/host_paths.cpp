// Where the host's files live: next to the executable, or in the data
// directory when GENESIS_USER_DIR names one.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host_runtime.h"
#include "rom_check.h"

// Turns file names into paths under one base directory, and finds or creates such directories.
// Both path builders read the shared buffers, preferring s_data_dir when it is non-empty and else
// s_exe_dir, so these must be filled first. Neither builder adds a separator, so the stored
// directory has to end with one.
char s_exe_dir[kExeDirSize];
char s_data_dir[kDataDirSize];
char app_icon_path[kIconPathSize];

namespace {
// The data directory (kDataDirSize with its separator) and the longest name
// the host puts there fit, so no name is cut into another.
char s_relative[kHostPathSize];
static_assert(kHostPathSize >= kDataDirSize + 64, "the data directory and every host file name fit");
constexpr const char *kVersionText = "0.9";
}  // namespace

void host_find_exe_dir(const char *appimage, const char *argv0, char out[kExeDirSize]) {
    char path[kExeDirSize] = {0};
    if (appimage && appimage[0]) {
        snprintf(path, sizeof path, "%s", appimage);
    } else {
        // readlink does not terminate its result, so one byte is kept back for the '\0'.
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n > 0) {
            path[n] = '\0';
        } else {
            snprintf(path, sizeof path, "%s", argv0 ? argv0 : "");
        }
    }
    char *cut = nullptr;
    for (char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') cut = p;
    if (!cut) {
        snprintf(out, kExeDirSize, "./");
        return;
    }
    // Keeps the separator itself: "/opt/game/run" becomes "/opt/game/".
    cut[1] = '\0';
    snprintf(out, kExeDirSize, "%s", path);
}

const char *exe_relative(const char *name) {
    const char *dir = s_data_dir[0] ? s_data_dir : s_exe_dir;
    snprintf(s_relative, sizeof s_relative, "%s%s", dir, name);
    return s_relative;
}

int host_make_data_dir(const char *dir) {
    char path[kDataDirSize];
    snprintf(path, sizeof path, "%s", dir);
    bool made = false;
    struct stat st;
    // Ends the string at each separator in turn, so "/a/b" tries "/a", then "/a/b"; starting at
    // the second character keeps a leading '/' from becoming an empty path.
    for (char *at = path + 1;; ++at) {
        if (*at != '/' && *at != '\0') continue;
        const char kept = *at;
        *at = '\0';
        if (stat(path, &st) != 0) {
            // EEXIST passes because something may have created the entry since the stat; the check
            // after the loop still requires a directory.
            if (mkdir(path, 0700) != 0 && errno != EEXIST) {
                fprintf(stderr, "Cannot create the data directory %s: %s\n", dir, strerror(errno));
                return 0;
            }
            made = true;
        }
        *at = kept;
        if (kept == '\0') break;
    }
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "GENESIS_USER_DIR is not a directory: %s\n", dir);
        return 0;
    }
    if (made) fprintf(stderr, "Created the data directory %s\n", dir);
    return 1;
}

const char *resolve_runner_path(const char *path, char *buf) {
    if (!path) path = "";
    if (path_is_absolute(path)) return strlen(path) < kRunnerPathBuffer ? path : nullptr;
    const int n = snprintf(buf, kRunnerPathBuffer, "%s%s", s_data_dir[0] ? s_data_dir : s_exe_dir, path);
    // snprintf returns the length it needed, so a value of kRunnerPathBuffer or more means the
    // path was cut.
    return n >= 0 && (size_t)n < kRunnerPathBuffer ? buf : nullptr;
}

void game_window_title(char *buf) {
    snprintf(buf, kWindowTitleSize, "%s \xC2\xB7 v%s", genesis_expected_rom_identity().title, kVersionText);
}
