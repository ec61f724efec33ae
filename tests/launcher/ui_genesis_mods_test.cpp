// The mods page over the game's own mod provider, headless: its features
// listed as the provider names them, one switched on by a click, Play's
// synchronous commit writing it into settings.ini, and the packages it refused
// listed above them.
#include <gtest/gtest.h>

#include <string>

#include "core_fixture.h"
#include "frame_parts.h"
#include "launcher_screens.h"
#include "settings.h"
#include "ui_harness.h"
#include "video_mods.h"

namespace {

class GenesisMods : public CoreTest {};

TEST_F(GenesisMods, SwitchedOnAndCommittedAtPlay) {
    const std::string ini = file("settings.ini");
    app_config_set_defaults();
    g_app_config.bypass_filter = 0;
    TarvexLauncherCModProvider *provider = app_config_video_mods(nullptr, ini.c_str());
    HeadlessUi ui;
    auto m = genesis_model();
    m->mod_provider = provider;
    auto draw = in_window(ui, [&] { draw_mod_features(m.get(), ui.theme); });
    ui.frame(m.get(), draw);
    // Listed by group: "Audio" before "Diagnostics".
    const ProbeItem *audio = ui_probe_find("Unfiltered audio\nAudio", "selectable");
    const ProbeItem *replay = ui_probe_find("Replayable feedback\nPlaytest Diagnostics", "selectable");
    ASSERT_TRUE(audio && replay);
    EXPECT_LT(audio->min.y, replay->min.y);
    EXPECT_EQ(ui_probe_count("##enabled", "checkbox"), 2);

    ASSERT_TRUE(click_in(ui, m.get(), "##enabled", draw, "checkbox"));  // the first row: unfiltered audio
    EXPECT_EQ(g_app_config.bypass_filter, 1);
    EXPECT_STREQ(m->mod_note, "");

    LauncherModPreparation job;
    EXPECT_TRUE(job.begin_launch(m.get()));
    EXPECT_EQ(m->result_action, 1);
    EXPECT_FALSE(job.running) << "no preparation step: committed at once";
    EXPECT_NE(read_text(ini).find("bypass_filter = 1"), std::string::npos);
}

// settings.ini names two mod packages the game does not have: both are
// listed, with why, under the failed-packages header; the known sections are
// not.
TEST_F(GenesisMods, UnknownModSectionsAreListedAsNotLoaded) {
    const std::string ini = put_text("settings.ini",
               "[video]\nwidescreen = 0\n[mods.widescreen]\nenabled = 0\n  [mods.turbo]\nenabled = 1\n"
               "[mods.diagnostics]\nenabled = 1\n[mods.hd-sprites]\n");
    app_config_set_defaults();
    TarvexLauncherCModProvider *provider = app_config_video_mods(nullptr, ini.c_str());
    HeadlessUi ui;
    auto m = genesis_model();
    m->mod_provider = provider;
    auto draw = in_window(ui, [&] { draw_mods_page(m.get(), ui.theme); });
    ui.frame(m.get(), draw);
    ui.frame(m.get(), draw);
    const ProbeItem *header = ui_probe_find("2 mod packages could not be loaded", "header");
    const ProbeItem *turbo = ui_probe_find("turbo");
    const ProbeItem *hd = ui_probe_find("hd-sprites");
    ASSERT_TRUE(header && turbo && hd);
    EXPECT_LT(header->min.y, turbo->min.y);
    EXPECT_LT(turbo->min.y, hd->min.y);
    EXPECT_NE(ui_probe_find("This game has no built-in package \"turbo\"; the [mods.turbo] section of settings.ini "
                            "is ignored."),
              nullptr);
    EXPECT_EQ(ui_probe_find("widescreen"), nullptr);
    EXPECT_EQ(ui_probe_find("diagnostics"), nullptr);

    // A settings file without foreign sections: no header at all.
    put_text("settings.ini", "[mods.widescreen]\nenabled = 1\n");
    app_config_video_mods(nullptr, ini.c_str());
    ui.frame(m.get(), draw);
    EXPECT_EQ(ui_probe_find("1 mod package could not be loaded", "header"), nullptr);
    EXPECT_EQ(ui_probe_find("turbo"), nullptr);
}

}  // namespace
