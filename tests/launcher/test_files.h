// Per-test scratch files: each test case runs in its own process, in
// parallel, so every case gets a directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = ::testing::TempDir() + "binds_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/settings.ini";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void put(const std::string &text) const { put_at(path_, text); }
    static void put_at(const std::string &path, const std::string &text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    std::string text() const { return text_at(path_); }
    static std::string text_at(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string dir_, path_;
};

// Runs the rest of a test in a fresh directory of its own, for code that
// writes files relative to the working directory (the netplay settings file).
struct InTempDir {
    std::filesystem::path old = std::filesystem::current_path();
    explicit InTempDir(const char *name) {
        namespace fs = std::filesystem;
        fs::path p = fs::path(::testing::TempDir()) / (std::string(name) + "_" + std::to_string(getpid()));
        fs::remove_all(p);
        fs::create_directories(p);
        fs::current_path(p);
    }
    ~InTempDir() { std::filesystem::current_path(old); }
};
