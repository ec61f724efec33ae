// The features page over the game's own mod provider, headless: its
// features listed as the provider names them, one switched on by a click,
// and Play's synchronous commit writing it into settings.ini.
#include <gtest/gtest.h>

#include <string>

#include "core_fixture.h"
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

}  // namespace
