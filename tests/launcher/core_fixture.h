// Shared pieces of the launcher-core tests: a scratch directory per test, a
// model on the heap, the Genesis launch description, synthetic game files and
// an independent hash checker (Python's zlib and hashlib).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "launcher_model.h"

struct PyHashes {
    std::string crc32;   // "%08X"
    std::string sha1;    // lower-case hex
    std::string sha256;  // lower-case hex
};

// Hashes of bytes [skip, end) of each file, by Python (one interpreter for
// all of them); empty entries when python3 is not available.
inline std::vector<PyHashes> python_hashes_of(const std::vector<std::string> &paths, size_t skip = 0) {
    std::string cmd = "python3 -c \"import sys,zlib,hashlib\nfor p in sys.argv[1:]:\n d=open(p,'rb').read()[" +
                      std::to_string(skip) +
                      ":]\n print('%08X'%zlib.crc32(d),hashlib.sha1(d).hexdigest(),hashlib.sha256(d).hexdigest())\"";
    for (const std::string &p : paths) cmd += " '" + p + "'";
    cmd += " 2>/dev/null";
    std::vector<PyHashes> out(paths.size());
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    for (PyHashes &h : out) {
        char crc[16] = {0}, sha1[48] = {0}, sha256[80] = {0};
        if (fscanf(p, "%15s %47s %79s", crc, sha1, sha256) != 3) break;
        h = {crc, sha1, sha256};
    }
    pclose(p);
    return out;
}

inline PyHashes python_hashes(const std::string &path, size_t skip = 0) {
    return python_hashes_of({path}, skip)[0];
}

// Deterministic bytes that look random (a 32-bit LCG), so no data file is kept.
inline std::vector<uint8_t> synthetic_bytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> v(size);
    uint32_t x = seed;
    for (auto &b : v) {
        x = x * 1664525u + 1013904223u;
        b = (uint8_t)(x >> 24);
    }
    return v;
}

inline TarvexLauncherCConfig genesis_config() {
    TarvexLauncherCConfig c{};
    c.title = "Test Game";
    c.console_name = "SEGA GENESIS";
    c.platform_id = "genesis";
    c.media_noun = "ROM";
    c.kept_flag = 1;
    c.max_players = 2;
    c.has_pad_modes = 1;
    c.pad_mode_per_player = 1;
    c.has_rewind = 1;
    return c;
}

class CoreTest : public ::testing::Test {
public:
    void SetUp() override {
        std::string tmpl = ::testing::TempDir() + "lcore_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        model_ = std::make_unique<LauncherModel>();
        settings_ = std::make_unique<TarvexLauncherCSettings>();
        cfg_ = genesis_config();
        lm_set_exe_dir_override((dir_ + "/exe").c_str());
    }
    void TearDown() override {
        lm_set_exe_dir_override(nullptr);
        std::filesystem::remove_all(dir_);
    }

    std::string file(const std::string &name) const { return dir_ + "/" + name; }
    std::string put(const std::string &name, const std::vector<uint8_t> &bytes) const {
        std::string p = file(name);
        std::ofstream(p, std::ios::binary | std::ios::trunc).write((const char *)bytes.data(), (std::streamsize)bytes.size());
        return p;
    }
    std::string put_text(const std::string &name, const std::string &text) const {
        return put(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    static std::string read_text(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    LauncherModel &init(const char *incoming = "") {
        launcher_model_init(model_.get(), settings_.get(), &cfg_, incoming);
        return *model_;
    }
    LauncherModel &m() { return *model_; }

    std::string dir_;
    std::unique_ptr<LauncherModel> model_;
    std::unique_ptr<TarvexLauncherCSettings> settings_;
    TarvexLauncherCConfig cfg_;
};

#define SKIP_WITHOUT_PYTHON(h) \
    if ((h).crc32.empty()) GTEST_SKIP() << "python3 is not available to check the hashes"
