// LauncherModel initialisation: defaults, profile choice, clamps, rewind and
// refresh normalisation, the remembered game file, netplay start values.
#include <gtest/gtest.h>

#include <unistd.h>

#include "core_fixture.h"

namespace {

using ModelInit = CoreTest;

TEST_F(ModelInit, AllZeroDescriptionWithConsoleName) {
    cfg_ = TarvexLauncherCConfig{};
    cfg_.console_name = "SEGA GENESIS";
    LauncherModel &m = init();
    EXPECT_STREQ(m.title, "Unknown Game");
    EXPECT_STREQ(m.region, "");
    EXPECT_STREQ(m.media_noun, "ROM");
    EXPECT_EQ(m.max_players, 2);
    EXPECT_EQ(m.profile, &kSystemProfileGenesis);
    EXPECT_FALSE(m.has_expected_crc32);
    EXPECT_EQ(m.expected_sha1_count, 0u);
    EXPECT_EQ(m.mod_provider, nullptr);
    EXPECT_FALSE(m.has_rom);
    EXPECT_STREQ(m.rom_file_name, "(none)");
    EXPECT_STREQ(m.rom_size_text, "--");
    EXPECT_EQ(m.page, 0);
    EXPECT_EQ(m.disc_index, -1);
    EXPECT_EQ(m.selected_lobby, -1);
    EXPECT_FLOAT_EQ(m.prep_progress[0], -1.0f);
    EXPECT_STREQ(m.port_text, "7777");
    EXPECT_STREQ(m.network_status, "Detecting...");
    EXPECT_STREQ(m.host_text, "127.0.0.1");
    EXPECT_EQ(m.room_size, 6);
    EXPECT_TRUE(m.bios_ready);  // a console without a BIOS is ready
    EXPECT_STREQ(m.key_labels[0][0], "Up");
    EXPECT_STREQ(m.key_labels[0][11], "RShift");
    EXPECT_STREQ(m.key_labels[1][0], "(unbound)");
    EXPECT_STREQ(m.pad_labels[0][0], "(unbound)");
}

TEST_F(ModelInit, ProfileChoiceByConsoleName) {
    struct Case {
        const char *name;
        int pad_modes;
        const SystemProfile *expected;
    } cases[] = {
        {"sega genesis", 0, &kSystemProfileGenesis}, {"Sega 32X", 0, &kSystemProfileGenesis},
        {"GENESIS", 0, &kSystemProfileGenesis},      {"playstation 2", 0, &kSystemProfilePs2},
        {"Game Boy Color", 0, &kSystemProfileGbc},   {"famicom disk system", 0, &kSystemProfileNes},
        {"master system", 0, &kSystemProfile_smsgg}, {"", 0, &kSystemProfileSnes},
        {nullptr, 0, &kSystemProfileSnes},           {"Atari", 1, &kSystemProfilePsx},
    };
    for (const Case &c : cases) {
        cfg_ = TarvexLauncherCConfig{};
        cfg_.console_name = c.name;
        cfg_.has_pad_modes = c.pad_modes;
        EXPECT_EQ(init().profile, c.expected) << (c.name ? c.name : "(null)");
    }
}

TEST_F(ModelInit, ScreenFlagsFromTheDescription) {
    struct Case {
        int32_t TarvexLauncherCConfig::*field;
        bool LauncherModel::*flag;
    } cases[] = {
        {&TarvexLauncherCConfig::has_hotkeys, &LauncherModel::has_launcher_hotkey},
        {&TarvexLauncherCConfig::has_ps2_bindings, &LauncherModel::no_bindings},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(init().*c.flag);
        cfg_.*c.field = 7;
        EXPECT_TRUE(init().*c.flag);
        cfg_.*c.field = 0;
    }
}

TEST_F(ModelInit, PlayersClampedToTheProfile) {
    struct Case {
        int asked, expected;
    } cases[] = {{9, 6}, {2, 2}, {0, 2}, {-3, 1}, {6, 6}};
    for (const Case &c : cases) {
        cfg_.max_players = c.asked;
        EXPECT_EQ(init().max_players, c.expected) << c.asked;
    }
}

// The game's own values off the rows' choices go back as they came.
TEST_F(ModelInit, RewindKeptAsGiven) {
    struct Case {
        int depth, interval, depth_out, interval_out;
    } cases[] = {{60, 6, 60, 6}, {120, 2, 120, 2}, {100, 30, 100, 30}, {200, 1, 200, 1}};
    for (const Case &c : cases) {
        settings_->rewind_depth = c.depth;
        settings_->rewind_interval = c.interval;
        LauncherModel &m = init();
        EXPECT_EQ(m.settings.rewind_depth, c.depth_out);
        EXPECT_EQ(m.settings.rewind_interval, c.interval_out);
    }
}

TEST_F(ModelInit, RefreshClassBoundaries) {
    struct Case {
        int hz, cls;
    } cases[] = {{-5, 6}, {0, 6},   {1, 1},   {89, 1},  {90, 2},  {119, 2}, {120, 3}, {143, 3},
                 {144, 4}, {164, 4}, {165, 5}, {239, 5}, {240, 6}, {359, 6}, {360, 7}, {1000, 7}};
    for (const Case &c : cases) {
        cfg_.display_refresh_hz = c.hz;
        EXPECT_EQ(init().interp_choice_count, c.cls) << c.hz << " Hz";
    }
}

TEST_F(ModelInit, SettingsNormalised) {
    cfg_.has_pad_modes = 1;
    cfg_.pad_mode_per_player = 1;
    settings_->player_pad_type[0] = 1;
    settings_->player_pad_type[1] = 5;  // not a Genesis pad type
    settings_->player_source[6] = 2;
    settings_->player_source[7] = 1;
    settings_->widescreen_cells = 40;
    settings_->memcard_enabled[0] = -2;
    settings_->memcard_enabled[1] = 7;
    settings_->netplay_seat[0] = 1;
    settings_->rom_patch_enabled = 1;
    snprintf(settings_->rom_patch_path, 512, "patch.ips");
    LauncherModel &m = init();
    EXPECT_EQ(m.settings.player_pad_type[0], 1);
    EXPECT_EQ(m.settings.player_pad_type[1], 0);  // the first listed type
    EXPECT_EQ(m.settings.player_source[6], 2);
    EXPECT_EQ(m.settings.player_source[7], 1);
    EXPECT_EQ(m.settings.widescreen_cells, 16);
    EXPECT_EQ(m.settings.memcard_enabled[0], 0);
    EXPECT_EQ(m.settings.memcard_enabled[1], 1);
    EXPECT_EQ(m.settings.netplay_seat[0], 0);
    EXPECT_EQ(m.settings.rom_patch_enabled, 0);  // the game offers no patching
    EXPECT_STREQ(m.settings.rom_patch_path, "");

    settings_->widescreen_cells = 0;
    EXPECT_EQ(init().settings.widescreen_cells, 8);
    cfg_.pad_mode_per_player = 0;
    cfg_.default_pad_mode = 7;
    EXPECT_EQ(init().settings.player_pad_type[3], 2);  // default clamped to 0..2
}

TEST_F(ModelInit, DisplayAndInputSettingsNormalised) {
    const char *ids[] = {"soft", "gl"};
    const int32_t defaults_keys[16] = {41, 42, 43};
    const int32_t defaults_pads[16] = {7, 8, 9};
    cfg_.aspect_mask = 0b101;  // 4:3 and 21:9
    cfg_.has_window_size = 1;
    cfg_.has_supersampling = 1;
    cfg_.has_fmv_filter = 1;
    cfg_.has_vsync = 1;
    cfg_.has_deadzone_step = 1;
    cfg_.has_kb_mouse = 1;
    cfg_.has_motion = 1;
    cfg_.has_renderer_choice = 1;
    cfg_.renderer_ids = ids;
    cfg_.renderer_count = 2;
    cfg_.assist_key_count = 3;
    cfg_.assist_default_keys = defaults_keys;
    cfg_.assist_default_pads = defaults_pads;
    settings_->aspect_index = 1;  // 16:9 not allowed, and bit 1 is clear: 4:3
    settings_->window_width = 1000;
    settings_->supersampling = 0;
    settings_->fmv_filter = 9;
    settings_->vsync_mode = 4;
    settings_->player_deadzone[0] = 17;
    settings_->player_deadzone[1] = 73;
    settings_->player_deadzone[2] = 17;
    settings_->mouse_sensitivity = 0.0f;
    settings_->gyro_sensitivity = 9.0f;
    snprintf(settings_->renderer_id, 64, "gl");
    settings_->assist_keys[1] = 99;
    LauncherModel &m = init();
    const TarvexLauncherCSettings &s = m.settings;
    EXPECT_EQ(s.aspect_index, 0);
    EXPECT_EQ(s.window_width, 960);
    EXPECT_EQ(s.supersampling, 1);
    EXPECT_EQ(s.fmv_filter, 4);
    EXPECT_EQ(s.vsync_mode, 1);
    EXPECT_EQ(s.player_deadzone[0], 15);  // each of players 1 and 2 rounds its own
    EXPECT_EQ(s.player_deadzone[1], 50);
    EXPECT_EQ(s.player_deadzone[2], 17);
    EXPECT_EQ(s.kb_mouse, 1);  // pointer control reset to its defaults
    EXPECT_FLOAT_EQ(s.mouse_sensitivity, 0.06f);
    EXPECT_EQ(s.mouse_buttons[2], -1);
    EXPECT_EQ(s.player_source[0], 1);
    EXPECT_FLOAT_EQ(s.gyro_sensitivity, 4.0f);
    EXPECT_EQ(s.renderer_index, 1);
    EXPECT_STREQ(s.renderer_id, "gl");
    EXPECT_EQ(s.assist_keys[0], 41);  // empty entries filled from the game's defaults
    EXPECT_EQ(s.assist_keys[1], 99);
    EXPECT_EQ(s.assist_pads[2], 9);
    EXPECT_EQ(s.assist_keys[3], 0);
    EXPECT_EQ(m.assist_default_keys[2], 43);

    settings_->aspect_index = 7;  // above 2 reads as 2, allowed
    EXPECT_EQ(init().settings.aspect_index, 2);
}

TEST_F(ModelInit, LobbyNameFromPlayerName) {
    snprintf(settings_->netplay_name, 64, "Ada");
    EXPECT_STREQ(init().host_lobby_name, "Ada's Lobby");
    EXPECT_STREQ(m().name_edit, "Ada");
    settings_->netplay_name[0] = '\0';
    EXPECT_STREQ(init().host_lobby_name, "");
}

TEST_F(ModelInit, NetplayNeedsItsCallbacks) {
    cfg_.netplay_enabled = 1;
    EXPECT_FALSE(init().has_netplay);
    TarvexLauncherCNetplayCallbacks np{};
    np.stored_player_name = [](void *) -> const char * { return "Guest"; };
    np.max_players = [](void *, int) { return 12; };
    cfg_.netplay = &np;
    LauncherModel &m = init();
    EXPECT_TRUE(m.has_netplay);
    EXPECT_STREQ(m.settings.netplay_name, "Guest");
    EXPECT_EQ(m.host_max_players, 8);
}

TEST_F(ModelInit, LobbyOpenedAtStart) {
    TarvexLauncherCNetplayCallbacks np{};
    np.in_lobby = [](void *) { return 1; };
    np.rollback_enabled = [](void *) { return 0; };
    np.input_delay = [](void *) { return 1; };
    np.lobby_url = [](void *) -> const char * { return "Server says hello"; };
    cfg_.netplay_enabled = 1;
    cfg_.netplay = &np;
    cfg_.open_lobby = 1;
    cfg_.lobby_name = "Friday Night";
    LauncherModel &m = init();
    EXPECT_EQ(m.page, 3);
    EXPECT_TRUE(m.netplay_mode);
    EXPECT_TRUE(m.lobby_requested);
    EXPECT_TRUE(m.lobby_name_given);
    EXPECT_STREQ(m.start_lobby_name, "Friday Night");
    EXPECT_EQ(m.lobby_flag, 0);
    EXPECT_EQ(m.room_size, 6);  // below 2 means 6
    EXPECT_STREQ(m.netplay_text, "Server says hello");
}

TEST_F(ModelInit, SetupWizardOpensWithoutAGameFile) {
    cfg_.bios_flow_enabled = 1;
    EXPECT_TRUE(init().setup_wizard_open);
    std::string rom = put("game.bin", synthetic_bytes(2048, 1));
    EXPECT_FALSE(init(rom.c_str()).setup_wizard_open);
    cfg_.setup_at_start = 1;
    EXPECT_TRUE(init(rom.c_str()).setup_wizard_open);
    cfg_.bios_flow_enabled = 0;
    EXPECT_FALSE(init().setup_wizard_open);
}

TEST_F(ModelInit, IncomingReadablePathIsChosen) {
    std::string rom = put("game.bin", synthetic_bytes(2048, 1));
    LauncherModel &m = init(rom.c_str());
    EXPECT_TRUE(m.has_rom);
    EXPECT_EQ(std::string(m.rom_path), rom);
    EXPECT_STREQ(m.rom_file_name, "game.bin");
}

// A remembered "rom.cfg" in the current directory naming a missing file falls
// through to the copy beside the program.
TEST_F(ModelInit, RememberedFileFallsThroughToTheProgramsCopy) {
    std::filesystem::create_directories(file("exe"));
    std::filesystem::create_directories(file("cwd"));
    std::string rom = put("game.bin", synthetic_bytes(4096, 2));
    put_text("cwd/rom.cfg", file("gone.bin") + "\n");
    put_text("exe/rom.cfg", rom + "\r\n");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(file("cwd").c_str()), 0);
    LauncherModel &m = init("");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_TRUE(m.has_rom);
    EXPECT_EQ(std::string(m.rom_path), rom);
}

TEST_F(ModelInit, FileLockKeepsTheIncomingPath) {
    std::filesystem::create_directories(file("exe"));
    std::string rom = put("game.bin", synthetic_bytes(4096, 3));
    put_text("exe/rom.cfg", rom + "\n");
    cfg_.file_lock = 1;
    LauncherModel &m = init(file("missing.bin").c_str());
    EXPECT_EQ(std::string(m.rom_path), file("missing.bin"));
    EXPECT_EQ(m.rom_verdict, kVerdictUnreadable);
}

TEST_F(ModelInit, CacheHelpers) {
    char out[1024];
    EXPECT_TRUE(lm_cache_candidate_path("/d", "rom.cfg", out, sizeof out));
    EXPECT_STREQ(out, "/d/rom.cfg");
    EXPECT_TRUE(lm_cache_candidate_path("/d", "sub/rom.cfg", out, sizeof out));
    EXPECT_STREQ(out, "sub/rom.cfg");
    EXPECT_TRUE(lm_cache_candidate_path(nullptr, "rom.cfg", out, sizeof out));
    EXPECT_STREQ(out, "rom.cfg");
    EXPECT_FALSE(lm_cache_candidate_path("/d", "", out, sizeof out));
    EXPECT_FALSE(lm_cache_candidate_path("/long/dir", "rom.cfg", out, 8));
    EXPECT_TRUE(lm_same_cache_name("/a/ROM.CFG", "b\\rom.cfg"));
    EXPECT_FALSE(lm_same_cache_name("rom.cfg", ""));
    EXPECT_TRUE(lps_streq_ci("Sega 32X", "SEGA 32x"));
    EXPECT_FALSE(lps_streq_ci(nullptr, "a"));
    EXPECT_FALSE(lm_path_readable(""));
}

TEST_F(ModelInit, ConfigurationDirectory) {
    cfg_.config_path = "/srv/games/psx\\config.ini";
    EXPECT_STREQ(init().game_dir, "/srv/games/psx\\");
    cfg_.config_path = "config.ini";  // a bare name: the working directory
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(init().game_dir), std::string(cwd) + "/");
    cfg_.config_path = nullptr;
    EXPECT_STREQ(init().game_dir, "");
}

TEST_F(ModelInit, FirstLineThatDoesNotFitIsNone) {
    char out[1024];
    put_text("short.cfg", "abc\r\n\r\nnext\n");
    EXPECT_TRUE(lm_read_first_line(file("short.cfg").c_str(), out));
    EXPECT_STREQ(out, "abc");
    put_text("fits.cfg", std::string(1023, 'x'));
    EXPECT_TRUE(lm_read_first_line(file("fits.cfg").c_str(), out));
    EXPECT_EQ(strlen(out), 1023u);
    put_text("long.cfg", std::string(1024, 'x') + "\n");
    EXPECT_FALSE(lm_read_first_line(file("long.cfg").c_str(), out));
    EXPECT_STREQ(out, "");
    put_text("empty.cfg", "\n");
    EXPECT_FALSE(lm_read_first_line(file("empty.cfg").c_str(), out));
}

TEST_F(ModelInit, NetplayViewsNotifyTheGame) {
    static int s_last = -1;
    TarvexLauncherCNetplayCallbacks np{};
    cfg_.netplay_enabled = 1;
    cfg_.netplay = &np;
    cfg_.on_netplay_mode = [](int on) { s_last = on; };
    LauncherModel &m = init();
    launcher_model_set_view(&m, 3);
    EXPECT_TRUE(m.netplay_mode);
    EXPECT_EQ(s_last, 1);
    m.lobby_requested = true;
    launcher_model_set_view(&m, 8);
    EXPECT_FALSE(m.lobby_requested);
    launcher_model_set_view(&m, 0);
    EXPECT_FALSE(m.netplay_mode);
    EXPECT_EQ(s_last, 0);
    EXPECT_EQ(m.page, 0);
    launcher_model_set_view(nullptr, 3);
}

}  // namespace
