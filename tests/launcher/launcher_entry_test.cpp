// The host's launcher entry with the window run behind a seam: the settings
// block it builds, the launch description, and the hand-back into the host's
// records, settings.ini and the cached ROM path file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher_entry.h"
#include "launcher_ui.h"
#include "rom_check.h"
#include "settings.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// What the fake run saw and what it does.
struct Fake {
    int result = 0;
    std::string pick;
    TarvexLauncherCSettings seen{};
    TarvexLauncherCConfig config{};
    std::string sha1, incoming;
    void (*during)(TarvexLauncherCSettings *) = nullptr;
    std::string settings_path;
} s_fake;

int fake_run(const char *, TarvexLauncherCSettings *settings, const TarvexLauncherCConfig *config, const char *,
             const char *incoming) {
    s_fake.seen = *settings;
    s_fake.config = *config;
    s_fake.sha1 = config->expected_sha1_count ? config->expected_sha1[0] : "";
    s_fake.incoming = incoming ? incoming : "";
    if (s_fake.during) s_fake.during(settings);
    snprintf(picked, sizeof picked, "%s", s_fake.pick.c_str());
    return s_fake.result;
}

class LauncherEntry : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("entry_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        settings_ = (dir_ / "settings.ini").string();
        cfg_ = (dir_ / "rom-QZ5.cfg").string();
        app_config_set_defaults();
        input_map_set_defaults();
        s_fake = Fake{};
        s_fake.settings_path = settings_;
        picked[0] = '\0';
        launcher_entry_set_window_run(fake_run);
    }
    void TearDown() override {
        launcher_entry_set_window_run(nullptr);
        fs::remove_all(dir_);
    }
    int run(const char **out) {
        return run_tarvex_launcher("Title", "/remembered.bin", out, settings_.c_str(), cfg_.c_str());
    }
    fs::path dir_;
    std::string settings_, cfg_;
};

TEST_F(LauncherEntry, BlockAndDescriptionFromTheHost) {
    g_input_map[0].device = 3;
    g_input_map[1].device = 2;
    g_input_map[1].pad_type = 1;
    g_input_map[1].deadzone = 40;
    s_fake.result = 1;
    const char *out = nullptr;
    EXPECT_EQ(run(&out), 1);
    const TarvexLauncherCSettings &b = s_fake.seen;
    EXPECT_EQ(b.video_backend, 2);
    EXPECT_EQ(b.player_source[0], 1);  // both shows as keyboard
    EXPECT_EQ(b.player_source[1], 2);
    EXPECT_EQ(b.player_pad_type[1], 1);
    EXPECT_EQ(b.player_deadzone[1], 40);
    EXPECT_EQ(b.rewind_depth, 60);
    EXPECT_EQ(b.rewind_interval, 6);
    EXPECT_EQ(b.frequency, 48000);
    const TarvexLauncherCConfig &c = s_fake.config;
    EXPECT_STREQ(c.console_name, "SEGA GENESIS");
    EXPECT_STREQ(c.platform_id, "genesis");
    EXPECT_EQ(c.max_players, 2);
    EXPECT_EQ(c.expected_crc32, genesis_expected_rom_identity().crc32);
    EXPECT_EQ(s_fake.sha1, genesis_expected_rom_identity().sha1);
    EXPECT_EQ(c.keeps_setup_paths, 1);
    ASSERT_NE(c.mod_provider, nullptr);  // the built-in enhancement packages
    EXPECT_NE(c.mod_provider->commit, nullptr);
    EXPECT_STREQ(c.mod_provider->package_extension, ".genmod");
    EXPECT_EQ(c.file_pattern_count, 5);
    EXPECT_EQ(s_fake.incoming, "/remembered.bin");
    EXPECT_EQ(out, nullptr);
}

TEST_F(LauncherEntry, HandBackTable) {
    struct Case {
        const char *name;
        int host_device, launcher_source, want_device;
    } cases[] = {
        {"both left at keyboard stays both", 3, 1, 3},
        {"both set to gamepad", 3, 2, 2},
        {"keyboard", 1, 1, 1},
        {"none", 2, 0, 0},
    };
    for (const Case &k : cases) {
        SetUp();
        g_input_map[0].device = k.host_device;
        for (int p = 2; p < 6; ++p) g_input_map[p].deadzone = 11;
        s_fake.result = 1;
        // The fake sets player 1's source from the case.
        static int source;
        source = k.launcher_source;
        s_fake.during = [](TarvexLauncherCSettings *s) {
            for (int p = 0; p < 8; ++p) s->player_deadzone[p] = 77;
            s->player_source[0] = source;
        };
        const char *out = nullptr;
        EXPECT_EQ(run(&out), 1) << k.name;
        EXPECT_EQ(g_input_map[0].device, k.want_device) << k.name;
        EXPECT_EQ(g_input_map[0].deadzone, 77) << k.name;
        for (int p = 2; p < 6; ++p) EXPECT_EQ(g_input_map[p].deadzone, 11) << k.name << " player " << p + 1;
    }
}

// Closing the launcher after one change keeps the rest of the user's file:
// hand-set rewind values, comments, unknown sections and keys, and a binding
// the launcher wrote into a file of any size it accepts.
TEST_F(LauncherEntry, CloseKeepsEveryLineItDoesNotSet) {
    const std::string padding = "# " + std::string(2u << 20, 'p') + "\n";  // a file of 2 MiB
    const struct {
        const char *name;
        std::string text;
        std::vector<std::string> kept;
    } cases[] = {
        {"small",
         "# my notes\n[rewind]\ndepth = 120 ; long\ninterval = 2\n\n[my.tool]\ncolour = blue\n"
         "[video]\n; scale for the laptop\nwindow_scale = 3\nmystery = 9\n",
         {"# my notes\n[rewind]\ndepth = 120 ; long\ninterval = 2\nenabled = 1\n\n[my.tool]\ncolour = blue\n",
          "[video]\n; scale for the laptop\nwindow_scale = 3\nmystery = 9\nfullscreen = 0\n"}},
        {"two MiB", padding + "[rewind]\ndepth = 120\ninterval = 2\n[my.tool]\ncolour = blue\n",
         {padding + "[rewind]\ndepth = 120\ninterval = 2\nenabled = 1\n[my.tool]\ncolour = blue\n"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::ofstream(settings_, std::ios::binary) << c.text;
        app_config_load(settings_.c_str());
        s_fake.result = 1;
        // The launcher's binding screen writes its line straight into the file;
        // the volume is the change handed back.
        s_fake.during = [](TarvexLauncherCSettings *s) {
            std::ofstream(s_fake.settings_path, std::ios::app) << "[input.p1]\nkey.Up = 26\n";
            s->volume = 70;
        };
        const char *out = nullptr;
        EXPECT_EQ(run(&out), 1);
        EXPECT_NE(read_all(settings_).find("volume = 70\n"), std::string::npos);
        EXPECT_EQ(g_app_config.rewind_depth, 120);
        EXPECT_EQ(g_app_config.rewind_interval, 2);
        EXPECT_EQ(g_input_map[0].keys[0], 26);
        const std::string ini = read_all(settings_);
        for (const std::string &kept : c.kept) EXPECT_NE(ini.find(kept), std::string::npos) << kept.substr(0, 300);
        EXPECT_NE(ini.find("[input.p1]\nkey.Up = 26\n"), std::string::npos);
        // What was added reads back.
        app_config_set_defaults();
        input_map_set_defaults();
        app_config_load(settings_.c_str());
        EXPECT_EQ(g_app_config.rewind_depth, 120);
        EXPECT_EQ(g_input_map[0].keys[0], 26);
    }
}

// A settings line the game does not take is said once in a run, though the
// file is read at start-up and again when the launcher hands back.
TEST_F(LauncherEntry, ABadSettingsLineIsSaidOnceThoughTheFileIsReadTwice) {
    const char *kLines[] = {
        "settings.ini [video] fullscreen: '7' is not allowed (a whole number from 0 to 2); using 0\n",
        "settings.ini [rewind] depth: '500' is not allowed (a whole number from 4 to 240); using 240\n",
        "settings.ini [input.p1] key.Up: '900' is not allowed (a whole number from 0 to 511); using 82\n",
        ("settings.ini [input.p2] pad.A: 'trigger' is not allowed (none, button:N or axis:N:+ or axis:N:-); using "
         "what it was\n"),
    };
    std::ofstream(settings_, std::ios::binary)
        << "[video]\nfullscreen = 7\n[rewind]\ndepth = 500\n[input.p1]\nkey.Up = 900\n[input.p2]\npad.A = trigger\n";
    ::testing::internal::CaptureStderr();
    app_config_load(settings_.c_str());  // start-up
    s_fake.result = kLaunchPlay;
    s_fake.pick = "/chosen.bin";
    s_fake.during = [](TarvexLauncherCSettings *s) { s->volume = 70; };  // a change, so the file is saved too
    const char *out = nullptr;
    EXPECT_EQ(run(&out), kLaunchPlay);
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (const char *line : kLines) {
        const size_t first = err.find(line);
        EXPECT_NE(first, std::string::npos) << line << err;
        EXPECT_EQ(err.find(line, first + 1), std::string::npos) << line << err;
    }
    EXPECT_EQ(g_app_config.fullscreen, 0);
    EXPECT_EQ(g_input_map[0].keys[0], 82);
    EXPECT_NE(read_all(settings_).find("fullscreen = 7\n"), std::string::npos);  // the user's line stays
}

// Rewind values the game uses at its limits (4..240 snapshots, 1..60
// frames) go to the launcher as the game uses them; untouched, the file
// keeps the user's own.
TEST_F(LauncherEntry, RewindRowsGetTheValuesInEffectAndUntouchedKeepTheFiles) {
    const struct {
        const char *file;
        int32_t depth, interval;
    } cases[] = {
        {"[rewind]\ndepth = 500\ninterval = 0\n", 240, 1},
        {"[rewind]\ndepth = 2\ninterval = 90\n", 4, 60},
        {"[rewind]\ndepth = 120\ninterval = 2\n", 120, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        std::ofstream(settings_) << c.file;
        app_config_load(settings_.c_str());
        s_fake.result = 1;
        const char *out = nullptr;
        EXPECT_EQ(run(&out), 1);
        EXPECT_EQ(s_fake.seen.rewind_depth, c.depth);
        EXPECT_EQ(s_fake.seen.rewind_interval, c.interval);
        EXPECT_NE(read_all(settings_).find(c.file), std::string::npos) << read_all(settings_).substr(0, 400);
    }
}

TEST_F(LauncherEntry, ErrorResultsLeaveSettingsByteIdentical) {
    std::ofstream(settings_) << "[video]\nwindow_scale = 3\n# hand edit\n";
    const std::string before = read_all(settings_);
    for (int result : {2, 3, 4}) {
        s_fake.result = result;
        s_fake.pick = "/some/rom.bin";
        const char *out = nullptr;
        EXPECT_EQ(run(&out), result);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(read_all(settings_), before);
        EXPECT_FALSE(fs::exists(cfg_));
    }
}

// Closed or played with nothing touched, a hand-written file keeps its bytes:
// no defaults are added, no line is rewritten.
TEST_F(LauncherEntry, NothingTouchedLeavesAHandWrittenFileByteIdentical) {
    const std::string kFile = "[video]\nwindow_scale = 7 # big\n[audio]\nvolume = 150\n";
    for (int result : {1, 0}) {
        SCOPED_TRACE(result);
        SetUp();
        std::ofstream(settings_) << kFile;
        app_config_load(settings_.c_str());
        s_fake.result = result;
        s_fake.pick = "/games/chosen.bin";
        const char *out = nullptr;
        EXPECT_EQ(run(&out), result);
        EXPECT_EQ(read_all(settings_), kFile);
    }
}

TEST_F(LauncherEntry, PlaySavesSettingsKeepsKeysAndRemembersTheRom) {
    g_app_config.custom_widescreen = 1;  // changed by a mod commit in memory
    g_app_config.custom_aspect = 2;
    s_fake.result = 0;
    s_fake.pick = "/games/chosen.bin";
    // A binding written to settings.ini during the run survives the reload.
    s_fake.during = [](TarvexLauncherCSettings *s) {
        std::ofstream(s_fake.settings_path) << "[input.p1]\nkey.Up = 26\n";
        s->rewind_depth = 50;
        s->rewind_interval = 15;
        s->volume = 70;
    };
    const char *out = nullptr;
    EXPECT_EQ(run(&out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "/games/chosen.bin");
    EXPECT_EQ(read_all(cfg_), "/games/chosen.bin\n");
    const std::string ini = read_all(settings_);
    EXPECT_NE(ini.find("key.Up = 26\n"), std::string::npos);
    EXPECT_NE(ini.find("[rewind]\nenabled = 1\ndepth = 50\ninterval = 15\n"), std::string::npos);
    EXPECT_NE(ini.find("volume = 70\n"), std::string::npos);
    EXPECT_NE(ini.find("[mods.widescreen]\nenabled = 1\naspect = 21:9\n"), std::string::npos);
}

// Each value the block carries goes out as the host holds it and comes back
// as the launcher left it; the mod-owned values keep what memory holds over
// the file, and the file alone sets the rest.
TEST_F(LauncherEntry, EveryHandedFieldGoesOutAndComesBack) {
    static const struct {
        const char *name;
        int32_t AppConfig::*app;
        int32_t TarvexLauncherCSettings::*block;
        int32_t host, launcher, back;
    } kBlockCases[] = {
        {"window_scale", &AppConfig::window_scale, &TarvexLauncherCSettings::window_scale, 4, 2, 2},
        {"fullscreen", &AppConfig::fullscreen, &TarvexLauncherCSettings::fullscreen, 2, 1, 1},
        {"linear_filter", &AppConfig::linear_filter, &TarvexLauncherCSettings::linear_filter, 1, 0, 0},
        {"widescreen", &AppConfig::widescreen, &TarvexLauncherCSettings::widescreen, 1, 0, 0},
        {"widescreen_cells", &AppConfig::widescreen_cells, &TarvexLauncherCSettings::widescreen_cells, 7, 5, 5},
        {"volume", &AppConfig::volume, &TarvexLauncherCSettings::volume, 33, 80, 80},
        {"frequency", &AppConfig::frequency, &TarvexLauncherCSettings::frequency, 32000, 44100, 44100},
        {"skip_launcher", &AppConfig::skip_launcher, &TarvexLauncherCSettings::skip_launcher, 1, 0, 0},
        {"rewind_enabled", &AppConfig::rewind_enabled, &TarvexLauncherCSettings::rewind_enabled, 0, 9, 1},
        {"rewind_depth", &AppConfig::rewind_depth, &TarvexLauncherCSettings::rewind_depth, 90, 30, 30},
        {"rewind_interval", &AppConfig::rewind_interval, &TarvexLauncherCSettings::rewind_interval, 3, 10, 10},
    };
    const struct {
        const char *name;
        int32_t AppConfig::*app;
        int32_t memory, want;
    } kOffBlockCases[] = {
        {"custom_widescreen", &AppConfig::custom_widescreen, 0, 0},
        {"custom_aspect", &AppConfig::custom_aspect, 1, 1},
        {"presentation_rate", &AppConfig::presentation_rate, 0, 0},
        {"run_as_original", &AppConfig::run_as_original, 0, 0},
        {"bypass_filter", &AppConfig::bypass_filter, 0, 0},
        {"diagnostics_enabled", &AppConfig::diagnostics_enabled, 0, 0},
        {"integer_scale", &AppConfig::integer_scale, 0, 1},
    };
    std::ofstream(settings_) << "[video]\ninteger_scale = 1\npresentation_rate = 144\n[gameplay]\n"
                                "run_as_original = 1\n[audio]\nbypass_filter = 1\n[mods.widescreen]\nenabled = 1\n"
                                "aspect = 32:9\n[mods.diagnostics]\nenabled = 1\n";
    for (const auto &c : kBlockCases) g_app_config.*c.app = c.host;
    for (const auto &c : kOffBlockCases) g_app_config.*c.app = c.memory;
    s_fake.result = 1;
    s_fake.during = [](TarvexLauncherCSettings *s) {
        for (const auto &c : kBlockCases) s->*c.block = c.launcher;
    };
    const char *out = nullptr;
    EXPECT_EQ(run(&out), 1);
    for (const auto &c : kBlockCases) {
        EXPECT_EQ(s_fake.seen.*c.block, c.host) << c.name;
        EXPECT_EQ(g_app_config.*c.app, c.back) << c.name;
    }
    for (const auto &c : kOffBlockCases) EXPECT_EQ(g_app_config.*c.app, c.want) << c.name;
}

// What the user edits in settings.ini by hand while the launcher is open
// stays, unless the launcher changed the same value: only what was changed
// in the launcher is handed back.
TEST_F(LauncherEntry, HandEditsMadeWhileTheLauncherIsOpenSurvive) {
    std::ofstream(settings_) << "[rewind]\ndepth = 60\ninterval = 6\n[audio]\nvolume = 100\n";
    app_config_load(settings_.c_str());
    s_fake.result = 1;
    s_fake.during = [](TarvexLauncherCSettings *s) {
        std::ofstream(s_fake.settings_path)
            << "[rewind]\ndepth = 200\ninterval = 2\n[audio]\nvolume = 40\n[input.p1]\ndeadzone = 50\n"
               "[input.p2]\ndeadzone = 45\ndevice = 1\n";
        s->rewind_interval = 15;      // changed in the launcher as well: the launcher's value
        s->player_deadzone[1] = 12;   // player 2
    };
    const char *out = nullptr;
    EXPECT_EQ(run(&out), 1);
    const auto check = [](const char *when) {
        EXPECT_EQ(g_app_config.rewind_depth, 200) << when;
        EXPECT_EQ(g_app_config.rewind_interval, 15) << when;
        EXPECT_EQ(g_app_config.volume, 40) << when;
        EXPECT_EQ(g_input_map[0].deadzone, 50) << when;
        EXPECT_EQ(g_input_map[1].deadzone, 12) << when;
        EXPECT_EQ(g_input_map[1].device, 1) << when;
    };
    check("after the hand-back");
    app_config_set_defaults();
    input_map_set_defaults();
    app_config_load(settings_.c_str());
    check("in the saved file");
}

TEST_F(LauncherEntry, PlayWithoutAPathLeavesTheCachedFileAlone) {
    s_fake.result = 0;
    const char *out = nullptr;
    EXPECT_EQ(run(&out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(fs::exists(cfg_));
    EXPECT_TRUE(fs::exists(settings_));
}

TEST(RomCfgRead, FirstLineTrimmedAndOverlongLineIsNoPath) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("romcfg_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string p = (dir / "rom.cfg").string();
    char buf[kRomCfgPathSize];
    const struct {
        std::string text;
        int rc;
        std::string want;
    } cases[] = {
        {"  /a/b.bin \r\n/other\n", 1, "/a/b.bin"},
        {"\n/later/line.bin\n", 0, ""},
        {std::string(599, 'x') + "\n", 1, std::string(599, 'x')},
        {std::string(600, 'y') + "\n", 0, ""},
        {std::string(700, 'z'), 0, ""},
    };
    for (const auto &c : cases) {
        std::ofstream(p, std::ios::binary) << c.text;
        EXPECT_EQ(rom_cfg_read(p.c_str(), buf), c.rc);
        EXPECT_EQ(std::string(buf), c.want);
    }
    EXPECT_EQ(rom_cfg_read((dir / "absent").c_str(), buf), 0);
    EXPECT_STREQ(buf, "");
    fs::remove_all(dir);
}

}  // namespace
