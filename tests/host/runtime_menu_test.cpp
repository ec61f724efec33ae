// The menu's real hooks: a change applies to the settings record and the
// live switches, and the settings file is rewritten with every other setting.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host_runtime.h"
#include "runtime_ui.h"
#include "settings.h"

namespace {

std::string slurp(const char *path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(RuntimeMenuHooks, AChangeRewritesSettingsWithEveryOtherValue) {
    char dir[] = "/tmp/menu_hooks_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    snprintf(g_host.settings_path, sizeof g_host.settings_path, "%s/settings.ini", dir);
    app_config_set_defaults();
    input_map_set_defaults();
    g_app_config.volume = 35;
    g_app_config.rewind_depth = 77;
    g_app_config.frequency = 44100;
    const tarvex_runtime_ui_item run = {"gameplay.run_as_original", "Gameplay", "Run as original", "", kUiToggle,
                                        0, 1, 1, nullptr, 0, nullptr};
    ASSERT_EQ(runtime_ui_set(&s_runtime_ui, &run, 1), 1);
    EXPECT_EQ(run_as_original, 1);
    runtime_ui_save(&s_runtime_ui);
    const std::string text = slurp(g_host.settings_path);
    EXPECT_NE(text.find("run_as_original = 1"), std::string::npos) << text;
    EXPECT_NE(text.find("volume = 35"), std::string::npos) << text;
    EXPECT_NE(text.find("depth = 77"), std::string::npos) << text;
    EXPECT_NE(text.find("frequency = 44100"), std::string::npos) << text;
    // Refused values change nothing.
    const tarvex_runtime_ui_item slot = {"states.slot", "Save states", "Slot", "", kUiInteger, 1, 9, 1, nullptr, 0,
                                         nullptr};
    EXPECT_EQ(runtime_ui_set(&s_runtime_ui, &slot, 10), 0);
    EXPECT_EQ(s_quickstate_slot, 1);
    const tarvex_runtime_ui_item res = {"video.internal_resolution", "Video", "", "", kUiChoice, 0, 6, 1, nullptr,
                                        0, nullptr};
    g_app_config.internal_scale = 3;
    int32_t v = -1;
    ASSERT_EQ(runtime_ui_get(&s_runtime_ui, &res, &v), 1);
    EXPECT_EQ(v, 0);
    ASSERT_EQ(runtime_ui_set(&s_runtime_ui, &res, 3), 1);
    EXPECT_EQ(g_app_config.internal_scale, 8);
    const tarvex_runtime_ui_item unknown = {"nope", "", "", "", kUiToggle, 0, 1, 1, nullptr, 0, nullptr};
    EXPECT_EQ(runtime_ui_get(&s_runtime_ui, &unknown, &v), 0);
    EXPECT_EQ(runtime_ui_set(&s_runtime_ui, &unknown, 1), 0);
    remove(g_host.settings_path);
    rmdir(dir);
}

TEST(RuntimeMenuHooks, AFailedWriteOnlyNotes) {
    snprintf(g_host.settings_path, sizeof g_host.settings_path, "/nonexistent-dir/settings.ini");
    testing::internal::CaptureStderr();
    runtime_ui_save(&s_runtime_ui);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[NOTE] Could not save runtime settings.ini"),
              std::string::npos);
}

}  // namespace
