// The readers under test take a path: each input is written to one scratch
// file per process first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

inline const char *fuzz_write_scratch(const char *stem, const uint8_t *data, size_t size) {
    static std::string path;
    if (path.empty()) path = "/tmp/" + std::string(stem) + "_" + std::to_string(getpid()) + ".fuzz";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    return path.c_str();
}
