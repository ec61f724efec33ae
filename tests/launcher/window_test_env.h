// Shared by the launcher's window and screen tests: the display check, a
// scratch directory per test process and a whole-file read.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline bool have_display() { return getenv("DISPLAY") && *getenv("DISPLAY"); }

#define NEED_DISPLAY() \
    if (!have_display()) GTEST_SKIP() << "no X display (run under xvfb-run)"

inline std::string tmp_dir(const char *name) {
    std::filesystem::path p =
        std::filesystem::path(::testing::TempDir()) / (std::string(name) + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

inline std::vector<char> read_all(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
