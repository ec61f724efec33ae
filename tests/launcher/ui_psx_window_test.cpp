// The PlayStation key table in the real launcher window (Xvfb with Mesa):
// a key bound twice shows in the warn colour on screen, found through the
// UI probe's file and the driver's screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "binding_dispatch.h"
#include "ini_files.h"
#include "launcher_pixels.h"
#include "launcher_ui.h"
#include "ui_probe.h"
#include "window_test_env.h"

namespace {

// The pixel of a rectangle closest to a colour, as the largest channel difference.
int closest(const Shot &shot, const ProbeItem &r, const Rgb &want) {
    int best = 255;
    for (int y = std::max((int)r.min.y, 0); y < std::min((int)r.max.y, shot.h); ++y)
        for (int x = std::max((int)r.min.x, 0); x < std::min((int)r.max.x, shot.w); ++x) {
            const Rgb p = shot.at(x, y);
            best = std::min(best, std::max({std::abs(p.r - want.r), std::abs(p.g - want.g), std::abs(p.b - want.b)}));
        }
    return best;
}

// The frame hook: the probe's frame end, with the pointer parked in the
// window's corner so no tooltip covers the table.
void each_frame() {
    if (SDL_Window *w = SDL_GL_GetCurrentWindow()) SDL_WarpMouseInWindow(w, 4, 4);
    ui_probe_end_frame();
}

TEST(PsxWindow, KeyBoundTwiceShowsInTheWarnColour) {
    NEED_DISPLAY();
    const std::string dir = tmp_dir("psx_keys");
    const std::string keybinds = dir + "/keybinds.ini", config = dir + "/config.ini", shot = dir + "/shot.png";
    g_launcher_keybinds_path = keybinds.c_str();
    g_launcher_config_path = config.c_str();
    setenv("LVK_UI_PROBE_FILE", (dir + "/probe.txt").c_str(), 1);
    setenv("LVK_SCRIPT", ("wait:3;shot:" + shot + ";quit").c_str(), 1);
    LauncherPlatform p;
    ASSERT_TRUE(launcher_platform_open(&p, "psx keys", 1280, 800));

    static TarvexLauncherCConfig config_desc{};
    config_desc.console_name = "PLAYSTATION";
    config_desc.platform_id = "psx";
    TarvexLauncherCSettings settings{};
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), &settings, &config_desc, "");
    model->page = 2;
    model->settings.player_source[0] = 1;
    launcher_binds_window_start(model.get());
    launcher_binds_set_button_slot(model.get(), 1, 6, 0, SDL_SCANCODE_K);  // Cross
    launcher_binds_set_button_slot(model.get(), 1, 5, 1, SDL_SCANCODE_K);  // Circle's second key
    const LauncherTheme theme = launcher_theme_for_game("psx");
    ui_probe_install();
    launcher_backend_set_frame_probe(each_frame);
    EXPECT_EQ(launcher_backend_run(&p, model.get(), &theme), 2u);
    launcher_backend_set_frame_probe(nullptr);
    ui_probe_uninstall();
    launcher_platform_close(&p);
    unsetenv("LVK_SCRIPT");
    unsetenv("LVK_UI_PROBE_FILE");
    g_launcher_keybinds_path = nullptr;
    g_launcher_config_path = nullptr;

    const Shot pixels(shot);
    ASSERT_TRUE(pixels.ok());
    std::vector<ProbeItem> twice;
    const ProbeItem *once = nullptr;
    const std::vector<ProbeItem> items = ui_probe_read_file(dir + "/probe.txt");
    for (const ProbeItem &it : items) {
        if (it.kind != "button") continue;
        if (it.label == "K###key") twice.push_back(it);
        if (it.label == "Z###key") once = &it;  // Square, bound once
    }
    ASSERT_EQ(twice.size(), 2u);
    ASSERT_NE(once, nullptr);
    const Rgb warn = rgb_of(theme.warn);
    for (const ProbeItem &it : twice) EXPECT_LE(closest(pixels, it, warn), 24) << it.min.x << "," << it.min.y;
    EXPECT_GT(closest(pixels, *once, warn), 24);
    std::filesystem::remove_all(dir);
}

}  // namespace
