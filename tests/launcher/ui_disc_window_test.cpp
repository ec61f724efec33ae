// The game panel of other consoles in the real launcher window under Xvfb,
// opened with psx, ps2 and gba launch descriptions whose fake callbacks
// verify a fixture disc or refuse the missing BIOS: one screenshot each,
// read back at the places the UI probe names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "launcher_pixels.h"
#include "launcher_screens.h"
#include "stb_glue.h"
#include "ui_probe.h"
#include "window_test_env.h"

namespace fs = std::filesystem;

namespace {

const Rgb kCover{230, 40, 200};

// The fixture disc: a cue sheet whose first line the fake callback knows.
int verify_fixture_disc(const char *path, TarvexLauncherCDiscVerify *out) {
    std::ifstream f(path);
    std::string line;
    if (!std::getline(f, line) || line != "REM FIXTURE-DISC") return 0;
    snprintf(out->serial, sizeof out->serial, "SLUS-01234");
    snprintf(out->region, sizeof out->region, "NTSC-U");
    out->serial_known = 1;
    out->status = 1;
    return 1;
}

// No BIOS dump is usable, and the build has none of its own.
int refuse_bios(const char *, TarvexLauncherCBiosInfo *out) {
    out->usable = 0;
    snprintf(out->note, sizeof out->note, "No BIOS dump was chosen.");
    return 1;
}

// The pixel of a rectangle closest to a colour, as the largest channel difference.
int closest(const Shot &shot, ImVec2 a, ImVec2 b, const Rgb &want) {
    int best = 255;
    for (int y = std::max(0, (int)a.y); y < std::min(shot.h, (int)b.y); ++y)
        for (int x = std::max(0, (int)a.x); x < std::min(shot.w, (int)b.x); ++x) {
            const Rgb p = shot.at(x, y);
            best = std::min(best, std::max({std::abs(p.r - want.r), std::abs(p.g - want.g), std::abs(p.b - want.b)}));
        }
    return best;
}

// A launch description of the console with the title, kept for the run.
TarvexLauncherCConfig &console_config(const char *title, const char *console, const char *platform, int players) {
    static TarvexLauncherCConfig s_config;
    s_config = TarvexLauncherCConfig{};
    s_config.title = title;
    s_config.console_name = console;
    s_config.platform_id = platform;
    s_config.max_players = players;
    return s_config;
}

struct WindowRun {
    std::string dir;
    std::string shot;
    LauncherTheme theme;
    std::vector<ProbeItem> items;

    // Opens the launcher with the description, takes one screenshot, quits.
    bool run(const char *name, TarvexLauncherCConfig &config, const std::string &disc) {
        dir = tmp_dir(name);
        shot = dir + "/shot.png";
        setenv("LVK_SCRIPT", ("size:1280x800;wait:2;shot:" + shot + ";quit").c_str(), 1);
        setenv("LVK_FORCE_USABLE_BOUNDS", "1920x1080", 1);
        TarvexLauncherCSettings settings{};
        auto model = std::make_unique<LauncherModel>();
        launcher_model_init(model.get(), &settings, &config, "");
        if (!disc.empty()) launcher_model_set_rom(model.get(), disc.c_str());
        theme = launcher_theme_for_game(config.platform_id);
        LauncherPlatform p;
        ui_probe_install();
        const bool opened = launcher_platform_open(&p, name, 1280, 800);
        if (opened) {
            launcher_backend_run(&p, model.get(), &theme);
            launcher_platform_close(&p);
        }
        items = ui_probe_items();
        ui_probe_uninstall();
        unsetenv("LVK_SCRIPT");
        unsetenv("LVK_FORCE_USABLE_BOUNDS");
        return opened;
    }
    const ProbeItem *find(const char *label, const char *kind) const { return ui_probe_find_in(items, label, kind); }
    ~WindowRun() {
        if (!dir.empty()) fs::remove_all(dir);
    }
};

TEST(DiscWindow, PsxGalleryPictureVerifiedDiscAndGoodMarks) {
    NEED_DISPLAY();
    WindowRun w;
    const std::string art = tmp_dir("psx_art");
    fs::create_directories(art + "/SLUS-01234");
    std::vector<uint8_t> rgb(120 * 160 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = kCover.r, rgb[i + 1] = kCover.g, rgb[i + 2] = kCover.b;
    ASSERT_EQ(lvk_png_write_rgb((art + "/SLUS-01234/front.png").c_str(), 120, 160, rgb.data()), 0);
    const std::string disc = art + "/game.cue";
    std::ofstream(disc) << "REM FIXTURE-DISC\n";

    TarvexLauncherCConfig &config = console_config("Disc Game", "PLAYSTATION", "psx", 2);
    config.media_noun = "Disc";
    config.disc_verify_fn = verify_fixture_disc;
    config.artwork_root = art.c_str();
    ASSERT_TRUE(w.run("psx_window", config, disc));
    Shot shot(w.shot);
    ASSERT_TRUE(shot.ok());
    ASSERT_EQ(shot.w, 1280);

    const ProbeItem *picture = w.find("##enlarge_cover", "image");
    ASSERT_NE(picture, nullptr);
    EXPECT_LE(closest(shot, picture->centre(), ImVec2(picture->centre().x + 3, picture->centre().y + 3), kCover), 12);
    const ProbeItem *verified = w.find("Disc verified", "text");
    ASSERT_NE(verified, nullptr);
    EXPECT_LE(closest(shot, verified->min, verified->max, rgb_of(w.theme.good)), 24);
    int marks = 0;
    for (const ProbeItem &it : w.items)
        if (it.kind == "mark_ok" && it.min.y > verified->max.y) {
            ++marks;
            EXPECT_LE(closest(shot, it.min, it.max, rgb_of(w.theme.good)), 40) << it.min.y;
        }
    EXPECT_GE(marks, 3);  // serial, region, ISO header
    fs::remove_all(art);
}

TEST(DiscWindow, Ps2DrawsTheDiscWithoutBoxArt) {
    NEED_DISPLAY();
    WindowRun w;
    TarvexLauncherCConfig &config = console_config("Disc Game 2", "PLAYSTATION 2", "ps2", 2);
    config.boxart_image = "/nonexistent/boxart.png";
    ASSERT_TRUE(w.run("ps2_window", config, ""));
    Shot shot(w.shot);
    ASSERT_TRUE(shot.ok());
    const ProbeItem *disc = w.find("disc", "art");
    ASSERT_NE(disc, nullptr);
    // Between the hub and the ring the disc's face is panel_hovered; the
    // panel's corner beside it is not.
    const float d = disc->height();
    const ImVec2 c = disc->centre();
    const ImVec2 face(c.x + 0.22f * d, c.y);
    EXPECT_LE(closest(shot, face, ImVec2(face.x + 3, face.y + 3), rgb_of(w.theme.panel_hovered)), 6);
    const ImVec2 corner(c.x - 0.49f * d, c.y - 0.49f * d);
    EXPECT_GT(closest(shot, corner, ImVec2(corner.x + 2, corner.y + 2), rgb_of(w.theme.panel_hovered)), 0);
    EXPECT_NE(w.find("Disc Game 2", "text"), nullptr);
}

TEST(DiscWindow, GbaShowsTheBiosLine) {
    NEED_DISPLAY();
    WindowRun w;
    TarvexLauncherCConfig &config = console_config("Cart Game", "GAME BOY ADVANCE", "gba", 1);
    config.has_system_file = 1;
    config.system_file_name = "GBA BIOS";
    config.bios_verify_simple_fn = refuse_bios;
    ASSERT_TRUE(w.run("gba_window", config, ""));
    Shot shot(w.shot);
    ASSERT_TRUE(shot.ok());
    const ProbeItem *line = w.find("GBA BIOS required", "text");
    ASSERT_NE(line, nullptr);
    EXPECT_LE(closest(shot, line->min, line->max, rgb_of(w.theme.warn)), 24);
    EXPECT_NE(w.find("No BIOS dump was chosen.", "text"), nullptr);
    EXPECT_NE(w.find("Select it in Settings > System.", "text"), nullptr);
}

}  // namespace
