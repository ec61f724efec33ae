/*
 * Keeps copies of two host directories and builds file paths from them. runner_paths_set must come
 * first: until then both are empty and a relative path resolves to itself.
 */
#include "runner_paths.h"

#include <cctype>
#include <cstdio>
#include <cstring>

static char s_files_data_dir[kRunnerDirSize];
static char s_files_exe_dir[kRunnerDirSize];

void runner_paths_set(const char *data_dir, const char *exe_dir) {
    snprintf(s_files_data_dir, sizeof s_files_data_dir, "%s", data_dir ? data_dir : "");
    snprintf(s_files_exe_dir, sizeof s_files_exe_dir, "%s", exe_dir ? exe_dir : "");
}

const char *runner_file_dir(void) { return s_files_data_dir[0] ? s_files_data_dir : s_files_exe_dir; }

const char *runner_resolve_path(const char *path, char buffer[kRunnerPathSize]) {
    if (!path) path = "";
    if (path[0] == '/' || path[0] == '\\' || (isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':'))
        return std::strlen(path) < kRunnerPathSize ? path : nullptr;
    // No separator is added between the two parts. snprintf returns the full length wanted, so 767
    // fits and 768 yields null.
    const int n = snprintf(buffer, kRunnerPathSize, "%s%s", runner_file_dir(), path);
    return n >= 0 && static_cast<size_t>(n) < kRunnerPathSize ? buffer : nullptr;
}
