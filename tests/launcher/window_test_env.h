// Shared by the launcher's window tests: the display check and a scratch
// directory per test process.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
