// The launcher's small config files: launcher-window.ini values and the file,
// theme_game.ini lines with their bad-value and "skipped" messages, the assets folder, the
// KeyMap hotkey texts with the PlayStation extra keys, and config.ini mapped
// onto the settings block and written back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "core_fixture.h"
#include "launcher_config_files.h"

namespace {

TEST(LauncherWindowIni, DimensionValues) {
    const struct {
        const char *text;
        int value;
    } rows[] = {
        {"199", 0},     {"200", 200},       {"16384", 16384}, {"16385", 0},  {"1200abc", 0},        {"1200 ", 1200},
        {"1200\t\r\n", 1200}, {"", 0},      {"-300", 0},      {"+300", 0},   {" 1200", 0},          {"1200 x", 0},
        {"99999999999999999999", 0},
    };
    for (const auto &r : rows) EXPECT_EQ(launcher_window_dimension(r.text), r.value) << '"' << r.text << '"';
    EXPECT_EQ(launcher_window_dimension(nullptr), 0);
}

class ConfigFiles : public CoreTest {};

TEST_F(ConfigFiles, WindowFileReadAndWritten) {
    std::string config = file("config.ini");
    const struct {
        std::string body;
        int w, h;
    } rows[] = {
        {"logical_width=1200\nlogical_height=700\n", 1200, 700},
        // A line is read whole: a long comment's tail is no size.
        {"logical_width=1200\n#" + std::string(254, 'x') + "logical_width=1300\nlogical_height=700\n", 1200, 700},
        {"# c\nlogical_width=1200 \nlogical_height=700\t\n", 1200, 700},
        {"logical_width=199\nlogical_height=700\n", 1100, 880},
        {"logical_width=1200abc\nlogical_height=700\n", 1100, 880},
        {"logical_width=1200\n", 1100, 880},
    };
    for (const auto &r : rows) {
        put_text("launcher-window.ini", r.body.c_str());
        int w = 0, h = 0;
        launcher_window_size_load(config.c_str(), &w, &h);
        EXPECT_EQ(w, r.w) << r.body;
        EXPECT_EQ(h, r.h) << r.body;
    }
    int w = 0, h = 0;
    launcher_window_size_load(nullptr, &w, &h);
    EXPECT_EQ(w, 1100);
    EXPECT_EQ(h, 880);

    EXPECT_EQ(launcher_window_size_save(config.c_str(), 1280, 720), 1);
    EXPECT_EQ(read_text(file("launcher-window.ini")),
              "# Launcher dimensions in logical UI units.\nlogical_width=1280\nlogical_height=720\n");
    EXPECT_EQ(launcher_window_size_save(config.c_str(), 16385, 720), 0) << "16,385 is not remembered";
    EXPECT_EQ(launcher_window_size_save(config.c_str(), 1280, 199), 0);
    EXPECT_EQ(launcher_window_size_save("", 1280, 720), 0);
    EXPECT_EQ(read_text(file("launcher-window.ini")),
              "# Launcher dimensions in logical UI units.\nlogical_width=1280\nlogical_height=720\n")
        << "the earlier file stays";
}

// A side the launcher cannot take gets one line naming the file, the key and
// the sides allowed; the window opens at the default size.
TEST_F(ConfigFiles, ABadWindowSideIsSaidInOneLine) {
    const std::string config = file("config.ini"), window = file("launcher-window.ini");
    const struct {
        const char *body, *said;
    } rows[] = {
        {"logical_width=199\nlogical_height=700\n", " logical_width: '199' is not allowed"},
        {"logical_width=1200\nlogical_height=wide\n", " logical_height: 'wide' is not allowed"},
        {"logical_width=1200abc\nlogical_height=700\n", " logical_width: '1200abc' is not allowed"},
        {"logical_width=1200\nlogical_height=700\n", nullptr},
        {"logical_width=\nlogical_height=700\n", nullptr},
    };
    for (const auto &r : rows) {
        put_text("launcher-window.ini", r.body);
        int w = 0, h = 0;
        testing::internal::CaptureStderr();
        launcher_window_size_load(config.c_str(), &w, &h);
        const std::string said = testing::internal::GetCapturedStderr();
        if (!r.said) {
            EXPECT_EQ(said, "") << r.body;
            continue;
        }
        EXPECT_EQ(said, window + r.said + " (a whole number from 200 to 16384); using the default size 1100x880\n");
        EXPECT_EQ(w, 1100) << r.body;
        EXPECT_EQ(h, 880) << r.body;
    }
}

LvkColor rgba(int r, int g, int b, int a = 255) {
    return {(float)r / 255.0f, (float)g / 255.0f, (float)b / 255.0f, (float)a / 255.0f};
}

TEST(ThemeGameIni, LinesAndSkippedMessages) {
    const struct {
        const char *text;
        uint32_t mask;
        int index;  // the colour given, -1 none
        LvkColor colour;
        const char *err;
    } rows[] = {
        {"[colors]\nbackground = #102030\n", 1u << 0, 0, rgba(0x10, 0x20, 0x30), ""},
        {"[colors]\r\n  accent=#FF8000C0  \r\n", 1u << 7, 7, rgba(0xFF, 0x80, 0x00, 0xC0), ""},
        {"[colors]\nbackground = #1020304\n", 0, -1, {}, 
         "theme_game.ini [colors] background: '#1020304' is not allowed (#RRGGBB or #RRGGBBAA in hex); using the theme's own colour\n"},
        {"[colors]\nbackground = 102030\n", 0, -1, {}, 
         "theme_game.ini [colors] background: '102030' is not allowed (#RRGGBB or #RRGGBBAA in hex); using the theme's own colour\n"},
        {"[colors]\nbackgrund = #102030\n", 0, -1, {}, "tarvex-ui: theme_game.ini: skipped \"backgrund = #102030\"\n"},
        {"[colors]\nBackground = #102030\n", 0, -1, {}, "tarvex-ui: theme_game.ini: skipped \"Background = #102030\"\n"},
        {"[other]\nbackground = #102030\n", 0, -1, {}, ""},
        {"[colors]\n[other]\nbackground = #102030\n", 0, -1, {}, ""},
        {"background = #102030\n", 0, -1, {}, ""},
        {"[colors]\nfocus_ring = #0A0B0C # a comment\n", 1u << 15, 15, rgba(10, 11, 12), ""},
        {"[colors]\ntext = #0A0B0C;comment\n", 1u << 11, 11, rgba(10, 11, 12), ""},
        {"[colors]\n; text = #0A0B0C\nno equals sign here\n", 0, -1, {}, ""},
        {"[colors]\nwarn = #0A0B0G\n", 0, -1, {}, 
         "theme_game.ini [colors] warn: '#0A0B0G' is not allowed (#RRGGBB or #RRGGBBAA in hex); using the theme's own colour\n"},
    };
    for (const auto &r : rows) {
        LauncherThemeOverrides o;
        memset(&o, 0xEE, sizeof o);
        testing::internal::CaptureStderr();
        launcher_theme_overrides_parse(r.text, strlen(r.text), &o);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, r.err) << r.text;
        EXPECT_EQ(o.mask, r.mask) << r.text;
        if (r.index >= 0) {
            EXPECT_FLOAT_EQ(o.colors[r.index].r, r.colour.r) << r.text;
            EXPECT_FLOAT_EQ(o.colors[r.index].g, r.colour.g) << r.text;
            EXPECT_FLOAT_EQ(o.colors[r.index].b, r.colour.b) << r.text;
            EXPECT_FLOAT_EQ(o.colors[r.index].a, r.colour.a) << r.text;
        }
    }
}

TEST_F(ConfigFiles, ThemeLoadedOncePerProcess) {
    mkdir(file("assets").c_str(), 0755);
    put_text("assets/theme_game.ini", "[colors]\npanel = #010203\n");
    g_game_overrides_loaded = false;
    launcher_theme_overrides_load((dir_ + "/").c_str());
    EXPECT_TRUE(g_game_overrides_loaded);
    EXPECT_EQ(g_game_overrides.mask, 1u << 2);
    put_text("assets/theme_game.ini", "[colors]\ntext = #010203\n");
    launcher_theme_overrides_load(dir_.c_str());
    EXPECT_EQ(g_game_overrides.mask, 1u << 2) << "read once per process";
    g_game_overrides_loaded = false;
    launcher_theme_overrides_load(file("missing").c_str());
    EXPECT_EQ(g_game_overrides.mask, 0u);
    g_game_overrides_loaded = false;
}

TEST_F(ConfigFiles, AssetsFolderResolved) {
    char out[4096];
    EXPECT_EQ(launcher_assets_dir_resolve((dir_ + "//").c_str(), out), dir_.size());
    EXPECT_EQ(std::string(out), dir_) << "no assets folder: the folder itself, stripped";
    mkdir(file("sub").c_str(), 0755);
    mkdir(file("sub/assets").c_str(), 0755);
    std::string sub = file("sub") + "/";
    EXPECT_EQ(launcher_assets_dir_resolve(sub.c_str(), out), (file("sub") + "/assets").size());
    EXPECT_EQ(std::string(out), file("sub") + "/assets");
    EXPECT_EQ(launcher_assets_dir_resolve("", out), 0u);
    std::string huge(4096, 'a');
    EXPECT_EQ(launcher_assets_dir_resolve(huge.c_str(), out), 0u);
    std::string near(4090, 'a');
    EXPECT_EQ(launcher_assets_dir_resolve(near.c_str(), out), 4090u) << "no room for the suffix: answered as stripped";
    EXPECT_EQ(launcher_assets_dir_resolve("///", out), 1u);
    EXPECT_STREQ(out, "/");
}

class Hotkeys : public ConfigFiles {
protected:
    LauncherModel &model(const SystemProfile *profile, int extra_count) {
        memset(model_.get(), 0, sizeof(LauncherModel));
        model_->profile = profile;
        model_->assist_key_count = extra_count;
        return *model_;
    }
};

TEST_F(Hotkeys, DefaultsThenKeyMap) {
    LauncherModel &m = model(&kSystemProfileSnes, 0);
    launcher_hotkeys_load(&m, nullptr, file("absent.ini").c_str());
    for (int h = 0; h < kLmHotkeys; ++h) EXPECT_STREQ(m.hotkey_labels[h], kHotkeyDef[h]) << kHotkeyKey[h];
    EXPECT_STREQ(kHotkeyKey[20], "Screenshot");
    EXPECT_STREQ(kHotkeyDef[20], "PrintScreen");
    EXPECT_STREQ(kHotkeyDef[7], "Keypad +");

    std::string config = put_text("config.ini",
                                  "[Graphics]\nFullscreen = 1\n[keymap]\n# Reset = X\n\n"
                                  "fullscreen = F11\nReset = none\nPause=NONE\nPauseDimmed = (UNBOUND)\nTurbo =\n"
                                  "VolumeUp = Ctrl+Up # louder\nNoSuchKey = Q\n"
                                  "Screenshot = AVeryLongChordNameThatGoesOnAndOnForever\n[Other]\nRewind = F2\n");
    launcher_hotkeys_load(&m, nullptr, config.c_str());
    EXPECT_STREQ(m.hotkey_labels[0], "F11");
    EXPECT_STREQ(m.hotkey_labels[1], "(unbound)");
    EXPECT_STREQ(m.hotkey_labels[2], "(unbound)");
    EXPECT_STREQ(m.hotkey_labels[3], "(unbound)");
    EXPECT_STREQ(m.hotkey_labels[4], "(unbound)");
    EXPECT_STREQ(m.hotkey_labels[7], "Ctrl+Up");
    EXPECT_STREQ(m.hotkey_labels[14], "F8") << "outside the KeyMap section";
    EXPECT_STREQ(m.hotkey_labels[20], "AVeryLongChordNameThatGoesOnAnd") << "31 characters kept";
    EXPECT_EQ(strlen(m.hotkey_labels[20]), 31u);
}

TEST_F(Hotkeys, PlayStationExtraKeys) {
    // SDL scancodes are USB HID usages: F8 65, F7 64, Tab 43, F9 66, F1 58, Space 44.
    TarvexLauncherCSettings block{};
    LauncherModel &m = model(&kSystemProfilePs2, 4);
    launcher_hotkeys_load(&m, &block, file("absent.ini").c_str());
    const int32_t defaults[4] = {65, 64, 43, 66};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.settings.assist_keys[i], defaults[i]);
        EXPECT_EQ(block.assist_keys[i], defaults[i]);
    }
    std::string config =
        put_text("config.ini", "[KeyMap]\nRewind = F1\nSaveStateMenu = Ctrl+S\nTurbo = A,B\nTurboToggle = Space\n");
    launcher_hotkeys_load(&m, &block, config.c_str());
    const int32_t read[4] = {58, 0, 0, 44};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.settings.assist_keys[i], read[i]) << i;
        EXPECT_EQ(block.assist_keys[i], read[i]) << i;
    }
    EXPECT_STREQ(m.hotkey_labels[14], "F1");

    // A list of two: only Rewind and SaveStateMenu are extra keys.
    TarvexLauncherCSettings two{};
    LauncherModel &m2 = model(&kSystemProfilePsx, 2);
    launcher_hotkeys_load(&m2, &two, config.c_str());
    EXPECT_EQ(two.assist_keys[0], 58);
    EXPECT_EQ(two.assist_keys[1], 0);
    EXPECT_EQ(two.assist_keys[2], 0);
    EXPECT_EQ(two.assist_keys[3], 0);

    TarvexLauncherCSettings none{};
    LauncherModel &m3 = model(&kSystemProfileSnes, 4);
    launcher_hotkeys_load(&m3, &none, config.c_str());
    EXPECT_EQ(none.assist_keys[0], 0) << "only psx and ps2 have extra keys";
}

// config.ini rows: the SNES launch description with every gate open.
class SettingsIni : public ConfigFiles {
protected:
    void SetUp() override {
        ConfigFiles::SetUp();
        cfg_.console_name = "Super Nintendo";
        cfg_.has_shader = cfg_.has_aspect_option = cfg_.has_frame_blending = cfg_.has_vsync = 1;
        cfg_.has_renderer_choice = cfg_.has_msu1 = cfg_.has_run_ahead = cfg_.has_rewind = 1;
        config_ = file("config.ini");
        cfg_.config_path = config_.c_str();
    }
    TarvexLauncherCSettings read(const std::string &body, TarvexLauncherCSettings start = {}) {
        put_text("config.ini", body);
        launcher_settings_read_config_ini(&cfg_, &start);
        return start;
    }
    std::string config_;
};

TEST_F(SettingsIni, SupportedConsole) {
    EXPECT_EQ(launcher_settings_supported(&cfg_), 1);
    cfg_.console_name = "SEGA GENESIS";
    EXPECT_EQ(launcher_settings_supported(&cfg_), 0);
    cfg_.console_name = nullptr;
    EXPECT_EQ(launcher_settings_supported(&cfg_), 0);
    EXPECT_EQ(launcher_settings_supported(nullptr), 0);
}

TEST_F(SettingsIni, RowsMapOntoTheBlock) {
    using Get = std::function<int(const TarvexLauncherCSettings &)>;
    static const std::string long_line = "[Graphics]\nWindowScale = 4" + std::string(2100, ' ') + "\n";
    const struct {
        const char *body;
        Get get;
        int want;
    } rows[] = {
        {"[Graphics]\nVSync = adaptive\n", [](auto &s) { return s.vsync_mode; }, 3},
        {"[Graphics]\nVSync = TRUE\n", [](auto &s) { return s.vsync_mode; }, 1},
        {"[Graphics]\nVSync = false\n", [](auto &s) { return s.vsync_mode; }, 2},
        {"[Graphics]\nVSync = 2\n", [](auto &s) { return s.vsync_mode; }, 7},
        {"[graphics]\nwindowscale = 3 # comment\n", [](auto &s) { return s.window_scale; }, 3},
        {"[Graphics]\nWindowScale = 9\n", [](auto &s) { return s.window_scale; }, 7},
        {"[Graphics]\nWindowScale = 3x\n", [](auto &s) { return s.window_scale; }, 7},
        {"[Graphics]\nOutputMethod = opengl\n", [](auto &s) { return s.video_backend; }, 2},
        {"[Graphics]\nOutputMethod = sdl-software;x\n", [](auto &s) { return s.video_backend; }, 1},
        {"[Graphics]\nDisplayAspect = SquarePixels\n", [](auto &s) { return s.aspect_index; }, 1},
        {"[Graphics]\nDisplayAspect = crt\n", [](auto &s) { return s.aspect_index; }, 0},
        {"[Graphics]\nDisplayAspect = 1:1\n", [](auto &s) { return s.aspect_index; }, 2},
        {"[Graphics]\nIgnoreAspectRatio = true\n", [](auto &s) { return s.ignore_aspect_ratio; }, 1},
        {"[Graphics]\nIgnoreAspectRatio = 2\n", [](auto &s) { return s.ignore_aspect_ratio; }, 7},
        {"[Sound]\nAudioFreq = 44100\n", [](auto &s) { return s.frequency; }, 44100},
        {"[Sound]\nAudioFreq = 7999\n", [](auto &s) { return s.frequency; }, 7},
        {"[Rewind]\nDepth = 600\n", [](auto &s) { return s.rewind_depth; }, 600},
        {"[Controller]\nSourceP2 = 2\n", [](auto &s) { return s.player_source[1]; }, 2},
        {"[GamepadMap]\nDeadzoneP2 = 35\n", [](auto &s) { return s.player_deadzone[1]; }, 35},
        {"[Sound]\nWindowScale = 3\n", [](auto &s) { return s.window_scale; }, 7},
        {"WindowScale = 3\n", [](auto &s) { return s.window_scale; }, 7},
        {"[  Graphics  ]\n  WindowScale  =  4  \n", [](auto &s) { return s.window_scale; }, 4},
        {long_line.c_str(), [](auto &s) { return s.window_scale; }, 7},
    };
    for (const auto &r : rows) {
        TarvexLauncherCSettings start{};
        start.vsync_mode = start.window_scale = start.video_backend = start.aspect_index = 7;
        start.ignore_aspect_ratio = start.frequency = 7;
        EXPECT_EQ(r.get(read(r.body, start)), r.want) << r.body;
    }
}

TEST_F(SettingsIni, TextsGatesAndResume) {
    std::string long_renderer(64, 'r');
    TarvexLauncherCSettings s = read("[Graphics]\nShader = shaders/crt.glsl # kept whole\nRenderer = " +
                                     long_renderer + "\n[Controller]\nGuidP1 = 0300abcd\n");
    EXPECT_STREQ(s.shader_path, "shaders/crt.glsl # kept whole") << "texts are not cut at comments";
    EXPECT_STREQ(s.renderer_id, "") << "64 characters do not fit in 64 bytes";
    EXPECT_STREQ(s.player_pad_guid[0], "0300abcd");

    cfg_.has_vsync = 0;
    EXPECT_EQ(read("[Graphics]\nVSync = adaptive\n").vsync_mode, 0) << "gate closed";
    cfg_.has_vsync = 1;
    cfg_.game_running = 1;
    EXPECT_EQ(read("[Graphics]\nVSync = adaptive\n").vsync_mode, 0) << "resuming: not read";
    cfg_.game_running = 0;
    cfg_.console_name = "SEGA GENESIS";
    EXPECT_EQ(read("[Graphics]\nVSync = adaptive\n").vsync_mode, 0) << "console without config.ini";
}

struct KvCall {
    std::string path, section, key, value;
    bool operator==(const KvCall &o) const {
        return path == o.path && section == o.section && key == o.key && value == o.value;
    }
};
std::vector<KvCall> g_calls;
void record_kv(const char *path, const char *section, const char *key, const char *value) {
    g_calls.push_back({path, section, key, value});
}
std::ostream &operator<<(std::ostream &o, const KvCall &c) {
    return o << c.path << " [" << c.section << "] " << c.key << "=" << c.value;
}

TEST_F(SettingsIni, WriteBackOfChangedRows) {
    launcher_settings_set_kv_writer(record_kv);
    TarvexLauncherCSettings snap{};
    snap.vsync_mode = 1;
    snap.window_scale = 2;
    snap.player_source[0] = 1;
    snap.player_source[1] = 2;
    TarvexLauncherCSettings now = snap;
    now.vsync_mode = 3;
    now.window_scale = 9;  // out of range: not written
    now.video_backend = 1;
    now.aspect_index = 2;
    now.player_source[0] = 2;
    now.player_source[1] = 1;
    snprintf(now.shader_path, sizeof now.shader_path, "a.glsl");
    snprintf(now.renderer_id, sizeof now.renderer_id, "gl\ncore");  // never written
    snprintf(now.msu1_folder, sizeof now.msu1_folder, "tracks\r");   // never written
    g_calls.clear();
    launcher_settings_write_config_ini(&cfg_, &now, &snap);
    const std::vector<KvCall> want = {
        {config_, "Graphics", "OutputMethod", "SDL-Software"},
        {config_, "Graphics", "Shader", "a.glsl"},
        {config_, "Graphics", "DisplayAspect", "1:1"},
        {config_, "Graphics", "VSync", "adaptive"},
        {config_, "Controller", "SourceP1", "2"},
        {config_, "Controller", "SourceP2", "1"},
        {config_, "GamepadMap", "EnableGamepad1", "true"},
        {config_, "GamepadMap", "EnableGamepad2", "false"},
    };
    EXPECT_EQ(g_calls, want);

    const struct {
        int vsync;
        const char *word;
    } vsync_rows[] = {{2, "0"}, {3, "adaptive"}, {1, "1"}};
    for (const auto &r : vsync_rows) {
        TarvexLauncherCSettings before{}, after{};
        before.vsync_mode = r.vsync == 1 ? 2 : 1;
        after.vsync_mode = r.vsync;
        g_calls.clear();
        cfg_.config_path = nullptr;
        launcher_settings_write_config_ini(&cfg_, &after, &before);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0], (KvCall{"config.ini", "Graphics", "VSync", r.word}));
    }
    g_calls.clear();
    launcher_settings_write_config_ini(&cfg_, &snap, &snap);
    EXPECT_TRUE(g_calls.empty()) << "nothing changed";
    cfg_.console_name = "SEGA GENESIS";
    launcher_settings_write_config_ini(&cfg_, &now, &snap);
    EXPECT_TRUE(g_calls.empty()) << "console without config.ini";
    launcher_settings_set_kv_writer(nullptr);
}

}  // namespace
