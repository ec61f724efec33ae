// Scratch files of the fuzz targets. Each process makes one private folder
// with mkdtemp (under $TMPDIR, else /dev/shm when it is writable, since some
// readers sync every write, else /tmp) and removes it with its contents at
// exit, so parallel runs never share a file and no other file is touched. A
// crash leaves the folder behind for a look at what was written.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// The folder, ending in '/'.
inline const char *fuzz_scratch_dir() {
    static char s_path[4096];  // a plain array: still valid in the exit handler
    if (!s_path[0]) {
        const char *base = getenv("TMPDIR");
        if (!base || !*base) base = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
        const int n = snprintf(s_path, sizeof s_path - 1, "%s/fuzz_XXXXXX", base);
        if (n < 0 || static_cast<size_t>(n) >= sizeof s_path - 1 || !mkdtemp(s_path)) abort();
        atexit([] {
            std::string dir(s_path);
            dir.pop_back();
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        s_path[n] = '/';
    }
    return s_path;
}

// A path in the folder.
inline std::string fuzz_scratch_path(const char *name) { return std::string(fuzz_scratch_dir()) + name; }

// The readers under test take a path: each input is written to one scratch
// file first.
inline const char *fuzz_write_scratch(const char *stem, const uint8_t *data, size_t size) {
    static std::string path;
    if (path.empty()) path = fuzz_scratch_path(stem) + ".fuzz";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    return path.c_str();
}
