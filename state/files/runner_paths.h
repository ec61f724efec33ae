// Where the files of save RAM and screenshots go: the data directory when one
// is set, else the executable's directory. The host hands both over once at
// start-up (each with its trailing separator; the data directory may be empty).
#pragma once

#include <cstddef>

// The folder part (a data directory of up to 510 characters with its
// separator) and one file name of up to 255 bytes, the file system's limit,
// with the terminating NUL: every name the program makes there fits.
inline constexpr size_t kRunnerDirSize = 512;
inline constexpr size_t kRunnerPathSize = kRunnerDirSize + 256;

void runner_paths_set(const char *data_dir, const char *exe_dir);
// The data directory when set, else the executable directory.
const char *runner_file_dir(void);
// Paths starting with '/', '\' or a drive letter and ':' are returned as
// given; any other is put under runner_file_dir() in `buffer`. Null when the
// result does not fit: a path is never cut into another file's name.
const char *runner_resolve_path(const char *path, char buffer[kRunnerPathSize]);
