// The Genesis launcher in a real 1280 x 800 window under Xvfb, as the host
// starts it (its own launch description, with the expected identity of a
// 1 MiB fixture made here): without a game file, then with the fixture
// picked through a stub zenity, then PLAY; the settings and controller
// pages of a fresh data folder. Screenshots, the UI probe's file and the
// run's result tell what the user sees.
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "launcher_pixels.h"
#include "launcher_entry.h"
#include "launcher_ui.h"
#include "rom_check.h"
#include "settings.h"
#include "ui_probe.h"
#include "wm_display.h"

namespace fs = std::filesystem;

namespace {

bool have_display() { return getenv("DISPLAY") && *getenv("DISPLAY"); }

struct Env {
    std::vector<std::pair<std::string, std::string>> saved;
    void set(const char *name, const std::string &value) {
        const char *old = getenv(name);
        saved.emplace_back(name, old ? old : std::string("\x01"));
        setenv(name, value.c_str(), 1);
    }
    void unset(const char *name) {
        const char *old = getenv(name);
        saved.emplace_back(name, old ? old : std::string("\x01"));
        unsetenv(name);
    }
    ~Env() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            if (it->second == "\x01")
                unsetenv(it->first.c_str());
            else
                setenv(it->first.c_str(), it->second.c_str(), 1);
    }
};

// The fixture's identity stands in for the game's in the host's description.
uint32_t s_crc;
std::string s_sha1;

int run_with_fixture_identity(const char *title, TarvexLauncherCSettings *settings,
                              const TarvexLauncherCConfig *config, const char *assets_dir, const char *incoming) {
    TarvexLauncherCConfig c = *config;
    const char *sha1[1] = {s_sha1.c_str()};
    c.expected_crc32 = s_crc;
    c.expected_sha1 = sha1;
    c.expected_sha1_count = 1;
    return tarvex_launcher_run_window(title, settings, &c, assets_dir, incoming);
}

std::string command_output(const std::string &command) {
    std::string out;
    if (FILE *p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The frame hook: the probe's frame end, and the window kept at the screen's
// corner so a 1280-wide window fits a 1280-wide display (clicks land).
void each_frame() {
    if (SDL_Window *w = SDL_GL_GetCurrentWindow()) SDL_SetWindowPosition(w, 0, 0);
    ui_probe_end_frame();
}

// The pixel of a rectangle closest to a colour, as the largest channel difference.
int closest(const Shot &shot, const ProbeItem &r, const Rgb &want) {
    return closest_in(shot, r.min.x, r.min.y, r.max.x, r.max.y, want);
}

// A pixel row between the scanlines (drawn on every third row from the top).
int off_scanline(int y) { return y % 3 == 0 ? y + 1 : y; }

std::string click_at(const ProbeItem &item) {
    return "click:" + std::to_string((int)item.centre().x) + "," + std::to_string((int)item.centre().y);
}

// A 1 MiB fixture in a fresh folder whose identity stands in for the
// game's, a stub zenity that picks it, and the environment of a window run
// (the probe's file in the folder). False when sha1sum or gzip is missing.
struct FixtureRun {
    std::string dir, rom;
    Env env;
    bool make(const char *name, uint32_t seed) {
        std::string tmpl = ::testing::TempDir() + name + "_XXXXXX";
        if (!mkdtemp(tmpl.data())) return false;
        dir = tmpl;
        rom = dir + "/fixture.bin";
        {
            // A cartridge header's opening, as every Genesis image has it.
            std::vector<uint8_t> bytes = synthetic_bytes(1 << 20, seed);
            memcpy(bytes.data() + 0x100, "SEGA GENESIS    ", 16);
            std::ofstream(rom, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
        }
        // The identity by outside tools: coreutils' sha1sum, and the CRC-32
        // that gzip stores (little-endian) in its trailer.
        s_sha1 = command_output("sha1sum '" + rom + "'").substr(0, 40);
        const std::string gz = command_output("gzip -c '" + rom + "'");
        if (s_sha1.size() != 40 || gz.size() < 8) return false;
        s_crc = 0;
        for (int i = 3; i >= 0; --i) s_crc = s_crc << 8 | (uint8_t)gz[gz.size() - 8 + i];
        fs::create_directories(dir + "/bin");
        std::ofstream(dir + "/bin/zenity") << "#!/bin/sh\necho '" << rom << "'\nexit 0\n";
        fs::permissions(dir + "/bin/zenity", fs::perms::owner_all);
        env.set("PATH", dir + "/bin:/usr/bin:/bin");
        env.unset("XDG_SESSION_DESKTOP");
        env.unset("XDG_CURRENT_DESKTOP");
        env.unset("TARVEX_UI_BUILTIN_FILE_PICKER");
        env.set("LVK_UI_PROBE_FILE", dir + "/probe.txt");
        app_config_set_defaults();
        input_map_set_defaults();
        launcher_entry_set_window_run(run_with_fixture_identity);
        ui_probe_install();
        launcher_backend_set_frame_probe(each_frame);
        return true;
    }
    ~FixtureRun() {
        ui_probe_uninstall();
        launcher_entry_set_window_run(nullptr);
        if (!dir.empty()) fs::remove_all(dir);
    }
};

TEST(GenesisWindow, NoRomThenTheFixturePickedAndPlayed) {
    if (!have_display()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    FixtureRun run;
    if (!run.make("genesis_window", 0x5E6A)) GTEST_SKIP() << "sha1sum or gzip is not available";
    const std::string &dir = run.dir, &rom = run.rom;
    Env &env = run.env;
    const std::string settings = dir + "/settings.ini", cached = dir + "/rom-QZ5.cfg";
    const LauncherTheme theme = launcher_theme_for_game("genesis");

    // Without a game file.
    const std::string no_rom = dir + "/no_rom.png";
    env.set("LVK_SCRIPT", "size:1280x800;wait:2;shot:" + no_rom + ";quit");
    const char *out = nullptr;
    EXPECT_EQ(run_tarvex_launcher("Genesis", "", &out, settings.c_str(), cached.c_str()), 1);
    const std::vector<ProbeItem> before = ui_probe_read_file(dir + "/probe.txt");
    const ProbeItem *headline = ui_probe_find_in(before, "No ROM loaded", "text");
    const ProbeItem *browse = ui_probe_find_in(before, "Browse For ROM", "button");
    const ProbeItem *play = ui_probe_find_in(before, "PLAY", "cta");
    ASSERT_TRUE(headline && browse && play);
    EXPECT_FALSE(play->enabled);
    Shot shot(no_rom);
    ASSERT_TRUE(shot.ok());
    ASSERT_EQ(shot.w, 1280);
    ASSERT_EQ(shot.h, 800);
    // The page right of the game panel, below the controller panel, is bare
    // background: the gradient between scanlines, each third row darker.
    for (int y : {556, 601, 655})
        EXPECT_TRUE(near(shot.at(900, y), background_at(theme, y, 800), 3)) << y;
    const Rgb lit = shot.at(900, 601), dark = shot.at(900, 600);
    EXPECT_LT(dark.r + dark.g + dark.b, lit.r + lit.g + lit.b - 6);
    EXPECT_LE(closest(shot, *headline, rgb_of(theme.warn)), 24);
    EXPECT_GT(closest(shot, *headline, rgb_of(theme.good)), 60);
    // PLAY disabled: the panel tones top to bottom, no accent.
    const int px = (int)play->min.x + 6, top = off_scanline((int)play->min.y + 3),
              bottom = off_scanline((int)play->max.y - 4), above = off_scanline((int)play->min.y - 4);
    EXPECT_TRUE(near(shot.at(px, top), rgb_of(theme.panel_hovered), 6));
    EXPECT_TRUE(near(shot.at(px, bottom), rgb_of(theme.panel), 6));

    // Browse picks the fixture through the stub; the headline turns good
    // and PLAY lights up; PLAY ends the run with the fixture.
    const std::string with_rom = dir + "/rom.png";
    env.set("LVK_SCRIPT", "size:1280x800;wait:1;" + click_at(*browse) + ";wait:2;shot:" + with_rom + ";" +
                              click_at(*play) + ";wait:5");
    out = nullptr;
    EXPECT_EQ(run_tarvex_launcher("Genesis", "", &out, settings.c_str(), cached.c_str()), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), rom);
    EXPECT_EQ(CoreTest::read_text(cached), rom + "\n");
    const std::vector<ProbeItem> after = ui_probe_read_file(dir + "/probe.txt");
    const ProbeItem *verified = ui_probe_find_in(after, "ROM verified", "text");
    ASSERT_NE(verified, nullptr);
    EXPECT_EQ(ui_probe_find_in(after, "No ROM loaded", "text"), nullptr);
    Shot lit_shot(with_rom);
    ASSERT_TRUE(lit_shot.ok());
    EXPECT_LE(closest(lit_shot, *verified, rgb_of(theme.good)), 24);
    EXPECT_GT(closest(lit_shot, *verified, rgb_of(theme.warn)), 60);
    // PLAY enabled: accent to its dim tone, and the glow around it.
    EXPECT_TRUE(near(lit_shot.at(px, top), rgb_of(theme.accent), 8));
    EXPECT_TRUE(near(lit_shot.at(px, bottom), rgb_of(theme.accent_dim), 8));
    const Rgb glow = lit_shot.at(px, above), bare = shot.at(px, above);
    EXPECT_GT(glow.b, bare.b + 8);
}


// The launcher run twice as the host starts it: once to find Browse For ROM,
// then clicking it (the stub zenity picks the fixture) until `until` shows;
// the items of the last run. `first` gets the first run's items.
std::vector<ProbeItem> pick_through_browse(FixtureRun &run, const char *until, std::vector<ProbeItem> *first) {
    const std::string settings = run.dir + "/settings.ini", cached = run.dir + "/rom-QZ5.cfg";
    const char *out = nullptr;
    run.env.set("LVK_SCRIPT", "size:1280x800;wait:60;quit");
    run_tarvex_launcher("Genesis", "", &out, settings.c_str(), cached.c_str());
    // The button is found in the first run's items, which must outlive it.
    *first = ui_probe_read_file(run.dir + "/probe.txt");
    const ProbeItem *browse = ui_probe_find_in(*first, "Browse For ROM", "button");
    if (!browse) return {};
    const std::string click = click_at(*browse);
    std::vector<ProbeItem> items;
    // A loaded X server can take the click before the pointer is there.
    for (int tries = 0; tries < 4; ++tries) {
        run.env.set("LVK_SCRIPT", "size:1280x800;wait:30;" + click + ";wait:10;quit");
        run_tarvex_launcher("Genesis", "", &out, settings.c_str(), cached.c_str());
        items = ui_probe_read_file(run.dir + "/probe.txt");
        if (ui_probe_find_in(items, until, "text")) break;
    }
    return items;
}

// Another image than the build's, picked through Browse: the panel says, as
// the terminal does, that this build plays the image it was built for and
// how to have the game built for this one.
TEST(GenesisWindow, AnotherImageIsSaidAsTheBuildsOwnWords) {
    if (!have_display()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    FixtureRun run;
    if (!run.make("genesis_other", 0x5E6E)) GTEST_SKIP() << "sha1sum or gzip is not available";
    // The build's own image is another one (the SHA-1 of no bytes, FIPS 180-4).
    s_sha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    s_crc = 0;
    std::vector<ProbeItem> first;
    const std::vector<ProbeItem> items = pick_through_browse(run, "ROM not recognized", &first);
    ASSERT_NE(ui_probe_find_in(items, "ROM not recognized", "text"), nullptr);
    std::string note;
    for (const ProbeItem &it : items)
        if (it.kind == "text" && it.label.find("This build plays only") != std::string::npos) note = it.label;
    EXPECT_EQ(note, std::string("This build plays only the image it was built for, and this file is not it: ") +
                        genesis_expected_rom_identity().title + " needs the ROM it was built from (SHA-1 " + s_sha1 +
                        "). scripts/run <image> builds the game for another.");
    for (const ProbeItem &it : items) {
        EXPECT_EQ(it.label.find("a hack"), std::string::npos) << it.label;
        EXPECT_EQ(it.label.find("bad dump"), std::string::npos) << it.label;
    }
}

// A six-byte text file picked through Browse: the panel says it is no
// Genesis image, in the ROM check's words, and claims no region for it.
TEST(GenesisWindow, ATextFileIsSaidToBeNoGenesisImage) {
    if (!have_display()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    FixtureRun run;
    if (!run.make("genesis_text", 0x5E6F)) GTEST_SKIP() << "sha1sum or gzip is not available";
    std::ofstream(run.rom, std::ios::binary | std::ios::trunc) << "hello\n";
    std::vector<ProbeItem> first;
    const std::vector<ProbeItem> items = pick_through_browse(run, "fixture.bin", &first);
    EXPECT_NE(ui_probe_find_in(first, "NTSC-U (USA)", "text"), nullptr);  // the game's, with no file chosen
    ASSERT_NE(ui_probe_find_in(items, "fixture.bin", "text"), nullptr);
    EXPECT_NE(ui_probe_find_in(items, "Not a ROM", "text"), nullptr);
    const std::string reason = std::string("The ROM image is 6 bytes long: not a Genesis image (its cartridge header "
                                           "alone fills $100-$1FF). ") +
                               genesis_expected_rom_identity().title + " needs the ROM it was built from (SHA-1 " +
                               s_sha1 + ").";
    EXPECT_NE(ui_probe_find_in(items, reason.c_str(), "text"), nullptr);
    EXPECT_EQ(ui_probe_find_in(items, "NTSC-U (USA)", "text"), nullptr);
    for (const ProbeItem &it : items) EXPECT_EQ(it.label.find("This build plays only"), std::string::npos) << it.label;
}

// The control right of a row label: the first item of `kind` starting right
// of the label and spanning its middle line.
const ProbeItem *control_of(const std::vector<ProbeItem> &items, const char *row, const char *kind) {
    const ProbeItem *label = ui_probe_find_in(items, row, "text");
    if (!label) return nullptr;
    for (const ProbeItem &it : items)
        if (it.kind == kind && it.min.x > label->max.x && it.min.y <= label->centre().y &&
            it.max.y >= label->centre().y)
            return &it;
    return nullptr;
}

// A label as shown, without its "##" id part.
std::string shown(const ProbeItem &item) { return item.label.substr(0, item.label.find("##")); }

// The largest window scale up to `chosen` (at most 8) whose default window,
// 16:9 at 8 columns a side (448 x 252 a step, by hand), fits display 0's
// usable area.
int widescreen_scale_that_fits(int chosen) {
    SDL_Rect area{0, 0, 0, 0};
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        SDL_GetDisplayUsableBounds(0, &area);
        SDL_Quit();
    }
    int s = std::clamp(chosen, 1, 8);
    while (s > 1 && (448 * s > area.w || 252 * s > area.h)) --s;
    return s;
}

// A hand-written scale: the row shows the scale the game opens with on this
// screen and, under it, a larger stored choice, the combo staying in the
// column of the rows below; looking changes no byte.
TEST(GenesisWindow, TheWindowScaleRowSaysWhatTheGameOpensWith) {
    if (!have_display()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    FixtureRun run;
    if (!run.make("genesis_scale", 0x5E6E)) GTEST_SKIP() << "sha1sum or gzip is not available";
    const std::string settings = run.dir + "/settings.ini", cached = run.dir + "/rom-QZ5.cfg";
    for (const int stored : {1, 2, 7, 20, 0}) {
        SCOPED_TRACE("window_scale = " + std::to_string(stored));
        const std::string file = "[video]\nwindow_scale = " + std::to_string(stored) + " ; by hand\n";
        std::ofstream(settings, std::ios::trunc) << file;
        // As the host has read it before the launcher opens.
        app_config_set_defaults();
        app_config_load(settings.c_str());
        const int opens = widescreen_scale_that_fits(stored);
        const char *out = nullptr;
        run.env.set("LVK_SCRIPT", "size:1280x800;wait:60;view:settings;wait:10;quit");
        run_tarvex_launcher("Genesis", "", &out, settings.c_str(), cached.c_str());
        const std::vector<ProbeItem> page = ui_probe_read_file(run.dir + "/probe.txt");
        const ProbeItem *combo = control_of(page, "Window scale", "combo");
        ASSERT_NE(combo, nullptr);
        EXPECT_NE(ui_probe_find_in(page, std::to_string(opens) + "x", "preview"), nullptr);
        const std::string note = std::to_string(stored) + "x chosen: too large";
        const ProbeItem *said = ui_probe_find_in(page, note, "text");
        EXPECT_EQ(said != nullptr, stored > opens);
        if (said) {
            EXPECT_GE(said->min.y, combo->max.y) << "under the combo";
            EXPECT_LE(said->max.x, combo->max.x + 0.5f) << "within the card";
        }
        const ProbeItem *fullscreen = control_of(page, "Fullscreen", "combo");
        ASSERT_NE(fullscreen, nullptr);
        EXPECT_FLOAT_EQ(combo->min.x, fullscreen->min.x) << "in the column";
        EXPECT_FLOAT_EQ(combo->max.x, fullscreen->max.x) << "in the column";
        EXPECT_EQ(CoreTest::read_text(settings), file);
    }
}

// With the too-large note shown, Down from the Window scale combo goes to
// Fullscreen, the control right below it, at every window size.
TEST(GenesisWindow, DownFromATooLargeWindowScaleGoesToFullscreen) {
    if (!have_display()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    FixtureRun run;
    if (!run.make("genesis_scale_down", 0x5E70)) GTEST_SKIP() << "sha1sum or gzip is not available";
    const std::string settings = run.dir + "/settings.ini", cached = run.dir + "/rom-QZ5.cfg";
    std::ofstream(settings, std::ios::trunc) << "[video]\nwindow_scale = 20\n";
    app_config_set_defaults();
    app_config_load(settings.c_str());
    for (const char *size : {"1280x800", "820x600"}) {
        SCOPED_TRACE(size);
        const char *out = nullptr;
        run.env.set("LVK_SCRIPT", std::string("size:") + size +
                                      ";wait:60;view:settings;wait:10;key:Tab;wait:3;key:Tab;wait:3;key:Down;wait:3;quit");
        run_tarvex_launcher("Genesis", "", &out, settings.c_str(), cached.c_str());
        const std::vector<ProbeItem> page = ui_probe_read_file(run.dir + "/probe.txt");
        ASSERT_NE(ui_probe_find_in(page, "20x chosen: too large", "text"), nullptr);
        std::string focused;
        for (const ProbeItem &it : page)
            if (it.focused && focused.empty()) focused = it.kind + " " + it.label;
        EXPECT_EQ(focused, "combo ##fullscreen");
    }
}

// Under a window manager (openbox, on a 1600x770 screen of its own): a 3x
// window (1344x756) fits the screen but not with the frame openbox puts
// round it (a title bar of 20 pixels and a border of 5 below, so 781 high),
// so the game opens at 2x; the row says 2x and "3x chosen: too large".
TEST(GenesisWindow, UnderAWindowManagerTheWindowScaleRowCountsItsFrame) {
    WmDisplay wm;
    const std::string why = wm.start(1600, 770);
    if (!why.empty()) GTEST_SKIP() << why;
    FixtureRun run;
    if (!run.make("genesis_frame", 0x5E6F)) GTEST_SKIP() << "sha1sum or gzip is not available";
    const std::string settings = run.dir + "/settings.ini", cached = run.dir + "/rom-QZ5.cfg";
    const std::string file = "[video]\nwindow_scale = 3\n";
    std::ofstream(settings, std::ios::trunc) << file;
    app_config_set_defaults();
    app_config_load(settings.c_str());
    const char *out = nullptr;
    run.env.set("LVK_SCRIPT", "size:1280x700;wait:60;view:settings;wait:10;quit");
    run_tarvex_launcher("Genesis", "", &out, settings.c_str(), cached.c_str());
    const std::vector<ProbeItem> page = ui_probe_read_file(run.dir + "/probe.txt");
    EXPECT_NE(ui_probe_find_in(page, "2x", "preview"), nullptr);
    EXPECT_NE(ui_probe_find_in(page, "3x chosen: too large", "text"), nullptr);
    EXPECT_EQ(CoreTest::read_text(settings), file);
}

// A fresh data folder as the user meets it: the Settings page shows the
// rewind values the game will use, its controls start at one left edge, an
// opened list (Window scale, Input source) starts with its first choice, and
// the Deadzone value is not under the slider's grab.
TEST(GenesisWindow, SettingsAndControllerPagesOfAFreshFolder) {
    if (!have_display()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    FixtureRun run;
    if (!run.make("genesis_fresh", 0x5E6C)) GTEST_SKIP() << "sha1sum or gzip is not available";
    const std::string &dir = run.dir;
    const std::string settings = dir + "/settings.ini", cached = dir + "/rom-QZ5.cfg";
    const char *out = nullptr;
    run.env.set("LVK_SCRIPT", "size:1280x800;wait:60;view:settings;wait:10;quit");
    run_tarvex_launcher("Genesis", "", &out, settings.c_str(), cached.c_str());
    const std::vector<ProbeItem> page = ui_probe_read_file(dir + "/probe.txt");
    const ProbeItem *scale = control_of(page, "Window scale", "combo");
    const ProbeItem *fullscreen = control_of(page, "Fullscreen", "combo");
    const ProbeItem *depth = control_of(page, "Rewind buffer", "button");
    const ProbeItem *interval = control_of(page, "Rewind interval", "button");
    ASSERT_TRUE(scale && fullscreen && depth && interval);
    // The host's defaults, as settings.ini holds them and the game uses them.
    EXPECT_EQ(shown(*depth), "60");
    EXPECT_EQ(shown(*interval), "6");
    EXPECT_NE(CoreTest::read_text(settings).find("depth = 60\ninterval = 6\n"), std::string::npos);
    for (const ProbeItem *control : {fullscreen, depth, interval}) {
        EXPECT_FLOAT_EQ(control->min.x, scale->min.x) << control->label;
        EXPECT_FLOAT_EQ(control->max.x, scale->max.x) << control->label;
    }

    // An opened list's rows, the first right under its combo (no row's
    // height of empty room above it).
    auto list_rows = [&](const std::string &view, const ProbeItem &combo) {
        // A loaded X server can take the click before the pointer is there:
        // a run whose list did not open is tried again.
        std::vector<ProbeItem> items;
        for (int tries = 0; tries < 4; ++tries) {
            run.env.set("LVK_SCRIPT",
                        "size:1280x800;wait:60;view:" + view + ";wait:10;" + click_at(combo) + ";wait:5;quit");
            run_tarvex_launcher("Genesis", "", &out, settings.c_str(), cached.c_str());
            items = ui_probe_read_file(dir + "/probe.txt");
            if (std::any_of(items.begin(), items.end(), [](const ProbeItem &it) { return it.kind == "selectable"; }))
                break;
        }
        std::vector<std::string> rows;
        for (const ProbeItem &it : items)
            if (it.kind == "selectable") {
                if (rows.empty()) {
                    EXPECT_GE(it.min.y, combo.max.y) << view;
                    EXPECT_LT(it.min.y - combo.max.y, it.height() / 2) << view << ": room above the first row";
                }
                rows.push_back(it.label);
            }
        return rows;
    };
    EXPECT_EQ(list_rows("settings", *scale),
              (std::vector<std::string>{"1x", "2x", "3x", "4x", "5x", "6x", "7x", "8x"}));

    // The Deadzone slider (25 of 0..50 puts its grab in the middle): no text
    // inside the slider, and its value beside it, clear of the grab's colour.
    const std::string controller = dir + "/controller.png";
    run.env.set("LVK_SCRIPT", "size:1280x800;wait:60;view:controller;wait:10;shot:" + controller + ";quit");
    run_tarvex_launcher("Genesis", "", &out, settings.c_str(), cached.c_str());
    const std::vector<ProbeItem> config = ui_probe_read_file(dir + "/probe.txt");
    const ProbeItem *slider = control_of(config, "Deadzone", "slider");
    const ProbeItem *value = control_of(config, "Deadzone", "text");
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(value, nullptr) << "the value is drawn on the slider";
    EXPECT_EQ(value->label, "25%");
    EXPECT_GE(value->min.x, slider->max.x);
    Shot shot(controller);
    ASSERT_TRUE(shot.ok());
    const LauncherTheme theme = launcher_theme_for_game("genesis");
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    const ImVec4 g = style.Colors[ImGuiCol_SliderGrab];
    const Rgb grab{to_byte(g.x), to_byte(g.y), to_byte(g.z)};
    EXPECT_LE(closest(shot, *slider, grab), 8) << "the grab is drawn";
    EXPECT_GT(closest(shot, *slider, rgb_of(theme.text)), 60) << "text inside the slider";
    EXPECT_LE(closest(shot, *value, rgb_of(theme.text)), 24);
    EXPECT_GT(closest(shot, *value, grab), 60);
    const ProbeItem *source = control_of(config, "Input source", "combo");
    ASSERT_NE(source, nullptr);
    const std::vector<std::string> sources = list_rows("controller", *source);
    ASSERT_FALSE(sources.empty());
    EXPECT_EQ(sources[0], "None");
}

// Hand-set values outside the page's lists (window scale 7, volume 150, 500
// rewind snapshots), the Settings page looked at, then the game file and PLAY
// with nothing else touched: the page shows the values the game uses (the
// scale that fits the screen), and settings.ini is byte for byte what it was.
TEST(GenesisWindow, PlayWithNothingTouchedKeepsEverySetting) {
    if (!have_display()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    FixtureRun run;
    if (!run.make("genesis_untouched", 0x5E6D)) GTEST_SKIP() << "sha1sum or gzip is not available";
    const std::string &dir = run.dir;
    const std::string settings = dir + "/settings.ini", cached = dir + "/rom-QZ5.cfg";
    // Every key present, so that the host's save has no line to add.
    app_config_set_defaults();
    g_app_config.window_scale = 7;
    g_app_config.volume = 150;
    g_app_config.rewind_depth = 500;
    ASSERT_TRUE(app_config_save(settings.c_str()));
    const std::string before = CoreTest::read_text(settings);
    ASSERT_NE(before.find("window_scale = 7\n"), std::string::npos);
    // The first line that differs from the file as it was, or "".
    auto changed_line = [&] {
        std::istringstream was(before), now(CoreTest::read_text(settings));
        std::string a, b;
        while (true) {
            const bool more_a = (bool)std::getline(was, a), more_b = (bool)std::getline(now, b);
            if (!more_a && !more_b) return std::string();
            if (!more_a || !more_b || a != b) return "was '" + a + "', now '" + b + "'";
        }
    };
    const char *out = nullptr;
    run.env.set("LVK_SCRIPT", "size:1280x800;wait:60;view:settings;wait:10;quit");
    run_tarvex_launcher("Genesis", "", &out, settings.c_str(), cached.c_str());
    const std::vector<ProbeItem> page = ui_probe_read_file(dir + "/probe.txt");
    EXPECT_NE(ui_probe_find_in(page, std::to_string(widescreen_scale_that_fits(7)) + "x", "preview"), nullptr);
    EXPECT_NE(ui_probe_find_in(page, "100%", "text"), nullptr);
    const ProbeItem *depth = control_of(page, "Rewind buffer", "button");
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(shown(*depth), "240");
    EXPECT_EQ(changed_line(), "") << "closing";
    run.env.set("LVK_SCRIPT", "size:1280x800;wait:60;quit");
    run_tarvex_launcher("Genesis", "", &out, settings.c_str(), cached.c_str());
    const std::vector<ProbeItem> dash = ui_probe_read_file(dir + "/probe.txt");
    const ProbeItem *browse = ui_probe_find_in(dash, "Browse For ROM", "button");
    const ProbeItem *play = ui_probe_find_in(dash, "PLAY", "cta");
    ASSERT_TRUE(browse && play);
    run.env.set("LVK_SCRIPT", "size:1280x800;wait:60;view:settings;wait:10;view:dashboard;wait:10;" +
                                  click_at(*browse) + ";wait:20;" + click_at(*play) + ";wait:5");
    // A loaded X server can take a click before the pointer is there: a run
    // that ended without PLAY (and so closed, keeping the file) is tried again.
    int result = -1;
    for (int tries = 0; tries < 4 && result != 0; ++tries) {
        out = nullptr;
        result = run_tarvex_launcher("Genesis", "", &out, settings.c_str(), cached.c_str());
        EXPECT_EQ(changed_line(), "") << "a run that ended with " << result;
    }
    EXPECT_EQ(result, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), run.rom);
    EXPECT_EQ(changed_line(), "") << "after PLAY";
}

// What the frames of a run showed: the capture's prompt, the bound key's
// label, and settings.ini as it stood when the label first showed.
struct BindingRun {
    std::string settings_path;
    bool prompt_seen = false;
    bool w_seen = false;
    std::string settings_at_w;
};
BindingRun s_binding_run;

void each_binding_frame() {
    each_frame();
    BindingRun &r = s_binding_run;
    for (const ProbeItem &it : ui_probe_items()) {
        if (it.kind != "button") continue;
        if (it.label.rfind("press a key", 0) == 0) r.prompt_seen = true;  // the prompt as it fits
        if (!r.w_seen && it.label.rfind("W###", 0) == 0) {
            r.w_seen = true;
            r.settings_at_w = CoreTest::read_text(r.settings_path);
        }
    }
}

TEST(GenesisWindow, BindUpOnTheConfigurationPageThenPlay) {
    if (!have_display()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    FixtureRun run;
    if (!run.make("genesis_binding", 0x5E6B)) GTEST_SKIP() << "sha1sum or gzip is not available";
    const std::string &dir = run.dir, &rom = run.rom;
    Env &env = run.env;
    const std::string settings = dir + "/settings.ini", cached = dir + "/rom-QZ5.cfg";
    const std::string fixture = "; my settings\n[video]\nwindow_scale = 3 ; by hand\n\n"
                                "[input.p1]\n# arrows for now\nkey.Up = 82\nkey.Down = 81\n";
    std::ofstream(settings) << fixture;

    // Where the dashboard's Browse and PLAY and the page's Up button are.
    const char *out = nullptr;
    // The X server applies the new size a few frames later under load: every
    // run lets it settle before anything is measured or clicked.
    env.set("LVK_SCRIPT", "size:1280x800;wait:60;quit");
    run_tarvex_launcher("Genesis", "", &out, settings.c_str(), cached.c_str());
    const std::vector<ProbeItem> dash = ui_probe_read_file(dir + "/probe.txt");
    const ProbeItem *browse = ui_probe_find_in(dash, "Browse For ROM", "button");
    const ProbeItem *play = ui_probe_find_in(dash, "PLAY", "cta");
    ASSERT_TRUE(browse && play);
    env.set("LVK_SCRIPT", "size:1280x800;wait:60;view:controller;wait:10;quit");
    run_tarvex_launcher("Genesis", "", &out, settings.c_str(), cached.c_str());
    const std::vector<ProbeItem> page = ui_probe_read_file(dir + "/probe.txt");
    const ProbeItem *up = ui_probe_find_in(page, "Up", "text");
    ASSERT_NE(up, nullptr);
    const ProbeItem *up_button = nullptr;
    for (const ProbeItem &it : page)
        if (!up_button && it.kind == "button" && it.min.x > up->max.x && it.min.y <= up->centre().y &&
            it.max.y >= up->centre().y)
            up_button = &it;
    ASSERT_NE(up_button, nullptr);

    // Up, W, then the game file and PLAY, over the commented file again (the
    // host saved its own after each run).
    std::ofstream(settings, std::ios::trunc) << fixture;
    s_binding_run = BindingRun{};
    s_binding_run.settings_path = settings;
    launcher_backend_set_frame_probe(each_binding_frame);
    env.set("LVK_SCRIPT", "size:1280x800;wait:60;view:controller;wait:10;" + click_at(*up_button) + ";wait:2;key:w;wait:3;" +
                              "view:dashboard;wait:10;" + click_at(*browse) + ";wait:10;" + click_at(*play) + ";wait:5");
    out = nullptr;
    EXPECT_EQ(run_tarvex_launcher("Genesis", "", &out, settings.c_str(), cached.c_str()), 0);
    launcher_backend_set_frame_probe(each_frame);
    EXPECT_TRUE(s_binding_run.prompt_seen);
    ASSERT_TRUE(s_binding_run.w_seen);
    std::string expected = fixture;
    expected.replace(expected.find("key.Up = 82"), 11, "key.Up = 26");
    EXPECT_EQ(s_binding_run.settings_at_w.substr(0, expected.size()), expected);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), rom);
    EXPECT_NE(ui_probe_find_in(ui_probe_read_file(dir + "/probe.txt"), "ROM verified", "text"), nullptr);
    // After the host's reload, overlay and save.
    EXPECT_NE(CoreTest::read_text(settings).find("key.Up = 26\n"), std::string::npos);
    EXPECT_EQ(CoreTest::read_text(cached), rom + "\n");
}

}  // namespace
