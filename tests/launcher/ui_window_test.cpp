// The launcher window under a real display (Xvfb with Mesa): the forced
// scale and the click mapping, Tab and Escape from the window's key events,
// a capture opened with Enter that leaves Enter working, the smoke-frame
// limit, textures read back from the GL context, the driver's screenshot,
// the NES light-gun card and the assist binding editor as they are drawn,
// and the column scene.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <imgui.h>
#include <stb_image.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../host/run/resident_libraries.h"
#include "card_manager.h"
#include "ini_files.h"
#include "launcher_pixels.h"
#include "fake_mod_provider.h"
#include "launcher_screens.h"
#include "launcher_ui.h"
#include "ui_probe.h"
#include "../support/virtual_pad.h"
#include "window_test_env.h"

namespace fs = std::filesystem;

namespace {

// A run-length TGA of one colour (small on disk at any size), or raw pixels.
void write_tga(const std::string &path, int w, int h, const std::vector<uint8_t> &rgba, bool rle_one_colour) {
    std::ofstream f(path, std::ios::binary);
    uint8_t head[18] = {0, 0, (uint8_t)(rle_one_colour ? 10 : 2)};
    head[12] = (uint8_t)(w & 0xFF);
    head[13] = (uint8_t)(w >> 8);
    head[14] = (uint8_t)(h & 0xFF);
    head[15] = (uint8_t)(h >> 8);
    head[16] = 32;
    head[17] = 0x28;
    f.write(reinterpret_cast<char *>(head), sizeof head);
    if (rle_one_colour) {
        const char px[4] = {(char)rgba[2], (char)rgba[1], (char)rgba[0], (char)rgba[3]};
        long long left = (long long)w * h;
        while (left > 0) {
            const int n = left > 128 ? 128 : (int)left;
            const char packet = (char)(0x80 | (n - 1));
            f.write(&packet, 1);
            f.write(px, 4);
            left -= n;
        }
        return;
    }
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const char bgra[4] = {(char)rgba[i + 2], (char)rgba[i + 1], (char)rgba[i], (char)rgba[i + 3]};
        f.write(bgra, 4);
    }
}

struct Env {
    std::vector<std::string> names;
    void set(const char *name, const char *value) {
        setenv(name, value, 1);
        names.push_back(name);
    }
    ~Env() {
        for (auto &n : names) unsetenv(n.c_str());
    }
};

// A Genesis model over an empty launch description.
std::unique_ptr<LauncherModel> genesis_model() {
    static TarvexLauncherCConfig config{};
    config.console_name = "SEGA GENESIS";
    config.platform_id = "genesis";
    TarvexLauncherCSettings settings{};
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), &settings, &config, "");
    return model;
}

int s_frames;
ImVec2 s_click{-1, -1};
void probe() {
    ++s_frames;
    if (ImGui::IsMouseClicked(0)) s_click = ImGui::GetIO().MouseClickedPos[0];
}

TEST(LauncherWindow, ForcedScaleHalvesTheLayoutAndTheClick) {
    NEED_DISPLAY();
    Env env;
    env.set("LVK_FORCE_SCALE", "2");
    env.set("LVK_FORCE_USABLE_BOUNDS", "3840x2160");
    env.set("LVK_SCRIPT", "wait:2;click:200,100;wait:3;quit");
    LauncherPlatform p;
    ASSERT_TRUE(launcher_platform_open(&p, "scale", 960, 540));
    int ww = 0, wh = 0;
    SDL_GetWindowSize(p.window, &ww, &wh);
    EXPECT_EQ(ww, 1920);
    EXPECT_EQ(p.width, 960);
    EXPECT_FLOAT_EQ(p.ui_scale, 2.0f);
    EXPECT_FLOAT_EQ(p.window_ratio, 2.0f);
    auto model = genesis_model();
    const LauncherTheme theme = launcher_theme_for_game("genesis");
    s_click = ImVec2(-1, -1);
    launcher_backend_set_frame_probe(probe);
    EXPECT_EQ(launcher_backend_run(&p, model.get(), &theme), 2u);
    launcher_backend_set_frame_probe(nullptr);
    launcher_platform_close(&p);
    EXPECT_FLOAT_EQ(s_click.x, 100.0f);
    EXPECT_FLOAT_EQ(s_click.y, 50.0f);
}

// Keys through the window's own events: Tab from PLAY (the window's first
// focus) goes round to the first controls drawn, and Escape closes the
// skip-launcher confirmation as Cancel does.
TEST(LauncherWindow, TabAndEscapeFromTheKeyboard) {
    NEED_DISPLAY();
    const struct {
        const char *name, *script;
        bool confirm_open;
        const char *focused;  // the control holding the focus at the end
    } kCases[] = {{"tab twice", "wait:3;key:tab;wait:3;key:tab;wait:3;quit", false, "Browse For ROM"},
                  {"escape", "wait:3;key:escape;wait:3;quit", true, nullptr}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        Env env;
        env.set("LVK_SCRIPT", c.script);
        LauncherPlatform p;
        ASSERT_TRUE(launcher_platform_open(&p, "keys", 1100, 880));
        auto model = genesis_model();
        model->has_rom = true;
        snprintf(model->rom_path, sizeof model->rom_path, "%s", "/games/game.bin");
        snprintf(model->rom_size_text, sizeof model->rom_size_text, "%s", "1.00 MB (8 Mbit)");
        model->skip_modal_open = c.confirm_open;
        const LauncherTheme theme = launcher_theme_for_game("genesis");
        ui_probe_install();
        EXPECT_EQ(launcher_backend_run(&p, model.get(), &theme), 2u);
        launcher_platform_close(&p);
        const std::vector<ProbeItem> items = ui_probe_items();
        ui_probe_uninstall();
        if (c.focused) {
            const ProbeItem *at = ui_probe_find_in(items, c.focused, "button");
            ASSERT_NE(at, nullptr);
            EXPECT_TRUE(at->focused);
        } else {
            EXPECT_FALSE(model->skip_modal_open);
            EXPECT_EQ(model->settings.skip_launcher, 0);
            EXPECT_EQ(ui_probe_find_in(items, "Skip on Boot", "button"), nullptr);
            EXPECT_NE(ui_probe_find_in(items, "PLAY", "cta"), nullptr);
        }
    }
}

// The controls of a frame in the keyboard's Tab order (drawing order).
std::vector<const ProbeItem *> tab_stops(const std::vector<ProbeItem> &items) {
    static const char *const kKinds[] = {"button", "checkbox", "radio", "selectable", "slider", "input",
                                         "combo",  "cta",      "tab",   "link",       "header"};
    std::vector<const ProbeItem *> out;
    for (const ProbeItem &i : items)
        for (const char *k : kKinds)
            if (i.enabled && i.kind == k) out.push_back(&i);
    return out;
}

// The Genesis configuration page driven through the window's key events: a
// capture opened with Enter and ended with a letter, Escape or Backspace
// leaves Enter working, so the next Enter opens the next capture (Up bound
// twice: the second key is the one kept).
TEST(LauncherWindow, EnterAfterACaptureOpensTheNextCapture) {
    NEED_DISPLAY();
    const std::string dir = tmp_dir("capture_enter");
    const std::string settings = dir + "/settings.ini";
    g_launcher_keybinds_path = settings.c_str();
    auto run = [&](const std::string &script, LauncherModel *model) {
        Env env;
        env.set("LVK_SCRIPT", ("view:controller;wait:3;" + script + "quit").c_str());
        LauncherPlatform p;
        EXPECT_TRUE(launcher_platform_open(&p, "capture", 1100, 880));
        const LauncherTheme theme = launcher_theme_for_game("genesis");
        ui_probe_install();
        EXPECT_EQ(launcher_backend_run(&p, model, &theme), 2u);
        launcher_platform_close(&p);
        std::vector<ProbeItem> items = ui_probe_items();
        ui_probe_uninstall();
        return items;
    };
    auto keyboard_model = [] {
        auto m = genesis_model();
        m->settings.player_source[0] = 1;
        return m;
    };
    // Tab from PLAY, the first focus, reaches the n-th control drawn after n presses.
    auto first = keyboard_model();
    const std::vector<ProbeItem> page = run("", first.get());
    const std::vector<const ProbeItem *> stops = tab_stops(page);
    size_t up = 0;
    while (up < stops.size() && stops[up]->label.find("###bind") == std::string::npos) ++up;
    ASSERT_LT(up, stops.size());
    std::string to_up;
    for (size_t i = 0; i <= up; ++i) to_up += "key:tab;wait:1;";
    const struct {
        const char *name, *ending;  // the key that ends the first capture
    } kCases[] = {{"letter", "key:w;"}, {"escape", "key:escape;"}, {"backspace", "key:backspace;"}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        std::ofstream(settings) << "[input.p1]\n";
        auto m = keyboard_model();
        const std::vector<ProbeItem> items =
            run(to_up + "key:return;wait:3;" + c.ending + "wait:3;key:return;wait:3;key:x;wait:3;", m.get());
        const std::vector<const ProbeItem *> now = tab_stops(items);
        ASSERT_GT(now.size(), up);
        EXPECT_TRUE(now[up]->focused) << now[up]->label;
        EXPECT_EQ(now[up]->label, "X###bind");
        EXPECT_FALSE(m->capture_active);
        std::ifstream in(settings);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("key.Up = 27\n"), std::string::npos) << text;
    }
    g_launcher_keybinds_path = nullptr;
    fs::remove_all(dir);
}

TEST(LauncherWindow, SmokeFramesEndsAfterThreeFrames) {
    NEED_DISPLAY();
    Env env;
    env.set("LVK_SMOKE_FRAMES", "3");
    LauncherPlatform p;
    ASSERT_TRUE(launcher_platform_open(&p, "smoke", 1100, 880));
    auto model = genesis_model();
    const LauncherTheme theme = launcher_theme_for_game("genesis");
    s_frames = 0;
    launcher_backend_set_frame_probe(probe);
    EXPECT_EQ(launcher_backend_run(&p, model.get(), &theme), 2u);
    launcher_backend_set_frame_probe(nullptr);
    launcher_platform_close(&p);
    EXPECT_EQ(s_frames, 3);
}

TEST(LauncherWindow, TextureLimitsFormatsAndColourKey) {
    NEED_DISPLAY();
    const std::string dir = tmp_dir("textures");
    LauncherPlatform p;
    ASSERT_TRUE(launcher_platform_open(&p, "textures", 400, 300));
    const std::vector<uint8_t> grey = {90, 90, 90, 255};
    write_tga(dir + "/4096.tga", 4096, 4096, grey, true);
    write_tga(dir + "/4097.tga", 4097, 4096, grey, true);
    write_tga(dir + "/wide.tga", 16384, 1, grey, true);
    LauncherTexture big = launcher_texture_load((dir + "/4096.tga").c_str());
    EXPECT_NE(big.id, 0u);
    EXPECT_EQ(big.width, 4096);
    EXPECT_EQ(launcher_texture_load((dir + "/4097.tga").c_str()).id, 0u);
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    LauncherTexture wide = launcher_texture_load((dir + "/wide.tga").c_str());
    EXPECT_EQ(wide.id != 0, max_size >= 16384);
    launcher_texture_free(&wide);

    // GIF, BMP and a cut PNG are refused.
    std::ofstream(dir + "/a.gif", std::ios::binary) << "GIF89a\x01\x00\x01\x00\x80\x00\x00";
    std::ofstream(dir + "/a.bmp", std::ios::binary) << std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0", 30)
                                                    << std::string(28, '\0');
    std::ofstream(dir + "/a.png", std::ios::binary) << "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
    for (const char *name : {"/a.gif", "/a.bmp", "/a.png", "/missing.png"})
        EXPECT_EQ(launcher_texture_load((dir + name).c_str()).id, 0u) << name;

    // Each refusal names its cause. The bomb: a TGA header claiming 4000 x
    // 4000 pixels over one run of 128, 23 bytes, where a run of two bytes
    // holds at most 128 pixels.
    std::ofstream(dir + "/notes.txt", std::ios::binary) << "not a picture at all\n";
    {
        std::ofstream bomb(dir + "/bomb.tga", std::ios::binary);
        const char head[18] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, (char)0xA0, 0x0F, (char)0xA0, 0x0F, 32, 0x28};
        bomb.write(head, sizeof head);
        bomb.write("\xFF\x5A\x5A\x5A\xFF", 5);
    }
    const struct {
        const char *name, *said;
    } refusals[] = {
        {"/notes.txt", ": not shown: not a PNG, JPEG or TGA picture\n"},
        {"/4097.tga", ": not shown: 4097 x 4096 is more than the 16777216 pixels (4096 x 4096) a picture may have\n"},
        {"/bomb.tga", ": not shown: its header claims 4000 x 4000 pixels, more than a file of its size can hold (a "
                      "decompression bomb)\n"},
        {"/a.png", ": not shown: not a PNG, JPEG or TGA picture\n"},
    };
    for (const auto &r : refusals) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(launcher_texture_load((dir + r.name).c_str()).id, 0u) << r.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[launcher] " + dir + r.name + r.said);
    }

    // Colour key 24: differences of 24 become transparent, 25 stay.
    std::vector<uint8_t> px = {10, 20, 30, 255, 34, 44, 54, 255, 35, 20, 30, 255, 10, 20, 5, 255};
    write_tga(dir + "/key.tga", 4, 1, px, false);
    LauncherTexture keyed = load_impl((dir + "/key.tga").c_str(), 24);
    ASSERT_NE(keyed.id, 0u);
    std::vector<uint8_t> back(16);
    glBindTexture(GL_TEXTURE_2D, keyed.id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(back[3], 0);
    EXPECT_EQ(back[7], 0);
    EXPECT_EQ(back[11], 255);
    EXPECT_EQ(back[15], 255);
    EXPECT_EQ(back[4], 34);

    launcher_texture_free(&keyed);
    launcher_texture_free(&keyed);  // once only
    EXPECT_EQ(keyed.id, 0u);
    launcher_texture_free(nullptr);
    launcher_texture_free(&big);
    launcher_platform_close(&p);
}

TEST(LauncherWindow, ShotWritesAPngOfTheDrawableSize) {
    NEED_DISPLAY();
    const std::string dir = tmp_dir("shot");
    const std::string png = dir + "/s.png";
    // A shot onto a link is refused as every named output is: the link and
    // what it points at stay as they were.
    const std::string target = dir + "/kept.txt", link = dir + "/link.png";
    { std::ofstream(target) << "kept"; }
    fs::create_symlink(target, link);
    Env env;
    env.set("LVK_SCRIPT", ("wait:1;shot:" + png + ";shot:" + link + ";quit").c_str());
    env.set("LVK_FORCE_USABLE_BOUNDS", "1920x1080");
    LauncherPlatform p;
    ASSERT_TRUE(launcher_platform_open(&p, "shot", 640, 480));
    auto model = genesis_model();
    const LauncherTheme theme = launcher_theme_for_game("genesis");
    testing::internal::CaptureStderr();
    EXPECT_EQ(launcher_backend_run(&p, model.get(), &theme), 2u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[dbg] shot: cannot write " + link + ": a symbolic link\n"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_symlink(link));
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    const int dw = p.drawable_width, dh = p.drawable_height;
    launcher_platform_close(&p);
    int w = 0, h = 0, n = 0;
    unsigned char *pixels = stbi_load(png.c_str(), &w, &h, &n, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, dw);
    EXPECT_EQ(h, dh);
    EXPECT_EQ(n, 3);
    // Under the footer, between scanlines, the background gradient shows.
    const int y = h - 5;
    const unsigned char *px = pixels + ((size_t)y * w + w / 2) * 3;
    const Rgb want = background_at(theme, y, h);
    EXPECT_NEAR(px[0], want.r, 2);
    EXPECT_NEAR(px[1], want.g, 2);
    EXPECT_NEAR(px[2], want.b, 2);
    stbi_image_free(pixels);
}

}  // namespace

namespace {

// A PlayStation player on a gamepad with no pad chosen takes the connected
// pad during the frame loop, named as SDL names it.
TEST(LauncherWindow, PsxGamepadPlayerTakesTheConnectedPad) {
    NEED_DISPLAY();
    Env env;
    env.set("LVK_SMOKE_FRAMES", "3");
    const std::string dir = tmp_dir("psx_pads");
    const std::string keybinds = dir + "/keybinds.ini";
    g_launcher_keybinds_path = keybinds.c_str();
    LauncherPlatform p;
    ASSERT_TRUE(launcher_platform_open(&p, "psx pads", 1100, 880));
    const int index = attach_virtual_pad("Arcade Pad");
    ASSERT_GE(index, 0) << SDL_GetError();
    char guid[40];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);

    static TarvexLauncherCConfig config{};
    config.console_name = "PLAYSTATION";
    config.platform_id = "psx";
    TarvexLauncherCSettings settings{};
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), &settings, &config, "");
    ASSERT_NE(model->profile, nullptr);
    model->settings.player_source[0] = 2;
    const LauncherTheme theme = launcher_theme_for_game("psx");
    EXPECT_EQ(launcher_backend_run(&p, model.get(), &theme), 2u);
    SDL_JoystickDetachVirtual(index);
    launcher_platform_close(&p);
    g_launcher_keybinds_path = nullptr;
    EXPECT_STREQ(model->settings.player_pad_guid[0], guid);
    EXPECT_STREQ(model->player_pad_name[0], "Arcade Pad");
    fs::remove_all(dir);
}

// A Genesis model over the fake provider, changed by `setup`, run in a
// window for a few frames; the run's result.
unsigned run_with_provider(const char *frames, FakeModProvider &fake,
                           const std::function<void(LauncherModel *)> &setup) {
    Env env;
    env.set("LVK_SMOKE_FRAMES", frames);
    LauncherPlatform p;
    if (!launcher_platform_open(&p, "mods", 960, 600)) return 99;
    auto model = genesis_model();
    model->mod_provider = &fake.table;
    setup(model.get());
    const LauncherTheme theme = launcher_theme_for_game("genesis");
    const unsigned result = launcher_backend_run(&p, model.get(), &theme);
    launcher_platform_close(&p);
    return result;
}

// Closing the window over a running game commits the mod choices and
// resumes it, even when the commit fails (the failure goes to stderr).
TEST(LauncherWindow, ResumeCloseCommitsAndResumesEvenWhenTheCommitFails) {
    NEED_DISPLAY();
    FakeModProvider fake;
    fake.commit_result = 0;
    fake.error = "disk full";
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_with_provider("2", fake, [](LauncherModel *m) { m->game_running = true; }), 1u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fake.commits, 1);
    EXPECT_NE(err.find("[launcher] mod commit failed: disk full\n"), std::string::npos) << err;
}

// A commit job armed by the background check and still reporting when the
// window closes is cancelled; the run then quits without launching.
TEST(LauncherWindow, ClosingDuringAReportingCommitCancelsItAndQuits) {
    NEED_DISPLAY();
    FakeModProvider fake;
    fake.offer_preparation();
    fake.prepare_result = 0;  // a commit is due
    static std::atomic<int> s_entered;
    s_entered = 0;
    fake.table.commit_with_progress = [](void *, const char *, int (*report)(void *, float, const char *),
                                         void *context) {
        ++s_entered;
        while (report(context, -1.0f, "building")) SDL_Delay(1);
        return 0;
    };
    EXPECT_EQ(run_with_provider("3", fake,
                                [](LauncherModel *m) {
                                    m->has_rom = true;
                                    snprintf(m->rom_path, sizeof m->rom_path, "%s", "/games/game.bin");
                                }),
              2u);
    EXPECT_EQ(fake.prepares, 1);
    EXPECT_GT(s_entered.load(), 0) << "the job reached its thread";
    EXPECT_EQ(fake.commits, 0);
}

}  // namespace

namespace {

// The probe's items of the last frame that showed the configuration page.
const LauncherModel *s_cards_model;
std::vector<ProbeItem> s_config_page_items;
void keep_config_page() {
    ui_probe_end_frame();
    if (s_cards_model && s_cards_model->page == 2) s_config_page_items = ui_probe_items();
}

// The NES light-gun card on the configuration page and the assist binding
// editor on the assist tools page, as drawn: the UI probe's items and a
// screenshot of each page in one window run.
TEST(LauncherWindow, ZapperCardAndAssistEditorAsDrawn) {
    NEED_DISPLAY();
    const std::string dir = tmp_dir("nes_cards");
    const std::string keybinds = dir + "/keybinds.ini", config_ini = dir + "/config.ini";
    const std::string config_png = dir + "/config.png", assist_png = dir + "/assist.png";
    g_launcher_keybinds_path = keybinds.c_str();
    g_launcher_config_path = config_ini.c_str();
    Env env;
    env.set("LVK_SCRIPT", ("view:controller;wait:2;shot:" + config_png + ";view:assist_tools;wait:2;shot:" +
                           assist_png + ";quit")
                              .c_str());
    static const char *const kShortcuts[2] = {"Rewind", "Quick save"};
    static TarvexLauncherCConfig config{};
    config.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
    config.platform_id = "nes";
    config.max_players = 2;
    config.has_zapper = 1;
    config.has_assist_tools = 1;
    config.assist_keys_table = kShortcuts;
    config.assist_key_count = 2;
    const LauncherTheme theme = launcher_theme_for_game("nes");
    LauncherPlatform p;
    ASSERT_TRUE(launcher_platform_open(&p, "nes cards", 1280, 800));
    TarvexLauncherCSettings settings{};
    settings.player_source[0] = 1;
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), &settings, &config, "");
    model->binds_in_config = true;  // the assist page then shows the editor
    s_cards_model = model.get();
    ui_probe_install();
    launcher_backend_set_frame_probe(keep_config_page);
    EXPECT_EQ(launcher_backend_run(&p, model.get(), &theme), 2u);
    launcher_platform_close(&p);
    const std::vector<ProbeItem> assist_items = ui_probe_items();
    ui_probe_uninstall();
    s_cards_model = nullptr;
    g_launcher_keybinds_path = nullptr;
    g_launcher_config_path = nullptr;
    struct Case {
        const std::vector<ProbeItem> &items;
        const std::string &png;
        const char *heading, *widget, *kind;
        LvkColor colour;
    };
    const Case cases[] = {
        {s_config_page_items, config_png, "ZAPPER (LIGHT GUN)", "Mouse acts as the Zapper", "checkbox", theme.accent},
        {assist_items, assist_png, "ASSIST CONTROLS", "assist_binds", "table", theme.accent2}};
    for (const Case &c : cases) {
        const ProbeItem *heading = ui_probe_find_in(c.items, c.heading, "text");
        ASSERT_NE(heading, nullptr) << c.heading;
        EXPECT_NE(ui_probe_find_in(c.items, c.widget, c.kind), nullptr) << c.widget;
        Shot shot(c.png);
        ASSERT_TRUE(shot.ok()) << c.png;
        EXPECT_LE(closest_in(shot, heading->min.x, heading->min.y, heading->max.x, heading->max.y, rgb_of(c.colour)),
                  24)
            << c.heading;
    }
    fs::remove_all(dir);
}

// The PLAYSTATION 2 theme's column scene behind the launcher: the vignette
// darkens the corners, the glow leaves the middle of the field bluish.
TEST(LauncherWindow, ColumnSceneVignetteAndBlueGlow) {
    NEED_DISPLAY();
    const std::string dir = tmp_dir("scene");
    const std::string png = dir + "/s.png";
    Env env;
    env.set("LVK_SCRIPT", ("wait:1;shot:" + png + ";quit").c_str());
    LauncherPlatform p;
    ASSERT_TRUE(launcher_platform_open(&p, "scene", 640, 480));
    auto model = genesis_model();
    const LauncherTheme theme = launcher_theme_for_game("ps2");
    ASSERT_EQ(theme.background_kind, 1);
    EXPECT_EQ(launcher_backend_run(&p, model.get(), &theme), 2u);
    launcher_platform_close(&p);
    const Shot shot(png);
    ASSERT_TRUE(shot.ok());
    // The ground (22, 22, 24) under one band at its edge keeps about 100/255
    // of itself, under two bands in a corner about (100/255)^2.
    const Rgb edge = shot.at(shot.w / 2, 1), corner = shot.at(1, 1);
    EXPECT_TRUE(near(edge, Rgb{9, 9, 10}, 2)) << edge.r << "," << edge.g << "," << edge.b;
    EXPECT_TRUE(near(corner, Rgb{4, 4, 4}, 2)) << corner.r << "," << corner.g << "," << corner.b;
    for (const Rgb &c : {shot.at(shot.w - 2, 1), shot.at(1, shot.h - 2), shot.at(shot.w - 2, shot.h - 2)})
        EXPECT_TRUE(near(c, corner, 1));
    // Inside, columns, ground and glow are all bluish and lighter than the corners.
    for (int y : {shot.h / 4, shot.h / 2, 3 * shot.h / 4})
        for (int x : {shot.w / 4, shot.w / 2, 3 * shot.w / 4}) {
            const Rgb c = shot.at(x, y);
            EXPECT_GE(c.b, c.r) << x << "," << y;
            EXPECT_GT(c.r + c.g + c.b, corner.r + corner.g + corner.b) << x << "," << y;
        }
    fs::remove_all(dir);
}

}  // namespace

namespace {

// A one-save card service for the manager as drawn: card 0 holds a save with
// a magenta icon and blocks 1 and 2 in use; card 1 is empty.
TarvexCardSave s_window_save;
TarvexCardInfo s_window_info[2];
void *window_cards_create() { return &s_window_info; }
void window_cards_destroy(void *) {}
const TarvexCardInfo *window_cards_info(void *, int32_t card) {
    TarvexCardInfo &i = s_window_info[card];
    i = TarvexCardInfo{};
    i.path = card == 0 ? "/x/cards/a.mcd" : "/x/cards/b.mcd";
    i.loaded = i.valid = i.structure_ok = i.writable = 1;
    i.free_blocks = card == 0 ? 13 : 15;
    i.used_blocks = card == 0 ? 0x3 : 0;
    i.revision = 1;
    i.save_count = card == 0 ? 1 : 0;
    i.saves = &s_window_save;
    return &i;
}
int32_t window_cards_execute(void *, const TarvexCardCommand *, char *, size_t) { return 1; }
const char *window_cards_backup(void *, int32_t) { return ""; }
const TarvexLauncherCCardService kWindowCards = {1, window_cards_create, window_cards_destroy, window_cards_info,
                                                 window_cards_execute, window_cards_backup};

LauncherModel *s_save_model;
int s_save_frames;
void open_manager_later() {
    ui_probe_end_frame();
    if (++s_save_frames == 8) card_manager_ui::open_manager(s_save_model);
}

// A PS1-like console: the save panel with its two card tabs, then the card
// manager opened over it, each as drawn.
TEST(LauncherWindow, SavePanelAndCardManagerAsDrawn) {
    NEED_DISPLAY();
    const std::string dir = tmp_dir("save_screens");
    const std::string panel_png = dir + "/panel.png", manager_png = dir + "/manager.png";
    Env env;
    env.set("LVK_SCRIPT", ("cardtab:1;wait:4;shot:" + panel_png + ";wait:10;shot:" + manager_png + ";quit").c_str());
    s_window_save = TarvexCardSave{};
    s_window_save.file_name = "SAVE01";
    s_window_save.title = "First save";
    s_window_save.region = s_window_save.game_id = s_window_save.raw_title = "";
    s_window_save.block_count = 1;
    s_window_save.icon_frame_count = 1;
    for (uint32_t &px : s_window_save.icon[0]) px = 0xFFFF00FFu;  // magenta, opaque
    static TarvexLauncherCConfig config{};
    config.console_name = "PLAYSTATION";
    config.platform_id = "psx";
    config.max_players = 2;
    config.card_service = &kWindowCards;
    const LauncherTheme theme = launcher_theme_for_game("psx");
    LauncherPlatform p;
    ASSERT_TRUE(launcher_platform_open(&p, "save screens", 1280, 800));
    TarvexLauncherCSettings settings{};
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), &settings, &config, "");
    s_save_model = model.get();
    s_save_frames = 0;
    ui_probe_install();
    launcher_backend_set_frame_probe(open_manager_later);
    EXPECT_EQ(launcher_backend_run(&p, model.get(), &theme), 2u);
    launcher_backend_set_frame_probe(nullptr);
    launcher_platform_close(&p);
    const std::vector<ProbeItem> items = ui_probe_items();
    ui_probe_uninstall();
    EXPECT_EQ(model->save_card_tab, 1);
    EXPECT_NE(ui_probe_find_in(items, "Open Memory Card Manager", "button"), nullptr);
    EXPECT_NE(ui_probe_find_in(items, "Copy to Card 2", "button"), nullptr);
    EXPECT_NE(ui_probe_find_in(items, "Memory Card 2", "text"), nullptr);
    const Shot panel(panel_png), manager(manager_png);
    ASSERT_TRUE(panel.ok() && manager.ok());
    // The panel's block strip in the accent colour; the manager's used blocks
    // and the save's icon only once the manager is open.
    EXPECT_LE(closest_in(panel, 0, 0, (float)panel.w, (float)panel.h, rgb_of(theme.accent)), 8);
    EXPECT_GT(closest_in(panel, 0, 0, (float)panel.w, (float)panel.h, Rgb{255, 0, 255}), 40);
    EXPECT_LE(closest_in(manager, 0, 0, (float)manager.w, (float)manager.h, Rgb{60, 160, 130}), 4);
    EXPECT_LE(closest_in(manager, 0, 0, (float)manager.w, (float)manager.h, Rgb{255, 0, 255}), 4);
    card_manager_ui::shutdown();
    fs::remove_all(dir);
}

}  // namespace
