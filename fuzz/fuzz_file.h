// Scratch files of the fuzz targets. Each process makes one private folder,
// fuzz_<program>_<n> (under $TMPDIR, else /dev/shm when it is writable, since
// some readers sync every write, else /tmp), and removes it with its
// contents at exit, so parallel runs never share a file and no other file is
// touched. A crash leaves the folder behind for a look at what was written.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
        // The same name on every run: paths reach the fuzzer's comparisons,
        // and a random one would change the inputs it makes next. Still one
        // folder per process: mkdir refuses a name that is there, and the
        // next number is tried.
        int n = -1;
        for (int i = 0; i < 1000 && n < 0; ++i) {
            n = snprintf(s_path, sizeof s_path - 1, "%s/fuzz_%s_%d", base, program_invocation_short_name, i);
            if (n < 0 || static_cast<size_t>(n) >= sizeof s_path - 1) abort();
            if (mkdir(s_path, 0700) != 0) {
                if (errno != EEXIST) abort();
                n = -1;
            }
        }
        if (n < 0) abort();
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
